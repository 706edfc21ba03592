/*
 * Takes small programs through compile_file, from reading the source to a check, LLVM IR, assembly
 * or a linked executable, and tests the helpers that pick the platform, the names and the
 * sanitizer flags. A failure comes back as a kind with either one text or a list of rendered
 * diagnostics; when the caller passes a callback, the diagnostics go there one by one instead. The
 * file-based cases work in a fresh folder under /tmp with colour off, so paths and messages can be
 * compared exactly. Those that make an executable need a working clang.
 */
#include "cli/compile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "scoped_env.h"

namespace vevez {
namespace {

using testing::ColorOff;
using testing::ColorOn;
using testing::ScopedEnv;

// A given triple settles the platform by itself, and VESK_TARGET is read only without one. Its
// values are matched exactly, so `Mobile` falls back to desktop just as an unset variable does.
TEST(TargetPlatform, TripleOrEnvironment) {
  ScopedEnv env;
  env.set("VESK_TARGET", "mobile");
  EXPECT_EQ(target_platform(std::nullopt), "mobile");
  EXPECT_EQ(target_platform(std::string("wasm32")), "web");
  EXPECT_EQ(target_platform(std::string("wasm32-wasi")), "web");
  EXPECT_EQ(target_platform(std::string("wasm32x")), "desktop");
  EXPECT_EQ(target_platform(std::string("x86_64-linux-gnu")), "desktop");  // the variable is not read
  env.set("VESK_TARGET", "web");
  EXPECT_EQ(target_platform(std::nullopt), "web");
  env.set("VESK_TARGET", "Mobile");
  EXPECT_EQ(target_platform(std::nullopt), "desktop");
  env.unset("VESK_TARGET");
  EXPECT_EQ(target_platform(std::nullopt), "desktop");
}

// The name must end after wasm32 or go on with a hyphen; a plain prefix test would wrongly accept
// `wasm32_`.
TEST(IsWasmTarget, Wasm32Only) {
  EXPECT_TRUE(is_wasm_target("wasm32"));
  EXPECT_TRUE(is_wasm_target("wasm32-unknown-unknown"));
  EXPECT_FALSE(is_wasm_target("wasm64"));
  EXPECT_FALSE(is_wasm_target("wasm32_"));
}

// The value is passed on whole, commas included, and -g is added to it. An empty value counts as
// unset, since a bare -fsanitize= would name no sanitizer.
TEST(SanitizeFlags, OnlyWhenSetAndNotEmpty) {
  ScopedEnv env;
  env.set("VESK_SANITIZE", "address,undefined");
  EXPECT_EQ(sanitize_flags(), (std::vector<std::string>{"-fsanitize=address,undefined", "-g"}));
  env.set("VESK_SANITIZE", "");
  EXPECT_TRUE(sanitize_flags().empty());
  env.unset("VESK_SANITIZE");
  EXPECT_TRUE(sanitize_flags().empty());
}

TEST(ModuleName, FileStem) {
  EXPECT_EQ(module_name_of("src/hello.vesk"), "hello");
  // Only the last extension is dropped.
  EXPECT_EQ(module_name_of("a.b.vesk"), "a.b");
  EXPECT_EQ(module_name_of("prog"), "prog");
  // The byte FF can't occur in UTF-8, so it is replaced by U+FFFD, whose encoding is EF BF BD.
  EXPECT_EQ(module_name_of("dir/\xff.vesk"), "\xef\xbf\xbd");
}

TEST(DefaultOutputPath, BesideTheSourceAndNeverTheSourceItself) {
  // A bare file name gets `./` in front, so the result always carries a folder.
  EXPECT_EQ(default_output_path("hello.vesk", "hello"), "./hello");
  EXPECT_EQ(default_output_path("src/hello.vesk", "hello"), "src/hello");
  EXPECT_EQ(default_output_path("/abs/hello.vesk", "hello"), "/abs/hello");
  // Without an extension the plain rule would name the source; the build would
  // overwrite it with the executable.
  EXPECT_EQ(default_output_path("prog", "prog"), "./prog.out");
  EXPECT_EQ(default_output_path("src/prog", "prog"), "src/prog.out");
  // A leading dot doesn't start an extension, so the stem of `.vesk` is the whole name and the
  // output would again be the source.
  EXPECT_EQ(default_output_path("src/.vesk", ".vesk"), "src/.vesk.out");
}

// Lex, parse and check errors print their diagnostics joined by a newline, with no label of their
// own; the other kinds print one text after the `error` label.
TEST(CompileError, DisplayText) {
  ColorOff off;
  // Each diagnostic already ends its line, so the joining newline shows up as a blank line between
  // them.
  EXPECT_EQ(CompileError::lex({"a\n", "b\n"}).fmt(), "a\n\nb\n");
  EXPECT_EQ(CompileError::parse({"only"}).fmt(), "only");
  EXPECT_EQ(CompileError::check({}).fmt(), "");
  EXPECT_EQ(CompileError::message("no linker").fmt(), "error: no linker");
  EXPECT_EQ(CompileError::from_io(std::make_error_code(std::errc::no_such_file_or_directory), "/tmp/x.o").fmt(),
            "error: /tmp/x.o: No such file or directory");
  // This object is made while ColorOff is still in scope, and the later one takes effect.
  ColorOn on;
  EXPECT_EQ(CompileError::io("x").fmt(), "\x1b[1m\x1b[91merror\x1b[0m: x");
}

class CompileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/vevez_compile_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is returned. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
  // Lives as long as the fixture, so every message in these tests is rendered without escapes.
  ColorOff off_;
};

TEST_F(CompileFileTest, UnreadableSourceIsIo) {
  CompileOptions o;
  o.source = dir_ + "/missing.vesk";
  auto r = compile_file(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), CompileError::Kind::Io);
  EXPECT_EQ(r.error().text(), o.source + ": No such file or directory");

  // A source that isn't valid UTF-8 fails as a read error, before the lexer sees it.
  o.source = write("bad.vesk", "fun main() {}\n\xff\n");
  r = compile_file(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), CompileError::Kind::Io);
}

TEST_F(CompileFileTest, LexicalErrorsAreRenderedWithThePathAsGiven) {
  CompileOptions o;
  // The `#` is the seventh character of the line, hence :1:7 in the rendered position.
  o.source = write("lex.vesk", "x = 1 # 2\n");
  o.emit = EmitKind::CheckOnly;
  auto r = compile_file(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), CompileError::Kind::Lex);
  ASSERT_EQ(r.error().diagnostics().size(), 1u);
  EXPECT_NE(r.error().diagnostics()[0].find("  --> " + o.source + ":1:7\n"), std::string::npos);
}

// Every `#` is an error of its own, so the file gives 20000 errors on one line. Repeating the line
// with each would print 400 million characters, while the bounds below allow at most 20 million.
TEST_F(CompileFileTest, ManyErrorsOnOneLongLineStreamInBoundedPieces) {
  ColorOff off;
  CompileOptions o;
  o.source = write("many.vesk", std::string(20000, '#'));
  o.emit = EmitKind::CheckOnly;
  o.error_limit = 0;  // every one of them
  size_t count = 0, total = 0, longest = 0;
  auto r = compile_file(o, [&](std::string text) {
    ++count;
    total += text.size();
    longest = std::max(longest, text.size());
  });
  ASSERT_FALSE(r.ok());
  // Diagnostics that went to the callback are not kept in the error as well; the flag tells the
  // caller that they have been shown.
  EXPECT_TRUE(r.error().was_reported());
  EXPECT_TRUE(r.error().diagnostics().empty());
  EXPECT_EQ(count, 20000u);
  // Each shows a window of the line, not the line: the output grows with the
  // number of errors alone.
  EXPECT_LT(longest, 1000u);
  EXPECT_LT(total, 20000u * 1000u);

  // By default the first hundred are shown and the rest counted.
  std::vector<std::string> shown;
  o.error_limit = kDefaultErrorLimit;
  r = compile_file(o, [&](std::string text) { shown.push_back(std::move(text)); });
  ASSERT_FALSE(r.ok());
  // The hundred shown and one closing line make 101 calls, and 20000 less 100 leaves the 19900 it
  // reports.
  ASSERT_EQ(shown.size(), 101u);
  EXPECT_EQ(shown.back(), "19900 more errors not shown\n");
}

// Neither file may be read at all: /dev/zero has no end, and opening a pipe for reading waits for
// a writer that never comes. The refusal must therefore rest on the file's type.
TEST_F(CompileFileTest, FilesThatAreNotRegularAreRefusedByName) {
  CompileOptions o;
  o.emit = EmitKind::CheckOnly;
  o.source = "/dev/zero";
  auto r = compile_file(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "/dev/zero: not a regular file");
  const std::string fifo = dir_ + "/pipe.vesk";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  o.source = fifo;
  r = compile_file(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), fifo + ": not a regular file");
}

TEST_F(CompileFileTest, EachEmitKindWritesItsOutputBesideTheSourceAndLeavesNoTemporaries) {
  // Temporary files are sent to an empty folder of the test's own, so anything left behind can be
  // seen at the end.
  const std::string tmp = dir_ + "/tmp";
  std::filesystem::create_directory(tmp);
  const char* old_tmp = std::getenv("TMPDIR");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = old_tmp ? old_tmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);

  CompileOptions o;
  o.source = write("ok.vesk", "fun main() {\n}\n");
  // CheckOnly writes nothing and returns the source's own path; the other kinds replace or drop
  // the extension.
  struct Case {
    EmitKind kind;
    std::string output;
  } cases[] = {
      {EmitKind::CheckOnly, dir_ + "/ok.vesk"},
      {EmitKind::LlvmIr, dir_ + "/ok.ll"},
      {EmitKind::Assembly, dir_ + "/ok.s"},
      {EmitKind::Executable, dir_ + "/ok"},
  };
  for (const Case& c : cases) {
    o.emit = c.kind;
    auto r = compile_file(o);
    ASSERT_TRUE(r.ok()) << r.error().fmt();
    EXPECT_EQ(*r, c.output);
    EXPECT_TRUE(std::filesystem::is_regular_file(c.output)) << c.output;
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  // A variable that was unset is removed again, since setting it to an empty string would not be
  // the same state.
  if (old_tmp) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// A taker gets the syntax tree and the module only once the request is done
// with them: the output is the same as without one.
TEST_F(CompileFileTest, WhatIsKeptUntilExitIsHandedOverAfterItsLastUse) {
  CompileOptions o;
  o.source = write("kept.vesk",
                   "struct P {\n    int x\n}\n\nfun main() {\n    P p = P { x: 2 }\n    println(\"${p.x}\")\n}\n");
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (EmitKind kind : {EmitKind::CheckOnly, EmitKind::LlvmIr, EmitKind::Executable}) {
    o.emit = kind;
    // After the first round the callback still refers to the `kept` of the round before, which no
    // longer exists, so it is cleared before the next compile.
    o.keep_until_exit = nullptr;
    auto plain = compile_file(o);
    ASSERT_TRUE(plain.ok()) << plain.error().fmt();
    // Read now because the second run writes to the same path. The text is compared for IR alone;
    // for the other kinds only the returned path is.
    const std::string plain_text = kind == EmitKind::LlvmIr ? read(*plain) : "";

    // A shared_ptr<void> still destroys its value as the type it was made from, so one list can
    // hold values of different types.
    std::vector<std::shared_ptr<void>> kept;
    o.keep_until_exit = [&kept](std::shared_ptr<void> value) { kept.push_back(std::move(value)); };
    auto r = compile_file(o);
    ASSERT_TRUE(r.ok()) << r.error().fmt();
    EXPECT_EQ(*r, *plain);
    // The checker's tables, the syntax tree and the module.
    EXPECT_EQ(kept.size(), 3u);
    if (kind == EmitKind::LlvmIr) {
      EXPECT_EQ(read(*r), plain_text);
    }
  }
}

TEST_F(CompileFileTest, VerboseProgressLinesComeInPipelineOrder) {
  CompileOptions o;
  o.source = write("v.vesk", "fun main() {\n    println(\"hi\")\n}\n");
  // The output is named here so that the last progress line can be matched in full.
  o.output = dir_ + "/v";
  o.verbose = true;
  ::testing::internal::CaptureStderr();
  auto r = compile_file(o);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error().fmt();
  size_t at = 0;
  // The IR file's path isn't known to the test, so that line is matched by its beginning only.
  for (const std::string& line : {"[vevez] compiling: " + o.source + "\n", std::string("[vevez] IR written: "),
                                  std::string("runtime/vesk_sys.c"), "[vevez] binary (clang): " + *o.output + "\n"}) {
    const size_t found = err.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << err;
    // The next search starts where this match ended, so a line that is printed too early counts as
    // missing.
    at = found + line.size();
  }
}

}  // namespace
}  // namespace vevez
