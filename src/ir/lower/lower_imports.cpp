// Imported modules: what the module being lowered may use from them. Their
// trees come from the module graph; exported functions and struct methods
// become external declarations, generic functions and structs templates the
// module instantiates itself, exported structs' layouts known here.

#include <algorithm>
#include <filesystem>
#include <string>

#include "ir/lower/annotation.h"
#include "ir/lower/module_lowerer.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

const ItemData* exported_item(const ItemData& d) {
  const ExportDecl* e = d.get_if<ExportDecl>();
  return e ? e->item.get() : nullptr;
}

// Whether the importer lowers code of the module: a generic function or
// struct (instantiated here), or a default value of a parameter or field
// (lowered at the importer's calls and literals).
bool lowers_code_of(const Program& module) {
  const auto has_default = [](const std::vector<Param>& params) {
    for (const Param& p : params) {
      if (p.default_value) return true;
    }
    return false;
  };
  for (const Item& item : module.items) {
    const ItemData* exp = exported_item(item.data);
    const ItemData& d = exp ? *exp : item.data;
    if (const FunDecl* f = d.get_if<FunDecl>()) {
      if (!f->type_params.empty() || has_default(f->params)) return true;
    } else if (const StructDecl* s = d.get_if<StructDecl>()) {
      if (!s->type_params.empty()) return true;
      for (const StructField& field : s->fields) {
        if (field.default_value) return true;
      }
      for (const FunDecl& m : s->methods) {
        if (has_default(m.params)) return true;
      }
    }
  }
  return false;
}

// The module's code the importer may lower itself, each piece read with the
// facts of the module's own check.
void add_imported_code(LowerFacts& facts, const Program& module, const CheckFacts* module_facts) {
  const auto add_defaults = [&](const std::vector<Param>& params) {
    for (const Param& p : params) {
      if (p.default_value) facts.add_imported(&*p.default_value, module_facts);
    }
  };
  for (const Item& item : module.items) {
    const ItemData* exp = exported_item(item.data);
    const ItemData& d = exp ? *exp : item.data;
    if (const FunDecl* f = d.get_if<FunDecl>()) {
      facts.add_imported(f, module_facts);
      add_defaults(f->params);
    } else if (const StructDecl* s = d.get_if<StructDecl>()) {
      facts.add_imported(s, module_facts);
      for (const StructField& field : s->fields) {
        if (field.default_value) facts.add_imported(&*field.default_value, module_facts);
      }
      for (const FunDecl& m : s->methods) {
        // A method with type parameters of its own is instantiated by its caller.
        if (!m.type_params.empty()) facts.add_imported(&m, module_facts);
        add_defaults(m.params);
      }
    }
  }
}

// A struct or function value crosses a module boundary by pointer.
IrType boundary_type(IrType t) {
  if (t.is(IrTypeKind::Struct)) return IrType::ptr(std::move(t));
  if (t.is(IrTypeKind::Fun)) return IrType::ptr(IrType::void_());
  return t;
}

// An inout parameter is the address of the caller's variable, as the
// module's own definition takes it.
IrType boundary_param_type(IrType t, ParamMode mode) {
  if (mode == ParamMode::Inout) return IrType::ptr(std::move(t));
  return boundary_type(std::move(t));
}

}  // namespace

std::string sanitize_module_name(const std::filesystem::path& path) {
  std::string stem = path.stem().string();
  if (stem.empty()) return "module";
  std::string out;
  for (size_t i = 0; i < stem.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(stem[i]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += keep ? static_cast<char>(c) : '_';
    // One "_" for a whole character: skip the continuation bytes.
    if (c >= 0xC0) {
      while (i + 1 < stem.size() && (static_cast<unsigned char>(stem[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

uint32_t ModuleLowerer::lower_imports(const modules::SourceGraph& graph, modules::NodeId node, uint32_t depth,
                                      std::unordered_set<modules::NodeId>& visited) {
  uint32_t program_height = 0;
  for (const modules::ImportEdge& edge : graph.node(node).imports) {
    // The lowering takes what the plain imports name; a refused specifier
    // names nothing.
    if (edge.exported || !edge.target) continue;
    const modules::NodeId key = *edge.target;
    const std::filesystem::path& path = edge.resolved;
    bool seen = visited.contains(key);
    if (depth > 0 && seen) {
      // A module still being read (an import cycle) counts as a leaf.
      auto known = import_heights.find(key);
      program_height = std::max(program_height, (known == import_heights.end() ? 0 : known->second) + 1);
      continue;
    }
    if (!seen) visited.insert(key);
    // Unreadable files and their errors are the compile driver's to report.
    if (!graph.node(key).program) continue;
    const Program& imported = *graph.node(key).program;
    // Its declarations' written types are read with its own check's facts,
    // and so is the code of it the importer lowers.
    const CheckFacts* checked = facts_of ? facts_of(key) : nullptr;
    if (!seen && checked && lowers_code_of(imported)) add_imported_code(facts, imported, checked);
    std::string module_name = sanitize_module_name(path);

    DeclaredIn declared(facts, checked);
    // Its enums first: the types of its functions and fields may name them.
    for (const Item& it : imported.items) {
      const ItemData* exp = exported_item(it.data);
      if (const EnumDecl* e = (exp ? *exp : it.data).get_if<EnumDecl>()) register_enum(*e, false);
    }
    for (const Item& it : imported.items) {
      const ItemData* exp = exported_item(it.data);
      const ItemData& d = exp ? *exp : it.data;
      if (const FunDecl* f = d.get_if<FunDecl>()) {
        if (!f->type_params.empty()) {
          generic_fns.try_emplace(f->name, f);
          continue;
        }
        if (!exp || depth > 0) continue;
        fn_signatures.try_emplace(f->name, Signature{&f->params, &f->ret, checked});
        std::vector<IrType> types = passed_param_types(f->params, boundary_param_type);
        IrType ret = resolved_annotation_type(f->ret);
        param_types[f->name] = types;
        fn_ret_types.try_emplace(f->name, ret);
        if (!extern_index.contains(f->name) && !has_function(f->name)) {
          extern_index[f->name] = module.externs.size();
          module.externs.push_back(ExternFn{f->name, std::move(types), module_name, std::move(ret), false, true});
        }
      } else if (const ExternFunDecl* x = d.get_if<ExternFunDecl>()) {
        if (!exp || depth > 0) continue;
        extern_fns.insert(x->name);
        if (!extern_index.contains(x->name)) {
          extern_index[x->name] = module.externs.size();
          IrType ret = written_ir_type(x->ret);
          fn_ret_types.try_emplace(x->name, ret);
          module.externs.push_back(ExternFn{x->name, param_ir_types(x->params), std::nullopt, ret, x->variadic, false});
        }
      } else if (const GlobalDecl* g = d.get_if<GlobalDecl>()) {
        if (exp && depth == 0) import_global(*g, module_name);
      } else if (const StructDecl* s = d.get_if<StructDecl>()) {
        if (!exp) continue;
        if (!s->type_params.empty()) {
          generic_structs.try_emplace(s->name, s);
          continue;
        }
        if (!module.structs.find(s->name)) {
          StructFields fields;
          for (const StructField& fl : s->fields) fields.emplace_back(fl.name, written_ir_type(fl.ty));
          module.structs.insert(s->name, std::move(fields));
          struct_decls.try_emplace(s->name, s);
        }
        for (const FunDecl& m : s->methods) {
          std::string key_name = s->name + "__" + m.name;
          IrType ret = resolved_annotation_type(m.ret);
          method_ret_types[key_name] = ret;
          method_signatures.insert_or_assign(key_name, Signature{&m.params, &m.ret, checked});
          if (extern_index.contains(key_name)) continue;
          std::vector<IrType> types = passed_param_types(m.params, boundary_param_type);
          param_types[key_name] = types;
          types.insert(types.begin(), IrType::ptr(IrType::struct_(s->name)));
          extern_index[key_name] = module.externs.size();
          module.externs.push_back(ExternFn{key_name, std::move(types), module_name, boundary_type(ret), false, true});
        }
      }
    }
    if (depth == 0) import_reactive_state(imported, module_name);
    uint32_t height = path.has_parent_path() ? lower_imports(graph, key, depth + 1, visited) : 0;
    import_heights[key] = height;
    program_height = std::max(program_height, height + 1);
  }
  if (depth == 0) module.import_height = program_height;
  return program_height;
}

}  // namespace vevez::ir
