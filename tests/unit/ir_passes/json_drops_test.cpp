// Json handles are counted references: every Json answer is the caller's,
// released once after its last read, and a container keeps a reference of
// its own to what it is given.
#include <string>

#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kJson = IrType::ptr(IrType::struct_("__VeskJson"));
const IrType kJsonSlot = IrType::ptr(kJson);

Operand text(const char* s) { return Operand::constant(Const::str(s), IrType::str()); }

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

std::string drop_of(LocalId x) { return "Drop { place: Local(LocalId(" + std::to_string(x.index) + ")) }"; }

// doc.get("a").push(1) on a variable: the child, the converted number and
// the container that push answers are each released once, right after the
// push; the variable at the return.
TEST(AutoDropJson, AnswersAreReleasedOnceAfterTheirLastRead) {
  FnBuilder f("main");
  LocalId doc = f.var("doc", kJsonSlot), made = f.temp(kJson), held = f.temp(kJson), child = f.temp(kJson);
  LocalId num = f.temp(kJson), pushed = f.temp(kJson);
  BlockId entry = f.block("entry");
  f.inst(entry, alloc(doc, kJson)).inst(entry, call(made, "__vesk_json_object", {}, kJson));
  f.inst(entry, store(doc, use(made))).inst(entry, load(held, doc, kJson));
  f.inst(entry, call(child, "__vesk_json_get", {use(held), text("a")}, kJson));
  f.inst(entry, call(num, "__vesk_json_num", {Operand::constant(Const::float_(1), IrType::f64())}, kJson));
  f.inst(entry, call(pushed, "__vesk_json_push", {use(child), use(num)}, kJson));
  f.term(entry, ret());
  Body main = f.take();
  for (LocalId x : {made, child, num, pushed}) set_kind(main, x, DropKind::JsonFree);
  Module m = module_of({std::move(main)});
  ASSERT_TRUE(auto_drop(m));
  const std::string shown = show(m.functions[0]);
  for (LocalId x : {child, num, pushed}) EXPECT_EQ(count(shown, drop_of(x)), 1u) << x.index << "\n" << shown;
  const auto& insts = m.functions[0].blocks[0].insts;
  size_t at_push = 0;
  while (at_push < insts.size() &&
         !(insts[at_push].is<Inst::Call>() && insts[at_push].get_if<Inst::Call>()->callee == "__vesk_json_push")) {
    ++at_push;
  }
  ASSERT_LT(at_push + 3, insts.size()) << shown;
  for (size_t k = 1; k <= 3; ++k) EXPECT_TRUE(insts[at_push + k].is<Inst::Drop>()) << shown;
  // The variable: before its first store (still null) and at the return.
  EXPECT_EQ(count(shown, drop_of(doc)), 2u) << shown;
  EXPECT_TRUE(insts.back().is<Inst::Drop>()) << shown;
}

// inner moved into a container: the lowering nulls the variable after the
// call, and the variable's own reference goes right there, once; a child
// read over its own variable (`doc = doc.get("x")`) releases the document
// after the read, since the answer holds the child by itself.
TEST(AutoDropJson, AVariableOverwrittenAfterACallReleasesItsOldValueAfterTheCall) {
  struct Case {
    const char* what;
    const char* callee;
    bool null_after;  // the call puts the variable into a container, which nulls it
  } cases[] = {
      {"handed to set", "__vesk_json_set", true},
      {"replaced by its child", "__vesk_json_get", false},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    LocalId slot = f.var("v", kJsonSlot), made = f.temp(kJson), held = f.temp(kJson), answer = f.temp(kJson);
    LocalId other = f.temp(kJson);
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(slot, kJson)).inst(entry, call(made, "__vesk_json_object", {}, kJson));
    f.inst(entry, store(slot, use(made))).inst(entry, load(held, slot, kJson));
    if (c.null_after) {
      f.inst(entry, call(other, "__vesk_json_object", {}, kJson));
      f.inst(entry, call(answer, c.callee, {use(other), text("k"), use(held)}, kJson));
      f.inst(entry, store(slot, null_of(kJson)));
    } else {
      f.inst(entry, call(answer, c.callee, {use(held), text("x")}, kJson));
      f.inst(entry, store(slot, use(answer)));
    }
    f.term(entry, ret());
    Body main = f.take();
    for (LocalId x : {made, answer, other}) set_kind(main, x, DropKind::JsonFree);
    Module m = module_of({std::move(main)});
    ASSERT_TRUE(auto_drop(m)) << c.what;
    const std::string shown = show(m.functions[0]);
    const auto& insts = m.functions[0].blocks[0].insts;
    // The last store of the slot comes right after the release of what it held.
    size_t last_store = insts.size();
    for (size_t i = 0; i < insts.size(); ++i) {
      const auto* s = insts[i].get_if<Inst::Store>();
      if (s && s->dest_ptr.is_local() && s->dest_ptr.local == slot) last_store = i;
    }
    ASSERT_LT(last_store, insts.size()) << c.what << "\n" << shown;
    ASSERT_GT(last_store, 0u);
    EXPECT_EQ(dump(insts[last_store - 1]), drop_of(slot)) << c.what << "\n" << shown;
    // The call comes before that release: the old value is read first.
    size_t at_call = insts.size();
    for (size_t i = 0; i < insts.size(); ++i) {
      const auto* k = insts[i].get_if<Inst::Call>();
      if (k && k->callee == c.callee) at_call = i;
    }
    EXPECT_LT(at_call, last_store - 1) << c.what << "\n" << shown;
    // Before the first store, at the overwrite and at the return.
    EXPECT_EQ(count(shown, drop_of(slot)), 3u) << c.what << "\n" << shown;
  }
}

// fn name(j: Json) -> ret: answers a new value of the given kind.
Body answering(std::string name, IrType answer, DropKind kind) {
  FnBuilder f(std::move(name), answer);
  LocalId j = f.param(kJson, "j"), made = f.temp(answer);
  BlockId entry = f.block("entry");
  f.inst(entry, call(made, "__vesk_make", {use(j)}, answer));
  f.term(entry, ret(use(made)));
  Body body = f.take();
  set_kind(body, made, kind);
  return body;
}

// Whatever a function's answer keeps of a Json argument (an enum or result
// payload, a field) holds a reference of its own: the caller's handle is
// released once by its holder, whatever the answer.
TEST(AutoDropJson, AHandleIsReleasedByItsHolderWhateverTheAnswerKeeps) {
  const IrType record = IrType::ptr(IrType::struct_("__Result"));
  struct Case {
    const char* what;
    IrType ret;
    DropKind kind;
  } cases[] = {
      {"a result record", record, DropKind::ResultFree},
      {"an enum record", IrType::ptr(IrType::struct_("__Enum")), DropKind::EnumFree},
      {"a text", IrType::str(), DropKind::Free},
      {"a Json child", kJson, DropKind::JsonFree},
  };
  for (const Case& c : cases) {
    for (bool from_variable : {true, false}) {
      FnBuilder f("main");
      LocalId slot = f.var("d", kJsonSlot), made = f.temp(kJson), held = f.temp(kJson), answer = f.temp(c.ret);
      BlockId entry = f.block("entry");
      f.inst(entry, call(made, "__vesk_json_parse", {text("[1]")}, kJson));
      LocalId arg = made;
      if (from_variable) {
        f.inst(entry, alloc(slot, kJson)).inst(entry, store(slot, use(made))).inst(entry, load(held, slot, kJson));
        arg = held;
      }
      f.inst(entry, call(answer, "keep", {use(arg)}, c.ret));
      f.term(entry, ret());
      Body main = f.take();
      set_kind(main, made, DropKind::JsonFree);
      Module m = module_of({std::move(main), answering("keep", c.ret, c.kind)});
      ASSERT_TRUE(auto_drop(m)) << c.what;
      const std::string shown = show(m.functions[0]);
      const auto& insts = m.functions[0].blocks[0].insts;
      if (from_variable) {
        EXPECT_TRUE(insts.back().is<Inst::Drop>() && dump(insts.back()) == drop_of(slot)) << c.what << "\n" << shown;
      } else {
        EXPECT_EQ(count(shown, drop_of(made)), 1u) << c.what << "\n" << shown;
      }
    }
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test
