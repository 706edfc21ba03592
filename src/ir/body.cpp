#include "ir/body.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "ir/runtime_fns.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

constexpr RuntimeFn kReleaseFunctions[] = {
#define VEVEZ_DROP_KIND(Name, release) RuntimeFn::release,
#include "ir/drop_kind.def"
};
constexpr std::string_view kDropKindNames[] = {
#define VEVEZ_DROP_KIND(Name, release) #Name,
#include "ir/drop_kind.def"
};
static_assert(std::size(kReleaseFunctions) == kNoDropKind);

// A block's first instruction makes room for a few: growing one slot at a
// time moved every instruction (a large record) again at each step.
void reserve_first(std::vector<Inst>& insts) {
  if (insts.capacity() == 0) insts.reserve(4);
}

}  // namespace

RuntimeFn release_fn(DropKind kind) { return kReleaseFunctions[static_cast<size_t>(kind)]; }
std::string_view release_function(DropKind kind) { return runtime_name(release_fn(kind)); }
std::string_view drop_kind_name(DropKind kind) { return kDropKindNames[static_cast<size_t>(kind)]; }

Body::Body(uint32_t id_, std::string name_, IrType ret_, bool is_async_)
    : name(std::move(name_)), id(id_), ret(std::move(ret_)), is_async(is_async_) {}

BlockId Body::new_block(std::string_view word) {
  BlockId id_{next_block++};
  // A body with a second block gets several more: the small growth steps
  // are skipped, while a one-block body keeps a list of one.
  if (blocks.size() == blocks.capacity()) blocks.reserve(blocks.empty() ? 1 : std::max<size_t>(8, 2 * blocks.size()));
  // Built in place: a block is large, and moving it in costs a second one.
  Block& b = blocks.emplace_back();
  b.id = id_;
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, id_.index).ptr;
  // Sized once: most labels fit the string's own buffer.
  b.label.reserve(word.size() + 1 + static_cast<size_t>(end - digits));
  b.label.append(word).append("_").append(digits, static_cast<size_t>(end - digits));
  return id_;
}

LocalId Body::new_local(IrType ty, std::optional<std::string> local_name, uint8_t is_var) {
  LocalId id_{next_local++};
  // A local is large to move: growth starts past the smallest steps.
  if (locals.size() == locals.capacity()) locals.reserve(std::max<size_t>(4, 2 * locals.size()));
  // Built in place from its parts: a default record assigned field by field
  // cost a second pass over every member.
  locals.emplace_back(std::nullopt, std::move(local_name), std::move(ty), id_, is_var, std::nullopt);
  return id_;
}

void Body::push_inst(BlockId b, Inst inst, std::optional<Span> span) {
  Block& target = block(b);
  if (span) spans[InstPosition{b, static_cast<uint32_t>(target.insts.size())}] = *span;
  reserve_first(target.insts);
  target.insts.push_back(std::move(inst));
}

std::vector<Inst>& Body::slot_for_push(BlockId b, std::optional<Span> span) {
  Block& target = block(b);
  if (span) spans[InstPosition{b, static_cast<uint32_t>(target.insts.size())}] = *span;
  reserve_first(target.insts);
  return target.insts;
}

void Body::append_inst(BlockId b, Inst inst) {
  Block& target = block(b);
  reserve_first(target.insts);
  target.insts.push_back(std::move(inst));
}

void Body::insert_inst(BlockId b, uint32_t index, Inst inst, std::optional<Span> span) {
  Block& target = block(b);
  const auto n = static_cast<uint32_t>(target.insts.size());
  VEVEZ_CHECK(index <= n, "instruction position past the end of its block");
  // From the end down, so no entry is overwritten before it has moved.
  for (uint32_t i = n; i > index; --i) {
    auto it = spans.find(InstPosition{b, i - 1});
    if (it == spans.end()) continue;
    Span moved = it->second;
    spans.erase(it);
    spans[InstPosition{b, i}] = moved;
  }
  if (span) spans[InstPosition{b, index}] = *span;
  target.insts.insert(target.insts.begin() + index, std::move(inst));
}

void Body::replace_insts(BlockId b, std::vector<Inst> insts, const std::vector<std::optional<uint32_t>>& origins) {
  VEVEZ_CHECK(origins.size() == insts.size(), "every new instruction needs its origin");
  Block& target = block(b);
  // Instructions ahead of the first change keep their positions and spans;
  // only the rest of the block is renumbered.
  uint32_t same = 0;
  while (same < origins.size() && same < target.insts.size() && origins[same] == same) ++same;
  std::vector<std::pair<uint32_t, Span>> kept;
  for (uint32_t i = same; i < origins.size(); ++i) {
    if (!origins[i]) continue;
    if (std::optional<Span> s = span_of(b, *origins[i])) kept.emplace_back(i, *s);
  }
  for (uint32_t i = same; i < target.insts.size(); ++i) spans.erase(InstPosition{b, i});
  for (const auto& [i, s] : kept) spans[InstPosition{b, i}] = s;
  target.insts = std::move(insts);
}

void Body::set_terminator(BlockId b, Terminator terminator) { block(b).terminator = std::move(terminator); }

std::vector<std::vector<BlockId>> Body::successor_lists(uint32_t first, uint32_t end) const {
  std::vector<std::vector<BlockId>> lists;
  for (uint32_t i = first; i < end && i < blocks.size(); ++i) lists.push_back(blocks[i].terminator.successors());
  return lists;
}

void Body::compute_preds() {
  // Counted first, so that each list is allocated once at its final size
  // rather than grown edge by edge (a join block regrew for every edge).
  for (Block& b : blocks) b.preds.clear();
  // Most bodies have few blocks: their counts live on the stack.
  std::array<uint32_t, 128> small;
  std::vector<uint32_t> large;
  uint32_t* counts = small.data();
  if (blocks.size() > small.size()) {
    large.assign(blocks.size(), 0);
    counts = large.data();
  } else {
    std::fill_n(small.begin(), blocks.size(), 0u);
  }
  for (const Block& b : blocks) {
    b.terminator.for_each_successor([&](BlockId s) {
      VEVEZ_CHECK(s.index < blocks.size(), "block id out of range");
      ++counts[s.index];
    });
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (counts[i] > blocks[i].preds.capacity()) blocks[i].preds.reserve(counts[i]);
  }
  for (const Block& b : blocks) {
    b.terminator.for_each_successor([&](BlockId s) { blocks[s.index].preds.push_back(b.id); });
  }
}

std::optional<DropKind> Body::local_drop_kind(LocalId id_) const {
  // Ids are positions; the scan stays for a list built out of order.
  if (id_.index < locals.size() && locals[id_.index].id == id_) return locals[id_.index].drop_kind;
  for (const Local& l : locals) {
    if (l.id == id_) return l.drop_kind;
  }
  return std::nullopt;
}

std::optional<Span> Body::span_of(BlockId b, uint32_t position) const {
  auto it = spans.find(InstPosition{b, position});
  if (it == spans.end()) return std::nullopt;
  return it->second;
}

Block& Body::block(BlockId id_) {
  VEVEZ_CHECK(id_.index < blocks.size(), "block id out of range");
  return blocks[id_.index];
}
const Block& Body::block(BlockId id_) const {
  VEVEZ_CHECK(id_.index < blocks.size(), "block id out of range");
  return blocks[id_.index];
}
Local& Body::local(LocalId id_) {
  VEVEZ_CHECK(id_.index < locals.size(), "local id out of range");
  return locals[id_.index];
}
const Local& Body::local(LocalId id_) const {
  VEVEZ_CHECK(id_.index < locals.size(), "local id out of range");
  return locals[id_.index];
}

}  // namespace vevez::ir
