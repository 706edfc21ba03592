#pragma once
// A string variable that owns its text and is given that text with more
// appended (`s = s + t`, `s = s + a + b`) grows it in place, once per piece,
// instead of building a new text per `+` and releasing the old one; an
// interpolation appended that way is formatted straight onto the end, and an
// element copied only to be appended is read where it is.

#include <cstdint>

#include "ir/body.h"

namespace vevez::ir::passes {

// Runs after the releases of overwritten variables are placed: the release
// right before such a store is what shows that the variable alone owns the
// text it replaces. Returns how many appends now grow their text in place.
uint32_t append_in_place(Body& body);

}  // namespace vevez::ir::passes
