/*
 * Scans a program's LLVM text for the runtime symbols it uses, picks the C files that define them
 * together with the files those need, and compiles each into an object to link. build_runtime
 * drives this: select_runtime_files gives the picks in table order, and a walk over the same table
 * sends each pick to the toolkit build or to the ordinary C compile. Both go through
 * cached_compile, under keys made from the compiler, the level and the sanitizers. The first
 * missing file or failed compile ends the build.
 */
#include "cli/runtime_files.h"

#include <cstdio>

#include "cli/object_cache.h"
#include "cli/ui_runtime.h"
#include "support/check.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

void progress(bool verbose, const std::string& line) {
  if (!verbose) return;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Decides between the two compile paths of build_runtime. It looks for a part of the path, so a
// directory in front of the file name does not matter.
bool is_routed(std::string_view path) { return contains(path, "vesk_desk") || contains(path, "vesk_ui"); }

bool needs_pthread(std::string_view path) {
  return contains(path, "vesk_thread") || contains(path, "vesk_chan") || contains(path, "vesk_ws");
}

// The UI runtime (the GTK 4 source when that backend is chosen) or the
// desktop runtime, compiled with its toolkit's flags under its own tag.
Result<CachedObject, CompileError> compile_native_runtime(const Toolchain& tools, const RuntimeBuildOptions& options,
                                                          const std::string& full, bool ui) {
  // The variables start out set for the desktop runtime. The ui branch replaces the runtime kind
  // and the tag together, so that an object is not cached under the tag of another toolkit.
  std::string compiler = c_compiler(tools, false);
  NativeRuntime which = NativeRuntime::Desktop;
  std::string source = full;
  std::string tag = desk_cache_tag(options.level, compiler, options.sanitize);
  if (ui) {
    bool gtk4 = detect_ui_backend();
    progress(options.verbose, std::string("[vevez] UI backend: ") + ui_backend_label(gtk4) + "\n");
    which = gtk4 ? NativeRuntime::UiGtk4 : NativeRuntime::UiGtk3;
    // With GTK 4 the table's file only signals that the UI is needed; the source compiled is this
    // one from the same language home.
    if (gtk4) source = (options.home / "runtime/vesk_ui4.c").string();
    tag = ui_cache_tag(gtk4, options.level, compiler, options.sanitize);
  }
  return cached_compile(source, tag, options.cache_dir, options.verbose,
                        [&](const std::string& out, const std::optional<std::string>& depfile) {
                          return build_native_runtime(which, compiler, source, out, options.level, options.verbose,
                                                      depfile);
                        });
}

}  // namespace

bool is_call_site_line(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '\v' ||
                                 line[start] == '\f' || line[start] == '\r')) {
    ++start;
  }
  line.remove_prefix(start);
  // With the indent gone, `call void @f()` matches at its start and `%1 = call i32 @f()` through
  // the inner " call ", while `declare i32 @f()` matches nothing. Loads and stores count because
  // the table also lists runtime data, which a program reads and writes without a call.
  return line.starts_with("call ") || contains(line, " call ") || line.starts_with("invoke ") ||
         contains(line, "load ") || contains(line, "store ");
}

std::vector<SelectedRuntimeFile> select_runtime_files(std::string_view llvm_text, const RuntimeTable& runtime) {
  // 1. Only call-site lines count; gathered once, so each needle is one search.
  std::string sites;
  std::string_view rest = llvm_text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line may lack a newline; then exactly the remaining size is removed, as
    // remove_prefix must not go past the end.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (is_call_site_line(line)) {
      sites += line;
      sites += '\n';
    }
  }
  const auto& table = *runtime.files;
  // An empty reason means that the row is not selected. Both steps below mark a row by filling in
  // its reason, which build_runtime shows if the file is missing.
  std::vector<std::string> reasons(table.size());
  std::string needle;
  for (size_t row = 0; row < table.size(); ++row) {
    for (std::string_view name : table[row].names) {
      // The "@" ties the search to the start of a global symbol, so a name is not found in the
      // middle of a longer one. The first name found is enough to select the row.
      needle.assign(1, '@');
      needle.append(name);
      if (contains(sites, needle)) {
        reasons[row].assign("calls ").append(name);
        break;
      }
    }
  }
  // 2. Dependencies, until a pass adds nothing.
  auto row_of = [&](std::string_view path) {
    for (size_t row = 0; row < table.size(); ++row) {
      if (table[row].path == path) return row;
    }
    VEVEZ_UNREACHABLE("a runtime dependency names a file outside the table");
  };
  // Repeats because the pairs may come in any order. Take B needs C listed before A needs B, with
  // only A called: the first pass adds B, the second adds C, and the third adds nothing and ends
  // the loop. A row is filled at most once, so even a cycle of dependencies comes to an end.
  for (bool added = true; added;) {
    added = false;
    for (const auto& pair : *runtime.dependencies) {
      size_t from = row_of(pair.needs), to = row_of(pair.pulls_in);
      if (!reasons[from].empty() && reasons[to].empty()) {
        reasons[to].assign("needed by ").append(pair.needs);
        added = true;
      }
    }
  }
  std::vector<SelectedRuntimeFile> selected;
  // Walking the table again puts the picks in table order, whatever order they were found in.
  // build_runtime relies on that.
  for (size_t row = 0; row < table.size(); ++row) {
    if (!reasons[row].empty()) selected.push_back({table[row].path, std::move(reasons[row])});
  }
  return selected;
}

std::string c_source_cache_key(const Toolchain& tools, uint8_t level, bool cpp,
                               const std::vector<std::string>& sanitize) {
  std::string compiler = c_compiler(tools, cpp);
  const auto& tool = cpp ? tools.clangxx : tools.clang;
  // The compiler's identity and the argument scheme join the key: an
  // upgraded compiler behind the same name, or objects made with other flags,
  // are not reused.
  std::string version = tool ? std::to_string(tool->major) : "system";
  return "link|O" + std::to_string(level) + "|cpp" + (cpp ? "true" : "false") + "|" + compiler + "|" +
         debug_list(sanitize) + "|" + version + "|" + tool_identity(tool ? tool->path : std::string()) +
         "|pic,fat-lto,md";
}

Result<RuntimeObjects, CompileError> build_runtime(const Toolchain& tools, std::string_view llvm_text,
                                                   const RuntimeBuildOptions& options) {
  std::vector<SelectedRuntimeFile> selected = select_runtime_files(llvm_text, options.table);
  RuntimeObjects result;
  std::string key = c_source_cache_key(tools, options.level, false, options.sanitize);
  // Index of the next pick not yet met in the table. Both lists have the same order, so one
  // comparison per row is enough: with rows a, b, c and picks b, c, row a is skipped, b moves this
  // to 1 and c to 2.
  size_t next = 0;
  bool ui_present = false, desk_present = false;
  for (const auto& row : *options.table.files) {
    if (next == selected.size() || selected[next].path != row.path) {
      progress(options.verbose, "[vevez] runtime skip (unused): " + std::string(row.path) + "\n");
      continue;
    }
    const SelectedRuntimeFile& file = selected[next++];
    std::string full = (options.home / std::string(row.path)).string();
    std::error_code ec;
    // The error_code overload does not throw: a path that cannot be examined gives false and is
    // reported like a missing file.
    if (!fs::is_regular_file(full, ec)) {
      return Err{CompileError::message("runtime file " + full + " is missing from the language home " +
                                       options.home.string() + " (the program " + file.reason +
                                       ").\n  Reinstall vevez, or set VESK_HOME to a complete language home.")};
    }
    progress(options.verbose, "[vevez] runtime link: " + std::string(row.path) + "\n");
    if (needs_pthread(row.path)) result.libs.push_back("pthread");
    if (is_routed(row.path)) {
      bool ui = contains(row.path, "vesk_ui");
      auto object = compile_native_runtime(tools, options, full, ui);
      if (!object) return Err{std::move(object).error()};
      (ui ? ui_present : desk_present) = true;
      result.objects.push_back(object->path);
      // Recorded right after the compile, so that if a later file fails, the early return destroys
      // `result` and removes the objects made so far.
      if (object->temporary) result.temporaries.add(object->path);
      continue;
    }
    auto object = cached_compile(full, key, options.cache_dir, options.verbose,
                                 [&](const std::string& out, const std::optional<std::string>& depfile) {
                                   return compile_c_source(tools, full, out, options.level, false, options.sanitize,
                                                           options.verbose, depfile);
                                 });
    if (!object) return Err{std::move(object).error()};
    result.objects.push_back(object->path);
    if (object->temporary) result.temporaries.add(object->path);
  }
  // Called once after the loop, when both flags are final, so the toolkit libraries follow any
  // pthread entries.
  add_native_runtime_libs(ui_present, desk_present, options.verbose, result.libs);
  return result;
}

}  // namespace vevez
