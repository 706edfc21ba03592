#pragma once
// One compiled program or imported module.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ir/body.h"
#include "ir/ir_type.h"
#include "support/ordered_map.h"

namespace vevez::ir {

// Who sees a module variable: its module alone, its importers too, or (an
// imported one) the module that defines it and lends it here.
enum class GlobalLinkage : uint8_t { Internal, Exported, Imported };

struct Global {
  std::string name;
  IrType ty;
  // A constant initialiser in LLVM constant syntax; absent is zero-filled.
  std::optional<std::string> init;
  GlobalLinkage linkage = GlobalLinkage::Internal;
  // The defining module's name, for an imported variable.
  std::optional<std::string> module_name;
};

// An external function of the program, or (aux_flag set, aux_text the module's
// name) a function defined in an imported module.
struct ExternFn {
  std::string name;
  std::vector<IrType> params;
  std::optional<std::string> aux_text;
  IrType ret;
  bool variadic = false;
  bool aux_flag = false;
};

using StructFields = std::vector<std::pair<std::string, IrType>>;

struct Module {
  std::string name;
  std::vector<Body> functions;
  std::vector<Global> globals;
  std::vector<ExternFn> externs;
  std::optional<std::string> init_fn;
  // Struct layouts in first-insertion order; a new module holds "VeskAny".
  OrderedMap<StructFields> structs;
  uint32_t next_fn_id = 0;
  bool skip_struct_export = false;
  // The longest chain of imports below this module (0 without imports): a
  // module's global initialiser must run after those of everything it imports.
  uint32_t import_height = 0;

  explicit Module(std::string name);

  Body* find_function(std::string_view name);
  const Body* find_function(std::string_view name) const;
};

// The fields of the dynamic value record, in memory order.
StructFields any_struct_fields();

}  // namespace vevez::ir
