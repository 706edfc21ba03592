/*
 * Checks file::replace against a real directory: the new contents must arrive, the file mode and a
 * symbolic link must survive, and a failure must leave the old file as it was. Every test gets a
 * fresh directory, so the number of entries shows whether a temporary file stayed behind.
 */
#include "support/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/file.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = file::temp_dir() + "/vevez_replace_XXXXXX";
    // mkdtemp writes the real name over the X's, so it needs a writable buffer and `templ` is the
    // directory's path only afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
};

TEST_F(ReplaceFile, ReplacesTheContentsAndKeepsTheMode) {
  const std::string p = path("a.vesk");
  // Longer than the new text, so overwriting without truncation would leave a visible tail.
  ASSERT_TRUE(file::write(p, "old text that is longer\n"));
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  ASSERT_TRUE(file::replace(p, "new\n"));
  EXPECT_EQ(file::read(p).value(), "new\n");
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // The mask drops the file type bits that `st_mode` also holds.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 1u) << "the temporary file was left behind";
}

TEST_F(ReplaceFile, CreatesAMissingFile) {
  const std::string p = path("new.md");
  ASSERT_TRUE(file::replace(p, "# page\n"));
  EXPECT_EQ(file::read(p).value(), "# page\n");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFile, FollowsALinkAndKeepsIt) {
  const std::string target = path("real.vesk");
  const std::string link = path("link.vesk");
  ASSERT_TRUE(file::write(target, "old\n"));
  // The relative target is resolved from the link's own directory, not from the working directory.
  fs::create_symlink("real.vesk", link);
  ASSERT_TRUE(file::replace(link, "new\n"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(file::read(target).value(), "new\n");
  EXPECT_EQ(entries(), 2u);
}

TEST_F(ReplaceFile, FailsWithoutTouchingAnything) {
  const std::string sub = path("sub");
  fs::create_directory(sub);
  EXPECT_FALSE(file::replace(sub, "x"));
  // A directory that refuses new files: the original stays as it was.
  const std::string p = path("sub/a.vesk");
  ASSERT_TRUE(file::write(p, "old\n"));
  // The file has to exist before this, since the directory then takes no new entries. The mode is
  // restored at the end so that TearDown can delete the file.
  ASSERT_EQ(::chmod(sub.c_str(), 0500), 0);
  if (::access(sub.c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_FALSE(file::replace(p, "new\n"));
    EXPECT_EQ(file::read(p).value(), "old\n");
  }
  ::chmod(sub.c_str(), 0700);
}

}  // namespace
}  // namespace vevez
