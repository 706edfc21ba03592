#pragma once
// Children of IR value nodes. The IR is plain value data: a copy of a node
// behaves as a copy of its whole subtree. SharedBox gets there without deep
// copies: its node is immutable while shared, so copies share it and a
// writer first takes a private copy.

#include <atomic>
#include <cstdint>
#include <utility>

namespace vevez::ir {

template <class T>
class SharedBox {
 public:
  SharedBox() = default;
  SharedBox(const SharedBox& other) noexcept : node_(other.node_) { retain(); }
  SharedBox(SharedBox&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  SharedBox& operator=(const SharedBox& other) noexcept {
    // Retain first: `a = a` and assignments from inside a's own subtree stay valid.
    Node* keep = other.node_;
    if (keep) keep->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    node_ = keep;
    return *this;
  }
  SharedBox& operator=(SharedBox&& other) noexcept {
    if (this != &other) {
      Node* taken = std::exchange(other.node_, nullptr);
      release();
      node_ = taken;
    }
    return *this;
  }
  ~SharedBox() { release(); }

  template <class... Args>
  T& emplace(Args&&... args) {
    Node* fresh = new Node{std::atomic<uint32_t>{1}, T(std::forward<Args>(args)...)};
    release();
    node_ = fresh;
    return node_->value;
  }
  void reset() noexcept {
    release();
    node_ = nullptr;
  }

  bool has_value() const { return node_ != nullptr; }
  explicit operator bool() const { return node_ != nullptr; }
  const T& operator*() const { return node_->value; }
  const T* operator->() const { return &node_->value; }
  // The value for writing: a shared node is copied first, so no other holder
  // sees the change.
  T& writable() {
    if (node_->refs.load(std::memory_order_acquire) != 1) {
      Node* own = new Node{std::atomic<uint32_t>{1}, node_->value};
      release();
      node_ = own;
    }
    return node_->value;
  }

  friend bool operator==(const SharedBox& a, const SharedBox& b) {
    if (a.node_ == b.node_) return true;
    if (!a.node_ || !b.node_) return false;
    return a.node_->value == b.node_->value;
  }

 private:
  struct Node {
    std::atomic<uint32_t> refs;
    T value;
  };

  void retain() noexcept {
    if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  // The test for an empty box stays inline, so a record of empty boxes (a
  // scalar type, a scratch type) is destroyed with no call at all.
  void release() noexcept {
    if (node_) drop_ref();
  }
  [[gnu::noinline]] void drop_ref() noexcept {
    if (node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
  }

  Node* node_ = nullptr;
};

}  // namespace vevez::ir
