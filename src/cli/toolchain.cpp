/*
 * Finds the LLVM tools on the search path and runs them to turn an .ll file into an object or a
 * linked program. find_toolchain settles on one major version, taken from clang or else from llc,
 * and looks for the other tools in that version through a ToolProbe, which remembers its answers
 * by name. link_program tries clang first and falls back to llc followed by cc. On both routes
 * run_opt may first replace the .ll file with its optimised form. The optimiser, llc and link
 * steps write to a staged file and commit it after the tool has succeeded.
 */
#include "cli/toolchain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/build_files.h"
#include "support/check.h"
#include "support/file.h"
#include "support/process.h"
#include "support/text_list.h"

namespace vevez {
namespace {

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

void progress(bool verbose, const std::string& line) {
  if (!verbose) return;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because directories usually carry the execute bit too.
bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Returns an empty string when nothing is found. A name with a slash is taken as a path and
// checked as it stands, without a search.
std::string locate(const std::string& name, const std::string& search_path) {
  if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
  size_t start = 0;
  // With "/a:/b" (size 5) the entries are [0, 2) and [3, 5), then start becomes 6 and the loop
  // ends. A trailing colon leaves start equal to the size, which gives one last empty entry that
  // is skipped.
  while (start <= search_path.size()) {
    size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    std::string dir = search_path.substr(start, end - start);
    // An empty entry would mean the current directory, which must not decide which compiler runs.
    if (!dir.empty()) {
      std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
      if (is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// The major version after the first "version " that a digit follows
// ("Debian clang version 14.0.6", "Ubuntu LLVM version 19.1.1").
std::optional<int> parse_major(std::string_view text) {
  size_t at = 0;
  while ((at = text.find("version ", at)) != std::string_view::npos) {
    // Steps over the eight characters of "version ", so that a match with no digit behind it is
    // passed and the search goes on from there.
    at += 8;
    int major = 0;
    size_t digits = 0;
    // Reading stops at the first non-digit, so "14.0.6" gives 14. The limit of six digits keeps
    // the value below 1000000, well inside an int.
    while (at + digits < text.size() && text[at + digits] >= '0' && text[at + digits] <= '9' && digits < 6) {
      major = major * 10 + (text[at + digits] - '0');
      ++digits;
    }
    if (digits > 0) return major;
  }
  return std::nullopt;
}

// Text that is all white space gives an empty string, which lets failure_details leave out the
// colon and line break for a tool that failed silently.
std::string trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\n' || text[begin] == '\t' || text[begin] == '\r')) {
    ++begin;
  }
  while (end > begin &&
         (text[end - 1] == ' ' || text[end - 1] == '\n' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

// How a finished run went wrong: its signal or status, then what it wrote on
// standard error.
std::string failure_details(const process::Output& out) {
  std::string text;
  if (out.status.signalled()) {
    text += " (ended by signal " + std::to_string(out.status.signal) + ")";
  } else if (out.status.exited) {
    text += " (exit status " + std::to_string(out.status.code) + ")";
  }
  std::string err = trimmed(out.err);
  if (!err.empty()) text += ":\n" + err;
  return text;
}

// An error result means that the run itself could not be carried out. A tool that ran and failed
// still comes back as a value, so callers must check the status as well.
Result<process::Output> run_captured(std::vector<std::string> argv) {
  process::Command command;
  command.argv = std::move(argv);
  command.capture_stdout = true;
  command.capture_stderr = true;
  return process::run(command);
}

CompileError staging_error(const std::string& target, const std::error_code& error) {
  return CompileError::io("cannot write " + target + ": " + error.message());
}

// The newest candidate of kMinLlvmMajor or later; what else was seen goes to `seen`.
std::optional<Tool> choose_newest(ToolProbe& probe, std::string_view tool, const std::vector<std::string>& names,
                                  std::string& seen) {
  std::optional<Tool> best;
  std::vector<std::string> notes;
  for (const auto& name : names) {
    // The reference comes from the probe's cache and is used up before the next probe call.
    const ToolInfo& info = probe.probe(name);
    if (!info.found()) continue;
    if (!info.major) {
      notes.push_back(std::string(tool) + " at " + info.path + " does not say its version");
    } else if (*info.major < kMinLlvmMajor) {
      notes.push_back(std::string(tool) + " " + std::to_string(*info.major) + " found at " + info.path + ", " +
                      std::to_string(kMinLlvmMajor) + " or newer needed");
    } else if (!best || *info.major > best->major) {
      // The comparison is strict, so on a tie the earlier name stays: a plain "clang" of major 19
      // is kept over "clang-19".
      best = Tool{info.path, *info.major};
    }
  }
  // This is written on success too, where the text means nothing; callers read it when no tool was
  // chosen.
  seen = notes.empty() ? "none on PATH" : join(notes, "; ");
  return best;
}

std::vector<std::string> candidates(const std::string& tool) {
  std::vector<std::string> names{tool};
  // The plain name comes first, then the versioned names from 20 downwards. A major above 20 can
  // therefore be found under the plain name alone, unless this bound is raised.
  for (int major = 20; major >= kMinLlvmMajor; --major) names.push_back(tool + "-" + std::to_string(major));
  return names;
}

// `tool` of exactly `major`: the versioned name, then the directory the
// anchor tool really lives in (an LLVM's own bin/), then the plain name.
std::optional<Tool> pinned(ToolProbe& probe, const std::string& tool, int major, const std::string& anchor,
                           std::string& seen) {
  std::string version = std::to_string(major);
  std::vector<std::string> names{tool + "-" + version};
  std::error_code ec;
  // Following the links matters where /usr/bin/clang-19 points to /usr/lib/llvm-19/bin/clang: the
  // name added is then /usr/lib/llvm-19/bin/opt. If the anchor cannot be resolved, this candidate
  // is left out and the other two are still tried.
  std::filesystem::path real = std::filesystem::canonical(anchor, ec);
  if (!ec) names.push_back((real.parent_path() / tool).string());
  names.push_back(tool);
  std::vector<std::string> notes;
  for (const auto& name : names) {
    const ToolInfo& info = probe.probe(name);
    if (!info.found()) continue;
    // An empty optional equals no number, so a tool of unknown version is never accepted here; it
    // goes into the notes instead.
    if (info.major == major) return Tool{info.path, major};
    std::string found = info.major ? tool + " " + std::to_string(*info.major) : tool + " of unknown version";
    notes.push_back(found + " at " + info.path);
  }
  // A full text reads: opt 19 (to match /usr/bin/clang-19) is not installed; found only opt 18 at
  // /usr/bin/opt.
  seen = tool + " " + version + " (to match " + anchor + ") is not installed";
  if (!notes.empty()) seen += "; found only " + join(notes, ", ");
  return std::nullopt;
}

}  // namespace

// The default applies when PATH is unset. A PATH that is set but empty is kept, and then no bare
// name is found.
ToolProbe ToolProbe::from_environment() {
  const char* path = std::getenv("PATH");
  return ToolProbe(path ? path : kDefaultSearchPath);
}

namespace {

// The N of a bare name "<tool>-N"; none for any other name or a path.
std::optional<int> version_suffix(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  const size_t dash = name.rfind('-');
  // The dash and what follows may take up four characters, so a suffix has one to three digits:
  // "clang-19" has three characters from the dash and passes, while "llc-1234" has five and gives
  // none.
  if (dash == std::string_view::npos || dash + 1 >= name.size() || name.size() - dash > 4) return std::nullopt;
  int major = 0;
  for (char c : name.substr(dash + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    major = major * 10 + (c - '0');
  }
  return major;
}

}  // namespace

// Looks a name up once and answers from seen_ afterwards. Misses are stored as well, so a tool
// installed later stays unknown to this probe. The key is the name, not the resolved path, so two
// names for one program are probed separately.
const ToolInfo& ToolProbe::probe(const std::string& name) {
  auto it = seen_.find(name);
  if (it != seen_.end()) return it->second;
  ToolInfo info;
  std::string path = locate(name, search_path_);
  if (!path.empty()) {
    // A versioned name ("opt-19") says its major itself; asking it costs a
    // process start per tool on every build, most of a small build's time.
    if (std::optional<int> suffix = version_suffix(name)) {
      info.path = path;
      info.major = suffix;
      return seen_.emplace(name, std::move(info)).first->second;
    }
    // Counts the version queries attempted, including those that fail to start; versioned names
    // and cached answers do not reach this line.
    ++runs_;
    auto out = run_captured({path, "--version"});
    if (out) {
      info.path = path;
      // Both streams are searched, with a newline between them so that the end of one cannot join
      // up with the start of the other. The exit status is not consulted: a tool that ran but
      // named no version keeps its path and has an empty major.
      info.major = parse_major(out->out + "\n" + out->err);
    }
  }
  return seen_.emplace(name, std::move(info)).first->second;
}

// Adds the reason that find_toolchain stored under this tool's name, if there is one, as in "llc
// not found (none on PATH)".
std::string Toolchain::missing(std::string_view tool) const {
  std::string text = std::string(tool) + " not found";
  auto it = seen.find(std::string(tool));
  if (it != seen.end()) text += " (" + it->second + ")";
  return text;
}

std::string Toolchain::describe() const {
  auto one = [](std::string_view name, const std::optional<Tool>& tool) {
    return std::string(name) + " " + (tool ? tool->path + " (" + std::to_string(tool->major) + ")" : "none");
  };
  return "[vevez] toolchain: " + one("clang", clang) + ", " + one("opt", opt) + ", " + one("llc", llc) + ", " +
         one("clang++", clangxx) + "\n";
}

// Fails when neither a usable clang nor a usable llc exists. Any other gap leaves that tool empty
// and its reason in tools.seen, so a later step can carry on without it or report it. The majors
// must agree because the tools pass LLVM IR to each other, and an older release may not read what
// a newer one wrote.
Result<Toolchain, CompileError> find_toolchain(ToolProbe& probe) {
  Toolchain tools;
  std::string seen;
  tools.clang = choose_newest(probe, "clang", candidates("clang"), seen);
  if (tools.clang) {
    int major = tools.clang->major;
    const std::string& anchor = tools.clang->path;
    tools.opt = pinned(probe, "opt", major, anchor, seen);
    if (!tools.opt) tools.seen["opt"] = seen;
    tools.llc = pinned(probe, "llc", major, anchor, seen);
    if (!tools.llc) tools.seen["llc"] = seen;
    tools.clangxx = pinned(probe, "clang++", major, anchor, seen);
    if (!tools.clangxx) tools.seen["clang++"] = seen;
    return tools;
  }
  tools.seen["clang"] = seen;
  // Without clang, llc sets the version and opt is matched to it. clang++ is not looked for on
  // this route, so c_compiler then gives "c++" for C++ sources.
  tools.llc = choose_newest(probe, "llc", candidates("llc"), seen);
  if (!tools.llc) {
    tools.seen["llc"] = seen;
    return Err{CompileError::message("no usable LLVM toolchain: " + tools.missing("clang") + "; " +
                                     tools.missing("llc") + ".\n  vevez needs clang " + std::to_string(kMinLlvmMajor) +
                                     " or newer, for example: sudo apt install clang-19 llvm-19")};
  }
  tools.opt = pinned(probe, "opt", tools.llc->major, tools.llc->path, seen);
  if (!tools.opt) tools.seen["opt"] = seen;
  return tools;
}

// Turns a library name into a linker flag and passes real flags through: "z" becomes "-lz", while
// "-L/opt/lib" is unchanged.
std::string link_argument(std::string_view arg) {
  if (!arg.empty() && arg.front() == '-') return std::string(arg);
  return "-l" + std::string(arg);
}

// Optimises the file in place: after success ll_path holds the new IR, which clang or llc then
// reads. Level 0 and a missing opt both count as success and leave the file as it was, so callers
// cannot tell from the result whether it was optimised.
Result<Unit, CompileError> run_opt(const Toolchain& tools, const std::string& ll_path, uint8_t level, bool verbose) {
  if (level == 0) return Unit{};
  if (!tools.opt) {
    progress(verbose, "[vevez] opt not found — skipping LLVM mid-end (install llvm)\n");
    return Unit{};
  }
  const std::string& opt = tools.opt->path;
  // opt reads ll_path during the run, so its output needs a file of its own. If the run fails, the
  // early return skips the commit and the input keeps its contents.
  auto staged = StagedOutput::reserve(ll_path, 0600);
  if (!staged) return Err{staging_error(ll_path, staged.error())};
  std::string level_flag = "-O" + std::to_string(level);
  progress(verbose, "[vevez] " + opt + " " + level_flag + ": " + ll_path + " → " + ll_path + "\n");
  // -S keeps the output as textual IR, the form the .ll file had before.
  auto out = run_captured({opt, level_flag, ll_path, "-S", "-o", staged->path()});
  if (!out) return Err{CompileError::message(opt + ": " + out.error())};
  if (!out->status.success())
    return Err{CompileError::message(opt + " " + level_flag + " failed" + failure_details(*out))};
  auto moved = staged->commit();
  if (!moved) return Err{CompileError::from_io(moved.error(), ll_path)};
  return Unit{};
}

// Runs the optimiser itself, so callers need not call run_opt beforehand. Unlike opt, llc has no
// substitute here, and its absence is an error.
Result<Unit, CompileError> run_llc(const Toolchain& tools, const std::string& ll_path, const std::string& output,
                                   std::string_view file_type, uint8_t level, bool verbose) {
  auto opted = run_opt(tools, ll_path, level, verbose);
  if (!opted) return opted;
  if (!tools.llc) return Err{CompileError::message(tools.missing("llc") + ". Install with:\n  sudo apt install llvm")};
  const std::string& llc = tools.llc->path;
  auto staged = StagedOutput::reserve(output, 0666);
  if (!staged) return Err{staging_error(output, staged.error())};
  progress(verbose, "[vevez] " + llc + " (.ll → " + std::string(file_type) + "): " + ll_path + " → " + output + "\n");
  // Position-independent code lets the object go into a shared library or a position-independent
  // executable, whichever the link step makes.
  auto out = run_captured({llc, "-O" + std::to_string(level), "-filetype=" + std::string(file_type),
                           "-relocation-model=pic", ll_path, "-o", staged->path()});
  if (!out) return Err{CompileError::message(llc + ": " + out.error())};
  if (!out->status.success()) {
    return Err{CompileError::message(llc + " failed to compile LLVM IR" + failure_details(*out))};
  }
  auto moved = staged->commit();
  if (!moved) return Err{staging_error(output, moved.error())};
  return Unit{};
}

std::vector<std::string> clang_link_arguments(const LinkJob& job, bool lto, const std::string& output) {
  std::vector<std::string> args{"-O" + std::to_string(job.level)};
  args.insert(args.end(), job.sanitize.begin(), job.sanitize.end());
  // Tuning for this very CPU makes a program that may not start on another
  // machine, so only the highest level, which asks for every last bit, gets it.
  if (job.level >= 3) {
    args.insert(args.end(), {"-march=native", "-mtune=native", "-fomit-frame-pointer"});
  }
  if (lto) args.push_back("-flto");
  args.push_back("-fPIC");
  if (job.shared) args.push_back("-shared");
  // Order counts for linkers that resolve symbols from left to right: the program and its objects
  // come first, and the libraries they refer to follow, with -lm last.
  args.push_back(job.ll_path);
  for (const auto* list : {&job.module_objects, &job.runtime_objects, &job.link_files}) {
    args.insert(args.end(), list->begin(), list->end());
  }
  for (const auto& arg : job.link_args) args.push_back(link_argument(arg));
  args.insert(args.end(), {"-o", output, "-lm"});
  return args;
}

// Keeps two kinds of failure apart: an error means clang could not be run, while ok = false with
// errors filled means it ran and rejected the job. link_with_clang retries or falls back on the
// second kind alone.
Result<ClangRun, CompileError> run_clang(const Toolchain& tools, const LinkJob& job, bool lto,
                                         const std::string& output) {
  VEVEZ_CHECK(tools.clang.has_value(), "run_clang needs a clang");
  const std::string& clang = tools.clang->path;
  std::vector<std::string> argv{clang};
  auto args = clang_link_arguments(job, lto, output);
  argv.insert(argv.end(), args.begin(), args.end());
  // Shows the final target, although clang is given the staged path in output.
  progress(job.verbose, "[vevez] " + clang + " -O" + std::to_string(job.level) +
                            (job.level >= 3 ? " -march=native" : "") + (lto ? " -flto" : "") + " … → " + job.output +
                            "\n");
  auto out = run_captured(std::move(argv));
  if (!out) return Err{CompileError::message(clang + ": " + out.error())};
  ClangRun run;
  run.ok = out->status.success();
  if (!run.ok) run.errors = clang + failure_details(*out);
  return run;
}

Result<LinkOutcome, CompileError> link_with_clang(const Toolchain& tools, const LinkJob& job) {
  if (!tools.clang) return LinkOutcome{};
  auto opted = run_opt(tools, job.ll_path, job.level, job.verbose);
  if (!opted) return Err{std::move(opted).error()};
  // The UI runtime does not survive LTO, so a program that links it never gets it.
  bool lto = job.level >= 3;
  for (const auto& object : job.runtime_objects) {
    // The match is on the file name, so "libvesk_ui.a" turns LTO off but a folder called vesk_ui
    // does not.
    if (std::filesystem::path(object).filename().string().find("vesk_ui") != std::string::npos) lto = false;
  }
  // Each attempt writes its own staged file: a failed link may leave debris
  // behind, and the target is touched only by a finished one.
  auto attempt = [&](bool with_lto) -> Result<ClangRun, CompileError> {
    auto staged = StagedOutput::reserve(job.output, 0777);
    if (!staged) return Err{staging_error(job.output, staged.error())};
    auto run = run_clang(tools, job, with_lto, staged->path());
    if (!run || !run->ok) return run;
    auto moved = staged->commit();
    if (!moved) return Err{staging_error(job.output, moved.error())};
    return run;
  };
  auto first = attempt(lto);
  if (!first) return Err{std::move(first).error()};
  if (first->ok) return LinkOutcome{true, {}};
  std::string errors = first->errors;
  // A retry makes sense only if the first attempt used LTO; otherwise it would repeat the same
  // command.
  if (lto) {
    progress(job.verbose, "[vevez] clang -flto failed — retry without LTO\n");
    auto second = attempt(false);
    if (!second) return Err{std::move(second).error()};
    if (second->ok) return LinkOutcome{true, {}};
    // The errors of the plain attempt replace those of the LTO one, so what link_program shows
    // comes from the last run.
    errors = second->errors;
  }
  progress(job.verbose, "[vevez] clang backend failed — falling back to llc\n");
  return LinkOutcome{false, errors};
}

// Links ready-made objects with the system's cc, which is named directly and not looked up through
// the toolchain. This is the last step of the route without clang.
Result<Unit, CompileError> link_with_cc(const std::vector<std::string>& objects,
                                        const std::vector<std::string>& link_args, const std::string& output,
                                        bool shared, const std::vector<std::string>& sanitize, bool verbose) {
  progress(verbose, "[vevez] linker: [" + join(objects, ", ") + "] → " + output + "\n");
  auto staged = StagedOutput::reserve(output, 0777);
  if (!staged) return Err{staging_error(output, staged.error())};
  std::vector<std::string> argv{"cc"};
  argv.insert(argv.end(), sanitize.begin(), sanitize.end());
  if (shared) argv.push_back("-shared");
  argv.insert(argv.end(), objects.begin(), objects.end());
  argv.insert(argv.end(), {"-o", staged->path(), "-lm", "-lc"});
  for (const auto& arg : link_args) argv.push_back(link_argument(arg));
  auto out = run_captured(std::move(argv));
  if (!out) return Err{CompileError::message("linker (cc) não encontrado: " + out.error())};
  if (!out->status.success()) return Err{CompileError::message("linker (cc) failed" + failure_details(*out))};
  auto moved = staged->commit();
  if (!moved) return Err{staging_error(output, moved.error())};
  return Unit{};
}

Result<Unit, CompileError> link_program(const Toolchain& tools, const LinkJob& job) {
  auto linked = link_with_clang(tools, job);
  if (!linked) return Err{std::move(linked).error()};
  if (linked->built) {
    progress(job.verbose, "[vevez] binary (clang): " + job.output + "\n");
    return Unit{};
  }
  // When clang tried and failed, its errors are the first thing the user needs.
  auto with_clang_errors = [&](CompileError error) {
    // An error of another kind is passed on unchanged, because rebuilding it as a message would
    // lose its kind.
    if (linked->clang_errors.empty() || error.kind() != CompileError::Kind::Message) return error;
    return CompileError::message(linked->clang_errors + "\n" + error.text());
  };
  auto made = file::create_temp_files("vesk_" + job.module_name + "_", {".o"});
  if (!made) return Err{CompileError::from_io(made.error(), file::temp_dir())};
  TempFiles temps;
  temps.add(made->front());
  const std::string& object = made->front();
  auto compiled = run_llc(tools, job.ll_path, object, "obj", job.level, job.verbose);
  if (!compiled) return Err{with_clang_errors(std::move(compiled).error())};
  std::vector<std::string> objects{object};
  // The same order of lists as in clang_link_arguments, with the object from llc standing where
  // the .ll file stands there.
  for (const auto* list : {&job.module_objects, &job.runtime_objects, &job.link_files}) {
    objects.insert(objects.end(), list->begin(), list->end());
  }
  auto cc = link_with_cc(objects, job.link_args, job.output, job.shared, job.sanitize, job.verbose);
  if (!cc) return Err{with_clang_errors(std::move(cc).error())};
  progress(job.verbose, "[vevez] binary: " + job.output + "\n");
  return Unit{};
}

// clang++ can be missing while clang is present, so each language falls back separately. The
// fallbacks are bare names, with no version known.
std::string c_compiler(const Toolchain& tools, bool cpp) {
  if (cpp) return tools.clangxx ? tools.clangxx->path : "c++";
  return tools.clang ? tools.clang->path : "cc";
}

Result<Unit, CompileError> compile_c_source(const Toolchain& tools, const std::string& source,
                                            const std::string& object, uint8_t level, bool cpp,
                                            const std::vector<std::string>& sanitize, bool verbose,
                                            const std::optional<std::string>& depfile) {
  std::string compiler = c_compiler(tools, cpp);
  // The system's cc or c++ may be GCC, whose LTO data clang cannot use, so LTO is kept for
  // compilers taken from the toolchain.
  bool llvm = cpp ? tools.clangxx.has_value() : tools.clang.has_value();
  auto arguments = [&](bool lto) {
    std::vector<std::string> args = sanitize;
    if (level > 0) args.push_back("-O" + std::to_string(level));
    // Fat objects carry native code beside the bitcode, so the cc fallback
    // and a link retried without LTO can use them too.
    if (lto) args.insert(args.end(), {"-flto", "-ffat-lto-objects"});
    // Objects may end up in a shared library at any level.
    args.insert(args.end(), {"-fPIC", "-c", source, "-o", object});
    // Has the compiler write the source's header dependencies to depfile, as a by-product of the
    // same compile.
    if (depfile) args.insert(args.end(), {"-MD", "-MF", *depfile});
    return args;
  };
  bool lto = level >= 3 && llvm;
  auto args = arguments(lto);
  progress(verbose, "[vevez] " + compiler + " " + join(args, " ") + " → " + object + "\n");
  auto run = [&](const std::vector<std::string>& list) {
    std::vector<std::string> argv{compiler};
    argv.insert(argv.end(), list.begin(), list.end());
    return run_captured(std::move(argv));
  };
  auto out = run(args);
  if (!out) return Err{CompileError::message(compiler + " não encontrado: " + out.error())};
  if (out->status.success()) return Unit{};
  // The failure may come from the LTO flags and not from the source, so the compile is repeated
  // without them. A real source error fails again, and the message below then quotes the second
  // run.
  if (lto) {
    out = run(arguments(false));
    if (!out) return Err{CompileError::message(compiler + ": " + out.error())};
    if (out->status.success()) return Unit{};
  }
  return Err{CompileError::message(compiler + ": falha a compilar " + source + failure_details(*out))};
}

}  // namespace vevez
