#pragma once
// The inliner: calls of small, call-free functions of the module on plain
// values are replaced by copies of their bodies. Inlined functions stay.

#include <cstdint>

#include "ir/body.h"
#include "ir/module.h"

namespace vevez::opt {

// The number of call sites inlined.
uint32_t inline_functions(ir::Module& module);
// Small enough, call-free, and on plain values only.
bool is_inline_candidate(const ir::Body& body);

}  // namespace vevez::opt
