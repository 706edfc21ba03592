#pragma once
// FNV-1a with 64 bits: a fast fingerprint of bytes where nobody tries to
// make two inputs collide (change detection, not naming by content).

#include <cstdint>
#include <string_view>

namespace vevez {

inline constexpr uint64_t kFnv64Offset = 0xcbf29ce484222325ULL;
inline constexpr uint64_t kFnv64Prime = 0x100000001b3ULL;

// Folds bytes into a running hash; start with kFnv64Offset.
constexpr uint64_t fnv1a64(std::string_view bytes, uint64_t hash = kFnv64Offset) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnv64Prime;
  }
  return hash;
}

}  // namespace vevez
