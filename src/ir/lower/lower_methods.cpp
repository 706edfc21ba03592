// Methods of structs and impl blocks: their tables, their bodies (lowered
// like any function, with the receiver `self` first), and method calls.

#include <algorithm>
#include <string>
#include <utility>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

void ModuleLowerer::register_methods(const std::string& type_name, const std::vector<FunDecl>& methods) {
  for (const FunDecl& m : methods) {
    std::string n = type_name + "__" + m.name;
    if (method_signatures.contains(n) || generic_methods.contains(n)) continue;
    // A method with type parameters of its own is instantiated per call.
    if (!m.type_params.empty()) {
      note_generic_method(type_name, m);
      continue;
    }
    method_signatures[n] = Signature{&m.params, &m.ret};
    fn_decls[n] = &m;
    method_ret_types[n] = resolved_annotation_type(m.ret);
    param_types[n] = passed_param_types(m.params, passed_form);
  }
}

FnSource method_source(const std::string& type_name, const FunDecl& m, Span span) {
  // An instance of a generic struct has no item of its own: its methods
  // point at their bodies.
  FnSource src = FnSource::of(m, type_name + "__" + m.name, span.end > span.start ? span : m.body.span);
  src.receiver = type_name;
  return src;
}

void ModuleLowerer::lower_methods(const std::string& type_name, const std::vector<FunDecl>& methods, Span span) {
  for (const FunDecl& m : methods) {
    if (has_function(type_name + "__" + m.name)) continue;
    if (!m.type_params.empty()) {
      note_generic_method(type_name, m);
      continue;
    }
    lower_function(method_source(type_name, m, span));
    if (failed()) return;
  }
}

bool FnLowerer::is_user_fn(const std::string& name) const {
  return module_.fn_signatures.contains(name) || module_.extern_fns.contains(name);
}

std::optional<Operand> FnLowerer::inout_address(const Expr& a) {
  if (const IdentExpr* id = a.get_if<IdentExpr>()) {
    std::optional<LocalId> slot = resolve_var_slot(id->name);
    // An inout parameter already holds the caller's address: it is passed on.
    if (slot && (!is_param(*slot) || inout_params_.contains(slot->index))) return Operand::use(*slot);
  } else if (a.is<IndexExpr>() || a.is<FieldExpr>()) {
    // The element's or field's own address, bounds-checked like any element
    // write, so that the callee's writes land in the array or struct.
    Place p = lower_place(a);
    if (failed()) return std::nullopt;
    IrType t = place_type(p).pointee();
    // An element of a struct array is the address of its heap copy, which is
    // what an inout struct parameter points at.
    if (t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Struct) && user_struct_of(t)) {
      LocalId v = new_temp(t);
      push(Inst::Load{Place::of(v), p, t});
      return Operand::use(v);
    }
    return Operand::use(p);
  }
  unsupported("inout arguments that are not variables, elements or fields", a.span);
  return std::nullopt;
}

std::optional<std::vector<Operand>> FnLowerer::lower_call_args(const std::string& n, std::span<const Expr> args) {
  // The written arguments, then the declared defaults that follow them.
  std::vector<const Expr*> arg_exprs;
  for (const Expr& a : args) arg_exprs.push_back(&a);
  const std::vector<Param>* params = module_.callee_params(n);
  while (const Expr* d = param_default(params, arg_exprs.size())) arg_exprs.push_back(d);
  auto is_inout = [&](size_t k) { return is_inout_param(params, k); };

  // Struct arguments that the callee could reach through its receiver or
  // another argument are copied; the copies wait for the call to be emitted.
  std::vector<const Expr*> reach = arg_exprs;
  if (call_receiver_) reach.push_back(call_receiver_);
  call_receiver_ = nullptr;
  auto outer_copies = std::exchange(struct_arg_copies_, {});
  std::vector<std::pair<LocalId, std::string>> copies;

  bool saved_plain = plain_fn_pointers_;
  plain_fn_pointers_ = module_.extern_fns.contains(n);
  std::vector<Operand> out;
  for (size_t k = 0; k < arg_exprs.size(); ++k) {
    const Expr& a = *arg_exprs[k];
    // A default the call leaves out may be an imported function's.
    ImportedCode code(module_.facts, k < args.size() ? nullptr : &a);
    if (is_inout(k)) {
      std::optional<Operand> address = inout_address(a);
      if (!address) {
        plain_fn_pointers_ = saved_plain;
        struct_arg_copies_ = std::move(outer_copies);
        return std::nullopt;
      }
      out.push_back(std::move(*address));
      continue;
    }
    out.push_back(lower_sub(a));
    if (!failed() && takes_struct_value(n, k)) {
      out.back() = private_struct_arg(n, a, std::move(out.back()), reach, arg_exprs);
      for (auto& c : struct_arg_copies_) copies.push_back(std::move(c));
      struct_arg_copies_.clear();
    }
  }
  struct_arg_copies_ = std::move(outer_copies);
  for (auto& c : copies) struct_arg_copies_.push_back(std::move(c));
  plain_fn_pointers_ = saved_plain;
  if (failed()) return std::nullopt;

  const std::vector<IrType>* types = nullptr;
  if (auto it = module_.param_types.find(n); it != module_.param_types.end()) types = &it->second;
  if (auto x = module_.extern_index.find(n); !types && x != module_.extern_index.end()) {
    // Extern parameters are adapted too, so that the callee receives the
    // widths its declaration names.
    types = &module_.module.externs[x->second].params;
  }
  if (types) {
    // Every argument but an inout variable's address fits its parameter.
    for (size_t i = 0; i < out.size() && i < types->size(); ++i) {
      if (is_inout(i)) continue;
      out[i] = coerce_to(std::move(out[i]), (*types)[i]);
    }
  }
  own_sink_args(n, arg_exprs, out);
  return out;
}

std::optional<Operand> FnLowerer::lower_struct_method_call(const Operand& receiver, const std::string& method,
                                                           std::span<const Expr> args) {
  std::optional<std::string> s = user_struct_of(operand_type(receiver));
  if (!s) return std::nullopt;
  std::string n = *s + "__" + method;
  if (module_.generic_methods.contains(n)) return lower_generic_method_call(receiver, n, args);
  auto ret = module_.method_ret_types.find(n);
  if (ret == module_.method_ret_types.end()) return std::nullopt;
  std::optional<std::vector<Operand>> lowered = lower_call_args(n, args);
  if (!lowered) return void_value();
  std::vector<Operand> call_args;
  call_args.reserve(lowered->size() + 1);
  call_args.push_back(receiver);
  for (Operand& a : *lowered) call_args.push_back(std::move(a));
  IrType rt = ret->second;
  Operand v = finish_named_call(n, std::move(call_args), rt);
  release_struct_arg_copies();
  return v;
}

// The receiver, then the arguments lowered first: the method's type
// arguments follow from their types, as for a generic function.
Operand FnLowerer::lower_generic_method_call(const Operand& receiver, const std::string& key,
                                             std::span<const Expr> args) {
  std::vector<Operand> values;
  std::vector<ModuleLowerer::GenericArg> infos;
  for (const Expr& a : args) {
    values.push_back(lower_sub(a));
    infos.push_back(generic_arg_info(values.back(), a));
  }
  if (failed()) return void_value();
  std::optional<std::string> inst = module_.instantiate_generic_method(key, infos);
  VEVEZ_CHECK(inst.has_value(), "a generic method has instances");
  if (failed()) return void_value();
  const std::vector<Param>* params = module_.callee_params(*inst);
  while (const Expr* d = param_default(params, values.size())) values.push_back(lower_sub(*d));
  const std::vector<IrType>& types = module_.param_types.at(*inst);
  std::vector<Operand> call_args{receiver};
  for (size_t i = 0; i < values.size(); ++i) {
    call_args.push_back(i < types.size() ? coerce_to(std::move(values[i]), types[i]) : std::move(values[i]));
  }
  return finish_named_call(*inst, std::move(call_args), module_.method_ret_types.at(*inst));
}

}  // namespace vevez::ir
