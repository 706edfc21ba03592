#pragma once
// Sets and maps keyed by local. A body numbers its locals densely from zero,
// so a vector indexed by the number stands in for a hash table: no node per
// entry and no hashing, which the passes paid for on every body.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "ir/ids.h"
#include "support/check.h"

namespace vevez::ir::passes {

// Ids index the tables directly; one past any body's locals is a fault.
inline constexpr uint32_t kLocalTableLimit = 1u << 28;

class LocalSet {
 public:
  // True when x was not in the set yet.
  bool insert(LocalId x) {
    if (x.index >= flags_.size()) {
      VEVEZ_CHECK(x.index < kLocalTableLimit, "local id out of range in a local table");
      flags_.resize(grown(x.index), 0);
    }
    if (flags_[x.index]) return false;
    flags_[x.index] = 1;
    ++size_;
    return true;
  }
  bool contains(LocalId x) const { return x.index < flags_.size() && flags_[x.index]; }
  size_t count(LocalId x) const { return contains(x) ? 1 : 0; }
  size_t erase(LocalId x) {
    if (!contains(x)) return 0;
    flags_[x.index] = 0;
    --size_;
    return 1;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  void clear() {
    flags_.clear();
    size_ = 0;
  }

 private:
  static size_t grown(uint32_t index) { return index < 32 ? 64 : 2 * static_cast<size_t>(index); }

  std::vector<uint8_t> flags_;
  size_t size_ = 0;
};

// Entries live in one list in insertion order (an erase moves the last entry
// into the hole); a slot per local holds the entry's position. Inserting may
// move the entries, so no reference to one is kept across an insertion.
template <class V>
class LocalMap {
 public:
  using value_type = std::pair<LocalId, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  void clear() {
    entries_.clear();
    slots_.clear();
  }

  iterator find(LocalId x) {
    const uint32_t at = slot(x);
    return at == kNone ? entries_.end() : entries_.begin() + at;
  }
  const_iterator find(LocalId x) const {
    const uint32_t at = slot(x);
    return at == kNone ? entries_.end() : entries_.begin() + at;
  }
  bool contains(LocalId x) const { return slot(x) != kNone; }
  size_t count(LocalId x) const { return contains(x) ? 1 : 0; }

  V& at(LocalId x) {
    const uint32_t pos = slot(x);
    VEVEZ_CHECK(pos != kNone, "local missing from the table");
    return entries_[pos].second;
  }
  const V& at(LocalId x) const {
    const uint32_t pos = slot(x);
    VEVEZ_CHECK(pos != kNone, "local missing from the table");
    return entries_[pos].second;
  }
  V& operator[](LocalId x) { return try_emplace(x).first->second; }

  template <class... Args>
  std::pair<iterator, bool> try_emplace(LocalId x, Args&&... args) {
    if (uint32_t pos = slot(x); pos != kNone) return {entries_.begin() + pos, false};
    if (x.index >= slots_.size()) {
      VEVEZ_CHECK(x.index < kLocalTableLimit, "local id out of range in a local table");
      slots_.resize(x.index < 32 ? 64 : 2 * static_cast<size_t>(x.index), kNone);
    }
    slots_[x.index] = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(x),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    return {entries_.end() - 1, true};
  }
  std::pair<iterator, bool> emplace(LocalId x, V value) { return try_emplace(x, std::move(value)); }

  size_t erase(LocalId x) {
    const uint32_t pos = slot(x);
    if (pos == kNone) return 0;
    slots_[x.index] = kNone;
    if (pos + 1 != entries_.size()) {
      entries_[pos] = std::move(entries_.back());
      slots_[entries_[pos].first.index] = pos;
    }
    entries_.pop_back();
    return 1;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t slot(LocalId x) const { return x.index < slots_.size() ? slots_[x.index] : kNone; }

  std::vector<value_type> entries_;
  std::vector<uint32_t> slots_;
};

}  // namespace vevez::ir::passes
