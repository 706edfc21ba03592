// Function bodies: the module step that files one body, the lowering state's
// construction, the parameters and the implicit return, and the emission
// helpers every other lowering file builds on.

#include <algorithm>
#include <string>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/trim_slack.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

bool ModuleLowerer::has_function(const std::string& name) {
  refuse_if_shared();
  while (indexed_functions < module.functions.size()) function_names.insert(module.functions[indexed_functions++].name);
  return function_names.contains(name);
}

IrType ModuleLowerer::bound_annotation_type(const TypeExpr& te) {
  // Inside a generic instance a generic use written with the instance's own
  // parameters (a method returning Pair<B, A>) names the instance those
  // parameters stand for.
  if (!type_bindings.empty() && te.kind == TypeExprKind::Generic && !te.args.empty()) {
    std::span<const TypeExpr> args(te.args.begin(), te.args.size());
    if (std::optional<std::string> inst = instantiate_generic_struct(te.name, written_type_args(args))) {
      return IrType::struct_(*inst);
    }
  }
  return resolved_annotation_type(te);
}

void ModuleLowerer::finish_body(Body& body, const FnSource& source) const {
  trim_slack(body);
  body.compute_preds();
  body.exported = source.name == "main" || exported_fns.contains(source.name) ||
                  source.name.starts_with("__vesk_test_") || !source.receiver.empty();
}

void ModuleLowerer::lower_function(const FnSource& source) {
  refuse_if_shared();
  IrType declared = bound_annotation_type(*source.ret);
  const std::string symbol = source.receiver.empty() ? fn_symbol(source.name) : source.name;
  if (has_function(symbol)) return;
  if (source.asm_body && source.asm_body->has_value()) {
    lower_asm_function(source, declared);
    return;
  }
  // A struct result is written into the caller's slot, whose address is returned.
  IrType body_ret = declared.is(IrTypeKind::Struct) ? IrType::ptr(declared) : declared;
  uint32_t id = module.next_fn_id++;
  // Bodies lowered meanwhile (generic instances) are appended after it, so the
  // placeholder keeps its position.
  const size_t slot = module.functions.size();
  module.functions.emplace_back(id, symbol, body_ret, source.is_async);

  FnLowerer f(*this, id, symbol, body_ret, source.is_async);
  f.lower_body(source, declared);
  if (failed()) return;
  std::vector<Body> generated = f.take_pending_bodies();
  Body body = std::move(f).take_body();
  finish_body(body, source);
  VEVEZ_CHECK(slot < module.functions.size() && module.functions[slot].id == id, "function id not found");
  module.functions[slot] = std::move(body);
  // Lambdas, thread entries and parallel bodies follow their function.
  for (Body& g : generated) module.functions.push_back(std::move(g));
  if (source.receiver.empty()) {
    fn_ret_types[source.name] = std::move(declared);
  } else {
    method_ret_types[source.name] = std::move(declared);
  }
}

FnLowerer::FnLowerer(ModuleLowerer& module, uint32_t id, std::string name, IrType ret, bool is_async)
    : module_(module), body_(id, std::move(name), std::move(ret), is_async) {
  if (!module.lowering_init_globals) module_watches_ = &module.top_watches;
}

void FnLowerer::lower_body(const FnSource& source, const IrType& declared_ret) {
  // A body makes about one local per dozen bytes of its source: sized from
  // that once, the list is not moved again and again as it grows.
  const size_t source_bytes = source.span.end > source.span.start ? source.span.end - source.span.start : 0;
  body_.locals.reserve(std::clamp<size_t>(source_bytes / 12, 8, 4096));
  // And about one block per thirty bytes.
  body_.blocks.reserve(std::clamp<size_t>(source_bytes / 30, 1, 1024));
  declared_ret_ = declared_ret;
  ret_annotation_ = source.ret;
  const std::vector<Param>& params = *source.params;
  std::vector<IrType> param_tys;
  if (!source.receiver.empty()) {
    // The receiver comes first and points to the caller's struct.
    LocalId self = body_.new_local(IrType::ptr(IrType::struct_(source.receiver)), "self", 0);
    body_.params.push_back(self);
    param_locals_.insert(self.index);
    var_slots_["self"] = self;
  }
  for (size_t k = 0; k < params.size(); ++k) {
    const Param& p = params[k];
    IrType t = module_.resolved_annotation_type(p.ty);
    // A struct or any-value parameter points at the caller's value.
    if (t.is(IrTypeKind::Struct) && p.mode != ParamMode::Inout) t = IrType::ptr(std::move(t));
    if (refuses_optional(p.ty, source.span) || !check_value_type(t, written_span(p.ty, source.span))) return;
    LocalId id;
    // Positions count the call's arguments, the receiver of a method first.
    const uint64_t position = body_.params.size();
    if (p.mode == ParamMode::Inout) {
      id = body_.new_local(IrType::ptr(t), p.name, 1);
      body_.inout_param_positions.push_back(position);
      inout_params_.insert(id.index);
    } else {
      id = body_.new_local(t, p.name, 1);
      if (p.mode == ParamMode::Sink) {
        body_.sink_param_positions.push_back(position);
        // An optional scalar is the address of a cell that may be a frame's
        // or lie inside a struct (it shares the IR type of an array): the
        // callee never releases it, whoever owns it does.
        const bool cell = p.ty.kind == TypeExprKind::Optional && t.is(IrTypeKind::Ptr) && t != IrType::str() &&
                          is_scalar_type(t.pointee());
        if (!cell) body_.local(id).drop_kind = sink_param_kind(t);
      }
    }
    body_.params.push_back(id);
    param_locals_.insert(id.index);
    if (p.ty.kind == TypeExprKind::Ptr) no_bounds_check_.insert(id.index);
    var_slots_[p.name] = id;
    note_optional(id, p.ty);
    param_tys.push_back(std::move(t));
  }
  if (refuses_optional(*source.ret, source.span)) return;
  if (declared_ret.is(IrTypeKind::Struct)) {
    LocalId sret = body_.new_local(body_.ret, "__sret", 0);
    body_.params.push_back(sret);
    param_locals_.insert(sret.index);
    sret_local_ = sret;
  } else if (!declared_ret.is(IrTypeKind::Void) &&
             !check_value_type(declared_ret, written_span(*source.ret, source.span))) {
    return;
  }
  BlockId entry = body_.new_block("entry");
  current_block_ = entry;

  // A plain parameter that the body writes lives in a slot of its own, filled
  // from the parameter on entry, so that writes store through an address.
  std::unordered_set<std::string> written, arrays;
  for (const Param& p : params)
    if (p.ty.kind == TypeExprKind::Array) arrays.insert(p.name);
  for (const StmtBlock* b : source.blocks)
    collect_written_names(b->stmts, module_.params_of_callee(), written, &arrays);
  // Module watches run inline after writes in this body and may write too.
  auto written_here = [&](const std::string& n) {
    return written.contains(n) || (module_watches_ && module_.watch_written_names.contains(n));
  };
  for (size_t k = 0; k < params.size(); ++k) {
    const Param& p = params[k];
    if (p.mode == ParamMode::Inout || !written_here(p.name)) continue;
    LocalId param = body_.params[k + (source.receiver.empty() ? 0 : 1)];
    if (std::optional<std::string> s = user_struct_of(param_tys[k]); s && !optional_locals_.contains(param.index)) {
      bind_struct_param(p.name, param, *s);
      continue;
    }
    if (is_any_type(param_tys[k])) {
      // A written any-value parameter works on a record of its own.
      LocalId slot = declare_var(p.name, IrType::struct_(std::string(kAny)), 1);
      append_entry(
          Inst::Call{std::nullopt, RuntimeFn::AnyAssign, {Operand::use(slot), Operand::use(param)}, IrType::void_()});
      continue;
    }
    LocalId slot = declare_var(p.name, param_tys[k], 1);
    if (p.ty.kind == TypeExprKind::Ptr) no_bounds_check_.insert(slot.index);
    if (optional_locals_.contains(param.index)) optional_locals_.insert(slot.index);
    append_entry(Inst::Store{Place::of(slot), param_entry_value(param, p.ty)});
  }

  if (source.name == "main") run_startup_watches();
  for (const auto& [name, init] : source.global_inits) {
    if (failed()) break;
    SpanScope scope(*this, init->span);
    Operand v = own_array(lower_expr(*init), *init);
    std::optional<LocalId> slot = resolve_var_slot(name);
    VEVEZ_CHECK(slot.has_value(), "a dynamically initialised global is declared");
    IrType ty = body_.local(*slot).ty.pointee();
    // A struct or any-value global holds its value itself: a copy goes in.
    if (is_any_type(ty)) {
      assign_any(Place::of(*slot), std::move(v));
      continue;
    }
    if (ty.is(IrTypeKind::Struct)) {
      emit_struct_copy(Place::of(*slot), v, ty.name);
      continue;
    }
    v = coerce_to(std::move(v), ty);
    if (ty == IrType::str()) v = dup_string(std::move(v));
    if (is_map_type(ty)) v = own_map_value(*init, std::move(v), false);
    if (ty == enum_ptr_type()) v = enum_element_copy(std::move(v));
    push(Inst::Store{Place::of(*slot), std::move(v)});
  }
  for (const std::string& name : source.notify) fire_watches(name);
  for (const StmtBlock* b : source.blocks) {
    if (!is_open() || failed()) break;
    lower_stmts(b->stmts);
  }
  if (failed() || !is_open()) return;
  // Falling off the end of a function with a result returns the zero value of
  // its type, so that every path yields a defined value.
  if (body_.ret.is(IrTypeKind::Void) || sret_local_) {
    terminate(Terminator::Return{sret_local_ ? std::optional<Operand>(Operand::use(*sret_local_)) : std::nullopt});
  } else {
    terminate(Terminator::Return{zero_value(body_.ret)});
  }
}

LocalId FnLowerer::new_temp(IrType ty, std::optional<DropKind> drop) {
  LocalId id = body_.new_local(std::move(ty), std::nullopt, 0);
  body_.local(id).drop_kind = drop;
  return id;
}

void FnLowerer::push(Inst inst) { body_.push_inst(current_block_, std::move(inst), current_span_); }

void FnLowerer::append_entry(Inst inst) { body_.append_inst(BlockId{0}, std::move(inst)); }

void FnLowerer::terminate(Terminator t) { body_.set_terminator(current_block_, std::move(t)); }

void FnLowerer::jump_if_open(BlockId target) {
  if (is_open()) terminate(Terminator::Jump{target});
}

bool FnLowerer::is_open() const { return body_.block(current_block_).terminator.is_open(); }

IrType FnLowerer::place_type(const Place& p) const { return ir::place_type(body_, p); }

IrType FnLowerer::operand_type(const Operand& o) const { return ir::operand_type(body_, o); }

Operand FnLowerer::unsupported(std::string_view construct, Span span) {
  module_.fail(std::string(construct) + " are not supported by the lowering yet", span);
  return Operand::constant(Const::undef(), IrType::i32());
}

}  // namespace vevez::ir
