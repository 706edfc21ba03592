/*
 * Tests how LLVM tools are found, how link commands are put together and how tool failures are
 * reported. The first half writes shell scripts that pretend to be clang, opt and llc, so versions
 * and failures can be chosen freely. The RealLink fixture then uses the tools installed on the
 * machine and skips its tests when clang or llc is not found. In both halves a ToolProbe feeds
 * `find_toolchain`, and in the fixture the resulting Toolchain goes with a LinkJob into the link
 * functions.
 */
#include "cli/toolchain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scoped_env.h"
#include "scratch_dir.h"
#include "support/process.h"

namespace vevez {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;
using testing::slurp;

// A script that answers --version like an LLVM tool of that version.
std::string fake_tool(const ScratchDir& dir, std::string_view relative, std::string_view version_line,
                      std::string_view body = "") {
  // The version branch exits before `body`, so `body` runs just when the tool is called for real
  // work. The version line stands in single quotes in the script and must not contain one itself.
  std::string script = "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '" + std::string(version_line) +
                       "'; exit 0; fi\n" + std::string(body) + "\n";
  return dir.write(relative, script, true);
}

TEST(FindToolchain, TooOldClangIsPassedOverForANewerOne) {
  ScratchDir bin;
  // Clang 14 is below the minimum of 17, and 19 wins over 18. The opt with the same major, 19, is
  // then taken. For llc there are just 14 and 18, so that slot stays empty while the search as a
  // whole still succeeds.
  fake_tool(bin, "clang", "Debian clang version 14.0.6");
  fake_tool(bin, "clang-19", "Ubuntu clang version 19.1.1 (1)");
  fake_tool(bin, "clang-18", "Ubuntu clang version 18.1.3");
  fake_tool(bin, "opt", "Debian LLVM version 14.0.6");
  fake_tool(bin, "opt-19", "Ubuntu LLVM version 19.1.1");
  fake_tool(bin, "llc", "Debian LLVM version 14.0.6");
  fake_tool(bin, "llc-18", "Ubuntu LLVM version 18.1.3");
  ToolProbe probe(bin.path());
  auto tools = find_toolchain(probe);
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  ASSERT_TRUE(tools->clang);
  EXPECT_EQ(tools->clang->path, bin / "clang-19");
  EXPECT_EQ(tools->clang->major, 19);
  ASSERT_TRUE(tools->opt);
  EXPECT_EQ(tools->opt->path, bin / "opt-19");
  // llc 18 and llc 14 are there, but neither matches clang 19.
  EXPECT_FALSE(tools->llc);
  // The message gives both the version that is needed and a candidate that was turned down with
  // its path, so a user can see why an installed llc was not used.
  EXPECT_NE(tools->missing("llc").find("llc 19"), std::string::npos) << tools->missing("llc");
  EXPECT_NE(tools->missing("llc").find("llc 14 at " + (bin / "llc")), std::string::npos) << tools->missing("llc");
  // Each candidate answered once; asking again runs nothing.
  int runs = probe.runs();
  // The run counter belongs to the probe, so this second search must be answered from what the
  // probe remembers.
  EXPECT_TRUE(find_toolchain(probe).ok());
  EXPECT_EQ(probe.runs(), runs);
}

TEST(FindToolchain, PinsToolsToTheLlvmClangLivesIn) {
  ScratchDir root;
  fake_tool(root, "llvm-18/bin/clang", "clang version 18.1.8");
  fake_tool(root, "llvm-18/bin/opt", "LLVM version 18.1.8");
  fake_tool(root, "llvm-18/bin/llc", "LLVM version 18.1.8");
  fake_tool(root, "llvm-18/bin/clang++", "clang version 18.1.8");
  root.make_dir("bin");
  // A relative link target is resolved from the directory that holds the link, so
  // "../llvm-18/bin/clang" leads from root/bin to root/llvm-18/bin.
  std::filesystem::create_symlink("../llvm-18/bin/clang", root / "bin/clang");
  // A decoy: this opt is next to the clang link on PATH, but its version does not fit and it is
  // not in the directory the link leads to.
  fake_tool(root, "bin/opt", "LLVM version 14.0.6");
  ToolProbe probe(root / "bin");
  auto tools = find_toolchain(probe);
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  // Clang keeps the path under which it was found. The other tools are taken from the directory
  // that the link resolves to, as the paths below show.
  EXPECT_EQ(tools->clang->path, root / "bin/clang");
  ASSERT_TRUE(tools->opt && tools->llc && tools->clangxx);
  // The scratch directory may itself be reached through a link, so the expected prefix has to be
  // resolved as well before the strings can be compared.
  std::string real_bin = std::filesystem::canonical(root / "llvm-18/bin").string();
  EXPECT_EQ(tools->opt->path, real_bin + "/opt");
  EXPECT_EQ(tools->llc->path, real_bin + "/llc");
  EXPECT_EQ(tools->clangxx->path, real_bin + "/clang++");
}

TEST(FindToolchain, NoUsableLlvmIsAClearError) {
  ScratchDir empty, old;
  {
    ToolProbe probe(empty.path());
    auto tools = find_toolchain(probe);
    ASSERT_FALSE(tools.ok());
    // An empty PATH and a PATH with old tools must read differently: here there is nothing to
    // name, while the second block expects the version and path of what was found.
    EXPECT_NE(tools.error().text().find("clang not found (none on PATH)"), std::string::npos) << tools.error().text();
    EXPECT_NE(tools.error().text().find("17 or newer"), std::string::npos);
  }
  {
    fake_tool(old, "clang", "Debian clang version 14.0.6");
    fake_tool(old, "llc", "Debian LLVM version 14.0.6");
    ToolProbe probe(old.path());
    auto tools = find_toolchain(probe);
    ASSERT_FALSE(tools.ok());
    EXPECT_NE(tools.error().text().find("clang 14 found at " + (old / "clang") + ", 17 or newer needed"),
              std::string::npos)
        << tools.error().text();
    EXPECT_NE(tools.error().text().find("llc 14 found"), std::string::npos);
  }
}

TEST(FindToolchain, LlcAndOptWithoutClang) {
  ScratchDir bin;
  // With no clang to set the version, llc and opt still have to agree. The newest opt is 19, but
  // the sole llc is 18, so the expected pair is 18 and 18.
  fake_tool(bin, "llc-18", "LLVM version 18.1.8");
  fake_tool(bin, "opt-18", "LLVM version 18.1.8");
  fake_tool(bin, "opt-19", "LLVM version 19.1.1");
  ToolProbe probe(bin.path());
  auto tools = find_toolchain(probe);
  ASSERT_TRUE(tools.ok()) << tools.error().text();
  EXPECT_FALSE(tools->clang);
  EXPECT_EQ(tools->llc->path, bin / "llc-18");
  EXPECT_EQ(tools->opt->path, bin / "opt-18");
}

TEST(LinkArguments, LevelsAndFlags) {
  LinkJob job;
  job.ll_path = "m.ll";
  // A plain name gets the `-l` prefix, so "pthread" becomes "-lpthread". An entry that already
  // starts with a dash, such as the rpath, is passed on as it is.
  job.link_args = {"pthread", "-Wl,-rpath,/x", ""};
  job.runtime_objects = {"r.o"};
  auto has = [](const std::vector<std::string>& args, std::string_view flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
  };
  // Up to level 2 the result must not be tuned to the building machine. Level 3, checked below,
  // adds the native flags.
  for (uint8_t level : {0, 1, 2}) {
    job.level = level;
    auto args = clang_link_arguments(job, false, "out");
    EXPECT_EQ(args.front(), "-O" + std::to_string(level));
    EXPECT_FALSE(has(args, "-march=native")) << int(level);
    EXPECT_TRUE(has(args, "-fPIC"));
    EXPECT_FALSE(has(args, "-shared"));
  }
  job.level = 3;
  job.shared = true;
  job.sanitize = {"-fsanitize=address", "-g"};
  auto args = clang_link_arguments(job, true, "out");
  // The full list is compared because order matters to a linker: m.ll and r.o come before the
  // libraries that may satisfy their symbols, and `-lm` comes last.
  EXPECT_EQ(args, (std::vector<std::string>{"-O3", "-fsanitize=address", "-g", "-march=native", "-mtune=native",
                                            "-fomit-frame-pointer", "-flto", "-fPIC", "-shared", "m.ll", "r.o",
                                            "-lpthread", "-Wl,-rpath,/x", "-l", "-o", "out", "-lm"}));
}

TEST(RunOpt, FailureNamesTheToolAndItsErrorsAndKeepsTheInput) {
  ScratchDir dir;
  std::string opt = fake_tool(dir, "opt-19", "LLVM version 19.1.1", "echo 'opt: bad IR' >&2; exit 1");
  std::string ll = dir.write("work/m.ll", "not ir\n");
  Toolchain tools;
  tools.opt = Tool{opt, 19};
  auto result = run_opt(tools, ll, 2, false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), opt + " -O2 failed (exit status 1):\nopt: bad IR");
  // A failed run must leave the input as it was and no half-written file next to it.
  EXPECT_EQ(slurp(ll), "not ir\n");
  EXPECT_EQ(dir.list("work"), std::vector<std::string>{"m.ll"});
  // Level 0 runs nothing at all.
  EXPECT_TRUE(run_opt(tools, ll, 0, false).ok());
}

// The script adds "run" to a log beside itself on each link attempt, which makes the attempts
// countable; a `--version` call exits before that line. At level 3 the first attempt carries
// `-flto` and fails, the second goes without it and writes the file, so the log holds two lines
// and the link succeeds.
TEST(LinkWithClang, RetriesWithoutLtoWhenLtoFails) {
  ScratchDir dir;
  // Fails with -flto; otherwise writes its -o file.
  std::string clang = fake_tool(dir, "clang-19", "clang version 19.1.1",
                                "echo run >> \"$(dirname \"$0\")/log\"\n"
                                "out=; prev=\nfor a; do [ \"$a\" = -flto ] && { echo 'lto: no plugin' >&2; exit 1; }\n"
                                "[ \"$prev\" = -o ] && out=$a; prev=$a; done\necho built > \"$out\"");
  Toolchain tools;
  tools.clang = Tool{clang, 19};
  LinkJob job;
  job.ll_path = dir.write("m.ll", "");
  job.output = dir / "out/prog";
  dir.make_dir("out");
  job.level = 3;
  auto linked = link_with_clang(tools, job);
  ASSERT_TRUE(linked.ok()) << linked.error().text();
  EXPECT_TRUE(linked->built);
  EXPECT_EQ(slurp(dir / "log"), "run\nrun\n");
  EXPECT_EQ(slurp(job.output), "built\n");
  // The failed first attempt must leave nothing in the output directory.
  EXPECT_EQ(dir.list("out"), std::vector<std::string>{"prog"});
  // The UI runtime never links with LTO.
  std::filesystem::remove(dir / "log");
  // Apart from this object the job is the same, still at level 3. A single "run" in the log means
  // that the attempt with `-flto`, which would have failed, was not made.
  job.runtime_objects = {dir.write("vesk_ui-0123.o", "")};
  linked = link_with_clang(tools, job);
  ASSERT_TRUE(linked.ok());
  EXPECT_EQ(slurp(dir / "log"), "run\n");
}

// Real tools: the machine's newest LLVM, a fresh TMPDIR that must end up empty.
class RealLink : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = find_toolchain(probe_);
    // Skipping returns from SetUp at once, so `tools_` stays empty and TMPDIR is not changed.
    if (!found.ok() || !found->clang || !found->llc) GTEST_SKIP() << "no clang and llc 17+ here";
    tools_ = *found;
    env_.set("TMPDIR", temp_.path());
    // The program returns 3, which can be confused neither with an ordinary success nor with the
    // -1 that `run_status` gives on failure.
    job_.ll_path = work_.write("vesk_main.ll", "define i32 @main() {\n  ret i32 3\n}\n");
    job_.module_name = "main";
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp. An empty `tools_` marks that case, in which there
    // is nothing to check.
    if (!tools_.clang) return;
    EXPECT_TRUE(temp_.list().empty()) << "left in TMPDIR: " << temp_.list().front();
  }

  // The ELF type (2 executable, 3 shared or position-independent) and whether
  // a program interpreter is named, which only executables do.
  static std::pair<int, bool> elf_kind(const std::string& path) {
    std::string bytes = slurp(path);
    // The header of a 64-bit ELF file is 64 bytes long, so this check covers the fixed offsets
    // read below. The magic is split into two literals because E is a hex digit and would
    // otherwise be read as part of \x7f.
    if (bytes.size() < 64 || bytes.compare(0, 4,
                                           "\x7f"
                                           "ELF") != 0)
      return {0, false};
    // Joins two bytes with the low one first. The casts to uint8_t keep a byte of 0x80 or more
    // from being widened as a negative number.
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    uint64_t phoff = 0;
    // The offset of the program header table is at byte 32. Copying it avoids an unaligned read
    // through a cast pointer.
    std::memcpy(&phoff, bytes.data() + 32, 8);
    bool interp = false;
    // Byte 56 holds the number of program headers and byte 54 the size of one. With a table at 64
    // and entries of 56 bytes, the second entry starts at 120. Type 3 is the entry that names the
    // interpreter.
    for (size_t i = 0; i < u16(56); ++i) {
      size_t at = phoff + i * u16(54);
      if (at + 4 <= bytes.size() && uint8_t(bytes[at]) == 3 && bytes[at + 1] == 0) interp = true;
    }
    return {u16(16), interp};
  }

  // Returns -1 when the program could not be run or was ended by a signal. Real exit codes are not
  // negative, so a test that expects 3 cannot pass by accident.
  static int run_status(const std::string& program) {
    process::Command command;
    command.argv = {program};
    auto out = process::run(command);
    return out && out->status.exited ? out->status.code : -1;
  }

  // Members are destroyed in reverse order, so `env_` goes before the directories, while the path
  // in TMPDIR still exists.
  ScratchDir temp_, work_;
  ScopedEnv env_;
  ToolProbe probe_ = ToolProbe::from_environment();
  Toolchain tools_;
  LinkJob job_;
};

TEST_F(RealLink, PicksTheNewestLlvm) {
  EXPECT_GE(tools_.clang->major, kMinLlvmMajor);
  EXPECT_EQ(tools_.opt->major, tools_.clang->major);
  EXPECT_EQ(tools_.llc->major, tools_.clang->major);
}

TEST_F(RealLink, ExecutableAtEveryLevel) {
  for (uint8_t level : {0, 2, 3}) {
    job_.level = level;
    job_.output = work_ / ("prog" + std::to_string(level));
    auto linked = link_program(tools_, job_);
    ASSERT_TRUE(linked.ok()) << linked.error().text();
    EXPECT_EQ(run_status(job_.output), 3) << int(level);
    // The ELF type is left out here because an executable may have type 2 or 3, depending on
    // whether it is position-independent. The interpreter is what tells it from a library.
    EXPECT_TRUE(elf_kind(job_.output).second);
  }
  // The three programs and the input are all that may remain, so intermediate files next to the
  // output would be noticed.
  EXPECT_EQ(work_.list(), (std::vector<std::string>{"prog0", "prog2", "prog3", "vesk_main.ll"}));
}

TEST_F(RealLink, SharedLibrary) {
  job_.shared = true;
  job_.output = work_ / "libm3.so";
  auto linked = link_program(tools_, job_);
  ASSERT_TRUE(linked.ok()) << linked.error().text();
  EXPECT_EQ(elf_kind(job_.output), std::make_pair(3, false));
}

TEST_F(RealLink, FallbackThroughLlcAndCc) {
  // A runtime file compiled at -O3 carries native code, so cc can link it.
  std::string helper = work_.write("vesk_helper.c", "int helper(int x) { return x + 1; }\n");
  std::string object = work_ / "vesk_helper.o";
  ASSERT_TRUE(compile_c_source(tools_, helper, object, 3, false, {}, false).ok());
  // `helper(2)` gives 2 + 1 = 3, so the exit status proves that the runtime object was really
  // linked in and called.
  job_.ll_path = work_.write("vesk_main.ll",
                             "declare i32 @helper(i32)\ndefine i32 @main() {\n  %r = call i32 @helper(i32 2)\n"
                             "  ret i32 %r\n}\n");
  job_.runtime_objects = {object};
  job_.level = 3;
  // Clearing clang in a copy forces the path through llc and cc. `tools_` stays complete for the
  // LTO link at the end of the test.
  Toolchain without_clang = tools_;
  without_clang.clang.reset();
  job_.output = work_ / "prog";
  auto linked = link_program(without_clang, job_);
  ASSERT_TRUE(linked.ok()) << linked.error().text();
  EXPECT_EQ(run_status(job_.output), 3);
  // A shared request stays shared on the fallback path.
  job_.shared = true;
  job_.output = work_ / "libprog.so";
  linked = link_program(without_clang, job_);
  ASSERT_TRUE(linked.ok()) << linked.error().text();
  EXPECT_EQ(elf_kind(job_.output), std::make_pair(3, false));
  // And clang's LTO link takes the same object.
  job_.shared = false;
  job_.output = work_ / "prog_lto";
  linked = link_program(tools_, job_);
  ASSERT_TRUE(linked.ok()) << linked.error().text();
  EXPECT_EQ(run_status(job_.output), 3);
}

TEST_F(RealLink, BrokenIrFailsClearlyAndLeavesTheOldOutput) {
  // `%nope` is used but never defined, so the text cannot be read as IR. No level is set on the
  // job, and the expected message shows that -O2 is used then.
  job_.ll_path = work_.write("vesk_main.ll", "define i32 @main() {\n  ret i32 %nope\n}\n");
  // A file already stands at the output path. It must survive the failed link unchanged, so the
  // output may be replaced just after a successful one.
  job_.output = work_.write("prog", "old program");
  auto linked = link_program(tools_, job_);
  ASSERT_FALSE(linked.ok());
  const std::string& text = linked.error().text();
  EXPECT_NE(text.find(tools_.opt->path + " -O2 failed"), std::string::npos) << text;
  EXPECT_NE(text.find("nope"), std::string::npos) << text;
  EXPECT_EQ(slurp(job_.output), "old program");
  EXPECT_EQ(work_.list(), (std::vector<std::string>{"prog", "vesk_main.ll"}));
}

TEST_F(RealLink, AssemblyThroughLlc) {
  std::string out = work_ / "main.s";
  auto made = run_llc(tools_, job_.ll_path, out, "asm", 2, false);
  ASSERT_TRUE(made.ok()) << made.error().text();
  // A label for `main` shows that the result is assembly text and not an object file.
  EXPECT_NE(slurp(out).find("main:"), std::string::npos);
}

}  // namespace
}  // namespace vevez
