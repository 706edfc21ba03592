#pragma once
// A kind-tagged union for syntax nodes: one record type per kind, in kind order,
// so the kind is the variant's index. Large, rare records are held in a Box so
// that the common nodes stay small; `as<T>()` hides the difference.

#include <cassert>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace vevez {

// An owned, separately allocated child node.
template <class T>
using Box = std::unique_ptr<T>;

namespace detail {

template <class T>
struct Unbox {
  using type = T;
  static constexpr bool boxed = false;
};
template <class T>
struct Unbox<std::unique_ptr<T>> {
  using type = T;
  static constexpr bool boxed = true;
};

inline constexpr size_t kNoIndex = static_cast<size_t>(-1);

// The position of the alternative that holds a T (inline or boxed).
template <class T, class... Alts>
constexpr size_t index_of() {
  constexpr bool matches[] = {std::is_same_v<typename Unbox<Alts>::type, T>...};
  size_t found = kNoIndex;
  for (size_t i = 0; i < sizeof...(Alts); ++i) {
    if (matches[i]) {
      if (found != kNoIndex) return kNoIndex;  // ambiguous: not allowed
      found = i;
    }
  }
  return found;
}

}  // namespace detail

template <class Kind, class... Alts>
class TaggedUnion {
 public:
  using Variant = std::variant<Alts...>;
  template <class T>
  static constexpr size_t index_of = detail::index_of<T, Alts...>();
  static constexpr size_t kKindCount = sizeof...(Alts);

  // Built from one record; a boxed alternative allocates its cell here.
  template <class T, size_t I = index_of<std::remove_cvref_t<T>>>
    requires(I != detail::kNoIndex)
  TaggedUnion(T&& record)  // NOLINT(google-explicit-constructor)
      : value_(std::in_place_index<I>, wrap<I>(std::forward<T>(record))) {}

  Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }

  template <class T>
  bool is() const noexcept {
    return value_.index() == index_of<T>;
  }

  template <class T>
  const T& as() const {
    assert(is<T>() && "as<T>() on a node of another kind");
    return unwrap(*std::get_if<index_of<T>>(&value_));
  }
  template <class T>
  T& as() {
    assert(is<T>() && "as<T>() on a node of another kind");
    return unwrap(*std::get_if<index_of<T>>(&value_));
  }

  template <class T>
  const T* get_if() const noexcept {
    return is<T>() ? &as<T>() : nullptr;
  }
  template <class T>
  T* get_if() noexcept {
    return is<T>() ? &as<T>() : nullptr;
  }

  // Calls f with the record (never the box).
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit([&](const auto& alt) -> decltype(auto) { return f(unwrap(alt)); }, value_);
  }
  template <class F>
  decltype(auto) visit(F&& f) {
    return std::visit([&](auto& alt) -> decltype(auto) { return f(unwrap(alt)); }, value_);
  }

  const Variant& variant() const noexcept { return value_; }

 private:
  // An inline record is handed on as a reference, so it is moved only once,
  // straight into the variant.
  template <size_t I, class T>
  static decltype(auto) wrap(T&& record) {
    using Alt = std::variant_alternative_t<I, Variant>;
    if constexpr (detail::Unbox<Alt>::boxed) {
      return std::make_unique<std::remove_cvref_t<T>>(std::forward<T>(record));
    } else {
      return std::forward<T>(record);
    }
  }
  // A boxed record keeps the constness of its box.
  template <class A>
  static decltype(auto) unwrap(A& alt) {
    using Un = detail::Unbox<std::remove_const_t<A>>;
    if constexpr (!Un::boxed) {
      return (alt);
    } else if constexpr (std::is_const_v<A>) {
      return static_cast<const typename Un::type&>(*alt);
    } else {
      return static_cast<typename Un::type&>(*alt);
    }
  }

  // The tail padding after the variant's index stays free for the record
  // that holds the union: an expression keeps its span and a word of the
  // checker's there without growing.
  [[no_unique_address]] Variant value_;
};

}  // namespace vevez
