// The checker's type of an expression, as far as the lowering can tell it
// from the declarations it has read: variables, parameters, module
// variables, fields, elements, calls, enum values and literals. Where an IR
// type says too little (an optional scalar shares the IR type of an array;
// every enum with payloads shares one record type), this is what the
// lowering asks, and the only place it asks.

#include <string>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"

namespace vevez::ir {

void FnLowerer::note_source_type(LocalId slot, const TypeExpr& te) {
  if (te.kind == TypeExprKind::Auto) return;
  slot_types_.insert_or_assign(slot.index, type_from_annotation(te));
}

void FnLowerer::note_source_type(LocalId slot, std::optional<Type> t) {
  if (t && !t->is_unknown()) slot_types_.insert_or_assign(slot.index, std::move(*t));
}

std::optional<Type> FnLowerer::source_type(const Expr& e) {
  switch (e.kind()) {
    case ExprKind::IntLit: return Type(Type::Int);
    case ExprKind::FloatLit: return Type(Type::Double);
    case ExprKind::BoolLit: return Type(Type::Bool);
    case ExprKind::StringLit:
    case ExprKind::Interp: return Type(Type::String);
    case ExprKind::CharLit: return Type(Type::Char);
    case ExprKind::Ident: {
      const std::string& name = e.as<IdentExpr>().name;
      if (auto it = var_slots_.find(name); it != var_slots_.end()) {
        auto t = slot_types_.find(it->second.index);
        if (t != slot_types_.end()) return t->second;
        // A module variable's address local knows no more than its declaration.
        const std::optional<std::string>& local_name = body_.local(it->second).name;
        if (!local_name || *local_name != name + "_global") return std::nullopt;
      }
      return module_.global_source_type(name);
    }
    case ExprKind::Field: {
      const FieldExpr& f = e.as<FieldExpr>();
      std::optional<Type> object = source_type(*f.object);
      if (!object) return std::nullopt;
      if (object->is(Type::Optional)) object = object->inner();
      if (!object->is(Type::Named)) return std::nullopt;
      return module_.field_source_type(object->name(), f.name);
    }
    case ExprKind::OptionalField: {
      const OptionalFieldExpr& f = e.as<OptionalFieldExpr>();
      std::optional<Type> object = source_type(*f.object);
      if (!object) return std::nullopt;
      if (object->is(Type::Optional)) object = object->inner();
      if (!object->is(Type::Named)) return std::nullopt;
      std::optional<Type> field = module_.field_source_type(object->name(), f.name);
      if (!field) return std::nullopt;
      if (field->is(Type::Optional)) return field;
      return Type::optional(std::move(*field));
    }
    case ExprKind::Index: {
      std::optional<Type> base = source_type(*e.as<IndexExpr>().object);
      if (!base) return std::nullopt;
      if (base->is(Type::Array) || base->is(Type::Ptr)) return base->inner();
      if (base->is(Type::Map)) return base->value();
      return std::nullopt;
    }
    case ExprKind::Call: {
      const CallExpr& c = e.as<CallExpr>();
      if (const EnumPathExpr* p = c.callee->get_if<EnumPathExpr>()) return Type::named(p->enum_name);
      if (const IdentExpr* id = c.callee->get_if<IdentExpr>()) {
        if (auto it = module_.fn_signatures.find(id->name); it != module_.fn_signatures.end() && it->second.ret) {
          return type_from_annotation(*it->second.ret);
        }
        return std::nullopt;
      }
      if (const FieldExpr* m = c.callee->get_if<FieldExpr>()) {
        std::optional<Type> receiver = source_type(*m->object);
        if (!receiver) return std::nullopt;
        if (receiver->is(Type::Array)) {
          if (m->name == "pop") return receiver->inner();
          if (m->name == "push") return receiver;
        }
        if (receiver->is(Type::Map)) {
          if (m->name == "get") return receiver->value();
          if (m->name == "values") return Type::array(receiver->value());
          if (m->name == "keys") return Type::array(receiver->key());
        }
        if (!receiver->is(Type::Named)) return std::nullopt;
        auto it = module_.method_signatures.find(receiver->name() + "__" + m->name);
        if (it != module_.method_signatures.end() && it->second.ret) return type_from_annotation(*it->second.ret);
      }
      return std::nullopt;
    }
    case ExprKind::EnumPath: return Type::named(e.as<EnumPathExpr>().enum_name);
    case ExprKind::StructLit: {
      const StructLitExpr& s = e.as<StructLitExpr>();
      if (!s.type_args.empty()) return std::nullopt;
      return Type::named(s.name);
    }
    case ExprKind::Binary: {
      const BinaryExpr& b = e.as<BinaryExpr>();
      if (b.op == BinOp::Coalesce) {
        std::optional<Type> rhs = source_type(*b.rhs);
        if (rhs) return rhs;
        std::optional<Type> lhs = source_type(*b.lhs);
        if (lhs && lhs->is(Type::Optional)) return lhs->inner();
      }
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> FnLowerer::source_enum(const Expr& e) {
  std::optional<Type> t = source_type(e);
  if (!t || !t->is(Type::Named) || !module_.enums.contains(t->name())) return std::nullopt;
  return t->name();
}

std::optional<Type> ModuleLowerer::field_source_type(const std::string& struct_name, const std::string& field) const {
  auto it = struct_decls.find(struct_name);
  if (it == struct_decls.end() || !it->second || !it->second->type_params.empty()) return std::nullopt;
  for (const StructField& f : it->second->fields) {
    if (f.name == field) return type_from_annotation(f.ty);
  }
  return std::nullopt;
}

std::optional<Type> ModuleLowerer::global_source_type(const std::string& name) const {
  auto it = global_annotations.find(name);
  if (it == global_annotations.end() || it->second->kind == TypeExprKind::Auto) return std::nullopt;
  return type_from_annotation(*it->second);
}

}  // namespace vevez::ir
