/*
 * Checks the hash of a package folder, which runs in three steps: collect the files, sort them by
 * path, and feed one record per file to SHA-256. record rebuilds that byte layout independently,
 * so expected hashes follow from the format and not from the code under test. walked looks at the
 * first two steps alone, while hash_of covers the whole path. The remaining cases cover links,
 * files larger than one read, and failures.
 */
#include "project/tree_hash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/process.h"
#include "temp_dir.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The layout is path, zero byte, size in eight bytes, contents. A file name cannot contain a zero
// byte, so the path has a clear end, and the size says where the contents stop.
std::string record(std::string_view path, std::string_view contents) {
  std::string out(path);
  out += '\0';
  uint64_t size = contents.size();
  // Most significant byte first: the shift goes from 56 down to 0, so a size of 258 gives six zero
  // bytes, then 1 and 2.
  for (int i = 0; i < 8; ++i) out += static_cast<char>(size >> (56 - 8 * i));
  out += contents;
  return out;
}

std::string hash_of(const fs::path& dir) {
  auto hash = tree_hash(dir);
  EXPECT_TRUE(hash) << (hash ? "" : hash.error());
  return hash ? *hash : "";
}

std::vector<std::string> walked(const fs::path& dir) {
  std::vector<TreeFile> files;
  Status status = walk_package_files(dir, files);
  EXPECT_TRUE(status) << (status ? "" : status.error());
  // Directory order depends on the file system, so the list is sorted before names are compared.
  sort_tree_files(files);
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.relative);
  return names;
}

TEST(TreeHash, KnownValues) {
  TempDir empty;
  // The SHA-256 of no input at all: an empty tree contributes no record.
  EXPECT_EQ(hash_of(empty.path()), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Only .git entries and empty directories leave no trace either.
  empty.write(".git/HEAD", "ref: x\n");
  // Here .git is a plain file in a subfolder, and it is skipped just like the .git directory at
  // the top.
  empty.write("sub/.git", "gitdir: ../x\n");
  empty.make_dir("a/b/c");
  EXPECT_EQ(hash_of(empty.path()), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  TempDir one;
  one.write("src/lib.vesk", "x\n");
  EXPECT_EQ(hash_of(one.path()), "sha256:16b18d74b42d2025821972b7c535ddb8d0c91a943df35d4011242e020759bc89");
  // Ties the literal above to the record layout, so a change of format shows up in both.
  EXPECT_EQ(hash_of(one.path()), sha256_string(record("src/lib.vesk", "x\n")));

  EXPECT_EQ(sha256_string("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Skips the seven characters of "sha256:" and keeps the first twelve hex digits.
  EXPECT_EQ(short_name_hash("https://h/x"), sha256_string("https://h/x").substr(7, 12));
  // The URL is hashed as written: a trailing slash or a .git suffix makes a different name.
  EXPECT_NE(short_name_hash("https://h/x"), short_name_hash("https://h/x/"));
  EXPECT_NE(short_name_hash("https://h/x"), short_name_hash("https://h/x.git"));
}

TEST(TreeHash, PathsSortComponentByComponent) {
  TempDir dir;
  dir.write("src-old/x.vesk", "old");
  dir.write("src/a.vesk", "a");
  dir.write("src/b/c", "");
  dir.write("src.vesk", "s");
  // .gitignore and x.git must both be listed, since just the exact name .git is left out.
  dir.write(".gitignore", "g");
  dir.write("x.git", "y");
  // "src" ends before "src-old" and "src.vesk" although '/' is above '-' and '.'.
  EXPECT_EQ(walked(dir.path()),
            (std::vector<std::string>{".gitignore", "src/a.vesk", "src/b/c", "src-old/x.vesk", "src.vesk", "x.git"}));
  EXPECT_EQ(hash_of(dir.path()),
            sha256_string(record(".gitignore", "g") + record("src/a.vesk", "a") + record("src/b/c", "") +
                          record("src-old/x.vesk", "old") + record("src.vesk", "s") + record("x.git", "y")));
}

TEST(TreeHash, RecordsCarryLengthsAndExactNames) {
  TempDir first, second;
  // Both trees have the names a and b, and their contents joined give xyz in each; they differ in
  // where the first file ends.
  first.write("a", "xy");
  first.write("b", "z");
  second.write("a", "x");
  second.write("b", "yz");
  EXPECT_NE(hash_of(first.path()), hash_of(second.path()));

  // A backslash and an invalid byte are part of the name: a tree with the
  // file "a\b<FF>" and a tree with "a/b<U+FFFD>" are different trees.
  TempDir odd, plain;
  // Turning backslashes into slashes and replacing the invalid byte would make this name equal to
  // the one below, and the two trees would share a hash.
  odd.write("a\\b\xff", "same");
  plain.write("a/b\xef\xbf\xbd", "same");
  EXPECT_EQ(hash_of(odd.path()), sha256_string(record("a\\b\xff", "same")));
  EXPECT_EQ(hash_of(plain.path()), sha256_string(record("a/b\xef\xbf\xbd", "same")));
  EXPECT_NE(hash_of(odd.path()), hash_of(plain.path()));
}

TEST(TreeHash, LinksAreFollowedOnlyInsideTheTree) {
  TempDir outside;
  outside.write("secret", "do not hash");
  TempDir dir;
  dir.write("src/lib.vesk", "x\n");
  // self and src/again point back at the folder they are in, so following them would nest without
  // end. up, root, out and secret lead outside the tree, broken has no target, and loop names
  // itself. All of them must be passed over without an error.
  fs::create_directory_symlink(".", dir / "self");
  fs::create_directory_symlink(".", dir / "src/again");
  fs::create_directory_symlink("..", dir / "up");
  fs::create_directory_symlink("/", dir / "root");
  fs::create_directory_symlink(outside.path(), dir / "out");
  fs::create_symlink(outside / "secret", dir / "secret");
  fs::create_symlink("missing", dir / "broken");
  fs::create_symlink("loop", dir / "loop");
  // Links that stay inside are followed: a file under the link's own name,
  // a directory walked.
  fs::create_symlink("src/lib.vesk", dir / "alias.vesk");
  // code brings src in a second time under its own name, but the again link inside it is still not
  // entered.
  fs::create_directory_symlink("src", dir / "code");

  // The time limit covers the walk and the hash together; entering "/" or going round a cycle
  // would take far longer or not end.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(walked(dir.path()), (std::vector<std::string>{"alias.vesk", "code/lib.vesk", "src/lib.vesk"}));
  EXPECT_EQ(hash_of(dir.path()), sha256_string(record("alias.vesk", "x\n") + record("code/lib.vesk", "x\n") +
                                               record("src/lib.vesk", "x\n")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(TreeHash, LargeFilesAreHashedInPieces) {
  TempDir dir;
  // Two full pieces and a shorter rest, so the hash has to carry over piece boundaries and handle
  // a final partial read.
  std::string big(kTreeHashPiece * 2 + 12345, '\0');
  // The bytes vary with their position, so a piece that is dropped, repeated or swapped changes
  // the result.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  dir.write("pkg/big.bin", big);
  // Lies beside pkg and not in it, so it is not part of the tree being hashed.
  dir.write("record", record("big.bin", big));
  process::Command command;
  // An outside program computes the expected value, which checks the hashing in pieces against a
  // separate SHA-256. The test needs sha256sum to be available.
  command.argv = {"sha256sum", (dir / "record").string()};
  command.capture_stdout = true;
  auto sum = process::run(command);
  ASSERT_TRUE(sum && sum->status.success());
  // sha256sum prints 64 hex digits followed by the file name, so the rest is cut off.
  EXPECT_EQ(hash_of(dir / "pkg"), "sha256:" + sum->out.substr(0, 64));
}

TEST(TreeHash, Failures) {
  TempDir dir;
  auto missing = tree_hash(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "read " + (dir / "missing").string() + ": No such file or directory");

  // Root can read a file whatever its mode, so the permission case would not fail there.
  if (::geteuid() != 0) {
    dir.write("pkg/locked", "x");
    ::chmod((dir / "pkg/locked").c_str(), 0);
    auto unreadable = tree_hash(dir / "pkg");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), "read " + (dir / "pkg/locked").string() + ": Permission denied");
  }

  // A file whose contents do not match the size it had when opened (here a
  // kernel file that states 0 bytes) fails rather than hashing a guess.
  Sha256 hasher;
  std::vector<char> buffer(64);
  // The size goes into the record ahead of the contents, so a size that proves wrong can no longer
  // be corrected once the bytes have been fed in.
  Status changed = hash_tree_file(hasher, TreeFile{"status", "/proc/self/status"}, buffer);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), "read /proc/self/status: the file changed while it was hashed");
}

}  // namespace
}  // namespace vevez
