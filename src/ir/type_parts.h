/*
 * Wraps a string and a vector in a SharedBox so that records can hold them cheaply and still read
 * them like the standard types. Reads go through str() or vec(), which fall back to one static
 * empty value when the box is absent. Assigning an empty value makes the box absent. SharedText
 * changes by replacing its whole text, while TypeList can also be edited in place through
 * writable(), which detaches it from other copies first.
 */
#pragma once
// Parts of IR records that are large to hold inline and rarely changed: a
// struct's name, a callee, a function type's parameter list. Each is one
// pointer to a node shared by copies, so the records stay small and copies
// allocate nothing; they read as the standard string and vector they stand for.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/value_box.h"

namespace vevez::ir {

// A function of the runtime table (ir/runtime_fns.h).
enum class RuntimeFn : uint16_t;

// Lets str() return a reference even when there is no text; the static lives on after the call.
inline const std::string& empty_shared_text() {
  static const std::string kEmpty;
  return kEmpty;
}

class SharedText {
 public:
  SharedText() = default;
  // The constructors go through assignment, so the rule that an empty text is absent is kept in
  // one place.
  SharedText(std::string text) { *this = std::move(text); }         // NOLINT(google-explicit-constructor)
  // The pointer must not be null, since std::string is built from it.
  SharedText(const char* text) { *this = std::string(text); }       // NOLINT(google-explicit-constructor)
  SharedText(std::string_view text) { *this = std::string(text); }  // NOLINT(google-explicit-constructor)
  // The runtime function's name, shared with the table: no allocation.
  SharedText(RuntimeFn fn);  // NOLINT(google-explicit-constructor)
  // Taking the text by value makes it fine to assign from this object's own str(), which is copied
  // before the box changes.
  SharedText& operator=(std::string text) {
    if (text.empty()) {
      text_.reset();
    } else {
      text_.emplace(std::move(text));
    }
    return *this;
  }
  SharedText& operator=(const char* text) { return *this = std::string(text); }
  SharedText& operator=(std::string_view text) { return *this = std::string(text); }
  // Builds the whole text anew, so appending in a long loop costs the full length each time.
  SharedText& operator+=(std::string_view more) { return *this = str() + std::string(more); }
  void clear() { text_.reset(); }

  // The reference may stop being valid once this text is assigned or cleared.
  const std::string& str() const { return text_ ? *text_ : empty_shared_text(); }
  operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return str(); }    // NOLINT(google-explicit-constructor)

  // Looking at the box is enough because an empty text is never stored.
  bool empty() const { return !text_; }
  size_t size() const { return str().size(); }
  size_t length() const { return str().size(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  // As with std::string, i may equal size() and then reads the terminating null; anything larger
  // is undefined.
  char operator[](size_t i) const { return str()[i]; }
  std::string::const_iterator begin() const { return str().begin(); }
  std::string::const_iterator end() const { return str().end(); }
  bool starts_with(std::string_view s) const { return std::string_view(str()).starts_with(s); }
  bool ends_with(std::string_view s) const { return std::string_view(str()).ends_with(s); }
  bool contains(std::string_view s) const { return str().find(s) != std::string::npos; }
  size_t find(std::string_view s, size_t pos = 0) const { return str().find(s, pos); }
  size_t find(char c, size_t pos = 0) const { return str().find(c, pos); }
  size_t rfind(std::string_view s, size_t pos = std::string::npos) const { return str().rfind(s, pos); }
  size_t rfind(char c, size_t pos = std::string::npos) const { return str().rfind(c, pos); }
  std::string substr(size_t pos = 0, size_t n = std::string::npos) const { return str().substr(pos, n); }
  int compare(std::string_view s) const { return std::string_view(str()).compare(s); }

  // Compares the boxes directly, which relies on the empty text having one form, the absent box.
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_; }
  friend bool operator==(const SharedText& a, std::string_view b) { return std::string_view(a.str()) == b; }
  // A std::string converts both to string_view and to SharedText, so this exact match keeps such a
  // comparison from being ambiguous.
  friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return std::string_view(a.str()) == b; }
  friend bool operator==(const SharedText& a, RuntimeFn b);
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) {
    return std::string_view(a.str()) <=> b;
  }
  friend std::string operator+(const SharedText& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(std::string_view a, const SharedText& b) { return std::string(a) + b.str(); }
  friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
  friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
  // Reuses the buffer of a temporary on the left, which saves a copy in chains such as a + b + c.
  friend std::string operator+(std::string&& a, const SharedText& b) { return std::move(a) + b.str(); }
  friend std::string operator+(const SharedText& a, char b) { return a.str() + b; }

 private:
  SharedBox<std::string> text_;  // absent for the empty text
};
using TypeName = SharedText;

inline std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

// T is IrType, complete wherever a list is used.
template <class T>
class TypeList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = typename std::vector<T>::iterator;

  TypeList() = default;
  TypeList(std::vector<T> items) { *this = std::move(items); }  // NOLINT(google-explicit-constructor)
  // An empty vector is dropped instead of stored, so the common empty list needs no node.
  TypeList& operator=(std::vector<T> items) {
    if (items.empty()) {
      items_.reset();
    } else {
      items_.emplace(std::move(items));
    }
    return *this;
  }

  const std::vector<T>& vec() const { return items_ ? *items_ : empty_list(); }
  operator const std::vector<T>&() const { return vec(); }  // NOLINT(google-explicit-constructor)

  // The box alone does not decide here: writable() or reserve() on an absent list leaves a present
  // but empty vector.
  bool empty() const { return !items_ || items_->empty(); }
  size_t size() const { return items_ ? items_->size() : 0; }
  // Needs a present list and i below size(). Unlike at(), which throws for a bad index even on an
  // absent list, nothing is checked.
  const T& operator[](size_t i) const { return (*items_)[i]; }
  const T& at(size_t i) const { return vec().at(i); }
  // Like std::vector, front and back need at least one item; here an absent list would also mean
  // reading through an empty box.
  const T& front() const { return items_->front(); }
  const T& back() const { return items_->back(); }
  const_iterator begin() const { return vec().begin(); }
  const_iterator end() const { return vec().end(); }
  const_iterator cbegin() const { return vec().begin(); }
  const_iterator cend() const { return vec().end(); }

  // Writers take a private copy of a shared list first.
  std::vector<T>& writable() {
    if (!items_) items_.emplace();
    // Do not keep the reference across a copy of this list: the copy shares the node, and a later
    // write through the reference would show in both.
    return items_.writable();
  }
  // On a list that is not const even a read comes through here and may copy a shared vector; vec()
  // or a const reference avoids that.
  T& operator[](size_t i) { return writable()[i]; }
  // An absent list gives two equal empty iterators, so a loop over it allocates nothing.
  iterator begin() { return items_ ? writable().begin() : iterator(); }
  // Whichever of begin and end runs first detaches the list, so both iterators belong to the same
  // private vector.
  iterator end() { return items_ ? writable().end() : iterator(); }
  void push_back(T item) { writable().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return writable().emplace_back(std::forward<Args>(args)...);
  }
  void reserve(size_t n) { writable().reserve(n); }
  // Lets go of this list's share only; other copies keep their items, and reserved room is not
  // kept.
  void clear() { items_.reset(); }

  // Comparing through vec() makes an absent list equal to a present but empty one.
  friend bool operator==(const TypeList& a, const TypeList& b) { return a.vec() == b.vec(); }
  friend bool operator==(const TypeList& a, const std::vector<T>& b) { return a.vec() == b; }

 private:
  static const std::vector<T>& empty_list() {
    // Each T has its own static empty vector, created when it is first needed.
    static const std::vector<T> kEmpty;
    return kEmpty;
  }
  SharedBox<std::vector<T>> items_;  // absent for most types
};

}  // namespace vevez::ir
