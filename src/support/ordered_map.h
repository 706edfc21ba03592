#pragma once
// Tables keyed by name that remember the order of first insertion, so that
// anything visiting them (diagnostics above all) comes out the same on every
// run. Small tables search their entries directly; from kIndexFrom entries on a
// hash index keeps lookups constant-time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>  // some includers use it through this header
#include <utility>
#include <vector>

namespace vevez {

namespace detail {

struct NameHash {
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Position lookup shared by OrderedMap and OrderedSet. KeyOf maps an entry to
// its key.
template <class Entry, class KeyOf>
class OrderedEntries {
 public:
  static constexpr size_t kIndexFrom = 9;

  size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  auto begin() noexcept { return entries_.begin(); }
  auto end() noexcept { return entries_.end(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }
  const Entry& at_position(size_t i) const { return entries_[i]; }
  // The position of the key's entry, which stays its own (entries are
  // replaced in place, never removed one by one); npos when absent.
  static constexpr size_t npos = static_cast<size_t>(-1);
  size_t position_of(std::string_view key) const { return position(key); }

  void clear() noexcept {
    entries_.clear();
    slots_.clear();
  }
  // Moves every entry out, in order; the table is empty afterwards.
  std::vector<Entry> take() noexcept {
    slots_.clear();
    return std::exchange(entries_, {});
  }

 protected:
  static constexpr size_t kMissing = static_cast<size_t>(-1);

  size_t position(std::string_view key) const {
    if (slots_.empty()) {
      // Length and first byte settle most mismatches without a call to compare.
      for (size_t i = 0; i < entries_.size(); ++i) {
        const std::string_view k = KeyOf{}(entries_[i]);
        if (k.size() == key.size() && (k.empty() || (k[0] == key[0] && k == key))) return i;
      }
      return kMissing;
    }
    const size_t hash = NameHash{}(key);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.position == kMissing) return kMissing;
      if (slot.hash == hash && KeyOf{}(entries_[slot.position]) == key) return slot.position;
    }
  }

  // Builds the entry in place from its parts.
  template <class... Parts>
  Entry& append(Parts&&... parts) {
    entries_.emplace_back(std::forward<Parts>(parts)...);
    const size_t n = entries_.size();
    if (!slots_.empty()) {
      if (2 * n > slots_.size()) {
        reindex(2 * slots_.size());
      } else {
        place(NameHash{}(KeyOf{}(entries_.back())), n - 1);
      }
    } else if (n >= kIndexFrom) {
      reindex(32);  // a power of two above 2 * kIndexFrom
    }
    return entries_.back();
  }

  std::vector<Entry> entries_;

 private:
  // The index is open addressing over positions in entries_ (the keys are
  // read there, never copied), at most half full; each slot keeps its key's
  // hash so that a probe compares texts only on a likely match.
  struct Slot {
    size_t hash = 0;
    size_t position = kMissing;
  };

  void place(size_t hash, size_t position) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].position != kMissing) i = (i + 1) & mask;
    slots_[i] = Slot{hash, position};
  }
  // `capacity` is a power of two above twice the entries.
  void reindex(size_t capacity) {
    slots_.assign(capacity, Slot{});
    for (size_t i = 0; i < entries_.size(); ++i) place(NameHash{}(KeyOf{}(entries_[i])), i);
  }

  std::vector<Slot> slots_;  // empty below kIndexFrom entries
};

struct FirstOfPair {
  template <class P>
  std::string_view operator()(const P& p) const noexcept {
    return p.first;
  }
};
struct Itself {
  std::string_view operator()(const std::string& s) const noexcept { return s; }
};

}  // namespace detail

// Name to V. Replacing the value of a present key keeps the key's position.
template <class V>
class OrderedMap : public detail::OrderedEntries<std::pair<std::string, V>, detail::FirstOfPair> {
  using Base = detail::OrderedEntries<std::pair<std::string, V>, detail::FirstOfPair>;

 public:
  using Entry = std::pair<std::string, V>;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) insert(e.first, e.second);
  }

  V* find(std::string_view key) {
    size_t i = this->position(key);
    return i == Base::kMissing ? nullptr : &this->entries_[i].second;
  }
  const V* find(std::string_view key) const {
    size_t i = this->position(key);
    return i == Base::kMissing ? nullptr : &this->entries_[i].second;
  }
  bool contains(std::string_view key) const { return this->position(key) != Base::kMissing; }

  // Inserts, or replaces the value of a present key (the old value is dropped).
  V& insert(std::string key, V value) {
    size_t i = this->position(key);
    if (i != Base::kMissing) {
      this->entries_[i].second = std::move(value);
      return this->entries_[i].second;
    }
    return this->append(std::move(key), std::move(value)).second;
  }
  // Inserts only when the key is absent; answers whether it did.
  bool try_insert(std::string key, V value) {
    if (this->position(key) != Base::kMissing) return false;
    this->append(std::move(key), std::move(value));
    return true;
  }
  // The value of the key, inserting a default one first when absent.
  V& get_or_insert(std::string_view key) {
    size_t i = this->position(key);
    if (i != Base::kMissing) return this->entries_[i].second;
    return this->append(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple()).second;
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }
};

// A set of names in order of first insertion.
class OrderedSet : public detail::OrderedEntries<std::string, detail::Itself> {
 public:
  OrderedSet() = default;
  OrderedSet(std::initializer_list<std::string_view> names) {
    for (auto n : names) insert(std::string(n));
  }

  bool contains(std::string_view name) const { return position(name) != kMissing; }
  // Answers whether the name was new.
  bool insert(std::string name) {
    if (position(name) != kMissing) return false;
    append(std::move(name));
    return true;
  }

  friend bool operator==(const OrderedSet& a, const OrderedSet& b) { return a.entries_ == b.entries_; }
};

}  // namespace vevez
