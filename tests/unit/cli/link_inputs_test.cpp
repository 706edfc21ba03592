/*
 * Follows link settings from project manifests to the arguments and object files of a link.
 * Manifests are gathered from the program's folder, with the root's lists first and those of its
 * dependencies after them. What a dependency asks for passes stricter checks than the root's own
 * settings: the root must name it, and its flags, libraries and paths must each be admitted.
 * Listed files are then passed on as objects or compiled, and package names are turned into flags
 * by pkg-config. The tests build small projects in scratch folders; the compile test needs a real
 * toolchain on the machine.
 */
#include "cli/link_inputs.h"
#include "cli/link_policy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "scoped_env.h"
#include "scratch_dir.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;
using Strings = std::vector<std::string>;

// One project and its outcome. A non-empty error means the call must fail, and expected is then
// not looked at; otherwise all five lists are compared.
struct ManifestCase {
  std::string name;
  std::map<std::string, std::string> files;  // relative path -> text; the program is main.vesk
  LinkInputs expected;                       // "$" in a path stands for the project folder
  std::string error;                         // a part of the error text, when it fails
};

// Puts the scratch folder into an expected path, since its name is known only at run time: with
// root "/t/p", "$/c/a.c" becomes "/t/p/c/a.c".
std::string expand(const std::string& text, const std::string& root) {
  std::string out = text;
  // The search goes on after the inserted text, so a "$" within the folder's own name is not
  // expanded again, which could otherwise loop without end.
  for (size_t at = out.find('$'); at != std::string::npos; at = out.find('$', at + root.size())) {
    out.replace(at, 1, root);
  }
  return out;
}

Strings expand_all(const Strings& items, const std::string& root) {
  Strings out;
  for (const auto& item : items) out.push_back(expand(item, root));
  return out;
}

TEST(ManifestLinkInputs, ManifestsGiveTheirListsInOrder) {
  // For the ordering case, the root depends on a and b, and a brings in c. Descending order takes
  // b first, then a followed at once by c, giving libb, liba, libc_dep. The root's deps must name
  // c too, although only a asks for it. Where the root and a dependency both list "m", the first
  // place wins, so "m", "png" has it once. Errors name the dependency and the setting, and the
  // cases match those words.
  const std::vector<ManifestCase> cases{
      {"no manifest anywhere", {}, {}, ""},
      {"root lists, paths resolved, absolute kept, duplicates once",
       {{"vesk.toml",
         "[link]\nlibs = [\"m\", \"z\", \"m\"]\npkg-config = [\"zlib\"]\nobjects = [\"c/a.c\", \"/opt/x.a\", "
         "\"c/a.c\"]\ninclude = [\"inc\"]\nflags = [\"-Wl,--as-needed\"]\n"}},
       {{"m", "z"}, {"zlib"}, {"$/c/a.c", "/opt/x.a"}, {"$/inc"}, {"-Wl,--as-needed"}},
       ""},
      {"a dependency let in by the root: its lists after the root's, relative to its folder",
       {{"vesk.toml", "[link]\nlibs = [\"m\"]\ndeps = [\"gfx\"]\n[dependencies]\ngfx = { path = \"vendor/gfx\" }\n"},
        {"vendor/gfx/vesk.toml", "[link]\nlibs = [\"m\", \"png\"]\nobjects = [\"gfx.o\"]\n"}},
       {{"m", "png"}, {}, {"$/vendor/gfx/gfx.o"}, {}, {}},
       ""},
      {"dependencies in descending name order, each followed by those it brings",
       {{"vesk.toml",
         "[link]\ndeps = [\"a\", \"b\", \"c\"]\n[dependencies]\na = { path = \"deps/a\" }\nb = { path = \"deps/b\" "
         "}\n"},
        {"deps/a/vesk.toml", "[link]\nlibs = [\"liba\"]\n[dependencies]\nc = \"1\"\n"},
        {"deps/b/vesk.toml", "[link]\nlibs = [\"libb\"]\n"},
        {"deps/c/vesk.toml", "[link]\nlibs = [\"libc_dep\"]\n"}},
       {{"libb", "liba", "libc_dep"}, {}, {}, {}, {}},
       ""},
      {"a dependency folder without a manifest gives nothing",
       {{"vesk.toml", "[dependencies]\nbare = { path = \"deps/bare\" }\n"}, {"deps/bare/lib.vesk", ""}},
       {},
       ""},
      {"a dependency without link settings needs no permission",
       {{"vesk.toml", "[dependencies]\nplain = { path = \"deps/plain\" }\n"},
        {"deps/plain/vesk.toml", "[package]\nname = \"plain\"\n"}},
       {},
       ""},
      {"a dependency's link settings are refused unless the root lets it in",
       {{"vesk.toml", "[dependencies]\nnative = { path = \"deps/native\" }\n"},
        {"deps/native/vesk.toml", "[link]\nflags = [\"-Wl,--as-needed\"]\n"}},
       {},
       "add \"native\" to deps in the [link] section"},
      {"a dependency let in still may not load code into the tools",
       {{"vesk.toml", "[link]\ndeps = [\"native\"]\n[dependencies]\nnative = { path = \"deps/native\" }\n"},
        {"deps/native/vesk.toml", "[link]\nflags = [\"-fplugin=./evil.so\"]\n"}},
       {},
       "asks to link with `-fplugin=./evil.so`, which is refused"},
      {"nor hand the tools a configuration file through its libraries",
       {{"vesk.toml", "[link]\ndeps = [\"native\"]\n[dependencies]\nnative = { path = \"deps/native\" }\n"},
        {"deps/native/vesk.toml", "[link]\nlibs = [\"--config=evil.cfg\"]\n"}},
       {},
       "the dependency `native` asks to link with `--config=evil.cfg`"},
      {"a dependency's folders join its own, and its absolute paths stay inside it",
       {{"vesk.toml", "[link]\ndeps = [\"native\"]\n[dependencies]\nnative = { path = \"deps/native\" }\n"},
        {"deps/native/vesk.toml", "[link]\nflags = [\"-Iinc\", \"-DX=1\"]\nobjects = [\"/etc/passwd\"]\n"}},
       {},
       "asks to link with `/etc/passwd`, which is refused: it lies outside the dependency's folder"},
      {"a dependency's include folder flags are joined to its folder",
       {{"vesk.toml", "[link]\ndeps = [\"native\"]\n[dependencies]\nnative = { path = \"deps/native\" }\n"},
        {"deps/native/vesk.toml", "[link]\nflags = [\"-Iinc\", \"-DX=1\"]\n"}},
       {{}, {}, {}, {}, {"-I$/deps/native/inc", "-DX=1"}},
       ""},
      {"a dependency's package names may not be paths to .pc files",
       {{"vesk.toml", "[link]\ndeps = [\"native\"]\n[dependencies]\nnative = { path = \"deps/native\" }\n"},
        {"deps/native/vesk.toml", "[link]\npkg-config = [\"./evil.pc\"]\n"}},
       {},
       "it is not a plain package name"},
      {"a relative object path may not climb out of the manifest's folder",
       {{"vesk.toml", "[link]\nobjects = [\"c/../../outside.c\"]\n"}},
       {},
       "lists `c/../../outside.c` in [link] objects, which lies outside its folder"},
      {"a relative include path may not either",
       {{"vesk.toml", "[link]\ninclude = [\"../inc\"]\n"}},
       {},
       "in [link] include, which lies outside"},
      {"a package name that reads as an option is refused",
       {{"vesk.toml", "[link]\npkg-config = [\"--define-variable=prefix=/x\"]\n"}},
       {},
       "is not a package name"},
      {"an unreadable root manifest is an error with the reader's text",
       {{"vesk.toml", "[link]\nlib = [\"m\"]\n"}},
       {},
       "vesk.toml:2: `lib` is not a [link] key"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so no manifest of an earlier case can be found by a later one.
    ScratchDir dir;
    for (const auto& [path, text] : c.files) dir.write(path, text);
    // The program sits beside the root manifest, and the search for manifests starts from its
    // path.
    std::string source = dir.write("main.vesk", "fun main() {}\n");
    auto got = manifest_link_inputs(source, std::nullopt);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok()) << c.name;
      // Only a part of the message is compared, as the full text may hold the scratch folder's
      // path.
      EXPECT_NE(got.error().text().find(c.error), std::string::npos) << c.name << ": " << got.error().text();
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_EQ(got->libs, expand_all(c.expected.libs, dir.path())) << c.name;
    EXPECT_EQ(got->pkg_config, expand_all(c.expected.pkg_config, dir.path())) << c.name;
    EXPECT_EQ(got->objects, expand_all(c.expected.objects, dir.path())) << c.name;
    EXPECT_EQ(got->include, expand_all(c.expected.include, dir.path())) << c.name;
    EXPECT_EQ(got->flags, expand_all(c.expected.flags, dir.path())) << c.name;
  }
}

// The check is on the path's text, and /p need not exist. What counts is where the path ends up:
// "a/../b.c" goes up one level after going down one and stays inside, while "a/../../b.c" goes up
// once too often.
TEST(ManifestPath, RelativePathsStayInsideTheManifestFolder) {
  EXPECT_EQ(manifest_path("/p", "a/b.c"), fs::path("/p/a/b.c"));
  // The accepted path is joined as written, with its ".." left in place, so callers cannot take
  // the result to be normalised.
  EXPECT_EQ(manifest_path("/p", "a/../b.c"), fs::path("/p/a/../b.c"));
  // Absolute paths pass unchanged here. The narrower rule for dependencies, that such a path must
  // lie in their own folder, shows in the manifest cases above.
  EXPECT_EQ(manifest_path("/p", "/usr/lib/x.a"), fs::path("/usr/lib/x.a"));
  EXPECT_FALSE(manifest_path("/p", "../b.c"));
  EXPECT_FALSE(manifest_path("/p", "a/../../b.c"));
  EXPECT_FALSE(manifest_path("/p", ".."));
}

// Flags of a dependency are checked against a list of known forms, so a flag nobody thought of is
// refused and not let through.
TEST(DependencyFlag, OnlyTheAllowListPasses) {
  ScratchDir dir;
  const std::string dep = dir.path() + "/deps/native";
  // Only "inc" is created. "-Llib" is still admitted below, so a folder does not have to exist to
  // be accepted.
  dir.write("deps/native/inc/x.h", "");
  // Passed as they are, or with the folder joined to the dependency's.
  const std::vector<std::pair<std::string, std::string>> admitted{
      {"-lm", "-lm"},
      {"-l:libz.a", "-l:libz.a"},
      {"-DNDEBUG", "-DNDEBUG"},
      {"-DLEVEL=3", "-DLEVEL=3"},
      {"-UNDEBUG", "-UNDEBUG"},
      {"-Wall", "-Wall"},
      {"-Wno-unused-parameter", "-Wno-unused-parameter"},
      {"-Wframe-larger-than=4096", "-Wframe-larger-than=4096"},
      {"-pthread", "-pthread"},
      {"-std=c11", "-std=c11"},
      {"-fPIC", "-fPIC"},
      {"-Iinc", "-I" + dep + "/inc"},
      {"-I" + dep + "/inc", "-I" + dep + "/inc"},
      {"-Llib", "-L" + dep + "/lib"},
  };
  // Relative folders are joined to the dependency's folder because the tools run elsewhere and
  // would resolve them wrongly; "-Iinc" becomes "-I" plus that folder plus "/inc". One already
  // absolute and inside it stays as it is.
  for (const auto& [flag, passed] : admitted) {
    auto got = dependency_flag(flag, dep);
    ASSERT_TRUE(got.ok()) << flag << ": " << got.error();
    EXPECT_EQ(*got, passed) << flag;
  }
  // Everything that loads, runs or writes something, and everything unknown.
  for (const char* flag : {"--config=evil.cfg",
                           "--config",
                           "@args.rsp",
                           "-Wl,@args.rsp",
                           "-Wl,--as-needed",
                           "-Wl,-plugin,x.so",
                           "-Wa,-o,/tmp/x",
                           "-Wp,-MD,/tmp/x",
                           "-B/tmp/x",
                           "-fplugin=a.so",
                           "-fpass-plugin=a.so",
                           "-Xclang",
                           "-Xlinker",
                           "-mllvm",
                           "-fuse-ld=/tmp/ld",
                           "--ld-path=/tmp/ld",
                           "-ftime-trace=/tmp/x",
                           "-o",
                           "-MF/tmp/x",
                           "-specs=x",
                           "--gcc-toolchain=/tmp",
                           "-I/usr/include",
                           "-I../other",
                           "-L/tmp",
                           "-l../x",
                           "-D",
                           "-D1=2",
                           "-Wl",
                           "-W",
                           "-Werror,x",
                           "-fsanitize=address",
                           "x.o"}) {
    // Refusal does not depend on a flag being harmful: "-Wl,--as-needed" is accepted in a root
    // manifest but not from a dependency. Several entries are near misses of admitted forms.
    // "-Werror,x" has a comma where "-Wframe-larger-than=4096" has an equals sign, "-D1=2" names a
    // macro that starts with a digit, and "-D", "-W" and "-Wl" lack the rest.
    EXPECT_FALSE(dependency_flag(flag, dep).ok()) << flag;
  }
}

TEST(DependencyLib, PlainNamesOrAdmittedFlags) {
  // An entry may be a bare name, an exact file name after a colon, or a whole flag, which then has
  // to be one that a dependency may use.
  for (const char* lib : {"ssl", "stdc++", ":libz.a", "gtk-3", "-lm", "-pthread"}) {
    EXPECT_TRUE(dependency_lib(lib, "/p/deps/x").ok()) << lib;
  }
  // A name has to be one plain word: paths, spaces and response files are out, and so is a colon
  // with no file name after it.
  for (const char* lib : {"", "../evil", "/abs/lib.so", "-Wl,@f", "@f", "a b", ":"}) {
    EXPECT_FALSE(dependency_lib(lib, "/p/deps/x").ok()) << lib;
  }
}

// Both views must agree that a path is inside: its text once the ".." steps are worked out, and
// the place it reaches through symbolic links.
TEST(InsideFolder, LexicallyAndThroughLinks) {
  ScratchDir dir;
  dir.write("dep/a.c", "");
  dir.write("outside.c", "");
  // By its name the link lies in the folder, but it leads to a file beside it.
  fs::create_symlink(dir.path() + "/outside.c", dir.path() + "/dep/link.c");
  const fs::path dep = dir.path() + "/dep";
  EXPECT_TRUE(inside_folder(dep / "a.c", dep));
  EXPECT_TRUE(inside_folder(dep / "sub/../a.c", dep));
  // A path that does not exist yet still gets an answer, so a file that is to be generated later
  // can be listed.
  EXPECT_TRUE(inside_folder(dep / "not/yet.c", dep));
  EXPECT_FALSE(inside_folder(dep / "../outside.c", dep));
  EXPECT_FALSE(inside_folder(dep / "link.c", dep));
  EXPECT_FALSE(inside_folder("/etc/passwd", dep));
  // "dep2" begins with the same characters as "dep", so the comparison has to go by whole path
  // components and not by string prefix.
  EXPECT_FALSE(inside_folder(dir.path() + "/dep2/a.c", dep));
}

// Case matters in part: "C" and "CPP" count while the mixed "Cc" does not, and lower-case "c" is
// plain C. ".cpp" is a hidden file's name with no extension.
TEST(IsCppSource, ExtensionsOfCpp) {
  for (const char* path : {"a.C", "a.cc", "a.cpp", "a.cxx", "a.c++", "a.CPP", "dir.x/a.cc"}) {
    EXPECT_TRUE(is_cpp_source(path)) << path;
  }
  for (const char* path : {"a.c", "a", "a.h", "a.Cc", ".cpp", "a.o"}) EXPECT_FALSE(is_cpp_source(path)) << path;
}

TEST(PrepareLinkInput, ObjectsPassSourcesCompileOthersAreNotLinked) {
  ScratchDir dir;
  ToolProbe probe = ToolProbe::from_environment();
  auto tools = find_toolchain(probe);
  // The compile steps below run a real compiler, so a machine without one stops here with the
  // finder's own message.
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  LinkSourceOptions options;
  options.level = 0;
  // The files are empty and still accepted: the extension alone decides that something is passed
  // straight to the linker.
  for (const char* name : {"a.o", "b.a", "c.so", "d.dylib"}) {
    std::string path = dir.write(name, "");
    auto got = prepare_link_input(*tools, path, options);
    ASSERT_TRUE(got.ok()) << name;
    EXPECT_EQ(got->object, path);
    EXPECT_FALSE(got->temporary) << "the user's own file is never removed";
  }
  // Success with no object means the file is not linked, so callers must test object before using
  // it. The upper-case C++ names land here too, although is_cpp_source accepts them.
  for (const char* name : {"notes.txt", "upper.C", "upper.CPP", "noext"}) {
    auto got = prepare_link_input(*tools, dir.write(name, "int x;\n"), options);
    ASSERT_TRUE(got.ok()) << name;
    EXPECT_FALSE(got->object) << name;
  }
  auto missing = prepare_link_input(*tools, dir / "gone.c", options);
  ASSERT_FALSE(missing.ok());
  // A missing source is reported as an Io error before any compiler is asked, which is why the
  // message speaks of the file and not of a failed compile.
  EXPECT_EQ(missing.error().kind(), CompileError::Kind::Io);
  EXPECT_EQ(missing.error().text(), "link: ficheiro não encontrado: " + (dir / "gone.c"));

  // Without a cache the object is a temporary the caller removes; with one it
  // is the cached object, reused by the next build.
  std::string source = dir.write("add.c", "int add(int a, int b) { return a + b; }\n");
  auto temp = prepare_link_input(*tools, source, options);
  ASSERT_TRUE(temp.ok()) << temp.error().text();
  ASSERT_TRUE(temp->object);
  EXPECT_TRUE(temp->temporary);
  EXPECT_TRUE(fs::exists(*temp->object));
  // The test plays the caller's part here: a result marked temporary belongs to whoever asked for
  // it.
  fs::remove(*temp->object);
  // From here on the same options carry a cache folder, which is the only change between the
  // temporary and the cached result.
  options.cache_dir = dir.make_dir("cache");
  auto cached = prepare_link_input(*tools, source, options);
  ASSERT_TRUE(cached.ok()) << cached.error().text();
  EXPECT_FALSE(cached->temporary);
  EXPECT_EQ(fs::path(*cached->object).parent_path(), fs::path(*options.cache_dir));
  auto again = prepare_link_input(*tools, source, options);
  ASSERT_TRUE(again.ok());
  // Equal paths show that the same source and options lead to the same cache entry.
  EXPECT_EQ(again->object, cached->object);

  auto broken = prepare_link_input(*tools, dir.write("broken.c", "this is not C\n"), options);
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().text().find("falha a compilar"), std::string::npos) << broken.error().text();
}

TEST(ManifestPkgConfig, TokensOfEachPackageInOrder) {
  ScratchDir bin;
  ScopedEnv env;
  // PATH holds nothing but this still empty folder, so a pkg-config installed on the machine
  // cannot be found and the result does not depend on it.
  env.set("PATH", bin.path());
  // Nothing asked: nothing runs, not even the missing pkg-config.
  auto none = manifest_pkg_config({});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  auto absent = manifest_pkg_config({"zlib", "png"});
  ASSERT_FALSE(absent.ok());
  EXPECT_NE(absent.error().text().find("asks pkg-config about zlib, png, but pkg-config is not installed"),
            std::string::npos)
      << absent.error().text();

  bin.write("pkg-config",
            "#!/bin/sh\n[ \"$1\" = --version ] && { echo 0.29; exit 0; }\n"
            "case \"$3\" in zlib) printf ' -I/z/include\\n\\t-lz  \\n';; png) echo '-lpng -lz';; *) exit 1;; esac\n",
            true);
  auto got = manifest_pkg_config({"zlib", "png"});
  ASSERT_TRUE(got.ok()) << got.error().text();
  // "-lz" stays twice: unlike the manifest lists, these tokens are not reduced to one of each, and
  // they keep the order of the packages.
  EXPECT_EQ(*got, (Strings{"-I/z/include", "-lz", "-lpng", "-lz"}));
  auto unknown = manifest_pkg_config({"zlib", "nosuch"});
  // One unknown package fails the whole request, and the flags already obtained for zlib are not
  // returned.
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().text().find("pkg-config does not know `nosuch`"), std::string::npos);
  EXPECT_NE(unknown.error().text().find("sudo apt install libnosuch-dev"), std::string::npos);
}

}  // namespace
}  // namespace vevez
