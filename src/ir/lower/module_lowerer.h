#pragma once
// The module-level state of one lowering: the Module under construction and the
// declaration tables every function lowering reads. The tables point into the
// checked Program and the trees of the modules it imports, which outlive the
// lowering; function lowerings read them through a reference, so nothing is
// copied per function.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir/lower/lower.h"
#include "ir/lower/lower_facts.h"
#include "ir/lower/walk.h"
#include "ir/module.h"
#include "ir/types.h"
#include "ir/value_boxes.h"
#include "modules/source_graph.h"
#include "parser/ast.h"
#include "semantic/types.h"

namespace vevez::ir {

struct EnumVariantInfo {
  uint64_t index = 0;
  // 0 no payload, 1 a payload of another type, 2 a string payload.
  uint8_t payload_kind = 0;
};
struct EnumInfo {
  std::unordered_map<std::string, EnumVariantInfo> variants;
  bool has_payload = false;
};

// What a function body is lowered from: a declared function, a test block, or
// the statements of the global initialiser.
struct FnSource {
  std::string name;
  const std::vector<Param>* params = nullptr;
  const TypeExpr* ret = nullptr;
  std::vector<const StmtBlock*> blocks;
  const std::optional<std::string>* asm_body = nullptr;
  bool is_async = false;
  Span span;
  // The global initialiser: (global name, initial value) stored before the blocks run.
  std::vector<std::pair<std::string, const Expr*>> global_inits;
  // A method: the type its receiver `self` points to; empty for a function.
  std::string receiver;
  // Module variables written elsewhere: their dependants go stale and their
  // watches run on entry.
  std::vector<std::string> notify;

  // A declared function's or method's body under the name it is lowered as.
  static FnSource of(const FunDecl& decl, std::string name, Span span) {
    FnSource src;
    src.name = std::move(name);
    src.params = &decl.params;
    src.ret = &decl.ret;
    src.blocks = {&decl.body};
    src.asm_body = &decl.asm_body;
    src.is_async = decl.is_async;
    src.span = span;
    return src;
  }
};

// The body of a method of the type: named "{type}__{method}", its receiver
// the type, located at the item that declares it (or its body).
FnSource method_source(const std::string& type_name, const FunDecl& m, Span span);

// A module variable whose initial value is computed at program start.
struct DynamicInit {
  std::string name;
  const Expr* init = nullptr;
  std::vector<std::string> deps;
};

struct Signature {
  const std::vector<Param>* params = nullptr;
  const TypeExpr* ret = nullptr;
  // The facts its written types are read with: an imported module's check's;
  // null for the program's own.
  const CheckFacts* facts = nullptr;
};

// A watch: the names its triggers read, its body, the span of the body block,
// and the cleanup blocks inside the body, which run before each later run.
struct TopWatch {
  std::vector<std::string> triggers;
  const std::vector<Stmt>* body = nullptr;
  Span span;
  std::vector<std::pair<const std::vector<Stmt>*, Span>> cleanups;
};

// A module variable declared `flux`: recomputed from its expression when read
// after a change of one of the names it depends on.
struct GlobalFlux {
  IrType ty;
  const Expr* expr = nullptr;
  std::vector<std::string> deps;
};

// Appends the cleanup blocks of a statement list, descending into ifs, loops,
// batches and nested blocks but not into match, watch, unsafe or try.
void collect_cleanups(const std::vector<Stmt>& stmts, std::vector<std::pair<const std::vector<Stmt>*, Span>>& out);

// An imported file's module name: its stem with one "_" for each character
// that is no ASCII letter, digit or "_"; "module" without a stem.
std::string sanitize_module_name(const std::filesystem::path& path);

class ModuleLowerer {
 public:
  ModuleLowerer(std::string module_name, std::string base_dir, const CheckFacts& facts);
  ModuleLowerer& with_platform(std::string platform_word);

  // Runs every step over the program; the context is spent afterwards.
  Result<Module, LowerError> lower_program(const Program& program) &&;

  // Adds one body to the module (a name already present is skipped).
  void lower_function(const FnSource& source);
  // Adds the bodies in order, as lower_function one after another would.
  // With more than one thread they are lowered side by side against the
  // tables as they stand (lower_shared.cpp); a body whose lowering would
  // write them, or that follows a write, is lowered on its own in its place,
  // so the module is the same for any number of threads.
  void lower_functions(const std::vector<FnSource>& sources);
  size_t threads = 1;
  // Every step that writes the tables function lowerings read (generic
  // instances, boxes, wanted functions, lambdas, a failure) calls one of
  // these first: while shared they throw SharedWrite; otherwise a write
  // is counted, and the bodies of the round that come after it, lowered
  // against the tables before it, are lowered anew.
  void note_write();
  // For the counters alone (lambda and generated body numbers), which no
  // side-by-side lowering reads.
  void refuse_if_shared() const;

  // Records the first construct that cannot be lowered; later ones are ignored.
  void fail(std::string message, Span span);
  bool failed() const { return error.has_value(); }

  // The enum rule: an enum's name as a type becomes its IR representation.
  IrType resolve_named_type(IrType t) const;
  IrType resolved_annotation_type(const TypeExpr& te) const;
  // A written type as the checker resolved it, the bound type parameters of
  // the instance being lowered replaced; one no check resolved (the
  // lowering's own stand-ins) is read as written.
  Type written_type(const TypeExpr& te) const;
  // lower_type of the written type, before the enum rule.
  IrType written_ir_type(const TypeExpr& te) const;
  std::vector<IrType> param_ir_types(const std::vector<Param>& params) const;
  // The IR type of each parameter in the form its callers pass it (`form` of
  // its resolved type and mode), as calls adapt their arguments to it.
  std::vector<IrType> passed_param_types(const std::vector<Param>& params, IrType (*form)(IrType, ParamMode)) const;
  // The parameters a callee declares (their modes and defaults), by the name
  // its body is lowered as: a function, a method ("{type}__{method}"), a
  // generic template or instance, a reader; null for an external function
  // and for a name no declaration has.
  const std::vector<Param>* callee_params(const std::string& name) const;
  ParamsOfCallee params_of_callee() const {
    return [this](const std::string& name) { return callee_params(name); };
  }
  // A plain parameter's struct passes by address, as inside the module.
  static IrType passed_form(IrType t, ParamMode) { return value_type(t); }
  // The same, with a generic use of the bound type parameters naming its instance.
  IrType bound_annotation_type(const TypeExpr& te);
  // The resolved IR type of a checker type: of an expression as the checker
  // typed it, or of a declaration as it resolved it.
  IrType resolved_type(const Type& t) const;

  Module module;
  std::string base_dir;
  // What the checker found out about the program being lowered, and about
  // the imported modules whose code it lowers too (lower_imports.cpp).
  LowerFacts facts;
  std::string platform = "desktop";
  bool test_mode = false;
  // The source's name and text, for the locations a test reports (test mode).
  std::string source_name;
  std::string_view source_text;
  // "name:line:column" of a span's start, counted as the diagnostics count.
  std::string location_text(Span span) const;
  bool lowering_init_globals = false;
  uint32_t lambda_counter = 0;

  std::unordered_set<std::string> exported_fns;
  std::unordered_map<std::string, const FunDecl*> generic_fns;
  std::unordered_map<std::string, const StructDecl*> generic_structs;
  std::unordered_map<std::string, EnumInfo> enums;
  std::unordered_map<std::string, Signature> fn_signatures;
  std::unordered_map<std::string, IrType> fn_ret_types;
  std::unordered_map<std::string, std::vector<IrType>> param_types;
  std::unordered_set<std::string> extern_fns;
  // Position of each extern in the module's list, for its parameter types.
  std::unordered_map<std::string, size_t> extern_index;
  std::unordered_map<std::string, IrType> global_types;
  std::vector<const StmtBlock*> init_blocks;
  std::vector<DynamicInit> dynamic_inits;
  // In declaration order: marking dependants dirty follows it.
  std::vector<std::pair<std::string, GlobalFlux>> global_fluxes;
  std::unordered_map<std::string, size_t> global_flux_index;
  std::vector<TopWatch> top_watches;
  // The names the top-level watch bodies write: any function may run them.
  std::unordered_set<std::string> watch_written_names;

  const GlobalFlux* find_global_flux(const std::string& name) const;

  std::optional<LowerError> error;

 private:
  // A body lowered side by side, with its declared result type.
  struct SharedLowering {
    Body body;
    IrType declared;
  };
  std::optional<SharedLowering> lower_function_shared(const FnSource& source);
  void place_function(const FnSource& source, SharedLowering lowered);
  // Trims, links and marks a lowered body as its source asks.
  void finish_body(Body& body, const FnSource& source) const;
  void set_shared(bool shared);
  bool shared_ = false;
  uint64_t writes_ = 0;

 public:
  // Whether the module already has a body of that name. Bodies are only ever
  // appended, so the index takes in the new tail on each call: a search of the
  // whole list per function made lowering quadratic in the function count.
  bool has_function(const std::string& name);
  std::unordered_set<std::string> function_names;
  size_t indexed_functions = 0;

  // ---- enums with payloads (lower_enums.cpp) ----
  // Enum names in declaration order: a bare variant name finds the first.
  std::vector<std::string> enum_order;
  // Enum name -> variant name -> the payload's type as written.
  std::unordered_map<std::string, std::unordered_map<std::string, IrType>> enum_payloads;
  // Enum name -> the variants with a payload written as an optional type.
  std::unordered_map<std::string, std::unordered_set<std::string>> optional_payloads;
  // Enum name -> variant names in declaration order.
  std::unordered_map<std::string, std::vector<std::string>> enum_variant_names;
  // Enters an enum's variants and payload types; an enum already known keeps
  // its entry unless `replace` (the program's own declarations replace an
  // import's).
  void register_enum(const EnumDecl& e, bool replace);
  // The box struct that holds the variant's payload on the heap for its
  // record; none when the record carries the payload itself (scalars, texts,
  // Json handles) or the variant has none.
  std::optional<std::string> payload_box(const std::string& enum_name, const std::string& variant);
  // The box struct enters the struct table on first use, with the declaration
  // its generated functions read; false for a name that is no box.
  bool ensure_box(const std::string& name);
  // "__vesk_enum_text_{}": the printed form of an enum's records, made once asked for.
  std::string want_enum_text(const std::string& enum_name);
  void synthesize_enum_texts();
  std::set<std::string> enum_texts_wanted;
  // Box declarations, read through struct_decls; a deque keeps them in place.
  std::deque<StructDecl> box_decls;
  // ---- imports, generic instances and assembly functions (lower_imports.cpp,
  // lower_generic.cpp, lower_asm.cpp) ----
  // The modules the program imports, read once for the whole build; the
  // program is the graph's node `self`.
  const modules::SourceGraph* graph = nullptr;
  modules::NodeId self = modules::SourceGraph::kEntry;
  // The facts of another module's check (LowerOptions::facts_of).
  std::function<const CheckFacts*(modules::NodeId)> facts_of;
  // Returns the program's import height (see Module::import_height).
  uint32_t lower_imports(const modules::SourceGraph& graph, modules::NodeId node, uint32_t depth,
                         std::unordered_set<modules::NodeId>& visited);
  // Imported module -> its import height, once read.
  std::unordered_map<modules::NodeId, uint32_t> import_heights;
  // What the lowering knows of one argument of a generic call: its IR type
  // and, for a function value, its parameter and result types.
  struct GenericArg {
    IrType ty;
    std::optional<std::vector<IrType>> fn_params;
    std::optional<IrType> fn_ret;
  };
  // The instance's name for the type arguments (an int for each one
  // missing), lowered on first use; none when name is no template.
  std::optional<std::string> instantiate_generic_fn(const std::string& name, const std::vector<IrType>& type_args);
  // The same with the type arguments inferred from the arguments, for a
  // call the checker has not seen (one inside a generated body).
  std::optional<std::string> instantiate_generic_fn_inferred(const std::string& name,
                                                             const std::vector<GenericArg>& args);
  // The instance of the template decl, named after name, for the type arguments.
  std::string instantiate_generic_decl(const std::string& name, const FunDecl& decl,
                                       const std::vector<IrType>& type_args);
  // Methods with type parameters of their own, by "{type}__{method}": the
  // template, its type, and what the struct's parameters stand for there.
  struct GenericMethod {
    const FunDecl* decl = nullptr;
    std::string type_name;
    std::unordered_map<std::string, IrType> outer;
  };
  std::unordered_map<std::string, GenericMethod> generic_methods;
  void note_generic_method(const std::string& type_name, const FunDecl& m);
  // The method instance for the arguments ("{type}__{method}__{args}"),
  // lowered on first use; none when the key is no generic method.
  std::optional<std::string> instantiate_generic_method(const std::string& key, const std::vector<GenericArg>& args);
  // Lowers one instance (a method's when receiver names its type) under the
  // bindings, registering its parameters and result under its name first.
  void lower_generic_instance(const FunDecl& decl, const std::string& inst,
                              std::unordered_map<std::string, IrType> bound, const std::string* receiver);
  // One IR type per type parameter, from the first parameter whose written
  // type reaches it along its argument.
  std::vector<IrType> infer_type_args(std::span<const std::string> type_params, const std::vector<Param>& params,
                                      const std::vector<GenericArg>& args) const;
  // The instance's name, its layout entered in the module's struct table on
  // first use (named as annotations name it); none when name is no template.
  // Its methods are left to the method lowering.
  std::optional<std::string> instantiate_generic_struct(const std::string& name, const std::vector<Type>& type_args);
  // Written type arguments as the checker's types, a bound type parameter
  // replaced by what it stands for.
  std::vector<Type> written_type_args(std::span<const TypeExpr> args) const;
  // A type the checker gave as the IR type, the bound type parameters of the
  // instance being lowered replaced; none when it is still open.
  std::optional<IrType> checked_ir_type(const Type& t) const;
  // The checker's type with the bound type parameters of the instance being
  // lowered replaced by what they stand for; unchanged outside an instance.
  Type bound_in_instance(const Type& t) const;
  // The generic struct instances an instance's signature and body name once
  // its type parameters are bound.
  void instantiate_struct_uses_of(const FunDecl& instance_template);
  // Every generic struct use written with concrete types (signatures, fields,
  // declarations, lambda parameters) gets its instance before any function is
  // lowered, so that annotations find the layout.
  void instantiate_written_struct_uses(const Program& program);
  // A function with an assembly body: one inline-assembly instruction.
  void lower_asm_function(const FnSource& source, const IrType& declared);
  // Type parameters bound while an instance is lowered (innermost last).
  std::vector<std::unordered_map<std::string, IrType>> type_bindings;
  IrType bind_type_params(IrType t) const;
  // Generic instances made so far, each with the template it instantiates
  // (none for a struct's).
  std::unordered_map<std::string, const FunDecl*> instantiated;
  // Every body generated for lambdas, threads and parallel loops draws from it.
  uint32_t generated_bodies = 0;

 private:
  void collect_declarations(const Program& program);
  void lower_tests(const Program& program);
  void build_test_harness();
  void lower_init_globals();
  void declare_global(const std::string& name, IrType ty, const Expr* init, bool is_flux, Span span);

  std::vector<std::pair<std::string, std::string>> tests_;  // (test name, function name)
  // Stand-ins for the parts a test block or the initialiser lacks.
  std::vector<Param> no_params_;
  TypeExpr void_type_;

 public:
  // ---- structs, methods and results (lower_methods.cpp, struct_fns.cpp) ----
  // Keyed by the method's function name "{type}__{method}": the return type
  // (Struct S for a method returning a struct) and the declared signature.
  std::unordered_map<std::string, IrType> method_ret_types;
  std::unordered_map<std::string, Signature> method_signatures;
  std::unordered_map<std::string, const StructDecl*> struct_decls;
  // Files the methods' tables under their function names; the first method
  // of a name wins, as its body does.
  void register_methods(const std::string& type_name, const std::vector<FunDecl>& methods);
  void lower_methods(const std::string& type_name, const std::vector<FunDecl>& methods, Span span);
  // The drop, copy and clone functions of the structs, in name order.
  void synthesize_drop_clone();
  // The value type a Result annotation carries; none for other annotations.
  std::optional<IrType> result_payload_type(const TypeExpr& te) const;

  // ---- functions used as values (forwarding_lambdas.cpp) ----
  // The lambda that calls the function with its own parameters, made once
  // and kept for the whole lowering.
  const Expr& forwarding_lambda(const std::string& fn, const Signature& sig);
  // `(__arg0, ...) => callee(__arg...)`, with __arg0 the receiver of a method
  // when there is one; its parameters take the types of the values given.
  const Expr& spawned_call_lambda(const Expr& call, bool has_receiver);

 private:
  std::unordered_map<std::string, std::unique_ptr<Expr>> forwarding_lambdas_;
  std::unordered_map<const Expr*, std::unique_ptr<Expr>> spawned_call_lambdas_;

 public:
  // ---- symbols of the program's functions (fn_symbols.cpp) ----
  // The symbol a function of the program is defined, called and taken as a
  // value under: its name, unless that is a C library function's.
  std::string fn_symbol(const std::string& name) const;

  // ---- module variables across modules (lower_imported_globals.cpp) ----
  // Whether a module variable may hold a value of this type.
  static bool is_global_value_type(const IrType& ty);
  // An exported variable of an imported module becomes an external global.
  void import_global(const GlobalDecl& g, const std::string& module_name);
  // The program's own variable of that name replaces an imported one.
  void drop_imported_global(const std::string& name);
  // The program's exported variables get symbols its importers can name.
  void mark_exported_globals(const Program& program);
  // Exported flux variables of imports: their module computes them, so an
  // importer's use of one is refused.
  std::unordered_set<std::string> imported_flux_globals;

  // ---- printed forms and order of structs (struct_text_fns.cpp) ----
  // Asks for the text function of a struct (those of what its fields hold
  // follow when it is made).
  void want_struct_text(const std::string& name);
  // Asks for the order function of a struct and of the structs in its
  // fields; the refusal text when a field has no order, naming the
  // construct (`use`) that asked.
  std::optional<std::string> want_struct_order(const std::string& name, std::string_view use);
  // The asked-for functions, after every other body.
  void synthesize_struct_text_order();
  // ---- printed forms of values (value_text.cpp) ----
  // "__vesk_text.<key>": the address of a value of the type -> its printed
  // form as a new text; `optional` for an optional scalar's cell.
  std::string want_value_text(const IrType& t, bool optional);
  // ---- order of values (value_order.cpp) ----
  // Whether values of the type have an order (structs in `seen` count as
  // having one: they are being asked already).
  bool has_order(const IrType& t, bool optional, std::vector<std::string>& seen) const;
  // "__vesk_order.<key>": the addresses of two values of the type -> their order.
  std::string want_value_order(const IrType& t, bool optional);
  // The order function of a struct, made with the others.
  void want_order_fn(const std::string& name);

 private:
  std::set<std::string> text_fns_wanted;
  std::set<std::string> order_fns_wanted;
  std::map<std::string, BoxedValue> value_texts_wanted;
  std::set<std::string> value_texts_made;
  std::map<std::string, BoxedValue> value_orders_wanted;
  void synthesize_value_texts(uint32_t& id);
  void synthesize_orders(uint32_t& id);
  std::vector<bool> optional_cell_fields(const std::string& name) const;
  std::optional<std::string> struct_order_refusal(const std::string& name, std::string_view use,
                                                  std::vector<std::string>& seen) const;
  Body struct_text_body(uint32_t id, const std::string& name);
  Body struct_order_body(uint32_t id, const std::string& name);
  Body enum_text_body(uint32_t id, const std::string& enum_name);

 public:
  // ---- flux variables and watches across modules (lower_reactive_modules.cpp) ----
  // An exported flux of an imported module: read through its module's reader
  // function, stale whenever one of the names it reaches is written.
  struct ImportedFlux {
    IrType ty;
    std::string module_name;
    std::vector<std::string> reaches;
  };
  std::unordered_map<std::string, ImportedFlux> imported_fluxes;
  // Exported fluxes written `auto`: the importer cannot name their type.
  std::unordered_set<std::string> untyped_imported_fluxes;
  // Imported variables whose module holds fluxes or watches: a write of the
  // importer tells the module through its notifier; name to module name.
  std::unordered_map<std::string, std::string> notified_globals;
  // The reader of an exported flux and the notifier of an exported variable.
  static std::string flux_reader_name(const std::string& name) { return name + "__read"; }
  static std::string change_notifier_name(const std::string& name) { return name + "__changed"; }
  // The notifier that only marks the module's fluxes stale, for writes inside a batch.
  static std::string stale_notifier_name(const std::string& name) { return name + "__stale"; }
  void import_reactive_state(const Program& imported, const std::string& module_name);
  void export_reactive_state(const Program& program);
  // The call of an imported flux's reader, kept for the whole lowering.
  const Expr& flux_reader_call(const std::string& name);

  // ---- callees that write no place (lower_struct_args.cpp) ----
  // The program's own functions and methods by callee name.
  std::unordered_map<std::string, const FunDecl*> fn_decls;
  // Whether the call surely writes nothing an argument could name: neither
  // the callee's body nor the argument expressions assign, step or call.
  bool writes_no_place(const std::string& callee, const std::vector<const Expr*>& args) const;

 private:
  std::vector<std::unique_ptr<StmtBlock>> reactive_blocks_;
  std::unordered_map<std::string, std::unique_ptr<Expr>> reader_calls_;
};

// Parameter k of a callee's declared parameters (null: none known): its
// default, null for none, and whether it is inout.
inline const Expr* param_default(const std::vector<Param>* params, size_t k) {
  return params && k < params->size() && (*params)[k].default_value ? &*(*params)[k].default_value : nullptr;
}
inline bool is_inout_param(const std::vector<Param>* params, size_t k) {
  return params && k < params->size() && (*params)[k].mode == ParamMode::Inout;
}

// The value of an enum with payloads: Ptr of the struct "__Enum".
IrType enum_ptr_type();

// "__vesk_text_{}" and "__vesk_order_{}" of a struct name.
std::string struct_text_fn_name(const std::string& name);
std::string struct_order_fn_name(const std::string& name);

}  // namespace vevez::ir
