#pragma once
// An owned child that copies deeply: the IR is plain value data, so a copy of
// a node copies its whole subtree and nothing is ever shared.

#include <memory>
#include <utility>

namespace vevez::ir {

template <class T>
class ValueBox {
 public:
  ValueBox(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
  ValueBox(const ValueBox& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  ValueBox(ValueBox&&) noexcept = default;
  ValueBox& operator=(const ValueBox& other) {
    if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
    return *this;
  }
  ValueBox& operator=(ValueBox&&) noexcept = default;
  ~ValueBox() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

  friend bool operator==(const ValueBox& a, const ValueBox& b) { return *a.ptr_ == *b.ptr_; }

 private:
  // Never null: a moved-from box is only ever assigned to or destroyed.
  std::unique_ptr<T> ptr_;
};

}  // namespace vevez::ir
