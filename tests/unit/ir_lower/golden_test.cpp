#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

struct GoldenCase {
  const char* name;
  const char* source;
  const char* dump;
};

const GoldenCase kCases[] = {
    {"Hello",
     R"vesk(fun main() {
    println("Hello, vesk!")
}
)vesk",
     R"dump(fn main params=[]
  Call { dest: None, callee: "printf", args: [Const(Str("%s\n"), Ptr(I8)), Const(Str("Hello, vesk!"), Ptr(I8))], ret_ty: Void }
  -> Return(None)
)dump"},
    {"IntVariable",
     R"vesk(fun main() {
    int x = 5
    println(x)
}
)vesk",
     R"dump(fn main params=[]
  StackAlloc { dest: Local(LocalId(0)), ty: I32 }
  Store { dest_ptr: Local(LocalId(0)), value: Const(Int(5), I32) }
  Load { dest: Local(LocalId(1)), src_ptr: Local(LocalId(0)), ty: I32 }
  Call { dest: None, callee: "printf", args: [Const(Str("%d\n"), Ptr(I8)), Use(Local(LocalId(1)))], ret_ty: Void }
  -> Return(None)
)dump"},
    {"TwoParameterAdd",
     R"vesk(fun add(int a, int b): int {
    return a + b
}
fun main(): int {
    return add(1, 2)
}
)vesk",
     R"dump(fn add params=[LocalId(0), LocalId(1)]
  BinOp { dest: Local(LocalId(2)), op: Add, lhs: Use(Local(LocalId(0))), rhs: Use(Local(LocalId(1))) }
  -> Return(Some(Use(Local(LocalId(2)))))
fn main params=[]
  Call { dest: Some(Local(LocalId(0))), callee: "add", args: [Const(Int(1), I32), Const(Int(2), I32)], ret_ty: I32 }
  -> Return(Some(Use(Local(LocalId(0)))))
)dump"},
    {"WhileWithIf",
     R"vesk(fun main() {
    int i = 0
    while (i < 3) {
        if (i == 1) {
            print(i)
        } else {
            i += 1
        }
        i = i + 1
    }
}
)vesk",
     R"dump(fn main params=[]
  StackAlloc { dest: Local(LocalId(0)), ty: I32 }
  Store { dest_ptr: Local(LocalId(0)), value: Const(Int(0), I32) }
  -> Jump(BlockId(1))
  Load { dest: Local(LocalId(1)), src_ptr: Local(LocalId(0)), ty: I32 }
  BinOp { dest: Local(LocalId(2)), op: Lt, lhs: Use(Local(LocalId(1))), rhs: Const(Int(3), I32) }
  -> Branch { cond: Use(Local(LocalId(2))), then_bb: BlockId(2), else_bb: BlockId(3) }
  Load { dest: Local(LocalId(3)), src_ptr: Local(LocalId(0)), ty: I32 }
  BinOp { dest: Local(LocalId(4)), op: Eq, lhs: Use(Local(LocalId(3))), rhs: Const(Int(1), I32) }
  -> Branch { cond: Use(Local(LocalId(4))), then_bb: BlockId(5), else_bb: BlockId(6) }
  -> Return(None)
  Load { dest: Local(LocalId(8)), src_ptr: Local(LocalId(0)), ty: I32 }
  BinOp { dest: Local(LocalId(9)), op: Add, lhs: Use(Local(LocalId(8))), rhs: Const(Int(1), I32) }
  Store { dest_ptr: Local(LocalId(0)), value: Use(Local(LocalId(9))) }
  -> Jump(BlockId(1))
  Load { dest: Local(LocalId(5)), src_ptr: Local(LocalId(0)), ty: I32 }
  Call { dest: None, callee: "printf", args: [Const(Str("%d"), Ptr(I8)), Use(Local(LocalId(5)))], ret_ty: Void }
  -> Jump(BlockId(4))
  Load { dest: Local(LocalId(6)), src_ptr: Local(LocalId(0)), ty: I32 }
  BinOp { dest: Local(LocalId(7)), op: Add, lhs: Use(Local(LocalId(6))), rhs: Const(Int(1), I32) }
  Store { dest_ptr: Local(LocalId(0)), value: Use(Local(LocalId(7))) }
  -> Jump(BlockId(4))
)dump"},
    {"Loops",
     R"vesk(fun main() {
    for (int k in 0..3) {
        if (k == 1) { continue }
        print(k)
    }
    for (int j = 0; j < 2; j++) {
        break
    }
    do {
        print(1)
    } while (false)
}
)vesk",
     R"dump(fn main params=[]
  StackAlloc { dest: Local(LocalId(0)), ty: I32 }
  Store { dest_ptr: Local(LocalId(0)), value: Const(Int(0), I32) }
  StackAlloc { dest: Local(LocalId(8)), ty: I32 }
  -> Jump(BlockId(1))
  Load { dest: Local(LocalId(1)), src_ptr: Local(LocalId(0)), ty: I32 }
  BinOp { dest: Local(LocalId(2)), op: Lt, lhs: Use(Local(LocalId(1))), rhs: Const(Int(3), I32) }
  -> Branch { cond: Use(Local(LocalId(2))), then_bb: BlockId(2), else_bb: BlockId(4) }
  Load { dest: Local(LocalId(3)), src_ptr: Local(LocalId(0)), ty: I32 }
  BinOp { dest: Local(LocalId(4)), op: Eq, lhs: Use(Local(LocalId(3))), rhs: Const(Int(1), I32) }
  -> Branch { cond: Use(Local(LocalId(4))), then_bb: BlockId(6), else_bb: BlockId(7) }
  Load { dest: Local(LocalId(6)), src_ptr: Local(LocalId(0)), ty: I32 }
  BinOp { dest: Local(LocalId(7)), op: Add, lhs: Use(Local(LocalId(6))), rhs: Const(Int(1), I32) }
  Store { dest_ptr: Local(LocalId(0)), value: Use(Local(LocalId(7))) }
  -> Jump(BlockId(1))
  Store { dest_ptr: Local(LocalId(8)), value: Const(Int(0), I32) }
  -> Jump(BlockId(8))
  Load { dest: Local(LocalId(5)), src_ptr: Local(LocalId(0)), ty: I32 }
  Call { dest: None, callee: "printf", args: [Const(Str("%d"), Ptr(I8)), Use(Local(LocalId(5)))], ret_ty: Void }
  -> Jump(BlockId(3))
  -> Jump(BlockId(3))
  -> Jump(BlockId(5))
  Load { dest: Local(LocalId(9)), src_ptr: Local(LocalId(8)), ty: I32 }
  BinOp { dest: Local(LocalId(10)), op: Lt, lhs: Use(Local(LocalId(9))), rhs: Const(Int(2), I32) }
  -> Branch { cond: Use(Local(LocalId(10))), then_bb: BlockId(9), else_bb: BlockId(11) }
  -> Jump(BlockId(11))
  Load { dest: Local(LocalId(11)), src_ptr: Local(LocalId(8)), ty: I32 }
  BinOp { dest: Local(LocalId(12)), op: Add, lhs: Use(Local(LocalId(11))), rhs: Const(Int(1), I32) }
  Store { dest_ptr: Local(LocalId(8)), value: Use(Local(LocalId(12))) }
  -> Jump(BlockId(8))
  -> Jump(BlockId(12))
  Call { dest: None, callee: "printf", args: [Const(Str("%d"), Ptr(I8)), Const(Int(1), I32)], ret_ty: Void }
  -> Jump(BlockId(13))
  -> Branch { cond: Const(Bool(false), I1), then_bb: BlockId(12), else_bb: BlockId(14) }
  -> Return(None)
)dump"},
};

class LowerGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LowerGolden, DumpMatchesAndVerifies) {
  const GoldenCase& c = GetParam();
  Module m = lower_ok(c.source);
  EXPECT_EQ(dump_program(m), c.dump);
  auto verified = verify_module(m);
  EXPECT_TRUE(verified.ok()) << (verified.ok() ? "" : verified.error());
}

INSTANTIATE_TEST_SUITE_P(Programs, LowerGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// The dump leaves labels out; the shapes are fixed by the labels in creation order.
std::vector<std::string> labels(const Body& b) {
  std::vector<std::string> out;
  for (const Block& blk : b.blocks) out.push_back(blk.label);
  return out;
}

TEST(LowerShapes, WhileAndIfBlocksInCreationOrder) {
  Module m = lower_ok(kCases[3].source);
  EXPECT_EQ(labels(*m.find_function("main")),
            (std::vector<std::string>{"entry_0", "while_cond_1", "while_body_2", "while_after_3", "if_after_4",
                                      "if_then_5", "if_else_6"}));
}

TEST(LowerShapes, LoopBlocksInCreationOrder) {
  Module m = lower_ok(kCases[4].source);
  EXPECT_EQ(labels(*m.find_function("main")),
            (std::vector<std::string>{"entry_0", "range_cond_1", "range_body_2", "range_step_3", "range_after_4",
                                      "if_after_5", "if_then_6", "if_else_7", "for_cond_8", "for_body_9", "for_step_10",
                                      "for_after_11", "do_body_12", "do_cond_13", "do_after_14"}));
}

}  // namespace
}  // namespace vevez::ir::testing
