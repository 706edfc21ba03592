#include "cli/test_runner.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "cli/color.h"
#include "cli/compile.h"
#include "cli/exit.h"
#include "support/file.h"
#include "support/printable.h"
#include "support/utf8.h"

namespace vevez {
namespace fs = std::filesystem;

namespace {

void print_out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void print_err(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// A folder of the runner's own for one harness, created exclusively and
// removed with what it holds, so no other user of the temporary directory can
// plant or swap the program that is about to run.
class HarnessDir {
 public:
  static Result<HarnessDir, std::error_code> create() {
    std::string templ = file::temp_dir();
    if (templ.empty() || templ.back() != '/') templ += '/';
    templ += "vesk_test_XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) return Err{std::error_code(errno, std::generic_category())};
    return HarnessDir(std::move(templ));
  }
  HarnessDir(HarnessDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  HarnessDir(const HarnessDir&) = delete;
  HarnessDir& operator=(const HarnessDir&) = delete;
  HarnessDir& operator=(HarnessDir&&) = delete;
  // A folder that cannot be removed is left behind without a message.
  ~HarnessDir() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  explicit HarnessDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

CompileOptions harness_options(const std::string& source, std::string output) {
  CompileOptions o;
  o.source = source;
  o.output = std::move(output);
  o.test_mode = true;
  o.opt_level = 0;
  o.emit = EmitKind::Executable;
  return o;
}

// Builds and runs one file's harness; true when it passed. Reports of its
// own failures go to standard error.
bool run_test_file(const std::string& path) {
  auto dir = HarnessDir::create();
  if (!dir) {
    print_err(error_label() + ": could not create a folder for the harness: " + dir.error().message() + "\n");
    return false;
  }
  auto built = compile_file(harness_options(path, dir->file(harness_file_name(path))));
  if (!built) {
    print_err(built.error().fmt() + "\n");
    return false;
  }
  process::Command command;
  command.argv = {*built};
  const std::string log = dir->file("progress.log");
  command.env.emplace_back("VESK_TEST_LOG", log);
  auto ran = process::run(command);
  if (!ran) {
    print_err(error_label() + ": could not run the harness: " + ran.error() + "\n");
    return false;
  }
  auto written = file::read(log);
  HarnessProgress progress = read_harness_progress(written ? *written : std::string());
  print_err(harness_end_report(ran->status, progress));
  return ran->status.success() && progress.finished;
}

}  // namespace

Result<TestArgs> parse_test_args(const std::vector<std::string>& args) {
  TestArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--filter") {
      out.files.push_back(args[i]);
      continue;
    }
    if (i + 1 == args.size()) return err("'--filter' requires a pattern");
    out.filter = args[++i];
  }
  return out;
}

std::vector<std::string> find_test_files(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return {};
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() == ".vesk") found.push_back(it->path());
  }
  // Path order compares component by component: here, file names in byte order.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  out.reserve(found.size());
  for (const fs::path& p : found) out.push_back(p.string());
  return out;
}

bool path_matches_filter(std::string_view path, std::string_view pattern) {
  std::vector<char32_t> points = utf8::decode(path);
  std::string text = utf8::encode(points.data(), points.data() + points.size());
  return text.find(pattern) != std::string::npos;
}

std::string harness_file_name(std::string_view test_path) {
  std::string stem = fs::path(test_path).stem().string();
  if (stem.empty() || !utf8::is_valid(stem)) stem = "t";
  return "vesk_test_" + stem;
}

HarnessProgress read_harness_progress(std::string_view log) {
  HarnessProgress progress;
  while (!log.empty()) {
    size_t end = log.find('\n');
    if (end == std::string_view::npos) break;  // a line cut short by the harness's end
    std::string_view line = log.substr(0, end);
    log.remove_prefix(end + 1);
    if (line == "done") {
      progress.finished = true;
    } else if (line.starts_with("start ")) {
      std::string name;
      for (size_t i = 6; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          name += line[++i] == 'n' ? '\n' : line[i];
        } else {
          name += line[i];
        }
      }
      progress.last_started = std::move(name);
      progress.finished = false;
    }
  }
  return progress;
}

std::string harness_end_report(const process::ExitStatus& status, const HarnessProgress& progress) {
  if (status.exited && progress.finished) return "";
  std::string out = error_label();
  if (status.exited) {
    out += ": the harness exited with status " + std::to_string(status.code) + " before it reported every test\n";
  } else if (status.signalled()) {
    SignalDescription d = describe_signal(status.signal);
    out += ": the harness was killed by " + std::string(d.name) + " (" + std::to_string(status.signal) +
           "): " + std::string(d.text) + "\n";
  } else {
    out += ": the harness ended without an exit code\n";
  }
  if (!progress.last_started) return out + "  it ended before its first test started\n";
  return out + "  the last test that started: \"" + printable(*progress.last_started) + "\"\n";
}

int run_tests(const std::vector<std::string>& args) {
  auto parsed = parse_test_args(args);
  if (!parsed) {
    print_err(error_label() + ": " + parsed.error() + "\n");
    return 2;
  }
  std::vector<std::string> files = parsed->files;
  if (files.empty()) files = find_test_files("tests");
  if (files.empty()) {
    print_out("no tests found (looked in tests/*.vesk)\n");
    return 0;
  }
  uint32_t run = 0, failed = 0;
  for (const std::string& path : files) {
    if (parsed->filter && !path_matches_filter(path, *parsed->filter)) continue;
    ++run;
    print_out("--- " + path + " ---\n");
    // The file's errors go to standard error: its header must come first
    // also when both streams share a pipe.
    std::fflush(stdout);
    if (!run_test_file(path)) ++failed;
  }
  // A filter that selects nothing is a mistake (a mistyped pattern in CI), not
  // a run in which every test passed.
  if (run == 0 && parsed->filter) {
    print_err(error_label() + ": no test file matches '" + *parsed->filter + "'\n");
    return 1;
  }
  print_out("\n");
  if (failed > 0) {
    print_out(std::to_string(failed) + " of " + std::to_string(run) + " file(s) failed\n");
    return 1;
  }
  print_out(std::to_string(run) + " file(s), all passed\n");
  return 0;
}

}  // namespace vevez
