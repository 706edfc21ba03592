/*
 * Groups nodes by a depth-first walk that keeps its own frames, so a deep graph cannot exhaust the
 * call stack. A second stack holds nodes found but not yet grouped. Roots and successors are used
 * as indexes unchecked, so each must be below next.size().
 */
#include "support/components.h"

#include <algorithm>

namespace vevez::components {

std::vector<std::vector<uint32_t>> strongly_connected(const std::vector<std::vector<uint32_t>>& next,
                                                      std::span<const uint32_t> roots) {
  constexpr uint32_t kUnvisited = UINT32_MAX;
  const size_t n = next.size();
  std::vector<uint32_t> index(n, kUnvisited), low(n, 0), stack;
  std::vector<bool> on_stack(n, false);
  std::vector<std::vector<uint32_t>> groups;
  struct Frame {
    uint32_t node;
    size_t next_edge;
  };
  std::vector<Frame> frames;
  uint32_t counter = 0;
  const auto open = [&](uint32_t v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack[v] = true;
    frames.push_back(Frame{v, 0});
  };
  for (uint32_t root : roots) {
    if (index[root] != kUnvisited) continue;
    open(root);
    while (!frames.empty()) {
      // Copied out, since open() may reallocate frames.
      const uint32_t v = frames.back().node;
      if (frames.back().next_edge < next[v].size()) {
        const uint32_t w = next[v][frames.back().next_edge++];
        if (index[w] == kUnvisited) {
          open(w);
        } else if (on_stack[w]) {
          // Only a node still on the stack counts; one already grouped cannot reach v.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) low[frames.back().node] = std::min(low[frames.back().node], low[v]);
      // A lower low means v reaches an older open node, so v stays on the stack for that node's
      // group.
      if (low[v] != index[v]) continue;
      // v roots a component: the nodes above it on the stack.
      size_t first = stack.size() - 1;
      while (stack[first] != v) --first;
      std::vector<uint32_t> group(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
      for (uint32_t member : group) on_stack[member] = false;
      stack.resize(first);
      groups.push_back(std::move(group));
    }
  }
  return groups;
}

}  // namespace vevez::components
