/*
 * Turns handler code from the markup into statements and closures of the generated program.
 * lower_handler_code renames first and then calls lower_timers, which copies the text and offers
 * each word start outside quotes to lower_form. A form that fits gives its new text and the source
 * index to go on from; one that does not is copied as it stands, though forms inside it are still
 * found. Callbacks pass through lower_timers themselves, so nested timers are rewritten before the
 * outer call wraps them. Task names and noted std:ui names go into the shared context.
 */
#include "jsx/emit_handlers.h"

#include "jsx/chars.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_text.h"
#include "jsx/pieces.h"
#include "jsx/scanners.h"
#include "jsx/text_helpers.h"

namespace vevez::jsx {
namespace {

// Past the literal opened at text[i], its interpolations included.
size_t skip_quoted(std::string_view text, size_t i) { return literal_end(text, i); }

// Keeps the tail of a longer name from matching: "respawn f(" is not taken for "spawn f(".
bool at_word_boundary(std::string_view text, size_t i) { return i == 0 || !is_ident_char(text[i - 1]); }

// A rewritten call: its text and where the scan goes on.
struct Rewrite {
  std::string text;
  // An index into the source text, not into the rewritten one.
  size_t next;
};

// `setTimeout(f, 500)` becomes `__on(timer(app, 500, 0), …)` with f as a closure, and setInterval
// passes 1 in place of 0. Unless there are exactly two arguments and the first can be made a
// closure, nothing is rewritten.
std::optional<Rewrite> lower_timer(EmitCtx& ctx, std::string_view text, size_t paren, bool repeat) {
  auto group = matching_group(text, paren);
  if (!group) return std::nullopt;
  std::vector<std::string> args = split_top_level(group->first, ',');
  if (args.size() != 2) return std::nullopt;
  std::string callback = lower_timers(ctx, trim(args[0]));
  auto closure = arrow_to_fun(callback, {});
  if (!closure) return std::nullopt;
  note_user_ident(ctx, "timer");
  std::string out = "__on(timer(app, ";
  out += trim(args[1]);
  out += repeat ? ", 1), " : ", 0), ";
  out += *closure;
  out += ')';
  return Rewrite{std::move(out), group->second};
}

std::optional<Rewrite> lower_use_event(EmitCtx& ctx, std::string_view text, size_t paren) {
  auto group = matching_group(text, paren);
  if (!group) return std::nullopt;
  std::vector<std::string> args = split_top_level(group->first, ',');
  if (args.size() < 2) return std::nullopt;
  std::string target = lower_timers(ctx, trim(args[0]));
  // Everything after the first top-level comma belongs to the handler, so the pieces are joined
  // again.
  std::string handler = lower_timers(ctx, rest_joined(args, 1));
  auto closure = arrow_to_fun(handler, {});
  if (!closure) return std::nullopt;
  return Rewrite{"__on(" + target + ", " + *closure + ")", group->second};
}

std::optional<Rewrite> lower_clear(EmitCtx& ctx, std::string_view text, size_t paren) {
  auto group = matching_group(text, paren);
  if (!group) return std::nullopt;
  note_user_ident(ctx, "timer_cancel");
  return Rewrite{"timer_cancel(app, " + std::string(trim(group->first)) + ")", group->second};
}

// At "spawn ": `spawn f(args).then(cb)` as a task and a watch of it.
std::optional<Rewrite> lower_spawn(EmitCtx& ctx, std::string_view text, size_t at) {
  // Six is the length of "spawn " with its blank. Only a simple name directly followed by "(" is
  // accepted, and ".then(" must follow the call with no blank between; otherwise the text stays as
  // it is.
  size_t name_start = at + 6, p = name_start;
  if (p >= text.size() || !is_ident_start(text[p])) return std::nullopt;
  while (p < text.size() && is_ident_char(text[p])) ++p;
  if (p >= text.size() || text[p] != '(') return std::nullopt;
  auto call = matching_group(text, p);
  if (!call || text.substr(call->second).substr(0, 6) != ".then(") return std::nullopt;
  // The offset 5 lands on the "(" that ends ".then(".
  auto then = matching_group(text, call->second + 5);
  if (!then) return std::nullopt;
  std::string callback = lower_timers(ctx, trim(then->first));
  std::string task = fresh_name(ctx, "task");
  note_user_ident(ctx, "task_watch");
  std::string params, body;
  if (auto closure = arrow_to_fun(callback, {"auto"})) {
    const std::string& fun = *closure;
    size_t close = fun.find(')');
    // Depends on the closure text starting with "fun(", four characters. From "fun(auto r) : void
    // { show(r) }" the ")" is at 10, so params is "auto r" and body is "show(r)".
    params = fun.substr(4, close - 4);
    size_t brace = fun.find('{');
    body = trim(std::string_view(fun).substr(brace + 1, fun.size() - 1 - (brace + 1)));
  }
  std::string binding;
  // The watch's closure takes no argument, so the callback's parameter becomes a local that awaits
  // the task: "auto r = await __task1". The size test skips this when no name follows "auto ".
  if (params.starts_with("auto ") && params.size() > 5)
    binding = "auto " + params.substr(5) + " = await " + task + "\n        ";
  std::string out = "auto " + task + " = spawn " + std::string(text.substr(name_start, call->second - name_start));
  out += "\n    __on(task_watch(app, " + task + "), fun() : void { " + binding + body + " })";
  return Rewrite{std::move(out), then->second};
}

// The rewrite of the form at text[i], or none.
std::optional<Rewrite> lower_form(EmitCtx& ctx, std::string_view text, size_t i) {
  // Each number is the length of the word before its "(", so the callee receives the index of the
  // bracket itself. Changing a word means changing its number.
  std::string_view rest = text.substr(i);
  if (rest.starts_with("setTimeout(")) return lower_timer(ctx, text, i + 10, false);
  if (rest.starts_with("setInterval(")) return lower_timer(ctx, text, i + 11, true);
  if (rest.starts_with("useEvent(")) return lower_use_event(ctx, text, i + 8);
  if (rest.starts_with("clearTimeout(")) return lower_clear(ctx, text, i + 12);
  if (rest.starts_with("clearInterval(")) return lower_clear(ctx, text, i + 13);
  if (rest.starts_with("spawn ")) return lower_spawn(ctx, text, i);
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string_view, size_t>> matching_group(std::string_view text, size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  char open = text[pos];
  char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : 0;
  if (!close) return std::nullopt;
  size_t depth = 0;
  for (size_t i = pos; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      i = skip_quoted(text, i);
      continue;
    }
    if (c == open) ++depth;
    // The bracket at pos brings the depth to 1 first, so it cannot drop below zero. For "(a(b))x"
    // at 0 the result is "a(b)" and 6. The returned view points into text and must not outlive it.
    if (c == close && --depth == 0) return std::pair{text.substr(pos + 1, i - pos - 1), i + 1};
    ++i;
  }
  return std::nullopt;
}

std::string lower_timers(EmitCtx& ctx, std::string_view code) {
  std::string out;
  out.reserve(code.size());
  size_t i = 0;
  while (i < code.size()) {
    char c = code[i];
    if (c == '"' || c == '\'') {
      size_t end = skip_quoted(code, i);
      out += code.substr(i, end - i);
      i = end;
      continue;
    }
    // The boundary is judged on the source, not on the output. A rewrite is not scanned again,
    // which is why the forms lower their own callbacks.
    if (at_word_boundary(code, i)) {
      if (auto rewrite = lower_form(ctx, code, i)) {
        out += rewrite->text;
        i = rewrite->next;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string lower_handler_code(EmitCtx& ctx, const ComponentScope& scope, std::string_view code) {
  // Renaming has to come first: the controllers are listed by emitted name, and the search below
  // would not find them under their source names.
  std::string text = lower_timers(ctx, rename_through(scope, code));
  std::string bumps;
  for (const std::string& controller : scope.controllers) {
    std::string needle = controller + ".";
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
      size_t p = at + needle.size(), name = p;
      while (p < text.size() && is_ident_char(text[p])) ++p;
      size_t q = p;
      while (q < text.size() && is_scan_blank(text[q])) ++q;
      // Only a method call counts, so reading a field adds nothing. The break leaves one bump per
      // controller however many calls there are, and the bumps are appended after the code so that
      // they run behind it.
      if (p > name && q < text.size() && text[q] == '(') {
        bumps += "\n        " + controller + "__v = " + controller + "__v + 1";
        break;
      }
    }
  }
  return text + bumps;
}

// A body that is not an expression is read as a block, so markup must be ruled out first, as
// emit_handler does.
const std::string& lambda_code(const MarkupExpr::Lambda& lambda) {
  return lambda.body.is<LambdaBody::Expr>() ? lambda.body.as<LambdaBody::Expr>().text
                                            : lambda.body.as<LambdaBody::Block>().text;
}

BoundParam bind_first_param(const ComponentScope& scope, const MarkupExpr::Lambda& lambda, std::string_view type,
                            std::string_view value, std::string_view indent) {
  BoundParam bound{scope, ""};
  if (lambda.params.empty()) return bound;
  const std::string& param = lambda.params[0];
  bound.scope.local_types[param] = std::string(type);
  // Without this a parameter that shares its name with a state variable would be renamed to the
  // module-level one. Only the copied scope changes.
  bound.scope.rename.names.erase(param);
  bound.decl = std::string(type) + " " + param + " = " + std::string(value) + "\n" + std::string(indent) + "    ";
  return bound;
}

EmitResult<std::string> emit_arrow_handler(EmitCtx& ctx, const ComponentScope& scope, std::string_view text,
                                           size_t line) {
  std::string_view t = trim(text);
  auto arrow = split_arrow(t);
  if (!arrow) {
    bool name = !t.empty();
    for (char c : t) name = name && is_ident_char(c);
    if (name) return rename_through(scope, t);
    return emit_error("a handler is `() => …`, got `" + std::string(t) + "`", line);
  }
  std::string_view body = trim(arrow->body);
  // The braces of a block body are removed because the closure text adds its own.
  if (auto inside = braces_inside(body)) body = *inside;
  return "fun() : void { " + lower_handler_code(ctx, scope, body) + " }";
}

EmitResult<std::string> emit_handler(EmitCtx& ctx, const ComponentScope& scope, const AttrValue& value,
                                     std::string_view type, std::string_view value_text, std::string_view indent) {
  const auto* expr = value.get_if<AttrValue::Expr>();
  if (expr) {
    if (const auto* code = expr->expr.get_if<MarkupExpr::Code>()) {
      std::string_view name = trim(code->text);
      std::string renamed = rename_through(scope, name);
      // The type is looked up under the source name, not the renamed one. A function known to take
      // no parameters is called with none; when the type is not known, the value is passed.
      auto known = scope_type_of(scope, name);
      if (known && fun_param_types(*known).empty()) return renamed + "()";
      return renamed + "(" + std::string(value_text) + ")";
    }
    if (const auto* lambda = expr->expr.get_if<MarkupExpr::Lambda>()) {
      if (lambda->body.is<LambdaBody::Markup>()) return emit_error("a handler cannot return markup");
      BoundParam bound = bind_first_param(scope, *lambda, type, value_text, indent);
      return bound.decl + lower_handler_code(ctx, bound.scope, lambda_code(*lambda));
    }
  }
  return emit_error("a handler needs a function: on…={(v) => …}");
}

}  // namespace vevez::jsx
