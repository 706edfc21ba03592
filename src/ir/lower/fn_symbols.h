#pragma once
// The symbols of the program's own functions.
//
// A function of the program named like a C library function (`strlen`,
// `sqrt`, `open`) must not take that function's symbol: the lowering's own
// calls, the prelude and the runtime would reach the program's function
// instead, and the optimiser would fold it as the C one. Nor may one named
// like a runtime function (`__vesk_input`) or a generated body (`P__len`).
// Such a function is given the symbol "vesk." followed by its name; no name
// of the language contains a dot, so it meets no other symbol.

#include <string>
#include <string_view>

namespace vevez::ir {

bool is_c_library_name(std::string_view name);
// Whether a program function of that name must not take it as its symbol:
// a C library name, or one like the runtime's (`__vesk_*`) and the generated
// bodies'.
bool is_reserved_symbol(std::string_view name);
// The symbol of a program function that would take a C library name.
std::string user_fn_symbol(std::string_view name);
// The name as the program wrote it, for messages.
std::string_view source_fn_name(std::string_view symbol);

}  // namespace vevez::ir
