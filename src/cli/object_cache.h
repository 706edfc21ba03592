#pragma once
// The per-user object cache: objects keyed by a hash of everything that goes
// into them, written under a temporary name and renamed into place, so an
// unchanged input is never compiled twice and a reader never sees half an
// object.

#include <cstdint>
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

// FNV-1a, 64 bits.
uint64_t fnv1a64(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ULL);
// 16 lower-case hexadecimal digits.
std::string hex16(uint64_t value);

// A list of texts in debug form: ["-fsanitize=address", "-g"], or [].
std::string debug_list(const std::vector<std::string>& items);

// The bytes a C source's object depends on besides the compiler: its own, then
// those of each header it includes directly in the "..." form (resolved next
// to it, unreadable ones skipped). The error is the source's read failure.
Result<std::string, std::string> c_source_content(const std::string& source);

struct CachedObject {
  std::string path;
  bool temporary = false;  // outside the cache: the caller removes it after the link
};

// Writes the object for `source` with `compile`, told the path to write.
// With a cache directory: a hit on key_text plus the source's content is
// used as it is; a miss compiles to "<stem>-<key>.<tag>.tmp" and renames it to
// "<stem>-<key>.o". Without one: "__link_<stem>_<tag>.o" in the temporary
// directory, created exclusively, compiled every time.
using CompileStep = std::function<Result<Unit, CompileError>(const std::string& object)>;
Result<CachedObject, CompileError> cached_compile(const std::string& source, std::string_view key_text,
                                                  const std::optional<std::string>& cache_dir, bool verbose,
                                                  const CompileStep& compile);

// True when `path` lies under `dir` (compared by path components).
bool lies_under(const std::string& path, const std::string& dir);

}  // namespace vevez
