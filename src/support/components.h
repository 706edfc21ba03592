#pragma once
// Strongly connected components of a graph given as successor lists.

#include <cstdint>
#include <span>
#include <vector>

namespace vevez::components {

// Tarjan's algorithm without recursion, from each root in turn (nodes reached
// earlier are passed over). A component comes out when its root finishes,
// after every component it reaches, so they are listed dependencies first;
// successors are followed in list order and each component's members are in
// the order they were found.
std::vector<std::vector<uint32_t>> strongly_connected(const std::vector<std::vector<uint32_t>>& next,
                                                      std::span<const uint32_t> roots);

}  // namespace vevez::components
