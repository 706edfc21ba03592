#pragma once
// The per-user object cache: objects keyed by a cryptographic hash of
// everything that goes into them, written under a temporary name and renamed
// into place, and checked against their recorded digest before each use, so
// an unchanged input is never compiled twice, a reader never sees half an
// object and a damaged entry is built again instead of linked.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compile.h"
#include "support/result.h"

namespace vevez {

// "<XDG_CACHE_HOME>/vesk/obj", else "<HOME>/.cache/vesk/obj", created with its
// parents; none when VESK_NO_OBJ_CACHE is set (even empty), when neither
// variable gives a directory, or when it cannot be created.
std::optional<std::string> object_cache_dir();

// The 64 hexadecimal digits of the SHA-256 of the key text and the content.
// The key text's length goes in first, so no two (key text, content) pairs
// hash the same bytes.
std::string cache_key(std::string_view key_text, std::string_view content);

// What tells one build of a tool from another behind the same name: its real
// path, size and modification time. Empty text for an empty path.
std::string tool_identity(const std::string& path);

// A list of texts in debug form: ["-fsanitize=address", "-g"], or [].
std::string debug_list(const std::vector<std::string>& items);

struct CachedObject {
  std::string path;
  bool temporary = false;  // outside the cache: the caller removes it after the link
};

// Writes an object at the path it is given.
using CompileStep = std::function<Result<Unit, CompileError>(const std::string& object)>;

// The entry "<name>.o" of the cache directory, with "<name>.o.sha256" beside
// it recording the object's digest. A hit needs both, agreeing; anything else
// (missing, truncated, damaged, a link, a directory, a fifo) compiles the
// object again into a staged file renamed over the entry, then records its
// digest. Entries are read without following links, and whatever stands at
// an entry's name that is not a regular file is removed before the new one is
// renamed there: the cache never writes through a link planted in it.
Result<CachedObject, CompileError> cached_object(const std::string& cache_dir, const std::string& name, bool verbose,
                                                 const CompileStep& compile);

// Writes an object, and when given a path, the make-style list of the files
// the compiler read (-MD -MF).
using CCompileStep =
    std::function<Result<Unit, CompileError>(const std::string& object, const std::optional<std::string>& depfile)>;

// A C or C++ source. With a cache directory the key covers the key text, the
// source and every file its last compile read: "<stem>-<source key>.deps"
// remembers that list for the source's bytes, and the object is
// "<stem>-<key>.o". A miss compiles with a dependency file and records both.
// Without one: "__link_<stem>_<tag>.o" in the temporary directory, created
// exclusively, compiled every time.
Result<CachedObject, CompileError> cached_compile(const std::string& source, std::string_view key_text,
                                                  const std::optional<std::string>& cache_dir, bool verbose,
                                                  const CCompileStep& compile);

// The prerequisites of a make-style dependency file, in order (escaped
// spaces, "$$" and line continuations undone), the targets left out.
std::vector<std::string> parse_depfile(std::string_view text);

// True when `path` lies under `dir` (compared by path components).
bool lies_under(const std::string& path, const std::string& dir);

}  // namespace vevez
