// Variables: slots in the entry block, block scopes, reads and places.

#include <functional>
#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/walk.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

void FnLowerer::bind(const std::string& name, LocalId id) {
  // One lookup both finds what the name hid and binds it.
  auto [it, inserted] = var_slots_.try_emplace(name, id);
  if (!scopes_.empty()) {
    std::optional<LocalId> previous;
    if (!inserted) previous = it->second;
    auto& frame = scopes_.back();
    // A block that declares one name usually declares a few.
    if (frame.capacity() == 0) frame.reserve(4);
    frame.emplace_back(name, previous);
  }
  it->second = id;
}

void FnLowerer::push_scope() {
  // Blocks nest a few deep: the stack is sized once rather than at each level.
  if (scopes_.capacity() == 0) scopes_.reserve(8);
  scopes_.emplace_back();
}

void FnLowerer::pop_scope() {
  VEVEZ_CHECK(!scopes_.empty(), "scope stack underflow");
  auto& frame = scopes_.back();
  // Undo in reverse, so that a name declared twice in one block gets back what
  // it named before the block.
  for (auto it = frame.rbegin(); it != frame.rend(); ++it) {
    if (it->second) {
      var_slots_[it->first] = *it->second;
    } else {
      var_slots_.erase(it->first);
    }
  }
  scopes_.pop_back();
}

bool FnLowerer::is_param(LocalId id) const { return param_locals_.contains(id.index); }

bool FnLowerer::check_value_type(const IrType& ty, Span span) {
  // Arrays, raw pointers and processes; structs by value or reference,
  // results, and optional scalars (which the array test covers too: an
  // optional's annotation is refused or let in before this).
  if (is_array_lowering_value_type(ty)) return true;
  if (user_struct_of(ty) || ty == result_ptr_type()) return true;
  if (ty.is(IrTypeKind::Ptr) && is_scalar_type(ty.pointee())) return true;
  if (ty.is(IrTypeKind::Ptr) && ty != IrType::str()) {
    const IrType& p = ty.pointee();
    if (p.is(IrTypeKind::Struct) && (p.name == "__Closure" || p.name == kTask || p.name == kChan || p.name == kJson ||
                                     is_map_type(ty) || p.name == kEnum || p.name == kResult || p.name == kAny)) {
      return true;
    } else if (p.is(IrTypeKind::Struct)) {
      unsupported(p.name.starts_with("__") ? "runtime objects (maps, results, tasks, channels)" : "struct references",
                  span);
    } else {
      unsupported("arrays, optional values and pointers", span);
    }
    return false;
  }
  if (is_any_type(ty)) return true;
  if (ty.is(IrTypeKind::Struct) || ty.is(IrTypeKind::Array) || ty.is(IrTypeKind::Fun)) {
    unsupported("values of struct, array and function types", span);
    return false;
  }
  return true;
}

LocalId FnLowerer::declare_var(const std::string& name, IrType ty, uint8_t is_var) {
  LocalId slot = body_.new_local(IrType::ptr(ty), name + "_ptr", is_var);
  body_.local(slot).span = current_span_;
  bind(name, slot);
  if (!check_value_type(ty, span_or_empty())) return slot;
  body_.push_inst(BlockId{0}, Inst::StackAlloc{Place::of(slot), std::move(ty)}, current_span_);
  return slot;
}

std::optional<LocalId> FnLowerer::resolve_var_slot(const std::string& name) {
  auto it = var_slots_.find(name);
  if (it != var_slots_.end()) return it->second;
  auto g = module_.global_types.find(name);
  if (g == module_.global_types.end()) return std::nullopt;
  // The global's address, taken once per function in the entry block. The
  // binding belongs to the whole function, not to the block that used it first.
  LocalId slot = body_.new_local(IrType::ptr(g->second), name + "_global", 0);
  if (g->second.is(IrTypeKind::Struct)) {
    // A struct global begins with its 16-byte generation header.
    LocalId base = new_temp(IrType::str());
    append_entry(Inst::Assign{Place::of(base), Operand::constant(Const::global_ptr(name), IrType::str())});
    append_entry(
        Inst::Gep{Place::of(slot), Place::of(base), Operand::constant(Const::int_(16), IrType::i64()), IrType::i8()});
  } else {
    append_entry(Inst::Assign{Place::of(slot), Operand::constant(Const::global_ptr(name), IrType::str())});
  }
  var_slots_[name] = slot;
  return slot;
}

Operand FnLowerer::read_local(LocalId x) {
  const IrType& t = body_.local(x).ty;
  if (is_param(x) && !inout_params_.contains(x.index)) return Operand::use(x);
  if (!t.is(IrTypeKind::Ptr)) return Operand::use(x);
  IrType p = t.pointee();
  if (p.is(IrTypeKind::Void) || p.is(IrTypeKind::Struct)) return Operand::use(x);
  LocalId tmp = new_temp(p);
  push(Inst::Load{Place::of(tmp), Place::of(x), std::move(p)});
  if (no_bounds_check_.contains(x.index)) {
    no_bounds_check_.insert(tmp.index);
    body_.address_taken.push_back(tmp);
  }
  return Operand::use(tmp);
}

Operand FnLowerer::load_through_ptr(const Place& p) {
  if (!p.is_local()) return Operand::use(p);
  const IrType& t = body_.local(p.local).ty;
  if (!t.is(IrTypeKind::Ptr)) return Operand::use(p);
  IrType pointee = t.pointee();
  LocalId tmp = new_temp(pointee);
  push(Inst::Load{Place::of(tmp), p, std::move(pointee)});
  return Operand::use(tmp);
}

Place FnLowerer::lower_place(const Expr& e) {
  if (const IdentExpr* id = e.get_if<IdentExpr>()) {
    if (std::optional<LocalId> slot = resolve_var_slot(id->name)) {
      // A plain parameter holds a value, not an address; the written ones got
      // a slot on entry from the scan of the body.
      if (is_param(*slot) && !inout_params_.contains(slot->index)) {
        unsupported("writes to this parameter", e.span);
        return Place::of(new_temp(IrType::ptr(IrType::i32())));
      }
      return Place::of(*slot);
    }
    unsupported("assignments to names that are not local variables", e.span);
    return Place::of(new_temp(IrType::ptr(IrType::i32())));
  }
  if (const FieldExpr* f = e.get_if<FieldExpr>()) return lower_field_place(*f);
  if (const IndexExpr* ix = e.get_if<IndexExpr>()) {
    return lower_index_place(*ix);
  } else {
    unsupported("assignments to this kind of target", e.span);
  }
  return Place::of(new_temp(IrType::ptr(IrType::i32())));
}

}  // namespace vevez::ir
