/*
 * Translates one page into a Vesk program and, on request, compiles and runs it. Arguments are
 * read first, then the output path is settled and compared with the input before anything is
 * written. The program is written only once translation has succeeded, and compilation reads it
 * back from that file. The path helpers decide which files get written, so they must never yield
 * the page itself.
 */
#include "cli/jsx_command.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/compile.h"
#include "cli/exit.h"
#include "cli/run.h"
#include "jsx/app_text.h"
#include "jsx/pages.h"
#include "support/file.h"
#include "support/process.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJsxHelp =
    "vevez jsx — desugar one VeskNative .vjsx page → pure Vesk (std:ui)\n"
    "\n"
    "  Not language core. Pipeline:\n"
    "    page.vjsx  --vevez jsx-->  page.vesk  --vevez compile-->  binary\n"
    "\n"
    "  vevez jsx <page.vjsx> [-o out.vesk] [--run]\n"
    "\n"
    "  The file's default export is the page; components it imports from other\n"
    "  .vjsx files come along. For an app with a layout and routes use\n"
    "  `vevez native build`. Syntax: docs/VESK_JSX.md\n"
    "\n"
    "  --run   desugar, compile -O1, and execute (needs a display)\n"
    "\n";

std::string absolute_normal(const std::string& path) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // A relative path is joined to the working directory as text; the file need not exist.
  std::string full = !path.empty() && path[0] == '/' ? path : cwd.string() + "/" + path;
  return jsx::normalize_path(full);
}

// Whether two paths name one file: the same device and inode when the
// second exists, else the same absolute, normalised path. Links count as
// the file they lead to.
bool names_same_file(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  // When the second path exists, the first must exist too and be the same file. Otherwise only the
  // paths can be compared, as for an output not yet written.
  if (::stat(b.c_str(), &sb) == 0)
    return ::stat(a.c_str(), &sa) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return absolute_normal(a) == absolute_normal(b);
}

std::string base_directory(const std::string& output) {
  fs::path out(output);
  // "page.vesk" gives an empty string, "out/page.vesk" gives "out", and an empty path gives ".".
  if (!out.has_parent_path()) return out.empty() || out.has_root_path() ? "." : "";
  if (out == out.root_path()) return ".";
  return out.parent_path().string();
}

}  // namespace

std::string jsx_output_path(std::string_view input) {
  fs::path in{std::string(input)};
  fs::path out = fs::path(in).replace_extension(".vesk");
  // "page.vjsx" becomes "page.vesk", while "page.vesk" would name itself and becomes
  // "page.vesk.gen.vesk".
  if (out.lexically_normal() == in.lexically_normal()) return std::string(input) + ".gen.vesk";
  return out.string();
}

std::string jsx_executable_path(const std::string& input, const std::string& output) {
  fs::path exe = fs::path(output).replace_extension();
  // "page.vesk" builds "page", but an output called "page" has no extension to lose and builds
  // "page.bin". The same suffix is used when the shortened name leads to the input, so the linker
  // cannot write over the page.
  if (exe.string() == output || names_same_file(exe.string(), input) || names_same_file(exe.string(), output)) {
    return output + ".bin";
  }
  return exe.string();
}

Result<int> jsx_command(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    std::fwrite(kJsxHelp.data(), 1, kJsxHelp.size(), stdout);
    return 0;
  }
  std::optional<std::string> input, output;
  bool run = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o") {
      if (i + 1 >= args.size()) return err(std::string("-o requires a path"));
      // The next argument is taken as the path whatever it looks like, and the loop skips it. A
      // later -o replaces an earlier one.
      output = args[++i];
    } else if (a == "--run") {
      run = true;
    } else if (a.starts_with("-")) {
      return err("unknown jsx arg: " + a);
    } else {
      input = a;
    }
  }
  if (!input) return err(std::string("missing .vjsx input file"));
  auto text = file::read(*input);
  if (!text) return err(*input + ": " + text.error().message());
  std::string out_path = output ? *output : jsx_output_path(*input);
  // The page is never written over, whatever path names it.
  if (names_same_file(out_path, *input)) return err("output " + out_path + " is the input page");

  auto program = jsx::translate_file(*input, *text, base_directory(out_path));
  if (!program) return err(std::move(program).error());
  jsx::print_warnings(std::cerr, *input, program->warnings);
  std::cerr.flush();
  // Comes after the translation has succeeded, so a page with errors leaves an existing output as
  // it was.
  auto written = file::replace(out_path, program->text);
  if (!written) return err("write " + out_path + ": " + written.error().message());
  std::string wrote = "wrote " + out_path + "\n";
  std::fwrite(wrote.data(), 1, wrote.size(), stdout);
  if (!run) return 0;

  CompileOptions options;
  options.source = out_path;
  options.output = jsx_executable_path(*input, out_path);
  options.opt_level = 1;
  options.emit = EmitKind::Executable;
  auto built = compile_file(options);
  if (!built) return err(built.error().fmt());
  process::Command command;
  command.argv = {program_path_for_run(*built)};
  // Both streams are flushed before the child starts, so the lines printed so far come ahead of
  // the program's own output.
  std::fflush(stdout);
  std::fflush(stderr);
  auto ran = process::run(command);
  if (!ran) return err(std::move(ran).error());
  return report_child_status(ran->status);
}

}  // namespace vevez
