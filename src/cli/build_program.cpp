#include "cli/build_program.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/build_files.h"
#include "cli/object_cache.h"
#include "cli/runtime_files.h"
#include "cli/toolchain.h"
#include "semantic/imports.h"
#include "support/file.h"

namespace vevez {
namespace {

void progress(const CompileOptions& options, const std::string& line) {
  if (!options.verbose) return;
  std::string text = "[vevez] " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void append_unless_present(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The source path with its extension replaced (or added).
std::string with_extension(const std::string& source, const char* extension) {
  return std::filesystem::path(source).replace_extension(extension).native();
}

}  // namespace

Result<std::string, CompileError> build_from_llvm_text(const CompileOptions& options, std::string_view module_name,
                                                       const std::string& llvm_text) {
  auto made = file::create_temp_files("vesk_" + std::string(module_name) + "_", {".ll"});
  if (!made) return Err{CompileError::from_io(made.error())};
  TempFiles temporaries;
  temporaries.add(made->front());
  const std::string ll_path = made->front();
  if (auto written = file::write(ll_path, llvm_text); !written) {
    return Err{CompileError::io(ll_path + ": " + written.error().message())};
  }
  progress(options, "IR written: " + ll_path);

  ToolProbe probe = ToolProbe::from_environment();
  auto tools = find_toolchain(probe);
  if (!tools) return Err{std::move(tools).error()};

  if (options.emit == EmitKind::Assembly) {
    const std::string out = options.output ? *options.output : with_extension(options.source, ".s");
    auto ran = run_llc(*tools, ll_path, out, "asm", options.opt_level, options.verbose);
    if (!ran) return Err{std::move(ran).error()};
    return out;
  }

  const std::vector<std::string> sanitize = sanitize_flags();
  RuntimeBuildOptions runtime_options;
  runtime_options.home = home_dir();
  runtime_options.level = options.opt_level;
  runtime_options.verbose = options.verbose;
  runtime_options.sanitize = sanitize;
  runtime_options.cache_dir = object_cache_dir();
  // Kept alive until the link is done: it owns the uncached runtime objects.
  auto runtime = build_runtime(*tools, llvm_text + "\n", runtime_options);
  if (!runtime) return Err{std::move(runtime).error()};

  LinkJob job;
  job.ll_path = ll_path;
  job.module_name = std::string(module_name);
  job.level = options.opt_level;
  job.runtime_objects = runtime->objects;
  job.link_files = options.link_files;
  job.link_args = options.libs;
  for (const std::string& lib : runtime->libs) append_unless_present(job.link_args, lib);
  job.sanitize = sanitize;
  job.shared = options.shared;
  job.verbose = options.verbose;
  job.output = options.output ? *options.output : default_output_path(options.source, module_name);

  if (options.target) {
    if (is_wasm_target(*options.target)) {
      return Err{CompileError::message("the wasm32 target is not available yet")};
    }
    return Err{CompileError::message("não sei compilar para `" + *options.target +
                                     "`.\n  Conhecidos: wasm32-unknown-unknown")};
  }
  auto linked = link_program(*tools, job);
  if (!linked) return Err{std::move(linked).error()};
  return job.output;
}

}  // namespace vevez
