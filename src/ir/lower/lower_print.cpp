// print, println, input and string interpolation.

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/type_map.h"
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
  const bool optional = is_optional_expr(source);
  // A text prints as it is, an empty optional one as "null".
  if (t == IrType::str()) return optional ? text_or_null(std::move(v)) : v;
  // Scalars go to printf; an any-value prints its text (promote_vararg).
  if (is_scalar_type(t) || t.is(IrTypeKind::Void) || is_any_type(t)) return v;
  // A Json value prints as its JSON text, never as the bytes of its node.
  if (is_json_type(t))
    return call_runtime_owned(IrType::str(), DropKind::Free, RuntimeFn::JsonStringify, {std::move(v)});
  // Structs and their arrays print their fields, never the pointer; a
  // struct that may be null goes the general way.
  if (!optional || !t.is(IrTypeKind::Ptr) || !user_struct_of(t)) {
    if (std::optional<Operand> text = struct_text_value(v, source.span)) return std::move(*text);
  }
  // Arrays of scalars and texts, and of any-values, in their defined text form.
  if (is_array_type(t) && !optional) {
    IrType e = element_type_of(t);
    while (is_array_type(e) && !e.is(IrTypeKind::Array)) e = element_type_of(e);
    if (array_print_kind(e) || is_any_array_type(t) || is_nested_any_array_type(t)) return array_text(std::move(v));
  }
  // Every other value through the text function of its type, which reads
  // it where it lies: the value stays its holder's.
  LocalId slot = new_temp(IrType::ptr(t));
  append_entry(Inst::StackAlloc{Place::of(slot), t});
  // The slot only lends the value to the text function: storing it there is no move.
  if (v.is_use() && v.place().is_local()) body_.address_taken.push_back(v.place().local);
  push(Inst::Store{Place::of(slot), std::move(v)});
  LocalId d = new_temp(IrType::str(), DropKind::Free);
  push(Inst::Call{Place::of(d), module_.want_value_text(t, optional), {Operand::use(slot)}, IrType::str()});
  return Operand::use(d);
}

Operand FnLowerer::text_or_null(Operand s) {
  if (s.is_const() && s.constant().value.kind == ConstKind::Null) {
    return Operand::constant(Const::str("null"), IrType::str());
  }
  LocalId slot = new_temp(IrType::ptr(IrType::str()));
  append_entry(Inst::StackAlloc{Place::of(slot), IrType::str()});
  LocalId is_null = new_temp(IrType::i1());
  push(Inst::BinOp{Place::of(is_null), IrBinOp::Eq, s, Operand::constant(Const::null(), IrType::str())});
  BlockId none = new_block("text_null");
  BlockId some = new_block("text_some");
  BlockId done = new_block("text_done");
  terminate(Terminator::Branch{Operand::use(is_null), none, some});
  set_current(none);
  push(Inst::Store{Place::of(slot), Operand::constant(Const::str("null"), IrType::str())});
  terminate(Terminator::Jump{done});
  set_current(some);
  push(Inst::Store{Place::of(slot), std::move(s)});
  terminate(Terminator::Jump{done});
  set_current(done);
  LocalId v = new_temp(IrType::str());
  push(Inst::Load{Place::of(v), Place::of(slot), IrType::str()});
  return Operand::use(v);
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
