// Program lowering: the module tables filled from the items in a fixed order,
// then every function, the tests, the test harness and the global initialiser.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/lower/annotation.h"
#include "ir/lower/lower.h"
#include "ir/lower/module_lowerer.h"
#include "ir/lower/type_map.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "semantic/checker.h"
#include "support/check.h"
#include "support/utf8.h"

namespace vevez::ir {

namespace {

// The item an `export` wraps, or the item itself.
const ItemData& look_through(const ItemData& d) {
  const ItemData* cur = &d;
  while (const ExportDecl* e = cur->get_if<ExportDecl>()) cur = e->item.get();
  return *cur;
}

}  // namespace

ModuleLowerer::ModuleLowerer(std::string module_name, std::string base_dir_, const CheckFacts& facts_)
    : module(std::move(module_name)), base_dir(std::move(base_dir_)), facts(facts_) {}

ModuleLowerer& ModuleLowerer::with_platform(std::string platform_word) {
  platform = std::move(platform_word);
  return *this;
}

void ModuleLowerer::fail(std::string message, Span span) {
  refuse_if_shared();
  if (!error) error = LowerError{std::move(message), span};
}

std::string ModuleLowerer::location_text(Span span) const {
  uint64_t line = 1, column = 1, seen = 0;
  for (size_t i = 0; i < source_text.size() && seen < span.start; ++seen) {
    const char32_t c = utf8::decode_next(source_text, i);
    if (c == U'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return source_name + ":" + std::to_string(line) + ":" + std::to_string(column);
}

IrType ModuleLowerer::resolve_named_type(IrType t) const {
  if (!type_bindings.empty()) t = bind_type_params(std::move(t));
  // Enum types resolve wherever they are written: as elements, behind
  // pointers and optionals, not only at the top.
  if (t.is(IrTypeKind::Struct)) {
    auto it = enums.find(t.name);
    if (it != enums.end()) return it->second.has_payload ? IrType::ptr(IrType::struct_("__Enum")) : IrType::i32();
    return t;
  }
  if (t.is(IrTypeKind::Ptr) && !t.pointee().is(IrTypeKind::Struct)) return IrType::ptr(resolve_named_type(t.pointee()));
  if (t.is(IrTypeKind::Ptr) && enums.contains(t.pointee().name)) return IrType::ptr(resolve_named_type(t.pointee()));
  if (std::optional<std::string> v = map_value_type_name(t)) {
    // A map of payload-free enum values holds their indexes.
    auto it = enums.find(*v);
    if (it != enums.end() && !it->second.has_payload) return IrType::ptr(IrType::struct_(std::string(kMapSI)));
    // One of payload-carrying enum values holds their records, each in a box.
    if (it != enums.end()) return map_sp_type(box_struct_name(enum_ptr_type(), false));
    // A box of a collection of enums names the enums' own types.
    if (std::optional<BoxedValue> boxed = boxed_value_of(*v)) {
      IrType inner = resolve_named_type(boxed->ty);
      if (inner != boxed->ty) return map_sp_type(box_struct_name(inner, boxed->optional));
    }
  }
  if (t.is(IrTypeKind::Array)) {
    IrType elem = resolve_named_type(t.elem());
    // An array of enums is an array of their values, like any other non-struct element.
    if (!elem.is(IrTypeKind::Struct)) return IrType::ptr(std::move(elem));
    return IrType::array(std::move(elem), t.len);
  }
  return t;
}

IrType ModuleLowerer::resolved_annotation_type(const TypeExpr& te) const {
  return resolve_named_type(written_ir_type(te));
}

IrType ModuleLowerer::written_ir_type(const TypeExpr& te) const { return lower_type(written_type(te)); }

std::vector<IrType> ModuleLowerer::passed_param_types(const std::vector<Param>& params,
                                                      IrType (*form)(IrType, ParamMode)) const {
  std::vector<IrType> types;
  types.reserve(params.size());
  for (const Param& p : params) types.push_back(form(resolved_annotation_type(p.ty), p.mode));
  return types;
}

const std::vector<Param>* ModuleLowerer::callee_params(const std::string& name) const {
  if (auto f = fn_signatures.find(name); f != fn_signatures.end()) return f->second.params;
  if (auto m = method_signatures.find(name); m != method_signatures.end()) return m->second.params;
  if (auto g = generic_fns.find(name); g != generic_fns.end()) return &g->second->params;
  if (auto i = instantiated.find(name); i != instantiated.end() && i->second) return &i->second->params;
  return nullptr;
}

std::vector<IrType> ModuleLowerer::param_ir_types(const std::vector<Param>& params) const {
  std::vector<IrType> out;
  out.reserve(params.size());
  for (const Param& p : params) out.push_back(written_ir_type(p.ty));
  return out;
}

IrType ModuleLowerer::resolved_type(const Type& t) const { return resolve_named_type(lower_type(t)); }

void ModuleLowerer::collect_declarations(const Program& program) {
  // What the imports declare comes first: the program's own declarations
  // replace entries of the same name.
  std::unordered_set<modules::NodeId> visited;
  if (graph) lower_imports(*graph, self, 0, visited);
  std::vector<std::pair<const GlobalDecl*, Span>> typed_globals;
  // Exports, tests, globals, init blocks and watches.
  for (const Item& item : program.items) {
    const ItemData& d = look_through(item.data);
    if (const ExportDecl* e = item.data.get_if<ExportDecl>()) {
      (void)e;
      if (const FunDecl* f = d.get_if<FunDecl>()) exported_fns.insert(f->name);
    }
    if (const TestDecl* t = d.get_if<TestDecl>(); t && test_mode) {
      tests_.emplace_back(t->name, "__vesk_test_" + std::to_string(tests_.size()));
    }
    if (const GlobalDecl* g = d.get_if<GlobalDecl>(); g && g->ty.kind != TypeExprKind::Auto) {
      typed_globals.emplace_back(g, item.span);
    }
    if (const InitDecl* init = d.get_if<InitDecl>()) init_blocks.push_back(&init->body);
    if (const WatchDecl* w = d.get_if<WatchDecl>()) {
      TopWatch tw;
      for (const Expr& t : w->deps) ir::collect_expr_names(t, tw.triggers);
      tw.body = &w->body.stmts;
      tw.span = w->body.span;
      collect_cleanups(w->body.stmts, tw.cleanups);
      top_watches.push_back(std::move(tw));
    }
  }
  // Structs, enums and extern functions.
  for (const Item& item : program.items) {
    const ItemData& d = look_through(item.data);
    if (const StructDecl* s = d.get_if<StructDecl>()) {
      if (!s->type_params.empty()) {
        generic_structs[s->name] = s;
        continue;
      }
      StructFields fields;
      for (const StructField& f : s->fields) fields.emplace_back(f.name, written_ir_type(f.ty));
      if (StructFields* old = module.structs.find(s->name)) {
        *old = std::move(fields);
      } else {
        module.structs.insert(s->name, std::move(fields));
      }
      struct_decls[s->name] = s;
    } else if (const EnumDecl* e = d.get_if<EnumDecl>()) {
      register_enum(*e, true);
    } else if (const ExternFunDecl* x = d.get_if<ExternFunDecl>()) {
      ExternFn fn;
      fn.name = x->name;
      fn.params = param_ir_types(x->params);
      fn.ret = written_ir_type(x->ret);
      fn.variadic = x->variadic;
      extern_index[fn.name] = module.externs.size();
      module.externs.push_back(std::move(fn));
    }
  }
  // Typed globals are declared once every enum is known, so a global typed by
  // one of the program's enums takes the enum's type, not a struct reading of
  // its name.
  for (const auto& [g, span] : typed_globals) {
    const Expr* init = g->value ? &*g->value : nullptr;
    declare_global(g->name, resolved_annotation_type(g->ty), init, g->is_flux, span);
  }
  // The boxes of the payloads enum records own, once every enum is known.
  for (const std::string& en : enum_order) {
    for (const std::string& variant : enum_variant_names[en]) payload_box(en, variant);
  }
  // Enum-typed fields (whichever of the two is declared first) and the method
  // tables, once every enum is known.
  for (auto& entry : module.structs) {
    for (auto& field : entry.second) field.second = resolve_named_type(std::move(field.second));
  }
  for (const Item& item : program.items) {
    const ItemData& d = look_through(item.data);
    const StructDecl* s = d.get_if<StructDecl>();
    if (s && s->type_params.empty()) register_methods(s->name, s->methods);
  }
  for (const Item& item : program.items) {
    const ImplDecl* impl = look_through(item.data).get_if<ImplDecl>();
    if (impl) register_methods(impl->type_name, impl->methods);
  }
  // Function declarations, return types, inout positions and parameter tables.
  for (const ExternFn& x : module.externs) fn_ret_types[x.name] = x.ret;
  for (const Item& item : program.items) {
    const ItemData& d = look_through(item.data);
    if (const FunDecl* f = d.get_if<FunDecl>()) {
      if (!f->type_params.empty()) {
        generic_fns[f->name] = f;
      } else {
        fn_signatures[f->name] = Signature{&f->params, &f->ret};
        fn_ret_types[f->name] = resolved_annotation_type(f->ret);
        fn_decls[f->name] = f;
      }
      if (f->type_params.empty()) param_types[f->name] = passed_param_types(f->params, passed_form);
    } else if (const ExternFunDecl* x = d.get_if<ExternFunDecl>()) {
      extern_fns.insert(x->name);
    }
  }
  for (const TopWatch& w : top_watches) collect_written_names(*w.body, params_of_callee(), watch_written_names);
}

void ModuleLowerer::lower_tests(const Program& program) {
  std::vector<FnSource> tests;
  for (const Item& item : program.items) {
    const TestDecl* t = look_through(item.data).get_if<TestDecl>();
    if (!t) continue;
    FnSource& src = tests.emplace_back();
    src.name = "__vesk_test_" + std::to_string(tests.size() - 1);
    src.params = &no_params_;
    src.ret = &void_type_;
    src.blocks = {&t->body};
    src.span = item.span;
  }
  lower_functions(tests);
}

void ModuleLowerer::build_test_harness() {
  // The id comes from the same counter as every other body's, so the harness
  // never shares one with a body lowered before or after it.
  Body main(module.next_fn_id++, "main", IrType::i32(), false);
  main.exported = true;
  BlockId entry = main.new_block("entry");
  for (const auto& [test_name, fn_name] : tests_) {
    main.append_inst(entry, Inst::Call{std::nullopt,
                                       RuntimeFn::TestBegin,
                                       {Operand::constant(Const::str(test_name), IrType::str())},
                                       IrType::void_()});
    main.append_inst(entry, Inst::Call{std::nullopt, fn_name, {}, IrType::void_()});
    main.append_inst(entry, Inst::Call{std::nullopt, RuntimeFn::TestEnd, {}, IrType::void_()});
  }
  LocalId t1 = main.new_local(IrType::i64(), std::nullopt, 0);
  main.append_inst(entry, Inst::Call{Place::of(t1), RuntimeFn::TestReport, {}, IrType::i64()});
  LocalId t2 = main.new_local(IrType::i32(), std::nullopt, 0);
  main.append_inst(entry, Inst::Cast{Place::of(t2), Operand::use(t1), IrType::i32()});
  main.set_terminator(entry, Terminator::Return{Operand::use(t2)});
  main.compute_preds();
  module.functions.push_back(std::move(main));
}

Result<Module, LowerError> ModuleLowerer::lower_program(const Program& program) && {
  collect_declarations(program);
  if (failed()) return Err{std::move(*error)};
  instantiate_written_struct_uses(program);
  if (failed()) return Err{std::move(*error)};
  // Module variables written without a type take the type of their value,
  // which the checker gave them.
  for (const Item& item : program.items) {
    const GlobalDecl* g = look_through(item.data).get_if<GlobalDecl>();
    if (!g || g->ty.kind != TypeExprKind::Auto || !g->value) continue;
    const Symbol* checked = facts.module_vars().find(g->name);
    declare_global(g->name, resolved_type(checked ? checked->ty : facts.type_of(*g->value)), &*g->value, g->is_flux,
                   item.span);
  }
  if (failed()) return Err{std::move(*error)};
  std::vector<FnSource> functions;
  for (const Item& item : program.items) {
    const FunDecl* f = look_through(item.data).get_if<FunDecl>();
    if (!f || !f->type_params.empty()) continue;
    // In test mode the harness is the program's entry; a `main` of the
    // program's own would be a second definition of it.
    if (test_mode && f->name == "main") continue;
    functions.push_back(FnSource::of(*f, f->name, item.span));
  }
  lower_functions(functions);
  if (failed()) return Err{std::move(*error)};
  if (test_mode) {
    lower_tests(program);
    if (failed()) return Err{std::move(*error)};
  }
  // Methods: those of structs in item order, then those of impl blocks;
  // one with type parameters of its own is instantiated per call.
  std::vector<FnSource> methods;
  const auto method_sources = [&](const std::string& type_name, const std::vector<FunDecl>& of, Span span) {
    for (const FunDecl& m : of) {
      if (m.type_params.empty()) {
        methods.push_back(method_source(type_name, m, span));
      } else {
        note_generic_method(type_name, m);
      }
    }
  };
  for (const Item& item : program.items) {
    const StructDecl* s = look_through(item.data).get_if<StructDecl>();
    if (s && s->type_params.empty()) method_sources(s->name, s->methods, item.span);
  }
  for (const Item& item : program.items) {
    const ImplDecl* impl = look_through(item.data).get_if<ImplDecl>();
    if (impl) method_sources(impl->type_name, impl->methods, item.span);
  }
  lower_functions(methods);
  if (failed()) return Err{std::move(*error)};
  export_reactive_state(program);
  if (failed()) return Err{std::move(*error)};
  if (test_mode) build_test_harness();
  if (!init_blocks.empty() || !dynamic_inits.empty()) lower_init_globals();
  if (failed()) return Err{std::move(*error)};
  synthesize_drop_clone();
  synthesize_struct_text_order();
  mark_exported_globals(program);
  return std::move(module);
}

Result<Module, LowerError> lower_program(const Program& program, const CheckFacts& facts, const LowerOptions& options) {
  ModuleLowerer lowerer(options.module_name, options.base_dir, facts);
  lowerer.with_platform(options.platform);
  lowerer.test_mode = options.test_mode;
  lowerer.threads = std::max<size_t>(options.threads, 1);
  lowerer.source_name = options.source_name;
  lowerer.source_text = options.source_text;
  if (options.graph) {
    lowerer.graph = options.graph;
    lowerer.self = options.node;
    lowerer.facts_of = options.facts_of;
    return std::move(lowerer).lower_program(program);
  }
  // The program alone: its own graph, read for this lowering. The program is
  // no file of it, as a module that imports the program's file reads it anew.
  const modules::SourceGraph graph =
      modules::SourceGraph::load_program(program, std::nullopt, std::filesystem::path(options.base_dir));
  lowerer.graph = &graph;
  // The modules whose code it lowers are checked here, each once.
  std::unordered_map<modules::NodeId, std::optional<CheckResult>> checked;
  lowerer.facts_of = [&](modules::NodeId id) -> const CheckFacts* {
    auto [at, fresh] = checked.try_emplace(id);
    if (fresh && graph.node(id).program) at->second = check_module(graph, id);
    return at->second ? &at->second->facts : nullptr;
  };
  return std::move(lowerer).lower_program(program);
}

}  // namespace vevez::ir
