#pragma once
// `vevez cimport`: `export extern fun` declarations from a C header, read from
// the prototype listing the system C compiler writes (`gcc -aux-info`).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tools/c_typedefs.h"
#include "support/result.h"

namespace vevez {

// The arguments after `cimport`. Success carries the exit status (0).
Result<int> cimport_command(const std::vector<std::string>& args);

// Where a C type stands: C pointers mean different things in and out.
enum class CPosition : uint8_t { Parameter, Return };

// The vesk type of a C type as gcc prints it, or the reason it has none.
// Integers keep their width and signedness; `const char *` parameters are
// `string`, but a `char *` that C writes into or returns is `ptr<i8>` (the
// memory stays C's); `void *` is `ptr<void>`; other object pointers are
// opaque `long` handles; `long double` has no counterpart.
Result<std::string> map_c_type(std::string_view c_type, CPosition where);
// map_c_type in parameter position, nothing when there is no counterpart.
std::optional<std::string> map_c_prototype(std::string_view c_type);

// The words a C scalar type is made of: the integer, floating and boolean
// keywords and the fixed-width and size typedefs.
bool is_c_scalar_type(std::string_view word);

// The parameters between a prototype's parentheses, split at top-level commas.
std::vector<std::string> split_c_params(std::string_view text);

struct CFunction {
  std::string name;
  std::string ret;
  std::vector<std::string> params;
  bool variadic = false;
};
struct CSkipped {
  std::string declaration;
  std::string reason;
};
struct CListing {
  std::vector<CFunction> functions;  // sorted by name
  std::vector<CSkipped> skipped;     // in listing order
};

// Reads a prototype listing; `only`, when not empty, keeps the lines whose
// location holds it.
// Types are mapped through `typedefs` (none: as the listing writes them).
CListing read_prototype_listing(std::string_view listing, std::string_view only, const CTypedefs& typedefs = {});

// The generated text for a listing.
std::string cimport_text(std::string_view header, const CListing& listing);

}  // namespace vevez
