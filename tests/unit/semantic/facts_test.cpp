// The facts a check hands on: the type of each expression, what names and
// calls stand for, and the declarations with their resolved types.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "parser/front_end.h"
#include "semantic/checker.h"
#include "temp_dir.h"

namespace vevez {
namespace {

struct Checked {
  ParsedFile parsed;
  CheckResult result;
};

Checked check_text(std::string source, std::optional<std::filesystem::path> dir = std::nullopt) {
  Checked c{parse_text(std::move(source)), {}};
  EXPECT_TRUE(c.parsed.lex_errors.empty() && c.parsed.parse_errors.empty());
  c.result = check_program(c.parsed.program, CheckOptions{dir});
  return c;
}

const ItemData& unwrapped(const Item& item) {
  if (const ExportDecl* e = item.get_if<ExportDecl>()) return *e->item;
  return item.data;
}

// The value of the declaration `name` in the body of function `fun`.
const Expr& init_of(const Program& p, std::string_view fun, std::string_view name) {
  for (const Item& item : p.items) {
    const FunDecl* f = unwrapped(item).get_if<FunDecl>();
    if (!f || f->name != fun) continue;
    for (const Stmt& s : f->body.stmts) {
      const VarDeclStmt* d = s.get_if<VarDeclStmt>();
      if (d && d->name == name && d->init) return *d->init;
    }
  }
  ADD_FAILURE() << "no declaration " << name << " in " << fun;
  static const Expr none{NullExpr{}, Span{}};
  return none;
}

constexpr std::string_view kProgram = R"(
struct Point {
    int x
    int y
    fun sum() : int {
        return self.x + self.y
    }
}
struct Box<T> {
    T item
    fun get() : T {
        return self.item
    }
}
enum Shape {
    Circle(double),
    Dot
}
fun twice(int n) : int {
    return n * 2
}
fun ident<T>(T v) : T {
    return v
}
long counter = 0
fun main() {
    int n = 3
    auto a = n
    auto b = counter
    auto c = twice
    auto d = twice(n)
    auto e = ident(2.5)
    auto f = ident<string>("s")
    Point p = Point { x: 1, y: 2 }
    auto g = p.sum()
    Box<int> box = Box<int> { item: 7 }
    auto h = box.get()
    auto i = "abc".len()
    auto j = len("abc")
    fun(int) : int k = fun (int v) : int => v + 1
    auto l = k(4)
    auto m = Shape::Circle(1.0)
    int[] xs = [1, 2]
    auto o = push(xs, 3)
    auto q = n > 2 && n < 9
    auto r = [n, n + 1]
    auto s = p.y
    auto t = Ok(n)
    println("${a} ${b} ${d} ${e} ${f} ${g} ${h} ${i} ${j} ${l} ${o} ${q} ${r} ${s} ${c(1)} ${m == m} ${t}")
}
)";

TEST(CheckFacts, EveryCheckedExpressionHasItsType) {
  Checked c = check_text(std::string(kProgram));
  ASSERT_TRUE(c.result.errors.empty()) << c.result.errors[0].format_with_code();
  const CheckFacts& facts = c.result.facts;
  const Program& p = c.parsed.program;
  const std::pair<const char*, const char*> cases[] = {
      {"a", "int"},           {"b", "long"},   {"c", "fun(int): int"},
      {"d", "int"},           {"e", "double"}, {"f", "string"},
      {"p", "Point"},         {"g", "int"},    {"box", "Box__i32"},
      {"h", "int"},           {"i", "long"},   {"j", "long"},
      {"k", "fun(int): int"}, {"l", "int"},    {"m", "Shape"},
      {"xs", "int[]"},        {"o", "int[]"},  {"q", "bool"},
      {"r", "int[]"},         {"s", "int"},    {"t", "Result<int, <unknown>>"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(facts.type_of(init_of(p, "main", name)).display(), type) << name;
  // Inner expressions too: both operands of `&&` and the elements of a literal.
  const BinaryExpr& q = init_of(p, "main", "q").as<BinaryExpr>();
  EXPECT_EQ(facts.type_of(*q.lhs).display(), "bool");
  EXPECT_EQ(facts.type_of(*q.lhs->as<BinaryExpr>().lhs).display(), "int");
  const ArrayLitExpr& r = init_of(p, "main", "r").as<ArrayLitExpr>();
  EXPECT_EQ(facts.type_of(r.elements[1]).display(), "int");
  // Inside a generic body the type parameter stands as itself.
  for (const Item& item : p.items) {
    const FunDecl* f = item.get_if<FunDecl>();
    if (!f || f->name != "ident") continue;
    const Expr& v = *f->body.stmts[0].as<ReturnStmt>().value;
    EXPECT_EQ(facts.type_of(v).display(), "T");
    EXPECT_TRUE(facts.type_of(v).is(Type::Param));
  }
}

// A function of the program by name; null when there is none.
const FunDecl* fun_named(const Program& p, std::string_view name) {
  for (const Item& item : p.items) {
    const FunDecl* f = unwrapped(item).get_if<FunDecl>();
    if (f && f->name == name) return f;
  }
  return nullptr;
}

std::string shown(const Type* t) { return t ? t->display() : "none"; }

TEST(CheckFacts, WrittenTypesCarryTheirResolution) {
  Checked c = check_text(R"(struct Box<T> {
    T item
}
fun take(long[] xs, Box<int> b) : long {
    return xs[0]
}
fun main() {
    Box<int> b = Box<int> { item: 1 }
    println(take([2], b))
}
)");
  ASSERT_TRUE(c.result.errors.empty()) << c.result.errors[0].format_with_code();
  const CheckFacts& facts = c.result.facts;
  ASSERT_NE(fun_named(c.parsed.program, "take"), nullptr);
  const FunDecl& take = *fun_named(c.parsed.program, "take");
  EXPECT_EQ(shown(facts.resolution_of(take.params[0].ty)), "long[]");
  EXPECT_EQ(shown(facts.resolution_of(take.params[0].ty.inner())), "long");
  // A generic struct's use names its instance, as the lowering lays it out.
  EXPECT_EQ(shown(facts.resolution_of(take.params[1].ty)), "Box__i32");
  EXPECT_EQ(shown(facts.resolution_of(take.ret)), "long");
  const FunDecl& main = *fun_named(c.parsed.program, "main");
  EXPECT_EQ(shown(facts.resolution_of(main.body.stmts[0].as<VarDeclStmt>().ty)), "Box__i32");
  // A type no check looked at has none.
  EXPECT_EQ(facts.resolution_of(TypeExpr{TypeExprKind::I32, Span{}, 0, {}, {}}), nullptr);
}

TEST(CheckFacts, LiteralsTakeTheTypeOfTheirPlace) {
  Checked c = check_text(R"(struct S {
    long[] xs
}
fun take(long[] xs) : long {
    return xs[0]
}
fun none() : Result<int?, string> {
    return Ok(null)
}
fun main() {
    int[][] g = [[1], []]
    S s = S { xs: [] }
    s.xs = [1, 2]
    auto n = take([3])
    auto own = [1, 2]
    map<string, double> m = {"a": 1.5}
    println(n)
}
)");
  ASSERT_TRUE(c.result.errors.empty()) << c.result.errors[0].format_with_code();
  const CheckFacts& facts = c.result.facts;
  const Program& p = c.parsed.program;
  const Expr& g = init_of(p, "main", "g");
  EXPECT_EQ(shown(facts.placed_type_of(g)), "int[][]");
  // The literals inside take their element's type, the empty one too.
  EXPECT_EQ(shown(facts.placed_type_of(g.as<ArrayLitExpr>().elements[0])), "int[]");
  EXPECT_EQ(shown(facts.placed_type_of(g.as<ArrayLitExpr>().elements[1])), "int[]");
  EXPECT_EQ(facts.type_of(g.as<ArrayLitExpr>().elements[1]).display(), "int[]");
  // A struct field, an assignment's target and a parameter are places.
  EXPECT_EQ(shown(facts.placed_type_of(init_of(p, "main", "s").as<StructLitExpr>().fields[0].value)), "long[]");
  ASSERT_NE(fun_named(p, "main"), nullptr);
  const FunDecl& main = *fun_named(p, "main");
  const AssignExpr& set = main.body.stmts[2].as<ExprStmt>().expr.as<AssignExpr>();
  EXPECT_EQ(shown(facts.placed_type_of(*set.value)), "long[]");
  EXPECT_EQ(shown(facts.placed_type_of(init_of(p, "main", "n").as<CallExpr>().args[0])), "long[]");
  EXPECT_EQ(shown(facts.placed_type_of(init_of(p, "main", "m"))), "map<string, double>");
  // Without a place a literal has its own type only.
  EXPECT_EQ(facts.placed_type_of(init_of(p, "main", "own")), nullptr);
  EXPECT_EQ(facts.type_of(init_of(p, "main", "own")).display(), "int[]");
  // `Ok(null)` makes the Result its place holds.
  ASSERT_NE(fun_named(p, "none"), nullptr);
  const Expr& ok = *fun_named(p, "none")->body.stmts[0].as<ReturnStmt>().value;
  EXPECT_EQ(shown(facts.placed_type_of(ok)), "Result<int?, string>");
}

// A literal is checked against its place element by element: one inside
// another takes the inner place's type, so a literal of ints fits a place of
// longs at any depth; an element the place cannot hold is still refused.
TEST(CheckFacts, LiteralsInsideLiteralsFitTheirPlace) {
  struct Case {
    std::string_view body;
    std::string_view error;  // empty: accepted
  };
  const Case cases[] = {
      {"    i128[][] g = [[1], [2, 3]]\n", ""},
      {"    long[][][] g = [[[1]], []]\n", ""},
      {"    map<string, long> m = {\"a\": 1}\n", ""},
      {"    map<string, long[]> m = {\"k\": [1, 2]}\n", ""},
      {"    long[][] g = []\n    g = [[1]]\n", ""},
      {"    S s = S { rows: [[1]] }\n", ""},
      {"    auto t = total([[1], [2]])\n", ""},
      {"    int[][] g = [[\"a\"]]\n", "E0210: type mismatch: expected `int[][]`, found `string[][]`"},
      {"    map<long, int> m = {\"a\": 1}\n",
       "E0210: type mismatch: expected `map<long, int>`, found `map<string, int>`"},
      {"    long[][] g = [[1], [\"a\"]]\n", "E0210: type mismatch: expected `int[]`, found `string[]`"},
  };
  for (const Case& k : cases) {
    Checked c = check_text(
        "struct S {\n    long[][] rows\n}\nfun total(long[][] rows) : long {\n    return 0\n}\n"
        "fun grid() : long[][] {\n    return [[1]]\n}\nfun main() {\n" +
        std::string(k.body) + "}\n");
    std::vector<std::string> errors;
    for (const SemanticError& e : c.result.errors) errors.push_back(e.format_with_code());
    if (k.error.empty()) {
      EXPECT_TRUE(errors.empty()) << k.body << errors[0];
    } else {
      EXPECT_NE(std::find(errors.begin(), errors.end(), k.error), errors.end()) << k.body;
    }
  }
  Checked c = check_text("fun main() {\n    i128[][] g = [[1]]\n}\n");
  const Expr& g = init_of(c.parsed.program, "main", "g");
  EXPECT_EQ(shown(c.result.facts.placed_type_of(g.as<ArrayLitExpr>().elements[0])), "i128[]");
}

TEST(CheckFacts, NamesSayWhatTheyStandFor) {
  Checked c = check_text(std::string(kProgram));
  const CheckFacts& facts = c.result.facts;
  const Program& p = c.parsed.program;
  EXPECT_EQ(facts.referent_of(init_of(p, "main", "a")), NameReferent::Local);
  EXPECT_EQ(facts.referent_of(init_of(p, "main", "b")), NameReferent::Module);
  EXPECT_EQ(facts.referent_of(init_of(p, "main", "c")), NameReferent::Function);
  // Only identifiers have a referent.
  EXPECT_EQ(facts.referent_of(init_of(p, "main", "d")), NameReferent::Unresolved);

  Checked undefined = check_text("fun main() {\n    auto z = nowhere\n}\n");
  const Expr& z = init_of(undefined.parsed.program, "main", "z");
  EXPECT_EQ(undefined.result.facts.referent_of(z), NameReferent::Unresolved);
  EXPECT_TRUE(undefined.result.facts.type_of(z).is_unknown());
}

TEST(CheckFacts, CallsSayWhomTheyCallWithTheirBindings) {
  Checked c = check_text(std::string(kProgram));
  const CheckFacts& facts = c.result.facts;
  const Program& p = c.parsed.program;
  struct Case {
    const char* var;
    Callee callee;
    const char* decl;      // the function's, struct's or enum's name; "" for none
    const char* bindings;  // the bound types, joined by spaces
  };
  const Case cases[] = {
      {"d", Callee::Function, "twice", ""},      {"e", Callee::Generic, "ident", "double"},
      {"f", Callee::Generic, "ident", "string"}, {"g", Callee::Method, "Point", ""},
      {"h", Callee::Method, "Box", "int"},       {"i", Callee::Member, "", ""},
      {"j", Callee::Function, "len", ""},        {"l", Callee::Value, "", ""},
      {"m", Callee::Variant, "Shape", ""},       {"o", Callee::Shortcut, "push", ""},
      {"t", Callee::Shortcut, "Ok", ""},
  };
  for (const Case& k : cases) {
    const Expr& call = init_of(p, "main", k.var);
    const CallFact* fact = facts.call_of(call);
    ASSERT_NE(fact, nullptr) << k.var;
    EXPECT_EQ(fact->callee, k.callee) << k.var;
    EXPECT_EQ(facts.types()[fact->type].display(), facts.type_of(call).display()) << k.var;
    std::string decl;
    if (fact->decl != CallFact::kNone) {
      if (k.callee == Callee::Method) {
        decl = facts.structs().at_position(fact->decl).first;
      } else if (k.callee == Callee::Variant) {
        decl = facts.enums().at_position(fact->decl).first;
      } else {
        decl = facts.function_at(fact->decl).name;
      }
    }
    EXPECT_EQ(decl, k.decl) << k.var;
    std::string bound;
    for (TypeId b : facts.bindings(*fact)) bound += (bound.empty() ? "" : " ") + facts.types()[b].display();
    EXPECT_EQ(bound, k.bindings) << k.var;
  }
  EXPECT_EQ(facts.call_of(init_of(p, "main", "a")), nullptr);
  // The callee of a call through a variable has the variable's function type.
  const Expr& through_k = *init_of(p, "main", "l").as<CallExpr>().callee;
  EXPECT_EQ(facts.type_of(through_k).display(), "fun(int): int");
  EXPECT_EQ(facts.referent_of(through_k), NameReferent::Local);
  // The origin of a callee tells the program's functions from the builtins.
  EXPECT_EQ(facts.function("twice")->origin, FunOrigin::Program);
  EXPECT_EQ(facts.function("len")->origin, FunOrigin::Builtin);
  // A function's and a method's signature point at their declarations (the
  // modes and defaults calls read); a builtin has none.
  ASSERT_NE(facts.function("twice")->decl, nullptr);
  EXPECT_EQ(&facts.function("twice")->decl->params, &unwrapped(p.items[3]).as<FunDecl>().params);
  const FunSig* sum = facts.structs().find("Point")->methods.find("sum");
  ASSERT_NE(sum->decl, nullptr);
  EXPECT_EQ(sum->decl, &unwrapped(p.items[0]).as<StructDecl>().methods[0]);
  EXPECT_EQ(facts.function("len")->decl, nullptr);
}

TEST(CheckFacts, DeclarationsComeWithTheirResolvedTypes) {
  Checked c = check_text("auto total = 2.5\nstruct S {\n    string name\n}\nfun main() {\n    println(total)\n}\n");
  const CheckFacts& facts = c.result.facts;
  ASSERT_NE(facts.module_vars().find("total"), nullptr);
  // A module variable written `auto` has the type of its value once checked.
  EXPECT_EQ(facts.module_vars().find("total")->ty.display(), "double");
  ASSERT_NE(facts.structs().find("S"), nullptr);
  EXPECT_EQ(facts.structs().find("S")->fields.find("name")->display(), "string");
  ASSERT_NE(facts.functions().find("main"), nullptr);
}

TEST(CheckFacts, EqualTypesShareOneEntry) {
  TypeTable table;
  EXPECT_EQ(table.intern(Type::Int).index, uint32_t{Type::Int});
  EXPECT_EQ(table.intern(Type::Unknown).index, uint32_t{Type::Unknown});
  const TypeId a = table.intern(Type::map(Type::String, Type::array(Type::named("P"))));
  const TypeId b = table.intern(Type::map(Type::String, Type::array(Type::named("P"))));
  const TypeId other = table.intern(Type::map(Type::String, Type::array(Type::param("P"))));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  // Through growth of the table every type keeps its entry.
  std::vector<TypeId> ids;
  for (int i = 0; i < 500; ++i) ids.push_back(table.intern(Type::named("T" + std::to_string(i))));
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(table.intern(Type::named("T" + std::to_string(i))), ids[i]);
    EXPECT_EQ(table[ids[i]].name(), "T" + std::to_string(i));
  }
  EXPECT_EQ(table[a].display(), "map<string, P[]>");
}

TEST(CheckFacts, CallsOfImportedFunctionsKnowWhereTheyComeFrom) {
  vevez::testing::TempDir dir;
  dir.write("lib.vesk", "export fun greet(int times = 2 + 3) : int {\n    return times\n}\n");
  Checked c =
      check_text("import { greet } from \"lib\"\nfun main() {\n    auto g = greet()\n    println(g)\n}\n", dir.path());
  ASSERT_TRUE(c.result.errors.empty()) << c.result.errors[0].format_with_code();
  const CallFact* call = c.result.facts.call_of(init_of(c.parsed.program, "main", "g"));
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->callee, Callee::Function);
  EXPECT_EQ(c.result.facts.function("greet")->origin, FunOrigin::Imported);
  // Its declaration is read with its own module's check: the imported tree
  // is gone once this check is done.
  EXPECT_EQ(c.result.facts.function("greet")->decl, nullptr);
  EXPECT_EQ(c.result.facts.type_of(init_of(c.parsed.program, "main", "g")).display(), "int");
}

TEST(CheckFacts, AnImportedModuleVariableWrittenAutoHasItsLiteralsType) {
  vevez::testing::TempDir dir;
  dir.write("lib.vesk", "export auto limit = -10\nexport auto name = \"n\"\nexport auto later = 2 * 3\n");
  Checked c = check_text(
      "import { limit, name, later } from \"lib\"\nfun main() {\n    auto a = limit\n"
      "    auto b = name\n    auto l = later\n    string s = limit\n}\n",
      dir.path());
  // The literal's type is the variable's, so a wrong use of it is reported;
  // a value that is no literal stays undetermined, as before.
  ASSERT_EQ(c.result.errors.size(), 2u);
  EXPECT_EQ(c.result.errors[0].code(), "E0211");
  EXPECT_EQ(c.result.errors[1].format_with_code(), "E0210: type mismatch: expected `string`, found `int`");
  EXPECT_EQ(c.result.facts.type_of(init_of(c.parsed.program, "main", "a")).display(), "int");
  EXPECT_EQ(c.result.facts.type_of(init_of(c.parsed.program, "main", "b")).display(), "string");
  EXPECT_TRUE(c.result.facts.type_of(init_of(c.parsed.program, "main", "l")).is_unknown());
  EXPECT_EQ(c.result.facts.module_vars().find("limit")->ty.display(), "int");
}

}  // namespace
}  // namespace vevez
