/*
 * Turns the text of one component statement into a JsxStmt, or into an error whose message shows
 * the expected form. parse_component_stmt trims the text, tests how it begins, and hands what
 * follows the keyword, or the whole statement for some hooks, to the matching helper. The order of
 * those tests decides the reading, and whatever none of them claims ends in
 * typed_declaration_or_code, which keeps text that is no declaration as plain code. The helpers
 * share no mutable state; they cut views out of the input and copy the pieces into strings for the
 * statement.
 */
#include "jsx/statements.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "jsx/chars.h"
#include "jsx/hooks.h"
#include "jsx/pieces.h"
#include "jsx/scanners.h"
#include "jsx/text_helpers.h"

namespace vevez::jsx {
namespace {

const char* const kHookKept = "a hook's result must be kept: `const [x, setX] = useState(…)`";
const char* const kStateUsage = "useState: `const [name, setName] = useState(…)`";
const char* const kStateMissingParen = "useState: missing `)`";

// Words that begin statements count only where no identifier character
// follows them: `watchCount = 1` and `useStateLog(x)` are ordinary code.
bool begins_with_word(std::string_view s, std::string_view word) { return keyword_at(s, 0, word); }

// `const [name, setter] = useState...`, on the text after "const [".
Result<JsxStmt> state_destructuring(std::string_view rest) {
  // With `count, setCount] = useState(0)` the "]" stands at 15, so names is `count, setCount` and
  // the text after the bracket is `= useState(0)`.
  size_t close = rest.find(']');
  if (close == std::string_view::npos) return err(kStateUsage);
  std::string_view names = rest.substr(0, close);
  size_t comma = names.find(',');
  if (comma == std::string_view::npos) return err(kStateUsage);
  std::string name(trim(names.substr(0, comma)));
  std::string_view after_setter = names.substr(comma + 1);
  // The setter ends at a second comma if there is one, so `[a, setA, b]` yields `setA` and the
  // rest is ignored.
  std::string setter(trim(after_setter.substr(0, after_setter.find(','))));
  if (name.empty() || setter.empty()) return err(kStateUsage);
  std::string_view eq = trim(rest.substr(close + 1));
  if (!eq.starts_with('=')) return err("useState: expected `=`");
  std::string_view r = trim(eq.substr(1));
  if (!r.starts_with("useState")) return err("only `useState` is destructured like this");
  // 8 is the length of "useState". The byte after it must open the arguments or a type argument,
  // which keeps a longer name such as `useStateLog(0)` from passing as the hook.
  std::string_view after = r.substr(8);
  if (after.empty() || (after[0] != '(' && after[0] != '<')) return err("useState(init)");
  std::optional<std::string> type;
  std::string_view args;
  if (after[0] == '(') {
    args = after.substr(1);
  } else {
    auto split = split_at_gt_paren(after.substr(1));
    if (!split) return err("useState<T>(init)");
    type = std::string(trim(split->first));
    args = split->second;
  }
  // args begins after the opening parenthesis, so its last byte has to be the closing one. For
  // `useState()` args is just ")" and init becomes empty, which is accepted only when a type was
  // written, since nothing can be inferred from empty text.
  if (args.empty() || !args.ends_with(')')) return err(kStateMissingParen);
  std::string init(trim(args.substr(0, args.size() - 1)));
  if (!type) {
    type = infer_state_type(init);
    if (!type) return err("useState: cannot tell the type of `" + init + "` -- write `useState<T>(" + init + ")`");
  }
  return JsxStmt{JsxStmt::UseState{std::move(*type), std::move(name), std::move(setter), std::move(init)}};
}

// `const name = value`, on the text after "const ".
Result<JsxStmt> const_declaration(std::string_view rest) {
  // The first "=" separates name from value, so later ones stay in the value: `same = a == b`
  // gives `same` and `a == b`.
  size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return err("const: expected `=`");
  std::string name(trim(rest.substr(0, eq)));
  std::string_view v = trim(rest.substr(eq + 1));
  // Each prefix includes the "(", so a call to a longer name, such as `useMemoized(x)`, falls
  // through to the plain `auto` constant at the end.
  if (v.starts_with("useMemo(")) return memo_hook(std::move(name), v);
  if (v.starts_with("useCallback(")) return callback_hook(std::move(name), v);
  if (v.starts_with("useRef(")) {
    auto args = call_args(v, "useRef(");
    if (!args) return err("useRef: missing `)`");
    return JsxStmt{JsxStmt::UseRef{std::move(name), std::string(trim(*args))}};
  }
  if (v.starts_with("useController(")) {
    auto args = call_args(v, "useController(");
    if (!args) return err("useController: missing `)`");
    std::string type(trim(*args));
    // A `const` declares no type to fall back on, unlike the typed form `T name =
    // useController()`, so the argument is mandatory here.
    if (type.empty()) return err("useController(T): name the controller struct");
    return JsxStmt{JsxStmt::UseController{std::move(type), std::move(name)}};
  }
  if (v.starts_with("useSocket(")) return socket_hook(std::move(name), v);
  if (v.starts_with("useRouter(")) return JsxStmt{JsxStmt::UseRouter{std::move(name)}};
  if (v.starts_with("usePathname(")) return JsxStmt{JsxStmt::UsePathname{std::move(name)}};
  if (v.starts_with("useContext(") || v.starts_with("useReducer(")) {
    return err("useContext and useReducer are not in v1: pass the value as a prop, or keep it in module state");
  }
  return JsxStmt{JsxStmt::Const{"auto", std::move(name), std::string(v)}};
}

// A typed declaration (`int n = 0`, `Todo[] xs = useState([])`) or code.
Result<JsxStmt> typed_declaration_or_code(std::string_view s) {
  auto decl = split_decl(s);
  // Text that split_decl does not take as a declaration is no error; it is kept unchanged as code.
  if (!decl) return JsxStmt{JsxStmt::Code{std::string(s)}};
  std::string_view v = decl->value;
  if (begins_with_word(v, "useState")) {
    std::string_view after = v.substr(8);
    std::string_view args;
    if (after.starts_with('(')) {
      args = after.substr(1);
    } else if (after.starts_with('<')) {
      auto split = split_at_gt_paren(after.substr(1));
      if (!split) return err(kStateMissingParen);
      args = split->second;  // the written type argument gives way to the declared type
    } else {
      return err(kStateMissingParen);
    }
    if (args.empty() || !args.ends_with(')')) return err(kStateMissingParen);
    return JsxStmt{JsxStmt::Const{std::move(decl->type), std::move(decl->name),
                                  std::string(trim(args.substr(0, args.size() - 1)))}};
  }
  if (v.starts_with("useController(")) {
    auto args = call_args(v, "useController(");
    if (!args) return err("useController: missing `)`");
    std::string type(trim(*args));
    return JsxStmt{
        JsxStmt::UseController{type.empty() ? std::move(decl->type) : std::move(type), std::move(decl->name)}};
  }
  if (v.starts_with("useSocket(")) return socket_hook(std::move(decl->name), v);
  return JsxStmt{JsxStmt::Const{std::move(decl->type), std::move(decl->name), std::move(decl->value)}};
}

// `fun name(params) : ret { body }`, on the text after "fun ".
Result<JsxStmt> local_function(std::string_view rest) {
  auto split = split_at_paren(rest);
  if (!split) return err("fun: expected `(`");
  std::string name(trim(split->first));
  // The opening parenthesis is already cut off, as matching_paren requires. For `add(int a, int b)
  // : int { … }` it searches `int a, int b) : int { … }` and returns 12, the length of the
  // parameter text.
  auto close = matching_paren(split->second);
  if (!close) return err("fun: missing `)`");
  std::string params(split->second.substr(0, *close));
  std::string_view r = trim(split->second.substr(*close + 1));
  // Without a ":" after the parameters the return type stays `void` and the remaining text must be
  // the body itself.
  std::string ret = "void";
  std::string_view body_text = r;
  if (r.starts_with(':')) {
    std::string_view type_and_body = r.substr(1);
    auto brace = find_open_brace(type_and_body);
    if (!brace) return err("fun: missing `{`");
    ret = std::string(trim(type_and_body.substr(0, *brace)));
    body_text = type_and_body.substr(*brace);
  }
  auto body = braces_inside(body_text);
  if (!body) return err("fun: body must be `{ … }`");
  return JsxStmt{JsxStmt::Fun{std::move(name), std::move(params), std::move(ret), std::string(*body)}};
}

// `watch (a, b) { body }`, on the text after "watch".
Result<JsxStmt> watch_block(std::string_view rest) {
  std::string_view t = trim_start(rest);
  if (!t.starts_with('(')) return err("watch (a, b) { … }");
  // The index counts from after the "(", so in t the closing parenthesis stands at 1 + *close. For
  // `(a, b) { x }` that is 4 and 5, and the body is read from 6.
  auto close = matching_paren(t.substr(1));
  if (!close) return err("watch: missing `)`");
  std::vector<std::string> deps = name_list(t.substr(1, *close));
  auto body = braces_inside(t.substr(1 + *close + 1));
  if (!body) return err("watch: body must be `{ … }`");
  return JsxStmt{JsxStmt::Watch{std::move(deps), std::string(*body)}};
}

// An optional sign and one or more ASCII digits, nothing else.
bool is_decimal_integer(std::string_view t) {
  size_t digits = t.starts_with('+') || t.starts_with('-') ? 1 : 0;
  // A lone sign and empty text both stop here, having no digit.
  if (digits == t.size()) return false;
  for (size_t i = digits; i < t.size(); ++i) {
    if (!is_ascii_digit(t[i])) return false;
  }
  return true;
}

bool fits_int64(std::string_view t) {
  // std::from_chars accepts a leading minus but no plus, so the plus is removed first. Callers
  // check the shape with is_decimal_integer beforehand.
  if (t.starts_with('+')) t.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size();
}

// Only a is folded to lower case, so b must be passed in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

// Digits with an optional fraction and exponent (a point may lead or trail),
// or inf, infinity or nan in any case, after an optional sign.
bool is_floating_point(std::string_view t) {
  if (t.starts_with('+') || t.starts_with('-')) t.remove_prefix(1);
  if (equals_ignoring_case(t, "inf") || equals_ignoring_case(t, "infinity") || equals_ignoring_case(t, "nan")) {
    return true;
  }
  size_t i = 0, mantissa = 0;
  while (i < t.size() && is_ascii_digit(t[i])) ++i, ++mantissa;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_ascii_digit(t[i])) ++i, ++mantissa;
  }
  // mantissa counts digits on both sides of the point: `5.` and `.5` pass, a bare `.` does not.
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < t.size() && is_ascii_digit(t[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Leftover bytes refuse the text, so `1.5f` is not taken as a number.
  return i == t.size();
}

}  // namespace

Result<JsxStmt> parse_component_stmt(std::string_view text, size_t line) {
  std::string_view s = trim(text);
  line += static_cast<size_t>(std::count(text.begin(), text.begin() + (s.data() - text.data()), '\n'));
  // This test must precede the one for "const ", which would match the destructuring form too.
  if (s.starts_with("const [")) return state_destructuring(s.substr(7));
  if (s.starts_with("const ")) return const_declaration(s.substr(6));
  if (s.starts_with("useEvent(")) return event_hook(s);
  if (s.starts_with("useWindow(")) return window_hook(s, line);
  if (s.starts_with("useTray(")) return tray_hook(s);
  if (s.starts_with("useEffect(")) return effect_hook(s);
  // These hooks are refused when they open a statement, because their result would be dropped. The
  // check comes before the fallback, which could otherwise keep such a call as plain code.
  for (std::string_view hook : {"useState", "useMemo", "useRef", "useController", "useSocket"}) {
    if (begins_with_word(s, hook)) return err(kHookKept);
  }
  if (s.starts_with("fun ")) return local_function(s.substr(4));
  if (begins_with_word(s, "watch")) return watch_block(s.substr(5));
  if (s.starts_with("flux ")) {
    auto decl = split_decl(s.substr(5));
    if (!decl) return err("flux: `flux int x = expr`");
    return JsxStmt{JsxStmt::Flux{std::move(decl->type), std::move(decl->name), std::move(decl->value)}};
  }
  return typed_declaration_or_code(s);
}

std::optional<std::string> infer_state_type(std::string_view init) {
  std::string_view t = trim(init);
  if (t == "true" || t == "false") return "bool";
  if (t.starts_with('\'')) return "char";
  if (t.starts_with('"')) return "string";
  // Integers are tried first because is_floating_point accepts plain digits as well.
  // `9223372036854775808` is one past the int64 range, so it fails here and becomes `double`.
  if (is_decimal_integer(t) && fits_int64(t)) return "int";
  if (is_floating_point(t)) return "double";
  return std::nullopt;
}

std::optional<size_t> matching_paren(std::string_view text) {
  // Depth starts at 1 for the parenthesis the caller has already passed; the result is an index
  // into text, none when it never closes.
  size_t depth = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    char b = text[i];
    if (b == '"' || b == '\'') {
      // literal_end points just past the literal, and the loop's increment makes up for the 1
      // taken off. Parentheses inside quotes thus do not count: in `a, ")") {}` the match is at 6,
      // not 4.
      i = literal_end(text, i) - 1;
      continue;
    }
    if (b == '(') ++depth;
    if (b == ')' && --depth == 0) return i;
  }
  return std::nullopt;
}

}  // namespace vevez::jsx
