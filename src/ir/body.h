#pragma once
// A function body: locals, blocks and the span table, with the operations
// every producer builds it through. Ids are positions; blocks and locals are
// only appended, never removed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ir/ids.h"
#include "ir/inst.h"
#include "ir/inst_span_map.h"
#include "ir/ir_type.h"
#include "support/span.h"

namespace vevez::ir {

enum class DropKind : uint8_t {
#define VEVEZ_DROP_KIND(Name, release) Name,
#include "ir/drop_kind.def"
};
// The one-byte form of "no drop kind".
inline constexpr uint8_t kNoDropKind = 18;

// The runtime function that releases a value of the kind.
RuntimeFn release_fn(DropKind kind);
std::string_view release_function(DropKind kind);
std::string_view drop_kind_name(DropKind kind);

struct Local {
  std::optional<Span> span;
  std::optional<std::string> name;
  IrType ty;
  LocalId id;
  // 1 for parameters, variable slots and the other slots that hold a
  // variable's value; 0 for temporaries, constants' slots and address locals.
  uint8_t is_var = 0;
  std::optional<DropKind> drop_kind;
};

struct Block {
  BlockId id;
  std::string label;
  std::vector<Inst> insts;
  Terminator terminator;
  // As last computed by Body::compute_preds: one entry per edge.
  std::vector<BlockId> preds;
};

struct Body {
  std::string name;
  uint32_t id = 0;
  std::vector<LocalId> params;
  IrType ret;
  std::vector<Local> locals;
  std::vector<Block> blocks;
  InstSpanMap spans;
  uint32_t next_local = 0;
  uint32_t next_block = 0;
  bool is_async = false;
  bool exported = false;
  bool linkonce = false;
  std::vector<uint64_t> inout_param_positions;
  std::vector<uint64_t> sink_param_positions;
  std::vector<LocalId> address_taken;
  // The variable names of nameless locals that a variable took over (a struct
  // declared straight from a literal or a call). Only findings show them: a
  // named local is treated as a variable's slot by the passes.
  std::vector<std::pair<LocalId, std::string>> taken_over_names;

  Body() = default;
  Body(uint32_t id, std::string name, IrType ret, bool is_async);

  // A new open block labelled "{word}_{id}".
  BlockId new_block(std::string_view word);
  LocalId new_local(IrType ty, std::optional<std::string> name, uint8_t is_var);

  // Appends to the block; a given span is recorded under (block, position).
  void push_inst(BlockId block, Inst inst, std::optional<Span> span);
  void append_inst(BlockId block, Inst inst);
  // The same from one instruction record, built in place at the block's end:
  // an Inst is large, and each temporary one costs a move and a destruction.
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Inst> && std::is_constructible_v<Inst::Variant, T &&>)
  void push_inst(BlockId block, T&& record, std::optional<Span> span) {
    slot_for_push(block, span).emplace_back(std::forward<T>(record));
  }
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Inst> && std::is_constructible_v<Inst::Variant, T &&>)
  void append_inst(BlockId block, T&& record) {
    slot_for_push(block, std::nullopt).emplace_back(std::forward<T>(record));
  }
  // Inserts before position `index` (the block's size appends); the spans of
  // the instructions from there on move with them, so each keeps its own.
  void insert_inst(BlockId block, uint32_t index, Inst inst, std::optional<Span> span = std::nullopt);
  // Replaces a block's instruction list. origins[i] is the old position of new
  // instruction i, whose span it takes, or nothing for a new instruction.
  void replace_insts(BlockId block, std::vector<Inst> insts, const std::vector<std::optional<uint32_t>>& origins);
  void set_terminator(BlockId block, Terminator terminator);

  std::vector<std::vector<BlockId>> successor_lists(uint32_t first, uint32_t end) const;
  // Every block's preds, one entry per edge, ordered by predecessor id.
  void compute_preds();

  std::optional<DropKind> local_drop_kind(LocalId id) const;
  std::optional<Span> span_of(BlockId block, uint32_t position) const;

  Block& block(BlockId id);
  const Block& block(BlockId id) const;
  Local& local(LocalId id);
  const Local& local(LocalId id) const;

 private:
  // The instruction list of `block`, ready for one more at its end, with the
  // span recorded for that position.
  std::vector<Inst>& slot_for_push(BlockId block, std::optional<Span> span);
};

}  // namespace vevez::ir
