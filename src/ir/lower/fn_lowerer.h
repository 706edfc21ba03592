#pragma once
// The state of lowering one function, and the emission API that every
// expression and statement lowering goes through. The operations are split
// over files by subject: lower_function.cpp (state, emission helpers),
// lower_vars.cpp (variables, slots, scopes, places), lower_expr.cpp,
// lower_operators.cpp, lower_call.cpp, lower_print.cpp, lower_builtin.cpp,
// coerce.cpp,
// lower_stmt.cpp, lower_assign.cpp, lower_loops.cpp, lower_match.cpp and lower_watch.cpp
// (fluxes, watches and batches).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir/body.h"
#include "ir/lower/module_lowerer.h"
#include "parser/ast.h"

namespace vevez::ir {

// A flux variable in scope: its value slot, its dirty flag and what it is
// computed from.
struct FluxVar {
  std::vector<std::string> deps;
  IrType ty;
  const Expr* expr = nullptr;
  LocalId slot;
  LocalId dirty;
};

class FnLowerer {
 public:
  FnLowerer(ModuleLowerer& module, uint32_t id, std::string name, IrType ret, bool is_async);

  // ---- lowering a whole body (lower_function.cpp) ----
  // Parameters, entry block, statements and the implicit return.
  void lower_body(const FnSource& source, const IrType& declared_ret);
  Body take_body() && { return std::move(body_); }

  // ---- emission helpers (lower_function.cpp) ----
  LocalId new_temp(IrType ty, std::optional<DropKind> drop = std::nullopt);
  // Into the current block, recording the current span.
  void push(Inst inst);
  // Into the entry block, without a span: once-per-activation storage.
  void append_entry(Inst inst);
  void terminate(Terminator t);
  void jump_if_open(BlockId target);
  bool is_open() const;
  BlockId new_block(std::string_view word) { return body_.new_block(word); }
  void set_current(BlockId b) { current_block_ = b; }
  BlockId current_block() const { return current_block_; }

  IrType place_type(const Place& p) const;
  IrType operand_type(const Operand& o) const;

  // Records the construct as not lowerable and yields a neutral value; the
  // module is never handed out after a failure.
  Operand unsupported(std::string_view construct, Span span);
  Operand unsupported(std::string_view construct) { return unsupported(construct, span_or_empty()); }
  bool failed() const { return module_.failed(); }
  Span span_or_empty() const { return current_span_ ? *current_span_ : Span{}; }

  static Operand void_value() { return Operand::constant(Const::undef(), IrType::void_()); }

  // ---- variables (lower_vars.cpp) ----
  LocalId declare_var(const std::string& name, IrType ty, uint8_t is_var);
  // Scalars and strings; values of other types need lowerings not built yet.
  bool check_value_type(const IrType& ty, Span span);
  std::optional<LocalId> resolve_var_slot(const std::string& name);
  Operand read_local(LocalId x);
  Operand load_through_ptr(const Place& p);
  Place lower_place(const Expr& e);
  void push_scope();
  void pop_scope();

  // ---- expressions (lower_expr.cpp, lower_operators.cpp, lower_call.cpp, lower_print.cpp) ----
  Operand lower_expr(const Expr& e);
  // A sub-expression, with its own span as the current span.
  Operand lower_sub(const Expr& e);
  Operand lower_ident(const std::string& name);
  Operand lower_binary(const BinaryExpr& e);
  Operand lower_short_circuit(const BinaryExpr& e);
  Operand lower_unary(const UnaryExpr& e);
  Operand lower_cast(const CastExpr& e);
  Operand lower_post_step(const Expr& operand, bool increment);
  Operand lower_call(const CallExpr& e);
  Operand finish_named_call(const std::string& callee, std::vector<Operand> args, IrType ret);
  Operand lower_print(bool newline, const std::vector<Expr>& args);
  Operand lower_input();
  Operand lower_interp(const InterpExpr& e);
  std::pair<Operand, IrType> promote_vararg(Operand value, IrType ty);
  // Runtime builtins (lower_builtin.cpp); no value when the name and argument
  // count are not one of theirs.
  std::optional<Operand> lower_builtin_call(const std::string& name, const std::vector<Expr>& args);
  std::optional<Operand> lower_file_builtin(const std::string& name, const std::vector<Expr>& args);
  Operand call_runtime(const std::string& callee, std::vector<Operand> args, const IrType& ret);
  Operand to_string_value(Operand value);

  // ---- value adaptation (coerce.cpp) ----
  Operand coerce_to(Operand value, const IrType& target);
  Operand dup_string(Operand value);
  Operand retain_value(Operand value, ExprKind source_kind);
  Operand zero_value(const IrType& ty);

  // ---- statements (lower_stmt.cpp, lower_assign.cpp, lower_loops.cpp) ----
  void lower_stmt(const Stmt& s);
  // The statement-list rule in a scope of its own.
  void lower_stmts(const std::vector<Stmt>& stmts);
  void lower_block(const std::vector<Stmt>& stmts, BlockId block);
  void lower_var_decl(const VarDeclStmt& d);
  void lower_return(const ReturnStmt& r);
  void lower_if(const Expr& cond, const StmtBlock& then_block, const std::vector<ElseIf>& else_ifs, size_t next_else_if,
                const std::optional<StmtBlock>& else_block, BlockId after);
  Operand lower_assign(const AssignExpr& e);
  void fire_watches(const std::string& name);

  // ---- fluxes and watches (lower_watch.cpp) ----
  void declare_flux_var(const std::string& name, IrType ty, const Expr& expr);
  void import_global_flux(const std::string& name);
  // The flux whose slot the name denotes now, if any.
  const FluxVar* flux_in_scope(const std::string& name) const;
  Operand load_flux(const std::string& name);
  void lower_watch_stmt(const WatchStmt& w);
  void lower_watch_body(const std::vector<Stmt>& stmts);
  void lower_batch(const BatchStmt& b);
  // Runs every top-level watch once, before main's own statements.
  void run_startup_watches();
  void run_watch(uint64_t index);
  size_t watch_count() const;
  const TopWatch& watch_at(size_t index) const;
  void lower_while(const WhileStmt& w);
  void lower_do_while(const DoWhileStmt& w);
  void lower_cfor(const CForStmt& f);
  void lower_for_in(const ForInStmt& f);
  void lower_range_loop(const ForInStmt& f, const BinaryExpr& range);
  void lower_break_continue(bool is_break);
  void lower_match_stmt(const MatchStmt& m);
  Operand lower_enum_path(const EnumPathExpr& e, Span span);
  std::optional<EnumVariantInfo> find_enum_variant(const std::string& name, bool* has_payload) const;

  ModuleLowerer& module() { return module_; }
  const Body& body() const { return body_; }

 private:
  void bind(const std::string& name, LocalId id);
  bool is_param(LocalId id) const;

  ModuleLowerer& module_;
  Body body_;
  BlockId current_block_{0};
  std::optional<Span> current_span_;
  std::vector<std::pair<BlockId, BlockId>> loop_stack_;  // (break target, continue target)
  std::optional<LocalId> sret_local_;
  bool plain_fn_pointers_ = false;
  IrType declared_ret_;

  std::unordered_map<std::string, LocalId> var_slots_;
  // One frame per open block: the bindings it made, with what they hid.
  std::vector<std::vector<std::pair<std::string, std::optional<LocalId>>>> scopes_;
  std::unordered_set<uint32_t> param_locals_;
  std::unordered_set<uint32_t> inout_params_;
  std::unordered_set<uint32_t> no_bounds_check_;
  std::vector<uint64_t> firing_watches_;
  std::unordered_map<std::string, FluxVar> fluxes_;
  std::vector<std::string> recomputing_fluxes_;
  // The module's watches (none while the global initialiser is lowered), then
  // those the function declares.
  const std::vector<TopWatch>* module_watches_ = nullptr;
  std::vector<TopWatch> local_watches_;
  std::optional<std::vector<uint64_t>> batch_triggered_;

  // ---- closures, threads, parallel loops and generic calls (lower_lambda.cpp,
  // lower_spawn.cpp, lower_parallel.cpp, lower_generic.cpp) ----
 public:
  // The parameter and result types a function value is called with.
  struct ClosureSig {
    std::vector<IrType> params;
    IrType ret;
    // The result's own function type, when the result is a function.
    const TypeExpr* ret_fn = nullptr;
  };
  Operand lower_lambda(const LambdaExpr& e, Span span);
  // A named function used as a value: a capture-free closure calling it.
  Operand lower_fn_value(const std::string& name);
  // The call of a variable or computed value that holds a closure.
  Operand lower_closure_call(const Operand& callee, const CallExpr& e);
  std::optional<ClosureSig> closure_sig_of(const Operand& value) const;
  void set_closure_sig(LocalId id, ClosureSig sig) { closure_sigs_[id.index] = std::move(sig); }
  std::optional<ClosureSig> sig_from_annotation(const TypeExpr& te) const;
  // A declaration annotated with a function type.
  void lower_fn_var_decl(const VarDeclStmt& d);
  // The expected function type of the lambda lowered next, if the context knows it.
  void expect_fn_type(const TypeExpr* te) { expected_fn_type_ = te; }
  // The first `return` of a lambda without a written result type fixes it.
  void adopt_return_type(const Operand& value);
  Operand lower_spawn(const SpawnExpr& e, Span span);
  Operand lower_await(const AwaitExpr& e);
  std::optional<Operand> lower_chan_call(const CallExpr& e);
  void lower_parallel_for(const ForInStmt& f, const BinaryExpr& range);
  Operand lower_generic_call(const std::string& name, const std::vector<TypeExpr>* explicit_args, const CallExpr& e);
  std::vector<Body> take_pending_bodies() { return std::move(pending_bodies_); }

 private:
  // The id of a generated body: its family's base plus a number unique in the module.
  uint32_t generated_id(uint32_t base);
  std::vector<Body> pending_bodies_;
  std::unordered_map<uint32_t, ClosureSig> closure_sigs_;
  std::unordered_map<uint32_t, IrType> task_result_types_;
  const TypeExpr* expected_fn_type_ = nullptr;
  bool infer_ret_ = false;
  const TypeExpr* ret_annotation_ = nullptr;
  // Closure signatures and task result types follow a value into a variable.
  void carry_value_info(const Operand& value, LocalId slot);
  // `Task<T>` gives the variable's task result type.
  void note_declared_type(const TypeExpr& te, LocalId slot);

  friend class SpanScope;
};

// Sets the lowerer's current span for one scope and restores it afterwards.
class SpanScope {
 public:
  SpanScope(FnLowerer& f, std::optional<Span> span) : f_(f), saved_(f.current_span_) { f.current_span_ = span; }
  ~SpanScope() { f_.current_span_ = saved_; }
  SpanScope(const SpanScope&) = delete;
  SpanScope& operator=(const SpanScope&) = delete;

 private:
  FnLowerer& f_;
  std::optional<Span> saved_;
};

}  // namespace vevez::ir
