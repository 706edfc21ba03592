// Directories of std:path and std:io.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "std_api.h"

namespace {

// Tests directory creation and the lookup of user directories against a real file system. Each
// test gets a fresh temporary directory, which is removed afterwards with everything in it. The
// lookup test also points HOME at that directory, and it saves and restores the environment
// variables it changes because they belong to the whole process.
class RuntimeFs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "vesk_fs_XXXXXX";
    // mkdtemp replaces the X characters in place and creates the directory, so the name is final
    // only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // A null value removes the variable, which keeps "unset" apart from "set to an empty text".
  static void set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::string dir_;
};

TEST_F(RuntimeFs, MakesDirectoriesWithTheirParents) {
  // The trailing slash is deliberate input: it must not count as one more, empty directory name.
  const std::string deep = dir_ + "/a/b/c/";
  ASSERT_EQ(__vesk_mkdir_p(deep.c_str(), 0700), 1);
  EXPECT_EQ(__vesk_is_dir((dir_ + "/a/b/c").c_str()), 1);
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/a/b").c_str(), &st), 0);
  // Looks at a parent that was created on the way, so the mode has to apply there too. The mask
  // drops the file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(__vesk_mkdir_p(deep.c_str(), 0700), 1);  // already there
  EXPECT_STREQ(__vesk_fs_error(), "");

  // The temporary stream closes at the end of the statement, so the file exists for the next
  // calls.
  std::ofstream(dir_ + "/file") << "x";
  EXPECT_EQ(__vesk_is_dir((dir_ + "/file").c_str()), 0);
  EXPECT_EQ(__vesk_mkdir_p((dir_ + "/file").c_str(), 0700), 0);
  EXPECT_STREQ(__vesk_fs_error(), "Not a directory");
  EXPECT_EQ(__vesk_mkdir_p((dir_ + "/file/under").c_str(), 0700), 0);
  EXPECT_STREQ(__vesk_fs_error(), "Not a directory");
  EXPECT_EQ(__vesk_mkdir_p("", 0700), 0);
  EXPECT_EQ(__vesk_is_dir((dir_ + "/missing").c_str()), 0);
  // A nonzero second argument appends the reason after the given text, hence the colon and blank
  // at the end of the pattern.
  EXPECT_EXIT(__vesk_fs_fail("config_dir: cannot create x", 1), ::testing::ExitedWithCode(1),
              "vesk: config_dir: cannot create x: ");
}

TEST_F(RuntimeFs, UserDirectoriesFollowXdgThenHome) {
  const char* old_home = std::getenv("HOME");
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  std::string saved_home = old_home ? old_home : "", saved_xdg = old_xdg ? old_xdg : "";
  set("HOME", dir_.c_str());
  set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(std::string(__vesk_home_dir()), dir_);
  EXPECT_EQ(std::string(__vesk_user_dir("config")), dir_ + "/.config");
  EXPECT_EQ(std::string(__vesk_user_dir("data")), dir_ + "/.local/share");
  set("XDG_CONFIG_HOME", "/xdg/conf");
  EXPECT_STREQ(__vesk_user_dir("config"), "/xdg/conf");
  // A relative XDG path does not count.
  set("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(std::string(__vesk_user_dir("config")), dir_ + "/.config");
  // An unknown kind answers an empty text and does not end the process.
  EXPECT_STREQ(__vesk_user_dir("music"), "");
  set("HOME", old_home ? saved_home.c_str() : nullptr);
  set("XDG_CONFIG_HOME", old_xdg ? saved_xdg.c_str() : nullptr);
}

}  // namespace
