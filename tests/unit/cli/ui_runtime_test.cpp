/*
 * Tests how the native runtimes for GTK and the desktop are chosen, compiled and linked. A backend
 * is picked first; its packages are then looked up through pkg-config, whose answer supplies the
 * compile flags and the library names, with fixed library lists when there is no usable answer.
 * PATH is replaced by a scratch directory in the tests that involve pkg-config, so results come
 * from a stub script and not from the packages of the machine.
 */
#include "cli/ui_runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "scratch_dir.h"

namespace vevez {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;
using Strings = std::vector<std::string>;

// A directory on PATH holding a stand-in pkg-config that records its
// arguments in "args" and answers with `script`.
struct StubTools {
  ScratchDir bin;
  ScopedEnv env;
  explicit StubTools(const std::string& pkg_config_body = "") {
    // PATH is replaced and not extended. With an empty body no script is written, and pkg-config
    // then counts as not installed.
    env.set("PATH", bin.path());
    if (!pkg_config_body.empty()) {
      // Calls append to the file, so `args` shows them in order, one line for each. The script
      // gets by with `echo`, which is built into the shell, since PATH leads to nothing else.
      bin.write("pkg-config", "#!/bin/sh\necho \"$@\" >> " + bin / "args" + "\n" + pkg_config_body, true);
    }
  }
  std::string args() const {
    std::ifstream in(bin / "args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(DetectUiBackend, TheVariableThenTheLibraryThenTheLinkerCache) {
  ScratchDir lib, none;
  // An empty file is enough: the library is recognized by its name.
  lib.write("libgtk-4.so.1", "");
  ScratchDir tools;
  std::string says_gtk4 = tools.write("ldconfig-4", "#!/bin/sh\necho '\tlibgtk-4.so.1 (libc6,x86-64) => /x'\n", true);
  std::string says_gtk3 = tools.write("ldconfig-3", "#!/bin/sh\necho 'libgtk-3.so.0'; exit 1\n", true);
  struct Case {
    std::optional<std::string> variable;
    UiProbe probe;
    bool gtk4;
  };
  const Case cases[] = {
      {"gtk3", UiProbe{{lib.path()}, {says_gtk4}}, false},
      {"gtk4", UiProbe{{none.path()}, {says_gtk3}}, true},
      {"GTK4", UiProbe{{none.path()}, {says_gtk3}}, false},  // not exactly: detection decides
      {std::nullopt, UiProbe{{none.path(), lib.path()}, {says_gtk3}}, true},
      {std::nullopt, UiProbe{{none.path()}, {says_gtk4}}, true},
      {std::nullopt, UiProbe{{none.path()}, {says_gtk3}}, false},
      {std::nullopt, UiProbe{{none.path()}, {tools / "missing"}}, false},
  };
  // The first two rows set the variable against what the probe would find, and the variable wins.
  // In the fourth row a library in the second directory outweighs a linker cache that lists just
  // GTK 3. An ldconfig that cannot be started means GTK 3 and is no error.
  for (const Case& k : cases) {
    ScopedEnv env;
    if (k.variable) {
      env.set("VESK_UI", *k.variable);
    } else {
      env.unset("VESK_UI");
    }
    EXPECT_EQ(detect_ui_backend(k.probe), k.gtk4) << k.variable.value_or("(unset)") << " " << k.probe.ldconfig[0];
  }
}

TEST(PkgConfig, AbsentFailingAndAnswering) {
  {
    StubTools none;
    EXPECT_EQ(pkg_config_libs("gtk+-3.0"), std::nullopt);
    EXPECT_TRUE(pkg_config_cflags("gtk+-3.0").empty());
  }
  {
    // The output looks usable, but the exit status of 1 makes it void.
    StubTools failing("echo '-lgtk-3'; exit 1\n");
    EXPECT_EQ(pkg_config_libs("gtk+-3.0"), std::nullopt);
    EXPECT_TRUE(pkg_config_cflags("gtk+-3.0").empty());
  }
  {
    // Success without a single `-l` word also counts as no answer, so the caller can fall back to
    // its fixed list.
    StubTools no_libs("echo '-L/x -pthread'\n");
    EXPECT_EQ(pkg_config_libs("gtk+-3.0"), std::nullopt);
  }
  StubTools answering("echo ' -I/usr/include/gtk-3.0 -lgtk-3  -lgdk-3\t-pthread '\n");
  // The library query keeps the `-l` words and strips their prefix, while the flags query keeps
  // all words as they come. Runs of spaces and tabs separate words in the answer and also in the
  // package list, which reaches pkg-config as separate arguments.
  EXPECT_EQ(pkg_config_libs(" glib-2.0\tgio-2.0 "), (Strings{"gtk-3", "gdk-3"}));
  EXPECT_EQ(pkg_config_cflags("gtk+-3.0"), (Strings{"-I/usr/include/gtk-3.0", "-lgtk-3", "-lgdk-3", "-pthread"}));
  EXPECT_EQ(answering.args(), "--libs-only-l glib-2.0 gio-2.0\n--cflags gtk+-3.0\n");
}

TEST(NativeRuntimeArgs, LevelCappedToolkitFlagsNoSanitizer) {
  StubTools answering("echo '-I/inc'\n");
  // Level 3 is lowered to -O2, whereas 0 and 1 in the calls below pass through. The dependency
  // flags appear just when a dependency file is named.
  EXPECT_EQ(native_runtime_args(NativeRuntime::UiGtk4, "ui4.c", "ui4.o", 3, std::nullopt),
            (Strings{"-O2", "-fPIC", "-c", "-I/inc", "ui4.c", "-o", "ui4.o"}));
  EXPECT_EQ(native_runtime_args(NativeRuntime::Desktop, "d.c", "d.o", 0, std::string("d.d")),
            (Strings{"-O0", "-fPIC", "-c", "-I/inc", "d.c", "-o", "d.o", "-MD", "-MF", "d.d"}));
  EXPECT_EQ(answering.args(),
            "--cflags glib-2.0 gobject-2.0 gio-2.0 pango gdk-pixbuf-2.0\n--cflags glib-2.0 gio-2.0\n");
  // This second stub replaces PATH again while the first still exists. Without pkg-config the
  // toolkit flags are simply left out and the argument list is still returned.
  StubTools none;
  EXPECT_EQ(native_runtime_args(NativeRuntime::UiGtk3, "ui.c", "ui.o", 1, std::nullopt),
            (Strings{"-O1", "-fPIC", "-c", "ui.c", "-o", "ui.o"}));
}

TEST(NativeRuntimeBuild, FailuresNameThePackageToInstall) {
  StubTools none;
  ScratchDir dir;
  // The text is no C at all, so compiling fails whether or not the GTK headers are installed.
  std::string bad = dir.write("bad.c", "this is not C\n");
  auto got = build_native_runtime(NativeRuntime::UiGtk3, "/usr/bin/cc", bad, dir / "bad.o", 2, false, std::nullopt);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(),
            "failed to compile runtime/vesk_ui.c — install libgtk-3-dev?\n  sudo apt install libgtk-3-dev");
  auto missing =
      build_native_runtime(NativeRuntime::Desktop, dir / "no-cc", bad, dir / "bad.o", 2, false, std::nullopt);
  ASSERT_FALSE(missing.ok());
  // `rfind` with position 0 tests for a prefix. When the compiler itself cannot be started, the
  // message begins with its path, as a package to install would be misleading.
  EXPECT_EQ(missing.error().text().rfind(dir / "no-cc" + ": ", 0), 0u) << missing.error().text();
}

TEST(NativeRuntimeTags, BackendLevelCompilerSanitizer) {
  // The tag uses the lowered level, so levels 2 and 3 share one cached object. Compiler path and
  // sanitizer flags are part of it because they change the object.
  EXPECT_EQ(ui_cache_tag(true, 3, "/usr/bin/clang-19", {}), "ui|gtk4|O2|/usr/bin/clang-19|[]");
  EXPECT_EQ(ui_cache_tag(false, 1, "cc", {"-fsanitize=address", "-g"}),
            "ui|gtk3|O1|cc|[\"-fsanitize=address\", \"-g\"]");
  EXPECT_EQ(desk_cache_tag(3, "cc", {}), "glib|O2|cc|[]");
}

TEST(NativeRuntimeLibs, ListsPerBackendAndTheDesktopsToo) {
  StubTools none;
  ScopedEnv env;
  struct Case {
    std::string backend;
    bool ui, desk;
    Strings libs;
  };
  const Case cases[] = {
      {"gtk4",
       true,
       false,
       {"x", "glib-2.0", "gobject-2.0", "gio-2.0", "pango-1.0", "gdk_pixbuf-2.0", "dl", "pthread", "m"}},
      {"gtk3", true, false, {"x", "gtk-3", "gdk-3", "pango-1.0", "cairo", "gdk_pixbuf-2.0", "gobject-2.0", "glib-2.0"}},
      // Both runtimes: the desktop's names the list lacks come after (gio for GTK 3).
      {"gtk3",
       true,
       true,
       {"x", "gtk-3", "gdk-3", "pango-1.0", "cairo", "gdk_pixbuf-2.0", "gobject-2.0", "glib-2.0", "gio-2.0"}},
      {"gtk4",
       true,
       true,
       {"x", "glib-2.0", "gobject-2.0", "gio-2.0", "pango-1.0", "gdk_pixbuf-2.0", "dl", "pthread", "m"}},
      {"gtk4", false, true, {"x", "glib-2.0", "gobject-2.0", "gio-2.0", "dl"}},
      {"gtk4", false, false, {"x"}},
  };
  for (const Case& k : cases) {
    env.set("VESK_UI", k.backend);
    // The list starts with "x" to show that names are appended and that what the program already
    // asked for stays in front.
    Strings libs{"x"};
    add_native_runtime_libs(k.ui, k.desk, false, libs);
    EXPECT_EQ(libs, k.libs) << k.backend << k.ui << k.desk;
  }
  StubTools answering("echo '-lgtk-3 -lgio-2.0'\n");
  env.set("VESK_UI", "gtk3");
  Strings libs;
  // Both runtimes are requested and the stub gives the same two names to any query, yet each name
  // ends up in the list once.
  add_native_runtime_libs(true, true, false, libs);
  EXPECT_EQ(libs, (Strings{"gtk-3", "gio-2.0"}));
}

}  // namespace
}  // namespace vevez
