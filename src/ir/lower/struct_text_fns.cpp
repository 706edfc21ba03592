// The printed form and the order of a struct, as generated functions:
// "__vesk_text_{}" (struct pointer -> owned text "Name { field: value, ... }",
// each field in its printed form, value_text.cpp) and "__vesk_order_{}" (two
// struct pointers -> negative, zero or positive, the fields compared in
// declaration order). Only the structs that a print or a sort asked for get
// them, after every other body.

#include <algorithm>
#include <string>
#include <vector>

#include "ir/lower/module_lowerer.h"
#include "ir/lower/type_map.h"
#include "ir/lower/value_text.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_user_struct_name(const std::string& n) { return n.size() < 2 || !n.starts_with("__"); }

Operand int_const(Int128 v, IrType t) { return Operand::constant(Const::int_(v), std::move(t)); }

// One-bit values are accepted next to the scalars because struct_order_body widens them before it
// compares them.
bool is_plain_scalar(const IrType& f) { return is_scalar_type(f) || f.is(IrTypeKind::I1); }

LocalId temp(Body& b, IrType t) { return b.new_local(std::move(t), std::nullopt, 0); }

}  // namespace

// Flags, per layout field, the optionals held as a pointer to a scalar. An optional whose pointee
// is a struct stays false. Layout and declaration are matched by position and then by name, so a
// field whose names differ stays false. An unknown struct gives an empty vector, and a struct
// without a declaration gives all false, so callers can index by layout field.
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

// Walks the struct and the structs nested in it, depth first, and returns the first reason it
// cannot be ordered, or nullopt. On success `seen` holds each struct visited once, which
// want_struct_order uses as its list of functions to make.
std::optional<std::string> ModuleLowerer::struct_order_refusal(const std::string& n, std::string_view use,
                                                               std::vector<std::string>& seen) const {
  // A struct already listed has passed or is still being walked further up, since a refusal ends
  // the whole walk. This also stops recursion on a repeated name.
  if (std::find(seen.begin(), seen.end(), n) != seen.end()) return std::nullopt;
  seen.push_back(n);
  const StructFields* fields = module.structs.find(n);
  if (!fields) return "structs of unknown layout";
  std::vector<bool> cells = optional_cell_fields(n);
  for (size_t i = 0; i < fields->size(); ++i) {
    const auto& [name, f] = (*fields)[i];
    // With use "sorting", struct P and field f this reads "sorting with fields of this type
    // (`P.f`)".
    std::string refusal = std::string(use) + " with fields of this type (`" + n + "." + name + "`)";
    if (cells[i]) return refusal;
    if (is_plain_scalar(f) || f == IrType::str()) continue;
    if (f.is(IrTypeKind::Struct) && is_user_struct_name(f.name)) {
      if (auto inner = struct_order_refusal(f.name, use, seen)) return inner;
      continue;
    }
    return refusal;
  }
  return std::nullopt;
}

void ModuleLowerer::want_struct_text(const std::string& n) {
  note_write();
  // The structs its fields hold ask for their own while it is made.
  if (module.structs.contains(n)) text_fns_wanted.insert(n);
}

std::optional<std::string> ModuleLowerer::want_struct_order(const std::string& n, std::string_view use) {
  note_write();
  std::vector<std::string> seen;
  if (auto refusal = struct_order_refusal(n, use, seen)) return refusal;
  // Recorded only once the whole walk has succeeded, so a refusal leaves no partial request. If A
  // holds B, both are queued, since the body made for A calls B's order function by name.
  for (const std::string& s : seen) order_fns_wanted.insert(s);
  return std::nullopt;
}

// Builds the format string and the value parts side by side, field by field, then has finish_text
// turn them into the returned text. The struct must have a layout in the module.
Body ModuleLowerer::struct_text_body(uint32_t id, const std::string& n) {
  IrType sp = IrType::ptr(IrType::struct_(n));
  Body b(id, struct_text_fn_name(n), IrType::str(), false);
  LocalId self = b.new_local(sp, "self", 0);
  b.params.push_back(self);
  BlockId entry = b.new_block("entry");
  // A copy: asking for the fields' text functions may add to the table.
  const StructFields fields = *module.structs.find(n);
  std::vector<bool> optional = optional_cell_fields(n);
  // Printing needs to know about each optional field, not just those pointing to scalars, so the
  // flags are widened here to whatever the declaration marks optional.
  if (auto d = struct_decls.find(n); d != struct_decls.end() && d->second) {
    for (size_t i = 0; i < fields.size() && i < d->second->fields.size(); ++i) {
      if (d->second->fields[i].name == fields[i].first && d->second->fields[i].ty.kind == TypeExprKind::Optional) {
        optional[i] = true;
      }
    }
  }
  TextParts parts;
  // A struct P with x and y gives "P { x: ", then ", y: " and the closing " }", with the values'
  // parts in between. Without fields it is just "P {}".
  parts.format = n + (fields.empty() ? " {}" : " { ");
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, f] = fields[i];
    if (i > 0) parts.format += ", ";
    parts.format += name + ": ";
    LocalId p = temp(b, IrType::ptr(f));
    b.append_inst(entry, Inst::GepField{Place::of(p), Place::of(self), n, static_cast<uint32_t>(i), f});
    // Receives the field's address rather than its loaded value. The label must already be in the
    // format, because this call adds to the same parts.
    append_value_text(*this, b, entry, f, optional[i], p, parts);
  }
  if (!fields.empty()) parts.format += " }";
  LocalId text = finish_text(b, entry, std::move(parts));
  b.set_terminator(entry, Terminator::Return{Operand::use(text)});
  b.compute_preds();
  return b;
}

// Emits a chain of blocks that leaves at the first differing field. For {1, 5} against {1, 3} the
// first field falls through both tests, and the second fails Lt, passes Gt and returns 1.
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
    // The operands are copied here because the Gt test below uses them again and moves them.
    b.append_inst(current, Inst::BinOp{Place::of(lt), IrBinOp::Lt, x, y});
    BlockId not_less = b.new_block("order_not_less");
    b.set_terminator(current, Terminator::Branch{Operand::use(lt), less, not_less});
    current = not_less;
    LocalId gt = temp(b, IrType::i1());
    b.append_inst(current, Inst::BinOp{Place::of(gt), IrBinOp::Gt, std::move(x), std::move(y)});
    BlockId next = b.new_block("order_next");
    b.set_terminator(current, Terminator::Branch{Operand::use(gt), greater, next});
    // Later instructions must land in the new open block, as the old one now has its terminator. A
    // pair for which neither test holds counts as equal.
    current = next;
  };
  // A reference is enough here, unlike in struct_text_body: this method is const and requests no
  // further functions.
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
        // Order functions take struct pointers, so the field addresses are passed as they are,
        // while strings are loaded first.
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
      // Only the sign of the result matters: -1 is below 0 and branches to `less`, and 0 moves on
      // to the next field.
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
      // Read as a signed bit, true would be -1 and sort below false.
      b.append_inst(current, Inst::Cast{Place::of(wa), Operand::use(va), IrType::i32()});
      LocalId wb = temp(b, IrType::i32());
      b.append_inst(current, Inst::Cast{Place::of(wb), Operand::use(vb), IrType::i32()});
      va = wa;
      vb = wb;
    }
    compare(Operand::use(va), Operand::use(vb));
  }
  // Reached when no field differed. A struct without fields returns 0 straight from the entry
  // block.
  b.set_terminator(current, Terminator::Return{int_const(0, IrType::i32())});
  b.compute_preds();
  return b;
}

void ModuleLowerer::synthesize_struct_text_order() {
  uint32_t id = module.next_fn_id;
  // Starts past the ids in use: with a counter of 7 and a highest id of 9, the first new function
  // gets 10.
  for (const Body& b : module.functions) id = std::max(id, b.id + 1);
  // Making a text function may ask for others (of the structs, enums and
  // values it holds): the requests are served until none is new, each
  // round in name order, so the module does not depend on the order of requests.
  std::set<std::string> made_texts;
  std::set<std::string> made_enums;
  size_t made_values = 0;
  while (true) {
    // The names are collected before any body is made, since making one can add to the wanted set.
    // Those additions wait for the next round.
    std::vector<std::string> texts;
    for (const std::string& n : text_fns_wanted) {
      if (!made_texts.contains(n)) texts.push_back(n);
    }
    std::vector<std::string> enums_now;
    for (const std::string& e : enum_texts_wanted) {
      if (!made_enums.contains(e)) enums_now.push_back(e);
    }
    // If only A is asked for and it holds B, round one makes A and requests B, round two makes B,
    // and round three stops here.
    if (texts.empty() && enums_now.empty() && made_values == value_texts_wanted.size()) break;
    for (const std::string& n : texts) {
      made_texts.insert(n);
      module.functions.push_back(struct_text_body(id++, n));
    }
    for (const std::string& e : enums_now) {
      made_enums.insert(e);
      module.functions.push_back(enum_text_body(id++, e));
    }
    synthesize_value_texts(id);
    // Read after the call, so entries it added itself count as served. Growth caused by a later
    // text body makes the sizes differ and forces another round.
    made_values = value_texts_wanted.size();
  }
  // One pass is enough, because want_struct_order has already queued the nested structs.
  for (const std::string& n : order_fns_wanted) module.functions.push_back(struct_order_body(id++, n));
  module.next_fn_id = std::max(module.next_fn_id, id);
}

// Bodies and their callers are linked by these names alone, so both sides must build them here.
std::string struct_text_fn_name(const std::string& n) { return "__vesk_text_" + n; }
std::string struct_order_fn_name(const std::string& n) { return "__vesk_order_" + n; }

}  // namespace vevez::ir
