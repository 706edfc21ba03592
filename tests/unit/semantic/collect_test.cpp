/*
 * Passes hand-built syntax trees to collect_item, one declaration at a time, and reads back the
 * tables, scopes and errors left in a CheckContext. Signatures, struct, enum and trait shapes and
 * module variables are recorded at this stage, while initialisers, parameter defaults and bodies
 * stay unchecked; a function's defaults wait for check_collected_defaults. Each test has a fresh
 * context, so what one call records is seen by the later calls of the same test alone.
 */
#include <gtest/gtest.h>

#include "check_fixture.h"
#include "semantic/check_internal.h"

namespace vevez {
namespace {

using namespace tree;
using Names = std::vector<std::string>;

FunDecl fun(std::string name, std::vector<Param> params, TypeExpr ret = ty(TypeExprKind::Void)) {
  FunDecl f;
  f.name = std::move(name);
  f.params = std::move(params);
  f.ret = std::move(ret);
  return f;
}

std::vector<Param> params(Param a) {
  std::vector<Param> list;
  list.push_back(std::move(a));
  return list;
}
std::vector<Param> params(Param a, Param b, Param c) {
  std::vector<Param> list;
  list.push_back(std::move(a));
  list.push_back(std::move(b));
  list.push_back(std::move(c));
  return list;
}

// Leaving out the value gives a declaration with no initialiser at all, and such a variable gets
// no init_deps entry.
GlobalDecl global(std::string name, TypeExpr ty, std::optional<Expr> value = std::nullopt, bool is_const = false,
                  bool is_flux = false) {
  return GlobalDecl{std::move(name), std::move(ty), std::move(value), is_const, is_flux};
}

TEST(CollectItem, BuiltinNameIsReportedAndReplaced) {
  CheckContext ctx;
  collect_item(ctx, item(fun("print", params(param("a", ty(TypeExprKind::I32)), param("b", ty(TypeExprKind::I32)),
                                             param("c", ty(TypeExprKind::I32)))),
                         Span{4, 20}));
  ASSERT_EQ(messages(ctx), Names{"E0204: `print` is a builtin; a function with that name would be called as the "
                                 "builtin, silently. Pick another name"});
  EXPECT_EQ(ctx.errors[0].span, (Span{4, 20}));
  // The error does not stop collection: the signature with three parameters is recorded all the
  // same. Builtins are kept outside ctx.functions, so this finds the program's own print.
  EXPECT_EQ(ctx.functions.find("print")->params.size(), 3u);
}

TEST(CollectItem, RequiredCounts) {
  CheckContext ctx;
  // fun f(int a, int b = 1, int c)
  collect_item(ctx,
               item(fun("f", params(param("a", ty(TypeExprKind::I32)), param("b", ty(TypeExprKind::I32), int_lit(1)),
                                    param("c", ty(TypeExprKind::I32))))));
  // Counting stops at the first parameter with a default. Here a counts and b ends the count, so c
  // adds nothing although it has no default: 1, not 2.
  EXPECT_EQ(ctx.functions.find("f")->required, 1u);
  collect_item(ctx, item(fun("g", params(param("a", ty(TypeExprKind::I32))))));
  EXPECT_EQ(ctx.functions.find("g")->required, 1u) << "no defaults: the parameter count";

  ExternFunDecl ext{"c_abs", params(param("x", ty(TypeExprKind::I32))), ty(TypeExprKind::I32), false};
  collect_item(ctx, item(std::move(ext)));
  const FunSig* c_abs = ctx.functions.find("c_abs");
  // An extern function gets the kAllRequired marker rather than a count, even with its single
  // parameter.
  EXPECT_EQ(c_abs->required, kAllRequired);
  EXPECT_EQ(c_abs->ret, Type::Int);
  EXPECT_TRUE(c_abs->type_params.empty());
  EXPECT_FALSE(c_abs->variadic);
  collect_item(
      ctx, item(ExternFunDecl{"printf", params(param("fmt", ty(TypeExprKind::String))), ty(TypeExprKind::I32), true}));
  EXPECT_TRUE(ctx.functions.find("printf")->variadic);
  EXPECT_TRUE(ctx.errors.empty());
}

// A default is checked outside the scope of the parameters beside it, so c = a fails although a
// comes earlier in the same list. The string for b fits and stays silent.
TEST(CollectItem, DefaultsAreCheckedWithoutTheParameters) {
  CheckContext ctx;
  // fun f(int a, string b = "x", int c = a, int d = "no")
  std::vector<Param> ps;
  ps.push_back(param("a", ty(TypeExprKind::I32)));
  ps.push_back(param("b", ty(TypeExprKind::String), str_lit("x")));
  ps.push_back(param("c", ty(TypeExprKind::I32), ident("a", Span{30, 31})));
  ps.push_back(param("d", ty(TypeExprKind::I32), str_lit("no", Span{40, 44})));
  // Held in a local so that the declaration is still alive when check_collected_defaults runs; a
  // temporary would be gone after the collect_item call.
  const Item f = item(fun("f", std::move(ps)));
  collect_item(ctx, f);
  EXPECT_TRUE(ctx.errors.empty()) << "defaults wait until every declaration is collected";
  check_collected_defaults(ctx);
  EXPECT_EQ(messages(ctx), (Names{"E0201: cannot find variable `a` in this scope",
                                  "E0210: type mismatch: expected `int`, found `string`"}));
  EXPECT_EQ(ctx.errors[1].span, (Span{40, 44}));
}

TEST(CollectItem, GenericSignatureAndBounds) {
  CheckContext ctx;
  FunDecl f = fun("show_all", params(param("x", named_ty("T"))), named_ty("T"));
  f.type_params = {"T"};
  f.bounds = {TypeParamBound{"T", "Show"}};
  collect_item(ctx, item(std::move(f)));
  const FunSig* sig = ctx.functions.find("show_all");
  EXPECT_EQ(sig->params[0], Type::param("T"));
  EXPECT_EQ(sig->ret, Type::param("T"));
  EXPECT_EQ(sig->type_params, Names{"T"});
  EXPECT_FALSE(ctx.type_params.has_value()) << "restored after collection";
  ASSERT_NE(ctx.trait_bounds.find("show_all"), nullptr);
  EXPECT_EQ(ctx.trait_bounds.find("show_all")->at(0).trait, "Show");
}

TEST(CollectItem, StructsWithMethods) {
  CheckContext ctx;
  StructDecl s;
  s.name = "Box";
  s.type_params = {"T"};
  s.fields.push_back(StructField{"value", named_ty("T"), std::nullopt, {}});
  s.fields.push_back(StructField{"count", ty(TypeExprKind::I32), std::nullopt, {}});
  // fun map<U>(U u, int n = 1): T — the method's own U resolves as a parameter too.
  FunDecl m = fun("map", {}, named_ty("T"));
  m.type_params = {"U"};
  m.params.push_back(param("u", named_ty("U")));
  // A string for an int parameter would be a mismatch if anything checked it, so the empty error
  // list at the end shows that it was left alone. It still counts as a default and ends the
  // required count after u.
  m.params.push_back(param("n", ty(TypeExprKind::I32), str_lit("not checked here")));
  s.methods.push_back(std::move(m));
  s.methods.push_back(fun("get", {}, named_ty("T")));
  collect_item(ctx, item(std::move(s)));

  const StructInfo* info = ctx.struct_info("Box");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->type_params, Names{"T"});
  EXPECT_EQ(*info->fields.find("value"), Type::param("T"));
  EXPECT_EQ(*info->fields.find("count"), Type::Int);
  const FunSig* map = info->methods.find("map");
  EXPECT_EQ(map->params[0], Type::param("U"));
  EXPECT_EQ(map->ret, Type::param("T"));
  EXPECT_EQ(map->type_params, Names{"T"}) << "a method carries its struct's parameters";
  EXPECT_EQ(map->method_type_params, Names{"U"}) << "and its own, apart";
  EXPECT_EQ(map->required, 1u);
  EXPECT_EQ(info->methods.find("get")->required, kAllRequired);
  EXPECT_TRUE(ctx.errors.empty()) << "method defaults are not checked at collection";
  EXPECT_FALSE(ctx.type_params.has_value());
}

// Members that name their own generic struct resolve as instances of it.
TEST(CollectItem, GenericStructsNameThemselves) {
  CheckContext ctx;
  StructDecl s;
  s.name = "Pair";
  s.type_params = {"A", "B"};
  std::vector<TypeExpr> swapped;
  swapped.push_back(named_ty("B"));
  swapped.push_back(named_ty("A"));
  s.methods.push_back(fun("swap", {}, generic_ty("Pair", std::move(swapped))));
  collect_item(ctx, item(std::move(s)));
  // The instance name joins the struct and its arguments in written order with double underscores,
  // and a type parameter adds p_ before its name. Because the arguments are swapped, falling back
  // on the struct's own order, A then B, would fail here.
  EXPECT_EQ(ctx.struct_info("Pair")->methods.find("swap")->ret, Type::named("Pair__p_B__p_A"));
  EXPECT_TRUE(ctx.errors.empty());
}

TEST(CollectItem, EnumsAndTraits) {
  CheckContext ctx;
  EnumDecl e{"Shape", {}, {}};
  e.variants.push_back(EnumVariant{"Circle", ty(TypeExprKind::F64)});
  e.variants.push_back(EnumVariant{"Empty", std::nullopt});
  collect_item(ctx, item(std::move(e)));
  const EnumInfo* info = ctx.enums.find("Shape");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Shape");
  // find returns a pointer to an optional type. A null pointer would mean no such variant, while
  // an empty optional, as for Empty, means a variant without a payload.
  EXPECT_EQ(*info->variants.find("Circle"), std::optional<Type>(Type::Double));
  EXPECT_EQ(*info->variants.find("Empty"), std::nullopt);

  TraitDecl t{"Show", {}};
  t.methods.push_back(TraitMethod{"show", {}, ty(TypeExprKind::String)});
  t.methods.push_back(TraitMethod{"debug", {}, ty(TypeExprKind::String)});
  collect_item(ctx, item(std::move(t)));
  // A trait keeps just its method names, in declaration order; the return types written above are
  // not part of the entry.
  EXPECT_EQ(*ctx.traits.find("Show"), (Names{"show", "debug"}));
}

TEST(CollectItem, SecondDeclarationOfANameIsAlreadyDefinedAndTheFirstStays) {
  CheckContext ctx;
  collect_item(ctx, item(fun("f", {}, ty(TypeExprKind::I32))));
  collect_item(ctx, item(fun("f", {}, ty(TypeExprKind::String)), {10, 20}));
  EXPECT_EQ(ctx.functions.find("f")->ret, Type::Int);
  EXPECT_EQ(codes(ctx), (Names{"E0203"}));
  EXPECT_EQ(ctx.errors[0].span.start, 10u);

  // Each kind has names of its own; within a kind a repeat is reported.
  ctx.errors.clear();
  StructDecl s;
  s.name = "f";
  // A struct may share its name with the function f: it adds no error to the three counted at the
  // end.
  collect_item(ctx, item(std::move(s)));
  // The first round declares the three names and the second repeats them, giving one E0203 per
  // kind.
  for (int i = 0; i < 2; ++i) {
    StructDecl p;
    p.name = "P";
    collect_item(ctx, item(std::move(p)));
    collect_item(ctx, item(EnumDecl{"Shape", {}, {}}));
    collect_item(ctx, item(TraitDecl{"Show", {}}));
  }
  EXPECT_EQ(codes(ctx), (Names{"E0203", "E0203", "E0203"}));
}

TEST(CollectItem, GlobalsAndTheirTables) {
  CheckContext ctx;
  collect_item(ctx, item(global("limit", ty(TypeExprKind::I32), int_lit(3), /*is_const=*/true)));
  collect_item(ctx, item(global("price", ty(TypeExprKind::I32), int_lit(1))));
  // Written out, this is price * rate(limit). The callee rate is declared nowhere, yet it neither
  // raises an error nor appears in the dependencies; price and limit do, in the order they are
  // met.
  collect_item(ctx, item(global("total", ty(TypeExprKind::I32),
                                binary(BinOp::Mul, ident("price"), call(ident("rate"), exprs(ident("limit")))), false,
                                /*is_flux=*/true)));
  collect_item(ctx, item(global("later", ty(TypeExprKind::Auto))));

  EXPECT_TRUE(ctx.module_vars.contains("limit"));
  EXPECT_FALSE(ctx.mutable_vars.contains("limit"));
  EXPECT_TRUE(ctx.mutable_vars.contains("total")) << "a flux value is mutable state";
  EXPECT_EQ(*ctx.init_deps.find("total"), (Names{"price", "limit"}));
  EXPECT_EQ(*ctx.flux_deps.find("total"), (Names{"price", "limit"}));
  // A plain variable with an initialiser has an init_deps entry but no flux_deps entry, since only
  // the latter is tied to is_flux.
  EXPECT_EQ(ctx.flux_deps.find("price"), nullptr);
  EXPECT_NE(ctx.init_deps.find("price"), nullptr);
  EXPECT_EQ(ctx.init_deps.find("later"), nullptr);
  const Symbol* later = ctx.lookup("later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->ty, Type::Unknown);
  EXPECT_TRUE(ctx.lookup("limit")->is_const);
  EXPECT_TRUE(ctx.lookup("total")->is_flux);
  EXPECT_TRUE(ctx.errors.empty()) << "initialisers are not checked here";

  collect_item(ctx, item(global("price", ty(TypeExprKind::String)), Span{50, 60}));
  ASSERT_EQ(messages(ctx), Names{"E0203: name `price` is already defined in this scope"});
  EXPECT_EQ(ctx.errors[0].span, (Span{50, 60}));
  EXPECT_EQ(ctx.lookup("price")->ty, Type::Int) << "the first declaration stays";
  EXPECT_EQ(ctx.module_vars.size(), 4u);
}

TEST(CollectItem, ExportIsUnwrappedOnce) {
  CheckContext ctx;
  // ExportDecl owns the inner declaration through a unique_ptr. Collection has to reach through
  // that wrapper and register the function under its own name.
  Item exported{{}, ExportDecl{std::make_unique<ItemData>(fun("api", {}, ty(TypeExprKind::Bool)))}, Span{}};
  collect_item(ctx, exported);
  ASSERT_NE(ctx.functions.find("api"), nullptr);
  EXPECT_EQ(ctx.functions.find("api")->ret, Type::Bool);
}

TEST(CollectItem, BodiesAndOtherKindsCollectNothing) {
  CheckContext ctx;
  const size_t functions = ctx.functions.size();
  collect_item(ctx, item(TestDecl{"t", block(var(ty(TypeExprKind::I32), "x"))}));
  collect_item(ctx, item(InitDecl{block()}));
  collect_item(ctx, item(LinkDecl{"m.o"}));
  collect_item(ctx, item(ImplDecl{"Show", "Point", {}}));
  EXPECT_EQ(ctx.functions.size(), functions);
  EXPECT_TRUE(ctx.traits.empty());
  EXPECT_TRUE(ctx.impls.empty());
  // The x declared inside the test block must not leak into the module scope, which is the front
  // of the stack.
  EXPECT_EQ(ctx.scopes.front().size(), 0u);
  EXPECT_TRUE(ctx.errors.empty());
}

}  // namespace
}  // namespace vevez
