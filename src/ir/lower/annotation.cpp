/*
 * Maps each parsed type expression to a semantic Type by switching on its kind and recursing into
 * its parts, so `i32[]?` first becomes Int, then an array of Int, then an optional of that array.
 * Nothing is looked up or recorded: the result depends on the expression alone, and an unknown
 * name still yields a named type.
 */
#include "ir/lower/annotation.h"

#include <string>

#include "semantic/mangle.h"
#include "support/check.h"

namespace vevez::ir {

Type type_from_annotation(const TypeExpr& te) {
  // There is no default case, so a kind without a case of its own runs on to the unreachable check
  // at the end.
  switch (te.kind) {
    case TypeExprKind::I8: return Type::I8;
    case TypeExprKind::I16: return Type::I16;
    case TypeExprKind::I32: return Type::Int;
    case TypeExprKind::I64: return Type::Long;
    case TypeExprKind::I128: return Type::I128;
    case TypeExprKind::ISize: return Type::Isize;
    case TypeExprKind::U8: return Type::Byte;
    // Short is the unsigned 16-bit type; the signed one is I16 above, so the two are not
    // interchangeable.
    case TypeExprKind::U16: return Type::Short;
    case TypeExprKind::U32: return Type::Uint;
    case TypeExprKind::U64: return Type::Ulong;
    case TypeExprKind::U128: return Type::U128;
    case TypeExprKind::USize: return Type::Usize;
    case TypeExprKind::F32: return Type::Float;
    case TypeExprKind::F64: return Type::Double;
    case TypeExprKind::Bool: return Type::Bool;
    case TypeExprKind::Char: return Type::Char;
    case TypeExprKind::String: return Type::String;
    case TypeExprKind::Void: return Type::Void;
    case TypeExprKind::Any: return Type::Any;
    case TypeExprKind::Optional: return Type::optional(type_from_annotation(te.inner()));
    case TypeExprKind::Array: return Type::array(type_from_annotation(te.inner()));
    case TypeExprKind::Map: return Type::map(type_from_annotation(te.map_key()), type_from_annotation(te.map_value()));
    case TypeExprKind::Ptr: return Type::ptr(type_from_annotation(te.inner()));
    case TypeExprKind::Flux: return Type::flux(type_from_annotation(te.inner()));
    case TypeExprKind::Result:
      return Type::result(type_from_annotation(te.result_value()), type_from_annotation(te.result_error()));
    case TypeExprKind::Fun: {
      std::vector<Type> params;
      for (const TypeExpr& p : te.fun_params()) params.push_back(type_from_annotation(p));
      return Type::fun(std::move(params), type_from_annotation(te.fun_ret()));
    }
    // An inferred type has nothing written to convert, so the caller gets Unknown and must find
    // the real type elsewhere.
    case TypeExprKind::Auto: return Type::Unknown;
    case TypeExprKind::Named:
      // The built-in names are compared first; the fallback below would otherwise turn them into
      // ordinary named types.
      if (te.name == "Process") return Type::Process;
      if (te.name == "Json") return Type::Json;
      return Type::named(te.name);
    case TypeExprKind::Generic: {
      // A bare Channel or Task carries Int, and arguments after the first are ignored.
      if (te.name == "Channel")
        return Type::channel(te.args.empty() ? Type(Type::Int) : type_from_annotation(te.args[0]));
      if (te.name == "Task") return Type::task(te.args.empty() ? Type(Type::Int) : type_from_annotation(te.args[0]));
      if (te.name == "Json") return Type::Json;
      // An instance is named by its base and its mangled arguments, joined by two underscores: a
      // `Pair` of A and B gives `Pair__`, A's mangling, `__`, B's mangling. Nested generics are
      // already flattened to such names by the recursive call.
      std::string name = te.name;
      for (const TypeExpr& a : te.args) {
        name.append("__");
        mangle_type_to(type_from_annotation(a), name);
      }
      return Type::named(std::move(name));
    }
  }
  VEVEZ_UNREACHABLE("type annotation kind");
}

}  // namespace vevez::ir
