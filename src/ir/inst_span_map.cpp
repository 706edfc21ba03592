#include "ir/inst_span_map.h"

namespace vevez::ir {

size_t InstSpanMap::home(const InstPosition& key) const {
  const uint64_t bits = (static_cast<uint64_t>(key.block.index) << 32) | key.index;
  // Fibonacci hashing: consecutive positions spread over the whole array.
  return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

size_t InstSpanMap::locate(const InstPosition& key) const {
  if (slots_.empty()) return 0;
  const size_t mask = slots_.size() - 1;
  for (size_t at = home(key);; at = (at + 1) & mask) {
    const Slot& s = slots_[at];
    if (!s.used) return slots_.size();
    if (s.entry.first == key) return at;
  }
}

InstSpanMap::iterator InstSpanMap::find(const InstPosition& key) { return iterator(&slots_, locate(key)); }
InstSpanMap::const_iterator InstSpanMap::find(const InstPosition& key) const {
  return const_iterator(&slots_, locate(key));
}

void InstSpanMap::clear() {
  slots_.clear();
  size_ = 0;
}

void InstSpanMap::grow() {
  std::vector<Slot> old = std::move(slots_);
  // A body with spans has dozens of instructions at least: the table starts
  // past the sizes it would only pass through.
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (Slot& s : old) {
    if (!s.used) continue;
    size_t at = home(s.entry.first);
    while (slots_[at].used) at = (at + 1) & mask;
    slots_[at] = s;
  }
}

Span& InstSpanMap::operator[](const InstPosition& key) {
  // At most half full, so probe runs stay short.
  if ((size_ + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  size_t at = home(key);
  while (slots_[at].used) {
    if (slots_[at].entry.first == key) return slots_[at].entry.second;
    at = (at + 1) & mask;
  }
  slots_[at].used = true;
  slots_[at].entry = value_type{key, Span{}};
  ++size_;
  return slots_[at].entry.second;
}

size_t InstSpanMap::erase(const InstPosition& key) {
  const size_t at = locate(key);
  if (at >= slots_.size()) return 0;
  erase_slot(at);
  return 1;
}

void InstSpanMap::erase_slot(size_t hole) {
  const size_t mask = slots_.size() - 1;
  slots_[hole].used = false;
  --size_;
  // Pull later entries of the run back over the hole, so that no lookup
  // stops at it before reaching them.
  for (size_t at = (hole + 1) & mask; slots_[at].used; at = (at + 1) & mask) {
    const size_t want = home(slots_[at].entry.first);
    // The entry may move to the hole when the hole lies on its probe path,
    // that is no farther from it than its home.
    if (((at - hole) & mask) > ((at - want) & mask)) continue;
    slots_[hole] = slots_[at];
    slots_[at].used = false;
    hole = at;
  }
}

bool operator==(const InstSpanMap& a, const InstSpanMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, span] : a) {
    auto it = b.find(key);
    if (it == b.end() || it->second != span) return false;
  }
  return true;
}

}  // namespace vevez::ir
