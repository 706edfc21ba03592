#pragma once
// The LLVM IR text of one module: header, target, the runtime prelude,
// declarations, struct types, globals, the constructor table, text constants
// and every function. The same module always prints the same bytes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ir/module.h"

namespace vevez::ir::llvm {

struct PrintOptions {
  // The request's --target; "wasm32" and "wasm32-unknown-unknown" select the
  // wasm32 triple and layout, anything else (or none) x86-64 Linux.
  std::optional<std::string> target;
  // The package name of exported symbols ("vesk_<package>__<name>"); the
  // module's name when absent.
  std::optional<std::string> package;
  // The constructor priority of the global initialiser. An imported module's
  // runs before its importer's (lower runs first), so the importer's own
  // initialisers see the module's variables already set.
  int init_priority = 65535;
};

std::string print_module(const Module& module, const PrintOptions& options);
// The same text handed to `sink` in pieces of about a mebibyte, in order, so
// a large module's text is never held whole. A false from the sink stops the
// printing.
void print_module_to(const Module& module, const PrintOptions& options,
                     const std::function<bool(std::string_view)>& sink);

// The fixed prelude every module carries: prelude.ll with the declarations of
// the runtime table.
std::string_view prelude_text();
// The names a module never declares itself: every function and global the
// prelude declares or defines, and the functions the printer writes inline.
const std::unordered_set<std::string>& prelude_names();

}  // namespace vevez::ir::llvm
