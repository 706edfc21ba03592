#pragma once
// The build's route for the two runtimes that need system libraries: the UI
// runtime behind std:ui (GTK 3, or GTK 4 opened at run time) and the
// desktop runtime (glib and gio). The backend is chosen once per step, the
// compile flags and libraries come from pkg-config (fixed lists without
// it), and both objects go through the object cache under tags of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compile.h"
#include "support/result.h"

namespace vevez {

// Where the backend test looks: the directories that may hold the GTK 4
// library, and the command that lists the linker's cache.
struct UiProbe {
  std::vector<std::string> lib_dirs{"/usr/lib/x86_64-linux-gnu",  "/usr/lib64",     "/usr/lib",
                                    "/usr/lib/aarch64-linux-gnu", "/usr/local/lib", "/lib/x86_64-linux-gnu"};
  std::vector<std::string> ldconfig{"ldconfig", "-p"};
};

// True for GTK 4: VESK_UI "gtk4" (exactly; "gtk3" gives GTK 3), else the
// library file in one of the directories, else `ldconfig -p` naming it.
bool detect_ui_backend(const UiProbe& probe = {});
inline const char* ui_backend_label(bool gtk4) { return gtk4 ? "gtk4" : "gtk3"; }

// `pkg-config --libs-only-l`: the names after "-l"; none when the tool is
// missing, fails or names no library.
std::optional<std::vector<std::string>> pkg_config_libs(std::string_view packages);
// `pkg-config --cflags`: its words; empty when the tool is missing or fails.
std::vector<std::string> pkg_config_cflags(std::string_view packages);

enum class NativeRuntime : uint8_t { UiGtk3, UiGtk4, Desktop };

// The compiler's arguments for one of the native runtimes: the level capped
// at 2, "-fPIC", "-c", the pkg-config flags of its packages, the source and
// the object (then the dependency file the cache asks for). No sanitizer.
std::vector<std::string> native_runtime_args(NativeRuntime which, const std::string& source, const std::string& object,
                                             uint8_t level, const std::optional<std::string>& depfile);

// Compiles one of them with `compiler`, its diagnostics on the driver's
// streams; the failure texts say which development package to install.
Result<Unit, CompileError> build_native_runtime(NativeRuntime which, const std::string& compiler,
                                                const std::string& source, const std::string& object, uint8_t level,
                                                bool verbose, const std::optional<std::string>& depfile);

// "ui|{label}|O{level}|{compiler}|{sanitize}" and "glib|O{level}|{compiler}|{sanitize}".
std::string ui_cache_tag(bool gtk4, uint8_t level, const std::string& compiler,
                         const std::vector<std::string>& sanitize);
std::string desk_cache_tag(uint8_t level, const std::string& compiler, const std::vector<std::string>& sanitize);

// The libraries the native runtimes need, appended to `libs` after every
// runtime file: the backend's (with the desktop runtime's too when both are
// present, names already listed skipped), or the desktop runtime's alone.
void add_native_runtime_libs(bool ui, bool desk, bool verbose, std::vector<std::string>& libs,
                             const UiProbe& probe = {});

}  // namespace vevez
