#pragma once
// Value-semantic pieces for the dialect's trees: a heap cell whose copies are
// deep, and a base that gives a kind-ordered variant its accessors. The trees
// are plain owned data with no sharing, so any sub-tree may be copied freely.

#include <cassert>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace vevez::jsx {

// One owned T on the heap; copying copies the T. Never empty once built.
template <class T>
class Owned {
 public:
  Owned(T value) : cell_(std::make_unique<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
  Owned(const Owned& other) : cell_(std::make_unique<T>(*other.cell_)) {}
  Owned(Owned&&) noexcept = default;
  Owned& operator=(const Owned& other) {
    if (this != &other) cell_ = std::make_unique<T>(*other.cell_);
    return *this;
  }
  Owned& operator=(Owned&&) noexcept = default;
  ~Owned() = default;

  const T& operator*() const { return *cell_; }
  T& operator*() { return *cell_; }
  const T* operator->() const { return cell_.get(); }
  T* operator->() { return cell_.get(); }
  friend bool operator==(const Owned& a, const Owned& b) { return *a.cell_ == *b.cell_; }

 private:
  std::unique_ptr<T> cell_;
};

template <class T, class V>
struct IsAlternative : std::false_type {};
template <class T, class... Alts>
struct IsAlternative<T, std::variant<Alts...>> : std::bool_constant<(std::is_same_v<T, Alts> || ...)> {};
// T is (a reference to) one of the alternatives of the variant V.
template <class T, class V>
concept AlternativeOf = IsAlternative<std::remove_cvref_t<T>, V>::value;

// Accessors for a type that holds its alternatives in a `value` variant whose
// order is the order of its Kind enum.
template <class Self, class Kind>
struct KindAccess {
  Kind kind() const { return static_cast<Kind>(self().value.index()); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(self().value);
  }
  template <class T>
  const T& as() const {
    assert(is<T>() && "as<T>() on a value of another kind");
    return *std::get_if<T>(&self().value);
  }
  template <class T>
  T& as() {
    assert(is<T>() && "as<T>() on a value of another kind");
    return *std::get_if<T>(&mutable_self().value);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&self().value);
  }
  bool operator==(const KindAccess&) const = default;

 private:
  const Self& self() const { return static_cast<const Self&>(*this); }
  Self& mutable_self() { return static_cast<Self&>(*this); }
};

}  // namespace vevez::jsx
