#pragma once
// The names a lambda or parallel loop body uses without defining them: the
// candidates for capture, in order of first use, each once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ir/ir_type.h"
#include "ir/runtime_fns.h"
#include "parser/ast.h"

namespace vevez::ir {

std::vector<std::string> free_vars(const std::vector<Stmt>& body, const std::vector<std::string>& params);

// How a captured value is copied into the closure record and released with it.
struct CaptureRule {
  SharedText copy;     // runtime copy function, empty: the value itself
  SharedText release;  // runtime release function, empty: nothing
  int64_t elem_size = 0;
  bool supported = true;
  // The copy function takes the size in bytes as its second argument.
  bool sized_copy = false;
  // The copy and release functions take the address of this struct's
  // generated clone and drop functions as their second argument.
  std::string struct_fns = {};
  // Whether the release function takes that drop function too.
  bool release_takes_drop = true;
};

// Maps, results, enum values with payloads, optional scalars and any-values:
// the record holds a copy of its own, so the variable keeps its value and
// the closure releases only what it made. None for every other type.
std::optional<CaptureRule> runtime_value_capture_rule(const IrType& c, bool optional);

// The rule for a variable's value of type c of the function being lowered:
// strings, counted handles, Json values, arrays and the runtime values above.
CaptureRule capture_rule(const IrType& c, bool optional);

// Arrays of structs and maps of struct values: the record holds a deep copy
// made with the struct's clone function, released with the record.
CaptureRule struct_array_capture_rule(const std::string& s);
CaptureRule struct_map_capture_rule(const std::string& s);
// Arrays of arrays of structs: every row and every struct in it is cloned.
CaptureRule struct_rows_capture_rule(const std::string& s);

}  // namespace vevez::ir
