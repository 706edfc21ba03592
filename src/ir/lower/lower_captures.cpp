// What a lambda's copy of a captured variable needs to be read like the
// variable itself.

#include "ir/lower/fn_lowerer.h"

namespace vevez::ir {

void FnLowerer::carry_capture_info(const FnLowerer& outer, LocalId from, LocalId to) {
  if (outer.optional_locals_.contains(from.index)) optional_locals_.insert(to.index);
  if (auto r = outer.result_payloads_.find(from.index); r != outer.result_payloads_.end()) {
    result_payloads_[to.index] = r->second;
  }
  if (auto c = outer.chan_elem_types_.find(from.index); c != outer.chan_elem_types_.end()) {
    chan_elem_types_[to.index] = c->second;
  }
}

}  // namespace vevez::ir
