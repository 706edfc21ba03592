/*
 * Checks the exact LLVM text printed for IR instructions and block terminators. Each test adds
 * parameters and locals, pushes instructions, compares substrings of the printed function, and
 * ends by giving the whole module to the assembler. Locals print as %v plus their creation number,
 * so the order of param() and local() calls fixes the expected names. Helper names such as %__cv0
 * draw their number from one counter per function, so a new or moved instruction shifts later
 * ones. EXPECT_VALID_IR comes last because it leaves the test when the assembler is absent.
 */
#include <gtest/gtest.h>

#include "ir/forms.h"
#include "ir/llvm/printer.h"
#include "ir/llvm/text.h"
#include "llvm_check.h"

namespace vevez::ir::llvm {
namespace {

// One function "f" in a module with a struct Point { i32, i32 } and a
// generated drop function for it; tests fill the body, then read its text.
class FunctionFixture : public ::testing::Test {
 protected:
  // The body is neither exported nor linkonce, which is why function_text() can look for `define
  // internal`.
  FunctionFixture() : module("m"), body(0, "f", IrType::void_(), false) {
    module.structs.insert("Point", {{"x", IrType::i32()}, {"y", IrType::i32()}});
    // The first block gets id 0, the value that push() uses by default and that module_text()
    // inspects.
    entry = body.new_block("entry");
  }

  // Numbers run on across locals and parameters alike, so the returned id N is what the tests
  // expect as %vN. The drop kind is stored on the local and read later, when a Drop or a stack
  // slot is printed.
  LocalId local(IrType ty, std::optional<DropKind> kind = std::nullopt) {
    LocalId id = body.new_local(std::move(ty), std::nullopt, 0);
    body.local(id).drop_kind = kind;
    return id;
  }
  // A parameter is an ordinary local that is also listed in body.params, so it uses up a number in
  // the same sequence. A test may create parameters after locals, and the ids still follow
  // creation order.
  LocalId param(IrType ty) {
    LocalId id = local(std::move(ty));
    body.params.push_back(id);
    return id;
  }
  void push(Inst inst, BlockId block = BlockId{0}) { body.push_inst(block, std::move(inst), std::nullopt); }

  // The whole module; an open entry block is closed with `ret void`.
  std::string module_text() {
    // This changes the fixture's own body, but a second call finds the block closed and leaves it
    // alone. Only block 0 is handled: a test that adds blocks has to terminate those itself.
    if (body.blocks[0].terminator.is_open()) body.blocks[0].terminator = Terminator::Return{};
    // The functions go into a copy, so a test can call function_text() and then module_text()
    // without "f" being defined twice.
    Module m = module;
    // The drop function has an empty body. It exists so that references to @__vesk_drop_Point
    // resolve, since the assembler refuses a symbol that is used but neither defined nor declared.
    Body drop(1, "__vesk_drop_Point", IrType::void_(), false);
    drop.params.push_back(drop.new_local(IrType::ptr(IrType::struct_("Point")), std::nullopt, 0));
    drop.set_terminator(drop.new_block("entry"), Terminator::Return{});
    m.functions.push_back(body);
    m.functions.push_back(std::move(drop));
    // Runs on the finished copy, after both functions are in place, so the stored body keeps the
    // form the test built.
    choose_forms(m);
    return print_module(m, {});
  }
  // The text of "f" alone.
  std::string function_text() {
    std::string text = module_text();
    size_t start = text.find("define internal void @f(");
    EXPECT_NE(start, std::string::npos);
    // The function ends at the first closing brace that stands alone on a line. The 3 adds the
    // length of that "\n}\n", so the returned text includes it and a test can match up to the
    // final `ret void`.
    return text.substr(start, text.find("\n}\n", start) + 3 - start);
  }

  static Operand i32c(int v) { return Operand::constant(Const::int_(v), IrType::i32()); }

  Module module;
  Body body;
  BlockId entry;
};

// The operands decide the width and signedness of the operation. Here a, b, c are %v0 to %v2 and
// the results %v3 to %v5.
TEST_F(FunctionFixture, BinOpPromotesAndCoerces) {
  LocalId a = param(IrType::i32());
  LocalId b = param(IrType::i64());
  LocalId c = param(IrType::u32());
  LocalId d1 = local(IrType::i1());
  LocalId d2 = local(IrType::i64());
  LocalId d3 = local(IrType::u32());
  push(Inst::BinOp{Place::of(d1), IrBinOp::Lt, Operand::use(a), Operand::use(b)});
  push(Inst::BinOp{Place::of(d2), IrBinOp::Shr, Operand::use(b), Operand::use(a)});
  push(Inst::BinOp{Place::of(d3), IrBinOp::Div, Operand::use(c), Operand::constant(Const::int_(3), IrType::u32())});
  std::string f = function_text();
  // An LLVM shift by the width or more gives poison, so the count is compared with 64 and replaced
  // by 63. The compare is unsigned: a count of -1 sign-extends to the largest i64 pattern and is
  // caught too. An arithmetic shift by 63 leaves 0 or -1, the sign of the value.
  EXPECT_NE(f.find("  %__cv0 = sext i32 %v0 to i64\n  %v3 = icmp slt i64 %__cv0, %v1\n"), std::string::npos) << f;
  // A count that is not a constant below the width is held to the width's rule.
  EXPECT_NE(f.find("  %__cv1 = sext i32 %v0 to i64\n  %__shw2 = icmp uge i64 %__cv1, 64\n"
                   "  %__shc2 = select i1 %__shw2, i64 63, i64 %__cv1\n  %v4 = ashr i64 %v1, %__shc2\n"),
            std::string::npos)
      << f;
  EXPECT_NE(f.find("  %v5 = udiv i32 %v2, 3\n"), std::string::npos) << f;
  EXPECT_VALID_IR(module_text());
}

// In a signed i1 the bit 1 means -1, so `slt` would say true < false. Unsigned compares and shifts
// keep false as 0 and true as 1.
TEST_F(FunctionFixture, BoolOperandsAreUnsigned) {
  LocalId a = param(IrType::i1());
  LocalId b = param(IrType::i1());
  LocalId d1 = local(IrType::i1());
  LocalId d2 = local(IrType::i1());
  LocalId d3 = local(IrType::i1());
  push(Inst::BinOp{Place::of(d1), IrBinOp::Lt, Operand::use(a), Operand::use(b)});
  push(Inst::BinOp{Place::of(d2), IrBinOp::Shr, Operand::use(a), Operand::use(b)});
  push(Inst::BinOp{Place::of(d3), IrBinOp::And, Operand::use(a), Operand::constant(Const::bool_(true), IrType::i1())});
  std::string f = function_text();
  EXPECT_NE(f.find("%v2 = icmp ult i1 %v0, %v1"), std::string::npos) << f;
  // The width is 1, so true >> true already shifts by the full width and must give 0. Here the
  // result is replaced after the shift instead of the count before it, which works because select
  // ignores poison in the arm it does not choose.
  EXPECT_NE(f.find("%__shv0 = lshr i1 %v0, %v1\n  %v3 = select i1 %__shw0, i1 0, i1 %__shv0"), std::string::npos) << f;
  EXPECT_NE(f.find("%v4 = and i1 %v0, true"), std::string::npos) << f;
  EXPECT_VALID_IR(module_text());
}

// != on floats is the unordered compare, so NaN != x holds as the folded value says.
TEST_F(FunctionFixture, FloatComparisonsNaNNeIsUnordered) {
  LocalId a = param(IrType::f64());
  LocalId b = param(IrType::f64());
  LocalId d1 = local(IrType::i1());
  LocalId d2 = local(IrType::i1());
  push(Inst::BinOp{Place::of(d1), IrBinOp::Ne, Operand::use(a), Operand::use(b)});
  push(Inst::BinOp{Place::of(d2), IrBinOp::Eq, Operand::use(a), Operand::use(b)});
  std::string f = function_text();
  EXPECT_NE(f.find("%v2 = fcmp une double %v0, %v1"), std::string::npos) << f;
  // The ordered compare is false when either side is NaN, so for any pair of values exactly one of
  // Eq and Ne holds.
  EXPECT_NE(f.find("%v3 = fcmp oeq double %v0, %v1"), std::string::npos) << f;
  EXPECT_VALID_IR(module_text());
}

// Integers go to runtime helpers instead of through a double, whose 53-bit mantissa can't hold
// every i64. The six results are %v6 to %v11, in the order of d.
TEST_F(FunctionFixture, IntegerPowersStayIntegers) {
  LocalId a = param(IrType::i32());
  LocalId b = param(IrType::i64());
  LocalId c = param(IrType::u8());
  LocalId x = param(IrType::f64());
  LocalId y = param(IrType::f32());
  LocalId w = param(IrType::u128());
  LocalId d[6];
  d[0] = local(IrType::i32());
  d[1] = local(IrType::i64());
  d[2] = local(IrType::u8());
  d[3] = local(IrType::f64());
  d[4] = local(IrType::f32());
  d[5] = local(IrType::u128());
  push(Inst::BinOp{Place::of(d[0]), IrBinOp::Pow, Operand::use(a), i32c(3)});
  push(Inst::BinOp{Place::of(d[1]), IrBinOp::Pow, Operand::use(b), Operand::use(b)});
  push(Inst::BinOp{Place::of(d[2]), IrBinOp::Pow, Operand::use(c), Operand::use(c)});
  push(Inst::BinOp{Place::of(d[3]), IrBinOp::Pow, Operand::use(x), i32c(2)});
  push(Inst::BinOp{Place::of(d[4]), IrBinOp::Pow, Operand::use(y), Operand::use(y)});
  push(Inst::BinOp{Place::of(d[5]), IrBinOp::Pow, Operand::use(w), Operand::use(w)});
  std::string f = function_text();
  // An i32 power is computed in 64 bits and then cut back, so it wraps: 2000 to the power 3 is
  // 8000000000, whose low 32 bits read as -589934592. The constant exponent gets its own sext as
  // well, since the helper takes two i64 values.
  EXPECT_NE(f.find("  %__pwb0 = sext i32 %v0 to i64\n  %__pwe0 = sext i32 3 to i64\n"
                   "  %__pwr0 = call i64 @__vesk_pow_i64(i64 %__pwb0, i64 %__pwe0)\n"
                   "  %v6 = trunc i64 %__pwr0 to i32\n"),
            std::string::npos)
      << f;
  EXPECT_NE(f.find("  %v7 = call i64 @__vesk_pow_i64(i64 %v1, i64 %v1)\n"), std::string::npos) << f;
  // Narrow unsigned operands are zero-extended and use the unsigned helper. With sext, a u8 of 200
  // would enter as -56.
  EXPECT_NE(f.find("zext i8 %v2 to i64"), std::string::npos) << f;
  EXPECT_NE(f.find("@__vesk_pow_u64("), std::string::npos) << f;
  // The integer constant 2 is converted at print time and appears as the literal 2.0, with no
  // conversion instruction.
  EXPECT_NE(f.find("  %v9 = call double @llvm.pow.f64(double %v3, double 2.0)\n"), std::string::npos) << f;
  EXPECT_NE(f.find("  %v10 = call float @llvm.pow.f32(float %v4, float %v4)\n"), std::string::npos) << f;
  EXPECT_NE(f.find("  %v11 = call i128 @__vesk_pow_u128(i128 %v5, i128 %v5)\n"), std::string::npos) << f;
  EXPECT_VALID_IR(module_text());
}

// LLVM has no instruction that merely copies a value to a new name. A select on `true` with the
// same value in both arms does so for structs and arrays as well as scalars. The string copy into
// d4 has no text check of its own and is covered by the assembler run alone.
TEST_F(FunctionFixture, AssignIsValidForEveryValueType) {
  LocalId s = param(IrType::struct_("Point"));
  LocalId arr = param(IrType::array(IrType::f64(), 3));
  LocalId i = param(IrType::i32());
  LocalId d1 = local(IrType::struct_("Point"));
  LocalId d2 = local(IrType::array(IrType::f64(), 3));
  LocalId d3 = local(IrType::i64());
  LocalId d4 = local(IrType::str());
  LocalId d5 = local(IrType::f32());
  LocalId d6 = local(IrType::i32());
  push(Inst::Assign{Place::of(d1), Operand::use(s)});
  push(Inst::Assign{Place::of(d2), Operand::use(arr)});
  push(Inst::Assign{Place::of(d3), Operand::use(i)});
  push(Inst::Assign{Place::of(d4), Operand::constant(Const::str("hi"), IrType::str())});
  push(Inst::Assign{Place::of(d5), Operand::constant(Const::float_(0.1), IrType::f64())});
  push(Inst::Assign{Place::of(d6), Operand::constant(Const::int_(0), IrType::void_())});
  std::string f = function_text();
  EXPECT_NE(f.find("  %v3 = select i1 true, %Point %v0, %Point %v0\n"), std::string::npos) << f;
  EXPECT_NE(f.find("  %v4 = select i1 true, [3 x double] %v1, [3 x double] %v1\n"), std::string::npos) << f;
  // A differing integer type is converted first, and the select then copies the converted value.
  EXPECT_NE(f.find("  %__cv0 = sext i32 %v2 to i64\n  %v5 = select i1 true, i64 %__cv0, i64 %__cv0\n"),
            std::string::npos)
      << f;
  // LLVM writes a float constant as the hex of a double and refuses one that a float can't hold
  // exactly. So 0.1 is rounded to float first, which leaves the low 29 bits of the pattern zero.
  EXPECT_NE(f.find("  %v7 = select i1 true, float 0x3FB99999A0000000, float 0x3FB99999A0000000\n"), std::string::npos)
      << f;
  // A void operand carries no value to copy, so the i32 destination is defined as zero. Without a
  // definition, later uses of %v8 would not assemble.
  EXPECT_NE(f.find("  %v8 = add i32 0, 0\n"), std::string::npos) << f;
  EXPECT_VALID_IR(module_text());
}

// Integers have no dedicated not or negate instruction in LLVM, so xor and sub stand in: 5 xor -1
// is -6. Floats do have fneg, and it matters: 0.0 - 0.0 gives +0.0, while negating 0.0 must give
// -0.0.
TEST_F(FunctionFixture, UnaryOps) {
  LocalId a = param(IrType::i32());
  LocalId b = param(IrType::i1());
  LocalId x = param(IrType::f64());
  LocalId d1 = local(IrType::i32());
  LocalId d2 = local(IrType::i1());
  LocalId d3 = local(IrType::f64());
  LocalId d4 = local(IrType::i32());
  push(Inst::UnaryOp{Place::of(d1), IrUnOp::BitNot, Operand::use(a)});
  push(Inst::UnaryOp{Place::of(d2), IrUnOp::Not, Operand::use(b)});
  push(Inst::UnaryOp{Place::of(d3), IrUnOp::Neg, Operand::use(x)});
  push(Inst::UnaryOp{Place::of(d4), IrUnOp::Neg, Operand::use(a)});
  std::string f = function_text();
  EXPECT_NE(f.find("  %v3 = xor i32 %v0, -1\n  %v4 = xor i1 %v1, true\n  %v5 = fneg double %v2\n"
                   "  %v6 = sub i32 0, %v0\n"),
            std::string::npos)
      << f;
  EXPECT_VALID_IR(module_text());
}

// Covers four ways a call is printed. Parameters n, clo and p are %v0 to %v2, and the results r, g
// and len are %v3 to %v5.
TEST_F(FunctionFixture, CallsDirectVariadicIndirectAndInlineGeneration) {
  LocalId n = param(IrType::i32());
  LocalId clo = param(IrType::ptr(IrType::struct_("__Closure")));
  LocalId p = param(IrType::ptr(IrType::struct_("Point")));
  LocalId r = local(IrType::i64());
  LocalId g = local(IrType::i64());
  LocalId len = local(IrType::i64());
  push(Inst::Call{
      std::nullopt, "printf", {Operand::constant(Const::str("%d\n"), IrType::str()), Operand::use(n)}, IrType::i32()});
  push(Inst::CallIndirect{Place::of(r), Place::of(clo), {Operand::use(n)}, IrType::i64()});
  push(Inst::Call{Place::of(g), "__vesk_gen_of_inline", {Operand::use(p)}, IrType::i64()});
  push(Inst::Call{Place::of(len), "__vesk_array_len", {Operand::use(clo)}, IrType::i64()});
  // Adding the struct after the instructions that mention it is fine, because types refer to it by
  // name and text is produced only below.
  module.structs.insert("__Closure", {{"fn", IrType::str()}});
  std::string f = function_text();
  // Text constants are named after an id computed from their content, so the test derives the name
  // with the same function instead of fixing a number.
  std::string id = std::to_string(string_constant_id("%d\n"));
  // A variadic callee needs its function type spelled out at the call. With no destination, the
  // result is not given a name.
  EXPECT_NE(f.find("  call i32 (ptr, ...) @printf(ptr @str_" + id + ", i32 %v0)\n"), std::string::npos) << f;
  // The code pointer is the first word of the closure, and the closure itself is passed ahead of
  // the written arguments.
  EXPECT_NE(f.find("  %__cfn0 = load ptr, ptr %v1\n  %v3 = call i64 %__cfn0(ptr %v1, i32 %v0)\n"), std::string::npos)
      << f;
  // This callee is expanded in place. The generation sits 16 bytes before the payload. A null
  // pointer is swapped for the address 16 bytes into @__vesk_gen_nullhdr, so stepping back 16
  // lands on offset 0 of that block and the load never touches an address near null.
  EXPECT_NE(f.find("  %__gz1 = icmp eq ptr %v2, null\n  %__gb1 = select i1 %__gz1, ptr getelementptr inbounds "
                   "([32 x i8], ptr @__vesk_gen_nullhdr, i64 0, i64 16), ptr %v2\n"
                   "  %__gh1 = getelementptr inbounds i8, ptr %__gb1, i64 -16\n  %v4 = load i64, ptr %__gh1\n"),
            std::string::npos)
      << f;
  EXPECT_NE(f.find("  %v5 = call i64 @__vesk_array_len(ptr %v1)\n"), std::string::npos) << f;
  EXPECT_VALID_IR(module_text());
}

// Structs get a generation header wherever they are allocated, while other types get bare memory.
// Locals are numbered p to m as %v0 to %v9.
TEST_F(FunctionFixture, HeapStackAndMemory) {
  LocalId p = local(IrType::ptr(IrType::struct_("Point")));
  LocalId q = local(IrType::ptr(IrType::i64()));
  LocalId s = local(IrType::ptr(IrType::struct_("Point")));
  LocalId slot = local(IrType::ptr(IrType::str()), DropKind::Free);
  LocalId plain = local(IrType::ptr(IrType::str()));
  LocalId fy = local(IrType::ptr(IrType::i32()));
  LocalId y = local(IrType::i32());
  LocalId idx = local(IrType::i32());
  LocalId e = local(IrType::ptr(IrType::i64()));
  LocalId m = local(IrType::str());
  push(Inst::Alloc{Place::of(p), IrType::struct_("Point")});
  push(Inst::Alloc{Place::of(q), IrType::i64()});
  push(Inst::StackAlloc{Place::of(s), IrType::struct_("Point")});
  push(Inst::StackAlloc{Place::of(slot), IrType::str()});
  push(Inst::StackAlloc{Place::of(plain), IrType::str()});
  push(Inst::GepField{Place::of(fy), Place::of(p), "Point", 1, IrType::i32()});
  push(Inst::Store{Place::of(fy), i32c(7)});
  push(Inst::Load{Place::of(y), Place::of(fy), IrType::i32()});
  push(Inst::Assign{Place::of(idx), i32c(2)});
  push(Inst::Gep{Place::of(e), Place::of(q), Operand::use(idx), IrType::i64()});
  push(Inst::Move{Place::of(m), Place::of(plain)});
  std::string f = function_text();
  // The address of element 1 counted from null equals the size of %Point, so LLVM works out the
  // layout: 8 bytes for two i32 fields. The i64 takes the plain malloc path with its size written
  // directly.
  EXPECT_NE(f.find("  %__sz0 = ptrtoint ptr getelementptr (%Point, ptr null, i32 1) to i64\n"
                   "  %v0 = call ptr @__vesk_gen_alloc(i64 %__sz0)\n  %v1 = call ptr @malloc(i64 8)\n"),
            std::string::npos)
      << f;
  // The two leading i64 fields make up the 16 header bytes, so %v2 points at the struct itself.
  // The counter is raised before use: if it holds 4, both the counter and the header receive 5.
  // The payload is zeroed, since alloca leaves memory undefined.
  EXPECT_NE(f.find("  %__hdr1 = alloca { i64, i64, %Point }\n  %__gc1 = load i64, ptr @__vesk_gen_stack_counter\n"
                   "  %__gn1 = add i64 %__gc1, 1\n  store i64 %__gn1, ptr @__vesk_gen_stack_counter\n"
                   "  store i64 %__gn1, ptr %__hdr1\n  %v2 = getelementptr inbounds i8, ptr %__hdr1, i64 16\n"
                   "  store %Point zeroinitializer, ptr %v2\n"),
            std::string::npos)
      << f;
  // Only the slot with a drop kind is nulled. A drop may load it before anything was stored, and
  // free(null) does nothing. Matching on to `%v5 =` proves that the plain slot gets no store.
  EXPECT_NE(f.find("  %v3 = alloca ptr\n  store ptr null, ptr %v3\n  %v4 = alloca ptr\n  %v5 ="), std::string::npos)
      << f;
  EXPECT_NE(f.find("  %v5 = getelementptr inbounds %Point, ptr %v0, i32 0, i32 1\n  store i32 7, ptr %v5\n"
                   "  %v6 = load i32, ptr %v5\n"),
            std::string::npos)
      << f;
  EXPECT_NE(f.find("  %__cv2 = sext i32 %v7 to i64\n  %v8 = getelementptr inbounds i64, ptr %v1, i64 %__cv2\n"),
            std::string::npos)
      << f;
  // Moving out of a slot loads the pointer it holds; it does not copy the slot's own address.
  EXPECT_NE(f.find("  %v9 = load ptr, ptr %v4\n"), std::string::npos) << f;
  // Before returning, the function writes generation 0 into the header 16 bytes below %v2. The
  // text runs straight on to `ret void`, so the string slots, which have no header, get no such
  // store.
  EXPECT_NE(f.find("  %__end3 = getelementptr inbounds i8, ptr %v2, i64 -16\n  store i64 0, ptr %__end3\n  ret void\n"),
            std::string::npos)
      << f;
  EXPECT_VALID_IR(module_text());
}

// Headers are cleared in each returning block, not once per function, because each path leaves by
// its own `ret`.
TEST_F(FunctionFixture, EveryReturnClearsEveryStackHeader) {
  LocalId a = local(IrType::ptr(IrType::struct_("Point")));
  LocalId b = local(IrType::ptr(IrType::struct_("Point")));
  LocalId c = param(IrType::i1());
  push(Inst::StackAlloc{Place::of(a), IrType::struct_("Point")});
  push(Inst::StackAlloc{Place::of(b), IrType::struct_("Point")});
  BlockId one = body.new_block("one");
  BlockId two = body.new_block("two");
  body.set_terminator(entry, Terminator::Branch{Operand::use(c), one, two});
  body.set_terminator(one, Terminator::Return{});
  body.set_terminator(two, Terminator::Return{});
  std::string f = function_text();
  // The two allocations used numbers 0 and 1. Two returns times two headers then take 2 to 5, all
  // distinct, because LLVM refuses a name defined twice in a function.
  for (int n = 2; n < 6; ++n) EXPECT_NE(f.find("%__end" + std::to_string(n) + " = "), std::string::npos) << f;
  EXPECT_NE(f.find("one_1:\n  %__end2 = getelementptr inbounds i8, ptr %v0, i64 -16\n  store i64 0, ptr %__end2\n"
                   "  %__end3 = getelementptr inbounds i8, ptr %v1, i64 -16\n  store i64 0, ptr %__end3\n  ret void\n"),
            std::string::npos)
      << f;
  EXPECT_VALID_IR(module_text());
}

// The drop kind is used where one is set; otherwise the type picks the runtime call. The
// parameters are %v0 to %v7 in the order declared.
TEST_F(FunctionFixture, DropsByKindAndByType) {
  auto param_of = [&](IrType ty, std::optional<DropKind> kind = std::nullopt) {
    LocalId id = param(std::move(ty));
    body.local(id).drop_kind = kind;
    return id;
  };
  LocalId text_slot = param_of(IrType::ptr(IrType::str()), DropKind::Free);
  LocalId text = param_of(IrType::str(), DropKind::Free);
  LocalId points = param_of(IrType::ptr(IrType::ptr(IrType::struct_("Point"))), DropKind::ArrayFreeStructs);
  LocalId results = param_of(IrType::ptr(IrType::ptr(IrType::struct_("__Result"))), DropKind::ArrayFreeStructs);
  // This local is the array itself, not a slot holding one, so its drop passes %v4 on without a
  // load.
  LocalId direct = param_of(IrType::array(IrType::struct_("Point"), std::nullopt), DropKind::ArrayFreeStructs);
  LocalId num = param_of(IrType::i64());
  LocalId res = param_of(IrType::ptr(IrType::struct_("__Result")));
  LocalId strs_slot = param_of(IrType::ptr(IrType::ptr(IrType::str())));
  module.structs.insert("__Result", {{"tag", IrType::i32()}});
  push(Inst::Drop{Place::of(text_slot)});
  push(Inst::Drop{Place::of(text)});
  push(Inst::Drop{Place::of(points)});
  push(Inst::Drop{Place::of(results)});
  push(Inst::Drop{Place::of(direct)});
  // Dropping an i64 has nothing to release. The expected text goes from %v4 straight to %v6, so
  // this must print nothing.
  push(Inst::Drop{Place::field_of(Place::of(num), 0)});
  push(Inst::Drop{Place::of(res)});
  push(Inst::Drop{Place::of(strs_slot)});
  std::string f = function_text();
  // A slot is loaded first and a direct value is used as it stands, as %v0 and %v1 show under the
  // same kind. Arrays of Point pass the drop function for their elements, while arrays of __Result
  // use the data call without one. The numbering jumps from %__dt2 to %__dt4 because one drop
  // takes a number without printing a name for it.
  EXPECT_NE(f.find("  %__dt0 = load ptr, ptr %v0\n  call void @free(ptr %__dt0)\n  call void @free(ptr %v1)\n"
                   "  %__dt1 = load ptr, ptr %v2\n  call void @__vesk_array_free_structs(ptr %__dt1, ptr "
                   "@__vesk_drop_Point)\n"
                   "  %__dt2 = load ptr, ptr %v3\n  call void @__vesk_array_free_data(ptr %__dt2)\n"
                   "  call void @__vesk_array_free_structs(ptr %v4, ptr @__vesk_drop_Point)\n"
                   "  call void @__vesk_result_free(ptr %v6)\n"
                   "  %__dt4 = load ptr, ptr %v7\n  call void @__vesk_array_free_ptr(ptr %__dt4)\n  ret void\n"),
            std::string::npos)
      << f;
  EXPECT_VALID_IR(module_text());
}

// A check needs a branch, so one IR block becomes several printed ones, and jumps and phis must
// still name the right labels.
TEST_F(FunctionFixture, GenerationChecksSplitTheirBlock) {
  LocalId p = param(IrType::ptr(IrType::struct_("Point")));
  LocalId saw = local(IrType::ptr(IrType::i64()));
  LocalId v = local(IrType::i32());
  push(Inst::StackAlloc{Place::of(saw), IrType::i64()});
  push(Inst::GenCapture{saw, p, Operand::use(p)});
  BlockId loop = body.new_block("loop");
  BlockId done = body.new_block("done");
  body.set_terminator(entry, Terminator::Jump{loop});
  push(Inst::GenCheck{saw, p, Operand::use(p), "pt"}, loop);
  push(Inst::GenCheck{saw, p, Operand::use(p), "pt"}, loop);
  body.set_terminator(loop, Terminator::Jump{done});
  // The phi names the IR block `loop`, but by the end of that block two checks have split it. LLVM
  // demands the label of the direct predecessor, so the printed phi has to use the block that
  // really jumps here.
  push(Inst::Phi{Place::of(v), IrType::i32(), {{loop, i32c(1)}}}, done);
  body.set_terminator(done, Terminator::Return{});
  std::string f = function_text();
  // A capture only loads and stores, so `entry` stays whole and jumps on directly.
  EXPECT_NE(f.find("  store i64 %__pn0, ptr %v1\n  br label %loop_1\n"), std::string::npos) << f;
  std::string fn_id = std::to_string(string_constant_id("f"));
  std::string var_id = std::to_string(string_constant_id("pt"));
  EXPECT_NE(f.find("loop_1:\n  %__cs1 = load i64, ptr %v1\n    %__gz1 = icmp eq ptr %v0, null\n"), std::string::npos)
      << f;
  // The saved and current generations are compared, and the failing arm reports both along with
  // the function and variable names, then rejoins the passing arm. The second check starts inside
  // __cok1 with number 2.
  EXPECT_NE(f.find("  %__cn1 = load i64, ptr %__gh1\n  %__ce1 = icmp eq i64 %__cs1, %__cn1\n"
                   "  br i1 %__ce1, label %__cok1, label %__cbad1\n__cbad1:\n"
                   "  call void @__vesk_gen_stale(i64 %__cs1, i64 %__cn1, ptr @str_" +
                   fn_id + ", ptr @str_" + var_id + ")\n  br label %__cok1\n__cok1:\n  %__cs2 = "),
            std::string::npos)
      << f;
  // A split block is closed through one fixed label, loop_1__x. Phis can then name it without
  // knowing how many checks came before.
  EXPECT_NE(f.find("__cok2:\n  br label %loop_1__x\nloop_1__x:\n  br label %done_2\n"), std::string::npos) << f;
  EXPECT_NE(f.find("  %v2 = phi i32 [ 1, %loop_1__x ]\n"), std::string::npos) << f;
  EXPECT_VALID_IR(module_text());
}

TEST_F(FunctionFixture, InlineAssembly) {
  LocalId a = param(IrType::i64());
  LocalId r = local(IrType::i64());
  push(Inst::InlineAsm{Place::of(r), "mov $0, $1\n\tadd $0, 1", "=r,r", {Operand::use(a)}, IrType::i64()});
  push(Inst::InlineAsm{std::nullopt, "nop", "~{dirflag}", {}, IrType::void_()});
  std::string f = function_text();
  // Line breaks and tabs in the template become \0A and \09, the hex escapes of LLVM strings.
  // `sideeffect` keeps LLVM from deleting an asm whose result is unused, and the second one has no
  // result at all.
  EXPECT_NE(f.find("  %v1 = call i64 asm sideeffect inteldialect \"mov $0, $1\\0A\\09add $0, 1\", \"=r,r\"(i64 %v0)\n"
                   "  call void asm sideeffect inteldialect \"nop\", \"~{dirflag}\"()\n"),
            std::string::npos)
      << f;
  EXPECT_VALID_IR(module_text());
}

// Block labels are the name plus the block id, so one, two and other print as one_1, two_2 and
// other_3.
TEST_F(FunctionFixture, TerminatorsSwitchAndTailCall) {
  LocalId v = param(IrType::i32());
  BlockId one = body.new_block("one");
  BlockId two = body.new_block("two");
  BlockId other = body.new_block("other");
  body.set_terminator(other, Terminator::Return{});
  body.set_terminator(entry, Terminator::Switch{Operand::use(v), {{1, one}, {2, two}}, other});
  body.set_terminator(one,
                      Terminator::TailCall{"__vesk_drop_Point", {Operand::constant(Const::null(), IrType::str())}});
  body.set_terminator(two, Terminator::Unreachable{});
  std::string f = function_text();
  EXPECT_NE(f.find("  switch i32 %v0, label %other_3 [\n    i32 1, label %one_1\n    i32 2, label %two_2\n  ]\n"),
            std::string::npos)
      << f;
  // A tail call is still an ordinary instruction to LLVM, so the block needs its own `ret` after
  // it. The null constant prints as a plain `ptr null`, which fits the drop function's pointer
  // parameter.
  EXPECT_NE(f.find("one_1:\n  tail call void @__vesk_drop_Point(ptr null)\n  ret void\n"), std::string::npos) << f;
  EXPECT_NE(f.find("two_2:\n  unreachable\n"), std::string::npos) << f;
  EXPECT_VALID_IR(module_text());
}

}  // namespace
}  // namespace vevez::ir::llvm
