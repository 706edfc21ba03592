#pragma once
// The machine's LLVM and C tools: finding one consistent set of them, and the
// opt, llc, clang and cc runs that turn LLVM IR text into programs.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compile.h"
#include "support/result.h"

namespace vevez {

// The oldest LLVM whose IR text matches what the printer writes (opaque
// pointers); older tools reject it.
inline constexpr int kMinLlvmMajor = 17;

// What asking a tool for `--version` told.
struct ToolInfo {
  std::string path;          // where it was found; empty when it is not there
  std::optional<int> major;  // the LLVM major version its --version text names
  bool found() const { return !path.empty(); }
};

// Finds tools on a search path and asks each for its version at most once, so
// a build that needs clang, opt and llc several times runs each probe once.
// The caller owns it (one per process, or per request) and passes it on.
class ToolProbe {
 public:
  explicit ToolProbe(std::string search_path) : search_path_(std::move(search_path)) {}
  // PATH of the process, or the usual system directories when it is unset.
  static ToolProbe from_environment();

  // A bare name is looked up in the search path; a name holding '/' is taken as a path.
  const ToolInfo& probe(const std::string& name);
  // How many --version runs this probe has made.
  int runs() const { return runs_; }

 private:
  std::string search_path_;
  std::map<std::string, ToolInfo> seen_;
  int runs_ = 0;
};

struct Tool {
  std::string path;
  int major = 0;
};

// One consistent set of tools: opt, llc and clang++ are of the chosen clang's
// own LLVM version. Any of them may be missing; the runs that need a missing
// tool say so with what was found instead.
struct Toolchain {
  std::optional<Tool> clang;    // the newest clang 17 or later
  std::optional<Tool> clangxx;  // clang++ of the same version
  std::optional<Tool> opt;      // of clang's version; the newest 17+ when there is no clang
  std::optional<Tool> llc;
  // Per tool ("clang", "opt", "llc", "clang++") that is missing: what was seen
  // in its place, e.g. "clang 14 found at /usr/bin/clang, 17 or newer needed".
  std::map<std::string, std::string> seen;

  // "llc not found" followed by what was seen, for messages.
  std::string missing(std::string_view tool) const;
  // One line naming the chosen tools, for -v.
  std::string describe() const;
};

// Probes the candidates ("clang", "clang-20" down to "clang-17", likewise llc)
// and picks the newest 17 or later. Fails only when neither a clang nor an llc
// is usable, since then nothing can be built.
Result<Toolchain, CompileError> find_toolchain(ToolProbe& probe);

// A link argument as it reaches clang or cc: "-..." as it stands, anything
// else (a library name, the empty text included) as "-l<name>".
std::string link_argument(std::string_view arg);

// Runs opt over an .ll file in place. Level 0, or no opt: nothing runs.
Result<Unit, CompileError> run_opt(const Toolchain& tools, const std::string& ll_path, uint8_t level, bool verbose);

// opt, then llc into `output` with file type "obj" or "asm". The output
// appears only whole.
Result<Unit, CompileError> run_llc(const Toolchain& tools, const std::string& ll_path, const std::string& output,
                                   std::string_view file_type, uint8_t level, bool verbose);

// Everything one program link needs.
struct LinkJob {
  std::string ll_path;  // the main module's LLVM text; the caller owns and removes it
  std::string output;
  std::string module_name;  // names the fallback's temporary object
  uint8_t level = 2;
  std::vector<std::string> module_objects;  // imported modules and link sources
  std::vector<std::string> runtime_objects;
  std::vector<std::string> link_files;
  std::vector<std::string> link_args;
  std::vector<std::string> sanitize;  // sanitize_flags() of the request
  bool shared = false;
  bool verbose = false;
};

// The argument list of one clang run (without the clang itself), writing `output`.
std::vector<std::string> clang_link_arguments(const LinkJob& job, bool lto, const std::string& output);

struct ClangRun {
  bool ok = false;
  std::string errors;  // clang's standard error when it failed
};
// Requires tools.clang. An error only when clang could not be started.
Result<ClangRun, CompileError> run_clang(const Toolchain& tools, const LinkJob& job, bool lto,
                                         const std::string& output);

struct LinkOutcome {
  bool built = false;        // false: the caller falls back to llc and cc
  std::string clang_errors;  // why clang did not build it (empty without clang)
};
// opt, then clang (with LTO at -O3, retried without it). The output is staged
// and renamed into place only when clang succeeded.
Result<LinkOutcome, CompileError> link_with_clang(const Toolchain& tools, const LinkJob& job);

// cc over native objects; `shared` builds a shared object.
Result<Unit, CompileError> link_with_cc(const std::vector<std::string>& objects,
                                        const std::vector<std::string>& link_args, const std::string& output,
                                        bool shared, const std::vector<std::string>& sanitize, bool verbose);

// The whole link of a program: link_with_clang, and when it cannot build the
// program, llc into a temporary object and link_with_cc. Temporaries of its
// own are removed on every path; job.ll_path and the inputs are left alone.
Result<Unit, CompileError> link_program(const Toolchain& tools, const LinkJob& job);

// Compiles one C or C++ source to a position-independent native object. With
// clang it is the chosen clang (clang++ for C++); without it cc (c++). At -O3
// the object also carries LTO bitcode, so clang's LTO link and the cc
// fallback can both use it. With a `depfile` the compiler also writes there
// the make-style list of every file it read.
Result<Unit, CompileError> compile_c_source(const Toolchain& tools, const std::string& source,
                                            const std::string& object, uint8_t level, bool cpp,
                                            const std::vector<std::string>& sanitize, bool verbose,
                                            const std::optional<std::string>& depfile = std::nullopt);
// The compiler compile_c_source runs for this kind of source.
std::string c_compiler(const Toolchain& tools, bool cpp);

}  // namespace vevez
