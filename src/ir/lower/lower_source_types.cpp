// The checker's type of an expression, for what an IR type says too little
// about (an optional scalar shares the IR type of an array; every enum with
// payloads shares one record type).

#include <string>

#include "ir/lower/fn_lowerer.h"

namespace vevez::ir {

std::optional<Type> FnLowerer::source_type(const Expr& e) {
  const Type& t = module_.facts.type_of(e);
  if (t.is_unknown()) return std::nullopt;
  return t;
}

std::optional<std::string> FnLowerer::source_enum(const Expr& e) {
  std::optional<Type> t = source_type(e);
  if (!t || !t->is(Type::Named) || !module_.enums.contains(t->name())) return std::nullopt;
  return t->name();
}

}  // namespace vevez::ir
