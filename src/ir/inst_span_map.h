#pragma once
// The span table of a body: instruction position -> source span, in one flat
// open-addressed array. Bodies record a span for nearly every instruction, and
// a node per entry was a large part of the cost of building them.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "ir/ids.h"
#include "support/span.h"

namespace vevez::ir {

struct InstPosition {
  BlockId block;
  uint32_t index = 0;
  friend bool operator==(const InstPosition&, const InstPosition&) = default;
};
struct InstPositionHash {
  size_t operator()(const InstPosition& p) const noexcept {
    return (static_cast<size_t>(p.block.index) << 32) ^ p.index;
  }
};

// The map operations the passes use, with the usual meanings; iteration order
// is unspecified, and erasing invalidates iterators.
class InstSpanMap {
 public:
  using value_type = std::pair<InstPosition, Span>;

 private:
  struct Slot {
    value_type entry;
    bool used = false;
  };

 public:
  template <bool Const>
  class Iter {
   public:
    using Slots = std::conditional_t<Const, const std::vector<Slot>, std::vector<Slot>>;
    using Ref = std::conditional_t<Const, const value_type&, value_type&>;
    using Ptr = std::conditional_t<Const, const value_type*, value_type*>;
    Iter(Slots* slots, size_t at) : slots_(slots), at_(at) { skip(); }
    Ref operator*() const { return (*slots_)[at_].entry; }
    Ptr operator->() const { return &(*slots_)[at_].entry; }
    Iter& operator++() {
      ++at_;
      skip();
      return *this;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.at_ == b.at_; }
    size_t slot() const { return at_; }

   private:
    void skip() {
      while (at_ < slots_->size() && !(*slots_)[at_].used) ++at_;
    }
    Slots* slots_;
    size_t at_;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  iterator begin() { return iterator(&slots_, 0); }
  iterator end() { return iterator(&slots_, slots_.size()); }
  const_iterator begin() const { return const_iterator(&slots_, 0); }
  const_iterator end() const { return const_iterator(&slots_, slots_.size()); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear();

  iterator find(const InstPosition& key);
  const_iterator find(const InstPosition& key) const;
  size_t count(const InstPosition& key) const { return find(key) == end() ? 0 : 1; }
  bool contains(const InstPosition& key) const { return count(key) != 0; }
  // The span at key, a zero span inserted first when there is none.
  Span& operator[](const InstPosition& key);
  size_t erase(const InstPosition& key);
  void erase(iterator it) { erase_slot(it.slot()); }
  void erase(const_iterator it) { erase_slot(it.slot()); }

  friend bool operator==(const InstSpanMap& a, const InstSpanMap& b);

 private:
  size_t home(const InstPosition& key) const;
  // The slot holding key, or slots_.size().
  size_t locate(const InstPosition& key) const;
  void erase_slot(size_t at);
  void grow();

  std::vector<Slot> slots_;  // empty, or a power of two long
  size_t size_ = 0;
};

}  // namespace vevez::ir
