#pragma once
// How IR names become LLVM symbols: path mangling, package symbols and the
// per-module rename map.

#include <string>
#include <string_view>
#include <unordered_map>

#include "ir/module.h"

namespace vevez::ir::llvm {

// IR function name to the LLVM symbol that replaces it (unquoted).
using RenameMap = std::unordered_map<std::string, std::string>;

// Whether LLVM reads the name as it stands after '@' or '%'
// ([-a-zA-Z$._][-a-zA-Z$._0-9]*).
bool plain_llvm_name(std::string_view name);
// The name as the LLVM text writes it: as it stands when plain, else in
// double quotes with '"', '\\' and control bytes as \XX (non-ASCII names,
// names from other languages' symbols). Every name a user chose goes through it.
void put_llvm_name(std::string& out, std::string_view name);
std::string llvm_name(std::string_view name);

// Every "::" becomes "__", left to right without overlap; the result written
// by llvm_name.
std::string mangle_path(std::string_view name);
// The same text appended to `out`.
void put_mangled(std::string& out, std::string_view name);
// ASCII letters and digits stay; every other character (a whole UTF-8
// sequence counting as one) becomes "_".
std::string sanitize_identifier(std::string_view text);
// "vesk_<sanitized package>__<mangled item>", unquoted (a rename map value).
std::string package_symbol(std::string_view package, std::string_view item);

// Exported, non-linkonce bodies other than main, and exported module
// variables, get the package symbol of `package`; externs and variables of
// imported modules get their own package's symbol.
RenameMap build_rename_map(const Module& module, std::string_view package);
// The renamed symbol when there is one, else the mangled name, as the text writes it.
std::string symbol_name(const RenameMap& renames, std::string_view name);
// The same for a module variable: exported and imported ones get package
// symbols; their entries are kept apart from the functions' in the map.
std::string global_symbol_name(const RenameMap& renames, std::string_view name);

}  // namespace vevez::ir::llvm
