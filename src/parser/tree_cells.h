#pragma once
// Storage for the boxed nodes of a syntax tree. The tree is millions of small
// boxes made once and kept to the end, so they are carved from large blocks
// (one store per size) instead of taking an allocation each: no allocator
// header or rounding, and a pointer bump instead of a malloc call.
//
// A node type opts in with VEVEZ_TREE_CELLS inside its definition; a
// `Box<T>` of it then lives in a cell of exactly sizeof(T) bytes.

#include <cstddef>

namespace vevez {

inline constexpr std::size_t kTreeCellAlign = 8;
// Larger nodes take an ordinary allocation.
inline constexpr std::size_t kTreeCellMaxBytes = 512;

void* tree_cell_new(std::size_t bytes);
void tree_cell_delete(void* cell, std::size_t bytes) noexcept;

}  // namespace vevez

#define VEVEZ_TREE_CELLS                                                               \
  static void* operator new(std::size_t size) { return ::vevez::tree_cell_new(size); } \
  static void operator delete(void* cell, std::size_t size) noexcept { ::vevez::tree_cell_delete(cell, size); }
