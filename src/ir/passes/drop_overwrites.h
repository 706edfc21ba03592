#pragma once
// A struct owns its string and array fields, a string array its elements
// and an array of scalar or string arrays its rows: storing a new value into such a field of an existing struct, or
// such an element of an existing array, releases the value it replaces. Stores that build a new struct or
// array, and stores of a value grown in place from the old one (a push onto
// a field), release nothing.

#include "ir/body.h"

namespace vevez::ir::passes {

// Returns how many releases were placed.
uint32_t release_overwritten_parts(Body& body);

}  // namespace vevez::ir::passes
