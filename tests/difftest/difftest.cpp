// Differential test of the optimiser: builds seeded random programs at -O0 and
// at -O2 (or --level) and requires the same stdout, stderr and exit status.
//
// Usage: difftest --vevez <path> [--seeds <first>-<last>] [--level -O<n>] [--keep <folder>]
//                 [--stats on] [--print <seed>]
// A program that does not build at -O0 counts as a generator fault; with
// --keep, the source of every failing seed is kept in that folder. --stats
// also counts the programs ending on a failure status and those whose -O2 IR
// holds a versioned loop.

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "program_gen.h"
#include "support/process.h"

namespace fs = std::filesystem;
using vevez::process::Command;

namespace {

struct Run {
  bool built = false;
  std::string report;
  std::string out;
  std::string err;
  int code = 0;
  int signal = 0;
};

Run build_and_run(const std::string& vevez, const fs::path& dir, const std::string& level) {
  Run r;
  Command cmd;
  cmd.argv = {vevez, "run", level, "prog.vesk", "-o", "prog" + level};
  cmd.cwd = dir.string();
  cmd.capture_stdout = cmd.capture_stderr = true;
  cmd.timeout_ms = 120000;
  auto ran = vevez::process::run(cmd);
  if (!ran) {
    r.report = ran.error();
    return r;
  }
  r.out = ran->out;
  r.err = ran->err;
  r.code = ran->status.code;
  r.signal = ran->status.signal;
  // The driver's own failures (a program that did not compile) show on stderr.
  r.built = !ran->err.starts_with("error") && ran->err.find("internal error") == std::string::npos;
  if (!r.built) r.report = ran->err;
  return r;
}

// Whether the program's -O2 IR has a loop guard, the mark of a versioned loop.
bool has_versioned_loop(const std::string& vevez, const fs::path& dir) {
  Command cmd;
  cmd.argv = {vevez, "emit-ir", "-O2", "prog.vesk", "-o", "prog.ll"};
  cmd.cwd = dir.string();
  cmd.capture_stdout = cmd.capture_stderr = true;
  cmd.timeout_ms = 120000;
  auto ran = vevez::process::run(cmd);
  if (!ran || ran->status.code != 0) return false;
  std::ifstream in(dir / "prog.ll");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find("loop_guard_") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  std::string vevez, keep, level = "-O2";
  bool stats = false;
  uint64_t first = 1, last = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--vevez") {
      vevez = value;
    } else if (flag == "--seeds") {
      size_t dash = value.find('-');
      first = std::stoull(value.substr(0, dash));
      last = dash == std::string::npos ? first : std::stoull(value.substr(dash + 1));
    } else if (flag == "--level") {
      level = value;
    } else if (flag == "--stats") {
      stats = value == "on";
    } else if (flag == "--keep") {
      keep = value;
    } else if (flag == "--print") {
      std::fputs(vevez::difftest::generate_program(std::stoull(value)).c_str(), stdout);
      return 0;
    } else {
      std::fprintf(stderr, "difftest: unknown flag %s\n", flag.c_str());
      return 2;
    }
  }
  // The programs build in a private folder: a relative path would not reach.
  if (vevez.find('/') != std::string::npos) vevez = fs::absolute(vevez).string();
  if (vevez.empty()) {
    std::fprintf(
        stderr,
        "usage: difftest --vevez <path> [--seeds <first>-<last>] [--level -O<n>] [--keep <folder>] [--stats on]\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir_template = (fs::path(tmp && *tmp ? tmp : "/tmp") / "vesk_difftest_XXXXXX").string();
  if (!mkdtemp(dir_template.data())) {
    std::fprintf(stderr, "difftest: cannot create a private folder\n");
    return 2;
  }
  const fs::path dir = dir_template;
  int failures = 0, failing_status = 0, versioned = 0;
  for (uint64_t seed = first; seed <= last; ++seed) {
    std::string source = vevez::difftest::generate_program(seed);
    std::ofstream(dir / "prog.vesk") << source;
    Run o0 = build_and_run(vevez, dir, "-O0");
    Run o2 = o0.built ? build_and_run(vevez, dir, level) : Run{};
    if (stats && o0.built) {
      failing_status += o0.code != 0 || o0.signal != 0;
      versioned += has_versioned_loop(vevez, dir);
    }
    std::string problem;
    if (!o0.built) {
      problem = "does not build at -O0:\n" + o0.report;
    } else if (!o2.built) {
      problem = "does not build at " + level + ":\n" + o2.report;
    } else if (o0.out != o2.out || o0.err != o2.err || o0.code != o2.code || o0.signal != o2.signal) {
      problem = "differs: -O0 status " + std::to_string(o0.code) + "/" + std::to_string(o0.signal) + ", " + level +
                " status " + std::to_string(o2.code) + "/" + std::to_string(o2.signal) + "\n--- -O0\n" + o0.out +
                o0.err + "--- " + level + "\n" + o2.out + o2.err;
    }
    if (problem.empty()) continue;
    ++failures;
    std::printf("seed %llu %s\n", static_cast<unsigned long long>(seed), problem.c_str());
    if (!keep.empty()) {
      fs::create_directories(keep);
      std::ofstream(fs::path(keep) / ("seed_" + std::to_string(seed) + ".vesk")) << source;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("%llu seeds, %d failing\n", static_cast<unsigned long long>(last - first + 1), failures);
  if (stats) std::printf("%d ended on a failure status, %d with a versioned loop\n", failing_status, versioned);
  return failures == 0 ? 0 : 1;
}
