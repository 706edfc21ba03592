/*
 * Runs component sources, or lists of single statements, through the component writer and compares
 * what gathers in the context: module declarations, function text, import lines and the list of
 * dev state. State and derived values move to module level under `__Component__name`, while
 * setters, effect bodies and markup stay in the function. Generated names carry numbers, so the
 * exact expectations also depend on the order in which things are written. Where a body is long,
 * the tests look up single lines instead of comparing the whole text.
 */
#include "jsx/emit_component.h"

#include <gtest/gtest.h>

#include <string>

#include "emit_harness.h"

namespace vevez::jsx {
namespace {

// The components of a module, registered and written in order into one
// context, as the program emitter does.
struct Emitted {
  // Shared by all components of one module, so declarations and functions of later components are
  // appended after those of earlier ones.
  EmitCtx ctx = EmitCtx::create();
  // Starts as success and then holds the result of the last component written. A source that does
  // not parse leaves it at success; that failure shows through the expectation in emit().
  EmitStatus status = Unit{};
};

Emitted emit(const std::string& source, const std::string& file = "", const std::string& imports = "") {
  Emitted e;
  if (!imports.empty()) e.ctx.import_lines.insert(imports);
  auto module = parse_module(source);
  EXPECT_TRUE(module.ok()) << (module.ok() ? "" : module.error().display());
  // Without a module there is nothing to read items from, and going on would dereference a failed
  // result.
  if (!module.ok()) return e;
  std::vector<JsxComponent> components;
  for (const JsxItem& item : module->items) {
    if (const auto* c = item.get_if<JsxComponent>()) components.push_back(*c);
  }
  // The whole table is filled before the first component is written, so one component can call
  // another that is declared further down.
  for (JsxComponent& c : components) {
    // The file name is what switches on the `//@` markers, so it has to be set before
    // emit_component runs.
    c.file = file;
    e.ctx.components[c.name] = ComponentEntry{c.name, c.params};
  }
  for (const JsxComponent& c : components) {
    e.status = emit_component(e.ctx, c);
    // Stopping here keeps the failure in `status`; a later component that succeeds would overwrite
    // it.
    if (!e.status.ok()) break;
  }
  return e;
}

// A component of statements alone, each parsed on its own: an effect with
// a cleanup returns a function, which makes the module parser take the
// whole function for plain code.
Emitted emit_stmts(const std::vector<std::string>& stmts) {
  Emitted e;
  JsxComponent c;
  c.name = "App";
  for (const std::string& text : stmts) {
    auto stmt = parse_component_stmt(text);
    EXPECT_TRUE(stmt.ok()) << text;
    // A statement that fails to parse is reported and left out, and the others are still written,
    // so one bad text can also show up as a mismatch in the caller.
    if (stmt.ok()) c.stmts.push_back(*stmt);
  }
  e.ctx.components["App"] = ComponentEntry{"App", {}};
  e.status = emit_component(e.ctx, c);
  return e;
}

TEST(EmitComponent, EmptyComponent) {
  // `return null` writes no widget, which leaves a function with an empty body that can still be
  // called.
  Emitted e = emit("fun Blank() { return null }");
  ASSERT_TRUE(e.status.ok());
  EXPECT_EQ(e.ctx.module_decls, "");
  EXPECT_EQ(e.ctx.component_decls, "fun Blank() : void {\n}\n\n");
}

TEST(EmitComponent, StateMarkersAndTheFunction) {
  Emitted e = emit(
      "export default fun App(string title) {\n"
      "    const [count, setCount] = useState(0)\n"
      "    int twice = count * 2\n"
      "    return <p>{title}</p>\n"
      "}\n"
      "fun Other() {\n"
      "    const [count, setCount] = useState(1)\n"
      "    return null\n"
      "}\n",
      "app/page.vjsx");
  ASSERT_TRUE(e.status.ok()) << e.status.error().message;
  EXPECT_EQ(e.ctx.module_decls,
            "//@ app/page.vjsx:2\n"
            "int __App__count = 0\n"
            "//@ app/page.vjsx:3\n"
            "int __App__twice = __App__count * 2\n"
            "//@ app/page.vjsx:7\n"
            "int __Other__count = 1\n");
  // A typed local such as `int twice` is listed as state next to the useState value, unlike the
  // `flux` and useMemo values in the hoisting test.
  EXPECT_EQ(e.ctx.dev_state, (NamePairs{{"__App__count", "int"}, {"__App__twice", "int"}, {"__Other__count", "int"}}));
  EXPECT_EQ(e.ctx.component_decls,
            "fun App(string title) : void {\n"
            "    //@ app/page.vjsx:2+\n"
            "    fun(int) : void setCount = fun(int __v) : void { __App__count = __v }\n"
            "    //@ app/page.vjsx:3+\n"
            "    //@ app/page.vjsx:4\n"
            "    int __w1 = add_label(app, \"${title}\")\n"
            "}\n\n"
            "fun Other() : void {\n"
            "    //@ app/page.vjsx:7+\n"
            "    fun(int) : void setCount = fun(int __v) : void { __Other__count = __v }\n"
            "}\n\n");
  // Without a file no marker is written.
  Emitted bare = emit("fun A() {\n    const [n, setN] = useState(0)\n    return null\n}\n");
  EXPECT_EQ(bare.ctx.module_decls, "int __A__n = 0\n");
}

TEST(EmitComponent, StateFromAPropIsRefused) {
  struct Case {
    std::string source, error;
  };
  // State is set up at module level, where the parameters of the function do not exist. The second
  // case has no prop at all: reading the ref `r` in an initialiser is refused with the same
  // message. A memo that reads a prop gets a wording of its own.
  const Case cases[] = {
      {"\nfun A(int start) {\n    const [n, setN] = useState<int>(start + 1)\n    return null\n}",
       "state `n` is initialised from a prop; state lives at module level, so start it from a constant and set it in "
       "an "
       "effect or a handler"},
      {"\nfun A() {\n    const r = useRef(0)\n    int n = r + 1\n    return null\n}",
       "state `n` is initialised from a prop"},
      {"\nfun A(int k) {\n    const m = useMemo(() => k * 2, [k])\n    return null\n}",
       "`m` is derived from a prop; a derived value lives at module level and can only read state"},
  };
  for (const Case& k : cases) {
    Emitted e = emit(k.source);
    ASSERT_FALSE(e.status.ok()) << k.source;
    // Only the beginning is compared, which lets the second case leave out the advice that
    // follows.
    EXPECT_TRUE(e.status.error().message.starts_with(k.error)) << e.status.error().message;
    EXPECT_EQ(e.status.error().line, 2u);
    EXPECT_EQ(e.ctx.component_decls, "");  // a failed component writes no function
  }
}

TEST(EmitComponent, HoistedHooks) {
  Emitted e = emit(
      "fun App() {\n"
      "    const [count, setCount] = useState(0)\n"
      "    const doubled = useMemo(() => count * 2, [count])\n"
      "    flux int tripled = count * 3\n"
      "    const box = useRef(5)\n"
      "    const list = useController(ListState)\n"
      "    const router = useRouter()\n"
      "    const path = usePathname()\n"
      "    useEffect(() => { log(box.current + doubled + path); router.push(\"/x\") }, [])\n"
      "    return null\n"
      "}\n");
  ASSERT_TRUE(e.status.ok()) << e.status.error().message;
  // A memo turns into a `flux auto` without its dependency list, and a ref is a plain variable
  // whose `.current` disappears where it is read. The controller gets a companion `__v` integer,
  // which handlers raise to signal a change. The router and the path need no declaration, since
  // their uses become `__route_push` and `__route`.
  EXPECT_EQ(e.ctx.module_decls,
            "int __App__count = 0\n"
            "flux auto __App__doubled = __App__count * 2\n"
            "flux int __App__tripled = __App__count * 3\n"
            "auto __App__box = 5\n"
            "ListState __App__list = ListState { }\n"
            "int __App__list__v = 0\n");
  // Derived values, refs and controllers stay off this list, so `count` stands alone.
  EXPECT_EQ(e.ctx.dev_state, (NamePairs{{"__App__count", "int"}}));
  EXPECT_NE(e.ctx.component_decls.find("    __App__list.index()\n"), std::string::npos);
  // The effect lists no dependencies: inline, renamed.
  EXPECT_NE(e.ctx.component_decls.find("    log(__App__box + __App__doubled + __route); __route_push(\"/x\")\n"),
            std::string::npos)
      << e.ctx.component_decls;
}

TEST(EmitComponent, Effects) {
  // The three effects differ in what decides when they run. The first names no dependencies but
  // reads `count`, the second lists `count` twice and returns a cleanup, and the third reads no
  // state at all.
  Emitted e = emit_stmts({"const [count, setCount] = useState(0)", "useEffect(() => { save(count) })",
                          "useEffect(() => {\n        open()\n        return () => { shut() }\n    }, [count, count])",
                          "useEffect(() => {\n        a()\n        b()\n    })"});
  ASSERT_TRUE(e.status.ok()) << e.status.error().message;
  // The first effect is watched on the state found in its body, and the repeated dependency of the
  // second is kept as written. Each watch calls a closure variable that starts out empty, because
  // the real body can only be assigned inside the function. The third effect has nothing to watch
  // and leaves no trace here.
  EXPECT_EQ(e.ctx.module_decls,
            "int __App__count = 0\n"
            "fun() : void __effect1 = fun() : void { }\n"
            "watch (__App__count) { __effect1() }\n"
            "fun() : void __effect2 = fun() : void { }\n"
            "fun() : void __effect2_cleanup = fun() : void { }\n"
            "watch (__App__count, __App__count) { __effect2()\n"
            "    cleanup { __effect2_cleanup() } }\n");
  // Closures are assigned where the effects stood, but the calls come at the end, once everything
  // is in place. The third effect is written inline, so `a()` and `b()` run before `__effect1()`,
  // although that effect comes first in the source. The cleanup closure is assigned before the
  // effect that needs it.
  EXPECT_EQ(e.ctx.component_decls,
            "fun App() : void {\n"
            "    fun(int) : void setCount = fun(int __v) : void { __App__count = __v }\n"
            "    __effect1 = fun() : void {\n"
            "save(__App__count)\n"
            "    }\n"
            "    __effect2_cleanup = fun() : void { shut() }\n"
            "    __effect2 = fun() : void {\n"
            "open()\n"
            "    }\n"
            "    a()\n"
            "    b()\n"
            "    __effect1()\n"
            "    __effect2()\n"
            "}\n\n");
}

TEST(EmitComponent, SocketsEventsAndTrays) {
  Emitted e = emit(
      "fun App() {\n"
      "    const [msg, setMsg] = useState(\"\")\n"
      "    const ws = useSocket(\"ws://h\", (msg) => { setMsg(msg) })\n"
      "    const quiet = useSocket(url, () => ping())\n"
      "    useEvent(w, () => ws.send(\"hi\"))\n"
      "    useTray(\"icon.png\", \"Title\", [[\"Say ${x}\", () => go()]], () => show())\n"
      "    return null\n"
      "}\n");
  ASSERT_TRUE(e.status.ok()) << e.status.error().message;
  EXPECT_EQ(e.ctx.import_lines.size(), 2u);
  EXPECT_TRUE(e.ctx.import_lines.count("import { tray_show, tray_menu_item } from \"std:desk\""));
  const std::string& body = e.ctx.component_decls;
  // Each text is looked up anywhere in the body, so this list checks wording and not order. The
  // handler without a parameter still has to take the message off the socket, hence the generated
  // name `__msg`. The tray label keeps a literal `${x}`, so its dollar sign is written as
  // `${"$"}`.
  for (const char* line : {
           "    __App__ws = connect(\"ws://h\")\n",
           "    if (!is_open(__App__ws)) { println(\"useSocket: \" + error(__App__ws)) }\n",
           "    __on(listen(__App__ws, app), fun() : void {\n",
           "        while (pending(__App__ws) > 0) {\n",
           "            string msg = recv(__App__ws, 0)\n",
           // The parameter shadows the state of the same name.
           "            if (kind(__App__ws) == 1) { setMsg(msg) }\n",
           "            string __msg = recv(__App__quiet, 0)\n",
           "    __on(w, fun() : void { __App__ws__send(\"hi\") })\n",
           "    int __tray1 = tray_show(app, \"icon.png\", \"Title\")\n",
           "    __on(__tray1, fun() : void { show() })\n",
           "    __on(tray_menu_item(app, \"Say ${\"$\"}{x}\"), fun() : void { go() })\n",
       }) {
    EXPECT_NE(body.find(line), std::string::npos) << line << "\nin:\n" << body;
  }
  // `ws.send` is routed through this module-level function, so the closure given to useEvent calls
  // one plain name.
  EXPECT_NE(e.ctx.module_decls.find("fun __App__ws__send(string text) : bool { return send(__App__ws, text) }\n"),
            std::string::npos);
  // A bare name is not accepted as the socket handler. As above, the error carries the line of the
  // component, 2, and not that of the useSocket call.
  Emitted bad = emit("\nfun App() {\n    const ws = useSocket(url, handler)\n    return null\n}\n");
  ASSERT_FALSE(bad.status.ok());
  EXPECT_EQ(bad.status.error(), (EmitError{"useSocket(url, (msg) => …): the second argument is the handler", 2}));
}

TEST(EmitComponent, WindowsFunsWatchesAndCode) {
  // The two windows differ in their condition. `open` is a single state variable, so closing the
  // window can set it back to false; `open && ready` cannot be assigned, so closing only removes
  // the window. The function `send` has the name of an imported one and becomes `__App__send`,
  // including the call inside its own body, while `other` keeps its name.
  Emitted e = emit(
      "fun App() {\n"
      "    const [open, setOpen] = useState(false)\n"
      "    useWindow(open, <p>hi</p>, { title: \"T\", width: 200, height: 100, name: \"main\" })\n"
      "    useWindow(open && ready, <p/>, { title: \"U\", width: 1, height: 2 })\n"
      "    fun send(map<string, int> m, int n) : bool { return send(m) }\n"
      "    fun other() { other() }\n"
      "    watch () { tick() }\n"
      "    watch (open) { log(open) }\n"
      "    log(1)\n"
      "    return null\n"
      "}\n",
      "", "import { Socket, connect, send } from \"std:ws\"");
  ASSERT_TRUE(e.status.ok()) << e.status.error().message;
  const std::string& body = e.ctx.component_decls;
  // The entry for the second window's close handler stops before the window number, so it does not
  // depend on how many names were handed out earlier. The `__watch` entries further down are cut
  // short in the same way.
  for (const char* line : {
           "    __win1_upd = fun() : void {\n"
           "        if ((__App__open) && __win1 == 0) {\n"
           "            __win1 = window_open(app, \"T\", 200, 100)\n"
           "            box_enter(app, __win1)\n"
           "            set_name(app, __win1, \"main\")\n",
           "            end_box(app)\n"
           "            __on(__win1, fun() : void { int __d = poll_detail(app)\n"
           "                if (__d == EV_CLOSE()) { __App__open = false  window_close(app, __win1)  __win1 = 0  "
           "__prune() } "
           "})\n"
           "        } else if (!(__App__open) && __win1 != 0) {\n"
           "            window_close(app, __win1)\n"
           "            __win1 = 0\n"
           "            __prune()\n"
           "        }\n"
           "    }\n",
           "                if (__d == EV_CLOSE()) { window_close(app, __win",
           "    fun(map<string, int>, int) : bool __App__send = fun(map<string, int> m, int n) : bool {\n"
           "return __App__send(m)\n"
           "    }\n",
           "    fun() : void other = fun() : void {\nother()\n    }\n",
           "    log(1)\n",
           "    __win1_upd()\n",
       }) {
    EXPECT_NE(body.find(line), std::string::npos) << line << "\nin:\n" << body;
  }
  for (const char* line : {"int __win1 = 0\n", "watch (__App__open) { __win1_upd() }\n", "watch () { __watch",
                           "watch (__App__open) { __watch"}) {
    EXPECT_NE(e.ctx.module_decls.find(line), std::string::npos) << line << "\nin:\n" << e.ctx.module_decls;
  }
}

}  // namespace
}  // namespace vevez::jsx
