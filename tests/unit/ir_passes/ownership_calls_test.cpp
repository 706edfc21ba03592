// Call effects: which arguments a call borrows or takes over, conflicts
// within one call, and the per-callee parameter lists of the module.

#include <functional>

#include <gtest/gtest.h>

#include "ownership_test.h"

namespace vevez::ir::test {
namespace {

Body function_with(std::string name, std::vector<uint64_t> inout, std::vector<uint64_t> sink) {
  FnBuilder g(std::move(name));
  g.term(g.block("entry"), ret());
  Body b = g.take();
  b.inout_param_positions = std::move(inout);
  b.sink_param_positions = std::move(sink);
  return b;
}

TEST(OwnershipCalls, ArgumentEffectsByCallee) {
  struct Case {
    const char* callee;
    std::vector<int> args;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Unknown callees take their arguments over.
      {"consume", {0}, {"E0302 s entry_0 @9 moved@5"}},
      {"consume", {0, 0}, {"E0302 s entry_0 @5 moved@5", "E0305 s entry_0 @5", "E0302 s entry_0 @9 moved@5"}},
      // The fixed borrow list, its prefixes, and runtime functions that keep nothing.
      {"println", {0, 0}, {}},
      {"__vesk_drop_Point", {0}, {}},
      {"__vesk_json_parse", {0}, {}},
      {"__vesk_env", {0}, {}},
      {"__vesk_format", {0, 1, 0}, {}},
      {"__vesk_sort_str", {2}, {}},
      {"__vesk_enum_p", {0}, {}},
      {"__vesk_proc_run", {0}, {}},
      // Pushing consumes the array; a copied string stays with the caller.
      {"__vesk_array_push_ptr", {2, 0}, {"E0302 a entry_0 @9 moved@5"}},
      {"__vesk_array_push_raw", {2, 0}, {"E0302 s entry_0 @9 moved@5", "E0302 a entry_0 @9 moved@5"}},
      {"__vesk_map_sp_set", {2, 0, 1}, {"E0302 t entry_0 @9 moved@5"}},
      // Container reads lend their receiver; a setter's receiver is exclusive.
      {"__vesk_thing_len", {0, 1}, {"E0302 t entry_0 @9 moved@5"}},
      {"__vesk_thing_keys", {0}, {}},
      {"__vesk_thing_pop", {0}, {}},
      {"__vesk_thing_set", {0, 0}, {"E0305 s entry_0 @5", "E0302 s entry_0 @9 moved@5"}},
      // Qualified names (methods, module members) lend their first argument.
      {"Point__show", {0, 1}, {"E0302 t entry_0 @9 moved@5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callee);
    EXPECT_EQ(after_call(c.callee, c.args), c.expected);
  }
}

TEST(OwnershipCalls, ModuleFunctionsAndTheirParameterModes) {
  // A function of the module lends both arguments: no conflict, still Init.
  EXPECT_EQ(after_call("g", {0, 0}, {function_with("g", {}, {})}), std::vector<std::string>{});
  // A sink position is moved even into a callee that lends everything else.
  EXPECT_EQ(after_call("g", {0, 1}, {function_with("g", {}, {1})}),
            std::vector<std::string>{"E0302 t entry_0 @9 moved@5"});
  EXPECT_EQ(after_call("println", {0}, {function_with("println", {}, {0})}),
            std::vector<std::string>{"E0302 s entry_0 @9 moved@5"});
  // An exclusive position beside a shared use of the same value conflicts.
  EXPECT_EQ(after_call("g", {0, 0}, {function_with("g", {1}, {})}), std::vector<std::string>{"E0305 s entry_0 @5"});
  // The runtime copy's destination is exclusive, even with a body of that name.
  EXPECT_EQ(after_call("__vesk_memcpy", {0, 0}, {function_with("__vesk_memcpy", {}, {})}),
            std::vector<std::string>{"E0305 s entry_0 @5"});
}

// A struct slot handed to a sink call, then refilled by the lowering's
// release-and-copy (a loop's next literal, a reassignment): the release is
// no read of the moved value, and the slot holds a value again.
TEST(OwnershipCalls, StructReleaseBeforeARefillIsNoUseOfTheMovedValue) {
  for (bool released : {true, false}) {
    SCOPED_TRACE(released ? "released first" : "copied into at once");
    FnBuilder f("f");
    LocalId src = f.param(user_struct_ptr(), "src");
    LocalId x = f.var("x", user_struct_ptr());
    BlockId e = f.block("entry");
    f.body().push_inst(e, Inst::StackAlloc{loc(x), IrType::struct_("Point")}, at(1));
    f.body().push_inst(e, Inst::Call{std::nullopt, "consume", {use(x)}, IrType::void_()}, at(2));
    if (released)
      f.body().push_inst(e, Inst::Call{std::nullopt, "__vesk_drop_Point", {use(x)}, IrType::void_()}, at(3));
    f.body().push_inst(e, Inst::Call{std::nullopt, "__vesk_copy_Point", {use(x), use(src)}, IrType::void_()}, at(4));
    f.body().push_inst(e, Inst::Call{std::nullopt, "consume", {use(x)}, IrType::void_()}, at(5));
    f.term(e, ret());
    const std::vector<std::string> expected =
        released ? std::vector<std::string>{}
                 : std::vector<std::string>{"E0302 x entry_0 @4 moved@2", "E0302 x entry_0 @5 moved@2"};
    EXPECT_EQ(check_one(f.take(), {function_with("consume", {}, {0})}), expected);
  }
}

TEST(OwnershipCalls, AddressTakenArgumentsAreLent) {
  EXPECT_EQ(after_call("consume", {0, 2}, {}, true), std::vector<std::string>{});
}

TEST(OwnershipCalls, ResultDefinesItsDestinationUnlessVoid) {
  FnBuilder f("f");
  LocalId d = f.var("d", IrType::str());
  LocalId v = f.var("v", IrType::i32());
  LocalId n = f.var("n", IrType::i64());
  BlockId e = f.block("entry");
  f.body().push_inst(e, Inst::Call{loc(d), "make", {}, IrType::str()}, at(1));
  f.body().push_inst(e, Inst::Call{loc(v), "nothing", {}, IrType::void_()}, at(2));
  f.body().push_inst(e, Inst::Cast{loc(n), use(d), IrType::i64()}, at(3));
  f.body().push_inst(e, Inst::Cast{loc(n), use(v), IrType::i64()}, at(4));
  f.term(e, ret());
  EXPECT_EQ(check_one(f.take()), std::vector<std::string>{"E0301 v entry_0 @4"});
}

TEST(OwnershipCalls, ImportedFunctionsAreKnown) {
  Module m("m");
  m.externs.push_back(ExternFn{"lib__helper", {IrType::str()}, std::string("lib"), IrType::void_(), false, true});
  m.externs.push_back(ExternFn{"puts", {IrType::str()}, std::nullopt, IrType::i32(), false, false});
  OwnershipContext context = ownership_context(m);
  EXPECT_TRUE(context.known_functions.contains("lib__helper"));
  EXPECT_FALSE(context.known_functions.contains("puts"));
  EXPECT_EQ(context.inout_params.at("__vesk_memcpy"), std::vector<uint64_t>{0});
}

}  // namespace
}  // namespace vevez::ir::test
