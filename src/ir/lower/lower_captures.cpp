// What a lambda's copy of a captured variable needs to be read like the
// variable itself.

#include "ir/lower/fn_lowerer.h"

namespace vevez::ir {

void FnLowerer::carry_capture_info(const FnLowerer& outer, LocalId from, LocalId to) {
  if (outer.optional_locals_.contains(from.index)) optional_locals_.insert(to.index);
}

}  // namespace vevez::ir
