// End-to-end runner: runs the real `vevez` on each case under a cases folder and
// compares stdout, stderr and the exit status with the expected files beside it.
//
// A case is a stem in an area folder (cases/<area>/<stem>.*):
//   <stem>.vesk    the source, if any
//   <stem>.cmd     optional directives, one per line:
//                    args: <words>     arguments ({file} is the source's name; default "check {file}")
//                    env: NAME=value   set a variable   |   unset: NAME
//                    stdin: <text>     one line of standard input (repeatable)
//                    copy: <file>      run in a fresh scratch folder holding a copy of this file of
//                                      the area folder (repeatable; <stem>.vesk is copied too), for
//                                      commands that write files
//                    show: <file>      after the run, append the file's text to stdout (repeatable)
//                    file: <name>      a file the command writes in the case folder,
//                                      compared with <stem>.<name> (repeatable)
//                    sanitize: no      skip the sanitized rebuild described below
//                    setup: <shell>    run with /bin/sh in a fresh scratch folder (as copy:
//                                      gives) before the command: files too big to keep,
//                                      fifos, links (repeatable, in order)
//                    stdout: <path>    send standard output there instead of capturing it
//                    levels: no        skip the reruns at other optimisation levels
//                    sh: <shell>       run this with /bin/sh instead of one vevez command, with
//                                      $VEVEZ naming the binary, for cases of several builds
//                                      (the cache's); its output and status are compared
//                  {out} in args is a private folder of the case (written as $OUT),
//                  removed afterwards: built programs go there, not into the tree.
//   <stem>.stdout, <stem>.stderr, <stem>.status   expected output; absent means empty / 0
// Each case runs with its area folder as working directory. Absolute paths of
// the case folder, the build and the temp folder are written as $DIR, $BUILD,
// $TMP, in written files too. A written file is removed before the run and
// after the comparison, so the tree keeps only the expected copy.
// A case whose command builds a program (args starting with run or compile)
// also proves its LLVM text valid (emit-ir, then llvm-as) and, unless it says
// `sanitize: no`, runs again built with VESK_SANITIZE=address,undefined and must
// print exactly the same: a memory error in generated code or the runtime fails.
// A case whose command is `run` without an explicit level (the default is -O2)
// also runs at -O0 and -O3 and must print exactly the same at each: the
// optimiser may change speed, never behaviour.
// BLESS=1 rewrites the expected files from what the binary printed and wrote.
//
// --cases <dir> runs every area folder under dir; --area <dir> runs one folder
// as an area (the examples); --guide <file.md> runs the complete programs of a
// Markdown guide against the outputs written beside them (guide_cases.h).

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "guide_cases.h"
#include "support/process.h"

namespace fs = std::filesystem;
using vevez::process::Command;

namespace {

struct Case {
  fs::path dir;
  std::string stem;
  std::string name() const { return dir.filename().string() + "/" + stem; }
  fs::path file(const std::string& ext) const { return dir / (stem + ext); }
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_or_remove(const fs::path& p, const std::string& text, bool keep) {
  if (!keep) {
    fs::remove(p);
    return;
  }
  std::ofstream out(p, std::ios::binary);
  out << text;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

std::vector<std::string> split_words(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A written file is named by a plain file name: the runner removes it, so it
// must stay inside the case folder, and its expected copy must not look like
// the source or the directives of another case.
std::optional<std::string> written_name_problem(const std::string& name) {
  if (name.empty()) return "a file name is missing";
  if (name.find('/') != std::string::npos || name == "." || name == "..") return "not a plain file name";
  fs::path ext = fs::path(name).extension();
  if (ext == ".vesk" || ext == ".cmd") return "a .vesk or .cmd name would read as a case of its own";
  return std::nullopt;
}

struct Outcome {
  bool passed = true;
  std::string report;
};

class Runner {
 public:
  Runner(fs::path vevez, fs::path build, fs::path llvm_as, bool bless)
      : vevez_(std::move(vevez)), build_(std::move(build)), llvm_as_(std::move(llvm_as)), bless_(bless) {
    const char* tmp = std::getenv("TMPDIR");
    tmp_ = tmp && *tmp ? tmp : "/tmp";
  }

  Outcome run(const Case& c) const {
    Plan plan;
    if (auto problem = read_plan(c, plan)) return {false, *problem};
    // A private folder for what the case builds; removed on every path.
    std::string out_template = (tmp_ / "vesk_e2e_XXXXXX").string();
    if (!mkdtemp(out_template.data())) return {false, "  cannot create a private folder in " + tmp_.string() + "\n"};
    const fs::path out_dir = out_template;
    Outcome o = run_plan(c, plan, out_dir);
    const bool builds =
        fs::exists(c.file(".vesk")) && !plan.args.empty() && (plan.args[0] == "run" || plan.args[0] == "compile");
    if (o.passed && !bless_ && builds) check_llvm_text(o, c, plan, out_dir);
    if (o.passed && !bless_ && builds && plan.sanitize) {
      Plan sanitized = plan;
      sanitized.cmd.env.emplace_back("VESK_SANITIZE", "address,undefined");
      // Every owned value is released, so a leak fails the case unless the
      // case says its leak is known.
      sanitized.cmd.env.emplace_back("ASAN_OPTIONS",
                                     plan.leaks ? "detect_leaks=1:halt_on_error=1" : "detect_leaks=0:halt_on_error=1");
      Outcome again = run_plan(c, sanitized, out_dir);
      if (!again.passed) {
        o.passed = false;
        o.report += "  built with VESK_SANITIZE=address,undefined:\n" + again.report;
      }
    }
    const bool has_level = std::any_of(plan.args.begin(), plan.args.end(),
                                       [](const std::string& a) { return a.size() == 3 && a.starts_with("-O"); });
    if (o.passed && !bless_ && builds && plan.levels && plan.args[0] == "run" && !has_level) {
      for (const char* level : {"-O0", "-O3"}) {
        Plan at_level = plan;
        at_level.args.insert(at_level.args.begin() + 1, level);
        Outcome again = run_plan(c, at_level, out_dir);
        if (!again.passed) {
          o.passed = false;
          o.report += std::string("  built at ") + level + ":\n" + again.report;
        }
      }
    }
    std::error_code ec;
    fs::remove_all(out_dir, ec);
    return o;
  }

 private:
  struct Plan {
    Command cmd;
    std::vector<std::string> args{"check", "{file}"};
    std::vector<std::string> written;
    std::vector<std::string> copies, shows, setups;
    std::optional<std::string> stdout_path;
    std::optional<std::string> shell;
    bool sanitize = true;
    bool leaks = true;
    bool levels = true;
  };

  // Reads the case's directives; a problem is returned as its report.
  std::optional<std::string> read_plan(const Case& c, Plan& plan) const {
    Command& cmd = plan.cmd;
    cmd.capture_stdout = cmd.capture_stderr = true;
    cmd.cwd = c.dir.string();
    cmd.timeout_ms = 120000;
    // A neutral environment: no colour decisions or homes leak in from the caller.
    for (const char* name : {"NO_COLOR", "CLICOLOR_FORCE", "VESK_HOME", "VESK_STD", "VESK_TARGET", "VESK_DUMP_IR",
                             "VESK_REGISTRY", "VESK_SANITIZE"}) {
      cmd.env.emplace_back(name, std::nullopt);
    }
    std::string stdin_text;
    bool has_stdin = false;
    if (fs::exists(c.file(".cmd"))) {
      std::istringstream in(read_file(c.file(".cmd")));
      for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        size_t colon = line.find(':');
        std::string key = line.substr(0, colon);
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (key == "args") {
          plan.args = split_words(value);
        } else if (key == "env") {
          size_t eq = value.find('=');
          cmd.env.emplace_back(value.substr(0, eq), eq == std::string::npos ? "" : value.substr(eq + 1));
        } else if (key == "unset") {
          cmd.env.emplace_back(value, std::nullopt);
        } else if (key == "stdin") {
          stdin_text += value + "\n";
          has_stdin = true;
        } else if (key == "file") {
          if (auto problem = written_name_problem(value)) {
            return "  bad file directive in " + c.file(".cmd").string() + ": " + line + " (" + *problem + ")\n";
          }
          plan.written.push_back(value);
        } else if (key == "copy") {
          plan.copies.push_back(value);
        } else if (key == "show") {
          plan.shows.push_back(value);
        } else if (key == "setup") {
          plan.setups.push_back(value);
        } else if (key == "stdout") {
          plan.stdout_path = value;
        } else if (key == "sh") {
          plan.shell = value;
        } else if (key == "sanitize" && value == "no") {
          plan.sanitize = false;
        } else if (key == "leaks" && value == "no") {
          plan.leaks = false;
        } else if (key == "levels" && value == "no") {
          plan.levels = false;
        } else {
          return "  unknown directive in " + c.file(".cmd").string() + ": " + line + "\n";
        }
      }
    }
    if (has_stdin) cmd.stdin_text = stdin_text;
    return std::nullopt;
  }

  std::vector<std::string> expand(const std::vector<std::string>& args, const Case& c, const fs::path& out_dir) const {
    std::vector<std::string> out;
    for (std::string a : args) {
      replace_all(a, "{file}", c.stem + ".vesk");
      replace_all(a, "{out}", out_dir.string());
      out.push_back(std::move(a));
    }
    return out;
  }

  Outcome run_plan(const Case& c, const Plan& plan, const fs::path& out_dir) const {
    Command cmd = plan.cmd;
    const std::vector<std::string>& written = plan.written;
    if (plan.stdout_path) {
      cmd.capture_stdout = false;
      cmd.env.emplace_back("VEVEZ_E2E_STDOUT", *plan.stdout_path);
      cmd.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > \"$VEVEZ_E2E_STDOUT\""};
    }
    if (plan.shell) {
      std::string script = *plan.shell;
      replace_all(script, "{out}", out_dir.string());
      cmd.argv = {"/bin/sh", "-c", script};
      cmd.env.emplace_back("VEVEZ", vevez_.string());
    } else {
      cmd.argv.push_back(vevez_.string());
      for (auto& a : expand(plan.args, c, out_dir)) cmd.argv.push_back(a);
    }

    // Commands that write files run in a scratch folder holding copies.
    fs::path scratch;
    if (!plan.copies.empty() || !plan.setups.empty()) {
      std::string templ = (tmp_ / "vevez_case_XXXXXX").string();
      if (::mkdtemp(templ.data()) == nullptr) return {false, "could not create a scratch folder"};
      scratch = fs::canonical(templ);
      std::error_code ec;
      std::vector<std::string> copies = plan.copies;
      if (fs::exists(c.file(".vesk"))) copies.push_back(c.stem + ".vesk");
      for (const auto& name : copies) {
        fs::create_directories((scratch / name).parent_path(), ec);
        fs::copy_file(c.dir / name, scratch / name, fs::copy_options::overwrite_existing, ec);
        if (ec) {
          fs::remove_all(scratch, ec);
          return {false, "could not copy " + name + ": " + ec.message()};
        }
      }
      cmd.cwd = scratch.string();
      for (const std::string& line : plan.setups) {
        Command setup;
        setup.argv = {"/bin/sh", "-c", line};
        setup.cwd = scratch.string();
        setup.capture_stdout = setup.capture_stderr = true;
        setup.timeout_ms = 60000;
        auto done = vevez::process::run(setup);
        if (!done || !done->status.success()) {
          std::string why = done ? done->err : done.error();
          fs::remove_all(scratch, ec);
          return {false, "setup failed: " + line + "\n" + why};
        }
      }
    }
    const fs::path work = *cmd.cwd;

    // A copy left by an earlier run must not pass for this run's output.
    for (const std::string& name : written) fs::remove(work / name);
    auto result = vevez::process::run(cmd);
    std::vector<std::optional<std::string>> files;
    for (const std::string& name : written) {
      const fs::path path = work / name;
      if (fs::is_regular_file(path)) {
        files.emplace_back(normalise(read_file(path), c, out_dir));
      } else {
        files.emplace_back(std::nullopt);
      }
      fs::remove(path);
    }
    std::string shown;
    for (const auto& name : plan.shows) {
      const fs::path where = work / name;
      shown += "--- " + name + (fs::exists(where) ? " ---\n" + read_file(where) : " --- missing\n");
    }
    if (!scratch.empty()) {
      std::error_code ec;
      fs::remove_all(scratch, ec);
    }
    if (!result) return {false, "could not start vevez: " + result.error()};
    if (result->timed_out) return {false, "timed out"};
    std::string out = result->out + shown, err = result->err;
    if (!scratch.empty()) {
      replace_all(out, scratch.string(), "$DIR");
      replace_all(err, scratch.string(), "$DIR");
    }
    out = normalise(out, c, out_dir);
    err = normalise(err, c, out_dir);
    std::string status =
        result->status.exited ? std::to_string(result->status.code) : "signal " + std::to_string(result->status.signal);

    if (bless_) {
      write_or_remove(c.file(".stdout"), out, !out.empty());
      write_or_remove(c.file(".stderr"), err, !err.empty());
      write_or_remove(c.file(".status"), status + "\n", status != "0");
      for (size_t i = 0; i < written.size(); ++i) {
        write_or_remove(c.file("." + written[i]), files[i].value_or(""), files[i].has_value());
      }
      return {};
    }
    Outcome o;
    compare(o, c, ".stdout", out);
    compare(o, c, ".stderr", err);
    for (size_t i = 0; i < written.size(); ++i) compare_written(o, c, written[i], files[i]);
    std::string want_status = fs::exists(c.file(".status")) ? read_file(c.file(".status")) : "0\n";
    if (want_status != status + "\n") {
      o.passed = false;
      o.report += "  exit status: expected " + want_status.substr(0, want_status.size() - 1) + ", got " + status + "\n";
    }
    return o;
  }

  // The program's LLVM text, written by emit-ir, must assemble.
  void check_llvm_text(Outcome& o, const Case& c, const Plan& plan, const fs::path& out_dir) const {
    const fs::path ll = out_dir / "check.ll";
    Command emit = plan.cmd;
    emit.stdin_text.reset();
    emit.argv = {vevez_.string(), "emit-ir", c.stem + ".vesk", "-o", ll.string()};
    auto emitted = vevez::process::run(emit);
    // A program that does not compile has no text to check; its expected
    // output already says why.
    if (!emitted || !emitted->status.success()) return;
    Command as;
    as.capture_stdout = as.capture_stderr = true;
    as.timeout_ms = 60000;
    as.argv = {llvm_as_.string(), "-o", "/dev/null", ll.string()};
    auto assembled = vevez::process::run(as);
    if (!assembled || !assembled->status.success()) {
      o.passed = false;
      o.report += "  llvm-as rejects the LLVM text:\n" + (assembled ? assembled->err : assembled.error()) + "\n";
    }
  }

  std::string normalise(std::string text, const Case& c, const fs::path& out_dir) const {
    replace_all(text, out_dir.string(), "$OUT");
    replace_all(text, fs::absolute(c.dir).string(), "$DIR");
    replace_all(text, fs::absolute(build_).string(), "$BUILD");
    replace_all(text, tmp_.string(), "$TMP");
    return text;
  }

  void compare(Outcome& o, const Case& c, const std::string& ext, const std::string& actual) const {
    std::string expected = fs::exists(c.file(ext)) ? read_file(c.file(ext)) : "";
    if (expected == actual) return;
    o.passed = false;
    o.report += "  " + ext.substr(1) + " differs:\n" + line_diff(expected, actual);
  }

  void compare_written(Outcome& o, const Case& c, const std::string& name,
                       const std::optional<std::string>& actual) const {
    const fs::path expected_path = c.file("." + name);
    const std::optional<std::string> expected =
        fs::exists(expected_path) ? std::optional<std::string>(read_file(expected_path)) : std::nullopt;
    if (expected == actual) return;
    o.passed = false;
    if (!actual) {
      o.report += "  file " + name + " was not written\n";
    } else if (!expected) {
      o.report += "  file " + name + " was written but " + expected_path.filename().string() + " is missing\n";
    } else {
      o.report += "  file " + name + " differs:\n" + line_diff(*expected, *actual);
    }
  }

  static std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    if (!s.empty() && s.back() != '\n') out.back() += "\\ (no newline at end)";
    return out;
  }

  // A short diff: the lines around the first difference.
  static std::string line_diff(const std::string& expected, const std::string& actual) {
    auto e = lines(expected), a = lines(actual);
    size_t i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i]) ++i;
    std::string out;
    for (size_t k = i; k < std::min(e.size(), i + 8); ++k) out += "    -" + e[k] + "\n";
    for (size_t k = i; k < std::min(a.size(), i + 8); ++k) out += "    +" + a[k] + "\n";
    return out;
  }

  fs::path vevez_, build_, llvm_as_, tmp_;
  bool bless_;
};

}  // namespace

int main(int argc, char** argv) {
  fs::path vevez, build, llvm_as = "llvm-as-19";
  std::vector<fs::path> cases, areas, guides;
  std::vector<std::string> filters;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--vevez" && i + 1 < argc) {
      vevez = argv[++i];
    } else if (a == "--cases" && i + 1 < argc) {
      cases.push_back(argv[++i]);
    } else if (a == "--area" && i + 1 < argc) {
      areas.push_back(argv[++i]);
    } else if (a == "--guide" && i + 1 < argc) {
      guides.push_back(argv[++i]);
    } else if (a == "--llvm-as" && i + 1 < argc) {
      llvm_as = argv[++i];
    } else if (a == "--build" && i + 1 < argc) {
      build = argv[++i];
    } else {
      filters.push_back(a);
    }
  }
  if (vevez.empty() || (cases.empty() && areas.empty() && guides.empty())) {
    std::cerr << "usage: e2e_runner --vevez <binary> (--cases <dir> | --area <dir> | --guide <file.md>)... "
                 "[--build <dir>] [filter...]\n";
    return 2;
  }
  if (build.empty()) build = vevez.parent_path().parent_path();
  const char* bless_env = std::getenv("BLESS");
  bool bless = bless_env && std::string(bless_env) == "1";

  for (const auto& dir : cases) {
    for (const auto& area : fs::directory_iterator(dir)) {
      if (area.is_directory()) areas.push_back(area.path());
    }
  }
  // A guide's programs become the cases of an area of their own in the build
  // folder, named after the guide; its expected outputs live in the guide.
  for (const auto& guide : guides) {
    fs::path area = build / "guide-cases" / guide.stem();
    std::error_code ec;
    fs::remove_all(area, ec);
    fs::create_directories(area, ec);
    auto written = vevez::e2e::write_guide_cases(guide, area);
    if (auto* problem = std::get_if<std::string>(&written)) {
      std::cout << "FAIL " << *problem << "\n";
      return 1;
    }
    if (std::get<size_t>(written) == 0) {
      std::cout << "FAIL " << guide.string() << ": holds no complete program\n";
      return 1;
    }
    areas.push_back(area);
  }

  std::vector<Case> all;
  for (const auto& area_dir : areas) {
    const fs::directory_entry area(area_dir);
    std::vector<std::string> stems;
    for (const auto& f : fs::directory_iterator(area.path())) {
      auto ext = f.path().extension();
      if (f.is_regular_file() && (ext == ".vesk" || ext == ".cmd")) stems.push_back(f.path().stem().string());
    }
    std::sort(stems.begin(), stems.end());
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    for (auto& s : stems) {
      Case c{fs::absolute(area.path()), s};
      bool wanted = filters.empty() || std::any_of(filters.begin(), filters.end(), [&](const std::string& f) {
                      return c.name().find(f) != std::string::npos;
                    });
      if (wanted) all.push_back(c);
    }
  }
  std::sort(all.begin(), all.end(), [](const Case& a, const Case& b) { return a.name() < b.name(); });

  Runner runner(fs::absolute(vevez), build, llvm_as, bless);
  std::vector<Outcome> outcomes(all.size());
  std::atomic<size_t> next{0};
  unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < all.size();) outcomes[i] = runner.run(all[i]);
    });
  }
  for (auto& t : pool) t.join();

  size_t passed = 0, failed = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (outcomes[i].passed) {
      ++passed;
      continue;
    }
    ++failed;
    std::cout << "FAIL " << all[i].name() << "\n" << outcomes[i].report;
  }
  if (bless) std::cout << "blessed " << all.size() << " cases; review the changes before committing\n";
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
