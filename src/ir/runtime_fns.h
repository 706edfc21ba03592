#pragma once
// The functions generated code calls by name, from the one table of
// runtime_fns.def: where each lives, its LLVM signature and what it does with
// its arguments. The lowering names a callee by its RuntimeFn, so a misspelled
// one does not compile; the passes ask the table what a call does.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "ir/type_parts.h"

namespace vevez::ir {

enum class RuntimeFn : uint16_t {
#define VEVEZ_RUNTIME_FN(Name, symbol, Home, ret, params, effects, ...) Name,
#include "ir/runtime_fns.def"
};
inline constexpr size_t kRuntimeFnCount = 0
#define VEVEZ_RUNTIME_FN(Name, symbol, Home, ret, params, effects, ...) +1
#include "ir/runtime_fns.def"
    ;

// Where a function is defined: a C file of the runtime (in link order), or
// one of the places that need no runtime file.
enum class RuntimeHome : uint8_t {
#define VEVEZ_RUNTIME_FILE(Home, path) Home,
#include "ir/runtime_fns.def"
  CLibrary,  // the C library, always linked
  Prelude,   // defined in the prelude itself
  Printer,   // written out inline by the printer, never called
};
inline constexpr size_t kRuntimeFileCount = 0
#define VEVEZ_RUNTIME_FILE(Home, path) +1
#include "ir/runtime_fns.def"
    ;

using RuntimeEffects = uint16_t;
// The effects column, as the ownership passes read it (runtime_fns.def says
// what each means).
namespace runtime_effect {
inline constexpr RuntimeEffects None = 0;
inline constexpr RuntimeEffects Borrows = 1u << 0;
inline constexpr RuntimeEffects ReadsOnly = 1u << 1;
inline constexpr RuntimeEffects ReadsInto = 1u << 2;
inline constexpr RuntimeEffects Lookup = 1u << 3;
inline constexpr RuntimeEffects Fresh = 1u << 4;
inline constexpr RuntimeEffects NewResult = 1u << 5;
inline constexpr RuntimeEffects Lends = 1u << 6;
inline constexpr RuntimeEffects Keeps0 = 1u << 7;
inline constexpr RuntimeEffects Keeps1 = 1u << 8;
inline constexpr RuntimeEffects Keeps2 = 1u << 9;
inline constexpr RuntimeEffects StartsThread = 1u << 10;
inline constexpr RuntimeEffects NoProgramCode = 1u << 11;
}  // namespace runtime_effect

struct RuntimeFnInfo {
  RuntimeFn fn;
  std::string_view name;
  RuntimeHome home;
  std::string_view ret;     // LLVM type
  std::string_view params;  // LLVM types joined by ", "; a variadic list ends in "..."
  RuntimeEffects effects;
  std::string_view attributes;  // after the declaration's parameter list, or empty
  std::string_view section;     // the prelude section that declares it

  bool has(RuntimeEffects e) const { return (effects & e) != 0; }
  bool variadic() const { return params.ends_with("..."); }
  // Whether argument k is taken over by the function (a Keeps column).
  bool keeps(size_t k) const { return k < 3 && has(static_cast<RuntimeEffects>(runtime_effect::Keeps0 << k)); }
  // Declared by the prelude: a runtime file's or the C library's function.
  bool declared() const { return home != RuntimeHome::Prelude && home != RuntimeHome::Printer; }
  // Parameters without the variadic tail.
  size_t fixed_params() const;
};

// Every row, in table order (RuntimeFn order).
std::span<const RuntimeFnInfo> runtime_fns();
const RuntimeFnInfo& runtime_fn(RuntimeFn fn);
std::string_view runtime_name(RuntimeFn fn);
// The row of a callee name; null for every other name (the program's own
// functions, generated drop and copy functions).
const RuntimeFnInfo* find_runtime_fn(std::string_view name);

// A runtime file's path under the language home; empty for the homes that
// are no file.
std::string_view runtime_file_path(RuntimeHome home);
bool is_runtime_file(RuntimeHome home);

struct RuntimeData {
  std::string_view name;
  RuntimeHome home;
};
std::span<const RuntimeData> runtime_data();

struct RuntimeNeeds {
  RuntimeHome home;
  RuntimeHome other;
};
std::span<const RuntimeNeeds> runtime_needs();

}  // namespace vevez::ir
