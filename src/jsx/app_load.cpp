/*
 * Loads dialect files recursively into one AppLoad and rewrites the imports that stay in the
 * generated program. load_module parses a file, merges its metadata, handles its imports, then
 * records its structs, code and components. A dialect import goes through load_dialect_import,
 * which calls load_module again; other imports end in keep_import. Because imports are handled
 * first, the components of an imported file stand before those of the file that first pulled it
 * in. The `loaded` set stops repeated loading, and `origins` ties a component name to its file.
 */
#include "jsx/app_load.h"

#include <algorithm>
#include <filesystem>

#include "jsx/app_text.h"

namespace vevez::jsx {
namespace {

namespace fs = std::filesystem;

// Empty pieces are dropped, so the leading "/" gives no component. The views point into `path`,
// which must outlive the result.
std::vector<std::string_view> components_of(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    if (end > i) parts.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

// Normalising after the join lets a leading ".." climb out of the base: "../gen" under "/w/app"
// becomes "/w/gen".
std::string absolute_of(std::string_view path, std::string_view work_dir) {
  if (!path.empty() && path[0] == '/') return normalize_path(path);
  std::string base = work_dir.empty() ? fs::current_path().string() : std::string(work_dir);
  return normalize_path(base + "/" + std::string(path));
}

std::string parent_of(const std::string& path) {
  std::string parent = fs::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

std::string joined(const std::string& dir, const std::string& rel) { return (fs::path(dir) / rel).string(); }

std::string with_extension(const std::string& path, const char* ext) {
  return fs::path(path).replace_extension(ext).string();
}

// Copies just the fields `from` sets, so a file that leaves out a title keeps the one merged
// earlier.
void merge_metadata(PageMetadata& into, const PageMetadata& from) {
  if (from.title) into.title = from.title;
  if (from.width) into.width = from.width;
  if (from.height) into.height = from.height;
  if (from.theme) into.theme = from.theme;
  if (from.font_size) into.font_size = from.font_size;
}

void add_structs(AppLoad& load, std::string_view source) {
  for (ScannedStruct& s : scan_structs(source)) load.struct_fields[s.name] = std::move(s.fields);
}

Result<Unit> load_dialect_import(AppLoad& load, const std::string& path, const JsxImport& import,
                                 const std::string& candidate) {
  std::string q = normalize_path(candidate);
  if (!load.loaded.count(q)) {
    // Inserted before the file is read and loaded, so files that import each other do not recurse
    // without end.
    load.loaded.insert(q);
    std::optional<std::string> text = load.read(q);
    if (!text) return Err{path + ": cannot read " + q};
    std::optional<std::string> name;
    // An import of one name without braces names the default component, so `import Card from
    // "./c.vjsx"` makes that file's default component Card. With braces the component keeps its
    // declared name.
    if (import.names.size() == 1 && import.text.find('{') == std::string::npos) name = import.names[0];
    // The entry file loads at depth 0, so 200 nested imports pass and the next one fails.
    if (load.depth >= kMaxImportDepth) {
      return Err{path + ": imports nest more than " + std::to_string(kMaxImportDepth) + " files deep at " + q};
    }
    ++load.depth;
    auto inner = load_module(load, q, *text, name);
    // Lowered before the error check, so the count is balanced on both outcomes.
    --load.depth;
    if (!inner.ok()) return Err{inner.error()};
  }
  // Also runs when the file was loaded earlier, since this import may ask for names the earlier
  // one did not.
  for (const std::string& name : import.names) {
    if (!load.origins.count(name)) return Err{path + ": `" + name + "` is not a component of " + q};
  }
  return Unit{};
}

void keep_import(AppLoad& load, const std::string& dir, const JsxImport& import, bool relative) {
  std::string line = import.text;
  if (relative) {
    // With dir "app", path "./util", output directory "build" and work directory "/w", the module
    // is "app/util" and the line then says "../app/util".
    std::string module = normalize_path(joined(dir, import.path));
    size_t at = line.find(import.path);
    if (at != std::string::npos) {
      line.replace(at, import.path.size(), path_from_dir(module, load.out_dir, load.work_dir));
    }
    if (std::optional<std::string> text = load.read(with_extension(module, ".vesk"))) add_structs(load, *text);
  }
  // Compared after the rewrite, so files in different directories that import the same module with
  // the same wording share one line.
  if (std::find(load.imports.begin(), load.imports.end(), line) == load.imports.end()) load.imports.push_back(line);
}

}  // namespace

std::string path_from_dir(std::string_view module, std::string_view out_dir, std::string_view work_dir) {
  // Named locals on purpose: the component views below point into these two strings.
  std::string t = absolute_of(module, work_dir);
  std::string o = absolute_of(out_dir, work_dir);
  std::vector<std::string_view> tc = components_of(t), oc = components_of(o);
  size_t c = 0;
  while (c < tc.size() && c < oc.size() && tc[c] == oc[c]) ++c;
  std::string out;
  for (size_t i = c; i < oc.size(); ++i) out += "../";
  // An output directory that is the module's ancestor needs no "../"; the "./" keeps the path
  // visibly relative.
  if (out.empty()) out = "./";
  for (size_t i = c; i < tc.size(); ++i) out += std::string(tc[i]) + (i + 1 < tc.size() ? "/" : "");
  return out;
}

Result<std::optional<std::string>> load_module(AppLoad& load, const std::string& path, std::string_view source,
                                               const std::optional<std::string>& default_name) {
  auto parsed = parse_module(source);
  if (!parsed.ok()) return Err{path + ": " + parsed.error().display()};
  const JsxModule& module = *parsed;
  // Merged before the imports are followed, so a field that a newly loaded import also sets ends
  // with the import's value.
  if (module.metadata) merge_metadata(load.metadata, *module.metadata);
  std::string dir = parent_of(path);
  for (const JsxImport& import : module.imports) {
    bool relative = import.path.starts_with("./") || import.path.starts_with("../");
    std::string candidate = relative ? joined(dir, import.path) : import.path;
    if (fs::path(candidate).extension() == ".vjsx") {
      auto done = load_dialect_import(load, path, import, candidate);
      if (!done.ok()) return Err{done.error()};
      continue;
    }
    if (relative) {
      // A relative import without the dialect extension is tried as a `.vjsx` file first. Only
      // when that cannot be read is it kept for the generated program.
      std::string sibling = with_extension(candidate, ".vjsx");
      if (load.read(normalize_path(sibling))) {
        auto done = load_dialect_import(load, path, import, sibling);
        if (!done.ok()) return Err{done.error()};
        continue;
      }
    }
    keep_import(load, dir, import, relative);
  }
  add_structs(load, source);
  std::optional<std::string> default_component;
  for (const JsxItem& item : module.items) {
    if (const auto* code = item.get_if<JsxItem::Code>()) {
      load.code.push_back(code->text);
      continue;
    }
    JsxComponent c = item.as<JsxComponent>();
    c.file = path;
    // Renaming comes before the clash check, so the check and `origins` see the name the program
    // will use.
    if (c.is_default) {
      if (default_name) c.name = *default_name;
      default_component = c.name;
    }
    auto origin = load.origins.find(c.name);
    // Compared as paths rather than strings, so a doubled "/" does not make one file look like
    // two.
    if (origin != load.origins.end() && fs::path(origin->second) != fs::path(path)) {
      return Err{path + ": a component called `" + c.name + "` already comes from " + origin->second};
    }
    load.origins[c.name] = path;
    load.components.push_back(std::move(c));
  }
  return default_component;
}

}  // namespace vevez::jsx
