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
#include "ir/lower/value_order.h"
#include "ir/lower/value_text.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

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

std::optional<std::string> ModuleLowerer::struct_order_refusal(const std::string& n, std::string_view use,
                                                               std::vector<std::string>& seen) const {
  if (std::find(seen.begin(), seen.end(), n) != seen.end()) return std::nullopt;
  seen.push_back(n);
  const StructFields* fields = module.structs.find(n);
  if (!fields) return "structs of unknown layout";
  std::vector<bool> cells = optional_cell_fields(n);
  for (size_t i = 0; i < fields->size(); ++i) {
    const auto& [name, f] = (*fields)[i];
    if (!has_order(f, cells[i], seen)) {
      return std::string(use) + " with fields of this type (`" + n + "." + name + "`)";
    }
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
  want_order_fn(n);
  return std::nullopt;
}

Body ModuleLowerer::struct_text_body(uint32_t id, const std::string& n) {
  IrType sp = IrType::ptr(IrType::struct_(n));
  Body b(id, struct_text_fn_name(n), IrType::str(), false);
  LocalId self = b.new_local(sp, "self", 0);
  b.params.push_back(self);
  BlockId entry = b.new_block("entry");
  // A copy: asking for the fields' text functions may add to the table.
  const StructFields fields = *module.structs.find(n);
  std::vector<bool> optional = optional_cell_fields(n);
  if (auto d = struct_decls.find(n); d != struct_decls.end() && d->second) {
    for (size_t i = 0; i < fields.size() && i < d->second->fields.size(); ++i) {
      if (d->second->fields[i].name == fields[i].first && d->second->fields[i].ty.kind == TypeExprKind::Optional) {
        optional[i] = true;
      }
    }
  }
  TextParts parts;
  parts.format = n + (fields.empty() ? " {}" : " { ");
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, f] = fields[i];
    if (i > 0) parts.format += ", ";
    parts.format += name + ": ";
    LocalId p = temp(b, IrType::ptr(f));
    b.append_inst(entry, Inst::GepField{Place::of(p), Place::of(self), n, static_cast<uint32_t>(i), f});
    append_value_text(*this, b, entry, f, optional[i], p, parts);
  }
  if (!fields.empty()) parts.format += " }";
  LocalId text = finish_text(b, entry, std::move(parts));
  b.set_terminator(entry, Terminator::Return{Operand::use(text)});
  b.compute_preds();
  return b;
}

Body ModuleLowerer::struct_order_body(uint32_t id, const std::string& n) {
  IrType sp = IrType::ptr(IrType::struct_(n));
  Body b(id, struct_order_fn_name(n), IrType::i32(), false);
  LocalId lhs = b.new_local(sp, "a", 0);
  LocalId rhs = b.new_local(sp, "b", 0);
  b.params.push_back(lhs);
  b.params.push_back(rhs);
  OrderSteps o = OrderSteps::start(b);
  // A copy: asking for the fields' order functions may add to the table.
  const StructFields fields = *module.structs.find(n);
  std::vector<bool> cells = optional_cell_fields(n);
  for (size_t i = 0; i < fields.size(); ++i) {
    const IrType& f = fields[i].second;
    auto idx = static_cast<uint32_t>(i);
    LocalId pa = o.temp(IrType::ptr(f));
    b.append_inst(o.current, Inst::GepField{Place::of(pa), Place::of(lhs), n, idx, f});
    LocalId pb = o.temp(IrType::ptr(f));
    b.append_inst(o.current, Inst::GepField{Place::of(pb), Place::of(rhs), n, idx, f});
    append_value_order(*this, o, f, cells[i], pa, pb);
  }
  o.finish();
  return b;
}

void ModuleLowerer::synthesize_struct_text_order() {
  uint32_t id = module.next_fn_id;
  for (const Body& b : module.functions) id = std::max(id, b.id + 1);
  // Making a text function may ask for others (of the structs, enums and
  // values it holds): the requests are served until none is new, each
  // round in name order, so the module does not depend on the order of requests.
  std::set<std::string> made_texts;
  std::set<std::string> made_enums;
  size_t made_values = 0;
  while (true) {
    std::vector<std::string> texts;
    for (const std::string& n : text_fns_wanted) {
      if (!made_texts.contains(n)) texts.push_back(n);
    }
    std::vector<std::string> enums_now;
    for (const std::string& e : enum_texts_wanted) {
      if (!made_enums.contains(e)) enums_now.push_back(e);
    }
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
    made_values = value_texts_wanted.size();
  }
  synthesize_orders(id);
  module.next_fn_id = std::max(module.next_fn_id, id);
}

std::string struct_text_fn_name(const std::string& n) { return "__vesk_text_" + n; }
std::string struct_order_fn_name(const std::string& n) { return "__vesk_order_" + n; }

}  // namespace vevez::ir
