/*
 * Exercises the state that the semantic checks share: the scope stack with its function, struct
 * and enum tables, the CheckContext that offers the same lookups, and an insertion-ordered map.
 * Symbols are searched from the innermost scope outwards, and functions in the program's own table
 * before the builtins. The recording helpers depend on the current function and the parallel
 * depth, so the tests set those before each call. The last group checks when a type mismatch is
 * reported and when it stays silent.
 */
#include "semantic/context.h"

#include <gtest/gtest.h>

#include "semantic/check_internal.h"

namespace vevez {
namespace {

Symbol sym(std::string name, Type ty, bool is_const = false) {
  return Symbol{std::move(name), std::move(ty), is_const, false};
}

TEST(ScopeStack, BuiltinsAndModuleScope) {
  ScopeStack stack;
  ASSERT_EQ(stack.scopes.size(), 1u);
  EXPECT_TRUE(stack.functions.empty());
  const FunSig* input = stack.find_function("input");
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->params.empty());
  EXPECT_EQ(input->ret, Type::String);
  EXPECT_EQ(stack.function_position("input"), builtin_functions().position_of("input"));
  // A function of the program's stands before the builtin of its name, past the builtins.
  FunSig own;
  own.name = "input";
  own.ret = Type::Int;
  stack.functions.insert("input", own);
  EXPECT_EQ(stack.find_function("input")->ret, Type::Int);
  // Positions run through the builtins first: with 48 of them they take 0 to 47, and the first
  // function of the program gets 48. Shadowing a builtin therefore changes the position its name
  // yields.
  EXPECT_EQ(stack.function_position("input"), builtin_functions().size());
  EXPECT_EQ(stack.find_function("println")->ret, Type::Void);
  EXPECT_EQ(stack.find_function("nowhere"), nullptr);
  // The module scope is never popped.
  stack.pop_scope();
  stack.pop_scope();
  EXPECT_EQ(stack.scopes.size(), 1u);
}

TEST(ScopeStack, DeclareShadowAndPop) {
  ScopeStack stack;
  EXPECT_TRUE(stack.declare(sym("x", Type::Int)));
  // A repeat in the same scope is refused through the return value and changes nothing; the same
  // name in an inner scope is accepted below.
  EXPECT_FALSE(stack.declare(sym("x", Type::String)));
  EXPECT_EQ(stack.lookup("x")->ty, Type::Int) << "the first symbol stays";

  stack.push_scope();
  EXPECT_TRUE(stack.declare(sym("x", Type::Bool)));
  EXPECT_EQ(stack.lookup("x")->ty, Type::Bool);
  EXPECT_FALSE(stack.is_module_level("x"));
  stack.pop_scope();
  EXPECT_EQ(stack.lookup("x")->ty, Type::Int);
  EXPECT_TRUE(stack.is_module_level("x"));
  EXPECT_EQ(stack.lookup("nope"), nullptr);
  EXPECT_FALSE(stack.is_module_level("nope"));
}

TEST(ScopeStack, ModuleLevelSeenFromInside) {
  ScopeStack stack;
  stack.declare(sym("g", Type::Int));
  stack.push_scope();
  stack.push_scope();
  stack.declare(sym("local", Type::Int));
  EXPECT_TRUE(stack.is_module_level("g"));
  EXPECT_FALSE(stack.is_module_level("local"));
}

// A popped scope's storage is reused by the next push: nothing it held may
// show through, small (searched) or large (hashed) alike.
TEST(ScopeStack, ReusedScopeStartsEmpty) {
  for (int count : {2, 40}) {
    ScopeStack stack;
    stack.push_scope();
    for (int i = 0; i < count; ++i) EXPECT_TRUE(stack.declare(sym("v" + std::to_string(i), Type::Int)));
    stack.pop_scope();
    stack.push_scope();
    EXPECT_TRUE(stack.scopes.back().empty()) << count;
    EXPECT_EQ(stack.lookup("v0"), nullptr) << count;
    for (int i = 0; i < count; ++i) {
      // declare returns false for a name already in the scope, so an entry left over from the Int
      // round would show here. With a count of 40, each of v0 to v39 is tried again.
      EXPECT_TRUE(stack.declare(sym("v" + std::to_string(i), Type::Bool))) << count << " v" << i;
    }
    EXPECT_EQ(stack.lookup("v" + std::to_string(count - 1))->ty, Type::Bool) << count;
    EXPECT_EQ(stack.scopes.size(), 2u);
  }
}

TEST(ScopeStack, UpdateTypeTouchesTheInnermostOnly) {
  ScopeStack stack;
  stack.declare(sym("v", Type::Unknown));
  stack.push_scope();
  stack.declare(sym("v", Type::Unknown));
  stack.update_type("v", Type::Long);
  EXPECT_EQ(stack.lookup("v")->ty, Type::Long);
  stack.pop_scope();
  EXPECT_EQ(stack.lookup("v")->ty, Type::Unknown);
  stack.update_type("missing", Type::Int);  // no effect, no symbol appears
  EXPECT_EQ(stack.lookup("missing"), nullptr);
}

TEST(ScopeStack, StructsAndEnums) {
  ScopeStack stack;
  EXPECT_EQ(stack.struct_info("P"), nullptr);
  StructInfo info;
  info.fields.insert("x", Type::Int);
  stack.structs.insert("P", info);
  ASSERT_NE(stack.struct_info("P"), nullptr);
  EXPECT_EQ(*stack.struct_info("P")->fields.find("x"), Type::Int);

  EnumInfo first{"Color", {}};
  first.variants.insert("Red", std::nullopt);
  stack.insert_enum(first);
  EnumInfo second{"Color", {}};
  second.variants.insert("Blue", Type(Type::Int));
  stack.insert_enum(second);
  ASSERT_EQ(stack.enums.size(), 1u);
  EXPECT_FALSE(stack.enums.find("Color")->variants.contains("Red")) << "a later enum replaces the earlier";
}

TEST(CheckContext, StartsWithTheBuiltinsAlone) {
  CheckContext ctx;
  for (const char* name : {"print", "println", "input", "len", "format", "file_exists"}) {
    EXPECT_NE(ctx.find_function(name), nullptr) << name;
  }
  // Pins the size of the builtin table, so adding or removing a builtin means changing this number
  // as well.
  EXPECT_EQ(builtin_functions().size(), 48u);
  EXPECT_TRUE(ctx.functions.empty());
  EXPECT_FALSE(ctx.current_function.has_value());
  EXPECT_FALSE(ctx.type_params.has_value());
  EXPECT_EQ(ctx.loop_depth + ctx.watch_depth + ctx.unsafe_depth + ctx.parallel_depth, 0u);
}

TEST(CheckContext, PushErrorAppendsInOrder) {
  CheckContext ctx;
  push_error(ctx, SemanticErrorKind::BreakOutsideLoop{}, 3, 8);
  // The overload taking start and end and the one taking a Span build the same error, so two equal
  // entries are pushed and both are kept.
  push_error(ctx, SemanticErrorKind::BreakOutsideLoop{}, Span{3, 8});
  ASSERT_EQ(ctx.errors.size(), 2u) << "never deduplicated";
  EXPECT_EQ(ctx.errors[0].span, (Span{3, 8}));
}

TEST(CheckContext, RecordCallBuildsTheCallGraphOnce) {
  CheckContext ctx;
  record_call(ctx, "f", Span{});  // module level: no graph entry
  EXPECT_TRUE(ctx.call_graph.empty());
  EXPECT_TRUE(ctx.parallel_calls.empty());

  ctx.current_function = CurrentFunction{"main", Type::Void, false};
  record_call(ctx, "f", Span{});
  record_call(ctx, "g", Span{});
  record_call(ctx, "f", Span{});
  // The second call to f adds no edge, and the callees stay in the order of their first call.
  EXPECT_EQ(*ctx.call_graph.find("main"), (std::vector<std::string>{"f", "g"}));
  EXPECT_TRUE(ctx.parallel_calls.empty());

  // A depth above zero is what makes record_call add to parallel_calls. Unlike a graph edge, such
  // an entry carries the span of the call.
  ctx.parallel_depth = 1;
  record_call(ctx, "h", Span{4, 7});
  ASSERT_EQ(ctx.parallel_calls.size(), 1u);
  EXPECT_EQ(ctx.parallel_calls[0].callee, "h");
  EXPECT_EQ(ctx.parallel_calls[0].caller, "main");
  EXPECT_EQ(ctx.parallel_calls[0].span, (Span{4, 7}));

  ctx.current_function.reset();
  // parallel_depth is still 1 here, so the call is recorded although no function is current.
  record_call(ctx, "k", Span{});
  EXPECT_EQ(ctx.parallel_calls.back().caller, "") << "a parallel call at module level has no caller";
}

TEST(CheckContext, RecordUsedName) {
  CheckContext ctx;
  record_used_name(ctx, "a");
  record_used_name(ctx, "a");
  EXPECT_TRUE(ctx.used_names.contains("a"));
  EXPECT_EQ(ctx.used_names.size(), 1u);
}

TEST(OrderedMap, KeepsFirstInsertionOrderAcrossTheIndex) {
  OrderedMap<int> map;
  // Keys go in from k19 down to k0 with the values 0 to 19, so k0 holds 19. The descending order
  // matters: a map sorted by key would put k0 first and fail the check on begin().
  for (int i = 0; i < 20; ++i) map.insert("k" + std::to_string(19 - i), i);
  map.insert("k19", 100);  // replaced in place
  EXPECT_EQ(map.size(), 20u);
  EXPECT_EQ(map.begin()->first, "k19");
  EXPECT_EQ(map.begin()->second, 100);
  EXPECT_EQ(*map.find("k0"), 19);
  EXPECT_FALSE(map.try_insert("k5", 0));
  EXPECT_TRUE(map.try_insert("new", 0));
  EXPECT_EQ((map.end() - 1)->first, "new");
  // take hands out the 20 original entries plus the one named new. The lookup index has to be
  // emptied with them, or find would still lead to an entry that has moved away.
  auto taken = map.take();
  EXPECT_EQ(taken.size(), 21u);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find("k0"), nullptr);
}

}  // namespace
}  // namespace vevez

namespace vevez {
namespace {

TEST(ExpectType, SilentForUnknownAndAssignable) {
  CheckContext ctx;
  // The expected type comes first and the found type second, which matters for pairs such as
  // double and int below.
  expect_type(ctx, Type::Int, Type::Unknown, {});
  expect_type(ctx, Type::Unknown, Type::String, {});
  expect_type(ctx, Type::optional(Type::Int), Type::Unknown, {});  // is_assignable would refuse this one
  expect_type(ctx, Type::Double, Type::Int, {});
  expect_bool(ctx, Type::Bool, {});
  expect_bool(ctx, Type::Unknown, {});
  EXPECT_TRUE(ctx.errors.empty());

  expect_type(ctx, Type::Int, Type::String, Span{2, 4});
  expect_bool(ctx, Type::Int, Span{6, 7});
  ASSERT_EQ(ctx.errors.size(), 2u);
  EXPECT_EQ(ctx.errors[0].format_with_code(), "E0210: type mismatch: expected `int`, found `string`");
  EXPECT_EQ(ctx.errors[0].span, (Span{2, 4}));
  EXPECT_EQ(ctx.errors[1].format_with_code(), "E0210: type mismatch: expected `bool`, found `int`");
}

}  // namespace
}  // namespace vevez
