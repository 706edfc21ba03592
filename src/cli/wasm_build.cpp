/*
 * Drives clang to produce wasm32 output, either a linked module or a single object. Both builders
 * follow the same path: check that clang was found, reserve a staged file, let clang write to it,
 * and commit it to the requested path only once clang has succeeded. Every return before the
 * commit leaves the requested path unwritten by this code. Failures come back as CompileError
 * values, with clang's own diagnostics inside when it ran and reported an error.
 */
#include "cli/wasm_build.h"

#include <cstdio>

#include "cli/build_files.h"
#include "support/file.h"
#include "support/process.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid for callers.
const std::vector<std::string>& wasm_runtime_sources() {
  static const std::vector<std::string> sources{
      "runtime/vesk_wasm.c",    "runtime/vesk_wasm_host.c", "runtime/vesk_array.c",  "runtime/vesk_gen.c",
      "runtime/vesk_closure.c", "runtime/vesk_map.c",       "runtime/vesk_result.c", "runtime/vesk_enum.c",
      "runtime/vesk_json.c",    "runtime/vesk_bytes.c",
  };
  return sources;
}

std::vector<std::string> wasm_arguments(const fs::path& home, const std::string& ll_path, const std::string& output,
                                        uint8_t level, const std::vector<std::string>& link_files) {
  // There is no standard library or startup code for this target, hence -nostdlib, and --no-entry
  // because the linker would otherwise demand a _start function. -fno-builtin keeps clang from
  // treating functions with standard names as the library's own. The level is passed uncapped,
  // unlike for the native runtimes: 3 gives "-O3".
  std::vector<std::string> args{"--target=wasm32-unknown-unknown",
                                "-nostdlib",
                                "-fno-builtin",
                                "-O" + std::to_string(level),
                                "-I",
                                (home / "runtime" / "wasm").string(),
                                "-Wl,--no-entry",
                                "-Wl,--export-all",
                                "-o",
                                output,
                                ll_path};
  for (const std::string& source : wasm_runtime_sources()) {
    fs::path full = home / source;
    if (file::is_file(full)) args.push_back(full.string());
  }
  // Link files come last and are not checked for existence, so a wrong path shows up as an error
  // from clang.
  args.insert(args.end(), link_files.begin(), link_files.end());
  return args;
}

Result<Unit, CompileError> build_wasm(const Toolchain& tools, const fs::path& home, const std::string& ll_path,
                                      const std::string& output, uint8_t level,
                                      const std::vector<std::string>& link_files, bool verbose) {
  // Checked before anything is reserved, and needed because tools.clang is dereferenced below.
  if (!tools.clang) return Err{CompileError::message("compilar para wasm precisa do clang, e não o encontrei")};
  auto staged = StagedOutput::reserve(output, 0666);
  if (!staged) return Err{CompileError::io("cannot write " + output + ": " + staged.error().message())};
  process::Command command;
  command.argv = {tools.clang->path};
  // clang is given the staged path as its output, not `output`, so a failed link cannot leave a
  // partial module there.
  auto args = wasm_arguments(home, ll_path, staged->path(), level, link_files);
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  // Both streams are captured, and of the two only stderr is used, in the failure message.
  command.capture_stdout = true;
  command.capture_stderr = true;
  if (verbose) {
    std::string line = "[vevez] clang --target=wasm32-unknown-unknown … → " + output + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  auto ran = process::run(command);
  // This covers clang not running at all; an exit with an error is handled next, where its
  // diagnostics are available.
  if (!ran) return Err{CompileError::message("clang: " + ran.error())};
  if (!ran->status.success()) {
    return Err{CompileError::message("não consegui produzir o .wasm:\n" +
                                     std::string(trim_white_space(utf8::lossy(ran->err))))};
  }
  // The commit can fail on its own after a good build, and is reported as an I/O error naming the
  // requested path rather than the staged one.
  auto moved = staged->commit();
  if (!moved) return Err{CompileError::io("cannot write " + output + ": " + moved.error().message())};
  return Unit{};
}

// Takes no home and none of the link or include flags: with -c nothing is linked, and LLVM text
// goes through no preprocessor. The runtime sources are added later, by the link that uses the
// object.
Result<Unit, CompileError> compile_wasm_object(const Toolchain& tools, const std::string& ll_path,
                                               const std::string& object, uint8_t level, bool verbose) {
  if (!tools.clang) return Err{CompileError::message("compilar para wasm precisa do clang, e não o encontrei")};
  auto staged = StagedOutput::reserve(object, 0666);
  if (!staged) return Err{CompileError::io("cannot write " + object + ": " + staged.error().message())};
  process::Command command;
  command.argv = {
      tools.clang->path, "--target=wasm32-unknown-unknown", "-O" + std::to_string(level), "-c", ll_path, "-o",
      staged->path()};
  command.capture_stdout = true;
  command.capture_stderr = true;
  if (verbose) {
    std::string line = "[vevez] clang --target=wasm32-unknown-unknown -c " + ll_path + " → " + object + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  auto ran = process::run(command);
  if (!ran) return Err{CompileError::message("clang: " + ran.error())};
  if (!ran->status.success()) {
    return Err{CompileError::message("não consegui compilar " + ll_path + " para wasm:\n" +
                                     std::string(trim_white_space(utf8::lossy(ran->err))))};
  }
  // Must follow the status check, since committing earlier could replace a good object with the
  // remains of a failed compile.
  auto moved = staged->commit();
  if (!moved) return Err{CompileError::io("cannot write " + object + ": " + moved.error().message())};
  return Unit{};
}

}  // namespace vevez
