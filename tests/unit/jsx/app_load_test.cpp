/*
 * Checks how load_module brings a source and the files it imports into one AppLoad. An imported
 * .vjsx file is read through the read callback and its components are stored ahead of the
 * importer's own, while other imports are kept as text for the generated program. Components,
 * loaded paths, struct fields and metadata gather in the same AppLoad, so the order of calls on it
 * matters and tests that need a clean state make a new one. The path_from_dir cases cover the
 * relative paths that kept imports need.
 */
#include "jsx/app_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vevez::jsx {
namespace {

using Strings = std::vector<std::string>;

// An app load over files served from memory, recording every read.
struct Files {
  // Lookup is by exact string, so a key must be spelled the way the loader asks for it:
  // "./card.vjsx" imported from app/page.vjsx is asked for as "app/card.vjsx".
  std::map<std::string, std::string> files;
  Strings reads;
  AppLoad load(const std::string& out_dir = ".vesk/build") {
    AppLoad l;
    l.out_dir = out_dir;
    l.work_dir = "/w";
    // The callback captures this, so the Files object must outlive the AppLoad and stay where it
    // is. The path is recorded before the lookup, so failed reads are listed too.
    l.read = [this](const std::string& path) -> std::optional<std::string> {
      reads.push_back(path);
      auto found = files.find(path);
      if (found == files.end()) return std::nullopt;
      return found->second;
    };
    return l;
  }
};

// Gives "name@file" in stored order, which lets one comparison check the names, their origin and
// the load order together.
Strings names(const AppLoad& l) {
  Strings out;
  for (const JsxComponent& c : l.components) out.push_back(c.name + "@" + c.file);
  return out;
}

constexpr const char* kPage = "export default fun Page() { return <p/> }\n";

TEST(LoadModule, DefaultNamesFollowTheImportForm) {
  Files f;
  // The component is declared as Thing, yet the default import below calls it Card, and Card is
  // the name it is stored under.
  f.files["app/card.vjsx"] = "export default fun Thing() { return <p/> }\n";
  AppLoad l = f.load();
  auto name =
      load_module(l, "app/page.vjsx", "import Card from \"./card.vjsx\"\nexport default fun P() { return <Card/> }",
                  std::string("Page__root"));
  ASSERT_TRUE(name.ok()) << name.error();
  EXPECT_EQ(*name, "Page__root");
  // Card comes first because imports are loaded before the components of the importing file are
  // added.
  EXPECT_EQ(names(l), (Strings{"Card@app/card.vjsx", "Page__root@app/page.vjsx"}));
  // The file is loaded once: a second page naming it Tile finds no Tile.
  auto again = load_module(l, "app/b/page.vjsx", "import Tile from \"../card.vjsx\"\n" + std::string(kPage),
                           std::string("Page__b"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "app/b/page.vjsx: `Tile` is not a component of app/card.vjsx");

  // In braces no default name is passed: the component keeps its own name.
  Files g;
  g.files["card.vjsx"] = "export default fun Card() { return <p/> }\nexport fun Other() { return <p/> }\n";
  AppLoad m = g.load();
  ASSERT_TRUE(load_module(m, "page.vjsx", "import { Card, Other } from \"./card.vjsx\"\n" + std::string(kPage),
                          std::string("Page__root"))
                  .ok());
  // With no name passed for the page, its component would be stored as Page; here the last
  // argument renames it to Page__root.
  EXPECT_EQ(names(m), (Strings{"Card@card.vjsx", "Other@card.vjsx", "Page__root@page.vjsx"}));
}

TEST(LoadModule, SiblingDialectFileOfARelativeImport) {
  Files f;
  f.files["ui/x.vjsx"] = "export default fun X() { return <p/> }\n";
  AppLoad l = f.load();
  // "./x" and even "./x.vesk" load x.vjsx when it is there beside the page.
  ASSERT_TRUE(load_module(l, "ui/page.vjsx", "import X from \"./x.vesk\"\n" + std::string(kPage), std::nullopt).ok());
  EXPECT_EQ(names(l), (Strings{"X@ui/x.vjsx", "Page@ui/page.vjsx"}));
  // An import that was loaded as a dialect file is not also kept as an import line.
  EXPECT_TRUE(l.imports.empty());
}

TEST(LoadModule, KeptImportsRewrittenAndStructsRead) {
  Files f;
  f.files["shared/util.vesk"] = "export struct Todo {\n    string title\n    bool done\n}\n";
  AppLoad l = f.load(".vesk/build");
  ASSERT_TRUE(load_module(l, "app/page.vjsx",
                          "import { Todo } from \"../shared/util.vesk\"\n"
                          "import { println } from \"std:io\"\n"
                          "import { Todo } from \"../shared/util.vesk\"\n"
                          "struct Local {\n    int n\n}\n" +
                              std::string(kPage),
                          std::nullopt)
                  .ok());
  EXPECT_EQ(l.imports,
            (Strings{"import { Todo } from \"../../shared/util.vesk\"", "import { println } from \"std:io\""}));
  ASSERT_TRUE(l.struct_fields.count("Todo"));
  // Each pair is the field name and then its type, the reverse of the source order, with the
  // fields in declaration order.
  EXPECT_EQ(l.struct_fields["Todo"], (NamePairs{{"title", "string"}, {"done", "bool"}}));
  EXPECT_EQ(l.struct_fields["Local"], (NamePairs{{"n", "int"}}));
  for (const std::string& read : f.reads) EXPECT_NE(read, "std:io");  // no struct scan for a module name
}

TEST(PathFromDir, EverySpellingOfTheOutputDirectoryResolves) {
  // The module app/util.vesk from out/, the working directory /w/p.
  for (const char* out : {"out", "./out", "/w/p/out", "../p/out"}) {
    // "../p/out" taken from /w/p is /w/p/out again, so each spelling needs a single step up to
    // reach app/.
    EXPECT_EQ(path_from_dir("app/util.vesk", out, "/w/p"), "../app/util.vesk") << out;
  }
  EXPECT_EQ(path_from_dir("app/models/User.vesk", ".vesk/build", "/w"), "../../app/models/User.vesk");
  // A file inside the output directory gets a leading "./", so the result still reads as a
  // relative import.
  EXPECT_EQ(path_from_dir(".vesk/build/gen.vesk", ".vesk/build", "/w"), "./gen.vesk");
  EXPECT_EQ(path_from_dir("util.vesk", ".", "/w"), "./util.vesk");
  // An empty output directory counts as the working directory: the file is /w/shared/u.vesk, one
  // step up from /w/p.
  EXPECT_EQ(path_from_dir("../shared/u.vesk", "", "/w/p"), "../shared/u.vesk");
}

TEST(LoadModule, SelfImportsAndCycles) {
  Files f;
  f.files["page.vjsx"] = kPage;
  AppLoad l = f.load();
  // Marks the page as already loaded before its source is handed over, so the import of itself is
  // not read from the files.
  l.loaded.insert("page.vjsx");
  // Its own components come after its imports, so a named self-import fails.
  auto named = load_module(l, "page.vjsx", "import { Page } from \"./page.vjsx\"\n" + std::string(kPage), std::nullopt);
  ASSERT_FALSE(named.ok());
  EXPECT_EQ(named.error(), "page.vjsx: `Page` is not a component of page.vjsx");
  AppLoad m = f.load();
  m.loaded.insert("page.vjsx");
  // A bare import asks for no component by name, so nothing is looked up and it succeeds.
  EXPECT_TRUE(load_module(m, "page.vjsx", "import \"./page.vjsx\"\n" + std::string(kPage), std::nullopt).ok());
  // Both loads share f, so this covers the named and the bare import.
  EXPECT_TRUE(f.reads.empty());

  // a imports b, b imports a back: each loads once.
  Files c;
  c.files["b.vjsx"] = "import \"./a.vjsx\"\nexport fun B() { return <p/> }\n";
  AppLoad n = c.load();
  // Without this entry the import back from b.vjsx would ask for a.vjsx, which c does not hold,
  // and the load would fail.
  n.loaded.insert("a.vjsx");
  ASSERT_TRUE(load_module(n, "a.vjsx", "import { B } from \"./b.vjsx\"\n" + std::string(kPage), std::nullopt).ok());
  EXPECT_EQ(names(n), (Strings{"B@b.vjsx", "Page@a.vjsx"}));
}

TEST(LoadModule, ImportChainsEndWithAnError) {
  // Every file imports one a directory further down: a chain without end.
  AppLoad l;
  l.read = [](const std::string&) -> std::optional<std::string> { return "import \"./a/x.vjsx\"\n"; };
  auto got = load_module(l, "x.vjsx", "import \"./a/x.vjsx\"\n", std::nullopt);
  ASSERT_FALSE(got.ok());
  // Searches for a part of the message, since the full paths repeat "a/" some two hundred times.
  EXPECT_NE(got.error().find(": imports nest more than 200 files deep at a/a/"), std::string::npos) << got.error();
  // Two hundred deep still loads.
  AppLoad m;
  m.read = [](const std::string& path) -> std::optional<std::string> {
    // The number of slashes is the depth: x.vjsx has 0 and a/x.vjsx has 1. The file at depth 200
    // is empty and so ends the chain just inside the limit.
    if (std::count(path.begin(), path.end(), '/') >= 200) return "";
    return "import \"./a/x.vjsx\"\n";
  };
  EXPECT_TRUE(load_module(m, "x.vjsx", "import \"./a/x.vjsx\"\n", std::nullopt).ok());
}

TEST(LoadModule, MetadataOfTheFileLoadedLastWins) {
  Files f;
  f.files["part.vjsx"] = "export const metadata = { width: 640, title: \"part\" }\nexport fun Part() { return <p/> }\n";
  AppLoad l = f.load();
  ASSERT_TRUE(load_module(l, "layout.vjsx",
                          "export const metadata = { title: \"layout\", height: 100 }\n"
                          "export default fun Shell(ui children) { return <div>{children}</div> }\n",
                          std::string("Layout"))
                  .ok());
  // The page's import is loaded after the page's own metadata.
  ASSERT_TRUE(load_module(l, "page.vjsx",
                          "export const metadata = { title: \"page\", theme: \"dark\" }\n"
                          "import { Part } from \"./part.vjsx\"\n" +
                              std::string(kPage),
                          std::string("Page__root"))
                  .ok());
  // Fields are merged one by one. The title goes from "layout" to "page" to "part", width 640
  // comes from the part, height 100 survives from the layout and the theme from the page.
  EXPECT_EQ(l.metadata, (PageMetadata{"part", 640, 100, std::nullopt, "dark"}));
}

TEST(LoadModule, Errors) {
  Files f;
  f.files["dup.vjsx"] = "export fun Page() { return <p/> }\n";
  struct Case {
    std::string source, error;
  };
  const Case cases[] = {
      {"fun Page() { return <p> }", "page.vjsx: line 1: "},
      {"import A from \"./missing.vjsx\"\n", "page.vjsx: cannot read missing.vjsx"},
      {"import { Nope } from \"./dup.vjsx\"\n", "page.vjsx: `Nope` is not a component of dup.vjsx"},
      {"import { Page } from \"./dup.vjsx\"\n" + std::string(kPage),
       "page.vjsx: a component called `Page` already comes from dup.vjsx"},
  };
  for (const Case& k : cases) {
    // Each row needs a new AppLoad, or the components of dup.vjsx from an earlier row would still
    // be there.
    AppLoad l = f.load();
    auto got = load_module(l, "page.vjsx", k.source, std::nullopt);
    ASSERT_FALSE(got.ok()) << k.source;
    // Compares the start only, because the syntax error row leaves out the parser's text after the
    // line number.
    EXPECT_TRUE(got.error().starts_with(k.error)) << got.error();
  }
  // A repeated load of one file is no clash with itself.
  AppLoad l = f.load();
  // The two spellings differ by a doubled slash but name the same file, so the second load must
  // not report a clash over Page.
  ASSERT_TRUE(load_module(l, "./p//page.vjsx", kPage, std::nullopt).ok());
  EXPECT_TRUE(load_module(l, "./p/page.vjsx", kPage, std::nullopt).ok());
}

}  // namespace
}  // namespace vevez::jsx
