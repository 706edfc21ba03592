/*
 * Compiles the UI and desktop C runtimes and works out which libraries the final link needs for
 * them. Compile flags and library names both come from running pkg-config through one helper that
 * turns every failure into nullopt; flags then fall back to an empty list and libraries to fixed
 * names. The compile route takes the runtime kind from its caller, while the library route runs
 * the backend probe itself, so the object compiled for the UI must match what that probe answers.
 * Nothing is cached between calls: each query starts the tool again.
 */
#include "cli/ui_runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/object_cache.h"
#include "support/process.h"
#include "support/utf8.h"

namespace vevez {
namespace {

// Only the libraries around GTK 4 are listed, since GTK 4 itself is opened at run time and needs
// no package at build time.
constexpr std::string_view kGtk4Packages = "glib-2.0 gobject-2.0 gio-2.0 pango gdk-pixbuf-2.0";
constexpr std::string_view kGtk3Packages = "gtk+-3.0";
constexpr std::string_view kDeskCompilePackages = "glib-2.0 gio-2.0";
constexpr std::string_view kDeskLinkPackages = "glib-2.0 gobject-2.0 gio-2.0";

// Splits on runs of white space and never yields an empty word: for "-lgio-2.0  -lglib-2.0\n" the
// last pass skips the newline, finds start at the end of the text and adds nothing. The casts to
// unsigned char are required because isspace is undefined for negative char values.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// A tool's standard output when it started and succeeded.
std::optional<std::string> tool_output(std::vector<std::string> argv, bool need_success) {
  process::Command command;
  command.argv = std::move(argv);
  // Capturing stderr as well keeps the tool's complaints off the user's terminal, as a missing
  // package is an expected case here.
  command.capture_stdout = command.capture_stderr = true;
  auto ran = process::run(command);
  // Without need_success a nonzero exit still yields whatever was printed; a tool that could not
  // be started gives nullopt either way.
  if (!ran || (need_success && !ran->status.success())) return std::nullopt;
  return utf8::lossy(ran->out);
}

// Each package becomes an argument of its own. pkg-config fails the whole query when one package
// is unknown, so the result covers all of them or is nullopt.
std::optional<std::vector<std::string>> pkg_config(std::string_view flag, std::string_view packages) {
  std::vector<std::string> argv{"pkg-config", std::string(flag)};
  for (std::string& p : words(packages)) argv.push_back(std::move(p));
  auto out = tool_output(std::move(argv), true);
  if (!out) return std::nullopt;
  return words(*out);
}

std::string_view packages_of(NativeRuntime which) {
  switch (which) {
    case NativeRuntime::UiGtk4: return kGtk4Packages;
    case NativeRuntime::UiGtk3: return kGtk3Packages;
    case NativeRuntime::Desktop: return kDeskCompilePackages;
  }
  return {};
}

// Keeps the order of `libs` and adds only unseen names at the end. With the fixed GTK 3 list and
// the fixed desktop list, glib-2.0 and gobject-2.0 are found already and just gio-2.0 is added.
void append_new(std::vector<std::string>& libs, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (std::find(libs.begin(), libs.end(), name) == libs.end()) libs.push_back(name);
  }
}

}  // namespace

bool detect_ui_backend(const UiProbe& probe) {
  // An exact match skips the probing altogether; any other value, the empty one included, falls
  // through to it.
  if (const char* choice = std::getenv("VESK_UI")) {
    if (std::string_view(choice) == "gtk3") return false;
    if (std::string_view(choice) == "gtk4") return true;
  }
  for (const std::string& dir : probe.lib_dirs) {
    // The error_code overload does not throw, so a directory that cannot be read counts as not
    // holding the library and the search goes on.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(dir) / "libgtk-4.so.1", ec)) return true;
  }
  // The exit status is ignored here: the listing is searched even if the command reports failure,
  // and a command that cannot start means GTK 3.
  auto listed = tool_output(probe.ldconfig, false);
  return listed && listed->find("libgtk-4.so.1") != std::string::npos;
}

std::optional<std::vector<std::string>> pkg_config_libs(std::string_view packages) {
  auto tokens = pkg_config("--libs-only-l", packages);
  if (!tokens) return std::nullopt;
  std::vector<std::string> libs;
  for (const std::string& t : *tokens) {
    // Drops the two-character prefix, so "-lpango-1.0" becomes "pango-1.0"; words without it are
    // skipped.
    if (t.starts_with("-l")) libs.push_back(t.substr(2));
  }
  // An empty list is reported as nullopt so that callers using value_or get their fixed names
  // instead of linking nothing.
  if (libs.empty()) return std::nullopt;
  return libs;
}

std::vector<std::string> pkg_config_cflags(std::string_view packages) {
  return pkg_config("--cflags", packages).value_or(std::vector<std::string>{});
}

std::vector<std::string> native_runtime_args(NativeRuntime which, const std::string& source, const std::string& object,
                                             uint8_t level, const std::optional<std::string>& depfile) {
  // The explicit uint8_t is needed because the literal 2 is an int and std::min wants one type.
  // Level 3 gives "-O2", level 1 gives "-O1".
  std::vector<std::string> args{"-O" + std::to_string(std::min<uint8_t>(level, 2)), "-fPIC", "-c"};
  for (std::string& flag : pkg_config_cflags(packages_of(which))) args.push_back(std::move(flag));
  args.insert(args.end(), {source, "-o", object});
  // The object cache follows the headers the compile read.
  if (depfile) args.insert(args.end(), {"-MD", "-MF", *depfile});
  return args;
}

Result<Unit, CompileError> build_native_runtime(NativeRuntime which, const std::string& compiler,
                                                const std::string& source, const std::string& object, uint8_t level,
                                                bool verbose, const std::optional<std::string>& depfile) {
  if (verbose) {
    std::string line =
        "[vevez] " + compiler + (which == NativeRuntime::Desktop ? " (glib) → " : " (gtk) → ") + object + "\n";
    std::fputs(line.c_str(), stderr);
  }
  process::Command command;
  command.argv = {compiler};
  for (std::string& a : native_runtime_args(which, source, object, level, depfile))
    command.argv.push_back(std::move(a));
  // Output the driver still holds in its buffers must go out first, or the compiler's diagnostics
  // could appear ahead of messages printed before them.
  std::fflush(stdout);
  std::fflush(stderr);
  auto ran = process::run(command);
  // A compiler that could not be run is reported with its own error text; the package hints below
  // are for one that ran and failed.
  if (!ran) return Err{CompileError::message(compiler + ": " + ran.error())};
  if (ran->status.success()) return Unit{};
  switch (which) {
    case NativeRuntime::UiGtk4:
      return Err{CompileError::message(
          "failed to compile runtime/vesk_ui4.c — install libglib2.0-dev and libpango1.0-dev? (GTK4 itself is opened "
          "at run time)")};
    case NativeRuntime::UiGtk3:
      return Err{CompileError::message(
          "failed to compile runtime/vesk_ui.c — install libgtk-3-dev?\n  sudo apt install libgtk-3-dev")};
    case NativeRuntime::Desktop:
      return Err{CompileError::message("failed to compile runtime/vesk_desk.c — install libglib2.0-dev?")};
  }
  return Unit{};
}

// The cap matches native_runtime_args: levels 2 and 3 compile with the same flags, so both give
// "O2" and share a tag.
std::string ui_cache_tag(bool gtk4, uint8_t level, const std::string& compiler,
                         const std::vector<std::string>& sanitize) {
  return std::string("ui|") + ui_backend_label(gtk4) + "|O" + std::to_string(std::min<uint8_t>(level, 2)) + "|" +
         compiler + "|" + debug_list(sanitize);
}

std::string desk_cache_tag(uint8_t level, const std::string& compiler, const std::vector<std::string>& sanitize) {
  return "glib|O" + std::to_string(std::min<uint8_t>(level, 2)) + "|" + compiler + "|" + debug_list(sanitize);
}

void add_native_runtime_libs(bool ui, bool desk, bool verbose, std::vector<std::string>& libs, const UiProbe& probe) {
  // A lambda, so pkg-config is asked only on the paths that need the desktop libraries.
  auto desk_libs = [] {
    return pkg_config_libs(kDeskLinkPackages).value_or(std::vector<std::string>{"glib-2.0", "gobject-2.0", "gio-2.0"});
  };
  if (!ui) {
    if (!desk) return;
    for (std::string& name : desk_libs()) libs.push_back(std::move(name));
    libs.push_back("dl");
    return;
  }
  if (detect_ui_backend(probe)) {
    auto found =
        pkg_config_libs(kGtk4Packages)
            .value_or(std::vector<std::string>{"glib-2.0", "gobject-2.0", "gio-2.0", "pango-1.0", "gdk_pixbuf-2.0"});
    libs.insert(libs.end(), found.begin(), found.end());
    // dl provides the calls that open GTK 4 at run time.
    libs.insert(libs.end(), {"dl", "pthread", "m"});
  } else {
    // The fixed list holds gdk-pixbuf too: the runtime's images call it.
    auto found = pkg_config_libs(kGtk3Packages)
                     .value_or(std::vector<std::string>{"gtk-3", "gdk-3", "pango-1.0", "cairo", "gdk_pixbuf-2.0",
                                                        "gobject-2.0", "glib-2.0"});
    libs.insert(libs.end(), found.begin(), found.end());
  }
  // The desktop runtime calls gio, which the GTK 3 list lacks without
  // pkg-config: its libraries come too.
  if (desk) append_new(libs, desk_libs());
  // Prints the whole list, including names the caller had put there before this call.
  if (verbose) {
    std::string line = "[vevez] UI link libs: " + debug_list(libs) + "\n";
    std::fputs(line.c_str(), stderr);
  }
}

}  // namespace vevez
