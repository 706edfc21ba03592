/*
 * Pins down how vesk.toml is read, from single values and inline tables up to dependency folders
 * and the walk over them. Text cases go through must_parse or parse_error, which record a failed
 * expectation and still return a value, so a test carries on after a wrong parse. dependency
 * builds on must_parse to check one line of a [dependencies] section. Cases that need files lay
 * out a small tree in a TempDir first. Error texts are compared whole, so both the wording and the
 * line number are part of the contract.
 */
#include "project/manifest.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace vevez {
namespace {

using testing::TempDir;
using Strings = std::vector<std::string>;

// Gives back an empty Manifest when the text is refused, after recording the failure with the
// error and the input. Later expectations in the same test then compare against empty fields
// instead of touching a missing value.
Manifest must_parse(std::string_view text) {
  auto manifest = parse_manifest(text);
  EXPECT_TRUE(manifest.ok()) << (manifest.ok() ? "" : manifest.error()) << "\nin:\n" << text;
  return manifest.ok() ? std::move(manifest).value() : Manifest{};
}

// The mirror of must_parse: text that parses records a failure and yields "", which then also
// differs from the message the caller expects.
std::string parse_error(std::string_view text) {
  auto manifest = parse_manifest(text);
  EXPECT_FALSE(manifest.ok()) << "parsed:\n" << text;
  return manifest.ok() ? "" : manifest.error();
}

// Puts the line under a [dependencies] header and returns the one entry it makes. The entry is
// taken from the front of the map whatever its name, so callers check the spec and not the key.
DepSpec dependency(std::string_view line) {
  Manifest manifest = must_parse("[dependencies]\n" + std::string(line) + "\n");
  EXPECT_EQ(manifest.dependencies.size(), 1u) << line;
  return manifest.dependencies.empty() ? DepSpec{} : manifest.dependencies.begin()->second;
}

TEST(ManifestReader, EmptyAndCommentOnlyTextsGiveAnEmptyManifest) {
  // The last text mixes an indented comment with a \r\n ending, so neither leading blanks nor the
  // carriage return may turn a comment into a bad line.
  for (std::string_view text : {"", "\n\n", "# only a comment\n\n   # another\r\n"}) {
    Manifest manifest = must_parse(text);
    EXPECT_FALSE(manifest.name);
    EXPECT_FALSE(manifest.version);
    EXPECT_TRUE(manifest.dependencies.empty());
    EXPECT_TRUE(manifest.build.empty());
    EXPECT_EQ(manifest.link, LinkSettings{});
  }
}

TEST(ManifestReader, PackageNameAndVersionLaterLinesWin) {
  // The author value starts with '{', which is an error for a key that is read as a string, such
  // as version. Here it must pass, because an unknown [package] key is skipped without looking at
  // its value.
  Manifest manifest = must_parse(
      "[package]\nname = \"first\"\nname = \"demo\" # the name\nversion = '1.2.0'\n"
      "author = { anything goes }\n");
  EXPECT_EQ(manifest.name, "demo");
  EXPECT_EQ(manifest.version, "1.2.0");
}

TEST(ManifestReader, HashAndCommaInsideDoubleQuotesAreKept) {
  EXPECT_EQ(must_parse("[package]\nname = \"a#b\" # comment\n").name, "a#b");
  // Three items come out, not four: the comma in "a,b" is quoted and does not split, while the
  // bare e needs no quotes.
  EXPECT_EQ(must_parse("[link]\nlibs = [\"a,b\", \"c#d\", e]\n").link.libs, (Strings{"a,b", "c#d", "e"}));
  // Two '#' on one line: the first sits inside the quoted URL and stays, the second follows the
  // closing brace and starts a comment.
  EXPECT_EQ(dependency("foo = { git = \"https://h/r.git#frag\", tag = \"v1\" } # pinned"),
            (DepSpec{DepSpec::Git{"https://h/r.git#frag", DepRef{DepRef::Kind::Tag, "v1"}}}));
  // An unbalanced quote protects nothing: the comment and the split still apply.
  EXPECT_EQ(must_parse("[package]\nname = \"abc # comment\n").name, "\"abc");
  // The stray quote stays in the first item, since quotes are stripped as a matching pair and this
  // item has just one.
  EXPECT_EQ(must_parse("[link]\nlibs = [\"a,b]\n").link.libs, (Strings{"\"a", "b"}));
}

TEST(ManifestReader, StringValueForms) {
  struct Case {
    std::string_view value;
    std::string_view read;
  };
  // One matching outer pair of quotes is removed after trimming, and nothing inside is decoded:
  // "a\"b" keeps its backslash. A lone quote is too short to be a pair and stays. [1] comes back
  // as plain text, because brackets mean nothing to the string reader.
  for (auto [value, read] : std::initializer_list<Case>{{"demo", "demo"},
                                                        {"\"demo\"", "demo"},
                                                        {"'demo'", "demo"},
                                                        {"\"a\\\"b\"", "a\\\"b"},
                                                        {"\"abc", "\"abc"},
                                                        {"[1]", "[1]"},
                                                        {"\"\"", ""},
                                                        {"\"", "\""},
                                                        {"  'x'  ", "x"}}) {
    auto text = parse_string_value(value, 1);
    ASSERT_TRUE(text.ok()) << value;
    EXPECT_EQ(*text, read) << value;
  }
  // The number passed in is used just for the message. An empty value leaves the text after "got "
  // empty, so the message ends in a space.
  EXPECT_EQ(parse_string_value("", 4).error(), "vesk.toml:4: expected string, got ");
  EXPECT_EQ(parse_string_value("{ x }", 9).error(), "vesk.toml:9: expected string, got { x }");
}

TEST(ManifestReader, ListValueForms) {
  struct Case {
    std::string_view value;
    Strings read;
  };
  // A value without brackets is a list of one. Blank items are dropped, which is what allows a
  // trailing comma: [m,] gives m alone and [ , ] gives nothing.
  for (const auto& [value, read] : std::initializer_list<Case>{{"\"m\"", {"m"}},
                                                               {"m", {"m"}},
                                                               {"[]", {}},
                                                               {"[ , ]", {}},
                                                               {"[m,]", {"m"}},
                                                               {"[ 'a' , \"b\",c ]", {"a", "b", "c"}}}) {
    auto list = parse_list_value(value, 1);
    ASSERT_TRUE(list.ok()) << value << ": " << list.error();
    EXPECT_EQ(*list, read) << value;
  }
  EXPECT_EQ(parse_list_value("[", 2).error(), "vesk.toml:2: unclosed list");
  EXPECT_EQ(parse_list_value("[a, b", 2).error(), "vesk.toml:2: unclosed list");
  // No value at all is not an empty list; it falls under the string rule and fails there. Items
  // follow that rule too, so the error for [a, {b}] quotes the trimmed item and not the whole
  // list.
  EXPECT_EQ(parse_list_value("", 3).error(), "vesk.toml:3: expected string, got ");
  EXPECT_EQ(parse_list_value("[a, {b}]", 5).error(), "vesk.toml:5: expected string, got {b}");
}

TEST(ManifestReader, ListContinuedOverLinesKeepsPhysicalLineNumbers) {
  std::string head = "[package]\nname = \"x\"\n[link]\nlibs = [\n  \"m\",  # math\n\n  \"z\"\n]\n";
  Manifest manifest = must_parse(head);
  // The comment after "m" has to be cut before the lines are joined; otherwise it would run on and
  // take "z" with it.
  EXPECT_EQ(manifest.link.libs, (Strings{"m", "z"}));
  // The list opens on line 4; the line after its end is line 9.
  EXPECT_EQ(parse_error("[package]\nname = \"x\"\n[link]\nlibs = [\n \"m\",\n {z}\n]\n"),
            "vesk.toml:4: expected string, got {z}");
  // Joining the list into one logical line must not shift the count: oops is the ninth physical
  // line and is reported as such.
  EXPECT_EQ(parse_error(head + "oops\n"), "vesk.toml:9: expected key = value");
  // A list that never closes swallows the rest of the file.
  EXPECT_EQ(parse_error("[link]\nlibs = [\"m\"\nflags = -s\nnot a key\n"), "vesk.toml:2: unclosed list");
  EXPECT_EQ(parse_error("[link]\nlibs = [\"m\"\n\n"), "vesk.toml:2: unclosed list");
  // A '[' without ']' in any value opens a list too.
  Manifest swallowed = must_parse("[package]\nname = \"a[b\"\nversion = \"1\"\n]\n");
  // The lines up to the one with ']' are joined with single spaces into one value. It starts with
  // '"' but ends with ']', so no pair of quotes is stripped, and the version line has become part
  // of the name.
  EXPECT_EQ(swallowed.name, "\"a[b\" version = \"1\" ]");
  EXPECT_FALSE(swallowed.version);
}

TEST(ManifestReader, LinkAndBuildSections) {
  // Covers which keys replace and which add up when they are repeated, also across a second [link]
  // section. The spaces in "[ link ]" do not change the section name.
  Manifest manifest = must_parse(
      "[ link ]\nlibs = [\"a\"]\nlibs = [\"m\", \"z\"]\npkg-config = [\"gtk4\"]\nobjects = [\"a.o\"]\n"
      "archives = \"b.a\"\ninclude = [\"inc\"]\nflags = [\"-s\"]\n[build]\ncargo = [\"crates/a\"]\n"
      "rust = crates/b\n[link]\npkg_config = [\"sqlite3\"]\nobjects = [\"c.c\"]\ndeps = [\"zlib\"]\ndeps = "
      "[\"png\"]\n");
  EXPECT_EQ(manifest.link.libs, (Strings{"m", "z"}));
  // pkg-config and pkg_config are two spellings of one key, so the later list replaces gtk4.
  EXPECT_EQ(manifest.link.pkg_config, (Strings{"sqlite3"}));
  // objects and archives feed the same list and append in file order, unlike libs, where the
  // second line replaced the first.
  EXPECT_EQ(manifest.link.objects, (Strings{"a.o", "b.a", "c.c"}));
  EXPECT_EQ(manifest.link.include, (Strings{"inc"}));
  EXPECT_EQ(manifest.link.flags, (Strings{"-s"}));
  // cargo and rust also share one list, and the bare crates/b counts as a list of one.
  EXPECT_EQ(manifest.build, (Strings{"crates/a", "crates/b"}));
  // Repeated deps lines add up: zlib from the first, png from the second.
  EXPECT_EQ(manifest.link_deps, (Strings{"zlib", "png"}));
}

TEST(ManifestReader, ErrorTexts) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // The order of checks shows in the cases: a line without '=' fails even in sections that are
  // otherwise ignored, and a bad value is reported before an unknown key, as with "cflags = {" and
  // the unclosed make list. Blank lines and headers count towards the line number. A dependency
  // table with a single-quoted path, or with just a tag, counts as having no source.
  for (auto [text, error] : std::initializer_list<Case>{
           {"just words\n", "vesk.toml:1: expected key = value"},
           {"[native]\nicon = 'x'\nbroken\n", "vesk.toml:3: expected key = value"},
           {"[window]\n\n[ui.colors]\nred\n", "vesk.toml:4: expected key = value"},
           {"[package]\nname =\n", "vesk.toml:2: expected string, got "},
           {"[package]\nversion = {}\n", "vesk.toml:2: expected string, got {}"},
           {"[link]\nlib = [\"m\"]\n",
            "vesk.toml:2: `lib` is not a [link] key. Use libs, pkg-config, objects, include, flags or deps."},
           {"[link]\ncflags = {\n", "vesk.toml:2: expected string, got {"},
           {"[build]\nmake = [\"x\"]\n", "vesk.toml:2: `make` is not a [build] key. Use cargo."},
           {"[build]\nmake = [\"x\"\n", "vesk.toml:2: unclosed list"},
           {"[dependencies]\nfoo =\n", "vesk.toml:2: expected string, got "},
           {"\n[dependencies]\nfoo = { path = '../foo' }\n",
            "vesk.toml:3: dependency table needs path = \"\u2026\", git = \"\u2026\" or version = \"\u2026\""},
           {"[dependencies]\r\nfoo = { tag = \"v1\" }\r\n",
            "vesk.toml:2: dependency table needs path = \"\u2026\", git = \"\u2026\" or version = \"\u2026\""},
       }) {
    EXPECT_EQ(parse_error(text), error) << text;
  }
}

TEST(ManifestReader, IgnoredSectionsAndKeysBeforeAnyHeader) {
  // Section names match exactly: [Dependencies] with a capital and the doubled [[package]] are
  // both ignored, as is a name above the first header. If one of them were accepted, name or
  // dependencies would be filled.
  Manifest manifest = must_parse(
      "name = \"top\"\n[native]\nid = x\n[Dependencies]\nfoo = \"1\"\n[[package]]\nname = \"no\"\n"
      "[ui.colors]\nred = \"#f00\"\n");
  EXPECT_FALSE(manifest.name);
  EXPECT_TRUE(manifest.dependencies.empty());
}

TEST(ManifestReader, DependencyForms) {
  using Kind = DepRef::Kind;
  struct Case {
    std::string_view line;
    DepSpec spec;
  };
  // When several keys are present a fixed precedence decides. path beats version, registry beats
  // git, tag beats branch although branch is written first, and rev beats version. A git source
  // without any of these has no ref. The gitx case makes sure a key is matched whole and not by
  // its prefix.
  for (const auto& [line, spec] : std::initializer_list<Case>{
           {"foo = \"^1.2\"", {DepSpec::Req{"^1.2"}}},
           {"foo = '^1.2'", {DepSpec::Req{"^1.2"}}},
           {"foo = ^1.2", {DepSpec::Req{"^1.2"}}},
           {"foo = { version = \"1.0\" }", {DepSpec::Req{"1.0"}}},
           {"foo = {path=\"../foo\"}", {DepSpec::Path{"../foo"}}},
           {"foo = { path = \"x\", version = \"1\" }", {DepSpec::Path{"x"}}},
           {"foo = { git = \"u\" }", {DepSpec::Git{"u", std::nullopt}}},
           {"foo = { git = \"u\", branch = \"main\" }", {DepSpec::Git{"u", DepRef{Kind::Branch, "main"}}}},
           {"foo = { git = \"u\", branch = \"main\", tag = \"v1\" }", {DepSpec::Git{"u", DepRef{Kind::Tag, "v1"}}}},
           {"foo = { git = \"u\", version = \"^2\", rev = \"abc\" }", {DepSpec::Git{"u", DepRef{Kind::Rev, "abc"}}}},
           {"foo = { git = \"g\", registry = \"r\", version = \"^2\" }",
            {DepSpec::Registry{"r", DepRef{Kind::Version, "^2"}}}},
           {"foo = { gitx = \"a\", git = \"b\" }", {DepSpec::Git{"b", std::nullopt}}},
       }) {
    EXPECT_EQ(dependency(line), spec) << line;
  }
}

TEST(ManifestReader, DependencyNamesAndSections) {
  // A section may be opened again and goes on filling the same map, so the later foo replaces "1"
  // with "3". A quoted name keeps its quotes and is a key of its own, which makes two entries in
  // all.
  Manifest manifest =
      must_parse("[ dependencies ]\nfoo = \"1\"\n\"quoted\" = \"2\"\n[link]\n[dependencies]\nfoo = \"3\"\n");
  ASSERT_EQ(manifest.dependencies.size(), 2u);
  EXPECT_EQ(manifest.dependencies.at("foo"), DepSpec{DepSpec::Req{"3"}});
  EXPECT_EQ(manifest.dependencies.at("\"quoted\""), DepSpec{DepSpec::Req{"2"}});
}

TEST(ManifestReader, InlineTableLookup) {
  struct Case {
    std::string_view table;
    std::string_view key;
    std::optional<std::string> found;
  };
  // The search has to skip look-alikes: path inside a quoted URL is no key, and "path:" is passed
  // over so that the later path = "b" is still found. Just double-quoted, closed values count. An
  // empty value is found as "", which differs from a key that is absent.
  for (const auto& [table, key, found] : std::initializer_list<Case>{
           {"{ git = \"https://h/path/x\" }", "path", std::nullopt},
           {"{ git = \"u\" , tag\t= \"v\" }", "tag", "v"},
           {"{ path = 'x' }", "path", std::nullopt},
           {"{ path = \"x }", "path", std::nullopt},
           {"{ path }", "path", std::nullopt},
           {"{ path", "path", std::nullopt},
           {"{ path: \"a\", path = \"b\" }", "path", "b"},
           {"{ version = \"\" }", "version", ""},
       }) {
    EXPECT_EQ(inline_table_get(table, key), found) << table << " / " << key;
  }
  // A table that holds nothing but a git URL names no ref.
  EXPECT_FALSE(read_dep_ref("{ git = \"u\" }"));
}

TEST(ManifestReader, ReadManifestNamesTheFileWhenItCannotBeRead) {
  // Failures to read give the full path and the reason, while parse errors start with the bare
  // file name, as they do for text parsed directly.
  TempDir dir;
  EXPECT_EQ(read_manifest(dir.path()).error(),
            "cannot read " + (dir / "vesk.toml").string() + ": No such file or directory");
  // 0xC3 opens a two-byte UTF-8 sequence, but a quote follows it, so the file is refused as a
  // whole before any line is parsed.
  dir.write("vesk.toml", "[package]\nname = \"caf\xC3\"\n");
  EXPECT_EQ(read_manifest(dir.path()).error(),
            "cannot read " + (dir / "vesk.toml").string() + ": stream did not contain valid UTF-8");
  dir.write("vesk.toml", "[package]\nname\n");
  EXPECT_EQ(read_manifest(dir.path()).error(), "vesk.toml:2: expected key = value");
  dir.write("vesk.toml", "[package]\nname = \"demo\"\n");
  auto manifest = read_manifest(dir.path());
  ASSERT_TRUE(manifest.ok());
  EXPECT_EQ(manifest->name, "demo");
}

TEST(ManifestReader, FindProjectRoot) {
  // Declared before the CurrentDir objects, so it is destroyed after them and the tree is removed
  // once the process has left it.
  TempDir dir;
  dir.write("proj/vesk.toml", "");
  dir.write("proj/src/main.vesk", "");
  dir.make_dir("other/vesk.toml");  // a directory named like the manifest is not one
  EXPECT_EQ(find_project_root(dir / "proj/src/main.vesk"), dir / "proj");
  // The start need not exist: the search goes up through parent paths until one holds the
  // manifest.
  EXPECT_EQ(find_project_root(dir / "proj/src/not/there"), dir / "proj");
  EXPECT_EQ(find_project_root(dir / "proj"), dir / "proj");
  EXPECT_EQ(find_project_root(dir / "other"), std::nullopt);

  // A relative start never reaches above the working directory.
  testing::CurrentDir inside(dir / "proj/src");
  // proj/vesk.toml lies one level above the working directory, yet a relative path has no parent
  // component that leads there.
  EXPECT_EQ(find_project_root("main.vesk"), std::nullopt);
  EXPECT_EQ(find_project_root("."), std::nullopt);
  // Saves proj/src as the place to return to. Destruction runs in reverse, so this one goes back
  // to proj/src and then inside restores the original directory.
  testing::CurrentDir at_project(dir / "proj");
  // The root is an empty path, not ".", because it is what remains of the relative start once src
  // is taken off.
  EXPECT_EQ(find_project_root("src/main.vesk"), std::filesystem::path());
}

// Each reachable dependency once, those a dependency brings right after it,
// one without a folder passed over, and a visit can end the walk.
TEST(ManifestReader, WalkDependenciesReachesEachOnceDepthFirst) {
  TempDir dir;
  // a and b depend on each other, so a walk that did not remember its visits would not end.
  dir.write("a/vesk.toml", "[dependencies]\nc = { path = \"../c\" }\nb = { path = \"../b\" }\n");
  dir.write("b/vesk.toml", "[dependencies]\na = { path = \"../a\" }\n");
  dir.write("c/vesk.toml", "[dependencies]\nremote = { git = \"u\" }\n");
  // The header lacks its ']', so this manifest fails to parse.
  dir.write("broken/vesk.toml", "[dependencies\n");
  // The root manifest exists just in memory; the walk takes its folder and its contents as
  // separate arguments and does not visit the root itself.
  Manifest root = must_parse(
      "[dependencies]\na = { path = \"a\" }\nb = { path = \"b\" }\nc = { path = \"c\" }\n"
      "broken = { path = \"broken\" }\n");
  Strings seen;
  walk_dependencies(dir.path(), root,
                    [&](const std::string& name, const std::filesystem::path& at, const Result<Manifest>& dep) {
                      // Paths compare by their text, so a folder reached through "../a" must
                      // arrive already reduced to dir/a.
                      EXPECT_EQ(at, dir / name);
                      // A dependency whose manifest cannot be parsed is still visited, with a
                      // failed Result, and "!" marks it here.
                      seen.push_back(name + (dep ? "" : "!"));
                      return true;
                    });
  // The root's entries are taken from the last name to the first. c comes first and its git
  // dependency has no folder, so it adds nothing; b comes before a, and a is not repeated although
  // the root and b both name it.
  EXPECT_EQ(seen, (Strings{"c", "broken!", "b", "a"}));

  seen.clear();
  walk_dependencies(dir.path(), root,
                    [&](const std::string& name, const std::filesystem::path&, const Result<Manifest>&) {
                      seen.push_back(name);
                      // Returning false at broken stops the whole walk, so b and a are not
                      // reached.
                      return name != "broken";
                    });
  EXPECT_EQ(seen, (Strings{"c", "broken"}));
}

TEST(ManifestReader, DependencyDirAndLibEntry) {
  TempDir dir;
  dir.write("lib/foo.vesk", "");
  dir.make_dir("deps/reg");
  Manifest manifest = must_parse(
      "[dependencies]\nfoo = { path = \"lib/foo.vesk\" }\nghost = { path = \"nowhere\" }\n"
      "abs = { path = \"/opt/abs\" }\nreg = \"^1\"\nremote = { git = \"u\" }\n");
  // The path names a file, so the folder that holds it is returned.
  EXPECT_EQ(dependency_dir(dir.path(), manifest, "foo"), dir / "lib");
  // A missing target is no error here; the joined path comes back as it is.
  EXPECT_EQ(dependency_dir(dir.path(), manifest, "ghost"), dir / "nowhere");
  EXPECT_EQ(dependency_dir(dir.path(), manifest, "abs"), std::filesystem::path("/opt/abs"));
  // A version requirement has no path of its own and resolves to the folder of that name under
  // deps.
  EXPECT_EQ(dependency_dir(dir.path(), manifest, "reg"), dir / "deps/reg");
  EXPECT_EQ(dependency_dir(dir.path(), manifest, "remote"), std::nullopt);
  // With a manifest that does not list reg, the name still leads to deps/reg, which was created
  // above.
  EXPECT_EQ(dependency_dir(dir.path(), Manifest{}, "reg"), dir / "deps/reg");

  // Without any candidate file the answer is src/lib.vesk, which does not exist yet. The files are
  // then written from the weakest candidate to the strongest: mod.vesk, lib.vesk, src/lib.vesk.
  // Written the other way round, src/lib.vesk would win from the start and the lower ranks would
  // go untested.
  EXPECT_EQ(lib_entry(dir / "deps/reg"), dir / "deps/reg/src/lib.vesk");
  dir.write("deps/reg/mod.vesk", "");
  EXPECT_EQ(lib_entry(dir / "deps/reg"), dir / "deps/reg/mod.vesk");
  dir.write("deps/reg/lib.vesk", "");
  EXPECT_EQ(lib_entry(dir / "deps/reg"), dir / "deps/reg/lib.vesk");
  dir.write("deps/reg/src/lib.vesk", "");
  EXPECT_EQ(lib_entry(dir / "deps/reg"), dir / "deps/reg/src/lib.vesk");
}

TEST(ManifestReader, MergeLinkSettingsSkipsEntriesAlreadyThere) {
  LinkSettings project;
  project.libs = {"z", "z"};
  project.flags = {"-s"};
  LinkSettings dependency;
  dependency.libs = {"m", "z", "m"};
  dependency.objects = {"a.o"};
  dependency.flags = {"-s", "-g"};
  // Entries from the argument are appended in their order unless the list already holds them. m is
  // listed twice but added once, so each addition counts for the next check, while the project's
  // own repeated z is left alone.
  project.merge_manifest(dependency);
  EXPECT_EQ(project.libs, (Strings{"z", "z", "m"}));
  EXPECT_EQ(project.objects, (Strings{"a.o"}));
  EXPECT_EQ(project.flags, (Strings{"-s", "-g"}));
}

}  // namespace
}  // namespace vevez
