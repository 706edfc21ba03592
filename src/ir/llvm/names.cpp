/*
 * Turns IR names into symbol text that LLVM accepts. A path has its "::" written "__", and quotes
 * and escapes are added only when the result is not a plain name. build_rename_map goes over the
 * module first and records package-qualified symbols; symbol_name and global_symbol_name then look
 * names up in that map and fall back to the mangled path. Functions and globals share the map,
 * kept apart by a key prefix.
 */
#include "ir/llvm/names.h"

namespace vevez::ir::llvm {

namespace {

// No function name holds a lone ':', so these keys never meet a function's.
std::string global_key(std::string_view name) { return "global:" + std::string(name); }

// The name with every "::" written "__", unquoted.
void append_path(std::string& out, std::string_view name) {
  size_t at = name.find("::");
  size_t from = 0;
  while (at != std::string_view::npos) {
    out.append(name.substr(from, at - from)).append("__");
    from = at + 2;
    at = name.find("::", from);
  }
  // The rest after the last separator, or the whole name when there is none: "a::b::c" gives
  // "a__b__c".
  out.append(name.substr(from));
}

std::string raw_path(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  append_path(out, name);
  return out;
}

}  // namespace

bool plain_llvm_name(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '$' || c == '.' || c == '_';
    // A digit is refused only in first place, where LLVM would read a value number: "x1" is plain,
    // "1x" gets quotes.
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

void put_llvm_name(std::string& out, std::string_view name) {
  if (plain_llvm_name(name)) {
    out.append(name);
    return;
  }
  // Quoted: a double quote, a backslash and every control byte as \XX; other
  // bytes (UTF-8 sequences among them) as they are.
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) {
      out += '\\';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  out += '"';
}

std::string llvm_name(std::string_view name) {
  std::string out;
  put_llvm_name(out, name);
  return out;
}

std::string mangle_path(std::string_view name) { return llvm_name(raw_path(name)); }

void put_mangled(std::string& out, std::string_view name) {
  // Most names hold no path and need no quotes: appended whole.
  if (name.find("::") == std::string_view::npos) return put_llvm_name(out, name);
  put_llvm_name(out, raw_path(name));
}

std::string sanitize_identifier(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // One underscore per character, not per byte: a two-byte "é" gives a single "_".
    out += alnum ? static_cast<char>(c) : '_';
    // A UTF-8 lead byte stands for its whole character: skip the continuations.
    if (c >= 0xC0) {
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

std::string package_symbol(std::string_view package, std::string_view item) {
  // Package "my-app" and item "util::run" give "vesk_my_app__util__run". The item is not
  // sanitized, so the symbol may still need quotes later.
  return "vesk_" + sanitize_identifier(package) + "__" + raw_path(item);
}

RenameMap build_rename_map(const Module& module, std::string_view package) {
  RenameMap renames;
  for (const Body& body : module.functions) {
    // `main` keeps the name the C runtime looks for, and linkonce definitions are merged by name
    // at link time, so a package prefix would keep copies apart.
    if (body.exported && !body.linkonce && body.name != "main") {
      renames[body.name] = package_symbol(package, body.name);
    }
  }
  for (const ExternFn& ext : module.externs) {
    if (ext.aux_flag && ext.aux_text) renames[ext.name] = package_symbol(*ext.aux_text, ext.name);
  }
  for (const Global& g : module.globals) {
    switch (g.linkage) {
      case GlobalLinkage::Internal: break;
      case GlobalLinkage::Exported: renames[global_key(g.name)] = package_symbol(package, g.name); break;
      case GlobalLinkage::Imported:
        // An import must spell the symbol as the defining package does, so that package's name is
        // used when present.
        renames[global_key(g.name)] = package_symbol(g.module_name ? *g.module_name : package, g.name);
        break;
    }
  }
  return renames;
}

std::string symbol_name(const RenameMap& renames, std::string_view name) {
  auto it = renames.find(std::string(name));
  // The map holds unquoted symbols, so quoting happens at lookup.
  if (it != renames.end()) return llvm_name(it->second);
  return mangle_path(name);
}

std::string global_symbol_name(const RenameMap& renames, std::string_view name) {
  auto it = renames.find(global_key(name));
  if (it != renames.end()) return llvm_name(it->second);
  return mangle_path(name);
}

}  // namespace vevez::ir::llvm
