/*
 * Feeds single component statements to parse_component_stmt and compares the outcome as text. A
 * parsed statement goes through dump(), which writes its kind and then its parts, parted by bars,
 * with "-" for a part that is absent; a failed one is compared by its exact error message. The
 * tables run through expect_statements and expect_errors. The tests of infer_state_type,
 * split_deps, matching_paren and parse_use_effect call those functions directly, to pin down edge
 * cases that are hard to see in a whole statement.
 */
#include "jsx/statements.h"

#include <gtest/gtest.h>

#include <string>

#include "dump.h"

namespace vevez::jsx {
namespace {

using testing::dump;
using testing::element_lines;

// The meaning of `result` depends on the helper: the dump of the statement for expect_statements,
// the full error message for expect_errors.
struct Case {
  std::string text, result;
};

void expect_statements(const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    auto stmt = parse_component_stmt(k.text);
    if (!stmt) {
      // Recording the failure and moving on keeps one bad row from hiding the others, and keeps
      // the code below from reading a statement that does not exist.
      ADD_FAILURE() << k.text << ": " << stmt.error();
      continue;
    }
    EXPECT_EQ(dump(*stmt), k.result) << k.text;
  }
}

void expect_errors(const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    auto stmt = parse_component_stmt(k.text);
    if (stmt) {
      ADD_FAILURE() << k.text << " gave " << dump(*stmt);
      continue;
    }
    EXPECT_EQ(stmt.error(), k.result) << k.text;
  }
}

TEST(ComponentStmt, StateDeclarations) {
  // The state's type is the one in angle brackets, or else it is inferred from the initial value,
  // whose text is kept apart from outer blanks. Names after the setter are dropped. With a
  // declared type in front, the call is unwrapped and that type wins, so `useState<long>(5)` under
  // `int` gives `int` and 5.
  expect_statements({
      {"const [count, setCount] = useState(0)", "state int count | setCount | 0"},
      {"const [a, setA, extra] = useState( 1.5 )", "state double a | setA | 1.5"},
      {"const [c, setC] = useState('x')", "state char c | setC | 'x'"},
      {"const [s, setS] = useState(\"hi\")", "state string s | setS | \"hi\""},
      {"const [b, setB] = useState(true)", "state bool b | setB | true"},
      {"const [n, setN] = useState(-7)", "state int n | setN | -7"},
      {"const [big, setBig] = useState(12345678901234567890)", "state double big | setBig | 12345678901234567890"},
      {"const [xs, setXs] = useState<Todo[]>([])", "state Todo[] xs | setXs | []"},
      {"const [m, setM] = useState<map<string, int>>({})", "state map<string, int> m | setM | {}"},
      // Only a destructuring is state; other forms are plain declarations.
      {"const total = useState(0)", "const auto total | useState(0)"},
      {"int count = useState(5)", "const int count | 5"},
      {"int count = useState<long>(5)", "const int count | 5"},
      {"flux int ticks = 0", "flux int ticks | 0"},
      {"string[] names = []", "const string[] names | []"},
      {"const x = a == b", "const auto x | a == b"},
  });
}

TEST(InferStateType, LiteralsOnly) {
  struct Row {
    std::string init;
    std::optional<std::string> type;
  };
  // An integer must fit 64 signed bits: -9223372036854775808 is the smallest that does, while the
  // same digits without the sign are one too many and give a double. A fraction needs a digit on
  // at least one side of the point, and an exponent needs digits. No type means that the statement
  // parser has to ask for `useState<T>`.
  const Row rows[] = {
      {"0", "int"},
      {"+12", "int"},
      {"-9223372036854775808", "int"},
      {"9223372036854775808", "double"},
      {"1.", "double"},
      {".5", "double"},
      {"-2.5e-3", "double"},
      {"1E9", "double"},
      {"INF", "double"},
      {"-Infinity", "double"},
      {"nan", "double"},
      {"'a'", "char"},
      {"\"s\"", "string"},
      {" true ", "bool"},
      {"false", "bool"},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"0x10", std::nullopt},
      {"True", std::nullopt},
      {"count", std::nullopt},
      {"1_000", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(infer_state_type(r.init), r.type) << r.init;
}

TEST(ComponentStmt, HooksWithAName) {
  // A memo keeps only the expression: parameters, dependencies and a `{ return … }` wrapper fall
  // away. For a controller the argument names the struct and beats the declared type, which serves
  // only when there is no argument. A callback becomes ordinary code, a `fun` value with `auto`
  // parameters and a void result, and its dependencies are dropped too.
  expect_statements({
      {"const doubled = useMemo(() => count * 2, [count])", "memo doubled | count * 2"},
      {"const v = useMemo(() => { return a + b }, [])", "memo v | a + b"},
      {"const v = useMemo((x) => x)", "memo v | x"},
      {"const input = useRef(\"\")", "ref input | \"\""},
      {"const c = useController(Form)", "controller Form c"},
      {"Form f = useController()", "controller Form f"},
      {"Form f = useController(Other)", "controller Other f"},
      {"const ws = useSocket(\"ws://x\", (msg) => println(msg))", "socket ws | \"ws://x\" | (msg) => println(msg)"},
      {"Socket ws = useSocket(url, (m) => f(m, 1))", "socket ws | url | (m) => f(m, 1)"},
      {"const r = useRouter()", "router r"},
      {"const p = usePathname(whatever", "pathname p"},
      {"const save = useCallback((e) => store(e), [])", "code auto save = fun(auto e) : void { store(e) }"},
      {"const go = useCallback(() => { a(); b() })", "code auto go = fun() : void { a(); b() }"},
  });
}

// Optional parts keep absent and empty apart: an effect without a dependency list shows "-", one
// with an empty list shows "[]". A window starts from an empty title, 480 by 360 and no name, and
// its options overwrite these in order, so the second `width` wins and gives `w`; an entry without
// a colon is passed over.
TEST(ComponentStmt, HookCalls) {
  // The last returned arrow of an effect becomes its cleanup only if it takes no parameters;
  // `return (v) => f(v)` stays in the body, as does `return 5`. The tray row with two commas in a
  // row shows that an empty argument is skipped and `onClick` still counts as the click handler.
  expect_statements({
      {"useEvent(\"tick\", () => { t = t + 1 })", "event \"tick\" | () => { t = t + 1 }"},
      {"useEvent(id, (a, b) => f(a, b))", "event id | (a, b) => f(a, b)"},
      {"useTray(\"i.png\", \"App\", [[\"Open\", () => open()]], () => toggle())",
       "tray \"i.png\" | \"App\" | [[\"Open\", () => open()]] | () => toggle()"},
      {"useTray(icon, \"App\", [[\"Quit\", () => quit()]])", "tray icon | \"App\" | [[\"Quit\", () => quit()]] | -"},
      {"useTray(icon, title, items)", "tray icon | title | items | -"},
      {"useTray(icon, title, [[\"A\", () => a()]] ,, onClick)", "tray icon | title | [[\"A\", () => a()]] | onClick"},
      {"useWindow(open, <Settings />)", "window open | \"\" | 480 | 360 | - | <Settings/>"},
      {"useWindow(open, <Settings/>, { title: \"Prefs\", width: 300, name: \"prefs\", width: w })",
       "window open | \"Prefs\" | w | 360 | prefs | <Settings/>"},
      {"useWindow(a && b, <div><p>x</p></div>, {height: 9, junk})",
       "window a && b | \"\" | 480 | 9 | - | <div><p>\"x\"</p></div>"},
      {"useEffect(() => { load() }, [id, page])", "effect load() | - | [id, page]"},
      {"useEffect(() => { a(); return () => { b() } }, [])", "effect a(); | b() | []"},
      {"useEffect(() => { a(); return () => b() })", "effect a(); | b() | -"},
      {"useEffect(() => { x(); return 5 })", "effect x(); return 5 | - | -"},  // no arrow after the return
      {"useEffect(() => { return (v) => f(v) })", "effect return (v) => f(v) | - | -"},
      {"useEffect(() => tick())", "effect tick() | - | -"},
      {"useEffect(() => {})", "effect  | - | -"},
      {"useEffect(() => )", "effect  | - | -"},
  });
}

TEST(ComponentStmt, FunctionsWatchesAndCode) {
  // A missing return type becomes `void`. The parameter list ends at its matching parenthesis, so
  // the one inside the default value `")"` does not cut it short, and blanks within the list are
  // kept while those around a body are trimmed. Whatever matches no known form falls through to
  // plain code, with its text unchanged but for the outer blanks.
  expect_statements({
      {"fun add(int a, int b) : int { return a + b }", "fun add (int a, int b) int | return a + b"},
      {"fun go() { run() }", "fun go () void | run()"},
      {"fun f(string s = \")\") { g() }", "fun f (string s = \")\") void | g()"},
      {"fun  spaced ( int a ) {x}", "fun spaced ( int a ) void | x"},
      {"fun pick() : map<string, int> {\n  return m\n}", "fun pick () map<string, int> | return m"},
      {"watch (a, b) { sync() }", "watch [a, b] | sync()"},
      {"watch(a){x}", "watch [a] | x"},
      {"watch () {}", "watch [] | "},
      {"if (a) {\n  b()\n}", "code if (a) {\n  b()\n}"},
      {"count = count + 1", "code count = count + 1"},
      {"println(\"x\")", "code println(\"x\")"},
      {"  spaced()  ", "code spaced()"},
      // Hook and watch words count only as whole words.
      {"watchCount = watchCount + 1", "code watchCount = watchCount + 1"},
      {"watch_list.push(1)", "code watch_list.push(1)"},
      {"useStateLog(x)", "code useStateLog(x)"},
      {"useRefresh()", "code useRefresh()"},
      {"useMemoized(x)", "code useMemoized(x)"},
      {"int n = useStateCount()", "const int n | useStateCount()"},
  });
}

TEST(ComponentStmt, EveryUsageMessage) {
  // This text names `useState` even when another hook, such as `useMemo` or `useSocket`, is called
  // without keeping its result.
  const std::string kept = "a hook's result must be kept: `const [x, setX] = useState(…)`";
  const std::string destructure = "useState: `const [name, setName] = useState(…)`";
  const std::string paren = "useState: missing `)`";
  // Errors come in layers: a call whose parenthesis never closes reports that first, and only a
  // closed one is measured against the usage form. So `useEvent(tick` gives "missing `)`" and
  // `useEvent(tick)` gives the form. Brackets inside literals do not count, which is why `fun
  // go(")"` is unclosed. An error in a window's markup is passed on with the hook's name in front
  // and without its line.
  expect_errors({
      {"useState(0)", kept},
      {"useState<int>(0)", kept},
      {"useState", kept},
      {"useMemo(() => 1)", kept},
      {"useRef(1)", kept},
      {"useController(X)", kept},
      {"useSocket(u, h)", kept},
      {"const [a] = useState(0)", destructure},
      {"const [a, ] = useState(0)", destructure},
      {"const [, setA] = useState(0)", destructure},
      {"const [a, setA = useState(0)", destructure},
      {"const [a, setA] useState(0)", "useState: expected `=`"},
      {"const [a, setA] = useMemo(0)", "only `useState` is destructured like this"},
      {"const [a, setA] = useState", "useState(init)"},
      {"const [a, setA] = useStateX(0)", "useState(init)"},
      {"const [a, setA] = useState<int(0)", "useState<T>(init)"},
      {"const [a, setA] = useState(0", paren},
      {"const [a, setA] = useState(", paren},
      {"const [a, setA] = useState<int>(", paren},
      {"const [a, setA] = useState(other)", "useState: cannot tell the type of `other` -- write `useState<T>(other)`"},
      {"const [a, setA] = useState()", "useState: cannot tell the type of `` -- write `useState<T>()`"},
      {"int n = useState", paren},
      {"int n = useState(0", paren},
      {"int n = useState<int>0", paren},
      {"int n = useState x", paren},
      {"const x", "const: expected `=`"},
      {"const r = useRef(1", "useRef: missing `)`"},
      {"const r = useRef(", "useRef: missing `)`"},
      {"const m = useMemo(() => 1", "useMemo: missing `)`"},
      {"const m = useMemo(compute, [a])", "useMemo(() => expr, [deps])"},
      {"const m = useMemo(() => { a + b })", "useMemo(() => expr, [deps])"},
      {"const f = useCallback(() => 1", "useCallback: missing `)`"},
      {"const f = useCallback(handler)", "expected an arrow function, got `handler`"},
      {"const c = useController(X", "useController: missing `)`"},
      {"X c = useController(", "useController: missing `)`"},
      {"const c = useController( )", "useController(T): name the controller struct"},
      {"const s = useSocket(url", "useSocket: missing `)`"},
      {"Sock s = useSocket(url", "useSocket: missing `)`"},
      {"const s = useSocket(url)", "useSocket(url, (msg) => …)"},
      {"Sock s = useSocket(url)", "useSocket(url, (msg) => …)"},
      {"const t = useContext(Theme)",
       "useContext and useReducer are not in v1: pass the value as a prop, or keep it in module state"},
      {"const t = useReducer(f, 0)",
       "useContext and useReducer are not in v1: pass the value as a prop, or keep it in module state"},
      {"fun go", "fun: expected `(`"},
      {"fun go(a", "fun: missing `)`"},
      {"fun go(\")\"", "fun: missing `)`"},
      {"fun go() : int", "fun: missing `{`"},
      {"fun go() run()", "fun: body must be `{ … }`"},
      {"fun go() : int {", "fun: body must be `{ … }`"},
      {"watch a { }", "watch (a, b) { … }"},
      {"watch", "watch (a, b) { … }"},
      {"watch = 1", "watch (a, b) { … }"},
      {"watch (a { }", "watch: missing `)`"},
      {"watch (a) run()", "watch: body must be `{ … }`"},
      {"flux x = 1", "flux: `flux int x = expr`"},
      {"useEvent(tick", "useEvent: missing `)`"},
      {"useEvent(", "useEvent: missing `)`"},
      {"useEvent(tick)", "useEvent(id, () => …)"},
      {"useTray(a, b", "useTray: missing `)`"},
      {"useTray(", "useTray: missing `)`"},
      {"useTray(a, b)", "useTray(icon, title, [[\"Label\", () => …], …], () => onClick)"},
      {"useWindow(a", "useWindow: missing `)`"},
      {"useWindow(a)", "useWindow(show, <Component />, { title: \"…\", width: 480, height: 360 })"},
      {"useWindow(a, <b>)", "useWindow: <b> is never closed"},
      {"useWindow(a, <b/>, title)", "useWindow: the options are `{ title: \"…\", width: 480, height: 360 }`"},
      {"useWindow(a, <b/>, { size: 3 })", "useWindow: unknown option `size` (title, width, height, name)"},
      {"useEffect(() => 1", "useEffect: missing `)`"},
      {"useEffect(", "useEffect: missing `)`"},
      {"useEffect(load, [a])", "useEffect(() => { … }, [deps])"},
      {"useEffect((x) => 1)", "useEffect's function takes no parameters"},
  });
}

TEST(ComponentStmt, WindowMarkupKeepsTheFileLines) {
  auto stmt = parse_component_stmt("\nuseWindow(open,\n  <div>\n    <p/>\n  </div>, { title: \"x\" })", 10);
  ASSERT_TRUE(stmt.ok()) << stmt.error();
  EXPECT_EQ(element_lines(stmt->as<JsxStmt::UseWindow>().markup), "div:12 p:13");
}

TEST(SplitDeps, OnlyATrailingBracketList) {
  struct Row {
    std::string args, function;
    std::optional<std::string> deps;
  };
  // The blank before the comma stays with the function part, so a caller must trim it if it
  // matters. An empty list yields "[]", while a missing one yields no value, which keeps the two
  // cases apart for useEffect.
  const Row rows[] = {
      {"() => f(), [a, b]", "() => f()", "[a, b]"},
      {"() => f() , []  ", "() => f() ", "[]"},
      {"() => f()", "() => f()", std::nullopt},
      {"() => xs[0]", "() => xs[0]", std::nullopt},  // no comma before the "["
      {"f, [a, [b]]", "f, [a", "[b]]"},              // the last "[" decides
      {"a]", "a]", std::nullopt},
  };
  for (const Row& r : rows) {
    DepsSplit split = split_deps(r.args);
    EXPECT_EQ(split.function, r.function) << r.args;
    EXPECT_EQ(split.deps ? std::optional<std::string>(*split.deps) : std::nullopt, r.deps) << r.args;
  }
}

TEST(MatchingParen, StepsOverLiterals) {
  // The text starts right after an opening parenthesis, and the result is the offset of the one
  // that closes it. In "a, (b)) rest" the byte at 5 closes the inner group and the one at 6 the
  // outer. "(a)" has no answer, since its only closing byte belongs to its own opening one, and
  // neither has a literal that never ends.
  EXPECT_EQ(matching_paren("a, (b)) rest"), 6u);
  EXPECT_EQ(matching_paren("\")\", ')') x"), 8u);
  EXPECT_EQ(matching_paren("\"\\\")\") x"), 5u);
  EXPECT_EQ(matching_paren(")"), 0u);
  EXPECT_FALSE(matching_paren("(a)"));
  EXPECT_FALSE(matching_paren("\")"));
}

TEST(ParseUseEffect, CleanupIsTheLastReturnedArrow) {
  auto parts = parse_use_effect("() => { a(); return () => {\n  b()\n} }");
  ASSERT_TRUE(parts.ok());
  // The body keeps the semicolon before the `return`, while the line feeds around the cleanup code
  // are trimmed.
  EXPECT_EQ(*parts, (EffectParts{"a();", "b()"}));
  auto plain = parse_use_effect("() => { if (x) { return } ; y() }");
  ASSERT_TRUE(plain.ok());
  // A bare `return` inside a nested block has no arrow behind it, so it stays in the body and
  // there is no cleanup.
  EXPECT_EQ(*plain, (EffectParts{"if (x) { return } ; y()", std::nullopt}));
}

}  // namespace
}  // namespace vevez::jsx
