// Differential test of the optimiser: builds seeded random programs at -O0 and
// at -O2 and requires the same output and exit status from both.
//
// Usage: difftest --vevez <path> [--seeds <first>-<last>] [--keep <folder>] [--print <seed>]
// A program that does not build at -O0 counts as a generator fault; with
// --keep, the source of every failing seed is kept in that folder.

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
  r.code = ran->status.code;
  r.signal = ran->status.signal;
  // The driver's own failures (a program that did not compile) show on stderr.
  r.built = !ran->err.starts_with("error") && ran->err.find("internal error") == std::string::npos;
  if (!r.built) r.report = ran->err;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string vevez, keep;
  uint64_t first = 1, last = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--vevez") {
      vevez = value;
    } else if (flag == "--seeds") {
      size_t dash = value.find('-');
      first = std::stoull(value.substr(0, dash));
      last = dash == std::string::npos ? first : std::stoull(value.substr(dash + 1));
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
  if (vevez.empty()) {
    std::fprintf(stderr, "usage: difftest --vevez <path> [--seeds <first>-<last>] [--keep <folder>]\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir_template = (fs::path(tmp && *tmp ? tmp : "/tmp") / "vesk_difftest_XXXXXX").string();
  if (!mkdtemp(dir_template.data())) {
    std::fprintf(stderr, "difftest: cannot create a private folder\n");
    return 2;
  }
  const fs::path dir = dir_template;
  int failures = 0;
  for (uint64_t seed = first; seed <= last; ++seed) {
    std::string source = vevez::difftest::generate_program(seed);
    std::ofstream(dir / "prog.vesk") << source;
    Run o0 = build_and_run(vevez, dir, "-O0");
    Run o2 = o0.built ? build_and_run(vevez, dir, "-O2") : Run{};
    std::string problem;
    if (!o0.built) {
      problem = "does not build at -O0:\n" + o0.report;
    } else if (!o2.built) {
      problem = "does not build at -O2:\n" + o2.report;
    } else if (o0.out != o2.out || o0.code != o2.code || o0.signal != o2.signal) {
      problem = "differs: -O0 status " + std::to_string(o0.code) + "/" + std::to_string(o0.signal) + ", -O2 status " +
                std::to_string(o2.code) + "/" + std::to_string(o2.signal) + "\n--- -O0\n" + o0.out + "--- -O2\n" +
                o2.out;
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
  return failures == 0 ? 0 : 1;
}
