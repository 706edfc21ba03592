#pragma once
// The declarations a check resolves, as the checker's tables hold them and as
// its facts hand them on: signatures, structs, module-level and local names,
// enums.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "semantic/types.h"
#include "support/ordered_map.h"

namespace vevez {

struct FunDecl;

// `required` of a callable that demands every argument.
inline constexpr size_t kAllRequired = std::numeric_limits<size_t>::max();

// Where a callable comes from.
enum class FunOrigin : uint8_t {
  Builtin,   // registered before any declaration; a function of the program may take its name
  Program,   // declared by the program being checked
  Imported,  // exported by an imported module
  Extern,    // an external function, the program's own or an imported one
};

// The signature of a function, external function, method or builtin.
struct FunSig {
  std::string name;
  std::vector<Type> params;
  std::vector<std::string> type_params;  // for a method: its struct's
  // A generic method's own type parameters, bound at each call.
  std::vector<std::string> method_type_params;
  Type ret;
  // Leading parameters a call must supply: the index of the first parameter
  // with a default, else the count (functions) or kAllRequired (external
  // functions, methods). Calls accept min(required, params) to params arguments.
  size_t required = kAllRequired;
  bool is_async = false;
  // An external function declared with `...`: it takes more arguments than
  // its parameters, and those are passed on as they are.
  bool variadic = false;
  // A function with an `inout` parameter, whose writes a function value
  // (its type has no parameter modes) could not carry back.
  bool has_inout = false;
  FunOrigin origin = FunOrigin::Builtin;
  // The declaration of a function or method of the checked program (its
  // parameters' modes and defaults, its body), in the checked tree; null for
  // builtins, external functions and what imported modules declare, whose
  // trees need not outlive the check (their own module's check has them).
  const FunDecl* decl = nullptr;
};

// The 48 builtin functions, one table shared by every check of the process.
// A check's own table holds the program's functions and its imports'; a
// name found there stands before a builtin of the same name.
const OrderedMap<FunSig>& builtin_functions();

struct StructInfo {
  std::vector<std::string> type_params;  // declaration order; empty for a plain struct
  OrderedMap<Type> fields;
  OrderedMap<FunSig> methods;
};

// One declared name in a scope.
struct Symbol {
  std::string name;
  Type ty;  // a module variable declared `auto` holds <unknown> until its initialiser is checked
  bool is_const = false;
  bool is_flux = false;
};

struct EnumInfo {
  std::string name;
  OrderedMap<std::optional<Type>> variants;  // absent: a variant without payload
};

}  // namespace vevez
