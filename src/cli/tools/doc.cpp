/*
 * Turns the exported items of each source file into one Markdown page. doc_command collects the
 * paths, refuses two that would share a page name, then reads, parses and writes one file at a
 * time. For each parsed program doc_page walks the items and hands the exported ones to document,
 * which appends a heading, the doc comments and, for structs, a field table to a single page
 * string. Signatures are spelled by doc_type_text and doc_param_text from the syntax tree, so the
 * source's own spacing never reaches a page.
 */
#include "cli/tools/doc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "cli/output_guard.h"
#include "cli/tools/markdown.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/check.h"
#include "support/file.h"
#include "support/utf8.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

// Writes by length, since a view need not end in a null byte.
void print_out(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

// The separator goes before each item but the first, so an empty list gives an empty string and a
// function without parameters prints as `name()`.
template <class T, class F>
std::string joined(const std::vector<T>& items, F text_of) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += text_of(items[i]);
  }
  return out;
}

// Calls doc_type_text for each element and is called back by it for generic arguments and function
// parameters, so nested types unfold to any depth.
std::string type_list(std::span<const TypeExpr> types) {
  std::string out;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i > 0) out += ", ";
    out += doc_type_text(types[i]);
  }
  return out;
}

// The heading's signature: one code span on a level-two heading line.
void heading(std::string& page, std::string_view signature) {
  page += "## ";
  page += markdown::code_span(signature);
  page += "\n\n";
}

// An item without docs adds nothing, not even the blank line that would separate them from what
// follows.
void doc_text(std::string& page, const std::vector<std::string>& docs) {
  if (docs.empty()) return;
  page += markdown::doc_block(docs);
  page += "\n\n";
}

// Adds the item's section; false when the pages do not show its kind.
bool document(std::string& page, const Item& item, const ItemData& exported) {
  // The kind and signature come from `exported`, the declaration inside the export, while the docs
  // come from `item`, the export around it.
  switch (exported.kind()) {
    case ItemKind::Function: {
      const auto& f = exported.as<FunDecl>();
      std::string sig = f.name;
      // Angle brackets appear only with type parameters: `pick` with T and one plain parameter `a`
      // of type T, returning T, gives `pick<T>(T a) : T`.
      if (!f.type_params.empty()) {
        sig += '<';
        sig += joined(f.type_params, [](const std::string& s) { return s; });
        sig += '>';
      }
      sig += '(' + joined(f.params, doc_param_text) + ") : " + doc_type_text(f.ret);
      heading(page, sig);
      doc_text(page, item.docs);
      return true;
    }
    case ItemKind::ExternFun: {
      const auto& f = exported.as<ExternFunDecl>();
      // Written out here instead of through doc_param_text, so an extern signature shows no
      // parameter mode.
      const std::string params = joined(f.params, [](const Param& p) { return doc_type_text(p.ty) + " " + p.name; });
      heading(page, "extern " + f.name + "(" + params + ") : " + doc_type_text(f.ret));
      doc_text(page, item.docs);
      return true;
    }
    case ItemKind::Struct: {
      const auto& s = exported.as<StructDecl>();
      heading(page, "struct " + s.name);
      doc_text(page, item.docs);
      // A struct without fields keeps its heading and docs but gets no table. The blank line after
      // the rows ends the table before the next section.
      if (!s.fields.empty()) {
        page += "| Campo | Tipo |\n|---|---|\n";
        for (const auto& field : s.fields) {
          page += "| " + markdown::cell_code_span(field.name) + " | " +
                  markdown::cell_code_span(doc_type_text(field.ty)) + " |\n";
        }
        page += "\n";
      }
      return true;
    }
    case ItemKind::Enum: {
      heading(page, "enum " + exported.as<EnumDecl>().name);
      doc_text(page, item.docs);
      return true;
    }
    // These kinds leave the page untouched and return false, so a module exporting nothing else
    // gets no page. They are listed by name, without a default, so a compiler that checks enum
    // switches can point out a new kind.
    case ItemKind::Test:
    case ItemKind::Global:
    case ItemKind::Init:
    case ItemKind::Watch:
    case ItemKind::Import:
    case ItemKind::Export:
    case ItemKind::Link:
    case ItemKind::Trait:
    case ItemKind::Impl: return false;
  }
  VEVEZ_UNREACHABLE("item kind");
}

// Every std/*.vesk, sorted by name; unreadable entries are passed over.
Result<std::vector<std::string>> std_sources() {
  std::vector<std::string> files;
  std::error_code ec;
  // A missing std folder gives an empty list, not an error; doc_command then reports that there is
  // nothing to document.
  if (!fs::is_directory("std", ec)) return files;
  fs::directory_iterator it("std", ec);
  if (ec) return err("std: " + ec.message());
  // Walks the folder itself and not its subfolders, keeping entries by extension alone.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension() == ".vesk") files.push_back(p.string());
  }
  // Directory order is unspecified, so sorting keeps the order of pages and messages the same from
  // run to run.
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return fs::path(a) < fs::path(b); });
  return files;
}

}  // namespace

// Builds the text from the inside out, suffixes following their inner type: an optional array of
// I32 is `int[]?`, an array of optional I32 is `int?[]`.
std::string doc_type_text(const TypeExpr& t) {
  switch (t.kind) {
    case TypeExprKind::I8: return "i8";
    case TypeExprKind::I16: return "i16";
    case TypeExprKind::I32: return "int";
    case TypeExprKind::I64: return "long";
    case TypeExprKind::I128: return "i128";
    case TypeExprKind::ISize: return "isize";
    case TypeExprKind::U8: return "byte";
    case TypeExprKind::U16: return "short";
    case TypeExprKind::U32: return "uint";
    case TypeExprKind::U64: return "ulong";
    case TypeExprKind::U128: return "u128";
    case TypeExprKind::USize: return "usize";
    case TypeExprKind::F32: return "float";
    case TypeExprKind::F64: return "double";
    case TypeExprKind::Bool: return "bool";
    case TypeExprKind::Char: return "char";
    case TypeExprKind::String: return "string";
    case TypeExprKind::Void: return "void";
    case TypeExprKind::Any: return "any";
    case TypeExprKind::Optional: return doc_type_text(t.inner()) + "?";
    case TypeExprKind::Array: return doc_type_text(t.inner()) + "[]";
    case TypeExprKind::Map: return "map<" + doc_type_text(t.map_key()) + ", " + doc_type_text(t.map_value()) + ">";
    case TypeExprKind::Ptr: return "ptr<" + doc_type_text(t.inner()) + ">";
    case TypeExprKind::Flux: return "flux " + doc_type_text(t.inner());
    case TypeExprKind::Generic: return t.name + "<" + type_list(t.args) + ">";
    case TypeExprKind::Named: return t.name;
    case TypeExprKind::Result:
      return "Result<" + doc_type_text(t.result_value()) + ", " + doc_type_text(t.result_error()) + ">";
    case TypeExprKind::Fun: return "fun(" + type_list(t.fun_params()) + ") : " + doc_type_text(t.fun_ret());
    case TypeExprKind::Auto: return "auto";
  }
  VEVEZ_UNREACHABLE("type kind");
}

// Each mode word carries its own trailing space, so a plain parameter starts directly with its
// type: `int n` against `inout int n`.
std::string doc_param_text(const Param& p) {
  std::string_view mode;
  switch (p.mode) {
    case ParamMode::Plain: mode = ""; break;
    case ParamMode::Inout: mode = "inout "; break;
    case ParamMode::Sink: mode = "sink "; break;
  }
  return std::string(mode) + doc_type_text(p.ty) + " " + p.name;
}

std::optional<std::string> doc_page(std::string_view module_name, const Program& program) {
  // The title is the file's stem; it reads literally whatever its characters.
  std::string page = "# " + markdown::literal(module_name) + "\n\n";
  // The title is already in the page, so emptiness cannot tell whether anything was shown; this
  // flag does.
  bool documented = false;
  for (const Item& item : program.items) {
    const auto* exp = item.get_if<ExportDecl>();
    if (exp == nullptr) continue;
    if (document(page, item, *exp->item)) documented = true;
  }
  if (!documented) return std::nullopt;
  return page;
}

std::string doc_module_name(std::string_view path) {
  // Only the last extension goes: `std/list.vesk` gives `list`, and `a.b.vesk` gives `a.b`.
  const std::string stem = fs::path(path).stem().string();
  if (stem.empty() || !utf8::is_valid(stem)) return "module";
  return stem;
}

// Checks arguments and name clashes before touching the output folder, then handles the files in
// order. The first failing file ends the run, and pages written before it stay.
Result<int> doc_command(const std::vector<std::string>& args) {
  std::string out_dir = "docs/api";
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    // The argument after `-o` is taken as the folder whatever it looks like, and the last `-o`
    // wins. Everything else counts as a source path.
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) return err("'-o' requires a directory");
      out_dir = args[++i];
      continue;
    }
    files.push_back(args[i]);
  }
  if (files.empty()) {
    auto listed = std_sources();
    if (!listed) return err(listed.error());
    files = std::move(*listed);
  }
  if (files.empty()) {
    // Having no sources is a success, and no output folder is created.
    print_out("nothing to document (looked in std/*.vesk)\n");
    return 0;
  }
  // Two modules with one stem would share a page, the second silently
  // replacing the first: refused before anything is written.
  std::map<std::string, std::string> page_of;
  for (const auto& path : files) {
    // try_emplace keeps the first path for a name, so `it->second` is the earlier file.
    // `a/list.vesk` and `b/list.vesk` clash on `list`, while the same file given twice, even under
    // two spellings, passes.
    auto [it, fresh] = page_of.try_emplace(doc_module_name(path), path);
    if (!fresh && it->second != path && !file::same_file(it->second, path)) {
      return err(it->second + " and " + path + " would both be documented as " + it->first +
                 ".md\n  Document them in separate runs, each with its own -o folder.");
    }
  }
  std::error_code ec;
  // A folder that already exists is no error here.
  fs::create_directories(out_dir, ec);
  if (ec) return err(out_dir + ": " + ec.message());

  uint32_t written = 0, empty = 0;
  for (const auto& path : files) {
    auto text = file::read(path);
    if (!text) return err(path + ": " + text.error().message());
    if (!utf8::is_valid(*text)) return err(path + ": stream did not contain valid UTF-8");
    // Lexical errors are not looked at: whatever parses is documented.
    Program program = Parser(lex(*text).tokens).parse_program();
    // A tree with parse errors may lack items, so no page is made from it.
    if (!program.errors.empty()) {
      return err(path + ": does not parse (" + std::to_string(program.errors.size()) +
                 " error(s)) — fix it before documenting");
    }
    const std::string name = doc_module_name(path);
    std::optional<std::string> page = doc_page(name, program);
    // A module with nothing to show is counted but writes no file.
    if (!page) {
      ++empty;
      continue;
    }
    const std::string page_path = (fs::path(out_dir) / (name + ".md")).string();
    // The whole input list is passed, not just the current path, because a page could land on
    // another source: with `-o docs`, the input `docs/list.md` has the stem `list` and its page
    // would be `docs/list.md` itself.
    if (auto fresh = check_output_not_input(page_path, files); !fresh) return err(fresh.error());
    if (auto w = file::replace(page_path, *page); !w) return err(page_path + ": " + w.error().message());
    print_out(page_path + "\n");
    ++written;
  }
  // Reached only when no file failed, so the two counts add up to the number of paths.
  print_out("\n" + std::to_string(written) + " written, " + std::to_string(empty) + " with nothing exported\n");
  return 0;
}

}  // namespace vevez
