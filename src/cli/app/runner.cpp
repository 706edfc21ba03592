/*
 * Writes a generated program into the project's build directory, runs it with a driver executable
 * as a child process and turns the exit status into a result. write_program comes first and hands
 * back the file and the executable as one Written; process::run and the removal of the file
 * follow. run_generated looks up the running executable and delegates to run_generated_by, while
 * run_generated_inherited leaves the child's streams uncaptured.
 */
#include "cli/app/runner.h"

#include "support/file.h"
#include "support/process.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez::app {

namespace {

struct Written {
  fs::path file;
  fs::path executable;
};

// Steps shared by both forms: the build directory, the program file and the
// driver to run it with (the running one unless given).
Result<Written> write_program(const fs::path& root, std::string_view name, std::string_view source,
                              const fs::path* driver = nullptr) {
  const fs::path dir = root / ".vesk" / "build";
  if (auto made = make_dirs(dir); !made) return err(std::move(made).error());
  Written w;
  // The same root and name give the same path, so two runs under one name share one file.
  w.file = dir / (std::string(name) + ".vesk");
  if (auto written = file::write(w.file.string(), source); !written) return err(os_text(written.error()));
  // With a given driver the running executable is not looked up here, so a failing lookup cannot
  // fail this path.
  if (driver) {
    w.executable = *driver;
    return w;
  }
  auto exe = own_executable();
  if (!exe) return err(std::move(exe).error());
  w.executable = std::move(*exe);
  return w;
}

}  // namespace

Result<fs::path> own_executable() {
  std::error_code ec;
  // The error_code overload reports a failed lookup through ec instead of throwing.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return err(os_text(ec));
  return exe;
}

Result<std::string> run_generated(const fs::path& root, std::string_view name, std::string_view source) {
  auto exe = own_executable();
  if (!exe) return err(std::move(exe).error());
  return run_generated_by(*exe, root, name, source);
}

Result<std::string> run_generated_by(const fs::path& driver, const fs::path& root, std::string_view name,
                                     std::string_view source) {
  auto program = write_program(root, name, source, &driver);
  if (!program) return err(std::move(program).error());
  process::Command command;
  command.argv = {program->executable.string(), "run", program->file.string()};
  command.cwd = root.string();
  command.capture_stdout = command.capture_stderr = true;
  command.stdin_text = "";
  auto done = process::run(command);
  if (!done) return err("cannot run vevez: " + done.error());
  // A failed removal does not change the result, which depends on the child's status alone.
  std::error_code ignored;
  fs::remove(program->file, ignored);
  if (done->status.success()) return utf8::lossy(done->out);
  // Programs such as the seeding one print their errors with println and return 1, so standard
  // output is tried before standard error.
  std::string out(trim_white_space(utf8::lossy(done->out)));
  if (!out.empty()) return err(std::move(out));
  return err(std::string(trim_white_space(utf8::lossy(done->err))));
}

Status run_generated_inherited(const fs::path& root, std::string_view name, std::string_view source,
                               std::string_view failure) {
  auto program = write_program(root, name, source);
  if (!program) return err(std::move(program).error());
  process::Command command;
  // Relative to the root, where the child runs: its diagnostics name the
  // file as the user would.
  command.argv = {program->executable.string(), "run",
                  (fs::path(".vesk") / "build" / program->file.filename()).string()};
  command.cwd = root.string();
  auto done = process::run(command);
  if (!done) return err("cannot run vevez: " + done.error());
  std::error_code ignored;
  fs::remove(program->file, ignored);
  if (!done->status.success()) return err(std::string(failure));
  return ok_status();
}

}  // namespace vevez::app
