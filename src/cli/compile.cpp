#include "cli/compile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/color.h"
#include "cli/diag.h"
#include "parser/front_end.h"
#include "semantic/checker.h"
#include "support/check.h"
#include "support/utf8.h"

namespace vevez {
namespace {

std::string lossy(std::string_view bytes) {
  if (utf8::is_valid(bytes)) return std::string(bytes);
  std::vector<char32_t> chars = utf8::decode(bytes);
  return utf8::encode(chars.data(), chars.data() + chars.size());
}

void progress(const CompileOptions& options, std::string_view line) {
  if (!options.verbose) return;
  std::string text = "[vevez] ";
  text += line;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string_view emit_noun(EmitKind kind) {
  switch (kind) {
    case EmitKind::Executable: return "an executable";
    case EmitKind::LlvmIr: return "LLVM IR";
    case EmitKind::Assembly: return "assembly";
    case EmitKind::CheckOnly: return "nothing";
  }
  VEVEZ_UNREACHABLE("an emit kind outside the list");
}

}  // namespace

std::string CompileError::fmt() const {
  switch (kind_) {
    case Kind::Io:
    case Kind::Message: return error_label() + ": " + text_;
    case Kind::Lex:
    case Kind::Parse:
    case Kind::Check:
    case Kind::Ownership: {
      std::string out;
      for (size_t i = 0; i < diagnostics_.size(); ++i) {
        if (i > 0) out += '\n';
        out += diagnostics_[i];
      }
      return out;
    }
  }
  VEVEZ_UNREACHABLE("a compile error kind outside the list");
}

Result<std::string, CompileError> compile_file(const CompileOptions& options) {
  auto parsed = parse_file(options.source);
  if (!parsed) return Err{CompileError::io(std::move(parsed).error())};
  const std::string& source = parsed->text;

  const std::string file_name = lossy(options.source);
  progress(options, "compiling: " + options.source);

  // Lexical errors are reported instead of parse errors.
  if (!parsed->lex_errors.empty()) {
    return Err{CompileError::lex(lex_errors_to_diagnostics(parsed->lex_errors, file_name, source))};
  }

  // Parse errors end the request; each becomes one diagnostic.
  if (!parsed->parse_errors.empty()) {
    return Err{CompileError::parse(parse_errors_to_diagnostics(parsed->parse_errors, file_name, source))};
  }
  const Program& program = parsed->program;

  // Check. Errors end the request; warnings are printed, each as its rendered
  // diagnostic, and the request goes on. Imports resolve against the source's
  // directory, the current one for a bare file name.
  {
    const std::filesystem::path dir = std::filesystem::path(options.source).parent_path();
    CheckResult checked = check_program(program, CheckOptions{dir});
    if (!checked.errors.empty()) {
      return Err{CompileError::check(semantic_errors_to_diagnostics(checked.errors, file_name, source))};
    }
    for (const std::string& text : warnings_to_diagnostics(checked.warnings, file_name, source)) {
      std::fwrite(text.data(), 1, text.size(), stderr);
    }
  }

  if (options.emit == EmitKind::CheckOnly) return options.source;

  // Lowering, optimisation and the build arrive with code generation.
  return Err{CompileError::message("code generation is not built yet, so vevez cannot produce " +
                                   std::string(emit_noun(options.emit)) + "; `vevez check` works")};
}

std::string_view target_platform(const std::optional<std::string>& target) {
  if (target) return is_wasm_target(*target) ? "web" : "desktop";
  const char* env = std::getenv("VESK_TARGET");
  std::string_view value = env ? env : "";
  if (value == "mobile") return "mobile";
  if (value == "web") return "web";
  return "desktop";
}

bool is_wasm_target(std::string_view triple) { return triple == "wasm32" || triple.starts_with("wasm32-"); }

std::vector<std::string> sanitize_flags() {
  const char* env = std::getenv("VESK_SANITIZE");
  if (!env || !*env || !utf8::is_valid(env)) return {};
  return {std::string("-fsanitize=") + env, "-g"};
}

std::string module_name_of(std::string_view source) {
  return lossy(std::filesystem::path(source).stem().native());
}

std::string default_output_path(std::string_view source, std::string_view module_name) {
  std::filesystem::path path(source);
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string name(module_name);
  if (path.filename().native() == name) name += ".out";
  return (dir / name).native();
}

}  // namespace vevez
