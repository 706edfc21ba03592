/*
 * Runs build_cargo_crate against a shell script named cargo that stands first on PATH, so the
 * cases need no Rust toolchain and can make cargo fail on demand. The fixture owns the script's
 * folder and the project folder; a case writes manifests and marker files into the project, calls
 * the builder, then looks at the returned archives and libraries or at the script's log. The last
 * three suites skip processes altogether and feed fixed text to the helpers that read a manifest,
 * cargo's JSON messages and rustc's library notes.
 */
#include "cli/cargo_crates.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scoped_env.h"
#include "scratch_dir.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::slurp;
using Strings = std::vector<std::string>;

// A cargo that logs where and how it ran, then writes lib<folder name>.a and
// the archive of a dependency into its --target-dir, reports both in JSON
// messages the way cargo does (the dependency's first), and names native
// libraries the way rustc does. A file `fail` in the crate makes it fail,
// `nolib` makes it write and report no archive of its own, `libs` replaces
// the library line.
constexpr const char* kFakeCargo = R"(#!/bin/sh
[ "$1" = --version ] && { echo "cargo 1.80.0"; exit 0; }
echo "$PWD|$*" >> "$CARGO_LOG"
target=
while [ $# -gt 0 ]; do [ "$1" = --target-dir ] && { shift; target="$1"; }; shift; done
[ -f fail ] && { printf '\n  error: it broke\n\n' >&2; exit 101; }
mkdir -p "$target/release"
: > "$target/release/libaaa_other.a"
printf '{"reason":"compiler-artifact","manifest_path":"/deps/other/Cargo.toml","filenames":["%s"]}\n' \
  "$target/release/libaaa_other.a"
if [ ! -f nolib ]; then
  : > "$target/release/lib$(basename "$PWD").a"
  printf '{"reason":"compiler-artifact","manifest_path":"%s","target":{"kind":["staticlib"]},"filenames":["%s"]}\n' \
    "$PWD/Cargo.toml" "$target/release/lib$(basename "$PWD").a"
fi
echo '{"reason":"build-finished","success":true}'
if [ -f libs ]; then cat libs >&2; else echo "note: native-static-libs: -lgcc_s -lutil -lpthread" >&2; fi
)";

// env_ is declared last and so destroyed first, while the folders that PATH and CARGO_LOG point
// into still exist.
class CargoCrates : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_.write("cargo", kFakeCargo, true);
    // The script's folder precedes the system ones so that its cargo is found before an installed
    // one; /usr/bin and /bin stay because the script calls mkdir, basename and cat.
    env_.set("PATH", bin_.path() + ":/usr/bin:/bin").set("CARGO_LOG", bin_ / "log");
  }
  // Writes a minimal manifest below the project and returns the crate's folder. The script names
  // the archive after that folder, not after the package, so the cases use the same word for both.
  std::string crate(const std::string& relative, const std::string& package) {
    return fs::path(project_.write(relative + "/Cargo.toml", "[package]\nname = \"" + package + "\"\n"))
        .parent_path()
        .string();
  }
  // Holds one `folder|arguments` line per build. The --version probe leaves no line, because the
  // script exits before it logs.
  std::string log() const { return slurp(bin_ / "log"); }

  ScratchDir bin_, project_;
  ScopedEnv env_;
};

TEST_F(CargoCrates, NoEntriesRunNothing) {
  env_.set("PATH", project_.path());  // not even cargo --version could run
  auto got = build_cargo_crate(project_.path(), {}, std::nullopt);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->archives.empty());
  EXPECT_TRUE(got->libs.empty());
}

// The first entry is relative to the project, the second is an absolute path to a folder outside
// it. Both are accepted, whereas a relative entry that climbs out of the project is refused, as
// Failures shows.
TEST_F(CargoCrates, EachCrateBuildsInItsFolderAndGivesItsOwnArchive) {
  std::string one = crate("crates/one", "one");
  ScratchDir elsewhere;
  std::string two = fs::path(elsewhere.write("two/Cargo.toml", "[package]\nname = \"two\"\n")).parent_path().string();
  // Crate one names pthread and dl, and crate two falls back on the script's own line, gcc_s, util
  // and pthread. Merged in crate order with repeats dropped, that gives pthread, dl, gcc_s, util.
  project_.write("crates/one/libs", "note: native-static-libs: -lpthread -ldl\n");
  ScratchDir cache;
  auto got = build_cargo_crate(project_.path(), {"crates/one", two}, cache.path());
  ASSERT_TRUE(got.ok()) << got.error().text();
  ASSERT_EQ(got->archives.size(), 2u);
  // The library target's archive, not the first in the listing.
  EXPECT_EQ(fs::path(got->archives[0]).filename(), "libone.a");
  EXPECT_EQ(fs::path(got->archives[1]).filename(), "libtwo.a");
  for (const auto& archive : got->archives) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(archive.rfind(cache.path() + "/cargo/", 0), 0u) << archive << " is outside the object cache";
  }
  EXPECT_NE(got->archives[0], got->archives[1]);
  // pthread, named by both crates, comes once.
  EXPECT_EQ(got->libs, (Strings{"pthread", "dl", "gcc_s", "util"}));
  std::string ran = log();
  // The text before the bar is the script's working directory, which shows that cargo ran inside
  // the crate's folder and not in the project's.
  EXPECT_NE(ran.find(one + "|rustc --release --quiet --lib --manifest-path " + one + "/Cargo.toml --target-dir "),
            std::string::npos)
      << ran;
  // What follows the bare `--` goes to rustc and makes it print the library note. The newline in
  // the pattern shows that these are the last arguments.
  EXPECT_NE(ran.find(" -- --print native-static-libs\n"), std::string::npos) << ran;
  EXPECT_NE(ran.find(two + "|"), std::string::npos) << ran;
}

// With no cache folder the target directory is `target` inside the crate, so the whole archive
// path can be predicted and compared.
TEST_F(CargoCrates, WithoutACacheTheCrateKeepsItsOwnTarget) {
  std::string one = crate("one", "one");
  auto got = build_cargo_crate(project_.path(), {"one"}, std::nullopt);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->archives, (Strings{one + "/target/release/libone.a"}));
}

TEST_F(CargoCrates, Failures) {
  crate("broken", "broken");
  project_.write("broken/fail", "");
  crate("dylib", "dylib");
  // The script still writes and reports the dependency's libaaa_other.a here, so the expected
  // error also shows that a dependency's archive is not taken for the crate's own.
  project_.write("dylib/nolib", "");
  // `error` is the beginning of the expected text; whatever follows it in the real message is not
  // compared.
  struct Case {
    std::string entry;
    std::string error;
  };
  // The script prints `error: it broke` indented and between blank lines, so the first row also
  // checks that cargo's output is trimmed. The last two rows need no crate on disk: one folder has
  // no manifest, and the other path leaves the project.
  for (const auto& [entry, error] : std::vector<Case>{
           {"broken", "cargo failed to build `broken`:\nerror: it broke"},
           {"dylib", "`dylib` built, but produced no .a archive in " + project_.path() +
                         "/dylib/target/release.\n  A crate reached this way needs crate-type = [\"staticlib\"] in "
                         "its Cargo.toml."},
           {"nowhere",
            "vesk.toml says to build the cargo crate in `nowhere`, but there is no Cargo.toml there.\n"
            "  looked in " +
                project_.path() + "/nowhere"},
           {"../outside", "vesk.toml lists the cargo crate `../outside`, which lies outside " + project_.path()},
       }) {
    // Each entry is built in a call of its own, so one failure can't hide the next.
    auto got = build_cargo_crate(project_.path(), {entry}, std::nullopt);
    ASSERT_FALSE(got.ok()) << entry;
    EXPECT_EQ(got.error().text().substr(0, error.size()), error) << got.error().text();
  }
  // The project folder holds no cargo, so the lookup fails. Both crates have manifests, and the
  // message names the first one listed.
  env_.set("PATH", project_.path());
  auto missing = build_cargo_crate(project_.path(), {"broken", "dylib"}, std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text().substr(0, missing.error().text().find('\n')),
            "vesk.toml asks to build the cargo crate in `broken`, and cargo is not installed.");
}

// A name under [lib] wins over the package's, and hyphens become underscores in either, so
// `core-lib` gives core_lib. Single and double quotes both work, and a `name` key in another
// table, such as [dependencies], doesn't count.
TEST(CrateLibraryName, LibNameElsePackageNameWithUnderscores) {
  EXPECT_EQ(crate_library_name("[package]\nname = \"my-crate\"\n"), "my_crate");
  EXPECT_EQ(crate_library_name("[package]\nname = 'pkg'\n[lib]\nname = \"core-lib\"\ncrate-type = [\"staticlib\"]\n"),
            "core_lib");
  EXPECT_EQ(crate_library_name("[dependencies]\nname = \"x\"\n"), std::nullopt);
}

TEST(ReportedStaticArchive, TheCratesOwnArtifact) {
  const std::string messages =
      "{\"reason\":\"compiler-artifact\",\"manifest_path\":\"/src/dep/Cargo.toml\","
      "\"filenames\":[\"/t/release/deps/libdep.rlib\",\"/t/release/libdep.a\"]}\n"
      "{\"reason\":\"compiler-message\",\"manifest_path\":\"/src/crate/Cargo.toml\","
      "\"filenames\":[\"/t/release/libwrong.a\"]}\n"
      "{\"reason\":\"compiler-artifact\",\"package_id\":\"x\",\"manifest_path\":\"/src/crate/Cargo.toml\","
      "\"target\":{\"kind\":[\"staticlib\"],\"name\":\"my_crate\"},"
      "\"filenames\":[\"/t/release/my\\\"dir/libmy_crate.a\"],\"fresh\":false}\n"
      "{\"reason\":\"build-finished\",\"success\":true}\n";
  // The JSON escape in the file name is decoded, so the path comes back with a plain quote in it.
  EXPECT_EQ(reported_static_archive(messages, "/src/crate/Cargo.toml"), "/t/release/my\"dir/libmy_crate.a");
  // The .rlib listed first is skipped in favour of the .a file after it.
  EXPECT_EQ(reported_static_archive(messages, "/src/dep/Cargo.toml"), "/t/release/libdep.a");
  EXPECT_EQ(reported_static_archive(messages, "/src/other/Cargo.toml"), std::nullopt);
  // Lines that are not JSON, or are cut short, give no archive instead of an error.
  EXPECT_EQ(reported_static_archive("not json\n{\"reason\":", "/src/crate/Cargo.toml"), std::nullopt);
}

// New names are appended to what the list already holds: m is there, so `-lm -lc` adds only c. The
// carriage return must not stick to the name before it, and on the last line what follows the
// second marker is not taken, so rt is added and `not` isn't.
TEST(NativeStaticLibs, MarkerLinesOnly) {
  Strings libs{"m"};
  append_native_static_libs(
      "warning: unused\r\nnote: native-static-libs: -lm -lc\r\nnote: link against the following native artifacts\n"
      "note: native-static-libs: -lrt native-static-libs: -lnot\n",
      libs);
  EXPECT_EQ(libs, (Strings{"m", "c", "rt"}));
}

}  // namespace
}  // namespace vevez
