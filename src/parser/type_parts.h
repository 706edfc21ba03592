/*
 * Keeps variable-length parts of a tree node in cells from tree_cell_new, behind a single owning
 * pointer. One holder owns a std::string, the other a block of elements behind a small header;
 * copying makes a new cell, while moving hands the pointer over and leaves the source empty. Each
 * type funnels allocation and freeing through one private pair of functions, which must agree on
 * the byte count because tree_cell_delete uses it to tell a carved cell from an ordinary
 * allocation. Readers go through accessors that accept the null state, except for element access
 * in the list, which needs a non-empty one.
 */
#pragma once
// The two parts of a written type that most types leave empty: the name (only
// named and generic types have one) and the inner types (only the compound
// forms have them). Each is one pointer, null when empty, so that a keyword
// type such as `int` is 32 bytes with no allocation. They read like the
// std::string and std::vector they stand for.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/tree_cells.h"

namespace vevez {

// An empty text is stored as null, so there is one representation of "no name". References from
// str() last until the name is assigned or destroyed; a move keeps the string object at its
// address.
class TypeName {
 public:
  TypeName() = default;
  TypeName(std::string text) { assign(std::move(text)); }      // NOLINT(google-explicit-constructor)
  TypeName(const char* text) : TypeName(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  TypeName(const TypeName& other) : TypeName(other.str()) {}
  TypeName(TypeName&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  TypeName& operator=(const TypeName& other) {
    if (this != &other) assign(other.str());
    return *this;
  }
  TypeName& operator=(TypeName&& other) noexcept {
    // Without this test a self-move would free the text and then take the null that release() left
    // behind.
    if (this != &other) {
      release();
      text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
  }
  TypeName& operator=(std::string text) {
    assign(std::move(text));
    return *this;
  }
  TypeName& operator=(const char* text) { return *this = std::string(text); }
  ~TypeName() { release(); }

  const std::string& str() const { return text_ ? *text_ : no_name(); }
  operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return str(); }    // NOLINT(google-explicit-constructor)

  bool empty() const noexcept { return text_ == nullptr || text_->empty(); }
  size_t size() const noexcept { return text_ ? text_->size() : 0; }
  const char* data() const noexcept { return str().data(); }
  const char* c_str() const noexcept { return str().c_str(); }
  // For a null name, begin() and end() both point into the one shared empty string, so they still
  // form a valid range.
  auto begin() const noexcept { return str().begin(); }
  auto end() const noexcept { return str().end(); }
  char operator[](size_t i) const { return str()[i]; }
  size_t find(std::string_view what, size_t from = 0) const noexcept { return str().find(what, from); }
  size_t find(char what, size_t from = 0) const noexcept { return str().find(what, from); }
  std::string substr(size_t from, size_t n = std::string::npos) const { return str().substr(from, n); }
  bool starts_with(std::string_view prefix) const noexcept { return str().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const noexcept { return str().ends_with(suffix); }

  // Comparing through str() makes a null name equal to "".
  friend bool operator==(const TypeName& a, const TypeName& b) noexcept { return a.str() == b.str(); }
  friend bool operator==(const TypeName& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const TypeName& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const TypeName& a, const char* b) noexcept { return a.str() == b; }
  friend std::string operator+(const TypeName& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(const TypeName& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const TypeName& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(std::string_view a, const TypeName& b) { return std::string(a) + b.str(); }
  friend std::string operator+(const char* a, const TypeName& b) { return a + b.str(); }
  friend std::string operator+(const std::string& a, const TypeName& b) { return a + b.str(); }

 private:
  // Shared by all empty names, so str() can return a reference without allocating.
  static const std::string& no_name() {
    static const std::string none;
    return none;
  }
  // The text arrives by value, so it is already a separate string when release() runs; assigning a
  // name from its own characters therefore works. If the allocation throws, the name is left
  // empty.
  void assign(std::string text) {
    release();
    if (text.empty()) return;
    // Only the string object sits in the cell; a text too long for its internal buffer still has
    // its own heap storage.
    text_ = new (tree_cell_new(sizeof(std::string))) std::string(std::move(text));
  }
  void release() noexcept {
    if (text_ == nullptr) return;
    text_->~basic_string();
    tree_cell_delete(text_, sizeof(std::string));
    text_ = nullptr;
  }

  std::string* text_ = nullptr;
};

// An owned list fixed at its length when made, kept as one pointer to a block
// holding the length and then the elements.
template <class T>
class CompactList {
 public:
  CompactList() = default;
  CompactList(std::vector<T>&& items)
      : CompactList(moved_from(std::span<T>(items))) {}  // NOLINT(google-explicit-constructor)
  // Moves the elements out of `items`, which keeps its length.
  static CompactList moved_from(std::span<T> items) {
    CompactList list;
    if (items.empty()) return list;
    list.allocate(items.size());
    for (size_t i = 0; i < items.size(); ++i) ::new (&list.elements()[i]) T(std::move(items[i]));
    return list;
  }
  CompactList(const CompactList& other) {
    if (other.empty()) return;
    allocate(other.size());
    // Counts finished copies, because allocate() has already set the header's size to the full
    // length. The destructor does not run when a constructor throws, so the handler must free the
    // block itself.
    size_t made = 0;
    try {
      for (; made < other.size(); ++made) ::new (&elements()[made]) T(other[made]);
    } catch (...) {
      // Only the elements made so far are destroyed.
      header()->size = made;
      release();
      throw;
    }
  }
  CompactList(CompactList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  CompactList& operator=(const CompactList& other) {
    // The copy is complete before the old block is released, so a throwing copy leaves this list
    // unchanged.
    if (this != &other) *this = CompactList(other);
    return *this;
  }
  CompactList& operator=(CompactList&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~CompactList() { release(); }

  size_t size() const noexcept { return block_ ? header()->size : 0; }
  bool empty() const noexcept { return block_ == nullptr; }
  const T* data() const noexcept { return block_ ? elements() : nullptr; }
  const T* begin() const noexcept { return data(); }
  // On an empty list this is null plus zero, equal to begin(), so loops run no iterations.
  const T* end() const noexcept { return data() + size(); }
  auto rbegin() const noexcept { return std::reverse_iterator<const T*>(end()); }
  auto rend() const noexcept { return std::reverse_iterator<const T*>(begin()); }
  T* begin() noexcept { return block_ ? elements() : nullptr; }
  T* end() noexcept { return begin() + size(); }
  const T& operator[](size_t i) const { return elements()[i]; }
  T& operator[](size_t i) { return elements()[i]; }
  const T& front() const { return elements()[0]; }
  // Needs a non-empty list: with size 0 the index would wrap around.
  const T& back() const { return elements()[size() - 1]; }
  operator std::span<const T>() const noexcept { return {data(), size()}; }  // NOLINT(google-explicit-constructor)

 private:
  // `size` counts the elements made, `room` those the block was made for.
  struct Header {
    uint32_t size;
    // Stays at the allocated length even when a failed copy lowers size, so the block is freed
    // with the byte count it was requested with.
    uint32_t room;
  };
  // With 32-byte elements, 3 of them need 8 + 96 = 104 bytes, which fits a cell; 16 need 520,
  // above kTreeCellMaxBytes, and take an ordinary allocation.
  static size_t bytes_for(size_t n) { return sizeof(Header) + n * sizeof(T); }
  Header* header() const noexcept { return reinterpret_cast<Header*>(block_); }
  T* elements() const noexcept { return std::launder(reinterpret_cast<T*>(block_ + sizeof(Header))); }

  void allocate(size_t n) {
    // Elements start right after the header, so its size must be a multiple of their alignment.
    // Checking here rather than in the class body lets a type hold a CompactList of itself while
    // still incomplete.
    static_assert(sizeof(Header) % alignof(T) == 0 && alignof(T) <= kTreeCellAlign);
    // The header stores 32-bit counts; a longer list is refused before anything is allocated.
    if (n > UINT32_MAX) throw std::length_error("list too long");
    block_ = static_cast<char*>(tree_cell_new(bytes_for(n)));
    new (block_) Header{static_cast<uint32_t>(n), static_cast<uint32_t>(n)};
  }
  void release() noexcept {
    if (block_ == nullptr) return;
    const size_t n = size();
    // Read before the header is destroyed, since the byte count for the delete depends on it.
    const size_t room = header()->room;
    for (size_t i = 0; i < n; ++i) elements()[i].~T();
    header()->~Header();
    tree_cell_delete(block_, bytes_for(room));
    block_ = nullptr;
  }

  char* block_ = nullptr;
};

}  // namespace vevez
