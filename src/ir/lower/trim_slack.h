#pragma once
// Lowered bodies are kept to the end of the compile. A list that grew past its
// estimate ends up to twice its size, and the unused room is memory touched
// for nothing; copied to its size, the room serves the bodies made next.

#include <vector>

#include "ir/body.h"

namespace vevez::ir {

// Copies the list to its size when more than a quarter of it is unused.
template <typename T>
void trim_list(std::vector<T>& list) {
  if (list.capacity() - list.size() > list.size() / 4 + 1) list.shrink_to_fit();
}

// The body's locals and every block's instructions.
inline void trim_slack(Body& body) {
  trim_list(body.locals);
  for (Block& b : body.blocks) trim_list(b.insts);
}

}  // namespace vevez::ir
