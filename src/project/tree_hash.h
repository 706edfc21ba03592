#pragma once
// The integrity value of a package tree: SHA-256 over one record per regular
// file (its relative path, a zero byte, its length as 8 big-endian bytes, its
// contents), files in path order. Also the short hash that names mirrors.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "support/sha256.h"

namespace vevez {

// "sha256:" and the 64 lower-case hex digits.
std::string integrity_text(const Sha256::Digest& digest);
std::string sha256_string(std::string_view bytes);
// The first 12 hex digits of the SHA-256 of the text's bytes, as given.
std::string short_name_hash(std::string_view text);

// One file of a tree: its path relative to the hashed directory, components
// joined by '/' exactly as the file system spells them.
struct TreeFile {
  std::string relative;
  std::filesystem::path full;
};

// Appends the regular files under `dir` (".git" entries left out at every
// depth). Links are followed only while their target stays inside `dir`; a
// directory already on the walk's path is not entered again; broken links,
// sockets, fifos and devices are left out.
Status walk_package_files(const std::filesystem::path& dir, std::vector<TreeFile>& files);

// Sorts by path, component by component, each component as bytes.
void sort_tree_files(std::vector<TreeFile>& files);

// Feeds one file's record to the hasher; `buffer` is the room it reads into.
Status hash_tree_file(Sha256& hasher, const TreeFile& file, std::vector<char>& buffer);

// Files are fed to the hasher in pieces of this size, never read whole.
inline constexpr size_t kTreeHashPiece = size_t{1} << 18;

// The integrity text of the tree under `dir`. A file whose size changes while
// it is read fails the hash, naming it.
Result<std::string> tree_hash(const std::filesystem::path& dir);

}  // namespace vevez
