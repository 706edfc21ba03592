#pragma once
// Errors as values: a Result holds either a value or an error.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace vevez {

template <typename E>
struct Err {
  E error;
};
template <typename E>
Err(E) -> Err<E>;
inline Err<std::string> err(std::string text) { return Err<std::string>{std::move(text)}; }

struct Unit {};

template <typename T, typename E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  template <typename F>
  Result(Err<F> e) : data_(std::in_place_index<1>, std::move(e.error)) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok() && "value() of an error Result");
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(ok() && "value() of an error Result");
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(ok() && "value() of an error Result");
    return std::get<0>(std::move(data_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const E& error() const& {
    assert(!ok() && "error() of a successful Result");
    return std::get<1>(data_);
  }
  E&& error() && {
    assert(!ok() && "error() of a successful Result");
    return std::get<1>(std::move(data_));
  }

 private:
  std::variant<T, E> data_;
};

// Success or an error text: what command handlers return.
using Status = Result<Unit, std::string>;
inline Status ok_status() { return Status(Unit{}); }

}  // namespace vevez
