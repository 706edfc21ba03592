// Enums with payloads at module level: their variants and payload types,
// the boxes that hold payloads a record owns (structs, arrays, maps,
// optionals, any-values, other enums), and the printed form of their records,
// "Variant(payload)" ("Variant" without a payload); and the copies of values
// of any kind that a holder (a box, a map entry, an array slot) owns.

#include <string>
#include <utility>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/type_map.h"
#include "ir/lower/value_text.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"

namespace vevez::ir {

namespace {

Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

Operand int_const(Int128 v, IrType t) { return Operand::constant(Const::int_(v), std::move(t)); }

bool is_array_ir(const IrType& t) {
  if (t.is(IrTypeKind::Array)) return !t.len.has_value();
  return t.is(IrTypeKind::Ptr) && t != IrType::str() && !t.pointee().is(IrTypeKind::Struct) &&
         !t.pointee().is(IrTypeKind::Void) && !t.pointee().is(IrTypeKind::Fun);
}

}  // namespace

IrType enum_ptr_type() { return IrType::ptr(IrType::struct_(std::string(kEnum))); }

void ModuleLowerer::register_enum(const std::string& name, bool replace) {
  if (!replace && enums.contains(name)) return;
  // The variants and payload types as the declaring module's check resolved
  // them: its own declaration stands before an import's of the same name.
  const vevez::EnumInfo* checked = facts.enums().find(name);
  if (!checked) {
    fail("enums no check has seen", Span{});
    return;
  }
  EnumInfo info;
  std::vector<std::string> names;
  auto& payloads = enum_payloads[name];
  auto& optional = optional_payloads[name];
  payloads.clear();
  optional.clear();
  for (size_t i = 0; i < checked->variants.size(); ++i) {
    const auto& [variant, payload] = checked->variants.at_position(i);
    uint8_t kind = 0;
    if (payload) {
      kind = payload->is(Type::String) ? 2 : 1;
      info.has_payload = true;
      payloads[variant] = lower_type(*payload);
      if (payload->is(Type::Optional)) optional.insert(variant);
    }
    info.variants[variant] = EnumVariantInfo{i, kind};
    names.push_back(variant);
  }
  if (!enums.contains(name)) enum_order.push_back(name);
  enums[name] = std::move(info);
  enum_variant_names[name] = std::move(names);
}

std::optional<std::string> ModuleLowerer::payload_box(const std::string& enum_name, const std::string& variant) {
  auto e = enum_payloads.find(enum_name);
  if (e == enum_payloads.end()) return std::nullopt;
  auto v = e->second.find(variant);
  if (v == e->second.end()) return std::nullopt;
  // An embedded struct stays a struct here: the box holds it by value.
  IrType t = resolve_named_type(v->second);
  if (is_scalar_type(t) || t == IrType::str() || is_json_type(t) || t.is(IrTypeKind::Void)) return std::nullopt;
  auto o = optional_payloads.find(enum_name);
  bool optional = o != optional_payloads.end() && o->second.contains(variant);
  std::string name = box_struct_name(t, optional);
  ensure_box(name);
  return name;
}

bool ModuleLowerer::ensure_box(const std::string& name) {
  if (module.structs.contains(name)) return true;
  std::optional<BoxedValue> value = boxed_value_of(name);
  if (!value) return false;
  note_write();
  StructFields fields;
  fields.emplace_back(std::string(kBoxField), value->ty);
  module.structs.insert(name, std::move(fields));
  // What the generated functions read of a declaration: the field's name and
  // whether it was written as an array or an optional.
  StructDecl& d = box_decls.emplace_back();
  d.name = name;
  StructField f;
  f.name = std::string(kBoxField);
  if (value->optional) {
    f.ty.kind = TypeExprKind::Optional;
    TypeExpr inner;
    inner.kind = TypeExprKind::Named;
    inner.name = std::string(kBoxField);
    f.ty.args = CompactList<TypeExpr>(std::vector<TypeExpr>{std::move(inner)});
  } else if (is_array_ir(value->ty)) {
    // As deep as the array is written (`int[][]` owns its rows).
    TypeExpr te;
    te.kind = TypeExprKind::Named;
    te.name = std::string(kBoxField);
    for (const IrType* t = &value->ty; is_array_ir(*t); t = t->is(IrTypeKind::Array) ? &t->elem() : &t->pointee()) {
      TypeExpr outer;
      outer.kind = TypeExprKind::Array;
      outer.args = CompactList<TypeExpr>(std::vector<TypeExpr>{std::move(te)});
      te = std::move(outer);
    }
    f.ty = std::move(te);
  } else {
    f.ty.kind = TypeExprKind::Named;
    f.ty.name = std::string(kBoxField);
  }
  d.fields.push_back(std::move(f));
  struct_decls[name] = &d;
  return true;
}

std::string ModuleLowerer::want_enum_text(const std::string& enum_name) {
  note_write();
  enum_texts_wanted.insert(enum_name);
  return "__vesk_enum_text_" + enum_name;
}

Body ModuleLowerer::enum_text_body(uint32_t id, const std::string& en) {
  const IrType rec = enum_ptr_type();
  Body b(id, "__vesk_enum_text_" + en, IrType::str(), false);
  LocalId self = b.new_local(rec, "self", 0);
  b.params.push_back(self);
  BlockId current = b.new_block("entry");
  LocalId tag = b.new_local(IrType::i32(), std::nullopt, 0);
  b.append_inst(current, Inst::Call{Place::of(tag), RuntimeFn::EnumTag, {Operand::use(self)}, IrType::i32()});
  const std::vector<std::string> names = enum_variant_names[en];
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& variant = names[i];
    LocalId is = b.new_local(IrType::i1(), std::nullopt, 0);
    b.append_inst(current, Inst::BinOp{Place::of(is), IrBinOp::Eq, Operand::use(tag),
                                       int_const(static_cast<Int128>(i), IrType::i32())});
    BlockId arm = b.new_block("enum_text_arm");
    BlockId next = b.new_block("enum_text_next");
    b.set_terminator(current, Terminator::Branch{Operand::use(is), arm, next});
    TextParts parts;
    parts.format = variant;
    auto payload = enum_payloads[en].find(variant);
    if (payload != enum_payloads[en].end()) {
      parts.format += "(";
      IrType t = resolve_named_type(payload->second);
      bool optional = optional_payloads[en].contains(variant);
      if (std::optional<std::string> box = payload_box(en, variant)) {
        IrType bp = IrType::ptr(IrType::struct_(*box));
        LocalId p = b.new_local(bp, std::nullopt, 0);
        b.append_inst(arm, Inst::Call{Place::of(p), RuntimeFn::EnumDataP, {Operand::use(self)}, bp});
        LocalId field = b.new_local(IrType::ptr(t), std::nullopt, 0);
        b.append_inst(arm, Inst::GepField{Place::of(field), Place::of(p), *box, 0, t});
        append_value_text(*this, b, arm, t, optional, field, parts);
      } else {
        // The record carries it: read into a slot of its own, shown from there.
        auto [reader, carried] = enum_payload_reader(t);
        LocalId v = b.new_local(carried, std::nullopt, 0);
        b.append_inst(arm, Inst::Call{Place::of(v), reader, {Operand::use(self)}, carried});
        LocalId slot = b.new_local(IrType::ptr(t), std::nullopt, 0);
        b.append_inst(BlockId{0}, Inst::StackAlloc{Place::of(slot), t});
        Operand value = Operand::use(v);
        if (carried != t) {
          LocalId c = b.new_local(t, std::nullopt, 0);
          b.append_inst(arm, Inst::Cast{Place::of(c), std::move(value), t});
          value = Operand::use(c);
        }
        b.append_inst(arm, Inst::Store{Place::of(slot), std::move(value)});
        append_value_text(*this, b, arm, t, false, slot, parts);
      }
      parts.format += ")";
    }
    // A percent sign cannot stand in a variant's name; the format is the text.
    LocalId text = finish_text(b, arm, std::move(parts));
    b.set_terminator(arm, Terminator::Return{Operand::use(text)});
    current = next;
  }
  LocalId unknown = b.new_local(IrType::str(), std::nullopt, 0);
  b.append_inst(current, Inst::Call{Place::of(unknown),
                                    RuntimeFn::StrDup,
                                    {Operand::constant(Const::str("<" + en + ">"), IrType::str())},
                                    IrType::str()});
  b.set_terminator(current, Terminator::Return{Operand::use(unknown)});
  b.compute_preds();
  return b;
}

Operand FnLowerer::owned_value_copy(Operand v, bool optional) {
  const IrType t = operand_type(v);
  if (t == IrType::str()) return dup_string(std::move(v));
  if (t == enum_ptr_type()) return dup_enum(std::move(v));
  if (is_map_type(t)) return copy_map(std::move(v));
  if (is_json_type(t)) return own_json(std::move(v));
  // A function value is shared: the holder takes a reference of its own.
  if (t == closure_ptr_type()) {
    return call_runtime_owned(t, DropKind::ClosureRelease, RuntimeFn::ClosureRetain, {std::move(v)});
  }
  // Tasks, channels and process results are counted: another reference.
  if (t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Struct)) {
    const std::string& n = t.pointee().name;
    if (n == kTask) return call_runtime_owned(t, DropKind::ThreadFree, RuntimeFn::ThreadRetain, {std::move(v)});
    if (n == kChan) return call_runtime_owned(t, DropKind::ChanFree, RuntimeFn::ChanRetain, {std::move(v)});
    if (n == kProc) return call_runtime_owned(t, DropKind::ProcFree, RuntimeFn::ProcRetain, {std::move(v)});
    if (n == kResult) return call_runtime_owned(t, DropKind::ResultFree, RuntimeFn::ResultDup, {std::move(v)});
  }
  if (std::optional<std::string> s = user_struct_of(t); s && t.is(IrTypeKind::Ptr)) {
    // An optional struct: a heap copy of its own, or null.
    LocalId d = new_temp(t, DropKind::GenFree);
    push(Inst::Call{Place::of(d), RuntimeFn::OptClone, {std::move(v), fun_ptr("__vesk_clone_" + *s)}, t});
    return Operand::use(d);
  }
  // An optional scalar's cell is never written through: it is shared.
  if (optional) return v;
  if (is_array_type(t)) return copy_array(std::move(v));
  return v;
}

Operand FnLowerer::value_for_holder(Operand v, bool optional) {
  if (!v.is_use() || !v.place().is_local()) return v;
  Local& l = body_.local(v.place().local);
  // A temporary that owns what it holds hands it over.
  if (!l.name && l.is_var == 0 && l.drop_kind && !is_param(v.place().local)) {
    l.drop_kind.reset();
    return v;
  }
  Operand copy = owned_value_copy(std::move(v), optional);
  if (copy.is_use() && copy.place().is_local()) body_.local(copy.place().local).drop_kind.reset();
  return copy;
}

}  // namespace vevez::ir
