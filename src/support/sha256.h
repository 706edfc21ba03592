#pragma once
// SHA-256 (FIPS 180-4), for keys that must not collide even when someone
// tries: object cache entries are named by it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vevez {

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();
  // May be called any number of times; the digest is that of all bytes given.
  void update(std::string_view bytes);
  // The digest of everything given so far; the hasher is spent afterwards.
  Digest finish();

 private:
  void compress(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t total_ = 0;  // bytes given so far
};

// 64 lower-case hexadecimal digits.
std::string to_hex(const Sha256::Digest& digest);
std::string sha256_hex(std::string_view bytes);

}  // namespace vevez
