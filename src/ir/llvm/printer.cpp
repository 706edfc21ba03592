#include "ir/llvm/printer.h"

#include <algorithm>
#include <map>
#include <vector>

#include "ir/llvm/function_printer.h"
#include "ir/llvm/names.h"
#include "ir/llvm/text.h"
#include "ir/operands.h"
#include "ir/runtime_fns.h"
#include "support/printable.h"

namespace vevez::ir::llvm {

namespace {

constexpr std::string_view kX86Triple = "x86_64-pc-linux-gnu";
constexpr std::string_view kX86Layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128";
constexpr std::string_view kWasmTriple = "wasm32-unknown-unknown";
constexpr std::string_view kWasmLayout = "e-m:e-p:32:32-p10:8:8-p20:8:8-i64:64-n32:64-S128-ni:1:10:20";

std::string joined_types(const std::vector<IrType>& types) {
  std::string out;
  for (const IrType& t : types) {
    if (!out.empty()) out += ", ";
    out += llvm_type(t);
  }
  return out;
}

// Text constants keyed by id, so they come out sorted and each once.
using StringTable = std::map<uint64_t, std::string>;

void add_text(StringTable& table, const std::string& text) { table.emplace(string_constant_id(text), text); }

void add_operand(StringTable& table, const Operand& op) {
  if (op.is_const() && op.constant().value.kind == ConstKind::Str) add_text(table, op.constant().value.text);
}

// Every operand position counts, so no printed "@str_" lacks its definition.
// A generation check names its function and variable in the message it prints.
void collect_strings(StringTable& table, const Body& body) {
  auto add = [&](const Operand& op) { add_operand(table, op); };
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      for_each_operand(inst, add);
      if (const auto* check = inst.get_if<Inst::GenCheck>()) {
        add_text(table, body.name);
        add_text(table, check->var);
      }
    }
    for_each_operand(b.terminator, add);
  }
}

// A piece handed to a sink: large enough that writing it is one cheap call,
// small enough that it stays in the cache and is not faulted in anew.
constexpr size_t kPieceBytes = size_t{1} << 20;

// Prints into `out`; with a sink, every piece of about kPieceBytes is handed
// over and `out` emptied, and a false from the sink ends the printing.
void print_into(std::string& out, const Module& module, const PrintOptions& options,
                const std::function<bool(std::string_view)>* sink) {
  // The module is named after its file: a line break there would end the comment.
  out += "; VeskScript — módulo: " + printable(module.name) + "\n";

  bool wasm = options.target && (*options.target == "wasm32" || *options.target == "wasm32-unknown-unknown");
  out += "target triple = \"" + std::string(wasm ? kWasmTriple : kX86Triple) + "\"\n";
  out += "target datalayout = \"" + std::string(wasm ? kWasmLayout : kX86Layout) + "\"\n\n";

  out += prelude_text();

  const std::unordered_set<std::string>& prelude = prelude_names();
  const RenameMap renames = build_rename_map(module, options.package ? *options.package : module.name);
  // A call of a variadic function names its whole type.
  VarargsMap varargs;
  for (const RuntimeFnInfo& f : runtime_fns()) {
    if (f.variadic()) varargs.emplace(f.name, std::string(f.ret) + " (" + std::string(f.params) + ")");
  }

  // A symbol is declared once, and never when the module defines it.
  std::unordered_set<std::string> symbols;
  for (const Body& body : module.functions) symbols.insert(symbol_name(renames, body.name));
  bool declared_any = false;
  for (const ExternFn& ext : module.externs) {
    std::string params = joined_types(ext.params);
    if (ext.variadic) {
      varargs[ext.name] = llvm_type(ext.ret) + " (" + params + (params.empty() ? "..." : ", ...") + ")";
    }
    if (prelude.contains(ext.name)) continue;
    std::string symbol = symbol_name(renames, ext.name);
    if (!symbols.insert(symbol).second) continue;
    std::string rest = ext.variadic ? (params.empty() ? "..." : ", ...") : "";
    out += "declare " + llvm_type(ext.ret) + " @" + symbol + "(" + params + rest + ")\n";
    declared_any = true;
  }
  if (declared_any) out += "\n";

  std::vector<const std::pair<std::string, StructFields>*> structs;
  for (const auto& entry : module.structs) structs.push_back(&entry);
  std::sort(structs.begin(), structs.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* entry : structs) {
    std::string fields;
    for (const auto& field : entry->second) {
      if (!fields.empty()) fields += ", ";
      fields += llvm_type(field.second);
    }
    // Appended piece by piece: one concatenated temporary here trips a false
    // overlap warning in some optimising compilers.
    out += '%';
    out += mangle_path(entry->first);
    out += " = type { ";
    out += fields;
    out += " }\n";
  }
  if (!structs.empty()) out += "\n";

  // Module variables are the module's own unless exported: two modules may
  // each have an internal variable of the same name. An exported one carries
  // its package's symbol, which its importers declare as external.
  for (const Global& g : module.globals) {
    std::string name = global_symbol_name(renames, g.name);
    if (g.linkage == GlobalLinkage::Imported) {
      out += "@" + name + " = external global " + llvm_type(g.ty) + "\n";
      continue;
    }
    std::string linkage = g.linkage == GlobalLinkage::Exported ? " = global " : " = internal global ";
    if (g.ty.kind == IrTypeKind::Struct) {
      // Global structs sit behind a generation header too (generation 1).
      std::string s = mangle_path(g.ty.name);
      out += "@" + name + linkage + "{ i64, i64, %" + s + " } { i64 1, i64 0, %" + s + " zeroinitializer }\n";
    } else {
      out += "@" + name + linkage + llvm_type(g.ty) + " " + (g.init ? *g.init : "zeroinitializer") + "\n";
    }
  }
  if (!module.globals.empty()) out += "\n";

  if (module.init_fn) {
    out += "@llvm.global_ctors = appending global [1 x { i32, ptr, ptr }] [{ i32, ptr, ptr } { i32 " +
           std::to_string(options.init_priority) + ", ptr @" + mangle_path(*module.init_fn) + ", ptr null }]\n\n";
  }

  out += "@__vesk_gen_nullhdr = internal global [32 x i8] zeroinitializer\n\n";

  StringTable strings;
  for (const Body& body : module.functions) collect_strings(strings, body);
  for (const auto& [id, text] : strings) {
    out += "@str_" + std::to_string(id) + " = private unnamed_addr constant [" + std::to_string(text.size() + 1) +
           " x i8] c\"" + escape_string_constant(text) + "\", align 1\n";
  }
  if (!strings.empty()) out += "\n";

  if (sink) {
    // A piece ends after the function that takes it past kPieceBytes.
    out.reserve(out.size() + 2 * kPieceBytes);
    for (const Body& body : module.functions) {
      write_function(out, body, renames, varargs);
      out += "\n";
      if (out.size() >= kPieceBytes) {
        if (!(*sink)(out)) return;
        out.clear();
      }
    }
    if (!out.empty()) (void)(*sink)(out);
    return;
  }
  size_t insts = 0;
  for (const Body& body : module.functions) {
    for (const Block& b : body.blocks) insts += b.insts.size() + 1;
  }
  // About one line of some forty bytes per instruction: one growth at most.
  out.reserve(out.size() + insts * 48);
  for (const Body& body : module.functions) {
    write_function(out, body, renames, varargs);
    out += "\n";
  }
}

}  // namespace

std::string print_module(const Module& module, const PrintOptions& options) {
  std::string out;
  print_into(out, module, options, nullptr);
  return out;
}

void print_module_to(const Module& module, const PrintOptions& options,
                     const std::function<bool(std::string_view)>& sink) {
  std::string out;
  print_into(out, module, options, &sink);
}

}  // namespace vevez::ir::llvm
