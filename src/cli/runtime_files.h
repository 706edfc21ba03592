#pragma once
// The C runtime files of the language home: which functions each defines, the
// scan of a program's LLVM text that picks the files it calls, and their
// compile into objects to link.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/build_files.h"
#include "cli/compile.h"
#include "cli/toolchain.h"
#include "support/result.h"

namespace vevez {

struct RuntimeFile {
  std::string_view path;  // relative to the language home
  std::vector<std::string_view> names;
};
// The runtime files of the language home in link order, from the runtime
// table (src/ir/runtime_fns.def). It lists only files the home has: the
// runtimes of the libraries not written yet come with their files.
const std::vector<RuntimeFile>& runtime_files();

// A needed file that needs another one too.
struct RuntimeDependency {
  std::string_view needs;
  std::string_view pulls_in;
};
const std::vector<RuntimeDependency>& runtime_dependencies();

// The files and their dependencies that a selection reads: the language
// home's, or another table (the tests' routes of files the home lacks).
struct RuntimeTable {
  const std::vector<RuntimeFile>* files = &runtime_files();
  const std::vector<RuntimeDependency>* dependencies = &runtime_dependencies();
};

// A line that calls, invokes, loads or stores: only these select files, so a
// `declare` of a function that is never called links nothing.
bool is_call_site_line(std::string_view line);

struct SelectedRuntimeFile {
  std::string_view path;  // the table path
  std::string reason;     // "calls __vesk_x" or "needed by runtime/vesk_y.c"
};
// The files the text's call sites name, with their dependencies, in table order.
std::vector<SelectedRuntimeFile> select_runtime_files(std::string_view llvm_text, const RuntimeTable& table = {});

struct RuntimeObjects {
  std::vector<std::string> objects;  // to link, in table order
  std::vector<std::string> libs;     // library names without "-l"; may repeat
  // Objects compiled outside the object cache; removed when this is destroyed,
  // so it must live until the link is done.
  TempFiles temporaries;
};

struct RuntimeBuildOptions {
  std::filesystem::path home;  // the language home
  uint8_t level = 2;
  bool verbose = false;
  std::vector<std::string> sanitize;     // sanitize_flags() of the request
  std::optional<std::string> cache_dir;  // object_cache_dir(), or none
  RuntimeTable table;
};

// Selects the runtime files the text calls and compiles each to an object
// (the UI and desktop runtimes with their toolkits' flags, their libraries
// added after the rest). A
// selected file missing from the language home is an error: the link would
// otherwise fail later on symbols the user never wrote.
Result<RuntimeObjects, CompileError> build_runtime(const Toolchain& tools, std::string_view llvm_text,
                                                   const RuntimeBuildOptions& options);

// The object cache key text of an ordinary runtime file or C link source.
std::string c_source_cache_key(const Toolchain& tools, uint8_t level, bool cpp,
                               const std::vector<std::string>& sanitize);

}  // namespace vevez
