// Lambdas and function values. A closure is one heap record: [0] the body
// function, [8] the reference count, [16] the environment drop function (null
// when nothing needs releasing), then the captured values, each in a word of
// 8 bytes (16 for 128-bit integers). The body function takes the record
// first, then the call's own arguments.

#include <string>

#include "ir/lower/annotation.h"
#include "ir/lower/closure_capture.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

constexpr uint32_t kLambdaIdBase = 0x7FFFFFFF;
constexpr int64_t kClosureHeader = 24;

bool is_wide(const IrType& t) { return t.is(IrTypeKind::I128) || t.is(IrTypeKind::U128); }
int64_t word_width(const IrType& t) { return is_wide(t) ? 16 : 8; }

bool is_chan_handle(const IrType& t) {
  return t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Struct) && t.pointee().name == kChan;
}

Operand i64c(int64_t v) { return Operand::constant(Const::int_(v), IrType::i64()); }
Operand fn_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

}  // namespace

CaptureRule capture_rule(const IrType& c, bool optional) {
  if (c == IrType::str()) return {RuntimeFn::StrDup, RuntimeFn::CFree};
  // Closures and tasks are counted: the record holds a reference of its own,
  // and so does an array of them for each element.
  if (FnLowerer::is_counted_handle(c)) return {RuntimeFn::ClosureRetain, RuntimeFn::ClosureRelease};
  if (FnLowerer::is_handle_array_type(c)) return {RuntimeFn::ArrayDupClosures, RuntimeFn::ArrayFreeClosures};
  // A Json value is counted: the record holds a reference of its own.
  if (is_json_type(c)) return {RuntimeFn::JsonRetain, RuntimeFn::JsonFree};
  // Channels are shared with the closure; the variable keeps owning them.
  if (is_chan_handle(c)) return {};
  if (std::optional<CaptureRule> r = runtime_value_capture_rule(c, optional)) return *r;
  if (c.is(IrTypeKind::Ptr)) {
    const IrType& x = c.pointee();
    if (x == IrType::str()) return {RuntimeFn::ArrayDupPtr, RuntimeFn::ArrayFreePtr};
    if (is_integer_type(x) || is_float_type(x)) {
      return {RuntimeFn::ArrayDupData, RuntimeFn::ArrayFreeData, static_cast<int64_t>(size_of(x).value_or(8)), true,
              true};
    }
    // An array of rows of scalars or texts: the rows are copied too.
    if (x.is(IrTypeKind::Ptr) && x.pointee() == IrType::str()) {
      return {RuntimeFn::ArrayDupNestedPtr, RuntimeFn::ArrayFreeNestedPtr};
    }
    if (x.is(IrTypeKind::Ptr) && (is_integer_type(x.pointee()) || is_float_type(x.pointee()))) {
      return {RuntimeFn::ArrayDupNested, RuntimeFn::ArrayFreeNested,
              static_cast<int64_t>(size_of(x.pointee()).value_or(8)), true, true};
    }
    return {"", "", 0, false};
  }
  if (c.is(IrTypeKind::Struct) || c.is(IrTypeKind::Array) || c.is(IrTypeKind::Fun)) return {"", "", 0, false};
  return {};
}

uint32_t FnLowerer::generated_id(uint32_t base) {
  module_.refuse_if_shared();
  return base + module_.generated_bodies++;
}

std::optional<FnLowerer::ClosureSig> FnLowerer::fn_sig_of(const Expr& e) const {
  const Type& t = module_.facts.type_of(e);
  if (!t.is(Type::Fun)) return std::nullopt;
  ClosureSig sig;
  // A struct argument travels by its address; a struct result keeps its
  // struct type, which calls answer through a slot of the caller's.
  for (const Type& p : t.fun_params()) sig.params.push_back(value_type(module_.resolved_type(p)));
  sig.ret = module_.resolved_type(t.fun_ret());
  return sig;
}

void FnLowerer::lower_fn_var_decl(const VarDeclStmt& d) {
  LocalId slot;
  if (d.init) {
    Operand v = lower_sub(*d.init);
    if (failed()) return;
    if (operand_type(v) != closure_ptr_type()) {
      unsupported("function-typed variables holding something other than a function", d.init->span);
      return;
    }
    slot = declare_var(d.name, closure_ptr_type(), d.is_const ? 0 : 1);
    push(Inst::Store{Place::of(slot), std::move(v)});
  } else {
    slot = declare_var(d.name, closure_ptr_type(), d.is_const ? 0 : 1);
    push(Inst::Store{Place::of(slot), Operand::constant(Const::null(), closure_ptr_type())});
  }
}

Operand FnLowerer::lower_lambda(const Expr& lambda, Span span) {
  const LambdaExpr& e = lambda.as<LambdaExpr>();
  // The function type the checker gave the lambda: its parameters written,
  // else those of the function type the context expects, and its result. A
  // lambda the lowering makes itself is given its types instead.
  const Type& checked = module_.facts.type_of(lambda);
  const bool typed = checked.is(Type::Fun) && checked.fun_params().size() == e.params.size();
  std::optional<LambdaTypes> given = std::exchange(lambda_types_, std::nullopt);

  module_.refuse_if_shared();
  uint32_t n = module_.lambda_counter++;
  std::string name = "__lambda_" + std::to_string(n);

  // A parameter without a type the context gives has none: a guess would
  // make arithmetic on the wrong kind of value.
  std::vector<IrType> param_tys;
  for (size_t k = 0; k < e.params.size(); ++k) {
    const LambdaParam& p = e.params[k];
    if (p.ty) {
      // A struct or any-value parameter points at the caller's value.
      param_tys.push_back(value_type(module_.resolved_annotation_type(*p.ty)));
    } else if (given && k < given->params.size()) {
      param_tys.push_back(given->params[k]);
    } else if (typed && !checked.fun_params()[k].is_unknown()) {
      param_tys.push_back(value_type(module_.resolved_type(checked.fun_params()[k])));
    } else {
      module_.fail("the type of the lambda parameter `" + p.name + "` cannot be inferred here; write its type", span);
      return void_value();
    }
  }
  IrType ret = IrType::void_();
  if (e.ret) {
    ret = module_.resolved_annotation_type(*e.ret);
  } else if (given) {
    if (given->ret) ret = *given->ret;
  } else if (typed) {
    ret = module_.resolved_type(checked.fun_ret());
  }

  std::vector<std::string> param_names;
  for (const LambdaParam& p : e.params) param_names.push_back(p.name);

  // Captures: free names that are variables here, except module variables,
  // which the lambda reaches itself.
  struct Capture {
    std::string name;
    IrType ty;
    LocalId local;
    int64_t offset;
    CaptureRule rule;
    // A user struct: the record holds a heap copy, dropped and freed with it.
    std::string user_struct;
  };
  std::vector<Capture> captures;
  int64_t offset = kClosureHeader;
  for (const std::string& x : free_vars(e.body.stmts, param_names)) {
    auto it = var_slots_.find(x);
    if (it == var_slots_.end()) continue;
    LocalId l = it->second;
    if (module_.global_types.contains(x) && body_.local(l).name == x + "_global") continue;
    const IrType& lt = body_.local(l).ty;
    IrType c = (!is_param(l) || inout_params_.contains(l.index)) && lt.is(IrTypeKind::Ptr) ? lt.pointee() : lt;
    CaptureRule rule;
    std::string user_struct;
    if (std::optional<std::string> s = user_struct_of(c); s && !optional_locals_.contains(l.index)) {
      // The word holds the copy's address, whether the variable holds the
      // struct itself or a reference to it.
      c = IrType::ptr(IrType::struct_(*s));
      user_struct = *s;
    } else {
      rule = capture_rule(c, optional_locals_.contains(l.index));
      // The word holds the address of the record's own any-value.
      if (is_any_type(c)) c = IrType::ptr(IrType::struct_(std::string(kAny)));
    }
    if (!rule.supported) {
      if (std::optional<std::string> s = struct_element_of(c)) {
        rule = struct_array_capture_rule(*s);
      } else if (std::optional<std::string> m = map_struct_value(c)) {
        rule = struct_map_capture_rule(*m);
      }
    }
    if (!rule.supported) return unsupported("captures of values of this type in lambdas", span);
    captures.push_back(Capture{x, c, l, offset, rule, user_struct});
    offset += word_width(c);
  }
  const int64_t record_size = offset;

  // The body function, lowered by a state of its own. A struct result is
  // written into the caller's slot, passed last, whose address is returned.
  const IrType body_ret = ret.is(IrTypeKind::Struct) ? IrType::ptr(ret) : ret;
  FnLowerer lf(module_, 0, name, body_ret, false);
  lf.declared_ret_ = ret;
  LocalId env = lf.body_.new_local(IrType::str(), std::string("env"), 0);
  lf.body_.params.push_back(env);
  lf.param_locals_.insert(env.index);
  lf.var_slots_["__env"] = env;
  for (size_t k = 0; k < e.params.size(); ++k) {
    LocalId id = lf.body_.new_local(param_tys[k], e.params[k].name, 1);
    lf.body_.params.push_back(id);
    lf.param_locals_.insert(id.index);
    lf.var_slots_[e.params[k].name] = id;
    if (const std::optional<TypeExpr>& ty = e.params[k].ty) lf.note_optional(id, *ty);
  }
  if (ret.is(IrTypeKind::Struct)) {
    LocalId sret = lf.body_.new_local(body_ret, std::string("__sret"), 0);
    lf.body_.params.push_back(sret);
    lf.param_locals_.insert(sret.index);
    lf.sret_local_ = sret;
  }
  BlockId entry = lf.body_.new_block("entry");
  lf.current_block_ = entry;
  // Written parameters get slots, as in any function.
  std::unordered_set<std::string> written;
  collect_written_names(e.body.stmts, module_.params_of_callee(), written);
  for (size_t k = 0; k < e.params.size(); ++k) {
    if (!written.contains(e.params[k].name)) continue;
    LocalId param = lf.body_.params[k + 1];
    if (std::optional<std::string> s = lf.user_struct_of(param_tys[k])) {
      lf.bind_struct_param(e.params[k].name, param, *s);
      continue;
    }
    LocalId slot = lf.declare_var(e.params[k].name, param_tys[k], 1);
    lf.append_entry(Inst::Store{Place::of(slot), Operand::use(param)});
  }
  // Each capture becomes a variable of the lambda, filled from the record, so
  // writes inside the lambda change its own copy only.
  for (const Capture& c : captures) {
    LocalId p = lf.body_.new_local(IrType::ptr(c.ty), std::nullopt, 0);
    lf.body_.append_inst(entry, Inst::Gep{Place::of(p), Place::of(env), i64c(c.offset), IrType::i8()});
    LocalId v = lf.body_.new_local(c.ty, std::nullopt, 0);
    lf.body_.append_inst(entry, Inst::Load{Place::of(v), Place::of(p), c.ty});
    if (!c.user_struct.empty() || is_any_type(c.ty)) {
      // The name denotes the record's copy itself.
      lf.var_slots_[c.name] = v;
      continue;
    }
    LocalId slot = lf.declare_var(c.name, c.ty, 1);
    // A Json variable of the lambda holds a reference of its own, so a write
    // inside releases only that one, never the record's.
    Operand held = is_json_type(c.ty) ? lf.own_json(Operand::use(v)) : Operand::use(v);
    lf.body_.append_inst(entry, Inst::Store{Place::of(slot), std::move(held)});
    lf.carry_capture_info(*this, c.local, slot);
  }
  lf.lower_stmts(e.body.stmts);
  if (failed()) return void_value();
  if (lf.is_open()) {
    if (lf.sret_local_) {
      lf.terminate(Terminator::Return{Operand::use(*lf.sret_local_)});
    } else if (lf.body_.ret.is(IrTypeKind::Void)) {
      lf.terminate(Terminator::Return{std::nullopt});
    } else {
      lf.terminate(Terminator::Return{lf.zero_value(lf.body_.ret)});
    }
  }
  lf.body_.compute_preds();
  if (!lf.sret_local_) ret = lf.body_.ret;
  for (Body& b : lf.pending_bodies_) pending_bodies_.push_back(std::move(b));
  Body lambda_body = std::move(lf).take_body();
  lambda_body.id = generated_id(kLambdaIdBase);
  pending_bodies_.push_back(std::move(lambda_body));

  // The environment drop function.
  Body drop(generated_id(kLambdaIdBase), name + "_drop", IrType::void_(), false);
  LocalId denv = drop.new_local(closure_ptr_type(), std::string("env"), 0);
  drop.params.push_back(denv);
  drop.address_taken.push_back(denv);
  BlockId dentry = drop.new_block("entry");
  for (const Capture& c : captures) {
    if (!c.user_struct.empty()) {
      LocalId p = drop.new_local(IrType::ptr(c.ty), std::nullopt, 0);
      drop.append_inst(dentry, Inst::Gep{Place::of(p), Place::of(denv), i64c(c.offset), IrType::i8()});
      LocalId v = drop.new_local(c.ty, std::nullopt, 0);
      drop.append_inst(dentry, Inst::Load{Place::of(v), Place::of(p), c.ty});
      drop.append_inst(dentry,
                       Inst::Call{std::nullopt, drop_fn_name(c.user_struct), {Operand::use(v)}, IrType::void_()});
      drop.append_inst(dentry, Inst::Call{std::nullopt, RuntimeFn::GenFree, {Operand::use(v)}, IrType::void_()});
      drop.append_inst(dentry, Inst::Store{Place::of(p), Operand::constant(Const::null(), c.ty)});
      continue;
    }
    if (c.rule.release.empty()) continue;
    LocalId p = drop.new_local(IrType::ptr(c.ty), std::nullopt, 0);
    drop.append_inst(dentry, Inst::Gep{Place::of(p), Place::of(denv), i64c(c.offset), IrType::i8()});
    LocalId v = drop.new_local(c.ty, std::nullopt, 0);
    drop.append_inst(dentry, Inst::Load{Place::of(v), Place::of(p), c.ty});
    std::vector<Operand> rargs{Operand::use(v)};
    if (!c.rule.struct_fns.empty() && c.rule.release_takes_drop)
      rargs.push_back(fn_ptr(drop_fn_name(c.rule.struct_fns)));
    drop.append_inst(dentry, Inst::Call{std::nullopt, c.rule.release, std::move(rargs), IrType::void_()});
    drop.append_inst(dentry, Inst::Store{Place::of(p), Operand::constant(Const::null(), c.ty)});
  }
  drop.set_terminator(dentry, Terminator::Return{std::nullopt});
  drop.compute_preds();
  pending_bodies_.push_back(std::move(drop));

  // The record, in the enclosing function.
  LocalId rec = new_temp(closure_ptr_type(), DropKind::ClosureRelease);
  push(Inst::Call{Place::of(rec), RuntimeFn::CMalloc, {i64c(record_size)}, closure_ptr_type()});
  push(Inst::Store{Place::of(rec), Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()))});
  LocalId t1 = new_temp(IrType::ptr(IrType::i64()));
  push(Inst::Gep{Place::of(t1), Place::of(rec), i64c(8), IrType::i8()});
  push(Inst::Store{Place::of(t1), i64c(1)});
  LocalId t2 = new_temp(IrType::ptr(IrType::ptr(IrType::void_())));
  push(Inst::Gep{Place::of(t2), Place::of(rec), i64c(16), IrType::i8()});
  push(Inst::Store{Place::of(t2), Operand::constant(Const::fun_ptr(name + "_drop"), IrType::ptr(IrType::void_()))});
  for (const Capture& c : captures) {
    LocalId s = new_temp(IrType::ptr(c.ty));
    push(Inst::Gep{Place::of(s), Place::of(rec), i64c(c.offset), IrType::i8()});
    Operand val = read_local(c.local);
    Operand w = val;
    if (!c.user_struct.empty()) {
      // A copy of the record's own, on the heap behind a generation header.
      LocalId t = new_temp(c.ty);
      push(Inst::Alloc{Place::of(t), IrType::struct_(c.user_struct)});
      emit_struct_copy(Place::of(t), val, c.user_struct);
      w = Operand::use(t);
    } else if (!c.rule.copy.empty()) {
      std::vector<Operand> args{val};
      if (c.rule.sized_copy) args.push_back(i64c(c.rule.elem_size));
      if (!c.rule.struct_fns.empty()) args.push_back(fn_ptr("__vesk_clone_" + c.rule.struct_fns));
      LocalId t = new_temp(c.ty);
      push(Inst::Call{Place::of(t), c.rule.copy, std::move(args), c.ty});
      w = Operand::use(t);
    }
    // The variable keeps its value: the record holds a copy or a share.
    push(Inst::Store{Place::of(s), std::move(w)});
  }
  return Operand::use(rec);
}

Operand FnLowerer::lower_fn_value(const std::string& fn) {
  auto sig_it = module_.fn_signatures.find(fn);
  VEVEZ_CHECK(sig_it != module_.fn_signatures.end(), "a function used as a value has a signature");
  // A closure whose body calls the function: the call takes the usual path
  // (struct results, private copies, sink parameters given copies of their own).
  const std::vector<Param>* params = sig_it->second.params;
  for (size_t k = 0; params && k < params->size(); ++k) {
    if (is_inout_param(params, k)) return unsupported("functions with inout parameters used as values");
  }
  // Its parameters' written types are read with the facts of the function's module.
  DeclaredIn declared(module_.facts, sig_it->second.facts);
  return lower_lambda(module_.forwarding_lambda(fn, sig_it->second), span_or_empty());
}

Operand FnLowerer::lower_closure_call(const Operand& callee, const CallExpr& e) {
  std::optional<ClosureSig> sig = fn_sig_of(*e.callee);
  if (!sig) return unsupported("calls of function values whose type is not known", e.callee->span);
  if (operand_type(callee) != closure_ptr_type()) return unsupported("calls of values that are no functions");
  std::vector<Operand> args;
  for (size_t k = 0; k < e.args.size(); ++k) {
    Operand a = lower_sub(e.args[k]);
    if (k < sig->params.size()) a = coerce_to(std::move(a), sig->params[k]);
    args.push_back(std::move(a));
  }
  if (failed()) return void_value();
  Place target = callee.place();
  if (sig->ret.is(IrTypeKind::Void)) {
    push(Inst::CallIndirect{std::nullopt, target, std::move(args), IrType::void_()});
    return void_value();
  }
  if (sig->ret.is(IrTypeKind::Struct)) return emit_indirect_sret_call(target, std::move(args), sig->ret.name);
  // Every function returns a string of its own (returns copy what they
  // read), so the caller owns a string a function value hands back.
  // A Json answer is a reference of the caller's own, like a function's,
  // and so is a map that can hold values (returns copy what they read).
  const bool owned_map = is_map_type(sig->ret) &&
                         (map_kind(sig->ret) != MapKind::SP || boxed_map_value(sig->ret) || map_struct_value(sig->ret));
  // A function value answered is a reference of the caller's own (a
  // function returning one retains it).
  LocalId t = sig->ret == IrType::str()        ? new_temp(sig->ret, DropKind::Free)
              : is_json_type(sig->ret)         ? new_temp(sig->ret, DropKind::JsonFree)
              : sig->ret == closure_ptr_type() ? new_temp(sig->ret, DropKind::ClosureRelease)
              : owned_map                      ? new_temp(sig->ret, collection_kind(sig->ret))
                                               : new_temp(sig->ret);
  push(Inst::CallIndirect{Place::of(t), target, std::move(args), sig->ret});
  return Operand::use(t);
}

}  // namespace vevez::ir
