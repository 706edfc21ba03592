#pragma once
// The statements of a component body: the dialect's declarations (`const`,
// typed declarations, `flux`, `fun`, `watch`) and hooks, each recognised by
// its text alone (prefixes, top-level commas, brackets, trimming); anything
// else is kept as code. Expression texts are kept as written, trimmed, for the
// emitter to rewrite.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jsx/markup.h"
#include "jsx/owned.h"
#include "support/result.h"

namespace vevez::jsx {

enum class JsxStmtKind : uint8_t {
  Const,
  Flux,
  UseState,
  UseEffect,
  UseMemo,
  UseRef,
  UseController,
  UseSocket,
  UseEvent,
  UseTray,
  UseWindow,
  UseRouter,
  UsePathname,
  Fun,
  Watch,
  Code,
};

struct JsxStmt : KindAccess<JsxStmt, JsxStmtKind> {
  using Kind = JsxStmtKind;
  // `T name = init`, or `const name = init` with the type "auto"; also a
  // typed declaration whose value is a useState call, with its argument as init.
  struct Const {
    std::string type, name, init;
    friend bool operator==(const Const&, const Const&) = default;
  };
  struct Flux {  // `flux T name = init`
    std::string type, name, init;
    friend bool operator==(const Flux&, const Flux&) = default;
  };
  // `const [name, setter] = useState<T>(init)`; type as written or inferred.
  struct UseState {
    std::string type, name, setter, init;
    friend bool operator==(const UseState&, const UseState&) = default;
  };
  // `useEffect(() => { body; return () => cleanup }, [deps])`; deps absent
  // and deps empty differ.
  struct UseEffect {
    std::string body;
    std::optional<std::string> cleanup;
    std::optional<std::vector<std::string>> deps;
    friend bool operator==(const UseEffect&, const UseEffect&) = default;
  };
  struct UseMemo {  // `const name = useMemo(() => expr, [deps])`
    std::string name, expr;
    friend bool operator==(const UseMemo&, const UseMemo&) = default;
  };
  struct UseRef {  // `const name = useRef(init)`
    std::string name, init;
    friend bool operator==(const UseRef&, const UseRef&) = default;
  };
  struct UseController {  // `const name = useController(Type)`; type names the struct
    std::string type, name;
    friend bool operator==(const UseController&, const UseController&) = default;
  };
  struct UseSocket {  // `const name = useSocket(url, handler)`
    std::string name, url, handler;
    friend bool operator==(const UseSocket&, const UseSocket&) = default;
  };
  struct UseEvent {  // `useEvent(target, handler)`
    std::string target, handler;
    friend bool operator==(const UseEvent&, const UseEvent&) = default;
  };
  struct UseTray {  // `useTray(icon, title, [[...], ...], onClick)`; items as written
    std::string icon, title, items;
    std::optional<std::string> on_click;
    friend bool operator==(const UseTray&, const UseTray&) = default;
  };
  // `useWindow(show, <Markup/>, { title, width, height, name })`: option
  // values as written, name without its double quotes.
  struct UseWindow {
    std::string show, title, width, height;
    std::optional<std::string> name;
    JsxNode markup;
    friend bool operator==(const UseWindow&, const UseWindow&) = default;
  };
  struct UseRouter {  // `const name = useRouter()`
    std::string name;
    friend bool operator==(const UseRouter&, const UseRouter&) = default;
  };
  struct UsePathname {  // `const name = usePathname()`
    std::string name;
    friend bool operator==(const UsePathname&, const UsePathname&) = default;
  };
  // `fun name(params) : ret { body }`: params untrimmed, ret "void" when absent.
  struct Fun {
    std::string name, params, ret, body;
    friend bool operator==(const Fun&, const Fun&) = default;
  };
  struct Watch {  // `watch (a, b) { body }`
    std::vector<std::string> deps;
    std::string body;
    friend bool operator==(const Watch&, const Watch&) = default;
  };
  struct Code {  // any other statement, trimmed
    std::string text;
    friend bool operator==(const Code&, const Code&) = default;
  };
  using Variant = std::variant<Const, Flux, UseState, UseEffect, UseMemo, UseRef, UseController, UseSocket, UseEvent,
                               UseTray, UseWindow, UseRouter, UsePathname, Fun, Watch, Code>;

  Variant value;
  template <AlternativeOf<Variant> T>
  JsxStmt(T&& alt) : value(std::forward<T>(alt)) {}  // NOLINT(google-explicit-constructor)
  friend bool operator==(const JsxStmt&, const JsxStmt&) = default;
};

// One statement text as next_statement gives it, `line` being the line of its
// first byte (the markup of a useWindow gets its lines from there). The error
// is a message alone; the caller adds the statement's line.
Result<JsxStmt> parse_component_stmt(std::string_view text, size_t line = 1);

struct EffectParts {
  std::string body;
  std::optional<std::string> cleanup;
  friend bool operator==(const EffectParts&, const EffectParts&) = default;
};
// The function given to useEffect: its statements, and the body of an arrow
// function returned last as the cleanup.
Result<EffectParts> parse_use_effect(std::string_view function);

// "bool", "char", "string", "int" or "double" from a literal initialiser.
std::optional<std::string> infer_state_type(std::string_view init);

struct DepsSplit {
  std::string_view function;
  std::optional<std::string_view> deps;  // "[...]" when the arguments end with one
};
// The arguments of a hook call: the function and a trailing `, [deps]`.
DepsSplit split_deps(std::string_view args);

// In the text after an opening "(": the offset of its closing ")", with
// literals stepped over; none when it is never closed.
std::optional<size_t> matching_paren(std::string_view text);

}  // namespace vevez::jsx
