#pragma once
// The one walk over what an instruction or terminator names: every local it
// mentions with the role of that occurrence, every operand, and every local
// and block for renaming. Each record's fields are bound by name once here, so
// a field added to an instruction fails to compile until its walk says what
// it is.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "ir/ids.h"
#include "ir/inst.h"
#include "ir/value.h"

namespace vevez::ir {

// What one occurrence of a local does.
enum class LocalRole : uint8_t {
  Def,          // the instruction's destination is exactly Local(x)
  DefInner,     // x is the root of a destination that is not a plain local
  StoreTarget,  // a Store's dest_ptr is exactly Local(x)
  LoadSource,   // a Load's src_ptr is exactly Local(x)
  FieldBase,    // a GepField's base is exactly Local(x)
  Dropped,      // a Drop's place is exactly Local(x)
  Read,         // every other occurrence: operands, nested places, indexes, slots
};

// Calls f(LocalId, LocalRole) once per occurrence, in field order.
template <class F>
void for_each_local(const Inst& inst, F&& f);
template <class F>
void for_each_local(const Terminator& term, F&& f);

// Calls f(place) for every place the instruction holds at its top level: its
// destination, the places its operands use and its other place fields.
template <class F>
void for_each_place(const Inst& inst, F&& f);

// Calls f(LocalId) once per mention of a local, whatever its role: by an
// instruction, a terminator, an operand or a place.
template <class T, class F>
void for_each_mention(const T& x, F&& f);

// Calls f(operand) for every operand, in field order; the mutable forms let f
// rewrite it in place.
template <class F>
void for_each_operand(const Inst& inst, F&& f);
template <class F>
void for_each_operand(Inst& inst, F&& f);
template <class F>
void for_each_operand(const Terminator& term, F&& f);
template <class F>
void for_each_operand(Terminator& term, F&& f);

// Replaces every local id x with local(x) and every block id b with block(b):
// places at any depth, index locals, generation slots, phi incomings and
// terminator targets.
template <class L, class B>
void rename(Inst& inst, L&& local, B&& block);
template <class L, class B>
void rename(Terminator& term, L&& local, B&& block);
template <class L>
void rename(Operand& op, L&& local);

namespace walk_detail {

// The fields each walk below knows of, record by record: a field added to a
// record leaves its binding here one name short, which does not compile.
// Never called.
inline void fields_known(const Inst& inst) {
  std::visit(
      [](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Inst::Assign>) {
          [[maybe_unused]] const auto& [dest, value] = r;
        } else if constexpr (std::is_same_v<T, Inst::InlineAsm>) {
          [[maybe_unused]] const auto& [dest, template_text, constraints, args, ret_ty] = r;
        } else if constexpr (std::is_same_v<T, Inst::BinOp>) {
          [[maybe_unused]] const auto& [dest, op, lhs, rhs] = r;
        } else if constexpr (std::is_same_v<T, Inst::UnaryOp>) {
          [[maybe_unused]] const auto& [dest, op, operand] = r;
        } else if constexpr (std::is_same_v<T, Inst::Call> || std::is_same_v<T, Inst::CallIndirect>) {
          [[maybe_unused]] const auto& [dest, callee, args, ret_ty] = r;
        } else if constexpr (std::is_same_v<T, Inst::Alloc> || std::is_same_v<T, Inst::StackAlloc>) {
          [[maybe_unused]] const auto& [dest, ty] = r;
        } else if constexpr (std::is_same_v<T, Inst::Store>) {
          [[maybe_unused]] const auto& [dest_ptr, value] = r;
        } else if constexpr (std::is_same_v<T, Inst::Load>) {
          [[maybe_unused]] const auto& [dest, src_ptr, ty] = r;
        } else if constexpr (std::is_same_v<T, Inst::Gep>) {
          [[maybe_unused]] const auto& [dest, base, index, elem_ty] = r;
        } else if constexpr (std::is_same_v<T, Inst::GepField>) {
          [[maybe_unused]] const auto& [dest, base, struct_name, field_idx, field_ty] = r;
        } else if constexpr (std::is_same_v<T, Inst::Cast>) {
          [[maybe_unused]] const auto& [dest, value, ty, op] = r;
        } else if constexpr (std::is_same_v<T, Inst::Phi>) {
          [[maybe_unused]] const auto& [dest, ty, incomings] = r;
        } else if constexpr (std::is_same_v<T, Inst::Move>) {
          [[maybe_unused]] const auto& [dest, src] = r;
        } else if constexpr (std::is_same_v<T, Inst::Drop>) {
          [[maybe_unused]] const auto& [place, release] = r;
        } else if constexpr (std::is_same_v<T, Inst::GenCheck>) {
          [[maybe_unused]] const auto& [saw_slot, ref_slot, ptr, var] = r;
        } else if constexpr (std::is_same_v<T, Inst::GenCapture>) {
          [[maybe_unused]] const auto& [saw_slot, ref_slot, ptr] = r;
        } else {
          static_assert(std::is_same_v<T, Inst::Nop> && std::is_empty_v<T>);
        }
      },
      inst.data);
}
inline void fields_known(const Terminator& term) {
  std::visit(
      [](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Terminator::Return>) {
          [[maybe_unused]] const auto& [value] = r;
        } else if constexpr (std::is_same_v<T, Terminator::Jump>) {
          [[maybe_unused]] const auto& [target] = r;
        } else if constexpr (std::is_same_v<T, Terminator::Branch>) {
          [[maybe_unused]] const auto& [cond, then_bb, else_bb] = r;
        } else if constexpr (std::is_same_v<T, Terminator::Switch>) {
          [[maybe_unused]] const auto& [value, cases, default_bb] = r;
        } else if constexpr (std::is_same_v<T, Terminator::TailCall>) {
          [[maybe_unused]] const auto& [callee, args] = r;
        } else {
          static_assert(std::is_same_v<T, Terminator::Unreachable> && std::is_empty_v<T>);
        }
      },
      term.data);
}

template <class F>
void read_place(const Place& p, F& f) {
  if (p.kind == PlaceKind::Index) f(p.local, LocalRole::Read);
  if (p.is_local()) {
    f(p.local, LocalRole::Read);
    return;
  }
  read_place(p.base(), f);
}
template <class F>
void read_operand(const Operand& op, F& f) {
  if (op.is_use()) read_place(op.place(), f);
}
template <class F>
void def_place(const Place& p, F& f) {
  if (p.is_local()) {
    f(p.local, LocalRole::Def);
    return;
  }
  f(p.root(), LocalRole::DefInner);
  // The locals inside the place other than its root are read.
  for (const Place* q = &p; !q->is_local(); q = &q->base()) {
    if (q->kind == PlaceKind::Index) f(q->local, LocalRole::Read);
  }
}
template <class F>
void def_place(const std::optional<Place>& p, F& f) {
  if (p) def_place(*p, f);
}
// A place that has a role of its own when it is exactly a local.
template <class F>
void exact_place(const Place& p, LocalRole role, F& f) {
  if (p.is_local()) {
    f(p.local, role);
  } else {
    read_place(p, f);
  }
}

// The operands of each record, in field order, for const and mutable walks.
template <class R, class F>
void record_operands(R& r, F&& f) {
  using T = std::remove_const_t<R>;
  if constexpr (std::is_same_v<T, Inst::Assign> || std::is_same_v<T, Inst::Store>) {
    f(r.value);
  } else if constexpr (std::is_same_v<T, Inst::InlineAsm> || std::is_same_v<T, Inst::Call> ||
                       std::is_same_v<T, Inst::CallIndirect> || std::is_same_v<T, Terminator::TailCall>) {
    for (auto& a : r.args) f(a);
  } else if constexpr (std::is_same_v<T, Inst::BinOp>) {
    f(r.lhs);
    f(r.rhs);
  } else if constexpr (std::is_same_v<T, Inst::UnaryOp>) {
    f(r.operand);
  } else if constexpr (std::is_same_v<T, Inst::Gep>) {
    f(r.index);
  } else if constexpr (std::is_same_v<T, Inst::Cast>) {
    f(r.value);
  } else if constexpr (std::is_same_v<T, Inst::Phi>) {
    for (auto& in : r.incomings) f(in.second);
  } else if constexpr (std::is_same_v<T, Inst::GenCheck> || std::is_same_v<T, Inst::GenCapture>) {
    f(r.ptr);
  } else if constexpr (std::is_same_v<T, Terminator::Return>) {
    if (r.value) f(*r.value);
  } else if constexpr (std::is_same_v<T, Terminator::Branch>) {
    f(r.cond);
  } else if constexpr (std::is_same_v<T, Terminator::Switch>) {
    f(r.value);
  } else {
    static_assert(std::is_same_v<T, Inst::Alloc> || std::is_same_v<T, Inst::StackAlloc> ||
                      std::is_same_v<T, Inst::Load> || std::is_same_v<T, Inst::GepField> ||
                      std::is_same_v<T, Inst::Move> || std::is_same_v<T, Inst::Drop> || std::is_same_v<T, Inst::Nop> ||
                      std::is_same_v<T, Terminator::Jump> || std::is_same_v<T, Terminator::Unreachable>,
                  "a record whose operands the walk does not know");
  }
}

// The place fields of each record (its destination first), for const and
// mutable walks; the places inside operands are the operands' own.
template <class R, class F>
void record_places(R& r, F&& f) {
  using T = std::remove_const_t<R>;
  if constexpr (requires { r.dest; }) {
    if constexpr (std::is_same_v<std::decay_t<decltype(r.dest)>, Place>) {
      f(r.dest);
    } else if (r.dest) {
      f(*r.dest);
    }
  }
  if constexpr (std::is_same_v<T, Inst::CallIndirect>) f(r.callee);
  if constexpr (std::is_same_v<T, Inst::Store>) f(r.dest_ptr);
  if constexpr (std::is_same_v<T, Inst::Load>) f(r.src_ptr);
  if constexpr (std::is_same_v<T, Inst::Gep> || std::is_same_v<T, Inst::GepField>) f(r.base);
  if constexpr (std::is_same_v<T, Inst::Move>) f(r.src);
  if constexpr (std::is_same_v<T, Inst::Drop>) f(r.place);
}

template <class L>
void rename_place(Place& p, L& local) {
  if (p.kind == PlaceKind::Index || p.is_local()) p.local = local(p.local);
  if (!p.is_local()) {
    // A shared inner place is copied before it is written.
    Place inner = p.base();
    rename_place(inner, local);
    p.inner.emplace(std::move(inner));
  }
}
template <class L>
void rename_operand(Operand& op, L& local) {
  if (op.is_use()) rename_place(op.place(), local);
}

}  // namespace walk_detail

template <class F>
void for_each_local(const Inst& inst, F&& f) {
  using namespace walk_detail;
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Inst::Assign> || std::is_same_v<T, Inst::InlineAsm> ||
                      std::is_same_v<T, Inst::BinOp> || std::is_same_v<T, Inst::UnaryOp> ||
                      std::is_same_v<T, Inst::Call> || std::is_same_v<T, Inst::Cast> || std::is_same_v<T, Inst::Phi>) {
          def_place(r.dest, f);
          record_operands(r, [&](const Operand& o) { read_operand(o, f); });
        } else if constexpr (std::is_same_v<T, Inst::CallIndirect>) {
          def_place(r.dest, f);
          read_place(r.callee, f);
          for (const Operand& a : r.args) read_operand(a, f);
        } else if constexpr (std::is_same_v<T, Inst::Alloc> || std::is_same_v<T, Inst::StackAlloc>) {
          def_place(r.dest, f);
        } else if constexpr (std::is_same_v<T, Inst::Store>) {
          exact_place(r.dest_ptr, LocalRole::StoreTarget, f);
          read_operand(r.value, f);
        } else if constexpr (std::is_same_v<T, Inst::Load>) {
          def_place(r.dest, f);
          exact_place(r.src_ptr, LocalRole::LoadSource, f);
        } else if constexpr (std::is_same_v<T, Inst::Gep>) {
          def_place(r.dest, f);
          read_place(r.base, f);
          read_operand(r.index, f);
        } else if constexpr (std::is_same_v<T, Inst::GepField>) {
          def_place(r.dest, f);
          exact_place(r.base, LocalRole::FieldBase, f);
        } else if constexpr (std::is_same_v<T, Inst::Move>) {
          def_place(r.dest, f);
          read_place(r.src, f);
        } else if constexpr (std::is_same_v<T, Inst::Drop>) {
          exact_place(r.place, LocalRole::Dropped, f);
        } else if constexpr (std::is_same_v<T, Inst::GenCheck> || std::is_same_v<T, Inst::GenCapture>) {
          f(r.saw_slot, LocalRole::Read);
          f(r.ref_slot, LocalRole::Read);
          read_operand(r.ptr, f);
        } else {
          static_assert(std::is_same_v<T, Inst::Nop>, "an instruction the walk does not know");
        }
      },
      inst.data);
}

template <class F>
void for_each_local(const Terminator& term, F&& f) {
  std::visit(
      [&](const auto& r) {
        walk_detail::record_operands(r, [&](const Operand& o) { walk_detail::read_operand(o, f); });
      },
      term.data);
}

template <class F>
void for_each_place(const Inst& inst, F&& f) {
  std::visit(
      [&](const auto& r) {
        walk_detail::record_places(r, f);
        walk_detail::record_operands(r, [&](const Operand& o) {
          if (o.is_use()) f(o.place());
        });
      },
      inst.data);
}

template <class T, class F>
void for_each_mention(const T& x, F&& f) {
  auto each = [&](LocalId id, LocalRole) { f(id); };
  if constexpr (std::is_same_v<T, Place>) {
    walk_detail::read_place(x, each);
  } else if constexpr (std::is_same_v<T, Operand>) {
    walk_detail::read_operand(x, each);
  } else {
    static_assert(std::is_same_v<T, Inst> || std::is_same_v<T, Terminator>);
    for_each_local(x, each);
  }
}

template <class F>
void for_each_operand(const Inst& inst, F&& f) {
  std::visit([&](const auto& r) { walk_detail::record_operands(r, f); }, inst.data);
}
template <class F>
void for_each_operand(Inst& inst, F&& f) {
  std::visit([&](auto& r) { walk_detail::record_operands(r, f); }, inst.data);
}
template <class F>
void for_each_operand(const Terminator& term, F&& f) {
  std::visit([&](const auto& r) { walk_detail::record_operands(r, f); }, term.data);
}
template <class F>
void for_each_operand(Terminator& term, F&& f) {
  std::visit([&](auto& r) { walk_detail::record_operands(r, f); }, term.data);
}

template <class L, class B>
void rename(Inst& inst, L&& local, B&& block) {
  using namespace walk_detail;
  std::visit(
      [&](auto& r) {
        using T = std::decay_t<decltype(r)>;
        record_operands(r, [&](Operand& o) { rename_operand(o, local); });
        if constexpr (std::is_same_v<T, Inst::Phi>) {
          for (auto& in : r.incomings) in.first = block(in.first);
        }
        record_places(r, [&](Place& p) { rename_place(p, local); });
        if constexpr (std::is_same_v<T, Inst::GenCheck> || std::is_same_v<T, Inst::GenCapture>) {
          r.saw_slot = local(r.saw_slot);
          r.ref_slot = local(r.ref_slot);
        }
      },
      inst.data);
}

template <class L>
void rename(Operand& op, L&& local) {
  walk_detail::rename_operand(op, local);
}

template <class L, class B>
void rename(Terminator& term, L&& local, B&& block) {
  for_each_operand(term, [&](Operand& o) { walk_detail::rename_operand(o, local); });
  std::visit(
      [&](auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Terminator::Jump>) {
          r.target = block(r.target);
        } else if constexpr (std::is_same_v<T, Terminator::Branch>) {
          r.then_bb = block(r.then_bb);
          r.else_bb = block(r.else_bb);
        } else if constexpr (std::is_same_v<T, Terminator::Switch>) {
          for (auto& c : r.cases) c.second = block(c.second);
          r.default_bb = block(r.default_bb);
        }
      },
      term.data);
}

}  // namespace vevez::ir
