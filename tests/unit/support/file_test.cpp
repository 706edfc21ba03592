/*
 * Exercises the file helpers against a real file system: whole reads and writes, replacing and
 * rewriting files, private temporary files, and swapping directory trees. Each test gets its own
 * directory, which is also TMPDIR for that time, so helpers that choose a temporary place stay
 * inside it. Many tests plant a link, a special file or an older file first, then check both the
 * result and what must have stayed untouched. Counting directory entries afterwards shows whether
 * a helper left working files behind.
 */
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
    // mkdtemp() writes the chosen name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/vevez_file_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* old = std::getenv("TMPDIR");
    // The text is copied at once, because the setenv() call that follows may invalidate the
    // pointer from getenv().
    if (old) old_tmpdir_ = old;
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set is removed again instead of being set to an empty string, which
    // a program could tell apart.
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(dir_);
  }
  std::string dir_;
  // Empty when TMPDIR was not set before the test.
  std::optional<std::string> old_tmpdir_;
};

TEST_F(TempDirTest, ReadsAndWritesWholeFiles) {
  std::string path = dir_ + "/a.txt";
  // The zero byte in the middle shows that lengths are carried along: handling the text as a C
  // string would stop after "x".
  ASSERT_TRUE(write(path, std::string("x\0y", 3)).ok());
  auto text = read(path);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, std::string("x\0y", 3));

  auto missing = read(dir_ + "/missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "No such file or directory");
  // Opening a directory for reading can succeed on Linux, with the failure coming only from the
  // read itself, so this error path differs from that of a missing file.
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
  // A lone E9 is the first byte of a three-byte UTF-8 sequence, and the line feed after it cannot
  // continue one, so the text is invalid. The earlier C3 A9 is a complete two-byte sequence.
  ASSERT_TRUE(write(path, "caf\xe9\n").ok());
  auto bad = read_text(path);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), not_utf8());
  EXPECT_EQ(bad.error().message(), "stream did not contain valid UTF-8");
  // A missing file keeps its system error and is not reported as bad text.
  EXPECT_EQ(read_text(dir_ + "/none").error().message(), "No such file or directory");
}

TEST_F(TempDirTest, ReplaceLeavesOnlyTheNewFile) {
  std::string path = dir_ + "/m.toml";
  ASSERT_TRUE(replace(path, "first\n").ok());
  ASSERT_TRUE(replace(path, "second\n").ok());
  EXPECT_EQ(read(path).value(), "second\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // The second replace() had to overwrite the first file, and any temporary file it used must be
  // gone, so only m.toml remains.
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
  // Opening a pipe for writing normally waits for a reader, and there is none here. The refusal
  // therefore has to come without such an open, or the test would hang.
  EXPECT_FALSE(replace(fifo, "x").ok());
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_FALSE(replace(dir_, "x").ok());
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(TempDirTest, ReplaceNamesADirectoryAsOne) {
  auto refused = replace(dir_, "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), std::errc::is_a_directory);
}

// Identity is what counts, not path text or content: a and b hold the same byte but are different
// files, while a path that goes through ".." still leads to a. A missing file is not even the same
// as itself, because there is nothing to compare.
TEST_F(TempDirTest, SameFileSeesThroughLinks) {
  const std::string a = dir_ + "/a", b = dir_ + "/b";
  ASSERT_TRUE(write(a, "x").ok());
  ASSERT_TRUE(write(b, "x").ok());
  fs::create_symlink(a, dir_ + "/soft");
  fs::create_hard_link(a, dir_ + "/hard");
  EXPECT_TRUE(same_file(a, a));
  EXPECT_TRUE(same_file(a, dir_ + "/soft"));
  EXPECT_TRUE(same_file(dir_ + "/hard", a));
  EXPECT_TRUE(same_file(a, dir_ + "/../" + fs::path(dir_).filename().string() + "/a"));
  EXPECT_FALSE(same_file(a, b));
  EXPECT_FALSE(same_file(a, dir_ + "/missing"));
  EXPECT_FALSE(same_file(dir_ + "/missing", dir_ + "/missing"));
}

TEST_F(TempDirTest, ReadNoFollowRefusesALink) {
  const std::string a = dir_ + "/a";
  ASSERT_TRUE(write(a, "text").ok());
  fs::create_symlink(a, dir_ + "/link");
  EXPECT_EQ(read_no_follow(a).value(), "text");
  auto through = read_no_follow(dir_ + "/link");
  ASSERT_FALSE(through.ok());
  // This is the error that open() gives when told not to follow links and the last part of the
  // path is one.
  EXPECT_EQ(through.error(), std::errc::too_many_symbolic_link_levels);
}

// An edited file keeps what renaming a new one over it would lose.
TEST_F(TempDirTest, RewriteKeepsModeOwnerAndHardLinks) {
  const std::string path = dir_ + "/f.vesk";
  ASSERT_TRUE(write(path, "old\n").ok());
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(rewrite(path, "one\n").ok());
  EXPECT_EQ(read(path).value(), "one\n");
  // 0640 is read and write for the owner and read for the group, so the mode set by chmod() has
  // survived the new content.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  fs::create_hard_link(path, dir_ + "/other.vesk");
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(rewrite(path, "two\n").ok());
  // The text is read through the other name. Had a new file been renamed over path, this name
  // would still show "one".
  EXPECT_EQ(read(dir_ + "/other.vesk").value(), "two\n");
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // An unchanged inode and a link count of 2 show that the file was written in place.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // The two entries are f.vesk and other.vesk.
  EXPECT_EQ(entries, 2) << "the copy written first is gone";

  // Changing the owner needs root, so other users stop here. The checks above have already run,
  // though the test is then listed as skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  const std::string owned = dir_ + "/owned.vesk";
  ASSERT_TRUE(write(owned, "old\n").ok());
  ASSERT_EQ(::chown(owned.c_str(), 4321, 4321), 0);
  ASSERT_TRUE(rewrite(owned, "new\n").ok());
  struct stat st;
  ASSERT_EQ(::stat(owned.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4321u);
  EXPECT_EQ(read(owned).value(), "new\n");
}

TEST_F(TempDirTest, ReplaceUnfollowedReplacesLinksInsteadOfWritingThroughThem) {
  // The shared temporary directory: a name planted there must not redirect the write.
  const std::string victim = dir_ + "/victim";
  ASSERT_TRUE(write(victim, "precious\n").ok());
  const std::string planted = dir_ + "/planted.toml";
  fs::create_symlink(victim, planted);
  ASSERT_TRUE(replace_unfollowed(planted, "entry\n").ok());
  EXPECT_FALSE(fs::is_symlink(planted));
  EXPECT_EQ(read(planted).value(), "entry\n");
  // Writing through the link would have changed this file, so its old text shows that the link
  // itself was replaced.
  EXPECT_EQ(read(victim).value(), "precious\n");

  const std::string dangling = dir_ + "/dangling.toml";
  fs::create_symlink(dir_ + "/would-be-created", dangling);
  ASSERT_TRUE(replace_unfollowed(dangling, "entry\n").ok());
  EXPECT_FALSE(fs::is_symlink(dangling));
  // Following a dangling link would have created the file it names.
  EXPECT_FALSE(fs::exists(dir_ + "/would-be-created"));

  const std::string directory = dir_ + "/dir.toml";
  fs::create_directory(directory);
  auto refused = replace_unfollowed(directory, "entry\n");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), std::errc::is_a_directory);
  EXPECT_TRUE(fs::is_directory(directory));

  const std::string fresh = dir_ + "/fresh.toml";
  ASSERT_TRUE(replace_unfollowed(fresh, "new\n").ok());
  ASSERT_TRUE(replace_unfollowed(fresh, "newer\n").ok());
  EXPECT_EQ(read(fresh).value(), "newer\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // The five are victim, planted.toml, dangling.toml, dir.toml and fresh.toml.
  EXPECT_EQ(entries, 5) << "no temporary file is left behind";
}

TEST_F(TempDirTest, ReplaceByPiecesWritesThemInOrderOrLeavesTheOldFile) {
  const std::string path = dir_ + "/out.ll";
  ASSERT_TRUE(replace(path, "old\n").ok());
  ASSERT_TRUE(replace_by_pieces(path, [](const PieceWriter& write) {
                // The parameter named write hides the free function of that name inside the
                // lambda. The empty piece must be accepted as well and adds nothing to the result.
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
  // The exception passes through to the caller, and the piece "half" must not have reached the
  // target.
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
    // Even the first answer is false, so a piece's failure is known when the call returns and not
    // only at the end. A producer can use that to stop early, and the overall result still carries
    // the error.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
  }
}

TEST_F(TempDirTest, TempDirFollowsTmpdir) {
  EXPECT_EQ(temp_dir(), dir_);
  ::setenv("TMPDIR", "", 1);
  // An empty TMPDIR is treated as if it were not set. TearDown() puts the earlier value back.
  EXPECT_EQ(temp_dir(), "/tmp");
}

TEST_F(TempDirTest, TagsAreFreshWithinOneProcess) {
  std::set<std::string> seen;
  // insert() reports false in second for a value already present, so one repeated tag fails the
  // test.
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
  // Cutting the three characters of ".ll" and adding ".o" gives the other path exactly, so the two
  // names differ only in their suffix. The results come in the order the suffixes were given.
  EXPECT_EQ(ll.substr(0, ll.size() - 3) + ".o", o);
  struct stat st;
  // lstat() does not follow links, so a link in the file's place would show up as one.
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
  // The tag just drawn is used up, so the next one has a counter one higher. From a tag ending in
  // _4 this gives 5, and the loop plants links for 5, 6 and 7.
  unsigned long next = std::stoul(tag.substr(tag.find('_') + 1)) + 1;
  std::string pid = std::to_string(::getpid());
  for (unsigned long n = next; n < next + 3; ++n) {
    // Only the .o names are taken. The .ll file of such a tag can still be created first, which is
    // what makes the cleanup checked at the end necessary.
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

// Names only and not recursive. A set makes comparisons independent of the order in which the
// directory lists its entries.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  // A failed ASSERT returns from this helper only, so the calling test goes on. Such a check is
  // allowed here because the function returns void.
  ASSERT_TRUE(write(path.string(), text));
}

// Whatever lies at the target (nothing, a directory with files, a link to a
// directory, a file) gives way to the new tree, and nothing is left beside it.
TEST_F(TempDirTest, ReplaceDirPutsTheNewTreeInPlace) {
  fs::path deps = fs::path(dir_) / "deps";
  fs::path outside = fs::path(dir_) / "outside";
  write_file(outside / "keep", "k");
  // Each entry puts a different kind of old occupant at the target. The first does nothing, for a
  // target that does not exist yet.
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
    // The fresh tree lies in the target's own directory, since a rename cannot cross from one file
    // system to another.
    auto fresh = make_dir_beside(target);
    ASSERT_TRUE(fresh) << i;
    EXPECT_EQ(fresh->parent_path(), deps);
    // For pkg0 the name starts with ".pkg0.new-". remove_dir_leftovers() goes by the same form.
    EXPECT_TRUE(fresh->filename().string().starts_with(".pkg" + std::to_string(i) + ".new-"));
    write_file(*fresh / "src/lib.vesk", "new");
    ASSERT_TRUE(replace_dir(*fresh, target)) << i;
    EXPECT_FALSE(fs::is_symlink(target)) << i;
    // Only src may be present: an entry named old would mean that the trees were merged and not
    // exchanged.
    EXPECT_EQ(names_in(target), (std::set<std::string>{"src"})) << i;
    EXPECT_EQ(read((target / "src/lib.vesk").string()).value(), "new");
    // With the target removed, whatever remains in deps would be a leftover of the exchange.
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
  // This process is running, so a directory with its pid may still be in use and has to stay.
  std::string mine = ".json.new-" + std::to_string(::getpid()) + "_0";
  write_file(deps / mine / "f", "x");
  remove_dir_leftovers(target);
  // Three of the eight go: two new and one old directory whose pids cannot be running. The others
  // stay because the pid is missing or not a number, the package is jsonx, the entry is the target
  // itself, or the process is alive.
  EXPECT_EQ(names_in(deps),
            (std::set<std::string>{".json.new-x_1", ".json.new-", ".jsonx.new-1073741823_0", "json", mine}));
}

TEST_F(TempDirTest, CreateNewNeverReplacesOrFollows) {
  const std::string path = dir_ + "/new.txt";
  ASSERT_TRUE(create_new(path, "first\n", 0600));
  EXPECT_EQ(read(path).value(), "first\n");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An existing file, a directory and a dangling link are all "already there".
  auto again = create_new(path, "second\n", 0600);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::errc::file_exists);
  EXPECT_EQ(read(path).value(), "first\n");
  // Only the refusal is checked for a directory, not which error it gives.
  EXPECT_FALSE(create_new(dir_, "x", 0600));
  const std::string target = dir_ + "/target";
  const std::string link = dir_ + "/link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  auto through = create_new(link, "x", 0600);
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error(), std::errc::file_exists);
  // An exclusive create fails on a link even when its target is missing, so nothing appears at the
  // other end.
  EXPECT_FALSE(fs::exists(target));

  // Missing parents are an error here, whereas make_dir_beside() creates them.
  auto missing = create_new(dir_ + "/no/such/dir/file", "x", 0600);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace vevez::file
