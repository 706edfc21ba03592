// The printed form and the order of a struct, as generated functions:
// "__vesk_text_{}" (struct pointer -> owned text "Name { field: value, ... }",
// strings quoted and arrays in their printed form, as array elements print)
// and "__vesk_order_{}" (two struct pointers -> negative, zero or positive,
// the fields compared in declaration order). Only the structs that a print or
// a sort asked for get them, after every other body.

#include <algorithm>
#include <string>
#include <vector>

#include "ir/lower/module_lowerer.h"
#include "ir/lower/type_map.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_user_struct_name(const std::string& n) { return n.size() < 2 || !n.starts_with("__"); }

Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

Operand int_const(Int128 v, IrType t) { return Operand::constant(Const::int_(v), std::move(t)); }

// A scalar array field: its element kind and nesting depth.
std::optional<std::pair<int32_t, int32_t>> scalar_array_shape(const IrType& f) {
  if (!f.is(IrTypeKind::Ptr) || f == IrType::str()) return std::nullopt;
  IrType e = f.pointee();
  int32_t depth = 0;
  while (e.is(IrTypeKind::Ptr) && e != IrType::str()) {
    ++depth;
    e = e.pointee();
  }
  std::optional<int32_t> kind = array_print_kind(e);
  if (!kind) return std::nullopt;
  return std::make_pair(*kind, depth);
}

std::optional<std::string> struct_array_elem(const IrType& f) {
  if (!f.is(IrTypeKind::Array) || f.len || !f.elem().is(IrTypeKind::Struct)) return std::nullopt;
  if (!is_user_struct_name(f.elem().name)) return std::nullopt;
  return f.elem().name;
}

bool is_plain_scalar(const IrType& f) { return is_scalar_type(f) || f.is(IrTypeKind::I1); }

LocalId temp(Body& b, IrType t) { return b.new_local(std::move(t), std::nullopt, 0); }

}  // namespace

std::vector<bool> ModuleLowerer::optional_cell_fields(const std::string& n) const {
  const StructFields* fields = module.structs.find(n);
  std::vector<bool> cells(fields ? fields->size() : 0, false);
  auto d = struct_decls.find(n);
  if (!fields || d == struct_decls.end() || !d->second) return cells;
  for (size_t i = 0; i < fields->size() && i < d->second->fields.size(); ++i) {
    const IrType& f = (*fields)[i].second;
    cells[i] = d->second->fields[i].name == (*fields)[i].first &&
               d->second->fields[i].ty.kind == TypeExprKind::Optional && f.is(IrTypeKind::Ptr) &&
               is_scalar_type(f.pointee());
  }
  return cells;
}

std::optional<std::string> ModuleLowerer::struct_value_refusal(const std::string& n, bool order,
                                                               std::vector<std::string>& seen) const {
  if (std::find(seen.begin(), seen.end(), n) != seen.end()) return std::nullopt;
  seen.push_back(n);
  const StructFields* fields = module.structs.find(n);
  if (!fields) return "structs of unknown layout";
  std::vector<bool> cells = optional_cell_fields(n);
  const char* what =
      order ? "sorting arrays of structs with fields of this type (`" : "printing structs with fields of this type (`";
  for (size_t i = 0; i < fields->size(); ++i) {
    const auto& [name, f] = (*fields)[i];
    std::string refusal = std::string(what) + n + "." + name + "`)";
    if (cells[i]) return refusal;
    if (is_plain_scalar(f) || f == IrType::str()) continue;
    if (f.is(IrTypeKind::Struct) && is_user_struct_name(f.name)) {
      if (auto inner = struct_value_refusal(f.name, order, seen)) return inner;
      continue;
    }
    if (!order && scalar_array_shape(f)) continue;
    if (std::optional<std::string> e = !order ? struct_array_elem(f) : std::nullopt) {
      if (auto inner = struct_value_refusal(*e, order, seen)) return inner;
      continue;
    }
    return refusal;
  }
  return std::nullopt;
}

std::optional<std::string> ModuleLowerer::want_struct_text(const std::string& n) {
  std::vector<std::string> seen;
  if (auto refusal = struct_value_refusal(n, false, seen)) return refusal;
  // The nested structs print through their own text functions.
  for (const std::string& s : seen) text_fns_wanted.insert(s);
  return std::nullopt;
}

std::optional<std::string> ModuleLowerer::want_struct_order(const std::string& n) {
  std::vector<std::string> seen;
  if (auto refusal = struct_value_refusal(n, true, seen)) return refusal;
  for (const std::string& s : seen) order_fns_wanted.insert(s);
  return std::nullopt;
}

Body ModuleLowerer::struct_text_body(uint32_t id, const std::string& n) const {
  IrType sp = IrType::ptr(IrType::struct_(n));
  Body b(id, struct_text_fn_name(n), IrType::str(), false);
  LocalId self = b.new_local(sp, "self", 0);
  b.params.push_back(self);
  BlockId entry = b.new_block("entry");
  auto emit = [&](Inst i) { b.append_inst(entry, std::move(i)); };
  const StructFields& fields = *module.structs.find(n);
  std::string format = n + (fields.empty() ? " {}" : " { ");
  std::vector<Operand> values;
  std::vector<LocalId> owned;
  auto owned_call = [&](SharedText callee, std::vector<Operand> args) {
    LocalId t = temp(b, IrType::str());
    emit(Inst::Call{Place::of(t), std::move(callee), std::move(args), IrType::str()});
    owned.push_back(t);
    values.push_back(Operand::use(t));
    format += "%s";
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, f] = fields[i];
    if (i > 0) format += ", ";
    format += name + ": ";
    LocalId p = temp(b, IrType::ptr(f));
    emit(Inst::GepField{Place::of(p), Place::of(self), n, static_cast<uint32_t>(i), f});
    if (f.is(IrTypeKind::Struct)) {
      owned_call(struct_text_fn_name(f.name), {Operand::use(p)});
      continue;
    }
    LocalId v = temp(b, f);
    emit(Inst::Load{Place::of(v), Place::of(p), f});
    if (f == IrType::str()) {
      owned_call(RuntimeFn::StrQuote, {Operand::use(v)});
    } else if (std::optional<std::string> e = struct_array_elem(f)) {
      owned_call(RuntimeFn::StructArrayToS, {Operand::use(v), fun_ptr(struct_text_fn_name(*e))});
    } else if (auto shape = scalar_array_shape(f)) {
      owned_call(RuntimeFn::ArrayToS,
                 {Operand::use(v), int_const(shape->first, IrType::i32()), int_const(shape->second, IrType::i32())});
    } else if (f.is(IrTypeKind::I1)) {
      LocalId w = temp(b, IrType::i64());
      emit(Inst::Cast{Place::of(w), Operand::use(v), IrType::i64()});
      owned_call(RuntimeFn::BToS, {Operand::use(w)});
    } else if (f.is(IrTypeKind::I128) || f.is(IrTypeKind::U128)) {
      owned_call(f.is(IrTypeKind::I128) ? RuntimeFn::I128ToS : RuntimeFn::U128ToS, {Operand::use(v)});
    } else if (f.is(IrTypeKind::I8) || f.is(IrTypeKind::I16) || f.is(IrTypeKind::U8) || f.is(IrTypeKind::U16)) {
      LocalId w = temp(b, IrType::i32());
      emit(Inst::Cast{Place::of(w), Operand::use(v), IrType::i32()});
      values.push_back(Operand::use(w));
      format += "%d";
    } else if (f.is(IrTypeKind::F32)) {
      LocalId w = temp(b, IrType::f64());
      emit(Inst::Cast{Place::of(w), Operand::use(v), IrType::f64()});
      values.push_back(Operand::use(w));
      format += "%g";
    } else {
      values.push_back(Operand::use(v));
      format += f.is(IrTypeKind::I64)   ? "%lld"
                : f.is(IrTypeKind::U64) ? "%llu"
                : f.is(IrTypeKind::U32) ? "%u"
                : f.is(IrTypeKind::F64) ? "%g"
                                        : "%d";
    }
  }
  if (!fields.empty()) format += " }";
  // Measured, then formatted into an owned buffer of that size.
  Operand fmt = Operand::constant(Const::str(std::move(format)), IrType::str());
  std::vector<Operand> measure{Operand::constant(Const::null(), IrType::str()), int_const(0, IrType::i64()), fmt};
  for (const Operand& v : values) measure.push_back(v);
  LocalId len = temp(b, IrType::i32());
  emit(Inst::Call{Place::of(len), RuntimeFn::CSnprintf, std::move(measure), IrType::i32()});
  LocalId text = temp(b, IrType::str());
  emit(Inst::Call{Place::of(text), RuntimeFn::TextBuffer, {Operand::use(len)}, IrType::str()});
  LocalId wide = temp(b, IrType::i64());
  emit(Inst::Cast{Place::of(wide), Operand::use(len), IrType::i64()});
  LocalId size = temp(b, IrType::i64());
  emit(Inst::BinOp{Place::of(size), IrBinOp::Add, Operand::use(wide), int_const(1, IrType::i64())});
  std::vector<Operand> args{Operand::use(text), Operand::use(size), std::move(fmt)};
  for (Operand& v : values) args.push_back(std::move(v));
  emit(Inst::Call{std::nullopt, RuntimeFn::CSnprintf, std::move(args), IrType::void_()});
  for (LocalId t : owned) emit(Inst::Call{std::nullopt, RuntimeFn::CFree, {Operand::use(t)}, IrType::void_()});
  b.set_terminator(entry, Terminator::Return{Operand::use(text)});
  b.compute_preds();
  return b;
}

Body ModuleLowerer::struct_order_body(uint32_t id, const std::string& n) const {
  IrType sp = IrType::ptr(IrType::struct_(n));
  Body b(id, struct_order_fn_name(n), IrType::i32(), false);
  LocalId lhs = b.new_local(sp, "a", 0);
  LocalId rhs = b.new_local(sp, "b", 0);
  b.params.push_back(lhs);
  b.params.push_back(rhs);
  BlockId current = b.new_block("entry");
  BlockId less = b.new_block("order_less");
  b.set_terminator(less, Terminator::Return{int_const(-1, IrType::i32())});
  BlockId greater = b.new_block("order_greater");
  b.set_terminator(greater, Terminator::Return{int_const(1, IrType::i32())});
  // lhs < rhs goes to `less`, lhs > rhs to `greater`, equal to the next field.
  auto compare = [&](Operand x, Operand y) {
    LocalId lt = temp(b, IrType::i1());
    b.append_inst(current, Inst::BinOp{Place::of(lt), IrBinOp::Lt, x, y});
    BlockId not_less = b.new_block("order_not_less");
    b.set_terminator(current, Terminator::Branch{Operand::use(lt), less, not_less});
    current = not_less;
    LocalId gt = temp(b, IrType::i1());
    b.append_inst(current, Inst::BinOp{Place::of(gt), IrBinOp::Gt, std::move(x), std::move(y)});
    BlockId next = b.new_block("order_next");
    b.set_terminator(current, Terminator::Branch{Operand::use(gt), greater, next});
    current = next;
  };
  const StructFields& fields = *module.structs.find(n);
  for (size_t i = 0; i < fields.size(); ++i) {
    const IrType& f = fields[i].second;
    auto idx = static_cast<uint32_t>(i);
    LocalId pa = temp(b, IrType::ptr(f));
    b.append_inst(current, Inst::GepField{Place::of(pa), Place::of(lhs), n, idx, f});
    LocalId pb = temp(b, IrType::ptr(f));
    b.append_inst(current, Inst::GepField{Place::of(pb), Place::of(rhs), n, idx, f});
    if (f.is(IrTypeKind::Struct) || f == IrType::str()) {
      // A nested struct by its own order, a string by its bytes (null first).
      std::vector<Operand> args;
      SharedText callee = f.is(IrTypeKind::Struct) ? SharedText(struct_order_fn_name(f.name)) : RuntimeFn::StrOrder;
      if (f.is(IrTypeKind::Struct)) {
        args = {Operand::use(pa), Operand::use(pb)};
      } else {
        LocalId sa = temp(b, f);
        b.append_inst(current, Inst::Load{Place::of(sa), Place::of(pa), f});
        LocalId sb = temp(b, f);
        b.append_inst(current, Inst::Load{Place::of(sb), Place::of(pb), f});
        args = {Operand::use(sa), Operand::use(sb)};
      }
      LocalId c = temp(b, IrType::i32());
      b.append_inst(current, Inst::Call{Place::of(c), std::move(callee), std::move(args), IrType::i32()});
      compare(Operand::use(c), int_const(0, IrType::i32()));
      continue;
    }
    LocalId va = temp(b, f);
    b.append_inst(current, Inst::Load{Place::of(va), Place::of(pa), f});
    LocalId vb = temp(b, f);
    b.append_inst(current, Inst::Load{Place::of(vb), Place::of(pb), f});
    if (f.is(IrTypeKind::I1)) {
      // false before true, which a signed compare of one bit would turn round.
      LocalId wa = temp(b, IrType::i32());
      b.append_inst(current, Inst::Cast{Place::of(wa), Operand::use(va), IrType::i32()});
      LocalId wb = temp(b, IrType::i32());
      b.append_inst(current, Inst::Cast{Place::of(wb), Operand::use(vb), IrType::i32()});
      va = wa;
      vb = wb;
    }
    compare(Operand::use(va), Operand::use(vb));
  }
  b.set_terminator(current, Terminator::Return{int_const(0, IrType::i32())});
  b.compute_preds();
  return b;
}

void ModuleLowerer::synthesize_struct_text_order() {
  uint32_t id = module.next_fn_id;
  for (const Body& b : module.functions) id = std::max(id, b.id + 1);
  // Name order, so that the module does not depend on the order of requests.
  for (const std::string& n : text_fns_wanted) module.functions.push_back(struct_text_body(id++, n));
  for (const std::string& n : order_fns_wanted) module.functions.push_back(struct_order_body(id++, n));
  module.next_fn_id = std::max(module.next_fn_id, id);
}

std::string struct_text_fn_name(const std::string& n) { return "__vesk_text_" + n; }
std::string struct_order_fn_name(const std::string& n) { return "__vesk_order_" + n; }

}  // namespace vevez::ir
