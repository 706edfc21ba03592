/*
 * Parses the hook calls of a component body into statements. Each hook function has call_args cut
 * out the argument text, then divides it at top-level commas or, where a dependency list may
 * follow, with split_deps. Arguments are kept as source text, except for the markup of useWindow,
 * which is parsed here. A malformed call returns an error that names the hook or shows its usage,
 * and nothing is remembered between calls.
 */
#include "jsx/hooks.h"

#include <algorithm>

#include "jsx/chars.h"
#include "jsx/markup_parser.h"
#include "jsx/pieces.h"
#include "jsx/text_helpers.h"

namespace vevez::jsx {
namespace {

const char* const kMemoUsage = "useMemo(() => expr, [deps])";
const char* const kEffectUsage = "useEffect(() => { … }, [deps])";

// The markup of a window keeps the file's lines: the lines of s's first byte
// plus the line feeds before the markup.
size_t line_at(std::string_view s, size_t line, size_t offset) {
  return line + static_cast<size_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

Status window_options(std::string_view options, JsxStmt::UseWindow& window) {
  auto inside = braces_inside(options);
  if (!inside) return err("useWindow: the options are `{ title: \"…\", width: 480, height: 360 }`");
  for (const std::string& piece : split_top_level(*inside, ',')) {
    // Only the first colon separates key from value, so a title such as "a: b" stays whole. A
    // piece without a colon is skipped, which also lets a trailing comma pass.
    size_t colon = piece.find(':');
    if (colon == std::string::npos) continue;
    std::string key(trim(std::string_view(piece).substr(0, colon)));
    std::string_view value = trim(std::string_view(piece).substr(colon + 1));
    if (key == "title") {
      window.title = value;
    } else if (key == "width") {
      window.width = value;
    } else if (key == "height") {
      window.height = value;
    } else if (key == "name") {
      // The other options stay source expressions with their quotes, but the name is stored bare:
      // "main" becomes main, and a value of nothing but quotes becomes empty.
      size_t b = value.find_first_not_of('"');
      window.name =
          b == std::string_view::npos ? "" : std::string(value.substr(b, value.find_last_not_of('"') + 1 - b));
    } else {
      return err("useWindow: unknown option `" + key + "` (title, width, height, name)");
    }
  }
  return ok_status();
}

}  // namespace

// The dependency list is split off and dropped: the statement holds only the name and the
// expression. A braced body is accepted only if it starts with return, so statements before the
// return are an error.
Result<JsxStmt> memo_hook(std::string name, std::string_view v) {
  auto args = call_args(v, "useMemo(");
  if (!args) return err("useMemo: missing `)`");
  auto arrow = split_arrow(trim(split_deps(*args).function));
  if (!arrow) return err(kMemoUsage);
  std::string_view body = trim(arrow->body);
  if (auto inside = braces_inside(body)) {
    if (!inside->starts_with("return")) return err(kMemoUsage);
    // Skips the six letters of return.
    body = trim(inside->substr(6));
  }
  return JsxStmt{JsxStmt::UseMemo{std::move(name), std::string(body)}};
}

// This hook has no statement kind of its own. It becomes an ordinary declaration, auto name =
// function, and the dependency list is dropped.
Result<JsxStmt> callback_hook(std::string name, std::string_view v) {
  auto args = call_args(v, "useCallback(");
  if (!args) return err("useCallback: missing `)`");
  auto fun = arrow_to_fun(trim(split_deps(*args).function), {});
  if (!fun) return err(fun.error());
  return JsxStmt{JsxStmt::Code{"auto " + name + " = " + *fun}};
}

Result<JsxStmt> socket_hook(std::string name, std::string_view v) {
  auto args = call_args(v, "useSocket(");
  if (!args) return err("useSocket: missing `)`");
  std::vector<std::string> pieces = split_top_level(*args, ',');
  if (pieces.size() < 2) return err("useSocket(url, (msg) => …)");
  // The first piece is the address; the remaining pieces are joined again, so a comma inside the
  // handler doesn't cut it short.
  return JsxStmt{JsxStmt::UseSocket{std::move(name), std::string(trim(pieces[0])), rest_joined(pieces, 1)}};
}

Result<JsxStmt> event_hook(std::string_view s) {
  auto args = call_args(s, "useEvent(");
  if (!args) return err("useEvent: missing `)`");
  std::vector<std::string> pieces = split_top_level(*args, ',');
  if (pieces.size() < 2) return err("useEvent(id, () => …)");
  return JsxStmt{JsxStmt::UseEvent{std::string(trim(pieces[0])), rest_joined(pieces, 1)}};
}

Result<JsxStmt> tray_hook(std::string_view s) {
  auto args = call_args(s, "useTray(");
  if (!args) return err("useTray: missing `)`");
  std::vector<std::string> pieces = split_top_level(*args, ',');
  if (pieces.size() < 3) return err("useTray(icon, title, [[\"Label\", () => …], …], () => onClick)");
  JsxStmt::UseTray tray{std::string(trim(pieces[0])), std::string(trim(pieces[1])), rest_joined(pieces, 2), {}};
  // The joined rest holds the menu items and perhaps a click handler, separated at the closing
  // bracket. From [["Quit", () => quit()]], () => show() the items keep the bracketed part and
  // on_click gets () => show(). With nothing after the bracket on_click keeps its empty default.
  if (auto close = rfind_close_bracket(tray.items)) {
    std::string_view t = tray.items;
    std::string_view after = trim(t.substr(*close + 1));
    while (after.starts_with(',')) after.remove_prefix(1);
    after = trim(after);
    // on_click is copied before items is replaced, because after is a view into the old items
    // text.
    if (!after.empty()) tray.on_click = std::string(after);
    tray.items = std::string(slice_through(t, 0, *close));
  }
  return JsxStmt{std::move(tray)};
}

Result<JsxStmt> window_hook(std::string_view s, size_t line) {
  constexpr std::string_view kPrefix = "useWindow(";
  auto args = call_args(s, kPrefix);
  if (!args) return err("useWindow: missing `)`");
  std::vector<std::string> pieces = split_top_level(*args, ',');
  if (pieces.size() < 2) return err("useWindow(show, <Component />, { title: \"…\", width: 480, height: 360 })");
  // The pieces lie side by side in s, one comma apart.
  std::string_view markup_piece = pieces[1];
  std::string_view markup_text = trim(markup_piece);
  // For useWindow(show, <A />) this is 10 for the prefix, 4 for show, 1 for the comma and 1 for
  // the blank, so 16, the offset of the "<". The pieces must therefore still be untrimmed here.
  size_t markup_at = kPrefix.size() + pieces[0].size() + 1 + (markup_piece.size() - trim_start(markup_piece).size());
  auto markup = parse_markup(markup_text, line_at(s, line, markup_at));
  if (!markup) return err("useWindow: " + markup.error().message);
  // The title is empty and the size 480 by 360 unless the options replace them; the name stays
  // unset.
  JsxStmt::UseWindow window{std::string(trim(pieces[0])), "\"\"", "480", "360", std::nullopt, std::move(*markup)};
  if (pieces.size() >= 3) {
    if (auto set = window_options(rest_joined(pieces, 2), window); !set) return err(set.error());
  }
  return JsxStmt{std::move(window)};
}

Result<JsxStmt> effect_hook(std::string_view s) {
  auto args = call_args(s, "useEffect(");
  if (!args) return err("useEffect: missing `)`");
  DepsSplit split = split_deps(*args);
  // No list and an empty list are kept apart: without one deps is nullopt, while [] gives a value.
  std::optional<std::vector<std::string>> deps;
  if (split.deps) {
    // split_deps only hands over texts in brackets; the check stays for safety.
    std::string_view d = trim(*split.deps);
    if (d.size() < 2 || d.front() != '[' || d.back() != ']') return err("useEffect: deps must be `[a, b]`");
    deps = name_list(d.substr(1, d.size() - 2));
  }
  auto parts = parse_use_effect(trim(split.function));
  if (!parts) return err(parts.error());
  return JsxStmt{JsxStmt::UseEffect{std::move(parts->body), std::move(parts->cleanup), std::move(deps)}};
}

// Separates an effect from its cleanup. () => { start(); return () => stop() } gives the body
// start(); and the cleanup stop(). A body without braces is all effect.
Result<EffectParts> parse_use_effect(std::string_view function) {
  auto arrow = split_arrow(function);
  if (!arrow) return err(kEffectUsage);
  if (!arrow->params.empty()) return err("useEffect's function takes no parameters");
  std::string_view b = trim(arrow->body);
  auto inner = braces_inside(b);
  if (!inner) return EffectParts{std::string(b), std::nullopt};
  size_t at = inner->rfind("return");
  if (at == std::string_view::npos) return EffectParts{std::string(*inner), std::nullopt};
  auto cleanup = split_arrow(trim(inner->substr(at + 6)));
  // What follows the return is a cleanup only if it is an arrow without parameters; otherwise the
  // whole body is kept, return included.
  if (!cleanup || !cleanup->params.empty()) return EffectParts{std::string(*inner), std::nullopt};
  std::string_view c = trim(cleanup->body);
  if (auto braced = braces_inside(c)) c = *braced;
  return EffectParts{std::string(trim(inner->substr(0, at))), std::string(trim(c))};
}

// Takes a trailing bracketed text as the dependency list only if a comma stands before it. () =>
// f(a), [a, b] splits into () => f(a) and [a, b], whereas () => xs[0] has no comma before its
// bracket and stays whole.
DepsSplit split_deps(std::string_view args) {
  std::string_view t = trim_end(args);
  if (!t.ends_with(']')) return {args, std::nullopt};
  size_t k = t.rfind('[');
  // With no opening bracket before is empty, so the comma test below fails and args is returned
  // whole.
  if (k == std::string_view::npos) k = 0;
  std::string_view before = trim_end(t.substr(0, k));
  if (!before.ends_with(',')) return {args, std::nullopt};
  return {before.substr(0, before.size() - 1), t.substr(k)};
}

}  // namespace vevez::jsx
