/*
 * Breaks an instruction into operands and places, peels each place down to its root local, and
 * hands the locals to a callback. Destinations and reads are reported alike, so a caller cannot
 * tell them apart. The callback travels by reference, so state it holds adds up over the walk.
 */
#pragma once

// Every local an instruction or a terminator names, once per mention: the
// walks the drop passes share when they only ask "is this local mentioned".

#include <type_traits>
#include <variant>

#include "ir/inst.h"

namespace vevez::ir::passes::detail {

template <class F>
void place_mentions(const Place& p, F&& f) {
  // An index step keeps its index in `local` and its base is still to be walked: `a[i]` gives i,
  // then a, and `a[a]` gives a twice.
  if (p.kind == PlaceKind::Index) f(p.local);
  if (p.is_local()) {
    f(p.local);
    return;
  }
  place_mentions(p.base(), f);
}

template <class F>
void operand_mentions(const Operand& op, F&& f) {
  if (op.is_use()) place_mentions(op.place(), f);
}

template <class F>
void each_mention(const Inst& inst, F&& f) {
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        auto pl = [&](const Place& p) { place_mentions(p, f); };
        auto op = [&](const Operand& o) { operand_mentions(o, f); };
        if constexpr (std::is_same_v<T, Inst::GenCheck> || std::is_same_v<T, Inst::GenCapture>) {
          f(r.saw_slot);
          f(r.ref_slot);
          op(r.ptr);
        } else if constexpr (!std::is_same_v<T, Inst::Nop>) {
          // Fields are picked by name at compile time: an operand field under a name not probed
          // here still compiles, but its locals go unreported.
          if constexpr (requires { r.dest; }) {
            if constexpr (std::is_same_v<std::decay_t<decltype(r.dest)>, Place>) {
              pl(r.dest);
            } else {
              if (r.dest) pl(*r.dest);
            }
          }
          if constexpr (requires { r.value; }) op(r.value);
          if constexpr (requires { r.lhs; }) op(r.lhs), op(r.rhs);
          if constexpr (requires { r.operand; }) op(r.operand);
          if constexpr (requires { r.args; }) {
            for (const Operand& a : r.args) op(a);
          }
          // A direct call's callee is a function name without `kind`, so this picks out callees
          // that are places.
          if constexpr (requires { r.callee.kind; }) pl(r.callee);
          if constexpr (requires { r.dest_ptr; }) pl(r.dest_ptr);
          if constexpr (requires { r.src_ptr; }) pl(r.src_ptr);
          if constexpr (requires { r.base; }) pl(r.base);
          if constexpr (requires { r.index; }) op(r.index);
          if constexpr (requires { r.incomings; }) {
            for (const auto& in : r.incomings) op(in.second);
          }
          if constexpr (requires { r.src; }) pl(r.src);
          if constexpr (requires { r.place; }) pl(r.place);
        }
      },
      inst.data);
}

}  // namespace vevez::ir::passes::detail
