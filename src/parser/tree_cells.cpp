// The blocks behind tree_cells.h.
//
// Each thread carves from a block of its own per cell size. A cell is never
// reused once deleted; a block is freed when every cell carved from it is
// deleted and no thread carves from it any more. Its count of cells still to
// free starts at all of its cells, plus one for the carving thread, so carving
// touches no shared state; the thread gives back the cells it never carved
// when it moves on. Deletes may come from any thread, hence the atomic count.
//
// Under AddressSanitizer the cells not carved yet and the deleted ones are
// poisoned, so a use after delete is still caught although the block lives on.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "parser/tree_cells.h"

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
// The header takes the block's first cache line.
constexpr size_t kHeaderBytes = 64;
constexpr size_t kSizeCount = kTreeCellMaxBytes / kTreeCellAlign + 1;

static_assert(kHeaderBytes % kTreeCellAlign == 0);
static_assert(kHeaderBytes >= sizeof(std::atomic<size_t>));

constexpr size_t cell_bytes(size_t bytes) { return (bytes + kTreeCellAlign - 1) / kTreeCellAlign * kTreeCellAlign; }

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

  void* carve(size_t cell) {
    if (next_ == end_) refill(cell);
    char* at = next_;
    next_ += cell;
    VEVEZ_UNPOISON(at, cell);
    return at;
  }

 private:
  void refill(size_t cell) {
    void* raw = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (raw == nullptr) throw std::bad_alloc();
    retire();
    size_t cells = (kBlockBytes - kHeaderBytes) / cell;
    block_ = static_cast<char*>(raw);
    cell_ = cell;
    new (block_) std::atomic<size_t>(cells + 1);
    next_ = block_ + kHeaderBytes;
    end_ = next_ + cells * cell;
    VEVEZ_POISON(next_, kBlockBytes - kHeaderBytes);
  }
  // Gives back the cells never carved and the carver's own share.
  void retire() {
    if (block_ == nullptr) return;
    give_back(block_, static_cast<size_t>(end_ - next_) / cell_ + 1);
    block_ = next_ = end_ = nullptr;
  }

  char* block_ = nullptr;
  size_t cell_ = 0;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// Per thread and size, so that carving needs no lock; the memory they hand
// out is owned by the nodes, and the blocks outlive the thread when they must.
thread_local std::array<Carver, kSizeCount> carvers;

}  // namespace

void* tree_cell_new(std::size_t bytes) {
  size_t cell = cell_bytes(bytes);
  if (cell > kTreeCellMaxBytes) return ::operator new(bytes);
  return carvers[cell / kTreeCellAlign].carve(cell);
}

void tree_cell_delete(void* cell, std::size_t bytes) noexcept {
  if (cell == nullptr) return;
  size_t size = cell_bytes(bytes);
  if (size > kTreeCellMaxBytes) {
    ::operator delete(cell);
    return;
  }
  VEVEZ_POISON(cell, size);
  give_back(block_of(cell), 1);
}

}  // namespace vevez
