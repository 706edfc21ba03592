/*
 * Turns the command line into a DriverArgs in one left-to-right pass, then maps that onto the
 * CompileOptions a compile takes. parse_driver_args tries each argument against a fixed order of
 * tests, and the first match consumes it, along with the next argument when the option needs a
 * separate value. The small parsers above it report bad input as nullopt, which the loop turns
 * into error text. Nothing here prints or opens a file. compile_options_from runs on the finished
 * result, since --emit and the mode may come in either order.
 */
#include "cli/options.h"

#include <string_view>

#include "cli/explain.h"
#include "support/check.h"

namespace vevez {
namespace {

std::optional<DriverMode::Kind> mode_word(std::string_view a) {
  if (a == "compile") return DriverMode::Compile;
  if (a == "run") return DriverMode::Run;
  if (a == "check") return DriverMode::Check;
  if (a == "emit-ir") return DriverMode::EmitIr;
  if (a == "fmt") return DriverMode::Fmt;
  if (a == "explain") return DriverMode::Explain;
  return std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "-O<digits>": the level, at most 3; nullopt when the digits are no number of 0 to 255.
std::optional<uint8_t> parse_level(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after every digit, so a long run of digits cannot wrap round to a small value: "256"
    // is refused, while "7" passes and is lowered to 3 below.
    if (value > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(value > 3 ? 3 : value);
}

// A decimal count of at most 9 digits.
std::optional<uint32_t> parse_count(std::string_view digits) {
  // Nine digits reach 999999999 at most, which fits in 32 bits, so the loop needs no overflow
  // check. Empty text, as from "--error-limit=", is refused here too.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// An option spelled "<name> <value>" or "<name>=<value>": nullopt when `a` is
// neither; otherwise its value, nullopt inside when the value is missing. A
// separate value is taken from the arguments (`i` moves past it).
std::optional<std::optional<std::string>> valued_option(const std::vector<std::string>& args, size_t& i,
                                                        std::string_view name) {
  const std::string& a = args[i];
  if (a == name) {
    // The inner optional is spelled out because a bare nullopt would mean "not this option", and
    // the caller would go on to its other tests.
    if (i + 1 >= args.size()) return std::optional<std::string>();
    return std::optional<std::string>(args[++i]);
  }
  // The '=' must follow the name directly, so "--colors" does not match "--color". "--color=" does
  // match and gives an empty value, which is not the same as a missing one.
  if (a.size() > name.size() && a.starts_with(name) && a[name.size()] == '=') {
    return std::optional<std::string>(a.substr(name.size() + 1));
  }
  return std::nullopt;
}

}  // namespace

EmitKind emit_kind_of(const DriverMode& mode) {
  switch (mode.kind) {
    case DriverMode::Compile:
    case DriverMode::Run: return EmitKind::Executable;
    case DriverMode::Check: return EmitKind::CheckOnly;
    case DriverMode::EmitIr: return EmitKind::LlvmIr;
    case DriverMode::Fmt:
    case DriverMode::Explain: return EmitKind::CheckOnly;
  }
  VEVEZ_UNREACHABLE("a driver mode outside the list");
}

Result<OptionLoopResult> parse_driver_args(const std::vector<std::string>& args) {
  OptionLoopResult result;
  DriverArgs& d = result.args;
  bool mode_set = false;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_next = i + 1 < args.size();

    // After "--" every argument is a file name, whatever it looks like.
    if (options_ended) {
      if (d.mode.kind == DriverMode::Explain) continue;
      if (a.ends_with(".vesk")) d.vesk_sources.push_back(a);
      if (d.source && !a.ends_with(".vesk")) return err("unexpected argument: " + a);
      d.source = a;
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }

    // Flags and mode words.
    if (a == "-v" || a == "--verbose") {
      d.verbose = true;
      continue;
    }
    if (auto value = valued_option(args, i, "--color")) {
      if (!*value) return err("'--color' requires auto|always|never");
      auto choice = parse_color_choice(**value);
      if (!choice) return err(choice.error());
      result.color = *choice;
      continue;
    }
    // Only the first mode word counts. In "run check" the second word falls through to the tests
    // below and becomes the source path.
    if (auto mode = mode_word(a); mode && !mode_set) {
      mode_set = true;
      d.mode.kind = *mode;
      if (*mode == DriverMode::Explain) {
        if (!has_next) return err("usage: vevez explain E0xxx");
        // The code is taken here, so it must directly follow the mode word; later operands are
        // ignored in this mode.
        d.mode.code = normalise_explain_code(args[++i]);
      }
      continue;
    }
    if (a == "--write") {
      d.write = true;
      continue;
    }

    // Options with an exact spelling; their value is the next argument,
    //    whatever it looks like.
    if (a == "-o") {
      if (!has_next) return err("'-o' requires an argument");
      d.output = args[++i];
      continue;
    }
    if (a == "--shared") {
      d.shared = true;
      continue;
    }
    if (a == "--target") {
      if (!has_next) return err("'--target' requires a triple, e.g. wasm32-unknown-unknown");
      d.target = args[++i];
      continue;
    }
    if (a == "--link") {
      if (!has_next) return err("'--link' requires a path argument");
      d.link_files.push_back(args[++i]);
      continue;
    }
    if (a == "--keep-aliased") {
      d.keep_aliased = true;
      continue;
    }
    if (auto value = valued_option(args, i, "--error-limit")) {
      if (!*value) return err("'--error-limit' requires a number (0 shows every error)");
      auto limit = parse_count(**value);
      if (!limit) return err("invalid --error-limit value: " + **value + " (use a number; 0 shows every error)");
      d.error_limit = *limit;
      continue;
    }

    // Options with a prefix.
    if (a.size() > 2 && a.starts_with("-l")) {
      d.libs.push_back(a.substr(2));
      continue;
    }
    if (a.size() > 2 && a.starts_with("-O") && is_digit(a[2])) {
      auto level = parse_level(std::string_view(a).substr(2));
      if (!level) return err("invalid optimisation level: " + a);
      d.opt_level = *level;
      continue;
    }
    if (a == "--emit=ir") {
      d.emit = EmitKind::LlvmIr;
      continue;
    }
    if (a == "--emit=asm") {
      d.emit = EmitKind::Assembly;
      continue;
    }

    // Sources and everything else.
    if (a.ends_with(".vesk")) {
      d.source = a;
      d.vesk_sources.push_back(a);
      continue;
    }
    if (a.starts_with("-")) return err("unknown argument: " + a);
    if (d.mode.kind == DriverMode::Explain) continue;
    if (!d.source) {
      d.source = a;
      continue;
    }
    return err("unexpected argument: " + a);
  }
  // A compile takes one source: a second one would be silently left out.
  if (d.mode.kind != DriverMode::Fmt && d.mode.kind != DriverMode::Explain && d.vesk_sources.size() > 1) {
    return err("more than one source file: " + d.vesk_sources[0] + " and " + d.vesk_sources[1] +
               "\n  A compile takes one file; the modules it imports are found from it.");
  }
  return result;
}

CompileOptions compile_options_from(const DriverArgs& args) {
  CompileOptions o;
  // A missing source becomes an empty path, so a caller that must tell the two apart has to test
  // args.source first.
  o.source = args.source.value_or("");
  o.link_files = args.link_files;
  o.libs = args.libs;
  o.output = args.output;
  o.target = args.target;
  o.verbose = args.verbose;
  o.keep_aliased = args.keep_aliased;
  o.shared = args.shared;
  // An explicit --emit wins over the mode: "check --emit=asm" asks for assembly. Compile and Run
  // both give Executable, so the options alone do not say whether to run the result.
  o.emit = args.emit.value_or(emit_kind_of(args.mode));
  o.opt_level = args.opt_level;
  o.error_limit = args.error_limit;
  return o;
}

}  // namespace vevez
