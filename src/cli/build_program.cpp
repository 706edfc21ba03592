/*
 * Turns the main module's LLVM text into the output file by way of external tools. The text goes
 * to a temporary .ll file; an assembly request ends after one llc run, and other requests go on to
 * build the imported modules, then the runtime, and gather objects and flags into one LinkJob. A
 * native build hands that job to link_program, while a wasm build takes only its files and output
 * path. Each failure returns at once, and the local results that own temporary objects must stay
 * in scope until the link has ended.
 */
#include "cli/build_program.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/build_files.h"
#include "cli/imported_modules.h"
#include "cli/link_inputs.h"
#include "cli/object_cache.h"
#include "cli/output_guard.h"
#include "cli/runtime_files.h"
#include "cli/toolchain.h"
#include "cli/wasm_build.h"
#include "project/imports.h"
#include "support/file.h"
#include "support/text_list.h"

namespace vevez {
namespace {

// Adds the manifest's link inputs to the job's link arguments and files.
Result<Unit, CompileError> add_manifest_inputs(LinkJob& job, const LinkInputs& inputs) {
  // link_args mixes bare library names such as `stdc++` with whole flags such as `-Iinclude`, so a
  // library goes in here without `-l`.
  for (const std::string& lib : inputs.libs) append_unless_present(job.link_args, lib);
  for (const std::string& dir : inputs.include) job.link_args.push_back("-I" + dir);
  // Flags keep their order and their repeats: in `-framework A -framework B`, dropping the second
  // `-framework` would leave B as a stray word.
  for (const std::string& flag : inputs.flags) job.link_args.push_back(flag);
  if (!inputs.pkg_config.empty()) {
    auto flags = manifest_pkg_config(inputs.pkg_config);
    if (!flags) return Err{std::move(flags).error()};
    for (const std::string& flag : *flags) append_unless_present(job.link_args, flag);
  }
  // One C++ source in the list is enough to need the C++ standard library, even when no imported
  // module did.
  bool cpp = false;
  for (const std::string& object : inputs.objects) {
    if (is_cpp_source(object)) cpp = true;
  }
  if (cpp) append_unless_present(job.link_args, "stdc++");
  for (const std::string& object : inputs.objects) {
    // The error_code form does not throw; a path that cannot be examined counts as absent and gets
    // the same message.
    std::error_code ec;
    if (!std::filesystem::exists(object, ec)) {
      return Err{CompileError::message("vesk.toml lists `" + object +
                                       "` to link, and it is not there.\n  Build it first, or fix the path in "
                                       "[link] objects.")};
    }
    append_unless_present(job.link_files, object);
  }
  return Unit{};
}

}  // namespace

// Every emit kind except Assembly is treated as a link here, so the caller has to deal with
// CheckOnly and LlvmIr first, as compile_file and its emit step do.
Result<std::string, CompileError> build_from_llvm_text(const CompileOptions& options, std::string_view module_name,
                                                       const std::string& llvm_text, build::ModuleGraph& graph,
                                                       bool program_threads) {
  auto made = file::create_temp_files("vesk_" + std::string(module_name) + "_", {".ll"});
  if (!made) return Err{CompileError::from_io(made.error(), file::temp_dir())};
  // The path is handed over before the write, so a failed write or any later return still removes
  // the file.
  TempFiles temporaries;
  temporaries.add(made->front());
  const std::string ll_path = made->front();
  if (auto written = file::write(ll_path, llvm_text); !written) {
    return Err{CompileError::io(ll_path + ": " + written.error().message())};
  }
  report_progress(options, "IR written: " + ll_path);

  ToolProbe probe = ToolProbe::from_environment();
  auto tools = find_toolchain(probe);
  if (!tools) return Err{std::move(tools).error()};

  // Assembly covers the main module alone: the imported modules, the runtime and the manifest's
  // inputs are not touched.
  if (options.emit == EmitKind::Assembly) {
    const std::string out = output_path_of(options);
    auto ran = run_llc(*tools, ll_path, out, "asm", options.opt_level, options.verbose);
    if (!ran) return Err{std::move(ran).error()};
    return out;
  }

  // Read once from the environment, so the module objects, the runtime objects and the native link
  // all get the same flags.
  const std::vector<std::string> sanitize = sanitize_flags();
  const std::optional<std::string> cache_dir = object_cache_dir();
  const bool wasm = options.target && is_wasm_target(*options.target);

  // Imported modules become objects of their own, and the `link` items met on
  // the way native objects; a wasm module takes the items' files as they are,
  // so clang compiles the sources for wasm32.
  ImportBuildOptions import_options;
  import_options.level = options.opt_level;
  import_options.verbose = options.verbose;
  import_options.sanitize = sanitize;
  import_options.cache_dir = cache_dir;
  import_options.program_threads = program_threads;
  if (wasm) {
    // The wasm link always targets this triple, whatever wasm32 triple was named.
    import_options.target = "wasm32-unknown-unknown";
    import_options.prepare_links = false;
    import_options.tool_identity = "wasm|" + tool_identity(tools->clang ? tools->clang->path : std::string());
    // Both callbacks hold `tools` and `options` by reference, so import_options must not outlive
    // this call.
    import_options.compile = [&](const std::string& ll, const std::string& object) {
      return compile_wasm_object(*tools, ll, object, options.opt_level, options.verbose);
    };
  } else {
    import_options.target = options.target;
    // A tool that was not found is passed as an empty path, so the identity keeps its two parts
    // around the `|`.
    import_options.tool_identity = tool_identity(tools->opt ? tools->opt->path : std::string()) + "|" +
                                   tool_identity(tools->llc ? tools->llc->path : std::string());
    import_options.compile = [&](const std::string& ll, const std::string& object) {
      return run_llc(*tools, ll, object, "obj", options.opt_level, options.verbose);
    };
  }
  // Kept alive until the link is done: it owns the uncached objects.
  auto modules = build_imported_modules(*tools, graph, import_options);
  if (!modules) return Err{std::move(modules).error()};

  // This has to follow the module build: build_runtime is given the main text joined with the
  // modules' text. The newline between them keeps the last line of one from running into the first
  // line of the other.
  RuntimeBuildOptions runtime_options;
  runtime_options.home = home_dir();
  runtime_options.level = options.opt_level;
  runtime_options.verbose = options.verbose;
  runtime_options.sanitize = sanitize;
  runtime_options.cache_dir = cache_dir;
  // Kept alive until the link is done: it owns the uncached runtime objects.
  auto runtime = build_runtime(*tools, llvm_text + "\n" + modules->text, runtime_options);
  if (!runtime) return Err{std::move(runtime).error()};

  LinkJob job;
  job.ll_path = ll_path;
  job.module_name = std::string(module_name);
  job.level = options.opt_level;
  // Copied rather than moved, because the wasm branch below reads modules->objects again.
  job.module_objects = modules->objects;
  job.runtime_objects = runtime->objects;
  job.link_files = options.link_files;
  // Command-line libraries come first and keep their place. With `m` given there and `m`,
  // `pthread` needed by the runtime, the list becomes `m`, `pthread`.
  job.link_args = options.libs;
  for (const std::string& lib : runtime->libs) append_unless_present(job.link_args, lib);
  auto inputs = manifest_link_inputs(options.source, cache_dir);
  if (!inputs) return Err{std::move(inputs).error()};
  if (modules->cpp) append_unless_present(job.link_args, "stdc++");
  if (auto added = add_manifest_inputs(job, *inputs); !added) return Err{std::move(added).error()};
  job.sanitize = sanitize;
  job.shared = options.shared;
  job.verbose = options.verbose;
  job.output = output_path_of(options);
  // compile_file has already compared the output with the sources and the command-line files. This
  // check runs again because the manifest's objects are known only now, and it must come before
  // the link writes over one of them.
  if (auto fresh = check_output_not_input(job.output, job.link_files); !fresh) {
    return Err{CompileError::message(fresh.error())};
  }

  if (wasm) {
    // The module objects lead, then the job's files, then the modules' `link` files, each path
    // once. The job's link_args and the runtime objects are not passed to build_wasm.
    std::vector<std::string> files = modules->objects;
    for (const std::string& path : job.link_files) append_unless_present(files, path);
    for (const std::string& path : modules->link_sources) append_unless_present(files, path);
    auto built =
        build_wasm(*tools, runtime_options.home, ll_path, job.output, options.opt_level, files, options.verbose);
    if (!built) return Err{std::move(built).error()};
    return job.output;
  }
  // No target means a native link. A named target that gets this far is not wasm32, and the job
  // carries no target for link_program, so it is refused.
  if (options.target) {
    return Err{CompileError::message("não sei compilar para `" + *options.target +
                                     "`.\n  Conhecidos: wasm32-unknown-unknown")};
  }
  auto linked = link_program(*tools, job);
  if (!linked) return Err{std::move(linked).error()};
  return job.output;
}

}  // namespace vevez
