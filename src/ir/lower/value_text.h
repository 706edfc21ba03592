#pragma once
// The printed forms of values inside generated functions: what a struct's
// text function shows for each field, an enum's for each payload and a
// value text function for the value it is given. Strings show quoted,
// optionals "null" when empty, scalars as print shows them, collections and
// records through their own text functions.

#include <string>
#include <vector>

#include "ir/body.h"
#include "ir/lower/module_lowerer.h"

namespace vevez::ir {

// The pieces of one printed form: a printf format, its values, and the owned
// texts among them, released once the form is made.
struct TextParts {
  std::string format;
  std::vector<Operand> values;
  std::vector<LocalId> owned;
};

// Appends to parts the printed form of the value of type f stored at address
// p (a local of type Ptr(f) of b), emitting into block at. `optional` marks
// an optional scalar's cell or an optional struct. Text functions it needs
// are asked for from m.
void append_value_text(ModuleLowerer& m, Body& b, BlockId at, const IrType& f, bool optional, LocalId p,
                       TextParts& parts);

// Formats the parts into a new text owned by the returned local, releasing
// the parts' own texts.
LocalId finish_text(Body& b, BlockId at, TextParts parts);

}  // namespace vevez::ir
