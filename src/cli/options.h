#pragma once
// The driver's option loop: modes, options and the source path.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/color.h"
#include "cli/compile.h"
#include "support/result.h"

namespace vevez {

struct DriverMode {
  enum Kind : uint8_t { Compile, Run, Check, EmitIr, Fmt, Explain };
  Kind kind = Compile;
  std::string code;  // Explain only: the code, normalised
};

// What a mode produces when no --emit= option says otherwise.
EmitKind emit_kind_of(const DriverMode& mode);

struct DriverArgs {
  std::vector<std::string> link_files;
  std::vector<std::string> libs;
  std::optional<std::string> source;
  // Every ".vesk" argument in order: a compile takes the last, `fmt` formats all.
  std::vector<std::string> vesk_sources;
  std::optional<std::string> output;
  std::optional<std::string> target;
  DriverMode mode;
  bool keep_aliased = false;
  bool verbose = false;
  bool write = false;
  bool shared = false;
  std::optional<EmitKind> emit;  // from --emit=ir / --emit=asm
  uint8_t opt_level = 2;
  uint32_t error_limit = kDefaultErrorLimit;  // --error-limit; 0 shows every error
};

struct OptionLoopResult {
  DriverArgs args;
  std::optional<ColorChoice> color;  // stored by main once the loop is done
};

// Reads every argument in order; the first problem is the error text (without
// the "vevez: error: " frame). "--" ends the options: every later argument is
// a file name. Two .vesk sources are an error except for `fmt`.
Result<OptionLoopResult> parse_driver_args(const std::vector<std::string>& args);

// The request the modes hand to compile_file.
CompileOptions compile_options_from(const DriverArgs& args);

}  // namespace vevez
