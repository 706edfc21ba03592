/*
 * Checks the route from a program's IR text to the runtime objects it must be linked with. Call
 * sites in the text select rows of a table, dependencies pull in further rows, and build_runtime
 * compiles each selected file and gathers the libraries to link. Objects land either in the
 * temporary directory, where they live as long as the result, or in a cache directory, where they
 * stay for later builds. The fixture supplies a small language home and its own TMPDIR, so tests
 * can change sources and count the files left behind. The last tests take the cache alone: where
 * it lies, how its keys are formed and what a failed compile leaves.
 */
#include "cli/runtime_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "cli/object_cache.h"
#include "ir/runtime_fns.h"
#include "scoped_env.h"
#include "scratch_dir.h"

namespace vevez {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

// Keeps the order in which the selection returns its files, so comparisons with this list check
// the order as well as the members.
std::vector<std::string> selected_paths(std::string_view text, const RuntimeTable& table = {}) {
  std::vector<std::string> paths;
  for (const auto& file : select_runtime_files(text, table)) paths.emplace_back(file.path);
  return paths;
}

TEST(RuntimeTable, RowsAndNames) {
  const auto& table = runtime_files();
  // The table and the IR side each state how many runtime files there are; adding a file means
  // changing both.
  ASSERT_EQ(table.size(), ir::kRuntimeFileCount);
  EXPECT_EQ(table.front().path, "runtime/vesk_gen.c");
  std::set<std::string_view> seen;
  for (const auto& row : table) {
    EXPECT_TRUE(row.path.starts_with("runtime/vesk_") && row.path.ends_with(".c")) << row.path;
    EXPECT_FALSE(row.names.empty()) << row.path;
    for (auto name : row.names) {
      EXPECT_TRUE(name.starts_with("__vesk_")) << name;
      // insert reports false for a name seen before. A name in two rows would leave it open which
      // file a call should bring in.
      EXPECT_TRUE(seen.insert(name).second) << name << " is in two rows";
    }
  }
  // Every function the prelude declares from the runtime is in its file's
  // row, so calling it links that file.
  for (const ir::RuntimeFnInfo& f : ir::runtime_fns()) {
    // The equality works both ways: a function that lives in a runtime file must be in the table,
    // and one that lives elsewhere must not be.
    EXPECT_EQ(seen.contains(f.name), ir::is_runtime_file(f.home)) << f.name;
  }
  for (const auto& pair : runtime_dependencies()) {
    // Both ends of a dependency must be paths of real rows, spelled exactly alike, since rows are
    // matched by path.
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const auto& r) { return r.path == pair.needs; }));
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const auto& r) { return r.path == pair.pulls_in; }));
  }
}

// A row whose file the language home lacks would leave the program's calls
// undefined at the link.
TEST(RuntimeTable, EveryListedFileExists) {
  for (const auto& row : runtime_files()) {
    // Row paths are relative to the language home, which is lib/vesk in the source tree.
    const std::filesystem::path file = std::filesystem::path(VEVEZ_SOURCE_DIR) / "lib/vesk" / std::string(row.path);
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  }
}

// The files of libraries whose runtime is not written yet, as the routes of
// the selection see them: the database pair, and the UI file that brings its
// styles and takes its own compile route.
const RuntimeTable& unwritten_table() {
  // The table holds pointers to these vectors. They are static so that a copy of the table, such
  // as the one a test puts into its build options, stays valid after this function returns.
  static const std::vector<RuntimeFile> files{
      {"runtime/vesk_vdo.c", {"__vesk_vdo_connect"}},
      {"runtime/vesk_sqlite.c", {"__vesk_sqlite_open"}},
      {"runtime/vesk_tw.c", {"__vesk_ui_tw_kind"}},
      {"runtime/vesk_ui.c", {"__vesk_ui_create"}},
  };
  static const std::vector<RuntimeDependency> needs{{"runtime/vesk_vdo.c", "runtime/vesk_sqlite.c"},
                                                    {"runtime/vesk_ui.c", "runtime/vesk_tw.c"}};
  static const RuntimeTable table{&files, &needs};
  return table;
}

TEST(CallSiteLine, FiveForms) {
  struct Case {
    std::string_view line;
    bool site;
  };
  // Loads and stores count because a program can reach a runtime symbol without calling it, for
  // instance by storing a function's address.
  for (const Case& c : std::vector<Case>{
           {"  call void @f()", true},
           {"  %v1 = call i32 @f()", true},
           {"  %v1 = tail call i32 @f()", true},
           {"\tinvoke void @f() to label %a unwind label %b", true},
           {"  %v2 = load ptr, ptr @g", true},
           {"  store ptr @f, ptr %v3", true},
           {"declare void @f()", false},
           {"define void @f() {", false},
           {"@g = global ptr @f", false},
           {"  %v4 = phi ptr [ @f, %b1 ]", false},
           {"  %v5 = invoke void @f()", false},  // "invoke" counts only at the start
           {"", false},
       }) {
    EXPECT_EQ(is_call_site_line(c.line), c.site) << c.line;
  }
}

TEST(SelectRuntimeFiles, ByCallSites) {
  struct Case {
    std::string_view text;
    std::vector<std::string> files;
  };
  const std::string gen = "runtime/vesk_gen.c", array = "runtime/vesk_array.c", any = "runtime/vesk_any.c",
                    map = "runtime/vesk_map.c", sys = "runtime/vesk_sys.c";
  // The expected order is the table's, not the text's: the case that spawns a thread and then
  // makes a channel still lists vesk_chan.c before vesk_thread.c.
  for (const Case& c : std::vector<Case>{
           {"", {}},
           {"declare void @__vesk_set_args(i32, ptr)\ndefine i32 @main() {\n  ret i32 0\n}\n", {}},
           {"  call void @__vesk_set_args(i32 %0, ptr %1)\n", {sys}},
           {"  call void @__vesk_exit(i32 0)\r\n", {sys}},
           // Dependencies close transitively and come back in table order.
           {"  %v3 = call ptr @__vesk_any_as_str_or_null(ptr %v2)\n", {gen, any, array, map}},
           {"  %v1 = tail call ptr @__vesk_str_dup(ptr @str_1)\n", {gen, array}},
           {"  call void @__vesk_array_free_structs(ptr %v1, i64 16, ptr @__vesk_drop_P)\n", {gen, array}},
           {"  call void @__vesk_array_free_nested(ptr %v1, i64 2)\n", {gen, array}},
           {"  call void @__vesk_array_free_nested_ptr(ptr %v1, i64 2)\n", {gen, array}},
           {"  store ptr @__vesk_closure_release, ptr %v2\n", {"runtime/vesk_closure.c"}},
           {"  %v1 = load i64, ptr @__vesk_gen_stack_counter\n", {gen}},
           {"  invoke void @__vesk_proc_free(ptr %p) to label %a unwind label %b\n", {"runtime/vesk_proc.c"}},
           // No file of the home defines them yet.
           {"  %c = call ptr @__vesk_vdo_connect(ptr %u)\n", {}},
           // The UI file brings its styles; the socket and desktop files stand alone.
           {"  %a = call i64 @__vesk_ui_create(ptr %t, i32 1, i32 1)\n", {"runtime/vesk_tw.c", "runtime/vesk_ui.c"}},
           {"  %s = call i64 @__vesk_ws_connect(ptr %u)\n  %n = call i32 @__vesk_notify(ptr %a, ptr %b)\n",
            {"runtime/vesk_ws.c", "runtime/vesk_desk.c"}},
           {"  %t = call ptr @__vesk_thread_spawn(ptr %f)\n  %c = call ptr @__vesk_chan_new(i64 1)\n",
            {"runtime/vesk_chan.c", "runtime/vesk_thread.c"}},
           // Only call sites select: initialisers, phis and headers do not.
           {"@g = global ptr @__vesk_gen_alloc\n  %v = phi ptr [ @__vesk_json_parse, %b1 ]\n"
            "define void @__vesk_result_free(ptr %p) {\n",
            {}},
           // A whole line is tested, so a constant holding "load " selects what it names.
           {"@str_1 = private constant [30 x i8] c\"load @__vesk_json_parse\\00\"\n", {"runtime/vesk_json.c"}},
           // A prelude helper outside the table selects nothing.
           {"  call ptr @__vesk_str_concat(ptr %a, ptr %b)\n", {}},
       }) {
    EXPECT_EQ(selected_paths(c.text), c.files) << c.text;
  }
}

TEST(SelectRuntimeFiles, AnotherTablesDependencies) {
  const RuntimeTable& table = unwritten_table();
  // The pulled-in file follows its user here, but comes before it in the UI case below. Both
  // follow the order of the rows in unwritten_table.
  EXPECT_EQ(selected_paths("  %c = call ptr @__vesk_vdo_connect(ptr %u)\n", table),
            (std::vector<std::string>{"runtime/vesk_vdo.c", "runtime/vesk_sqlite.c"}));
  EXPECT_EQ(selected_paths("  call void @__vesk_ui_create(ptr %t)\n", table),
            (std::vector<std::string>{"runtime/vesk_tw.c", "runtime/vesk_ui.c"}));
}

TEST(SelectRuntimeFiles, SaysWhy) {
  auto selected = select_runtime_files("  %v = call i64 @__vesk_any_as_i64(ptr %a)\n");
  // The four files are gen, any, array and map, in table order, so index 1 is the file called
  // directly and index 2 is one it needs.
  ASSERT_EQ(selected.size(), 4u);
  EXPECT_EQ(selected[1].path, "runtime/vesk_any.c");
  EXPECT_EQ(selected[1].reason, "calls __vesk_any_as_i64");
  EXPECT_EQ(selected[2].reason, "needed by runtime/vesk_any.c");
}

// A language home with small runtime files, and a fresh temporary directory.
class BuildRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    // Temporary objects go below temp_, which nothing else writes to, so a test can count them
    // exactly.
    env_.set("TMPDIR", temp_.path());
    // These bodies only have to compile; the tests never link or run them. There is no vesk_json.c
    // here, and MissingFileIsAnError depends on that.
    home_.write("runtime/vesk_gen.c", "long __vesk_gen_of(void *p) { return p != 0; }\n");
    // The include gives this file a header dependency, which the cache test uses by changing the
    // header alone.
    home_.write("runtime/vesk_array.c",
                "#include \"vesk_array.h\"\nchar *__vesk_str_dup(const char *s) { return (char *)s; }\n");
    home_.write("runtime/vesk_array.h", "/* array */\n");
    home_.write("runtime/vesk_chan.c", "void *__vesk_chan_new(long n) { (void)n; return 0; }\n");
    home_.write("runtime/vesk_thread.c", "void *__vesk_thread_spawn(void *f) { return f; }\n");
    home_.write("runtime/vesk_tw.c", "int __vesk_ui_tw_kind(void) { return 1; }\n");
    home_.write("runtime/vesk_ui.c", "int __vesk_ui_create(void) { return 1; }\n");
    // The toolchain is looked up once, before any test body changes PATH.
    auto found = find_toolchain(probe_);
    ASSERT_TRUE(found.ok()) << found.error().text();
    tools_ = *found;
    options_.home = home_.path();
  }

  // Members are destroyed in reverse order, so env_ restores TMPDIR before the directory it points
  // to is removed.
  ScratchDir temp_, home_;
  ScopedEnv env_;
  ToolProbe probe_ = ToolProbe::from_environment();
  Toolchain tools_;
  RuntimeBuildOptions options_;
};

TEST_F(BuildRuntime, ThreadsAndChannelsGetPthreadEach) {
  auto built =
      build_runtime(tools_, "  call ptr @__vesk_thread_spawn(ptr %f)\n  call ptr @__vesk_chan_new(i64 1)\n", options_);
  ASSERT_TRUE(built.ok()) << built.error().text();
  // Each of the two files adds its own pthread, and the repeat is kept.
  EXPECT_EQ(built->libs, (std::vector<std::string>{"pthread", "pthread"}));
  ASSERT_EQ(built->objects.size(), 2u);
  // Objects follow table order, so the channel comes first although the text calls the thread
  // function first.
  EXPECT_NE(built->objects[0].find("__link_vesk_chan_"), std::string::npos);
  EXPECT_NE(built->objects[1].find("__link_vesk_thread_"), std::string::npos);
  for (const auto& object : built->objects) EXPECT_TRUE(std::filesystem::exists(object));
}

TEST_F(BuildRuntime, TemporaryObjectsGoWithTheResult) {
  {
    auto built = build_runtime(tools_, "  %s = call ptr @__vesk_str_dup(ptr %a)\n", options_);
    ASSERT_TRUE(built.ok()) << built.error().text();
    // __vesk_str_dup lives in the array file, which needs the gen file, hence two objects. With no
    // cache directory set, both are temporaries owned by the result and vanish at the end of this
    // block.
    EXPECT_EQ(built->objects.size(), 2u);
    EXPECT_EQ(temp_.list().size(), 2u);
  }
  EXPECT_TRUE(temp_.list().empty());
}

TEST_F(BuildRuntime, MissingFileIsAnError) {
  auto built = build_runtime(tools_, "  %j = call ptr @__vesk_json_parse(ptr %t)\n", options_);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().kind(), CompileError::Kind::Message);
  EXPECT_NE(built.error().text().find("runtime/vesk_json.c is missing from the language home"), std::string::npos)
      << built.error().text();
  // The message also carries the reason for the selection, so a user can see which call asked for
  // the file.
  EXPECT_NE(built.error().text().find("calls __vesk_json_parse"), std::string::npos);
  // A failed build must not leave objects behind either.
  EXPECT_TRUE(temp_.list().empty());
}

TEST_F(BuildRuntime, UiFileTakesItsOwnRoute) {
  // No pkg-config on the path: no toolkit flags, the fixed library lists.
  ScratchDir bin;
  // PATH now names an empty directory. The compiler was already located in SetUp, so only later
  // lookups come up empty.
  env_.set("PATH", bin.path()).set("VESK_UI", "gtk3");
  // The gtk4 build further down needs this second source; the gtk3 build takes vesk_ui.c from
  // SetUp.
  home_.write("runtime/vesk_ui4.c", "int __vesk_ui_create(void) { return 4; }\n");
  options_.table = unwritten_table();
  ScratchDir cache;
  options_.cache_dir = cache.path();
  auto built = build_runtime(tools_, "  call i32 @__vesk_ui_create()\n", options_);
  ASSERT_TRUE(built.ok()) << built.error().text();
  ASSERT_EQ(built->objects.size(), 2u);  // vesk_tw.c, then the UI runtime
  EXPECT_NE(built->objects[0].find("vesk_tw"), std::string::npos);
  // The hyphen matters: "vesk_ui-" does not match an object built from vesk_ui4.c.
  EXPECT_NE(built->objects[1].find("vesk_ui-"), std::string::npos) << built->objects[1];
  EXPECT_EQ(built->libs, (std::vector<std::string>{"gtk-3", "gdk-3", "pango-1.0", "cairo", "gdk_pixbuf-2.0",
                                                   "gobject-2.0", "glib-2.0"}));
  // Another backend is another source and another cache entry.
  env_.set("VESK_UI", "gtk4");
  auto gtk4 = build_runtime(tools_, "  call i32 @__vesk_ui_create()\n", options_);
  ASSERT_TRUE(gtk4.ok()) << gtk4.error().text();
  EXPECT_NE(gtk4->objects[1].find("vesk_ui4-"), std::string::npos) << gtk4->objects[1];
  EXPECT_NE(gtk4->objects[1], built->objects[1]);
  EXPECT_EQ(gtk4->libs, (std::vector<std::string>{"glib-2.0", "gobject-2.0", "gio-2.0", "pango-1.0", "gdk_pixbuf-2.0",
                                                  "dl", "pthread", "m"}));
}

TEST_F(BuildRuntime, CachedObjectsAreReusedAndFollowTheirHeaders) {
  ScratchDir cache;
  options_.cache_dir = cache.path();
  const std::string_view text = "  %s = call ptr @__vesk_str_dup(ptr %a)\n";
  auto first = build_runtime(tools_, text, options_);
  ASSERT_TRUE(first.ok()) << first.error().text();
  // Cached objects belong to the cache directory and must outlive the result, so none is listed as
  // a temporary.
  EXPECT_TRUE(first->temporaries.paths().empty());
  ASSERT_EQ(first->objects.size(), 2u);
  for (const auto& object : first->objects) EXPECT_TRUE(lies_under(object, cache.path())) << object;
  auto second = build_runtime(tools_, text, options_);
  ASSERT_TRUE(second.ok());
  // Unchanged inputs give the same keys and so the same paths.
  EXPECT_EQ(second->objects, first->objects);
  // Each object with its digest and its dependency list; no staged leftovers.
  EXPECT_EQ(cache.list().size(), 6u);
  // The header the array file includes is part of its key.
  home_.write("runtime/vesk_array.h", "/* array, changed */\n");
  auto third = build_runtime(tools_, text, options_);
  ASSERT_TRUE(third.ok());
  // The gen file does not include the header, so its entry stays; only the array object at index 1
  // moves to a new key.
  EXPECT_EQ(third->objects[0], first->objects[0]);
  EXPECT_NE(third->objects[1], first->objects[1]);
  // Another level is another object.
  options_.level = 0;
  auto fourth = build_runtime(tools_, text, options_);
  ASSERT_TRUE(fourth.ok());
  // Even the gen object changes, because the level goes into the key of every file.
  EXPECT_NE(fourth->objects[0], first->objects[0]);
  EXPECT_TRUE(temp_.list().empty());
}

TEST(ObjectCacheDir, FromTheEnvironment) {
  ScratchDir xdg, home;
  ScopedEnv env;
  // Set or removed explicitly, so the values of whoever runs the tests cannot decide the outcome.
  env.unset("VESK_NO_OBJ_CACHE").set("XDG_CACHE_HOME", xdg.path()).set("HOME", home.path());
  EXPECT_EQ(object_cache_dir(), xdg.path() + "/vesk/obj");
  // Asking for the path also creates the directory.
  EXPECT_TRUE(std::filesystem::is_directory(xdg.path() + "/vesk/obj"));
  env.set("XDG_CACHE_HOME", "");
  EXPECT_EQ(object_cache_dir(), home.path() + "/.cache/vesk/obj");
  env.set("VESK_NO_OBJ_CACHE", "");
  // HOME still names a usable directory, so the missing result comes from VESK_NO_OBJ_CACHE alone.
  EXPECT_EQ(object_cache_dir(), std::nullopt);
  env.unset("VESK_NO_OBJ_CACHE").unset("XDG_CACHE_HOME").unset("HOME");
  // With neither variable there is no place for a cache, and callers get no directory rather than
  // a guess.
  EXPECT_EQ(object_cache_dir(), std::nullopt);
}

// The length in front of the key text keeps the pairs apart: "ab" with "c" hashes from "2:abc" and
// "a" with "bc" from "1:abc", though both join to the same letters.
TEST(ObjectCache, KeyPieces) {
  // SHA-256 of "0:" (an empty key text's length) and nothing else.
  EXPECT_EQ(cache_key("", ""), "ba768b331fd86cec803be04e56ab2b3d4c0e98ef4ee4fcd4e72ad7cce61a1d1f");
  // The key text and the content never run into each other.
  EXPECT_NE(cache_key("ab", "c"), cache_key("a", "bc"));
  EXPECT_NE(cache_key("link|O2", "int x;"), cache_key("link|O3", "int x;"));
  EXPECT_EQ(debug_list({}), "[]");
  EXPECT_EQ(debug_list({"-fsanitize=address", "-g"}), "[\"-fsanitize=address\", \"-g\"]");
  EXPECT_TRUE(lies_under("/c/vesk/obj/x.o", "/c/vesk/obj/"));
  // A shared prefix is not enough; the directory name has to match as a whole component.
  EXPECT_FALSE(lies_under("/c/vesk/objx/x.o", "/c/vesk/obj"));
  EXPECT_FALSE(lies_under("/tmp/x.o", "/c/vesk/obj"));
}

TEST(ObjectCache, FailedCompileLeavesNothing) {
  ScratchDir cache, src, temp;
  ScopedEnv env;
  env.set("TMPDIR", temp.path());
  std::string source = src.write("bad.c", "int x(void) { return 1; }\n");
  // Writes part of an object before it fails, so there is something to clean up.
  auto failing = [](const std::string& object, const std::optional<std::string>&) -> Result<Unit, CompileError> {
    std::ofstream(object) << "half";
    return Err{CompileError::message("cc: falha a compilar bad.c")};
  };
  // One round stages its object for the cache, the other has no cache directory and uses TMPDIR.
  for (const std::optional<std::string>& dir :
       {std::optional<std::string>(cache.path()), std::optional<std::string>()}) {
    auto result = cached_compile(source, "link|O2", dir, false, failing);
    ASSERT_FALSE(result.ok());
    // The compiler's own message comes back unchanged.
    EXPECT_EQ(result.error().text(), "cc: falha a compilar bad.c");
  }
  EXPECT_TRUE(cache.list().empty());
  EXPECT_TRUE(temp.list().empty());
}

}  // namespace
}  // namespace vevez
