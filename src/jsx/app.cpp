/*
 * Turns a layout and pages into the text of one program, and reads colours and a window key out of
 * manifest text. build_app runs the layout and then the pages through load_module with one shared
 * AppLoad, where components, imports, code, structs and merged metadata pile up. It then moves
 * them into an AppModel for emit_program. The layout goes first, so metadata a page sets overrides
 * the layout's. A failure at any step returns at once. The manifest readers work line by line and
 * take no part in build_app, which gets colours and key ready-made in the spec.
 */
#include "jsx/app.h"

#include "jsx/app_text.h"
#include "jsx/chars.h"
#include "jsx/emit_program.h"
#include "support/lexical_path.h"

namespace vevez::jsx {
namespace {

std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

}  // namespace

// Appends to `out` without clearing it, so page_component_name can put its prefix there first.
// Routes can fall together: "/a-b" and "/a_b" both end as Page__a_b, and load_module then refuses
// the second when it comes from another file.
void route_ident(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += is_ascii_letter(text[i]) || is_ascii_digit(text[i]) ? text[i] : '_';
      ++i;
      continue;
    }
    // One "_" per code point: skip the continuation bytes of this one.
    out += '_';
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
}

// For example "/blog/[id]" loses its leading "/" and becomes "Page__blog__id_": the inner "/" and
// both brackets turn into one "_" apiece.
std::string page_component_name(std::string_view route) {
  while (!route.empty() && route.front() == '/') route.remove_prefix(1);
  while (!route.empty() && route.back() == '/') route.remove_suffix(1);
  if (route.empty()) return "Page__root";
  std::string name = "Page__";
  route_ident(route, name);
  return name;
}

Result<AppProgram> build_app(const AppSpec& spec, const ReadFile& read) {
  AppLoad load;
  load.out_dir = spec.out_dir;
  load.work_dir = spec.work_dir;
  load.read = read;
  std::optional<std::string> layout;
  if (spec.layout) {
    const LayoutSpec& l = *spec.layout;
    // Marked as loaded before the parse, so a file that imports the layout back does not load it a
    // second time.
    load.loaded.insert(normalize_path(l.path));
    auto name = load_module(load, l.path, l.source, std::string("Layout"));
    if (!name.ok()) return Err{name.error()};
    if (!*name) return Err{l.path + ": a layout needs `export default fun Layout(ui children)`"};
    layout = **name;
    bool children = false;
    // load.components also holds what the layout imported, so the layout's own entry is picked out
    // by the name load_module gave it.
    for (const JsxComponent& c : load.components) {
      if (c.name != *layout) continue;
      for (const ComponentParam& p : c.params) children |= p.name == "children";
    }
    if (!children) return Err{l.path + ": Layout must take `ui children` -- that is where the page goes"};
  }
  NamePairs routes;
  for (const PageSpec& page : spec.pages) {
    load.loaded.insert(normalize_path(page.path));
    auto name = load_module(load, page.path, page.source, page_component_name(page.route));
    if (!name.ok()) return Err{name.error()};
    if (!*name) return Err{page.path + ": a page needs `export default fun Page()`"};
    routes.emplace_back(page.route, **name);
  }
  if (routes.empty() && !layout) return Err{std::string("nothing to build: no page")};

  AppModel app;
  app.width = load.metadata.width;
  app.height = load.metadata.height;
  app.font_size = load.metadata.font_size;
  app.title = load.metadata.title;
  app.theme = load.metadata.theme;
  app.components = std::move(load.components);
  app.imports = std::move(load.imports);
  app.code = std::move(load.code);
  app.struct_fields = std::move(load.struct_fields);
  app.colors = spec.colors;
  app.window_key = spec.window_key;
  app.dev = spec.dev;
  // A lone page without a layout becomes the root itself and needs no route table. With a layout
  // the root is the layout and the routes are kept even for one page; several pages without a
  // layout leave the root unset.
  if (layout || routes.size() != 1) app.routes = routes;
  if (layout) {
    app.root = layout;
  } else if (routes.size() == 1) {
    app.root = routes[0].second;
  }
  EmitCtx ctx = EmitCtx::create();
  auto text = emit_program(ctx, app);
  if (!text.ok()) {
    const EmitError& e = text.error();
    return Err{e.line != 0 ? "line " + std::to_string(e.line) + ": " + e.message : e.message};
  }
  return AppProgram{std::move(*text), std::move(ctx.warnings)};
}

NamePairs read_ui_colors(std::string_view manifest) {
  NamePairs pairs;
  bool active = false;
  for (std::string_view raw : text_lines(manifest)) {
    std::string_view line = trim(raw);
    if (line.empty()) continue;
    if (line.starts_with("[")) {
      // The header has to match exactly after trimming; another section header switches collecting
      // off again, and pairs before the first header are ignored.
      active = line == "[ui.colors]";
      continue;
    }
    if (!active || line.starts_with("#")) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = strip_quotes(trim(line.substr(0, eq)));
    std::string_view value = trim(line.substr(eq + 1));
    // Cut at the second "#": the first begins the colour, the next a comment.
    size_t first = value.find('#');
    // For `accent = "#0a84ff" # link` the cut leaves `"#0a84ff" `; trimming brings the closing
    // quote to the end, where strip_quotes can reach it, and `#0a84ff` remains.
    size_t second = first == std::string_view::npos ? first : value.find('#', first + 1);
    if (second != std::string_view::npos) value = value.substr(0, second);
    value = trim(strip_quotes(trim(value)));
    if (name.empty() || value.empty() || value.front() != '#') continue;
    pairs.emplace_back(std::string(name), std::string(value));
  }
  return pairs;
}

NamePairs find_manifest_colors(const std::string& path, const ReadFile& read) {
  // The empty parent of a bare name stands for the working directory.
  for (auto dir = lexical_parent(path); dir; dir = lexical_parent(*dir)) {
    std::string manifest = dir->empty() ? "vesk.toml" : (*dir / "vesk.toml").string();
    if (std::optional<std::string> text = read(manifest)) return read_ui_colors(*text);
  }
  return {};
}

std::string window_key(std::string_view manifest) {
  std::string section, name;
  bool remember = false;
  for (std::string_view raw : text_lines(manifest)) {
    std::string_view line = trim(raw);
    if (line.empty()) continue;
    if (line.starts_with("[")) {
      section = std::string(line);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = strip_quotes(trim(line.substr(eq + 1)));
    if (section == "[window]" && key == "remember") remember = value == "true";
    if (section == "[package]" && key == "name") name = std::string(value);
  }
  // Decided only after the whole text is read, because [package] and [window] may come in either
  // order.
  if (!remember) return "";
  return name.empty() ? "app" : name;
}

}  // namespace vevez::jsx
