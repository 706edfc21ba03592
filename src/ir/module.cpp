/*
 * Seeds a new module with the layout of the dynamic value record and looks functions up by a
 * linear scan over their names.
 */
#include "ir/module.h"

namespace vevez::ir {

StructFields any_struct_fields() {
  return {{"tag", IrType::i32()},
          {"i", IrType::i64()},
          {"d", IrType::f64()},
          {"s", IrType::str()},
          {"b", IrType::ptr(IrType::u8())}};
}

Module::Module(std::string name_) : name(std::move(name_)) { structs.insert("VeskAny", any_struct_fields()); }

// Points into `functions`, so growing that vector can invalidate it; the first match wins.
Body* Module::find_function(std::string_view fn_name) {
  for (Body& b : functions) {
    if (b.name == fn_name) return &b;
  }
  return nullptr;
}
const Body* Module::find_function(std::string_view fn_name) const {
  for (const Body& b : functions) {
    if (b.name == fn_name) return &b;
  }
  return nullptr;
}

}  // namespace vevez::ir
