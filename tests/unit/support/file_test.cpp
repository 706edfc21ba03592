#include "support/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <set>

namespace vevez::file {
namespace {

namespace fs = std::filesystem;

// A private TMPDIR for the duration of one test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vevez_file_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* old = std::getenv("TMPDIR");
    if (old) old_tmpdir_ = old;
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(dir_);
  }
  std::string dir_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(TempDirTest, ReadsAndWritesWholeFiles) {
  std::string path = dir_ + "/a.txt";
  ASSERT_TRUE(write(path, std::string("x\0y", 3)).ok());
  auto text = read(path);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, std::string("x\0y", 3));

  auto missing = read(dir_ + "/missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "No such file or directory");
  auto directory = read(dir_);
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(), std::errc::is_a_directory);
}

TEST_F(TempDirTest, TextReadsRefuseBytesThatAreNotUtf8) {
  std::string path = dir_ + "/t.txt";
  ASSERT_TRUE(write(path, "caf\xc3\xa9\n").ok());
  auto good = read_text(path);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "caf\xc3\xa9\n");
  ASSERT_TRUE(write(path, "caf\xe9\n").ok());
  auto bad = read_text(path);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), not_utf8());
  EXPECT_EQ(bad.error().message(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_text(dir_ + "/none").error().message(), "No such file or directory");
}

TEST_F(TempDirTest, ReplaceLeavesOnlyTheNewFile) {
  std::string path = dir_ + "/m.toml";
  ASSERT_TRUE(replace(path, "first\n").ok());
  ASSERT_TRUE(replace(path, "second\n").ok());
  EXPECT_EQ(read(path).value(), "second\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
  auto missing = replace(dir_ + "/no/such/dir/m.toml", "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "No such file or directory");
  EXPECT_TRUE(is_file(path));
  EXPECT_FALSE(is_file(dir_));
  EXPECT_TRUE(is_dir(dir_));
}

TEST_F(TempDirTest, ReplaceWritesIntoADeviceAndRefusesOtherSpecialFiles) {
  // Renaming over /dev/null would leave a plain file in the device's place.
  ASSERT_TRUE(replace("/dev/null", "discarded\n").ok());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const std::string fifo = dir_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(replace(fifo, "x").ok());
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_FALSE(replace(dir_, "x").ok());
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(TempDirTest, ReplaceByPiecesWritesThemInOrderOrLeavesTheOldFile) {
  const std::string path = dir_ + "/out.ll";
  ASSERT_TRUE(replace(path, "old\n").ok());
  ASSERT_TRUE(replace_by_pieces(path, [](const PieceWriter& write) {
                for (const char* piece : {"one ", "", "two ", "three\n"}) EXPECT_TRUE(write(piece));
              }).ok());
  EXPECT_EQ(read(path).value(), "one two three\n");

  // A producer that fails half way leaves the previous file whole and no
  // temporary file beside it.
  EXPECT_THROW((void)replace_by_pieces(path,
                                       [](const PieceWriter& write) {
                                         write("half");
                                         throw std::bad_alloc();
                                       }),
               std::bad_alloc);
  EXPECT_EQ(read(path).value(), "one two three\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1);

  // A failed write is reported, and the writer says so to the producer.
  if (fs::is_character_file("/dev/full")) {
    std::vector<bool> answers;
    auto full = replace_by_pieces("/dev/full", [&answers](const PieceWriter& write) {
      answers.push_back(write("a"));
      answers.push_back(write("b"));
    });
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), std::errc::no_space_on_device);
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
  }
}

TEST_F(TempDirTest, TempDirFollowsTmpdir) {
  EXPECT_EQ(temp_dir(), dir_);
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(temp_dir(), "/tmp");
}

TEST_F(TempDirTest, TagsAreFreshWithinOneProcess) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(seen.insert(temp_tag()).second);
  EXPECT_TRUE(temp_tag().starts_with(std::to_string(::getpid()) + "_"));
}

TEST_F(TempDirTest, CreatesPrivateFilesSharingOneTag) {
  auto made = create_temp_files("vesk_hello_", {".ll", ".o"});
  ASSERT_TRUE(made.ok());
  ASSERT_EQ(made->size(), 2u);
  const std::string& ll = (*made)[0];
  const std::string& o = (*made)[1];
  ASSERT_TRUE(ll.starts_with(dir_ + "/vesk_hello_"));
  ASSERT_TRUE(ll.ends_with(".ll"));
  EXPECT_EQ(ll.substr(0, ll.size() - 3) + ".o", o);
  struct stat st;
  ASSERT_EQ(::lstat(ll.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TempDirTest, PlantedNamesAreSkippedNotWrittenThrough) {
  // Plant symbolic links under the names the next few tags would give, pointing
  // at a file that must stay untouched.
  std::string victim = dir_ + "/victim";
  ASSERT_TRUE(write(victim, "precious").ok());
  std::string tag = temp_tag();
  unsigned long next = std::stoul(tag.substr(tag.find('_') + 1)) + 1;
  std::string pid = std::to_string(::getpid());
  for (unsigned long n = next; n < next + 3; ++n) {
    fs::create_symlink(victim, dir_ + "/vesk_x_" + pid + "_" + std::to_string(n) + ".o");
  }
  auto made = create_temp_files("vesk_x_", {".ll", ".o"});
  ASSERT_TRUE(made.ok()) << made.error().message();
  ASSERT_TRUE(write((*made)[1], "object").ok());
  EXPECT_EQ(read(victim).value(), "precious");
  // The half-made .ll files of the refused tags were taken back.
  for (unsigned long n = next; n < next + 3; ++n) {
    EXPECT_FALSE(fs::exists(dir_ + "/vesk_x_" + pid + "_" + std::to_string(n) + ".ll"));
  }
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(write(path.string(), text));
}

// Whatever lies at the target (nothing, a directory with files, a link to a
// directory, a file) gives way to the new tree, and nothing is left beside it.
TEST_F(TempDirTest, ReplaceDirPutsTheNewTreeInPlace) {
  fs::path deps = fs::path(dir_) / "deps";
  fs::path outside = fs::path(dir_) / "outside";
  write_file(outside / "keep", "k");
  std::vector<std::function<void(const fs::path&)>> olds = {
      [](const fs::path&) {},
      [](const fs::path& t) { write_file(t / "old/stale", "s"); },
      [&outside](const fs::path& t) { fs::create_directory_symlink(outside, t); },
      [](const fs::path& t) { write_file(t, "a file"); },
  };
  for (size_t i = 0; i < olds.size(); ++i) {
    fs::path target = deps / ("pkg" + std::to_string(i));
    fs::create_directories(deps);
    olds[i](target);
    auto fresh = make_dir_beside(target);
    ASSERT_TRUE(fresh) << i;
    EXPECT_EQ(fresh->parent_path(), deps);
    EXPECT_TRUE(fresh->filename().string().starts_with(".pkg" + std::to_string(i) + ".new-"));
    write_file(*fresh / "src/lib.vesk", "new");
    ASSERT_TRUE(replace_dir(*fresh, target)) << i;
    EXPECT_FALSE(fs::is_symlink(target)) << i;
    EXPECT_EQ(names_in(target), (std::set<std::string>{"src"})) << i;
    EXPECT_EQ(read((target / "src/lib.vesk").string()).value(), "new");
    fs::remove_all(target);
    EXPECT_TRUE(names_in(deps).empty()) << i;
  }
  // A replaced link's target is untouched.
  EXPECT_EQ(names_in(outside), (std::set<std::string>{"keep"}));

  // The parent of a first tree is made.
  auto nested = make_dir_beside(fs::path(dir_) / "a/b/c");
  ASSERT_TRUE(nested);
  EXPECT_TRUE(fs::is_directory(nested->parent_path()));
}

TEST_F(TempDirTest, LeftoversOfEndedRunsAreRemoved) {
  fs::path deps = fs::path(dir_) / "deps";
  fs::path target = deps / "json";
  // A pid that cannot be running (above the kernel's limit), ours, and names
  // that only look alike.
  for (const char* name : {".json.new-1073741823_0", ".json.old-1073741823_7", ".json.new-4194305_1", ".json.new-x_1",
                           ".json.new-", ".jsonx.new-1073741823_0", "json"}) {
    write_file(deps / name / "f", "x");
  }
  std::string mine = ".json.new-" + std::to_string(::getpid()) + "_0";
  write_file(deps / mine / "f", "x");
  remove_dir_leftovers(target);
  EXPECT_EQ(names_in(deps),
            (std::set<std::string>{".json.new-x_1", ".json.new-", ".jsonx.new-1073741823_0", "json", mine}));
}

}  // namespace
}  // namespace vevez::file
