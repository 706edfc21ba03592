#pragma once
// One compile request and the compile driver that carries it through the
// pipeline.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/result.h"

namespace vevez {

enum class EmitKind : uint8_t {
  Executable,  // an executable, a shared library with `shared`, or a wasm module
  LlvmIr,      // a .ll file
  Assembly,    // a .s file
  CheckOnly,   // nothing written
};

// Takes what a request built and no longer needs: its module graph, with the
// syntax trees and IR modules. A driver that exits after the request can hold them until then and
// never free them: freeing a large module node by node is a good share of the
// run, while the end of the process returns the memory at once. Without a
// taker they are freed as usual.
using KeepUntilExit = std::function<void(std::shared_ptr<void>)>;

// How many errors of one file are shown before the rest are only counted.
inline constexpr uint32_t kDefaultErrorLimit = 100;

struct CompileOptions {
  std::string source;
  std::vector<std::string> link_files;
  std::vector<std::string> libs;
  std::optional<std::string> output;
  std::optional<std::string> target;
  bool verbose = false;
  bool keep_aliased = false;
  bool test_mode = false;
  bool shared = false;
  EmitKind emit = EmitKind::Executable;
  uint8_t opt_level = 2;
  uint32_t error_limit = kDefaultErrorLimit;  // 0: every error is shown
  KeepUntilExit keep_until_exit;
};

class CompileError {
 public:
  enum class Kind : uint8_t { Io, Lex, Parse, Check, Ownership, Message };

  static CompileError io(std::string text) { return {Kind::Io, std::move(text), {}}; }
  // An I/O error names its file: "<path>: <the system's text>".
  static CompileError from_io(const std::error_code& error, std::string_view path) {
    return io(std::string(path) + ": " + error.message());
  }
  static CompileError lex(std::vector<std::string> diagnostics) { return {Kind::Lex, {}, std::move(diagnostics)}; }
  static CompileError parse(std::vector<std::string> diagnostics) { return {Kind::Parse, {}, std::move(diagnostics)}; }
  static CompileError check(std::vector<std::string> diagnostics) { return {Kind::Check, {}, std::move(diagnostics)}; }
  static CompileError ownership(std::vector<std::string> diagnostics) {
    return {Kind::Ownership, {}, std::move(diagnostics)};
  }
  static CompileError message(std::string text) { return {Kind::Message, std::move(text), {}}; }
  // Lex, Parse, Check or Ownership whose diagnostics went to the caller's sink
  // as they were rendered; it holds none of them.
  static CompileError reported(Kind kind) {
    CompileError e{kind, {}, {}};
    e.reported_ = true;
    return e;
  }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }                             // Io, Message
  const std::vector<std::string>& diagnostics() const { return diagnostics_; }  // the others
  bool was_reported() const { return reported_; }

  // What callers print: the rendered diagnostics joined by line feeds, or
  // "error: <text>" for Io and Message.
  std::string fmt() const;

 private:
  CompileError(Kind kind, std::string text, std::vector<std::string> diagnostics)
      : kind_(kind), text_(std::move(text)), diagnostics_(std::move(diagnostics)) {}

  Kind kind_;
  std::string text_;
  std::vector<std::string> diagnostics_;
  bool reported_ = false;
};

// Takes each rendered diagnostic of a failed request (without the blank line
// that separates them) as soon as it is rendered.
using DiagnosticOut = std::function<void(std::string)>;

// Returns the path it produced (the source path for CheckOnly). The error's
// diagnostics go to `out` one at a time, and the error is then reported().
Result<std::string, CompileError> compile_file(const CompileOptions& options, const DiagnosticOut& out);
// The same, the diagnostics collected in the error.
Result<std::string, CompileError> compile_file(const CompileOptions& options);

// The platform word given to the lowering: "web" for a wasm32 target, else
// "desktop"; without a target VESK_TARGET may ask for "mobile" or "web".
std::string_view target_platform(const std::optional<std::string>& target);
bool is_wasm_target(std::string_view triple);
// "-fsanitize=<VESK_SANITIZE>" and "-g" when the variable is set and not empty.
std::vector<std::string> sanitize_flags();

// "[vevez] <line>" on standard error when the request is verbose.
void report_progress(const CompileOptions& options, std::string_view line);

// The file stem of the source path, invalid UTF-8 replaced; empty without one.
std::string module_name_of(std::string_view source);

// Where an executable goes without -o: the source's directory joined with the
// module name ("hello.vesk" gives "./hello", "src/hello.vesk" "src/hello"). A
// source without an extension would be its own output and be overwritten by
// the build, so it gets "<name>.out" instead.
std::string default_output_path(std::string_view source, std::string_view module_name);
// Where the request writes: `output` when given, else the source with the
// extension "ll" or "s", or default_output_path for a program.
std::string output_path_of(const CompileOptions& options);

}  // namespace vevez
