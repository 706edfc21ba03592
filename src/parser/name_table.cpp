/*
 * Hands out one shared Name per distinct text from a hash table that probes slot by slot. The slot
 * count is a power of two, so a mask wraps the index, and at least half the slots stay empty, so a
 * probe ends.
 */
#include "parser/name_table.h"

#include <cstring>
#include <string>
#include <utility>

namespace vevez {
namespace {

// Names are short: a word at a time, mixed with multiplies.
uint64_t hash_text(std::string_view text) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < text.size()) {
    uint64_t w = 0;
    std::memcpy(&w, text.data() + i, text.size() - i);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  }
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

}  // namespace

Name NameTable::intern(std::string_view text) {
  if (text.empty()) return Name();
  // The first name makes 256 slots; with 128 used, the next call doubles them to 512.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = hash_text(text);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.name.empty()) {
      slot.hash = hash;
      slot.name = Name(std::string(text));
      ++used_;
      return slot.name;
    }
    if (slot.hash == hash && std::string_view(slot.name) == text) return slot.name;
  }
}

void NameTable::grow() {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 256 : slots_.size() * 2));
  const size_t mask = slots_.size() - 1;
  for (Slot& s : old) {
    if (s.name.empty()) continue;
    size_t i = s.hash & mask;
    while (!slots_[i].name.empty()) i = (i + 1) & mask;
    // The stored hash moves along, so no text is hashed again.
    slots_[i] = std::move(s);
  }
}

}  // namespace vevez
