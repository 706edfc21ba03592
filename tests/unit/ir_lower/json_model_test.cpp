// Json methods and builtins, model descriptions and the model intrinsics.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ir/dump.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/model_info.h"
#include "ir/verify.h"
#include "lexer/lexer.h"
#include "lower_fixture.h"
#include "parser/parser.h"

namespace vevez::ir::testing {
namespace {

const Body& body_named(const Module& m, const std::string& name) {
  for (const Body& b : m.functions) {
    if (b.name == name) return b;
  }
  // The failure does not end the test, so the first function is returned to keep the reference
  // valid; this needs a module with at least one function.
  ADD_FAILURE() << "no function " << name;
  return m.functions.front();
}

// The dumps of the instructions of main, one a line, from the first whose
// dump contains `from`.
std::string main_insts_from(const Module& m, const std::string& from) {
  std::string out;
  bool on = false;
  for (const Inst* i : all_insts(body_named(m, "main"))) {
    std::string d = dump(*i);
    // Once set, the flag stays set, so everything after the first match is kept. An empty `from`
    // matches the first instruction and gives the whole body; a text that is not found gives an
    // empty string.
    if (d.find(from) != std::string::npos) on = true;
    if (on) out += d + "\n";
  }
  return out;
}

TEST(LowerJson, SetConvertsPlainValuesAndMovesOnlyJsonHandles) {
  Module m = lower_ok(R"(fun main() {
    Json j = json_object()
    int count = 3
    j.set("n", count)
    Json inner = json_array()
    j.set("i", inner)
}
)");
  // Set takes over the reference it is given. A converted number is a fresh handle that no
  // variable holds, but inner still points at its array, so its slot is nulled to keep main from
  // releasing what j now owns. The expected text ends with that store, so a second one for count
  // would fail the comparison.
  expect_verifies(m);
  // count (slot 2) is converted and left alone; inner (slot 9) is nulled after the call.
  EXPECT_EQ(main_insts_from(m, "Load { dest: Local(LocalId(3))"),
            R"(Load { dest: Local(LocalId(3)), src_ptr: Local(LocalId(1)), ty: Ptr(Struct("__VeskJson")) }
Load { dest: Local(LocalId(4)), src_ptr: Local(LocalId(2)), ty: I32 }
Cast { dest: Local(LocalId(5)), value: Use(Local(LocalId(4))), ty: F64 }
Call { dest: Some(Local(LocalId(6))), callee: "__vesk_json_num", args: [Use(Local(LocalId(5)))], ret_ty: Ptr(Struct("__VeskJson")) }
Call { dest: Some(Local(LocalId(7))), callee: "__vesk_json_set", args: [Use(Local(LocalId(3))), Const(Str("n"), Ptr(I8)), Use(Local(LocalId(6)))], ret_ty: Ptr(Struct("__VeskJson")) }
Call { dest: Some(Local(LocalId(8))), callee: "__vesk_json_array", args: [], ret_ty: Ptr(Struct("__VeskJson")) }
StackAlloc { dest: Local(LocalId(9)), ty: Ptr(Struct("__VeskJson")) }
Store { dest_ptr: Local(LocalId(9)), value: Use(Local(LocalId(8))) }
Load { dest: Local(LocalId(10)), src_ptr: Local(LocalId(1)), ty: Ptr(Struct("__VeskJson")) }
Load { dest: Local(LocalId(11)), src_ptr: Local(LocalId(9)), ty: Ptr(Struct("__VeskJson")) }
Call { dest: Some(Local(LocalId(12))), callee: "__vesk_json_set", args: [Use(Local(LocalId(10))), Const(Str("i"), Ptr(I8)), Use(Local(LocalId(11)))], ret_ty: Ptr(Struct("__VeskJson")) }
Store { dest_ptr: Local(LocalId(9)), value: Const(Null, Ptr(Struct("__VeskJson"))) }
)");
}

TEST(LowerJson, EachMethodCallsItsRuntimeFunction) {
  Module m = lower_ok(R"(fun main() {
    Json j = json_parse("[1]")
    j.push(true)
    j.push("s")
    j.push(null)
    long n = j.len()
    long k = j.kind()
    double d = j.at(0).number()
    bool t = j.truth()
    bool z = j.get("x").is_null()
    string s = j.text(j.push(1))
    string key = j.key_at(0, 1)
    string all = json_stringify(j)
}
)");
  expect_verifies(m);
  // The order follows the source. The two pushes in a row are the string and the null, which needs
  // no conversion call, and is_null() has no function of its own: it asks for the kind. No
  // duplicate follows the text answers, so the string variables take them as they are.
  EXPECT_EQ(callees(body_named(m, "main")),
            (std::vector<std::string>{"__vesk_json_parse", "__vesk_json_bool", "__vesk_json_push", "__vesk_json_str",
                                      "__vesk_json_push", "__vesk_json_push", "__vesk_json_len", "__vesk_json_kind",
                                      "__vesk_json_at", "__vesk_json_number", "__vesk_json_truth", "__vesk_json_get",
                                      "__vesk_json_kind", "__vesk_json_text", "__vesk_json_key_at",
                                      "__vesk_json_stringify"}));
  // The text's argument is not evaluated; the pushed null is the null handle.
  EXPECT_NE(main_insts_from(m, "Const(Null, Ptr(Struct(\"__VeskJson\")))").find("__vesk_json_push"), std::string::npos);
}

// Every Json answer is a reference the caller owns (set and push answer
// their container); a variable given a handle that another holder keeps
// takes a reference of its own, one given a fresh answer takes that.
TEST(LowerJson, AnswersAreOwnedAndHandlesKeptElsewhereAreRetained) {
  Module m = lower_ok(R"(fun f(Json p) {
    Json a = json_object()
    Json b = p
    b = a
    Json c = a.get("k")
    a.set("n", 1).push(c)
}
)");
  expect_verifies(m);
  const Body& f = body_named(m, "f");
  // The two retains belong to `b = p` and `b = a`, whose handles stay with p and a. c takes the
  // answer of get without one, and handing c to push adds none, since the variable gives up its
  // handle there.
  EXPECT_EQ(callees(f),
            (std::vector<std::string>{"__vesk_json_object", "__vesk_json_retain", "__vesk_json_retain",
                                      "__vesk_json_get", "__vesk_json_num", "__vesk_json_set", "__vesk_json_push"}));
  size_t answers = 0;
  for (const Inst* i : all_insts(f)) {
    const auto* c = i->get_if<Inst::Call>();
    // Skips the two kinds of call that leave nothing to release here: those without a local to
    // answer into and those whose answer is not Json.
    if (!c || !c->dest || !c->dest->is_local() || !is_json_type(c->ret_ty)) continue;
    ++answers;
    EXPECT_EQ(f.local(c->dest->local).drop_kind, DropKind::JsonFree) << c->callee;
  }
  // All seven calls listed above answer with a Json handle; the count makes sure the filter did
  // not pass over one of them.
  EXPECT_EQ(answers, 7u);
}

// A Json payload bound by a match is a Json handle: printed as its JSON
// text and read with the Json methods, never taken for a text.
TEST(LowerJson, AMatchedPayloadIsAJsonHandle) {
  Module m = lower_ok(R"(enum Slot {
    Empty,
    Full(Json)
}

fun main() {
    Slot s = Slot::Full(json_parse("[1]"))
    match (s) {
        Full(j) => println(j.len())
        Empty => println(0)
    }
    match (s) {
        Full(j) => println(j)
        Empty => println(0)
    }
}
)");
  expect_verifies(m);
  const std::vector<std::string> calls = callees(body_named(m, "main"));
  // Looks only at the first call to `first`, so both checks below are about the first match. The
  // test for a following call comes before the read, since `first` may be the last one.
  auto after = [&](const std::string& first, const std::string& then) {
    auto at = std::find(calls.begin(), calls.end(), first);
    return at != calls.end() && at + 1 != calls.end() && *(at + 1) == then;
  };
  // The bound variable holds a reference of its own, then reads it as Json.
  EXPECT_TRUE(after("__vesk_enum_data_p", "__vesk_json_retain")) << ::testing::PrintToString(calls);
  EXPECT_TRUE(after("__vesk_json_retain", "__vesk_json_len")) << ::testing::PrintToString(calls);
  // Of the four printlns only the one given j itself prints Json; the others print a length or a
  // zero.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "__vesk_json_stringify"), 1) << ::testing::PrintToString(calls);
}

TEST(LowerJson, TheHandleTypeIsAPointerToTheJsonStructOnly) {
  // Both the pointer and the exact struct name count: the bare struct, a name one letter short,
  // another runtime struct and the string pointer are all turned down.
  EXPECT_TRUE(is_json_type(json_type()));
  EXPECT_FALSE(is_json_type(IrType::struct_("__VeskJson")));
  EXPECT_FALSE(is_json_type(IrType::ptr(IrType::struct_("__VeskJso"))));
  EXPECT_FALSE(is_json_type(IrType::ptr(IrType::struct_("__VeskChan"))));
  EXPECT_FALSE(is_json_type(IrType::str()));
}

TEST(LowerJson, ValuesWithNoJsonFormAreRefusedWhereTheyStand) {
  // Goes through lower_source because lower_ok would report the expected error as a test failure.
  auto r = lower_source("fun main() {\n    Json j = json_array()\n    int[] xs = [1]\n    j.push(xs)\n}\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "JSON values made from this type are not supported by the lowering yet");
}

// Stops after parsing, so the info comes from the declaration alone, without checker or lowering.
// The first struct in the source is the one read.
ModelInfo model_of(const std::string& source) {
  LexOutput lexed = Lexer(source).tokenize();
  Program program = Parser(std::move(lexed.tokens)).parse_program();
  EXPECT_TRUE(program.errors.empty());
  for (const Item& item : program.items) {
    if (const StructDecl* s = item.data.get_if<StructDecl>()) return read_model_info(*s);
  }
  ADD_FAILURE() << "no struct";
  return {};
}

TEST(ModelInfoTest, ReadsTableFieldsKeysAndRules) {
  // Without @table the name is lowercased and given an s, with no spelling rules: Category becomes
  // categorys. Without @id the field named id is the key.
  ModelInfo plain = model_of("struct Category { int id\n string title }");
  EXPECT_EQ(plain.table, "categorys");
  EXPECT_FALSE(plain.soft_deletes);
  ASSERT_EQ(plain.fields.size(), 2u);
  EXPECT_TRUE(plain.fields[0].key);
  EXPECT_FALSE(plain.fields[1].key);

  // The name without quotes in the first @table does not become the table. @ID and @Hidden differ
  // from the real annotations only in case and have no effect, neither as flags nor as rules.
  ModelInfo m = model_of(R"(@table(name)
@table("people")
@soft_deletes
struct Person {
    int id
    @id
    string code
    @column("user_name")
    @min(3)
    @min(3.0)
    @min
    @max_len("x")
    @ID
    @Hidden
    string name
    @hidden
    @ignore
    string? note
}
)");
  EXPECT_EQ(m.table, "people");
  EXPECT_TRUE(m.soft_deletes);
  ASSERT_EQ(m.fields.size(), 4u);
  EXPECT_FALSE(m.fields[0].key);  // an explicit key wins over the field named id
  EXPECT_TRUE(m.fields[1].key);
  const ModelField& name = m.fields[2];
  EXPECT_EQ(name.name, "name");
  EXPECT_EQ(name.column, "user_name");
  EXPECT_FALSE(name.key || name.hidden || name.optional);
  // Repeated rules are all kept, in source order. 3 and 3.0 give the same argument, while a
  // missing argument and a text both give 0.
  ASSERT_EQ(name.rules.size(), 4u);
  const double args[] = {3, 3, 0, 0};
  const char* names[] = {"min", "min", "min", "max_len"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(name.rules[i].name, names[i]);
    EXPECT_EQ(name.rules[i].arg, args[i]);
  }
  EXPECT_TRUE(m.fields[3].hidden && m.fields[3].ignore && m.fields[3].optional);
  // An unknown field name is answered with a field whose column is that same name, so callers need
  // not handle a miss.
  EXPECT_EQ(model_field_by_name(m.fields, "absent").column, "absent");
  // The position counts in the struct's layout: the key is code, which stands at index 1 there,
  // after id.
  StructFields layout{{"id", IrType::i32()}, {"code", IrType::str()}};
  auto key = model_field_position(layout, m.fields);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->first, 1u);
}

TEST(LowerModel, IntrinsicsExpandInPlace) {
  Module m = lower_ok(R"(struct Plain {
    long id
    string title
}
fun main() {
    string t = __table_of<Plain>()
    bool s = __soft_deletes<Plain>()
    Plain p = Plain { id: 4, title: "x" }
    string[] errors = __validate<Plain>(p)
    long k = __key_of<Plain>(p)
    __set_key<Plain>(p, 9)
    __table_of<int>()
}
)");
  expect_verifies(m);
  // The empty text matches at once, so this is the dump of all of main.
  std::string text = main_insts_from(m, "");
  EXPECT_NE(text.find("Const(Str(\"plains\"), Ptr(I8))"), std::string::npos);
  EXPECT_NE(text.find("Const(Bool(false), I1)"), std::string::npos);
  // No rules: the empty array and no rule checks; the key read and written
  // through the address of field 0, the new key made an I64.
  std::vector<std::string> calls = callees(body_named(m, "main"));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "__vesk_array_new_ptr"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "__vesk_rule_check"), 0);
  // The read here and the write below both start from local 3, so the new key lands in the very
  // value that was read and not in a copy.
  EXPECT_NE(
      text.find(
          R"(GepField { dest: Local(LocalId(10)), base: Local(LocalId(3)), struct_name: "Plain", field_idx: 0, field_ty: I64 }
Load { dest: Local(LocalId(11)), src_ptr: Local(LocalId(10)), ty: I64 })"),
      std::string::npos)
      << text;
  EXPECT_NE(
      text.find(
          R"(GepField { dest: Local(LocalId(13)), base: Local(LocalId(3)), struct_name: "Plain", field_idx: 0, field_ty: I64 }
Store { dest_ptr: Local(LocalId(13)), value: Const(Int(9), I64) })"),
      std::string::npos);
}

TEST(LowerModel, SetKeyWithoutTheNewKeyIsALocatedError) {
  std::string source =
      "struct Item {\n    long id\n}\nfun main() {\n    Item it = Item { id: 1 }\n    __set_key<Item>(it)\n}\n";
  // The type in angle brackets is not counted, so `it` is the one argument found. The span start
  // is an offset into the source, and the nine characters from there must spell the intrinsic's
  // name.
  auto r = lower_source(source);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "`__set_key` takes 2 arguments (the model value and the new key), found 1");
  EXPECT_EQ(source.substr(r.error().span.start, 9), "__set_key");
}

}  // namespace
}  // namespace vevez::ir::testing
