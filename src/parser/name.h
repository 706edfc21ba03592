/*
 * Holds an immutable text behind one counted pointer and offers the reading side of std::string on
 * top of it. Copying a Name adds a use, moving one hands its use over, and the destructor drops
 * it; the last use deletes the text. Reads go through str(), which also covers the null pointer
 * that stands for the empty text. Equality, order and hash depend on the text and not on the
 * pointer, so names made separately still match.
 */
#pragma once
// A name in the syntax tree: one pointer to a shared, counted text. A source
// uses few distinct names many times each, so the parser hands out one text
// per distinct name (name_table.h) and every use holds a pointer to it instead
// of a std::string of its own. It reads like the std::string it stands for.
// The text never changes once made; copies share it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vevez {

// A null text_ means the empty text, and a Shared is made only for a text that is not empty;
// empty() relies on this.
class Name {
 public:
  Name() = default;
  // The new Shared starts with a count of 1, which is this Name's own use, so hold() is not
  // called.
  Name(std::string text) {  // NOLINT(google-explicit-constructor)
    if (!text.empty()) text_ = new Shared{std::move(text)};
  }
  Name(std::string_view text) : Name(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  Name(const char* text) : Name(std::string(text)) {}       // NOLINT(google-explicit-constructor)
  Name(const Name& other) noexcept : text_(other.text_) { hold(); }
  Name(Name&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  // The copy takes its use before the old text is let go, so assigning a Name to itself is
  // harmless: the count goes from 1 to 2 and back. The old text is released when the local copy is
  // destroyed.
  Name& operator=(const Name& other) noexcept {
    Name copy(other);
    std::swap(text_, copy.text_);
    return *this;
  }
  Name& operator=(Name&& other) noexcept {
    Name taken(std::move(other));
    std::swap(text_, taken.text_);
    return *this;
  }
  // Makes a new shared text even when an equal one exists; only names copied from one another
  // share.
  Name& operator=(std::string text) { return *this = Name(std::move(text)); }
  Name& operator=(const char* text) { return *this = Name(text); }
  ~Name() { release(); }

  // The reference stays good only while some Name still holds this text, so it must not outlive
  // the last one.
  const std::string& str() const noexcept { return text_ ? text_->text : no_name(); }
  operator const std::string&() const noexcept { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const noexcept { return str(); }    // NOLINT(google-explicit-constructor)

  bool empty() const noexcept { return text_ == nullptr; }
  size_t size() const noexcept { return str().size(); }
  size_t length() const noexcept { return str().size(); }
  const char* data() const noexcept { return str().data(); }
  const char* c_str() const noexcept { return str().c_str(); }
  auto begin() const noexcept { return str().begin(); }
  auto end() const noexcept { return str().end(); }
  char operator[](size_t i) const { return str()[i]; }
  // As with std::string, front and back need a name that is not empty.
  char front() const { return str().front(); }
  char back() const { return str().back(); }
  size_t find(std::string_view what, size_t from = 0) const noexcept { return str().find(what, from); }
  size_t find(char what, size_t from = 0) const noexcept { return str().find(what, from); }
  size_t rfind(std::string_view what, size_t from = std::string::npos) const noexcept {
    return str().rfind(what, from);
  }
  size_t rfind(char what, size_t from = std::string::npos) const noexcept { return str().rfind(what, from); }
  // Gives a string of its own, not a Name, and throws std::out_of_range when from is past the end.
  std::string substr(size_t from, size_t n = std::string::npos) const { return str().substr(from, n); }
  bool starts_with(std::string_view prefix) const noexcept { return str().starts_with(prefix); }
  bool starts_with(char prefix) const noexcept { return str().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const noexcept { return str().ends_with(suffix); }
  int compare(std::string_view other) const noexcept { return str().compare(other); }

  // Two uses of one shared text are equal without reading it.
  friend bool operator==(const Name& a, const Name& b) noexcept { return a.text_ == b.text_ || a.str() == b.str(); }
  friend bool operator==(const Name& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const Name& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const Name& a, const char* b) noexcept { return a.str() == b; }
  // Orders by the characters, so sorting does not depend on where the texts lie in memory.
  friend auto operator<=>(const Name& a, const Name& b) noexcept { return a.str() <=> b.str(); }
  friend auto operator<=>(const Name& a, const std::string& b) noexcept { return a.str() <=> b; }
  friend auto operator<=>(const Name& a, std::string_view b) noexcept { return std::string_view(a.str()) <=> b; }
  friend std::string operator+(const Name& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(const Name& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const Name& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const Name& a, char b) { return a.str() + b; }
  friend std::string operator+(const Name& a, const Name& b) { return a.str() + b.str(); }
  friend std::string operator+(std::string_view a, const Name& b) { return std::string(a) + b.str(); }
  friend std::string operator+(const char* a, const Name& b) { return a + b.str(); }
  friend std::string operator+(const std::string& a, const Name& b) { return a + b.str(); }
  // Appends to the left string's own buffer, which saves a copy in a chain of additions.
  friend std::string operator+(std::string&& a, const Name& b) { return std::move(a) + b.str(); }
  friend std::string operator+(char a, const Name& b) { return a + b.str(); }
  friend std::string& operator+=(std::string& a, const Name& b) { return a += b.str(); }
  friend std::ostream& operator<<(std::ostream& out, const Name& n) { return out << n.str(); }

 private:
  // The count is atomic: a tree may be read, and its names copied, from
  // several threads at once.
  struct Shared {
    std::string text;
    std::atomic<uint32_t> uses{1};
  };
  // Built on first use, so an empty Name can be read even while other globals are being
  // initialised.
  static const std::string& no_name() noexcept {
    static const std::string none;
    return none;
  }
  void hold() const noexcept {
    // Relaxed is enough: the Name being copied holds a use, so the text cannot be deleted
    // meanwhile.
    if (text_) text_->uses.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    // fetch_sub returns the count before the subtraction, so 1 marks the last use. The acquire and
    // release order makes the other threads' reads of the text happen before the delete.
    if (text_ && text_->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) delete text_;
    text_ = nullptr;
  }

  Shared* text_ = nullptr;
};

}  // namespace vevez

template <>
struct std::hash<vevez::Name> {
  // Equal names must hash alike even when they hold separate texts, so the characters are hashed
  // and not the pointer.
  size_t operator()(const vevez::Name& n) const noexcept { return std::hash<std::string_view>{}(n.str()); }
};
