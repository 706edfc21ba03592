#pragma once
// The instruction and type shapes the auto-drop pass looks for, shared by its
// module-wide phases and its per-function rewriting.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/body.h"
#include "ir/runtime_fns.h"
#include "ir/value_boxes.h"
#include "support/check.h"

namespace vevez::ir::passes::detail {

// The local with this id, or nothing when the id is outside the list.
inline const Local* find_local(const Body& body, LocalId id) {
  if (id.index < body.locals.size() && body.locals[id.index].id == id) return &body.locals[id.index];
  for (const Local& l : body.locals) {
    if (l.id == id) return &l;
  }
  return nullptr;
}
inline Local* find_local(Body& body, LocalId id) {
  return const_cast<Local*>(find_local(static_cast<const Body&>(body), id));
}
inline std::optional<DropKind> kind_of(const Body& body, LocalId id) {
  const Local* l = find_local(body, id);
  return l ? l->drop_kind : std::nullopt;
}

inline std::optional<LocalId> use_local(const Operand& op) {
  if (op.is_use() && op.place().is_local()) return op.place().local;
  return std::nullopt;
}

// Store of a local: Store(Local(p), Use(Local(v))).
inline std::optional<std::pair<LocalId, LocalId>> local_store(const Inst& inst) {
  const auto* s = inst.get_if<Inst::Store>();
  if (!s || !s->dest_ptr.is_local()) return std::nullopt;
  auto v = use_local(s->value);
  if (!v) return std::nullopt;
  return std::pair{s->dest_ptr.local, *v};
}
// Load from a local: Load(Local(d), Local(s)).
inline std::optional<std::pair<LocalId, LocalId>> local_load(const Inst& inst) {
  const auto* l = inst.get_if<Inst::Load>();
  if (!l || !l->dest.is_local() || !l->src_ptr.is_local()) return std::nullopt;
  return std::pair{l->dest.local, l->src_ptr.local};
}

inline bool is_user_struct(const IrType& t) {
  return t.kind == IrTypeKind::Struct && !(t.name.size() >= 2 && t.name.starts_with("__"));
}
inline bool is_str(const IrType& t) { return t.kind == IrTypeKind::Ptr && t.pointee().kind == IrTypeKind::I8; }
inline bool is_ref_slot_type(const IrType& t) {
  return t.kind == IrTypeKind::Ptr && t.pointee().kind == IrTypeKind::Ptr && is_user_struct(t.pointee().pointee());
}

// The release function of an array value of drop kind ArrayFreeStructs whose
// elements are runtime objects of their own (enum records, any-value arrays):
// it needs no element drop function. None for any other type.
inline std::optional<RuntimeFn> owned_elements_release(const IrType& t) {
  if (t.kind != IrTypeKind::Ptr) return std::nullopt;
  const IrType& e = t.pointee();
  if (e.kind == IrTypeKind::Ptr && e.pointee().kind == IrTypeKind::Struct && e.pointee().name == "__Enum") {
    return RuntimeFn::ArrayFreeEnums;
  }
  if (e.kind == IrTypeKind::Array && !e.len && e.elem().kind == IrTypeKind::Struct && e.elem().name == "VeskAny") {
    return RuntimeFn::AnyArrayFreeNested;
  }
  return std::nullopt;
}

// The struct of an array of arrays of structs (a pointer to an unsized Array
// of a program's struct), released row by row with the struct's drop
// function. None for any other type.
inline std::optional<std::string> struct_rows_element(const IrType& t) {
  if (t.kind != IrTypeKind::Ptr || t.pointee().kind != IrTypeKind::Array || t.pointee().len) return std::nullopt;
  const IrType& e = t.pointee().elem();
  if (!is_user_struct(e) || e.name == "VeskAny") return std::nullopt;
  return e.name;
}

// The release of a value held directly by local x (not through a slot). The
// printer reads a Drop of a pointer to a pointer as the release of a slot's
// contents, so an array of pointers held as a value gets the call of its
// release function instead.
inline Inst release_value(const Body& body, LocalId x) {
  const Local* l = find_local(body, x);
  const bool slot_like = l && l->ty.kind == IrTypeKind::Ptr &&
                         (l->ty.pointee().kind == IrTypeKind::Ptr || l->ty.pointee().kind == IrTypeKind::Array);
  if (!slot_like || !l->drop_kind) return Inst::Drop{Place::of(x)};
  RuntimeFn release = release_fn(*l->drop_kind);
  if (*l->drop_kind == DropKind::ArrayFreeStructs) {
    if (std::optional<RuntimeFn> own = owned_elements_release(l->ty)) release = *own;
    if (std::optional<std::string> s = struct_rows_element(l->ty)) {
      Operand drop = Operand::constant(Const::fun_ptr("__vesk_drop_" + *s), IrType::ptr(IrType::void_()));
      return Inst::Call{std::nullopt, RuntimeFn::ArrayFreeRows, {Operand::use(x), std::move(drop)}, IrType::void_()};
    }
    if (is_nested_rows(l->ty.pointee())) {
      // Rows of rows, each released by its box's drop.
      Operand drop = Operand::constant(Const::fun_ptr("__vesk_drop_" + box_struct_name(l->ty.pointee(), false)),
                                       IrType::ptr(IrType::void_()));
      return Inst::Call{std::nullopt, RuntimeFn::ArrayFreeBoxed, {Operand::use(x), std::move(drop)}, IrType::void_()};
    }
  }
  return Inst::Call{std::nullopt, release, {Operand::use(x)}, IrType::void_()};
}

// Callees that only read their arguments while they run.
bool is_borrowing_callee(std::string_view callee);
// Callees that read a pointer argument while they run, keep nothing of it
// and return nothing that points into it.
bool reads_only(std::string_view callee);
// Callees that read their argument and return a pointer into it: the
// argument must live as long as the answer may be used.
bool reads_into(std::string_view callee);
// A function value borrows its arguments as a function does; an answer that
// is no pointer, or a string (a callee always returns a copy of its own),
// points into none of them.
inline bool closure_answer_is_own(const IrType& ret) {
  return (ret.kind != IrTypeKind::Ptr && ret.kind != IrTypeKind::Array) || ret == IrType::str();
}
// Callees that keep no pointer argument after they return.
bool keeps_nothing(std::string_view callee);
// Callees that return a new value built from their arguments, never the
// argument's own storage: storing the result over the argument's slot
// replaces a value that is still owned there.
bool returns_fresh_value(std::string_view callee);

// An instruction to place before position `before` of a block (the block's
// size: at its end).
struct Insertion {
  uint32_t before;
  Inst inst;
};

// Places the insertions, ordered by position (those at one position in the
// order given), moving the block's own instructions instead of copying them.
// Callers gather the insertions first, so a block that needs none is never
// rebuilt: copying every instruction of every block cost more than the pass.
inline void insert_all(Body& body, Block& block, std::vector<Insertion> insertions) {
  if (insertions.empty()) return;
  const auto n = static_cast<uint32_t>(block.insts.size());
  std::vector<Inst> out;
  std::vector<std::optional<uint32_t>> origins;
  out.reserve(n + insertions.size());
  origins.reserve(n + insertions.size());
  size_t next = 0;
  for (uint32_t i = 0; i <= n; ++i) {
    for (; next < insertions.size() && insertions[next].before == i; ++next) {
      out.push_back(std::move(insertions[next].inst));
      origins.emplace_back(std::nullopt);
    }
    if (i < n) {
      out.push_back(std::move(block.insts[i]));
      origins.emplace_back(i);
    }
  }
  VEVEZ_CHECK(next == insertions.size(), "an insertion out of order or past the end of its block");
  body.replace_insts(block.id, std::move(out), origins);
}

}  // namespace vevez::ir::passes::detail
