// Generic functions, instantiated on first use. An instance is the template
// lowered under a binding of its type parameters (the module's binding stack
// resolves a parameter's name to its IR type), named with the checker's
// injective instance naming, and shared between objects (linkonce).

#include <algorithm>
#include <string>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/lower/type_map.h"
#include "ir/lower/walk.h"
#include "ir/types.h"
#include "semantic/instances.h"
#include "semantic/mangle.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

// The checker type an IR type stands for, one for each IR type, so that two
// different bindings never share an instance name.
Type checker_type_of(const IrType& t) {
  switch (t.kind) {
    case IrTypeKind::I1: return Type::Bool;
    case IrTypeKind::I8: return Type::I8;
    case IrTypeKind::I16: return Type::I16;
    case IrTypeKind::I32: return Type::Int;
    case IrTypeKind::I64: return Type::Long;
    case IrTypeKind::I128: return Type::I128;
    case IrTypeKind::U8: return Type::Byte;
    case IrTypeKind::U16: return Type::Short;
    case IrTypeKind::U32: return Type::Uint;
    case IrTypeKind::U64: return Type::Ulong;
    case IrTypeKind::U128: return Type::U128;
    case IrTypeKind::F32: return Type::Float;
    case IrTypeKind::F64: return Type::Double;
    case IrTypeKind::Void: return Type::Void;
    case IrTypeKind::Struct:
      if (t.name == kAny) return Type::Any;
      return Type::named(t.name);
    case IrTypeKind::Ptr: {
      const IrType& p = t.pointee();
      if (p.is(IrTypeKind::I8)) return Type::String;
      if (p.is(IrTypeKind::Struct)) {
        if (p.name == kTask) return Type::task(Type::Unknown);
        if (p.name == kChan) return Type::channel(Type::Unknown);
        if (p.name == "__Closure") return Type::fun({}, Type::Unknown);
        if (!p.name.starts_with("__")) return Type::named(p.name);
        return Type::ptr(Type::named(p.name));
      }
      return Type::array(checker_type_of(p));
    }
    case IrTypeKind::Array: return Type::array(checker_type_of(t.elem()));
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return Type::Unknown;
  }
  VEVEZ_UNREACHABLE("IR type kind");
}

std::optional<IrType> bind_from(const TypeExpr& w, IrType a, const std::string& param);

// A function type's parts against a function value's parameter and result types.
std::optional<IrType> bind_from_fn(const TypeExpr& w, const ModuleLowerer::GenericArg& a, const std::string& param) {
  if (!a.fn_params || !a.fn_ret || a.fn_params->size() != w.fun_params().size()) return std::nullopt;
  for (size_t k = 0; k < a.fn_params->size(); ++k) {
    if (std::optional<IrType> b = bind_from(w.fun_params()[k], (*a.fn_params)[k], param)) return b;
  }
  if (w.fun_ret().kind == TypeExprKind::Void) return std::nullopt;
  return bind_from(w.fun_ret(), *a.fn_ret, param);
}

// Walks a parameter's written type along the argument's IR type; a type
// parameter met on the way takes what stands in its place.
std::optional<IrType> bind_from(const TypeExpr& w, IrType a, const std::string& param) {
  const TypeExpr* cur = &w;
  while (true) {
    switch (cur->kind) {
      case TypeExprKind::Optional:
      case TypeExprKind::Ptr:
      case TypeExprKind::Flux:
        // Through a copy: the inner type belongs to a.
        if (a.is(IrTypeKind::Ptr) && a != IrType::str()) a = IrType(a.pointee());
        cur = &cur->inner();
        continue;
      case TypeExprKind::Array:
        if (a.is(IrTypeKind::Array)) {
          a = IrType(a.elem());
        } else if (a.is(IrTypeKind::Ptr)) {
          a = IrType(a.pointee());
        } else {
          return std::nullopt;
        }
        cur = &cur->inner();
        continue;
      case TypeExprKind::Map:
        // Keys are strings: only the value can stand for a parameter.
        if (!is_map_type(a)) return std::nullopt;
        a = map_value_ir_type(a);
        cur = &cur->map_value();
        continue;
      case TypeExprKind::Named:
        if (cur->name != param) return std::nullopt;
        if (a.is(IrTypeKind::Ptr) && a.pointee().is(IrTypeKind::Struct) && !a.pointee().name.starts_with("__")) {
          return a.pointee();
        }
        return a;
      default: return std::nullopt;
    }
  }
}

// Whether the type still names a type parameter or a type the checker could
// not work out.
bool is_open_type(const Type& t) {
  switch (t.kind()) {
    case Type::Param:
    case Type::Unknown: return true;
    case Type::Optional:
    case Type::Array:
    case Type::Ptr:
    case Type::Flux:
    case Type::Task:
    case Type::Channel: return is_open_type(t.inner());
    case Type::Map: return is_open_type(t.key()) || is_open_type(t.value());
    case Type::Result: return is_open_type(t.ok()) || is_open_type(t.error());
    case Type::Fun:
      for (const Type& p : t.fun_params()) {
        if (is_open_type(p)) return true;
      }
      return is_open_type(t.fun_ret());
    default: return false;
  }
}

}  // namespace

Type ModuleLowerer::bound_in_instance(const Type& t) const {
  if (type_bindings.empty()) return t;
  // Inside an instance the checker's types name the template's parameters,
  // also inside the names of struct instances (`Box<T>` is Box__p_T).
  Bindings b;
  for (const auto& [name, ir] : type_bindings.back()) b.insert(name, checker_type_of(ir));
  return substitute_instance_type(facts.structs(), t, b);
}

std::optional<IrType> ModuleLowerer::checked_ir_type(const Type& t) const {
  Type u = bound_in_instance(t);
  if (is_open_type(u)) return std::nullopt;
  return resolve_named_type(lower_type(u));
}

Type ModuleLowerer::written_type(const TypeExpr& te) const {
  // The lowering's own stand-ins have no resolution: they are read as written.
  const Type* t = facts.resolution_of(te);
  return t ? bound_in_instance(*t) : type_from_annotation(te);
}

IrType ModuleLowerer::bind_type_params(IrType t) const {
  const auto& top = type_bindings.back();
  if (t.is(IrTypeKind::Struct)) {
    auto it = top.find(t.name);
    return it == top.end() ? t : it->second;
  }
  if (t.is(IrTypeKind::Ptr)) return IrType::ptr(bind_type_params(t.pointee()));
  if (t.is(IrTypeKind::Array) && t.elem().is(IrTypeKind::Struct)) {
    // An array of a type parameter: laid out by what the parameter stands for.
    IrType e = bind_type_params(t.elem());
    if (e.is(IrTypeKind::Struct)) return IrType::array(std::move(e), std::nullopt);
    return IrType::ptr(std::move(e));
  }
  return t;
}

void ModuleLowerer::lower_generic_instance(const FunDecl& decl, const std::string& inst,
                                           std::unordered_map<std::string, IrType> bound, const std::string* receiver) {
  note_write();
  instantiated.emplace(inst, &decl);
  type_bindings.push_back(std::move(bound));
  // The template is read with its module's facts: its signature as its body.
  ImportedCode code(facts, &decl);
  instantiate_struct_uses_of(decl);
  // Parameter types under the instance's name, for its callers.
  param_types[inst] = passed_param_types(decl.params, receiver ? passed_form : [](IrType t, ParamMode) { return t; });
  // Known before the body is lowered, for a recursive call inside it.
  if (receiver) {
    method_ret_types[inst] = resolved_annotation_type(decl.ret);
    method_signatures[inst] = Signature{&decl.params, &decl.ret};
  } else {
    fn_ret_types[inst] = resolved_annotation_type(decl.ret);
  }
  FnSource src = FnSource::of(decl, inst, decl.body.span);
  if (receiver) src.receiver = *receiver;
  lower_function(src);
  type_bindings.pop_back();
}

std::optional<std::string> ModuleLowerer::instantiate_generic_fn(const std::string& name,
                                                                 const std::vector<IrType>& type_args) {
  auto it = generic_fns.find(name);
  if (it == generic_fns.end()) return std::nullopt;
  return instantiate_generic_decl(name, *it->second, type_args);
}

std::optional<std::string> ModuleLowerer::instantiate_generic_fn_inferred(const std::string& name,
                                                                          const std::vector<GenericArg>& args) {
  auto it = generic_fns.find(name);
  if (it == generic_fns.end()) return std::nullopt;
  const FunDecl& decl = *it->second;
  return instantiate_generic_decl(name, decl, infer_type_args(decl.type_params, decl.params, args));
}

std::string ModuleLowerer::instantiate_generic_decl(const std::string& name, const FunDecl& decl,
                                                    const std::vector<IrType>& type_args) {
  note_write();
  Bindings names;
  std::unordered_map<std::string, IrType> bound;
  for (size_t k = 0; k < decl.type_params.size(); ++k) {
    IrType t = k < type_args.size() ? type_args[k] : IrType::i32();
    names.insert(decl.type_params[k], checker_type_of(t));
    bound[decl.type_params[k]] = t;
  }
  std::string inst = generic_instance_name(name, names, decl.type_params);
  if (instantiated.contains(inst) || has_function(inst)) return inst;
  lower_generic_instance(decl, inst, std::move(bound), nullptr);
  for (Body& b : module.functions) {
    if (b.name == inst) {
      b.linkonce = true;
      break;
    }
  }
  return inst;
}

void ModuleLowerer::note_generic_method(const std::string& type_name, const FunDecl& m) {
  GenericMethod g{&m, type_name, {}};
  if (!type_bindings.empty()) g.outer = type_bindings.back();
  generic_methods.try_emplace(type_name + "__" + m.name, std::move(g));
}

std::optional<std::string> ModuleLowerer::instantiate_generic_method(const std::string& key,
                                                                     const std::vector<GenericArg>& args) {
  auto it = generic_methods.find(key);
  if (it == generic_methods.end()) return std::nullopt;
  note_write();
  const GenericMethod& g = it->second;
  const FunDecl& decl = *g.decl;
  std::vector<IrType> type_args = infer_type_args(decl.type_params, decl.params, args);
  Bindings names;
  std::unordered_map<std::string, IrType> bound = g.outer;
  for (size_t k = 0; k < decl.type_params.size(); ++k) {
    names.insert(decl.type_params[k], checker_type_of(type_args[k]));
    bound[decl.type_params[k]] = type_args[k];
  }
  std::string inst = generic_instance_name(key, names, decl.type_params);
  if (instantiated.contains(inst) || has_function(inst)) return inst;
  lower_generic_instance(decl, inst, std::move(bound), &g.type_name);
  return inst;
}

std::vector<IrType> ModuleLowerer::infer_type_args(std::span<const std::string> type_params,
                                                   const std::vector<Param>& params,
                                                   const std::vector<GenericArg>& args) const {
  std::vector<IrType> type_args;
  size_t n = std::min(args.size(), params.size());
  for (const std::string& p : type_params) {
    // The checker makes sure every parameter is bound by some argument.
    IrType t = IrType::i32();
    for (size_t k = 0; k < n; ++k) {
      const TypeExpr& w = params[k].ty;
      std::optional<IrType> b = w.kind == TypeExprKind::Fun ? bind_from_fn(w, args[k], p) : bind_from(w, args[k].ty, p);
      if (b) {
        t = *b;
        break;
      }
    }
    type_args.push_back(std::move(t));
  }
  return type_args;
}

std::optional<std::string> ModuleLowerer::instantiate_generic_struct(const std::string& name,
                                                                     const std::vector<Type>& type_args) {
  auto it = generic_structs.find(name);
  if (it == generic_structs.end()) return std::nullopt;
  const StructDecl& decl = *it->second;
  if (decl.type_params.empty()) return name;
  note_write();
  Bindings names;
  std::unordered_map<std::string, IrType> bound;
  for (size_t k = 0; k < decl.type_params.size(); ++k) {
    Type t = k < type_args.size() ? type_args[k] : Type(Type::Int);
    bound[decl.type_params[k]] = resolve_named_type(lower_type(t));
    names.insert(decl.type_params[k], std::move(t));
  }
  std::string inst = generic_instance_name(name, names, decl.type_params);
  if (instantiated.contains(inst) || module.structs.find(inst)) return inst;
  instantiated.emplace(inst, nullptr);
  type_bindings.push_back(std::move(bound));
  // The template is read with its module's facts: its fields as its methods.
  ImportedCode code(facts, &decl);
  StructFields fields;
  for (const StructField& f : decl.fields) fields.emplace_back(f.name, bind_type_params(written_ir_type(f.ty)));
  type_bindings.pop_back();
  module.structs.insert(inst, std::move(fields));
  struct_decls[inst] = &decl;
  // The instance's methods, lowered under the same bindings.
  if (!decl.methods.empty()) {
    std::unordered_map<std::string, IrType> again;
    for (size_t k = 0; k < decl.type_params.size(); ++k) {
      again[decl.type_params[k]] = resolve_named_type(lower_type(*names.find(decl.type_params[k])));
    }
    type_bindings.push_back(std::move(again));
    lower_methods(inst, decl.methods, Span{});
    type_bindings.pop_back();
  }
  return inst;
}

std::vector<Type> ModuleLowerer::written_type_args(std::span<const TypeExpr> args) const {
  std::vector<Type> out;
  for (const TypeExpr& a : args) out.push_back(written_type(a));
  return out;
}

namespace {

struct StructUseWalk {
  ModuleLowerer& ml;
  // The type parameters in scope: uses that mention one wait for their instance.
  std::vector<std::string> params;
  // Walking an instance: its own type parameters are bound, not in scope.
  bool bound = false;

  bool mentions_param(const TypeExpr& t) const {
    if (t.kind == TypeExprKind::Named && std::find(params.begin(), params.end(), t.name) != params.end()) return true;
    for (const TypeExpr& a : t.args) {
      if (mentions_param(a)) return true;
    }
    return false;
  }
  void type(const TypeExpr& t) {
    for (const TypeExpr& a : t.args) type(a);
    if (t.kind == TypeExprKind::Generic && ml.generic_structs.contains(t.name) && !mentions_param(t)) {
      (void)ml.instantiate_generic_struct(t.name, ml.written_type_args(t.args));
    }
  }
  // Without a recursion per sub-expression: a chain may be thousands of links long.
  void expr(const Expr& root) {
    for_each_expr_preorder(root, [&](const Expr& e) {
      if (const LambdaExpr* l = e.get_if<LambdaExpr>()) {
        for (const LambdaParam& p : l->params) {
          if (p.ty) type(*p.ty);
        }
        if (l->ret) type(*l->ret);
        stmts(l->body.stmts);
        return false;
      }
      if (const StructLitExpr* s = e.get_if<StructLitExpr>()) {
        for (const TypeExpr& a : s->type_args) type(a);
      }
      if (const CastExpr* c = e.get_if<CastExpr>()) type(c->ty);
      return true;
    });
  }
  void stmts(const std::vector<Stmt>& list) {
    for (const Stmt& s : list) {
      if (const VarDeclStmt* d = s.get_if<VarDeclStmt>()) type(d->ty);
      if (const ForInStmt* f = s.get_if<ForInStmt>()) type(f->ty);
      for_each_part(s, [&](const Expr& e) { expr(e); }, [&](const std::vector<Stmt>& l) { stmts(l); });
    }
  }
  void fun(const FunDecl& f) {
    size_t saved = params.size();
    if (!bound) params.insert(params.end(), f.type_params.begin(), f.type_params.end());
    for (const Param& p : f.params) type(p.ty);
    type(f.ret);
    stmts(f.body.stmts);
    params.resize(saved);
  }
};

}  // namespace

void ModuleLowerer::instantiate_struct_uses_of(const FunDecl& instance_template) {
  if (generic_structs.empty()) return;
  note_write();
  StructUseWalk walk{*this, {}, true};
  walk.fun(instance_template);
}

void ModuleLowerer::instantiate_written_struct_uses(const Program& program) {
  // Only a use of a generic struct needs an instance: with none declared (here
  // or imported, both gathered by now) the walk would find nothing.
  if (generic_structs.empty()) return;
  StructUseWalk walk{*this, {}};
  for (const Item& item : program.items) {
    const ItemData* d = &item.data;
    while (const ExportDecl* e = d->get_if<ExportDecl>()) d = e->item.get();
    if (const FunDecl* f = d->get_if<FunDecl>()) {
      walk.fun(*f);
    } else if (const StructDecl* s = d->get_if<StructDecl>()) {
      walk.params = s->type_params;
      for (const StructField& fl : s->fields) walk.type(fl.ty);
      for (const FunDecl& m : s->methods) walk.fun(m);
      walk.params.clear();
    } else if (const GlobalDecl* g = d->get_if<GlobalDecl>()) {
      walk.type(g->ty);
    }
    if (failed()) return;
  }
}

std::vector<IrType> FnLowerer::instance_type_args(const Expr& call) const {
  // The checker bound the type parameters, from the written type arguments
  // or from the arguments; one it left unbound stands for an int.
  std::vector<IrType> out;
  if (const CallFact* c = module_.facts.call_of(call)) {
    for (TypeId b : module_.facts.bindings(*c)) {
      const Type& t = module_.facts.types()[b];
      out.push_back(t.is_unknown() ? IrType::i32() : module_.resolved_type(t));
    }
  }
  return out;
}

ModuleLowerer::GenericArg FnLowerer::generic_arg_info(const Operand& value, const Expr& arg) const {
  ModuleLowerer::GenericArg info{operand_type(value), std::nullopt, std::nullopt};
  if (std::optional<ClosureSig> sig = fn_sig_of(arg)) {
    info.fn_params = sig->params;
    info.fn_ret = sig->ret;
  }
  return info;
}

Operand FnLowerer::lower_generic_call(const std::string& name, const Expr& call) {
  const CallExpr& e = call.as<CallExpr>();
  std::vector<Operand> args;
  for (const Expr& a : e.args) args.push_back(lower_sub(a));
  if (failed()) return void_value();
  std::optional<std::string> inst;
  if (module_.facts.call_of(call)) {
    inst = module_.instantiate_generic_fn(name, instance_type_args(call));
  } else {
    // A call the lowering made itself (inside a generated body).
    std::vector<ModuleLowerer::GenericArg> infos;
    for (size_t k = 0; k < args.size(); ++k) infos.push_back(generic_arg_info(args[k], e.args[k]));
    inst = module_.instantiate_generic_fn_inferred(name, infos);
  }
  if (!inst) return unsupported("calls of generic functions that are not declared here", e.callee->span);
  if (failed()) return void_value();
  // Defaults the call leaves out, then the arguments adapted to the instance.
  const std::vector<Param>* params = module_.callee_params(*inst);
  while (const Expr* d = param_default(params, args.size())) {
    ImportedCode code(module_.facts, d);
    args.push_back(lower_sub(*d));
  }
  if (auto p = module_.param_types.find(*inst); p != module_.param_types.end()) {
    for (size_t i = 0; i < args.size() && i < p->second.size(); ++i)
      args[i] = coerce_to(std::move(args[i]), p->second[i]);
  }
  auto ret = module_.fn_ret_types.find(*inst);
  VEVEZ_CHECK(ret != module_.fn_ret_types.end(), "an instance has a return type");
  return finish_named_call(*inst, std::move(args), ret->second);
}

}  // namespace vevez::ir
