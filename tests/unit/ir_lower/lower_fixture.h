#pragma once
// Parsing vesk source with the real front end and lowering it.

#include <string>
#include <string_view>

#include "ir/lower/lower.h"
#include "ir/module.h"

namespace vevez::ir::testing {

Result<Module, LowerError> lower_source(std::string_view source, bool test_mode = false);
// Lowers a source that must lower; a failure fails the test with its message.
Module lower_ok(std::string_view source, bool test_mode = false);

// All instructions of a body, in block order.
std::vector<const Inst*> all_insts(const Body& b);
const Block* find_block(const Body& b, std::string_view label);

}  // namespace vevez::ir::testing
