/*
 * Checks how build_app turns a layout and a list of routed pages into the text of one program, or
 * into an error message. Pages are named after their routes, and the generated text is searched
 * for the call that builds the interface and for the router. The remaining tests cover the readers
 * of the vesk.toml manifest, which yield custom colours and the key under which a window is
 * remembered. File access goes through a callback over an in-memory map.
 */
#include "jsx/app.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vevez::jsx {
namespace {

using Strings = std::vector<std::string>;

// The map is copied into the callback, so a temporary may be passed. The reads pointer is kept as
// it is, so that vector must outlive the callback; null turns recording off.
ReadFile from(const std::map<std::string, std::string>& files, Strings* reads = nullptr) {
  return [files, reads](const std::string& path) -> std::optional<std::string> {
    if (reads) reads->push_back(path);
    auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
  };
}

constexpr const char* kPage = "export default fun Page() { return <p>hi</p> }\n";
// It takes `ui children`, which build_app demands of a layout. The name Shell does not survive:
// the program calls the component Layout.
constexpr const char* kLayout = "export default fun Shell(ui children) { return <div>{children}</div> }\n";

// The lines of a program that hold `needle`, trimmed of their indentation.
Strings lines_with(const std::string& text, const std::string& needle) {
  Strings out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    // The last line may lack a newline; its end is then the end of the text, and the step past it
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(i, end - i);
    // The needle must hold something other than spaces. A matching line then does too, so the
    // search for its first non-space succeeds; on a line of spaces alone substr would throw.
    if (line.find(needle) != std::string::npos) out.push_back(line.substr(line.find_first_not_of(' ')));
    i = end + 1;
  }
  return out;
}

// Outer slashes are dropped, and inner slashes and other characters that cannot stand in an
// identifier become "_". The mapping is not one to one: /a-b and /a_b both give Page__a_b.
TEST(PageComponentName, RoutesAsIdentifiers) {
  EXPECT_EQ(page_component_name("/"), "Page__root");
  EXPECT_EQ(page_component_name("/users"), "Page__users");
  EXPECT_EQ(page_component_name("/users/list/"), "Page__users_list");
  EXPECT_EQ(page_component_name("/a-b"), "Page__a_b");
  EXPECT_EQ(page_component_name("/blog/2024-01"), "Page__blog_2024_01");
  EXPECT_EQ(page_component_name("/caf\xc3\xa9"), "Page__caf_");  // one "_" per code point
}

TEST(BuildApp, RoutesAndRoot) {
  struct Case {
    bool layout;
    Strings routes;
    std::string root_call;  // the line of `main` that builds the interface; "" for none
    // Whether the text must define __router. A single page without a layout is called directly,
    // while two pages, or a page inside a layout, go through the router. A layout without pages
    // gets an empty function.
    bool router;
  };
  const Case cases[] = {
      {false, {"/"}, "Page__root()", false},
      {false, {"/", "/about"}, "__router()", true},
      {true, {"/"}, "Layout(fun() : void { __router() })", true},
      {true, {}, "Layout(fun() : void { })", false},
  };
  for (const Case& k : cases) {
    AppSpec spec;
    if (k.layout) spec.layout = LayoutSpec{"layout.vjsx", kLayout};
    // The route is part of the path, so "/about" gives "p/about/page.vjsx" and each page has its
    // own file name.
    for (const std::string& route : k.routes) spec.pages.push_back(PageSpec{route, "p" + route + "/page.vjsx", kPage});
    auto app = build_app(spec, from({}));
    ASSERT_TRUE(app.ok()) << app.error();
    Strings calls = lines_with(app->text, k.root_call);
    EXPECT_FALSE(calls.empty()) << k.root_call << "\n" << app->text;
    EXPECT_EQ(app->text.find("fun __router()") != std::string::npos, k.router) << k.root_call;
  }
  AppSpec two;
  two.pages = {PageSpec{"/", "a/page.vjsx", kPage}, PageSpec{"/about", "b/page.vjsx", kPage}};
  auto app = build_app(two, from({}));
  ASSERT_TRUE(app.ok());
  // The first route opens the chain with `if` and the next one continues it with `else if`, in the
  // order of the pages.
  EXPECT_EQ(lines_with(app->text, "__route == "),
            (Strings{"if (__route == \"/\") { Page__root() }", "else if (__route == \"/about\") { Page__about() }"}));
  // A route that matches no page is set back to "/".
  EXPECT_EQ(lines_with(app->text, "else { __route"), (Strings{"else { __route = \"/\" }"}));
}

TEST(BuildApp, Messages) {
  struct Case {
    std::optional<std::string> layout;
    Strings pages;  // sources, routes "/" then "/p1", ...
    // The start of the expected message, as the check uses starts_with.
    std::string error;
  };
  const Case cases[] = {
      {"export fun Shell(ui children) { return <p/> }",
       {},
       "l.vjsx: a layout needs `export default fun Layout(ui children)`"},
      {"export default fun Shell(ui content) { return <p/> }",
       {},
       "l.vjsx: Layout must take `ui children` -- that is where the page goes"},
      {std::nullopt, {"export fun Page() { return <p/> }"}, "0/page.vjsx: a page needs `export default fun Page()`"},
      {std::nullopt, {}, "nothing to build: no page"},
      {std::nullopt,
       {"\nexport default fun Page(int n) {\n const [c, setC] = useState<int>(n)\n return <p/> }"},
       "line 2: state `c` is initialised from a prop"},
  };
  for (const Case& k : cases) {
    AppSpec spec;
    if (k.layout) spec.layout = LayoutSpec{"l.vjsx", *k.layout};
    for (size_t i = 0; i < k.pages.size(); ++i) {
      // The first page gets "/" and 0/page.vjsx, the second "/p1" and 1/page.vjsx.
      spec.pages.push_back(
          PageSpec{i == 0 ? "/" : "/p" + std::to_string(i), std::to_string(i) + "/page.vjsx", k.pages[i]});
    }
    auto app = build_app(spec, from({}));
    ASSERT_FALSE(app.ok()) << k.error;
    EXPECT_TRUE(app.error().starts_with(k.error)) << app.error();
  }
  // Two routes naming one component: the loader names both files.
  AppSpec clash;
  clash.pages = {PageSpec{"/a-b", "a-b/page.vjsx", kPage}, PageSpec{"/a_b", "a_b/page.vjsx", kPage}};
  auto app = build_app(clash, from({}));
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(app.error(), "a_b/page.vjsx: a component called `Page__a_b` already comes from a-b/page.vjsx");
}

TEST(ReadUiColors, TheColoursSection) {
  // Pairs keep file order and a repeated name stays twice. Double quotes, trailing comments and a
  // carriage return are stripped. The unquoted red, the single-quoted value and the line without
  // "=" are left out. The header with a comment after it closes the section without opening
  // another, so late is not read.
  EXPECT_EQ(read_ui_colors("[package]\nname = \"x\"\n\n[ui.colors]\n"
                           "brand = \"#1e40af\"  # main\n"
                           "accent = red\n"
                           "quoted = '#123456'\n"
                           "\"soft\" = \"#eeeeee\"\r\n"
                           "# a comment = #000\n"
                           "no equals\n"
                           "brand = #fff\n"
                           "[ui.colors] # other\n"
                           "late = \"#000000\"\n"),
            (NamePairs{{"brand", "#1e40af"}, {"soft", "#eeeeee"}, {"brand", "#fff"}}));
  EXPECT_TRUE(read_ui_colors("").empty());
}

TEST(FindManifestColors, TheNearestReadableManifestEndsTheSearch) {
  Strings reads;
  auto colors = find_manifest_colors("app/page.vjsx", from({{"vesk.toml", "[ui.colors]\na = \"#111\"\n"}}, &reads));
  EXPECT_EQ(colors, (NamePairs{{"a", "#111"}}));
  // The miss in app/ is recorded as well, which shows the search starting beside the page and
  // moving up.
  EXPECT_EQ(reads, (Strings{"app/vesk.toml", "vesk.toml"}));
  reads.clear();
  colors = find_manifest_colors(
      "app/page.vjsx", from({{"app/vesk.toml", "[package]\n"}, {"vesk.toml", "[ui.colors]\na = \"#1\"\n"}}, &reads));
  // The nearer manifest has no colours, yet it ends the search: the one above is neither read nor
  // merged.
  EXPECT_TRUE(colors.empty());
  EXPECT_EQ(reads, (Strings{"app/vesk.toml"}));
  reads.clear();
  (void)find_manifest_colors("/a/b/page.vjsx", from({}, &reads));
  // An absolute path is followed up to the root directory, and the search stops there.
  EXPECT_EQ(reads, (Strings{"/a/b/vesk.toml", "/a/vesk.toml", "/vesk.toml"}));
  reads.clear();
  (void)find_manifest_colors("page.vjsx", from({}, &reads));
  EXPECT_EQ(reads, (Strings{"vesk.toml"}));
}

// The key is empty unless remember is true, where a quoted "true" counts and yes does not. A
// repeated setting takes the last value, and a missing or empty package name gives "app". A
// [window] header with a comment after it is not recognised.
TEST(WindowKey, RememberedUnderThePackageName) {
  struct Case {
    std::string manifest, key;
  };
  const Case cases[] = {
      {"[package]\nname = \"notes\"\n[window]\nremember = true\n", "notes"},
      {"[window]\nremember = true\n", "app"},
      {"[package]\nname = \"\"\n[window]\nremember = \"true\"\n", "app"},
      {"[package]\nname = \"n\"\n[window]\nremember = yes\n", ""},
      {"[package]\nname = \"n\"\n[window] # geometry\nremember = true\n", ""},
      {"[window]\nremember = true\nremember = false\n", ""},
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(window_key(k.manifest), k.key) << k.manifest;
}

}  // namespace
}  // namespace vevez::jsx
