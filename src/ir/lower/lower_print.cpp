// print, println, input and string interpolation.

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

const char* conversion(const IrType& t) {
  switch (t.kind) {
    case IrTypeKind::I1:
    case IrTypeKind::I8:
    case IrTypeKind::I16:
    case IrTypeKind::I32: return "%d";
    case IrTypeKind::I64: return "%lld";
    // promote_vararg turns 128-bit values into their text.
    case IrTypeKind::I128:
    case IrTypeKind::U128: VEVEZ_UNREACHABLE("a 128-bit value reached a printf conversion");
    case IrTypeKind::U8:
    case IrTypeKind::U16:
    case IrTypeKind::U32: return "%u";
    case IrTypeKind::U64: return "%llu";
    case IrTypeKind::F32:
    case IrTypeKind::F64: return "%g";
    case IrTypeKind::Ptr: return "%s";
    case IrTypeKind::Void:
    case IrTypeKind::Array:
    case IrTypeKind::Struct:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return "%d";
  }
  VEVEZ_UNREACHABLE("IR type kind");
}

}  // namespace

std::pair<Operand, IrType> FnLowerer::promote_vararg(Operand value, IrType ty) {
  switch (ty.kind) {
    case IrTypeKind::I1:
    case IrTypeKind::I8:
    case IrTypeKind::I16:
    case IrTypeKind::U8:
    case IrTypeKind::U16: {
      LocalId d = new_temp(IrType::i32());
      push(Inst::Cast{Place::of(d), std::move(value), IrType::i32()});
      return {Operand::use(d), IrType::i32()};
    }
    case IrTypeKind::F32: {
      LocalId d = new_temp(IrType::f64());
      push(Inst::Cast{Place::of(d), std::move(value), IrType::f64()});
      return {Operand::use(d), IrType::f64()};
    }
    case IrTypeKind::Struct:
    case IrTypeKind::Ptr: {
      if (is_any_type(ty)) return {unbox_any(std::move(value), IrType::str()), IrType::str()};
      return {std::move(value), std::move(ty)};
    }
    case IrTypeKind::I128:
    case IrTypeKind::U128: {
      // printf has no 128-bit conversion: the value goes as its text.
      LocalId d = new_temp(IrType::str(), DropKind::Free);
      push(Inst::Call{Place::of(d),
                      ty.is(IrTypeKind::I128) ? RuntimeFn::I128ToS : RuntimeFn::U128ToS,
                      {std::move(value)},
                      IrType::str()});
      return {Operand::use(d), IrType::str()};
    }
    case IrTypeKind::I32:
    case IrTypeKind::I64:
    case IrTypeKind::U32:
    case IrTypeKind::U64:
    case IrTypeKind::F64:
    case IrTypeKind::Void:
    case IrTypeKind::Array:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return {std::move(value), std::move(ty)};
  }
  VEVEZ_UNREACHABLE("IR type kind");
}

Operand FnLowerer::printable_value(Operand v, const Expr& source) {
  IrType t = operand_type(v);
  // An optional scalar is the address of its cell, which shares the IR type
  // of an array: it has no printed form here.
  if (t != IrType::str() && !is_json_type(t) && is_optional_expr(source)) {
    return unsupported("printing optional values", source.span);
  }
  // Structs and their arrays print their fields, never the pointer.
  if (std::optional<Operand> text = struct_text_value(v, source.span)) return std::move(*text);
  // An array prints in its defined text form, never as a pointer.
  if (is_array_type(t)) return array_text(std::move(v));
  // A Json value prints as its JSON text, never as the bytes of its node.
  if (is_json_type(t))
    return call_runtime_owned(IrType::str(), DropKind::Free, RuntimeFn::JsonStringify, {std::move(v)});
  return v;
}

Operand FnLowerer::printed_text(Operand v) {
  IrType t = operand_type(v);
  auto [value, ty] = promote_vararg(std::move(v), std::move(t));
  LocalId text = new_temp(IrType::str(), DropKind::Free);
  push(Inst::Call{Place::of(text),
                  RuntimeFn::Interp,
                  {Operand::constant(Const::str(conversion(ty)), IrType::str()), std::move(value)},
                  IrType::str()});
  return Operand::use(text);
}

Operand FnLowerer::lower_print(bool newline, std::span<const Expr> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    Operand v = printable_value(lower_sub(args[i]), args[i]);
    IrType t = operand_type(v);
    auto [value, ty] = promote_vararg(std::move(v), std::move(t));
    std::string format = conversion(ty);
    if (newline && i + 1 == args.size()) format += "\n";
    push(Inst::Call{std::nullopt,
                    RuntimeFn::CPrintf,
                    {Operand::constant(Const::str(std::move(format)), IrType::str()), std::move(value)},
                    IrType::void_()});
  }
  if (newline && args.empty()) {
    push(Inst::Call{
        std::nullopt, RuntimeFn::CPrintf, {Operand::constant(Const::str("\n"), IrType::str())}, IrType::void_()});
  }
  return void_value();
}

Operand FnLowerer::lower_interp(const InterpExpr& e) {
  // Sized once: the format grew a character at a time.
  std::string format;
  size_t text_size = 0;
  for (const InterpSegment& part : e.parts) text_size += part.is_text() ? part.text().size() : 4;
  format.reserve(text_size);
  std::vector<Operand> values;
  values.reserve(e.parts.size());
  for (const InterpSegment& part : e.parts) {
    if (part.is_text()) {
      for (char c : part.text()) {
        if (c == '%') format += '%';
        format += c;
      }
      continue;
    }
    Operand v = printable_value(lower_sub(part.expr()), part.expr());
    IrType t = operand_type(v);
    auto [value, ty] = promote_vararg(std::move(v), std::move(t));
    format += conversion(ty);
    values.push_back(std::move(value));
  }
  // The runtime formats into a heap buffer of the text's exact size: the text
  // is never cut, and a returned or stored interpolation owns its bytes.
  std::vector<Operand> args;
  args.reserve(values.size() + 1);
  args.push_back(Operand::constant(Const::str(std::move(format)), IrType::str()));
  for (Operand& v : values) args.push_back(std::move(v));
  LocalId text = new_temp(IrType::str(), DropKind::Free);
  push(Inst::Call{Place::of(text), RuntimeFn::Interp, std::move(args), IrType::str()});
  return Operand::use(text);
}

Operand FnLowerer::lower_input() {
  // The runtime reads the whole line, of any length, into a new heap string
  // (empty at the end of input) that this function owns.
  LocalId d = new_temp(IrType::str(), DropKind::Free);
  push(Inst::Call{Place::of(d), RuntimeFn::Input, {}, IrType::str()});
  return Operand::use(d);
}

}  // namespace vevez::ir
