#include "ir/body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "body_builder.h"

namespace vevez::ir {
namespace {

using test::FnBuilder;
using Ids = std::vector<BlockId>;

TEST(Body, LabelsJoinTheWordAndTheId) {
  Body b(0, "f", IrType::void_(), false);
  EXPECT_TRUE(b.blocks.empty());
  BlockId e = b.new_block("entry");
  BlockId t1 = b.new_block("if_then");
  BlockId t2 = b.new_block("if_then");
  EXPECT_EQ(e.index, 0u);
  EXPECT_EQ(b.block(e).label, "entry_0");
  EXPECT_EQ(b.block(t1).label, "if_then_1");
  EXPECT_EQ(b.block(t2).label, "if_then_2");
  EXPECT_TRUE(b.block(t2).terminator.is_open());
}

TEST(Body, PredsListOneEntryPerEdge) {
  FnBuilder f("f");
  BlockId b0 = f.block("entry");
  BlockId b1 = f.block("a");
  BlockId b2 = f.block("b");
  BlockId b3 = f.block("c");
  f.term(b0, test::branch(test::i1(true), b1, b1));
  f.term(b1, Terminator::Switch{test::i32(0), {{0, b2}, {1, b2}, {2, b2}}, b3});
  f.term(b2, test::jump(b3));
  f.term(b3, test::ret());
  Body& body = f.body();
  body.compute_preds();
  EXPECT_EQ(body.block(b0).preds, Ids{});
  EXPECT_EQ(body.block(b1).preds, (Ids{b0, b0}));
  EXPECT_EQ(body.block(b2).preds, (Ids{b1, b1, b1}));
  EXPECT_EQ(body.block(b3).preds, (Ids{b1, b2}));
  // Recomputing replaces the lists rather than appending.
  body.compute_preds();
  EXPECT_EQ(body.block(b2).preds.size(), 3u);

  Body empty(1, "g", IrType::void_(), false);
  empty.compute_preds();
  EXPECT_TRUE(empty.blocks.empty());
  EXPECT_EQ(Terminator(Terminator::Switch{test::i32(0), {}, b3}).successors(), Ids{b3});
}

TEST(Body, PredsOfALargeBodyMatchItsEdges) {
  // Past the size whose counts fit on the stack: every block branches to the
  // next one and back to the entry, which collects an edge from each.
  FnBuilder f("f");
  constexpr uint32_t kBlocks = 300;
  std::vector<BlockId> ids;
  for (uint32_t i = 0; i < kBlocks; ++i) ids.push_back(f.block("b"));
  for (uint32_t i = 0; i + 1 < kBlocks; ++i) f.term(ids[i], test::branch(test::i1(true), ids[i + 1], ids[0]));
  f.term(ids.back(), test::ret());
  Body& body = f.body();
  body.compute_preds();
  Ids entry_preds(ids.begin(), ids.end() - 1);
  EXPECT_EQ(body.block(ids[0]).preds, entry_preds);
  for (uint32_t i = 1; i < kBlocks; ++i) EXPECT_EQ(body.block(ids[i]).preds, Ids{ids[i - 1]}) << i;
}

TEST(Body, SpansAreKeyedByBlockAndPosition) {
  FnBuilder f("f");
  Body& b = f.body();
  BlockId e = b.new_block("entry");
  b.push_inst(e, Inst::Nop{}, Span{3, 5});
  b.push_inst(e, Inst::Nop{}, std::nullopt);
  b.push_inst(e, Inst::Nop{}, Span{7, 9});
  ASSERT_TRUE(b.span_of(e, 0).has_value());
  EXPECT_EQ(b.span_of(e, 0)->start, 3u);
  EXPECT_FALSE(b.span_of(e, 1).has_value());
  EXPECT_EQ(b.span_of(e, 2)->start, 7u);
  EXPECT_FALSE(b.span_of(e, 3).has_value());
}

// Insertions and rebuilt lists carry each instruction's span along with it.
TEST(Body, SpansMoveWithTheirInstructions) {
  FnBuilder f("f");
  Body& b = f.body();
  BlockId e = b.new_block("entry");
  b.push_inst(e, Inst::Nop{}, Span{1, 2});
  b.push_inst(e, Inst::Nop{}, std::nullopt);
  b.push_inst(e, Inst::Nop{}, Span{5, 6});
  b.insert_inst(e, 0, Inst::Nop{});
  b.insert_inst(e, 2, Inst::Nop{}, Span{9, 9});
  b.insert_inst(e, 5, Inst::Nop{});
  std::vector<std::optional<uint64_t>> starts;
  for (uint32_t i = 0; i < 7; ++i) {
    auto s = b.span_of(e, i);
    starts.push_back(s ? std::optional<uint64_t>(s->start) : std::nullopt);
  }
  EXPECT_EQ(starts,
            (std::vector<std::optional<uint64_t>>{std::nullopt, 1, 9, std::nullopt, 5, std::nullopt, std::nullopt}));
  // Reversed, with one new instruction in front.
  std::vector<Inst> rebuilt;
  std::vector<std::optional<uint32_t>> origins{std::nullopt};
  rebuilt.emplace_back(Inst::Nop{});
  for (uint32_t i = 6; i-- > 0;) {
    rebuilt.emplace_back(Inst::Nop{});
    origins.emplace_back(i);
  }
  b.replace_insts(e, std::move(rebuilt), origins);
  EXPECT_FALSE(b.span_of(e, 0));
  EXPECT_EQ(b.span_of(e, 2), std::optional<Span>(Span{5, 6}));
  EXPECT_EQ(b.span_of(e, 4), std::optional<Span>(Span{9, 9}));
  EXPECT_EQ(b.span_of(e, 5), std::optional<Span>(Span{1, 2}));
  EXPECT_EQ(b.spans.size(), 3u);
}

// A rebuilt block whose front is unchanged keeps those spans where they are
// and renumbers only what follows the first change, also when it shrinks.
TEST(Body, ReplaceInstsKeepsAnUnchangedFront) {
  FnBuilder f("f");
  Body& b = f.body();
  BlockId e = b.new_block("entry");
  b.push_inst(e, Inst::Nop{}, Span{1, 1});
  b.push_inst(e, Inst::Nop{}, Span{2, 2});
  b.push_inst(e, Inst::Nop{}, std::nullopt);
  b.push_inst(e, Inst::Nop{}, Span{4, 4});
  auto starts = [&](uint32_t n) {
    std::vector<std::optional<uint64_t>> out;
    for (uint32_t i = 0; i < n; ++i) {
      auto s = b.span_of(e, i);
      out.push_back(s ? std::optional<uint64_t>(s->start) : std::nullopt);
    }
    return out;
  };
  auto nops = [](size_t n) {
    std::vector<Inst> out;
    for (size_t i = 0; i < n; ++i) out.emplace_back(Inst::Nop{});
    return out;
  };
  b.replace_insts(e, nops(5), {0u, 1u, std::nullopt, 2u, 3u});
  EXPECT_EQ(starts(6), (std::vector<std::optional<uint64_t>>{1, 2, std::nullopt, std::nullopt, 4, std::nullopt}));
  EXPECT_EQ(b.spans.size(), 3u);
  // Dropping the new instruction and the one after it.
  b.replace_insts(e, nops(3), {0u, 1u, 4u});
  EXPECT_EQ(starts(5), (std::vector<std::optional<uint64_t>>{1, 2, 4, std::nullopt, std::nullopt}));
  EXPECT_EQ(b.spans.size(), 3u);
}

TEST(Body, DropKindsReadBack) {
  FnBuilder f("f");
  LocalId plain = f.temp();
  LocalId owned = f.temp(IrType::str());
  f.body().local(owned).drop_kind = DropKind::GenFree;
  EXPECT_EQ(f.body().local_drop_kind(plain), std::nullopt);
  EXPECT_EQ(f.body().local_drop_kind(owned), DropKind::GenFree);
  EXPECT_EQ(f.body().local_drop_kind(LocalId{99}), std::nullopt);
  EXPECT_EQ(release_function(DropKind::ProcFree), "__vesk_proc_free");
}

}  // namespace
}  // namespace vevez::ir

namespace vevez::ir {
namespace {

// Assigning a value from a part of itself must copy that part before the old
// value is released (ASan reports a use after free otherwise).
TEST(ValueTypes, AssignFromOwnPart) {
  IrType t = IrType::ptr(IrType::ptr(IrType::struct_("Point")));
  t = t.pointee();
  EXPECT_EQ(t, IrType::ptr(IrType::struct_("Point")));
  t = t.pointee();
  EXPECT_EQ(t, IrType::struct_("Point"));

  Place p = Place::deref(Place::field_of(Place::of(LocalId{3}), 2));
  p = p.base();
  EXPECT_EQ(p, Place::field_of(Place::of(LocalId{3}), 2));
  p = p.base();
  EXPECT_EQ(p, Place::of(LocalId{3}));
}

}  // namespace
}  // namespace vevez::ir
