// The storage of boxed expressions. They are the most numerous nodes of a
// tree and each is boxed alone, so they are carved from large blocks instead
// of taking an allocation each: no allocator header or rounding (48 bytes
// instead of a 64-byte chunk) and a pointer bump instead of a malloc call.
//
// Each thread carves from a block of its own. A cell is never reused once
// deleted; a block is freed when every cell carved from it is deleted and no
// thread carves from it any more. Its count of cells still to free starts at
// all of its cells, plus one for the carving thread, so carving touches no
// shared state; the thread gives back the cells it never carved when it moves
// on. Deletes may come from any thread, hence the atomic count.
//
// Under AddressSanitizer the cells not carved yet and the deleted ones are
// poisoned, so a use after delete is still caught although the block lives on.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "parser/ast.h"
#include "support/check.h"

#if defined(__SANITIZE_ADDRESS__)
#define VEVEZ_CELLS_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEVEZ_CELLS_POISON 1
#endif
#endif

#ifdef VEVEZ_CELLS_POISON
#include <sanitizer/asan_interface.h>
#define VEVEZ_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VEVEZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VEVEZ_POISON(p, n) ((void)(p), (void)(n))
#define VEVEZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vevez {
namespace {

// Aligned to their size, so a cell finds its block by masking its address.
constexpr size_t kBlockBytes = size_t{1024} * 1024;
constexpr size_t kCellBytes = sizeof(Expr);
// The header takes the block's first cache line.
constexpr size_t kHeaderBytes = 64;
constexpr size_t kCellsPerBlock = (kBlockBytes - kHeaderBytes) / kCellBytes;

static_assert(kCellBytes % alignof(Expr) == 0 && kHeaderBytes % alignof(Expr) == 0);
static_assert(kHeaderBytes >= sizeof(std::atomic<size_t>));

std::atomic<size_t>& pending(char* block) { return *std::launder(reinterpret_cast<std::atomic<size_t>*>(block)); }

char* block_of(void* cell) {
  return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(cell) & ~(uintptr_t{kBlockBytes} - 1));
}

// Takes n off the block's count; the last one out frees it.
void give_back(char* block, size_t n) {
  if (pending(block).fetch_sub(n, std::memory_order_acq_rel) != n) return;
  pending(block).~atomic();
  VEVEZ_UNPOISON(block, kBlockBytes);
  std::free(block);
}

class Carver {
 public:
  Carver() = default;
  Carver(const Carver&) = delete;
  Carver& operator=(const Carver&) = delete;
  ~Carver() { retire(); }

  void* carve() {
    if (next_ == end_) refill();
    char* cell = next_;
    next_ += kCellBytes;
    VEVEZ_UNPOISON(cell, kCellBytes);
    return cell;
  }

 private:
  void refill() {
    void* raw = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (raw == nullptr) throw std::bad_alloc();
    retire();
    block_ = static_cast<char*>(raw);
    new (block_) std::atomic<size_t>(kCellsPerBlock + 1);
    next_ = block_ + kHeaderBytes;
    end_ = next_ + kCellsPerBlock * kCellBytes;
    VEVEZ_POISON(next_, kBlockBytes - kHeaderBytes);
  }
  // Gives back the cells never carved and the carver's own share.
  void retire() {
    if (block_ == nullptr) return;
    give_back(block_, static_cast<size_t>(end_ - next_) / kCellBytes + 1);
    block_ = next_ = end_ = nullptr;
  }

  char* block_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// Per thread, so that carving needs no lock; the memory it hands out is owned
// by the expressions, and the blocks outlive the thread when they must.
thread_local Carver carver;

}  // namespace

void* Expr::operator new(std::size_t size) {
  VEVEZ_CHECK(size == kCellBytes, "an expression cell of another size");
  return carver.carve();
}

void Expr::operator delete(void* cell) noexcept {
  if (cell == nullptr) return;
  VEVEZ_POISON(cell, kCellBytes);
  give_back(block_of(cell), 1);
}

}  // namespace vevez
