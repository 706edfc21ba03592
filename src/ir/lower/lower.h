#pragma once
// The lowering's entry point: one checked Program into one IR Module.

#include <string>
#include <string_view>

#include "ir/module.h"
#include "parser/ast.h"
#include "semantic/facts.h"
#include "support/result.h"
#include "support/span.h"

namespace vevez::ir {

// A construct the lowering cannot translate: the compile ends with this
// message at this location instead of producing a partial module.
struct LowerError {
  std::string message;
  Span span;
};

struct LowerOptions {
  std::string module_name;
  // Directory of the source file; relative imports resolve against it.
  std::string base_dir = ".";
  // Build the test harness `main` over the program's test blocks.
  bool test_mode = false;
  // In test mode, the file's name and text: a `?` that meets an Err inside a
  // test reports the test failed at its line and column.
  std::string source_name;
  std::string_view source_text;
  // "desktop", "mobile" or "web".
  std::string platform = "desktop";
};

// The program must have passed the checker, whose facts about it the
// lowering reads (types of expressions, callees, declarations); both must
// outlive the call. Imported modules whose code the lowering lowers itself
// (generic templates, default values) are checked into the same facts.
Result<Module, LowerError> lower_program(const Program& program, CheckFacts& facts, const LowerOptions& options);

}  // namespace vevez::ir
