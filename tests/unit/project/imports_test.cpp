/*
 * Checks how an import specifier and a base path become a source file path. `std:` goes through a
 * HomeLookup, `pkg:` through the project directories around the base, and anything else is joined
 * to the base as a file. Lookups are mostly filled in by hand so that the rules run apart from the
 * real environment; one test sets environment variables and reads them through
 * HomeLookup::current(). Package tests build small project trees in a TempDir, and several change
 * the tree between calls, so the order of their steps matters. The last test covers the lexical
 * path helpers.
 */
#include "project/imports.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "support/lexical_path.h"
#include "temp_dir.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Sets vesk_std alone, which takes precedence over the home directory, so `std:` paths do not
// depend on the machine.
HomeLookup std_at(std::string dir) {
  HomeLookup lookup;
  lookup.vesk_std = std::move(dir);
  return lookup;
}

TEST(ImportResolution, StdAndFileSpecifiers) {
  struct Case {
    std::string_view specifier;
    std::string_view base;
    std::string_view path;
  };
  HomeLookup lookup = std_at("/s");
  // Dots in a module name become slashes, so `net.tcp` gives `net/tcp.vesk`. Both the `std:`
  // prefix and the `.vesk` ending are case-sensitive: `Std:io` is an ordinary file name and
  // `x.VESK` gets a second ending. An absolute specifier replaces the base, and `..` is kept
  // rather than folded.
  for (auto [specifier, base, path] : std::initializer_list<Case>{
           {"std:", "/p", "/s/.vesk"},
           {"std:ui", "/p", "/s/ui.vesk"},
           {"std:net.tcp", "/p", "/s/net/tcp.vesk"},
           {"std:a.b.c", "/p", "/s/a/b/c.vesk"},
           {"Std:io", "/p", "/p/Std:io.vesk"},
           {"std", "/p", "/p/std.vesk"},
           {"/opt/x", "/p", "/opt/x.vesk"},
           {"/opt/x.vesk", "/p", "/opt/x.vesk"},
           {"../lib/y", "/p/src", "/p/src/../lib/y.vesk"},
           {"util.vesk", "/p/src", "/p/src/util.vesk"},
           {"util", "", "util.vesk"},
           {"x.VESK", "src", "src/x.VESK.vesk"},
       }) {
    EXPECT_EQ(resolve_import(specifier, base, lookup), fs::path(path)) << specifier;
  }
  // File specifiers never look at the home.
  EXPECT_EQ(resolve_import("a/b", "/p"), fs::path("/p/a/b.vesk"));
}

// Candidates in falling priority: a non-empty vesk_home, `../lib/vesk` beside the executable,
// built_home, then `/usr/lib/vesk`. Fields are filled in step by step, so each expectation depends
// on the assignments before it.
TEST(ImportResolution, LanguageHomeRules) {
  TempDir dir;
  fs::path beside_home = dir.make_dir("inst/lib/vesk/std").parent_path();
  fs::path built = dir.make_dir("built/std").parent_path();
  dir.make_dir("empty");
  // The directory has to exist because fs::equivalent below asks the file system to walk through
  // `inst/bin/..`.
  dir.make_dir("inst/bin");

  HomeLookup lookup;
  EXPECT_EQ(home_dir(lookup), fs::path("/usr/lib/vesk"));
  // This directory exists but has no `std` inside, so it does not count as a home and the default
  // still wins.
  lookup.built_home = dir / "empty";
  EXPECT_EQ(home_dir(lookup), fs::path("/usr/lib/vesk"));
  lookup.built_home = built;
  EXPECT_EQ(home_dir(lookup), built);
  lookup.executable = dir / "inst/bin/vevez";  // a relocated binary finds the home beside it
  EXPECT_EQ(home_dir(lookup), dir / "inst/bin/../lib/vesk");
  EXPECT_TRUE(fs::equivalent(home_dir(lookup), beside_home));
  // Nothing lies at `lib/vesk` relative to this location, so the search moves on to built_home.
  lookup.executable = dir / "elsewhere/vevez";
  EXPECT_EQ(home_dir(lookup), built);
  lookup.executable = dir / "inst/bin/vevez";
  lookup.vesk_home = "";  // empty: ignored
  EXPECT_EQ(home_dir(lookup), dir / "inst/bin/../lib/vesk");
  lookup.vesk_home = "/custom/home";
  EXPECT_EQ(home_dir(lookup), fs::path("/custom/home"));

  EXPECT_EQ(std_root(lookup), fs::path("/custom/home/std"));
  EXPECT_EQ(resolve_import("std:io", "/p", lookup), fs::path("/custom/home/std/io.vesk"));
  lookup.vesk_std = "/stdlib";
  EXPECT_EQ(resolve_import("std:io", "/p", lookup), fs::path("/stdlib/io.vesk"));
  // An empty VESK_STD would make std: resolve in the working directory; it counts as unset.
  lookup.vesk_std = "";
  EXPECT_EQ(resolve_import("std:io", "/p", lookup), fs::path("/custom/home/std/io.vesk"));
}

// Sets or removes an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied into saved_ before the change, because setenv may invalidate the
  // pointer getenv returned. A null value removes the variable. Only the name's pointer is stored,
  // so the name must outlive the object; string literals do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) saved_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // An empty saved_ means the variable did not exist before, so it is removed again rather than
  // left as an empty string.
  ~ScopedEnv() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(ImportResolution, LookupReadsTheProcess) {
  ScopedEnv home("VESK_HOME", "/h\xFF");  // not UTF-8: unset
  ScopedEnv std_dir("VESK_STD", "/std/dir");
  HomeLookup lookup = HomeLookup::current();
  EXPECT_FALSE(lookup.vesk_home);
  EXPECT_EQ(lookup.vesk_std, "/std/dir");
  ASSERT_TRUE(lookup.executable);
  // Ties the test to the name of the test binary; renaming that target means changing this string.
  EXPECT_EQ(lookup.executable->filename(), "unit_project");
  EXPECT_TRUE(lookup.built_home.is_absolute());
  EXPECT_EQ(lookup.built_home.filename(), "vesk");
  // Without a lookup argument, these calls read the process environment, so they see the value set
  // by std_dir.
  EXPECT_EQ(std_root(), fs::path("/std/dir"));
  EXPECT_EQ(resolve_import("std:io", "/p"), fs::path("/std/dir/io.vesk"));
}

class PackageImports : public ::testing::Test {
 protected:
  // app/ uses json from deps/ and util through a path dependency.
  void SetUp() override {
    // write() returns the path of the file, so its parent is the project directory. The path of
    // `util` is relative to that directory, not to the importing file.
    app = dir.write("app/vesk.toml", "[dependencies]\njson = \"^1\"\nutil = { path = \"../util/src/lib.vesk\" }\n")
              .parent_path();
    dir.write("app/deps/json/src/lib.vesk", "");
    dir.write("util/src/lib.vesk", "");
    src = dir.make_dir("app/src");
  }
  // Resolves from `app/src`, one level below the manifest, so the search has to climb to find the
  // project.
  fs::path resolve(std::string_view specifier) { return resolve_import(specifier, src); }

  TempDir dir;
  fs::path app;
  fs::path src;
};

TEST_F(PackageImports, EntryFilesAndSubPaths) {
  fs::path json = app / "deps/json";
  EXPECT_EQ(resolve("pkg:json"), json / "src/lib.vesk");
  EXPECT_EQ(resolve("pkg:  json\t"), json / "src/lib.vesk");
  EXPECT_EQ(resolve("pkg:util"), app / "../util/src/lib.vesk");
  EXPECT_EQ(resolve("pkg:json/"), json / "src/.vesk");
  // Neither candidate exists yet, so the answer is the path under `src/`. The next steps create
  // the file in the package root, which is then found, and afterwards under `src/`, which takes
  // precedence over the root.
  EXPECT_EQ(resolve("pkg:json/util.text"), json / "src/util/text.vesk");
  dir.write("app/deps/json/util/text.vesk", "");
  EXPECT_EQ(resolve("pkg:json/util.text"), json / "util/text.vesk");
  dir.write("app/deps/json/src/util/text.vesk", "");
  EXPECT_EQ(resolve("pkg:json/util.text"), json / "src/util/text.vesk");
  // The importing file itself may be given as the base.
  fs::path main = dir.write("app/src/main.vesk", "");
  EXPECT_EQ(resolve_import("pkg:json", main), json / "src/lib.vesk");
  // A name that is blank after trimming is no package; the result is the bare `pkg:.vesk`, not
  // joined to the base.
  for (std::string_view empty : {"pkg:", "pkg: \t "}) EXPECT_EQ(resolve(empty), fs::path("pkg:.vesk"));
}

TEST_F(PackageImports, InnermostProjectThatKnowsThePackageWins) {
  fs::path inner = dir.write("app/src/inner/vesk.toml", "[dependencies]\njson = \"^2\"\n").parent_path();
  dir.write("app/src/inner/deps/json/lib.vesk", "");
  EXPECT_EQ(resolve_import("pkg:json", inner), inner / "deps/json/lib.vesk");
  // The inner project does not know `util`, so the search goes on to the outer one, whose
  // directory then anchors the path.
  EXPECT_EQ(resolve_import("pkg:util", inner), app / "../util/src/lib.vesk");

  // A broken manifest counts as empty, but its deps/ directory is still searched.
  dir.write("app/src/inner/vesk.toml", "not toml");
  EXPECT_EQ(resolve_import("pkg:json", inner), inner / "deps/json/lib.vesk");
  // A vesk.toml that is a directory makes no project.
  fs::remove(inner / "vesk.toml");
  dir.make_dir("app/src/inner/vesk.toml");
  EXPECT_EQ(resolve_import("pkg:json", inner), app / "deps/json/src/lib.vesk");
}

TEST_F(PackageImports, UnknownPackagesFallBackToDepsUnderTheRoot) {
  // For an unknown package the sub-path is dropped and the entry file is named. The root is the
  // enclosing project or, as in the next case, the base itself when there is no project.
  EXPECT_EQ(resolve("pkg:missing/sub.path"), app / "deps/missing/src/lib.vesk");
  TempDir bare;
  EXPECT_EQ(resolve_import("pkg:json", bare / "x"), bare / "x/deps/json/src/lib.vesk");
}

TEST_F(PackageImports, NamesAndSubPathsThatLeaveThePackageAreRefused) {
  dir.write("app/deps/secret.vesk", "");
  dir.write("app/deps/json/src/lib.vesk", "");
  // A refused specifier comes back whole with `.vesk` added and no base in front. Any `..`
  // component is enough, even in `json/a/../b`, which would stay inside the package. A leading dot
  // is refused too: with dots turned into slashes, `.hidden` would become the absolute `/hidden`.
  for (std::string_view specifier : {"pkg:..", "pkg:../deps/json", "pkg:json/../../x", "pkg:json/a/../b",
                                     "pkg:json//etc/passwd", "pkg:json/.hidden", "pkg:json/..secret"}) {
    EXPECT_EQ(resolve(specifier), fs::path(std::string(specifier) + ".vesk")) << specifier;
  }
}

// Run from the project root, a file there has the empty path as its base: the
// working directory, where a path dependency may name the project itself.
TEST(PackageImportsFromTheWorkingDirectory, ResolveAsFromTheAbsoluteBase) {
  TempDir dir;
  fs::path project =
      dir.write("p/vesk.toml", "[dependencies]\nme = { path = \"lib.vesk\" }\nhere = { path = \"\" }\n").parent_path();
  dir.write("p/lib.vesk", "");
  testing::CurrentDir inside(project);
  // `me` names the file and `here` gives an empty path, meaning the project directory, whose
  // `lib.vesk` is then the entry. A relative base gives a relative result, even for `src`, which
  // does not exist here.
  for (std::string_view specifier : {"pkg:me", "pkg:here"}) {
    EXPECT_EQ(resolve_import(specifier, project), project / "lib.vesk") << specifier;
    EXPECT_EQ(resolve_import(specifier, ""), fs::path("lib.vesk")) << specifier;
    EXPECT_EQ(resolve_import(specifier, "src"), fs::path("lib.vesk")) << specifier;
  }
}

TEST(LexicalPath, ParentsAndLastComponents) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> parent;
    std::optional<std::string_view> last;
  };
  // An empty parent differs from none: `a` has the parent "", while `/` and the empty path have no
  // parent. Trailing slashes and inner `.` parts are ignored, but a leading `.` counts as a
  // component. A path ending in `..` has a parent and no last component.
  for (auto [path, parent, last] : std::initializer_list<Case>{
           {"a/b", "a", "b"},
           {"a", "", "a"},
           {"/a", "/", "a"},
           {"/", std::nullopt, std::nullopt},
           {"", std::nullopt, std::nullopt},
           {"a/b/", "a", "b"},
           {"/a/b/.", "/a", "b"},
           {".", "", std::nullopt},
           {"./a", ".", "a"},
           {"a//b", "a", "b"},
           {"a/..", "a", std::nullopt},
           {"/.", std::nullopt, std::nullopt},
           {"/./b", "/", "b"},
           {"a/./", "", "a"},
       }) {
    auto got_parent = lexical_parent(path);
    EXPECT_EQ(got_parent.has_value(), parent.has_value()) << path;
    // EXPECT_EQ does not stop the test, so this guard keeps a mismatch from dereferencing an empty
    // optional. The native text is compared because path equality works by component and would
    // accept `a//b` for `a/b`.
    if (got_parent && parent) {
      EXPECT_EQ(got_parent->native(), *parent) << path;
    }
    EXPECT_EQ(last_component(path), last ? std::optional<std::string>(*last) : std::nullopt) << path;
  }
}

}  // namespace
}  // namespace vevez
