#pragma once
// The state of lowering one function, and the operations every expression
// and statement lowering goes through. The class is declared phase by phase,
// each section naming the files that define it: the body and its emission,
// names, expressions, calls, statements, reactive state, then the values of
// each type, functions as values and concurrency, and last who owns what a
// call is handed. Types come from the checker's facts (module_.facts): the
// lowering reads the type of an expression there instead of working it out.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

// The variable a match expression's arms store their values into, made with
// the type of the first arm that yields one.
struct MatchResult {
  std::optional<LocalId> slot;
  IrType ty;
};

class FnLowerer {
 public:
  FnLowerer(ModuleLowerer& module, uint32_t id, std::string name, IrType ret, bool is_async);
  friend class SpanScope;

  // ---- A body and its emission (lower_function.cpp) ----
  // Parameters, entry block, statements and the implicit return.
  void lower_body(const FnSource& source, const IrType& declared_ret);
  Body take_body() && { return std::move(body_); }
  LocalId new_temp(IrType ty, std::optional<DropKind> drop = std::nullopt);
  // Into the current block, recording the current span.
  void push(Inst inst);
  // The same from an instruction record, which is built in place.
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Inst> && std::is_constructible_v<Inst::Variant, T &&>)
  void push(T&& record) {
    body_.push_inst(current_block_, std::forward<T>(record), current_span_);
  }
  // Into the entry block, without a span: once-per-activation storage.
  void append_entry(Inst inst);
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Inst> && std::is_constructible_v<Inst::Variant, T &&>)
  void append_entry(T&& record) {
    body_.append_inst(BlockId{0}, std::forward<T>(record));
  }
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
  ModuleLowerer& module() { return module_; }
  const Body& body() const { return body_; }

 private:
  ModuleLowerer& module_;
  Body body_;
  BlockId current_block_{0};
  std::optional<Span> current_span_;
  IrType declared_ret_;

  // ---- Names: variables, scopes and places (lower_vars.cpp) ----
 public:
  LocalId declare_var(const std::string& name, IrType ty, uint8_t is_var);
  // Scalars and strings; values of other types need lowerings not built yet.
  bool check_value_type(const IrType& ty, Span span);
  std::optional<LocalId> resolve_var_slot(const std::string& name);
  Operand read_local(LocalId x);
  Operand load_through_ptr(const Place& p);
  Place lower_place(const Expr& e);
  void push_scope();
  void pop_scope();

 private:
  void bind(const std::string& name, LocalId id);
  bool is_param(LocalId id) const;
  std::unordered_map<std::string, LocalId> var_slots_;
  // One frame per open block: the bindings it made, with what they hid.
  std::vector<std::vector<std::pair<std::string, std::optional<LocalId>>>> scopes_;
  std::unordered_set<uint32_t> param_locals_;
  std::unordered_set<uint32_t> inout_params_;
  std::unordered_set<uint32_t> no_bounds_check_;

  // ---- Expressions: literals, names, operators, casts and steps (lower_expr.cpp,
  // lower_operators.cpp); long chains without a recursion per link (lower_chain.cpp) ----
 public:
  Operand lower_expr(const Expr& e);
  // A sub-expression, with its own span as the current span.
  Operand lower_sub(const Expr& e);
  Operand lower_ident(const std::string& name);
  Operand lower_binary(const BinaryExpr& e);
  Operand lower_short_circuit(const BinaryExpr& e);
  Operand lower_unary(const UnaryExpr& e);
  Operand lower_cast(const CastExpr& e);
  // Addresses, allocations and `?:` (lower_pointers.cpp).
  Operand lower_address_of(const AddressOfExpr& e);
  Operand lower_alloc(const AllocExpr& e);
  Operand lower_conditional(const ConditionalExpr& e);
  Operand lower_post_step(const Expr& operand, bool increment);

 private:
  // An operator chain recurses once per link through lower_expr and its
  // operator's lowering, so those frames hold little more than the operands:
  // what is emitted after the operands are lowered lives in these calls,
  // whose frames are gone before the next link is entered.
  Operand lower_literal(const Expr& e);
  Operand lower_plain_binary(const BinaryExpr& e);
  bool is_struct_operand(const Operand& v) const;
  Operand emit_cast(Operand v, const CastExpr& e);
  Operand emit_binary(BinOp op, Operand lhs, Operand rhs);
  Operand emit_string_binary(BinOp op, Operand lhs, Operand rhs);
  // Pushes the operation. An integer division or remainder is checked first
  // unless its divisor is a constant known to be safe: a zero divisor, or the
  // smallest signed value divided by -1, ends the program with a message.
  void push_arith(Place dest, IrBinOp op, Operand lhs, Operand rhs);
  void emit_division_check(const Operand& lhs, const Operand& rhs);
  LocalId short_circuit_slot();
  BlockId short_circuit_branch(bool is_and, LocalId slot, Operand lhs);
  Operand short_circuit_join(LocalId slot, Operand rhs, BlockId after);
  // lower_expr's dispatch over the kinds, without the chain check.
  Operand lower_expr_kind(const Expr& e);
  // The value of a link lowered ahead of the link that uses it, when e is it.
  std::optional<Operand> take_chain_value(const Expr& e);
  // Whether e is a link whose first operand is a link too.
  static bool starts_chain(const Expr& e);
  Operand lower_chain(const Expr& e);
  // The values waiting for their links, the next one to be used last.
  std::vector<std::pair<const Expr*, Operand>> chain_values_;

  // ---- Calls: by name, through callees, with their arguments (lower_call.cpp,
  // lower_methods.cpp); runtime builtins and printing (lower_builtin.cpp, lower_print.cpp) ----
 public:
  Operand lower_call(const Expr& call);
  Operand finish_named_call(const std::string& callee, std::vector<Operand> args, IrType ret);
  // The written arguments, then the callee's defaults, lowered and adapted to
  // the parameters (an inout parameter receives the variable's address).
  std::optional<std::vector<Operand>> lower_call_args(const std::string& callee, const CalleeDecl& decl,
                                                      std::span<const Expr> args);
  // The declaration the callee of a call has: the one the checker resolved
  // the call to, else (an imported function, a call the lowering made) that
  // of the callee of the name.
  CalleeDecl decl_of_call(const Expr& call, const std::string& callee) const;
  bool is_user_fn(const std::string& name) const;
  // The variable whose function value a call of the name calls, if any.
  std::optional<LocalId> called_variable(const std::string& n, const Expr& call);
  Operand lower_print(bool newline, std::span<const Expr> args);
  // A value to print or interpolate: scalars and texts as they are, every
  // other value in its printed form.
  Operand printable_value(Operand v, const Expr& source);
  // The text, or "null" for a null one (lent either way).
  Operand text_or_null(Operand s);
  // A scalar's text as print writes it: a new string of the caller's.
  Operand printed_text(Operand v);
  Operand lower_input();
  Operand lower_interp(const InterpExpr& e);
  std::pair<Operand, IrType> promote_vararg(Operand value, IrType ty);
  // Runtime builtins (lower_builtin.cpp); no value when the name and argument
  // count are not one of theirs.
  std::optional<Operand> lower_builtin_call(const std::string& name, std::span<const Expr> args);
  std::optional<Operand> lower_file_builtin(const std::string& name, std::span<const Expr> args);
  Operand call_runtime(SharedText callee, std::vector<Operand> args, const IrType& ret);
  // The text of a value of source: a string itself, a number's digits, any
  // other value in its printed form.
  Operand to_string_value(Operand value, const Expr& source);

 private:
  Operand lower_callee_call(const Expr& call);
  Operand lower_method_call_on(const FieldExpr& fe, Operand receiver, const Expr& call);
  Operand lower_named_call(const std::string& n, const Expr& call);
  std::optional<Operand> lower_assert_call(const std::string& n, std::span<const Expr> args);
  // The address an inout parameter receives: a variable's slot, an element's
  // (bounds-checked) or a field's; nothing after a located refusal.
  std::optional<Operand> inout_address(const Expr& arg);

  // ---- Value adaptation: conversions, copies and zero values (coerce.cpp) ----
 public:
  Operand coerce_to(Operand value, const IrType& target);
  Operand dup_string(Operand value);
  Operand retain_value(Operand value, ExprKind source_kind);
  Operand zero_value(const IrType& ty);

  // ---- Statements: blocks, declarations, returns, ifs and assignments (lower_stmt.cpp,
  // lower_assign.cpp), loops (lower_loops.cpp), match and enum values (lower_match.cpp,
  // lower_enums.cpp) ----
  void lower_stmt(const Stmt& s);
  // The statement-list rule in a scope of its own.
  void lower_stmts(const std::vector<Stmt>& stmts);
  void lower_block(const std::vector<Stmt>& stmts, BlockId block);
  void lower_var_decl(const VarDeclStmt& d);
  void lower_return(const ReturnStmt& r);
  void lower_if(const Expr& cond, const StmtBlock& then_block, const std::vector<ElseIf>& else_ifs, size_t next_else_if,
                const std::optional<StmtBlock>& else_block, BlockId after);
  Operand lower_assign(const AssignExpr& e);
  void lower_while(const WhileStmt& w);
  void lower_do_while(const DoWhileStmt& w);
  void lower_cfor(const CForStmt& f);
  void lower_for_in(const ForInStmt& f);
  void lower_range_loop(const ForInStmt& f, const BinaryExpr& range);
  // A loop of the variable from s up to e (to e itself when inclusive).
  void lower_counted_loop(const ForInStmt& f, Operand s, Operand e, bool inclusive);
  void lower_break_continue(bool is_break);
  void lower_match_stmt(const MatchStmt& m);
  Operand lower_enum_path(const EnumPathExpr& e, Span span);
  std::optional<EnumVariantInfo> find_enum_variant(const std::string& name, bool* has_payload) const;
  Operand lower_enum_construct(const std::string& enum_name, const std::string& variant, std::span<const Expr> args);
  std::optional<EnumVariantInfo> find_enum_variant_in(const std::string& name, bool* has_payload,
                                                      std::string* enum_name,
                                                      const std::optional<std::string>& preferred = {}) const;
  IrType enum_payload_type(const std::string& enum_name, const std::string& variant) const;
  Operand lower_match_expr(const MatchExpr& m);
  // The payload held in the record's box: an embedded struct's address, any
  // other value as lent by the box, or a copy of its own when `copy`.
  Operand boxed_payload(const Operand& record, const std::string& box, bool copy);
  // A copy of a value of any kind that its receiver owns and releases by drop
  // (`optional`: an optional scalar's cell or an optional struct).
  Operand owned_value_copy(Operand v, bool optional);
  // The value for a holder to own (a field of a box, a map entry): a fresh
  // value moves in, any other is copied; either way no local releases it.
  Operand value_for_holder(Operand v, bool optional);
  void lower_match(const Expr& scrutinee, const std::vector<MatchArm>& arms, BlockId after, MatchResult* result);
  void store_match_value(MatchResult& result, Operand value);

 private:
  std::vector<std::pair<BlockId, BlockId>> loop_stack_;  // (break target, continue target)

  // ---- Fluxes, watches and batches (lower_watch.cpp), across modules too
  // (lower_reactive_modules.cpp) ----
 public:
  void fire_watches(const std::string& name);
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
  // After a write of `name`: tells an imported variable's module and gives
  // the name with the imported fluxes it makes stale.
  std::vector<std::string> notify_imported_write(const std::string& name);
  // Whether `name` denotes the module variable, not a local of that name.
  bool names_module_global(const std::string& name) const;
  // Whether the names reach an imported variable or flux, directly or
  // through fluxes of this module.
  bool reads_imported_state(const std::vector<std::string>& deps) const;
  // Inside a batch: imported variables written, whose modules run their
  // watches once the batch ends.
  std::optional<std::vector<std::string>> batch_notified_;
  void flush_batch_notified(std::vector<std::string> names);

 private:
  std::vector<uint64_t> firing_watches_;
  std::unordered_map<std::string, FluxVar> fluxes_;
  std::vector<std::string> recomputing_fluxes_;
  // The module's watches (none while the global initialiser is lowered), then
  // those the function declares.
  const std::vector<TopWatch>* module_watches_ = nullptr;
  std::vector<TopWatch> local_watches_;
  std::optional<std::vector<uint64_t>> batch_triggered_;

  // ---- Arrays and strings (lower_array.cpp, lower_array_ops.cpp, lower_string.cpp) ----
 public:
  // Arrays held by pointer (Ptr of a non-struct element, not the string type)
  // and arrays of struct values.
  static bool is_array_type(const IrType& t);
  // Value types the array lowering makes variables of: arrays, raw pointers, processes.
  static bool is_array_lowering_value_type(const IrType& t);
  Operand new_array_value(const IrType& array_ty);
  Operand lower_array_lit(const Expr& lit);
  Operand lower_index(const IndexExpr& e);
  Place lower_index_place(const IndexExpr& e);
  // The element address of e on its already lowered receiver.
  Place index_place_on(Operand base, const IndexExpr& e);
  void emit_bounds_check(const Place& array, const Operand& index);
  // A copy of an array value the destination does not own yet.
  Operand own_array(Operand value, const Expr& source);
  // A copy of the array whoever holds it, owned by a new temporary.
  Operand copy_array(Operand value);
  // push onto an array variable, element or field, stored back there. An
  // element or field receiver of another type is lowered once and handed
  // back in `other` for the other methods.
  std::optional<Operand> lower_array_method(const std::string& name, const Expr& receiver, std::span<const Expr> args,
                                            std::optional<Operand>& other);
  // len, length, pop and push on an array value, without a place to store a grown array in.
  std::optional<Operand> lower_array_method_on(const std::string& name, Operand recv, std::span<const Expr> args);
  // A method call on a string, array or process value; no value for other receivers.
  std::optional<Operand> lower_value_method(const std::string& name, Operand recv, std::span<const Expr> args,
                                            Span span);
  // The free forms len, push, pop, sort and the builtins run, exec and free_ptr.
  std::optional<Operand> lower_array_builtin(const std::string& name, std::span<const Expr> args);
  std::optional<Operand> lower_string_method(const std::string& name, Operand recv, std::span<const Expr> args);
  std::optional<Operand> lower_string_builtin(const std::string& name, std::span<const Expr> args);
  std::optional<Operand> lower_proc_method(const std::string& name, Operand recv, size_t arg_count);
  Operand lower_sort(Operand array);
  void lower_array_loop(const ForInStmt& f);
  // The printed form of an array as an owned string.
  Operand array_text(Operand array);
  // A plain array parameter that the body pushes onto gets its own copy on entry.
  Operand param_entry_value(LocalId param, const TypeExpr& ty);
  // Optional scalars and arrays share the IR type of arrays: they are refused
  // until optionals lower. True (and recorded) for such a type.
  bool refuses_optional(const TypeExpr& te, Span span);
  // `int?[]`, `P?[][]`: arrays of optional values other than strings.
  bool refuses_optional_elements(const TypeExpr& te, Span span);

 private:
  Operand push_element(Operand array, Operand value, const Expr& value_expr);
  Operand pop_element(Operand array);
  bool is_fresh_array(const Operand& value, const Expr& source) const;
  std::unordered_set<uint32_t> fresh_arrays_;

  // ---- Arrays of function values and tasks (lower_handle_array.cpp) ----
 public:
  // Closures and tasks, the counted records.
  static bool is_counted_handle(const IrType& t);
  static bool is_handle_array_type(const IrType& t);
  Operand assign_handle_element(const Place& element, Operand value);

  // ---- Arrays of enum values with payloads (lower_enum_array.cpp) ----
 public:
  static bool is_enum_array_type(const IrType& t);
  // A copy of the enum value that the caller owns and releases by drop.
  Operand dup_enum(Operand value);
  // The enum value for an array to hold (no drop of its own): a fresh
  // record moves in, any other is copied.
  Operand enum_element_copy(Operand value);
  Operand enum_array_copy(Operand array);
  Operand enum_array_push(Operand array, Operand value);
  Operand enum_array_pop(Operand array);
  // xs[i] = v: the element takes a copy of v and its old record is released.
  Operand assign_enum_element(const Place& element, Operand value);

 private:
  // The array owns one record per element: a value stored is a copy, a read
  // gives the reader its own copy, a pop hands the record to the caller.

  // ---- Any-values (lower_any.cpp) and arrays of them (lower_any_array.cpp) ----
 public:
  Operand box_any(Operand value);
  Operand unbox_any(Operand value, const IrType& target);
  Operand load_any_tag(const Operand& value);
  Operand lower_type_test(const TypeTestExpr& e);
  // `x == null` and `x != null`; no value for other operators.
  std::optional<Operand> lower_any_null_test(const BinaryExpr& e);
  void lower_any_var_decl(const VarDeclStmt& d);
  // Copies the value, boxed, into the any-value record at slot.
  void assign_any(const Place& slot, Operand value);
  static bool is_any_array_type(const IrType& t);
  static IrType any_array_type();
  // A new array of any-values holding a copy of each value, boxed.
  Operand any_array_from(std::vector<Operand> values);
  // An array of scalars or strings as a new array of any-values.
  Operand any_array_boxed(Operand array);
  Operand any_array_push(Operand array, Operand value);
  // The removed last record, which the caller then owns.
  Operand any_array_pop(Operand array);
  Operand any_array_text(Operand array);
  Operand any_array_copy(Operand array);
  // A write to an element changes the record the element holds.
  void assign_any_element(const Place& element, Operand value);
  // Arrays of any-value arrays (`any[][]`, lower_any_array.cpp) own their
  // inner arrays the same way.
  static bool is_nested_any_array_type(const IrType& t);
  Operand nested_any_array_copy(Operand array);
  Operand nested_any_array_pop(Operand array);
  Operand nested_any_array_text(Operand array);
  // g[i] = row: the element takes the (owned) row and its old array is released.
  Operand assign_nested_any_element(const Place& element, Operand value);

  // ---- Structs: literals, fields, copies, drops, returns and methods (lower_struct.cpp,
  // struct_values.cpp, lower_methods.cpp); their printed form and order (lower_struct_text.cpp) ----
  struct FieldInfo {
    std::string struct_name;
    uint32_t index = 0;
    IrType ty = IrType::i32();
    bool found = false;
  };
  // The field of the struct v holds or points to; index 0 typed i32 when unknown.
  FieldInfo field_info(const Operand& v, const std::string& name) const;
  // The struct name of Struct(S) or Ptr(Struct(S)) for a program struct (not a runtime one).
  std::optional<std::string> user_struct_of(const IrType& t) const;
  Operand lower_struct_lit(const StructLitExpr& e);
  // Stores the written fields of struct n (by name, in the order given), then
  // the defaults of those left out, into the zeroed or dropped storage at base.
  void fill_struct(const Place& base, const std::string& n,
                   std::span<const std::pair<std::string_view, const Expr*>> written_fields);
  Operand lower_field(const FieldExpr& e);
  // The field of an already lowered struct value, read.
  Operand field_value(Operand obj, const std::string& name);
  // The function a struct field holds, when the field is one.
  std::optional<Operand> field_closure(const Operand& obj, const std::string& name);
  const TypeExpr* declared_field_type(const std::string& struct_name, const std::string& field) const;
  Operand lower_optional_field(const OptionalFieldExpr& e);
  Place lower_field_place(const FieldExpr& e);
  void emit_drop_call(Place p, const std::string& struct_name);
  void emit_struct_copy(Place dst, const Operand& src, const std::string& struct_name);
  Operand copy_struct_to_heap(const Operand& src, const std::string& struct_name);
  Operand emit_sret_call(std::string callee, std::vector<Operand> args, const std::string& struct_name);
  Operand sret_slot(const std::string& struct_name);
  // The same through the closure held by a place.
  Operand emit_indirect_sret_call(const Place& closure, std::vector<Operand> args, const std::string& struct_name);
  bool is_stack_struct_local(const Operand& v) const;
  // A declaration of a struct type, written or inferred: a fresh value is
  // adopted, any other is copied into the variable's own storage.
  void lower_struct_var_decl(const VarDeclStmt& d, const std::string& struct_name, std::optional<Operand> value);
  Operand assign_struct(const Place& p, Operand v, const std::string& struct_name);
  // Releases the old value of a field about to be overwritten and copies the new one if it is borrowed.
  Operand replace_field_value(const Place& p, Operand n);
  // The return statement of a function whose result is a struct or a struct reference.
  bool lower_struct_return(const ReturnStmt& r);
  void bind_struct_param(const std::string& name, LocalId param, const std::string& struct_name);
  std::optional<Operand> lower_struct_method_call(const Operand& receiver, const std::string& method, const Expr& call);
  Operand lower_generic_method_call(const Operand& receiver, const std::string& key, std::span<const Expr> args);

 private:
  // A struct or struct array in its printed form (an owned text); nothing
  // for other values.
  std::optional<Operand> struct_text_value(Operand v, Span span);
  // Sorts a struct array in place by the struct's fields in declaration order.
  Operand sort_struct_array(Operand array, const std::string& struct_name);
  // A comparison of two values of one struct by the same order
  // (lower_operators.cpp); nothing for other operators and operands.
  std::optional<Operand> compare_structs(BinOp op, Operand lhs, Operand rhs);
  std::optional<LocalId> sret_local_;

  // ---- Arrays and maps of structs (lower_struct_array.cpp), arrays of struct arrays
  // (lower_struct_rows.cpp) ----
 public:
  // The user struct an array type holds (Array of Struct(S)); none for others.
  std::optional<std::string> struct_element_of(const IrType& array_ty) const;
  // The user struct of an element type Ptr(Struct(S)).
  std::optional<std::string> struct_element_type(const IrType& elem) const;
  static IrType struct_array_type(const std::string& s);
  // A heap copy of the struct that the array or map receiving it owns.
  Operand owned_struct_copy(const Operand& value, const std::string& s);
  Operand lower_struct_array_lit(std::vector<Operand> values, const std::string& s);
  // The array after the push (the block may have moved).
  Operand push_struct_element(Operand array, const Operand& value, const std::string& s);
  Operand pop_struct_element(Operand array, const std::string& s);
  Operand dup_struct_array(Operand array, const std::string& s);
  // `xs[i] = v`: the element slot gets a copy of v, the old struct is released.
  Operand assign_struct_element(const Place& slot, const Operand& value, const std::string& s);
  // The same for a struct that owns nothing: the fields go into the element's block.
  Operand assign_plain_struct_element(const Place& slot, const Operand& value, const std::string& s);
  void store_struct_loop_value(LocalId var, const Operand& element, const std::string& s);
  void free_struct_array(Operand array, const std::string& s);
  // The user struct an sp map's values are; none for any-valued and boxed maps.
  std::optional<std::string> map_struct_value(const IrType& map_ty) const;
  Operand struct_map_new(const IrType& map_ty, const std::string& s);
  Operand struct_map_get(Operand map, Operand key, const std::string& s);
  void struct_map_set(Operand map, Operand key, const Operand& value, const std::string& s);
  Operand struct_map_values(Operand map, const std::string& s);
  // The struct of `S[][]` (a pointer to an unsized Array of Struct(S)).
  std::optional<std::string> struct_rows_of(const IrType& t) const;
  // A deep copy the caller owns: every row and every struct in it.
  Operand struct_rows_copy(Operand array, const std::string& s);
  Operand struct_rows_pop(Operand array, const std::string& s);
  // g[i] = row: the element takes the (owned) row and its old row is released.
  Operand assign_struct_row(const Place& element, Operand value, const std::string& s);
  void free_struct_rows(Operand array, const std::string& s);
  // The value a for-in loop's variable takes from a row of the array: a
  // copy where the loop may grow or write it.
  Operand loop_row_value(const ForInStmt& f, const IrType& array_ty, Operand row);

  // ---- Results and optionals (lower_result.cpp, struct_values.cpp); optional struct fields
  // and the owners of `??` joins (lower_optional_fields.cpp) ----
  // Whether the expression may be null: optional names, fields, results and chains.
  bool is_optional_expr(const Expr& e);
  Operand lower_ok(const Expr& call, const Expr& arg);
  Operand lower_err(const Expr& arg);
  Operand lower_try(const TryExpr& e);
  // The Ok payload of r read at the width of its payload type, and its error text.
  Operand unwrap_ok(const Operand& r, const IrType& payload);
  Operand unwrap_err(const Operand& r);
  Operand lower_null_coalesce(Operand lhs, const Expr& rhs);
  // What a Result value carries, as the checker typed the expression.
  std::optional<IrType> result_payload_of(const Expr& e) const;
  // The checker's type of the expression; none when it recorded none
  // (lower_source_types.cpp).
  std::optional<Type> source_type(const Expr& e);
  // The enum the expression's value belongs to, when its type tells it.
  std::optional<std::string> source_enum(const Expr& e);
  void note_optional(LocalId id, const TypeExpr& te);
  // Ownership: a `??` of pointers that neither side gives away.
  Operand coalesce_pointers(Operand lhs, Operand rhs, const IrType& result, BlockId val_b, BlockId after);
  // A copy of an optional scalar variable gets a cell of its own (the runtime
  // copies it); other optional scalars are shared through a Cast. Either way
  // storing the copy gives the source nothing away.
  Operand share_optional_cell(Operand v);
  // Optional struct fields, which own their struct.
  // The struct of the optional struct field the place addresses, if it is one.
  std::optional<std::string> owned_optional_field(const Place& p) const;
  std::optional<std::string> optional_struct_field(const std::string& struct_name, uint32_t index) const;
  // A value the field may own: a fresh heap struct as it is, any other a copy.
  Operand own_optional_struct(Operand v, const std::string& struct_name);
  // The join of `a ?? b` made the holder's own: the sides it does not own
  // are copied where they are picked.
  Operand own_joined_sides(BlockId block, size_t phi_index, const std::string& struct_name);
  // Where the join that defines x is, if a join defines it.
  std::optional<std::pair<BlockId, size_t>> phi_defining(LocalId x) const;

 private:
  std::unordered_set<uint32_t> optional_locals_;
  const TypeExpr* ret_annotation_ = nullptr;

  // ---- Maps (lower_map.cpp) ----
 public:
  Operand lower_map_lit(const Expr& lit);
  Operand map_new(const IrType& map_ty);
  // `map_expr` is the map as written, when there is one: an absent key of a
  // map of plain strings reads as "", of optional strings as null.
  Operand map_get(Operand map, const IrType& map_ty, Operand key, const Expr* map_expr = nullptr);
  void map_set(Operand map, const IrType& map_ty, Operand key, Operand value);
  // No value when the name and argument count are not a map method.
  std::optional<Operand> lower_map_method(const std::string& name, Operand map, const IrType& map_ty,
                                          std::span<const Expr> args, const Expr* map_expr = nullptr);
  Operand lower_map_index(Operand map, const IndexExpr& e);
  // `m[k] = v` (and the compound forms) on a map variable; no value when the
  // target is no entry of a map variable.
  std::optional<Operand> lower_map_entry_assign(const AssignExpr& e);
  // The same once the map is lowered.
  Operand lower_map_entry_set(const AssignExpr& e, Operand map, IrType map_ty);
  // The map type of a variable named by e, without emitting anything.
  std::optional<IrType> named_map_type(const Expr& e);

  // ---- JSON values (lower_json.cpp) and model intrinsics (lower_model.cpp) ----
  // A call whose result goes into a new temporary of type ret.
  Operand call_into_temp(const IrType& ret, SharedText callee, std::vector<Operand> args);
  // The same with a result the temporary owns and releases by drop.
  Operand call_runtime_owned(const IrType& ret, DropKind drop, SharedText callee, std::vector<Operand> args);
  // No value when the name and argument count are not one of theirs.
  std::optional<Operand> lower_json_method(const std::string& name, Operand j, std::span<const Expr> args);
  std::optional<Operand> lower_json_builtin(const std::string& name, std::span<const Expr> args);
  // No value when the name is not an intrinsic (or lacks its arguments).
  std::optional<Operand> lower_model_intrinsic(const std::string& name, std::span<const TypeExpr> type_args,
                                               std::span<const Expr> args, Span span);

  // The handle with a reference of its own for a variable it is stored into:
  // an owned Json temporary as it is, any other handle retained.
  Operand own_json(Operand value);

 private:
  // The value as a JSON value: a Json handle as it is, anything else converted.
  Operand json_value_of(Operand v, Span span);
  // A Json handle taken from a variable by a container leaves the variable null.
  void null_moved_json(const Expr& arg, const Operand& value);

  // ---- Typed channels (lower_channel.cpp) ----
 public:
  // send, recv, len and close on the channel variable in slot.
  std::optional<Operand> lower_chan_method(const std::string& name, const Operand& chan, const CallExpr& e);

  // ---- Functions as values, threads, parallel loops and generic instances
  // (lower_lambda.cpp, lower_captures.cpp, lower_spawn.cpp, lower_parallel.cpp, lower_generic.cpp) ----
  // The parameter and result types a function value is called with.
  struct ClosureSig {
    std::vector<IrType> params;
    IrType ret;
  };
  Operand lower_lambda(const Expr& lambda, Span span);
  // A named function used as a value: a capture-free closure calling it.
  Operand lower_fn_value(const std::string& name);
  // The call of a variable or computed value that holds a closure.
  Operand lower_closure_call(const Operand& callee, const CallExpr& e);
  // The signature of the function value an expression gives, as the checker
  // typed it; none for a value of another type.
  std::optional<ClosureSig> fn_sig_of(const Expr& e) const;
  // A declaration annotated with a function type.
  void lower_fn_var_decl(const VarDeclStmt& d);
  Operand lower_spawn(const SpawnExpr& e, Span span);
  // Starts a thread that makes one call: by the symbol `target`, or, with
  // an empty target, through the closure that is the first argument.
  Operand spawn_call(const std::string& target, std::vector<Operand> args, const IrType& ret);
  Operand spawn_closure_call(Operand fn, const Expr& callee, std::span<const Expr> args, Span span);
  Operand spawn_named_call(const std::string& name, const Expr& call);
  Operand spawn_through_lambda(std::optional<Operand> receiver, const Expr& call);
  // The parameter types (and a result type) of the next lambda lowered,
  // whose parameters are written without types.
  struct LambdaTypes {
    std::vector<IrType> params;
    std::optional<IrType> ret;
  };
  std::optional<LambdaTypes> lambda_types_;
  Operand lower_await(const AwaitExpr& e);
  std::optional<Operand> lower_chan_call(const CallExpr& e);
  void lower_parallel_for(const ForInStmt& f, const BinaryExpr& range);
  Operand lower_generic_call(const std::string& name, const Expr& call);
  // The IR types of the type arguments the checker bound for a generic call.
  std::vector<IrType> instance_type_args(const Expr& call) const;
  // What a generic method's type arguments may be inferred from.
  ModuleLowerer::GenericArg generic_arg_info(const Operand& value, const Expr& arg) const;
  std::vector<Body> take_pending_bodies() { return std::move(pending_bodies_); }
  // What the enclosing function knows about a captured variable's value
  // (optional, result payload, channel element) follows it into the lambda.
  void carry_capture_info(const FnLowerer& outer, LocalId from, LocalId to);

 private:
  // The id of a generated body: its family's base plus a number unique in the module.
  uint32_t generated_id(uint32_t base);
  std::vector<Body> pending_bodies_;
  // Starts the thread of a spawn: the call of "__vesk_thread_spawn" into task.
  void start_thread(LocalId task, const std::string& entry, LocalId block, const IrType& ret);
  bool plain_fn_pointers_ = false;

  // ---- Who owns what a call is handed: private copies of struct arguments
  // (lower_struct_args.cpp), borrowed parameters at sink positions (lower_sink_args.cpp),
  // Json references (lower_json_refs.cpp) and maps (lower_map_owners.cpp) ----
 public:
  // Whether the expression names a local variable of this function (not a
  // parameter): handing its value on moves the variable's reference.
  bool names_local_variable(const Expr& e);
  // The arguments for sink Json parameters of `callee`, each a reference the
  // callee may give back: a moved variable or a fresh value as it is, any
  // other handle retained.
  void own_sink_json_args(const std::string& callee, const std::vector<const Expr*>& exprs, std::vector<Operand>& args);
  // A returned Json handle the caller will own: a reference of its own.
  Operand own_returned_json(const Expr& e, Operand v);
  // Whether parameter k of the callee takes a struct by value, sink or not.
  bool takes_struct_value(const std::string& callee, size_t k) const;
  static bool is_sink_param(const std::vector<Param>* params, size_t k);
  // Whether the variable's struct storage is this call's alone to hand on: a
  // struct variable of the frame or a value parameter (not `self`, an inout
  // parameter or a module variable).
  bool is_private_struct_root(const std::string& name) const;
  // Whether the callee could reach and write what a struct argument names:
  // anything but a fresh value or a field chain of a private variable that
  // no other argument (nor the receiver, among `others`) starts from.
  bool struct_arg_may_change(const Expr& arg, const std::vector<const Expr*>& others);
  // The argument itself, or a copy of the caller's own when it may change
  // and the callee (given all its arguments) may write a place.
  Operand private_struct_arg(const FunDecl* callee, const Expr& arg, Operand value,
                             const std::vector<const Expr*>& others, const std::vector<const Expr*>& args);
  // Releases the copies made for the call just emitted.
  void release_struct_arg_copies();
  std::vector<std::pair<LocalId, std::string>> struct_arg_copies_;
  // The receiver expression of the struct method call being lowered.
  const Expr* call_receiver_ = nullptr;
  // Whether the local is a parameter of this function that it only borrows
  // (neither sink nor inout).
  bool is_borrowed_param(LocalId id) const;
  // The call's arguments with every borrowed text or array parameter at a
  // sink position replaced by a copy the callee may release (Json handles by
  // a reference of their own).
  void own_sink_args(const std::string& callee, const std::vector<Param>* params, const std::vector<const Expr*>& exprs,
                     std::vector<Operand>& args);
  // A map its receiver will own: a fresh one as it is, any other (a
  // parameter's, a field's, a module variable's) a copy of its own. A local
  // variable's map moves when `moves_variables`, else it is copied too.
  Operand own_map_value(const Expr& e, Operand v, bool moves_variables);
  // A copy of the map whoever holds it, owned by a new temporary.
  Operand copy_map(Operand v);
  // The value a map field takes from `e`, its own, with the field's old map
  // released once the new one is in hand.
  Operand replace_map_field(const Place& p, const Expr& e, Operand n);
};

// Where a refusal about a written type points: the type itself, when it has
// a place in the source.
Span written_span(const TypeExpr& te, Span fallback);

// A struct whose fields, nested structs included, are all scalars: it owns nothing.
bool is_plain_struct(const OrderedMap<StructFields>& structs, const std::string& s, int depth = 0);

// The Json handle type, Ptr of the struct "__VeskJson", and its test.
IrType json_type();
bool is_json_type(const IrType& t);
// The runtime reader of a payload the record carries itself, and the type it
// reads (the payload's type, or the wider one it is carried in).
std::pair<std::string, IrType> enum_payload_reader(const IrType& payload);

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
