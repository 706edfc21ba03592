/*
 * Runs the IR verifier on hand-built bodies and compares its report text. problems() turns the
 * outcome into a string that is empty when the body passes. well_formed() supplies a valid body
 * that several tests copy and then break in chosen places, while the others build small bodies
 * with FnBuilder. Block and local ids follow creation order from zero, so the ids in the expected
 * texts depend on the order of the builder calls.
 */
#include "ir/verify.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "body_builder.h"

namespace vevez::ir {
namespace {

using test::FnBuilder;
using test::i1;
using test::i32;
using test::loc;
using test::use;
using ::testing::HasSubstr;

// The report holds one problem per line, so tests that expect several search for substrings.
// Without a module, checks that need its struct list do not run.
std::string problems(const Body& body, const Module* module = nullptr, const VerifyOptions& options = {}) {
  Result<Unit> r = verify_body(body, module, options);
  return r.ok() ? "" : r.error();
}

// if (c) x = 1 else x = 2 joined by a phi, a loop over a variable slot, and a
// dead block the lowering leaves after a return.
Body well_formed() {
  // Tests refer to the parts of this body by number, so the creation order must stay. Locals are c
  // 0, slot 1, x 2, a 3, b 4 and joined 5; blocks are entry 0, if_then 1, if_else 2, if_end 3,
  // loop 4 and after_return 5.
  FnBuilder f("ok", IrType::i32());
  LocalId c = f.param(IrType::i1(), "c");
  LocalId slot = f.var("x_ptr", IrType::ptr(IrType::i32()));
  LocalId x = f.var("x");
  BlockId entry = f.block("entry");
  BlockId then_bb = f.block("if_then");
  BlockId else_bb = f.block("if_else");
  BlockId join = f.block("if_end");
  BlockId loop = f.block("loop");
  // Stays empty, without predecessor or terminator. That is accepted, because an open block counts
  // as a problem only when it is reached or holds instructions.
  BlockId dead = f.block("after_return");
  LocalId a = f.temp();
  LocalId b = f.temp();
  LocalId joined = f.temp();
  f.inst(entry, Inst::StackAlloc{loc(slot), IrType::i32()}).term(entry, test::branch(use(c), then_bb, else_bb));
  // Both arms assign x, which is allowed for a named variable. The temporaries a and b get one
  // definition each, and the phi joins them.
  f.assign(then_bb, a, i32(1)).assign(then_bb, x, i32(1)).term(then_bb, test::jump(join));
  f.assign(else_bb, b, i32(2)).assign(else_bb, x, i32(2)).term(else_bb, test::jump(join));
  f.inst(join, Inst::Phi{loc(joined), IrType::i32(), {{then_bb, use(a)}, {else_bb, use(b)}}})
      .inst(join, Inst::Store{loc(slot), use(joined)})
      .term(join, test::jump(loop));
  // Both targets are the loop itself, so this block has three incoming edges: one from if_end and
  // two from itself.
  f.inst(loop, Inst::Nop{}).term(loop, test::branch(use(c), loop, loop));
  (void)dead;
  return f.take();
}

TEST(Verify, WellFormedBodiesPass) {
  Body body = well_formed();
  EXPECT_EQ(problems(body), "");
  // The open end of a value function gets Return with no value.
  body.set_terminator(BlockId{5}, test::ret());
  EXPECT_EQ(problems(body), "");
  // A loop that reaches itself twice carries one incoming per edge.
  Body twice = well_formed();
  // Without a name the new local is a temporary, and the phi is its single definition. Reading it
  // on the back edges is therefore valid.
  LocalId t = twice.new_local(IrType::i32(), std::nullopt, 0);
  twice.block(BlockId{4})
      .insts.insert(
          twice.block(BlockId{4}).insts.begin(),
          Inst::Phi{loc(t), IrType::i32(), {{BlockId{3}, i32(0)}, {BlockId{4}, use(t)}, {BlockId{4}, use(t)}}});
  EXPECT_EQ(problems(twice), "");
  Module m("m");
  // The body is moved into the module, so the checks on it have to come first.
  m.functions.push_back(std::move(body));
  EXPECT_TRUE(verify_module(m).ok());
  // A freshly constructed body to which nothing was added passes too.
  EXPECT_TRUE(verify_body(Body(0, "placeholder", IrType::void_(), false)).ok());
}

TEST(Verify, ATemporaryIsDefinedOnce) {
  FnBuilder f("f");
  BlockId entry = f.block("entry");
  LocalId t = f.temp();
  LocalId v = f.var("v");
  // Made by new_local like a plain temporary, but with a name, and the name is what exempts it
  // from the single-definition rule.
  LocalId named_const = f.body().new_local(IrType::i32(), "k", 0);
  f.assign(entry, t, i32(1)).assign(entry, t, i32(2));
  f.assign(entry, v, i32(1)).assign(entry, v, i32(2));
  f.assign(entry, named_const, i32(1)).assign(entry, named_const, i32(2));
  f.term(entry, test::ret());
  // Comparing the full report also proves that the second assignments to v and k raise nothing.
  EXPECT_EQ(problems(f.body()),
            "body `f`, block entry_0, inst 1: temporary LocalId(0) is defined again (first at body `f`, block "
            "entry_0, inst 0): Assign { dest: Local(LocalId(0)), value: Const(Int(2), I32) }");
}

TEST(Verify, ParametersAndNonLocalDestsAreNotDefinitions) {
  FnBuilder f("f");
  LocalId p = f.body().new_local(IrType::ptr(IrType::i32()), std::nullopt, 0);  // like "__sret"
  // The local has no name, so being listed as a parameter is what permits the two assignments
  // below.
  f.body().params.push_back(p);
  LocalId ptr = f.temp(IrType::ptr(IrType::i32()));
  BlockId entry = f.block("entry");
  f.assign(entry, p, use(p)).assign(entry, p, use(p));
  // The allocation is the one definition of ptr. The assignments after it write through the
  // pointer into memory and do not define the temporary again.
  f.inst(entry, Inst::StackAlloc{loc(ptr), IrType::i32()})
      .inst(entry, Inst::Assign{Place::deref(loc(ptr)), i32(1)})
      .inst(entry, Inst::Assign{Place::deref(loc(ptr)), i32(2)})
      .term(entry, test::ret());
  EXPECT_EQ(problems(f.body()), "");
}

TEST(Verify, ATemporaryReadWithoutDefinition) {
  FnBuilder f("f", IrType::i32());
  BlockId entry = f.block("entry");
  LocalId t = f.temp();
  // Operands of terminators are checked like those of instructions, with `terminator` in place of
  // an instruction index.
  f.term(entry, test::ret(use(t)));
  EXPECT_EQ(problems(f.body()),
            "body `f`, block entry_0, terminator: temporary LocalId(0) is never defined: "
            "Return(Some(Use(Local(LocalId(0)))))");
}

TEST(Verify, OpenBlocks) {
  FnBuilder f("f");
  BlockId entry = f.block("entry");
  BlockId next = f.block("next");
  BlockId body = f.block("body");
  // The block `next` is empty but reached from here, while `body` is unreached but holds an
  // instruction. Either condition alone makes a missing terminator a problem, and a block without
  // one prints as Unreachable.
  f.term(entry, test::jump(next));
  f.inst(body, Inst::Nop{});
  std::string text = problems(f.body());
  EXPECT_THAT(text, HasSubstr("body `f`, block next_1, terminator: block reached from [BlockId(0)] has no "
                              "terminator: Unreachable"));
  EXPECT_THAT(text, HasSubstr("body `f`, block body_2, terminator: block with instructions has no terminator"));
  (void)body;
}

TEST(Verify, DanglingTargetsAndLocals) {
  FnBuilder f("f");
  BlockId entry = f.block("entry");
  BlockId sw = f.block("sw");
  // The body has two blocks and no locals, so ids 4, 5, 7 and 9 all point at nothing. The verifier
  // carries on after a bad id, and one report lists all of them.
  f.term(entry, test::branch(i1(true), sw, BlockId{9}));
  f.inst(sw, Inst::Assign{loc(LocalId{4}), i32(0)});
  f.term(sw, Terminator::Switch{use(LocalId{5}), {{1, BlockId{7}}}, entry});
  std::string text = problems(f.body());
  EXPECT_THAT(text, HasSubstr("body `f`, block entry_0, terminator: target BlockId(9) does not exist: Branch { cond: "
                              "Const(Bool(true), I1), then_bb: BlockId(1), else_bb: BlockId(9) }"));
  EXPECT_THAT(text, HasSubstr("body `f`, block sw_1, inst 0: LocalId(4) does not exist: Assign"));
  EXPECT_THAT(text, HasSubstr("body `f`, block sw_1, terminator: LocalId(5) does not exist"));
  EXPECT_THAT(text, HasSubstr("body `f`, block sw_1, terminator: target BlockId(7) does not exist"));
}

TEST(Verify, PhiPlacementAndIncomings) {
  Body misplaced = well_formed();
  Block& join = misplaced.block(BlockId{3});
  // Puts the store before the phi, which moves the phi to inst 1.
  std::swap(join.insts[0], join.insts[1]);
  EXPECT_THAT(problems(misplaced),
              HasSubstr("body `ok`, block if_end_3, inst 1: phi after a non-phi instruction: Phi {"));

  Body short_phi = well_formed();
  // Drops the incoming of if_else, so only block 1 is left against the two edges from blocks 1 and
  // 2.
  short_phi.block(BlockId{3}).insts[0].as<Inst::Phi>().incomings.pop_back();
  std::string text = problems(short_phi);
  EXPECT_THAT(text, HasSubstr("body `ok`, block if_end_3, inst 0: phi incomings [BlockId(1)] do not match the "
                              "predecessor edges [BlockId(1), BlockId(2)]"));
  VerifyOptions lenient;
  // Turns off the comparison with the predecessor edges, and the same body then passes.
  lenient.phi_incomings_match_preds = false;
  EXPECT_EQ(problems(short_phi, nullptr, lenient), "");

  Body once_for_two_edges = well_formed();
  LocalId t = once_for_two_edges.new_local(IrType::i32(), std::nullopt, 0);
  // Edges are counted, not distinct blocks: the loop branches to itself twice, so a single entry
  // for block 4 is one too few.
  once_for_two_edges.block(BlockId{4})
      .insts.insert(once_for_two_edges.block(BlockId{4}).insts.begin(),
                    Inst::Phi{loc(t), IrType::i32(), {{BlockId{3}, i32(0)}, {BlockId{4}, use(t)}}});
  EXPECT_THAT(problems(once_for_two_edges),
              HasSubstr("do not match the predecessor edges [BlockId(3), BlockId(4), BlockId(4)]"));

  Body missing_block = well_formed();
  missing_block.block(BlockId{3}).insts[0].as<Inst::Phi>().incomings[1].first = BlockId{40};
  EXPECT_THAT(problems(missing_block), HasSubstr("inst 0: incoming block BlockId(40) does not exist"));

  // Nops that passes leave do not push a phi out of place.
  Body after_nop = well_formed();
  auto& insts = after_nop.block(BlockId{3}).insts;
  // The phi is now at inst 1, as in the misplaced case, but a Nop before it does not count as a
  // non-phi instruction.
  insts.insert(insts.begin(), Inst::Nop{});
  EXPECT_EQ(problems(after_nop), "");
}

TEST(Verify, IdsAndBodyLists) {
  Body body = well_formed();
  // Ids double as positions in the block and local lists, so each must equal its index. Every
  // change here breaks a separate rule, and all must appear in one report.
  body.blocks[1].id = BlockId{2};
  body.locals[2].id = LocalId{7};
  body.next_local = 99;
  // Local 0 is c, already a parameter, so this lists it a second time.
  body.params.push_back(LocalId{0});
  body.params.push_back(LocalId{50});
  // The list now holds 0, 0 and 50, so the valid positions are 0 to 2 and 3 is the first one past
  // the end.
  body.sink_param_positions.push_back(3);
  std::string text = problems(body);
  EXPECT_THAT(text, HasSubstr("body `ok`: block 1 (if_then_1) has id BlockId(2)"));
  EXPECT_THAT(text, HasSubstr("body `ok`: local 2 has id LocalId(7)"));
  EXPECT_THAT(text, HasSubstr("body `ok`: next_local is 99 for 6 locals"));
  EXPECT_THAT(text, HasSubstr("body `ok`: parameter LocalId(0) is listed twice"));
  EXPECT_THAT(text, HasSubstr("body `ok`: parameter LocalId(50) does not exist"));
  EXPECT_THAT(text, HasSubstr("body `ok`: sink position 3 is past the parameters"));
}

TEST(Verify, ReturnsAgreeWithTheReturnType) {
  FnBuilder f("v");
  BlockId entry = f.block("entry");
  BlockId other = f.block("other");
  f.term(entry, test::branch(i1(true), other, other));
  f.term(other, test::ret(i32(0)));
  EXPECT_THAT(problems(f.body()),
              HasSubstr("body `v`, block other_1, terminator: a Void body returns a value of type I32: Return(Some("));
  // Setting the terminator again replaces the old one. An undefined constant of void type counts
  // as returning no value.
  f.term(other, test::ret(Operand::constant(Const::undef(), IrType::void_())));
  EXPECT_EQ(problems(f.body()), "");
}

TEST(Verify, BranchConditionsOnRequest) {
  FnBuilder f("f");
  LocalId n = f.param(IrType::i32(), "n");
  BlockId entry = f.block("entry");
  BlockId done = f.block("done");
  f.term(entry, test::branch(use(n), done, done)).term(done, test::ret());
  // By default an i32 condition is accepted; i1 is demanded only when the option asks for it.
  EXPECT_EQ(problems(f.body()), "");
  VerifyOptions strict;
  strict.branch_conditions_i1 = true;
  EXPECT_THAT(problems(f.body(), nullptr, strict), HasSubstr("terminator: branch condition of type I32"));
}

TEST(Verify, ModuleRules) {
  Module m("m");
  // Two fields give the valid indexes 0 and 1. Of the three accesses below, index 1 fits and index
  // 2 is one too far. `__Closure` is not among the module's structs, so its index 5 is not
  // reported.
  m.structs.insert("Point", {{"x", IrType::i32()}, {"y", IrType::i32()}});
  FnBuilder f("f");
  LocalId p = f.param(IrType::ptr(IrType::struct_("Point")), "p");
  LocalId y = f.temp(IrType::ptr(IrType::i32()));
  LocalId z = f.temp(IrType::ptr(IrType::i32()));
  LocalId w = f.temp(IrType::ptr(IrType::i8()));
  BlockId entry = f.block("entry");
  f.inst(entry, Inst::GepField{loc(y), loc(p), "Point", 1, IrType::i32()})
      .inst(entry, Inst::GepField{loc(z), loc(p), "Point", 2, IrType::i32()})
      .inst(entry, Inst::GepField{loc(w), loc(p), "__Closure", 5, IrType::i8()})
      .term(entry, test::ret());
  // Without the module the field count is unknown, so the bad index passes. This check must come
  // before take() hands the body over.
  EXPECT_EQ(problems(f.body()), "");
  m.functions.push_back(f.take());
  m.init_fn = "__vesk_init_globals";
  Result<Unit> r = verify_module(m);
  ASSERT_FALSE(r.ok());
  // Problems inside functions come before those of the module, joined by a newline with none at
  // the end.
  EXPECT_EQ(r.error(),
            "body `f`, block entry_0, inst 1: field 2 of `Point`, which has 2 fields: GepField { dest: "
            "Local(LocalId(2)), base: Local(LocalId(0)), struct_name: \"Point\", field_idx: 2, field_ty: I32 }\n"
            "module `m`: init_fn `__vesk_init_globals` is not a function of the module");
}

TEST(Verify, LongReportsAreCut) {
  FnBuilder f("f");
  BlockId entry = f.block("entry");
  // Locals 100 to 129 do not exist, which gives 30 problems, one for each assignment.
  for (int i = 0; i < 30; ++i) f.assign(entry, LocalId{static_cast<uint32_t>(100 + i)}, i32(i));
  f.term(entry, test::ret());
  std::string text = problems(f.body());
  EXPECT_THAT(text, HasSubstr("\n... and 10 more problems"));
  // Twenty problems are printed and the remaining ten are summed up in a last line, so 21 lines
  // are separated by 20 newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
}

}  // namespace
}  // namespace vevez::ir
