// Files, standard input and child processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime_api.h"

namespace {

namespace fs = std::filesystem;

// Checks the runtime's file, standard input and child process calls against a real file system and
// a real shell. Strings the runtime returns go through one helper that copies them and frees the C
// buffer, so they can be compared as std::string. The file tests work in a temporary directory
// made before the test body and removed after it. The process tests hold the runtime's handle in a
// small owner whose destructor releases it, and read output, error text and status through that
// handle.
std::string take(char* s) {
  std::string out = s;
  std::free(s);
  return out;
}

class RuntimeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this must be a writable array; after the
    // call it holds the real directory name.
    char pattern[] = "/tmp/vesk_runtime_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(RuntimeFiles, WritesAppendsAndReadsWholeFiles) {
  std::string path = dir_ + "/a.txt";
  EXPECT_EQ(__vesk_file_exists(path.c_str()), 0);
  EXPECT_EQ(__vesk_write_file(path.c_str(), "one\n"), 1);
  EXPECT_EQ(__vesk_append_file(path.c_str(), "two\n"), 1);
  EXPECT_EQ(__vesk_file_exists(path.c_str()), 1);
  EXPECT_EQ(take(__vesk_read_file(path.c_str())), "one\ntwo\n");

  std::string big(100000, 'x');
  // Writing replaces what the file held: the eight bytes from the earlier write and append must
  // not show up in front of the big text.
  EXPECT_EQ(__vesk_write_file(path.c_str(), big.c_str()), 1);
  EXPECT_EQ(take(__vesk_read_file(path.c_str())), big);
  EXPECT_EQ(__vesk_write_file(path.c_str(), ""), 1);
  EXPECT_EQ(take(__vesk_read_file(path.c_str())), "");
}

TEST_F(RuntimeFiles, FailuresGiveEmptyTextOrZero) {
  std::string missing = dir_ + "/missing/a.txt";
  EXPECT_EQ(take(__vesk_read_file(missing.c_str())), "");
  EXPECT_EQ(__vesk_write_file(missing.c_str(), "x"), 0);
  EXPECT_EQ(__vesk_append_file(missing.c_str(), "x"), 0);
  EXPECT_EQ(__vesk_write_file(dir_.c_str(), "x"), 0);  // a directory
  EXPECT_EQ(take(__vesk_read_file(nullptr)), "");
  EXPECT_EQ(__vesk_file_exists(nullptr), 0);
  EXPECT_EQ(__vesk_file_exists(dir_.c_str()), 1);
}

TEST_F(RuntimeFiles, InputReadsWholeLinesOfAnyLength) {
  std::string path = dir_ + "/stdin.txt";
  std::string long_line(5000, 'y');
  {
    std::ofstream out(path, std::ios::binary);
    out << "first\n" << long_line << "\n\nwindows\r\nlast without newline";
  }
  // This redirects stdin for the whole test process, so the test ends by pointing it at /dev/null,
  // before the directory with the file is removed.
  ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  EXPECT_EQ(take(__vesk_input()), "first");
  EXPECT_EQ(take(__vesk_input()), long_line);
  EXPECT_EQ(take(__vesk_input()), "");
  // The carriage return before the newline belongs to the line ending and is dropped with it.
  EXPECT_EQ(take(__vesk_input()), "windows");
  EXPECT_EQ(take(__vesk_input()), "last without newline");
  EXPECT_EQ(take(__vesk_input()), "");  // end of input
  EXPECT_EQ(take(__vesk_input()), "");
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
}

// A NUL byte would end the string there: it is reported, never cut silently.
TEST_F(RuntimeFiles, ANulByteEndsTheProgramWithWhereItWas) {
  std::string path = dir_ + "/nul.bin";
  {
    std::ofstream out(path, std::ios::binary);
    // The explicit length of 6 keeps the bytes after the NUL, since a plain literal would stop at
    // "ab". The NUL is thus at byte 2, counted from zero, as the messages say.
    out << std::string("ab\0cd\n", 6);
  }
  EXPECT_EXIT(__vesk_read_file(path.c_str()), ::testing::ExitedWithCode(1),
              "vesk: read_file: .*nul.bin holds a NUL byte \\(at byte 2\\), which a string cannot hold");
  // The statement runs in a child process, so redirecting stdin here leaves the parent's stdin
  // alone.
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "r", stdin) != nullptr) std::free(__vesk_input());
      },
      ::testing::ExitedWithCode(1), "vesk: input: the line read holds a NUL byte \\(at byte 2\\)");
}

// Owns one process handle and frees it once at scope end, so a handle belongs in a single Proc.
struct Proc {
  void* handle;
  ~Proc() { __vesk_proc_free(handle); }
  std::string out() const { return take(__vesk_proc_out(handle)); }
  std::string err() const { return take(__vesk_proc_err(handle)); }
  int64_t code() const { return __vesk_proc_code(handle); }
};

TEST(RuntimeProc, RunCapturesOutputErrorAndStatus) {
  struct Case {
    const char* command;
    const char* out;
    const char* err;
    int64_t code;
  };
  // Null texts mark the case with large output. In the third case the shell kills itself with
  // signal 9, which is reported as 128 + 9 = 137.
  const Case cases[] = {
      {"echo hi; echo oops >&2; exit 3", "hi\n", "oops\n", 3},
      {"true", "", "", 0},
      {"kill -9 $$", "", "", 128 + 9},
      {"head -c 200000 /dev/zero | tr '\\0' a; head -c 200000 /dev/zero | tr '\\0' b >&2", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    Proc p{__vesk_proc_run(c.command)};
    EXPECT_EQ(p.code(), c.code) << c.command;
    EXPECT_EQ(__vesk_proc_ok(p.handle), c.code == 0 ? 1 : 0);
    if (c.out) {
      EXPECT_EQ(p.out(), c.out) << c.command;
      EXPECT_EQ(p.err(), c.err) << c.command;
    } else {  // both pipes full at once must not deadlock
      EXPECT_EQ(p.out(), std::string(200000, 'a'));
      EXPECT_EQ(p.err(), std::string(200000, 'b'));
    }
  }
}

TEST(RuntimeProc, ExecPassesArgumentsWithoutAShell) {
  void* args = __vesk_array_new_ptr();
  // The push returns the array to go on with, so its answer must replace the old pointer.
  for (const char* a : {"printf", "%s|%s", "a b", "$HOME;echo no"}) args = __vesk_array_push_ptr(args, a);
  Proc p{__vesk_proc_exec(static_cast<char**>(args))};
  EXPECT_EQ(p.code(), 0);
  // The space did not split "a b", and the dollar sign and semicolon arrived as plain text,
  // because no shell read them.
  EXPECT_EQ(p.out(), "a b|$HOME;echo no");
  __vesk_array_free_ptr(args);

  void* missing = __vesk_array_push_ptr(__vesk_array_new_ptr(), "/nonexistent/program");
  Proc q{__vesk_proc_exec(static_cast<char**>(missing))};
  // 127 is the status a shell gives for a command it cannot find; an empty argument array gets the
  // same below.
  EXPECT_EQ(q.code(), 127);
  EXPECT_NE(q.err().find("/nonexistent/program"), std::string::npos);
  __vesk_array_free_ptr(missing);

  void* empty = __vesk_array_new_ptr();
  Proc r{__vesk_proc_exec(static_cast<char**>(empty))};
  EXPECT_EQ(r.code(), 127);
  __vesk_array_free_ptr(empty);
}

}  // namespace
