// JSON values: the builtins that make and read documents, and the methods
// called on a Json handle, as calls of the runtime's vesk_json.c.
//
// A value put into a JSON container is converted to a JSON value first
// (numbers, bools, strings, null); only a value that already is a Json handle
// is handed over as it is, and when it comes from a variable that variable is
// nulled, since the container owns the node now. A variable of any other type
// keeps its value.
//
// The runtime counts references to its nodes: every call that answers a Json
// value (a child read with `get` or `at`, and `set` and `push`, which answer
// their container) gives the caller a reference of its own, so each such
// answer is an owned temporary released with __vesk_json_free. The container
// keeps a reference of its own to what it is given: the argument is only
// lent, and the nulled variable's reference is released by the auto-drop
// pass at the null store.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

IrType json_type() { return IrType::ptr(IrType::struct_(std::string(kJson))); }

bool is_json_type(const IrType& t) {
  return t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Struct) && t.pointee().name == kJson;
}

namespace {
constexpr DropKind kJsonRef = DropKind::JsonFree;
}  // namespace

Operand FnLowerer::call_into_temp(const IrType& ret, SharedText callee, std::vector<Operand> args) {
  LocalId t = new_temp(ret);
  push(Inst::Call{Place::of(t), std::move(callee), std::move(args), ret});
  return Operand::use(t);
}

Operand FnLowerer::json_value_of(Operand v, Span span) {
  IrType t = operand_type(v);
  if (is_json_type(t)) return v;
  if (v.is_const() && v.constant().value.kind == ConstKind::Null) return Operand::constant(Const::null(), json_type());
  if (t == IrType::str()) return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonStr, {std::move(v)});
  if (t.is(IrTypeKind::I1))
    return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonBool, {coerce_to(std::move(v), IrType::i64())});
  if (is_integer_type(t) || is_float_type(t)) {
    return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonNum, {coerce_to(std::move(v), IrType::f64())});
  }
  return unsupported("JSON values made from this type", span);
}

Operand FnLowerer::own_json(Operand value) {
  if (!is_json_type(operand_type(value)) || value.is_const()) return value;
  if (value.is_use() && value.place().is_local() && body_.local(value.place().local).drop_kind == kJsonRef) {
    return value;
  }
  return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonRetain, {std::move(value)});
}

void FnLowerer::null_moved_json(const Expr& arg, const Operand& value) {
  const IdentExpr* id = arg.get_if<IdentExpr>();
  if (!id || !is_json_type(operand_type(value))) return;
  std::optional<LocalId> slot = resolve_var_slot(id->name);
  // A plain parameter holds its value, not an address: there is nothing to null.
  if (!slot || (is_param(*slot) && !inout_params_.contains(slot->index))) return;
  push(Inst::Store{Place::of(*slot), Operand::constant(Const::null(), json_type())});
}

std::optional<Operand> FnLowerer::lower_json_method(const std::string& name, Operand j, std::span<const Expr> args) {
  size_t n = args.size();
  if (name == "at" && n == 1) {
    Operand index = coerce_to(lower_sub(args[0]), IrType::i64());
    return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonAt, {std::move(j), std::move(index)});
  }
  if (name == "get" && n == 1) {
    Operand key = lower_sub(args[0]);
    return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonGet, {std::move(j), std::move(key)});
  }
  if (name == "set" && n == 2) {
    Operand key = lower_sub(args[0]);
    Operand raw = lower_sub(args[1]);
    Operand value = json_value_of(raw, args[1].span);
    if (failed()) return void_value();
    Operand r =
        call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonSet, {std::move(j), std::move(key), std::move(value)});
    null_moved_json(args[1], raw);
    return r;
  }
  if (name == "push" && n == 1) {
    Operand raw = lower_sub(args[0]);
    Operand value = json_value_of(raw, args[0].span);
    if (failed()) return void_value();
    Operand r = call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonPush, {std::move(j), std::move(value)});
    null_moved_json(args[0], raw);
    return r;
  }
  if ((name == "len" || name == "length") && n == 0) {
    return call_into_temp(IrType::i64(), RuntimeFn::JsonLen, {std::move(j)});
  }
  if (name == "kind" && n == 0) return call_into_temp(IrType::i64(), RuntimeFn::JsonKind, {std::move(j)});
  if (name == "number" && n == 0) return call_into_temp(IrType::f64(), RuntimeFn::JsonNumber, {std::move(j)});
  if ((name == "truth" || name == "is_null") && n == 0) {
    bool truth = name == "truth";
    Operand t = call_into_temp(IrType::i64(), truth ? RuntimeFn::JsonTruth : RuntimeFn::JsonKind, {std::move(j)});
    LocalId b = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(b), truth ? IrBinOp::Ne : IrBinOp::Eq, std::move(t),
                     Operand::constant(Const::int_(0), IrType::i64())});
    return Operand::use(b);
  }
  if (name == "text") {
    // Arguments are not evaluated: the text takes none.
    LocalId t = new_temp(IrType::str(), DropKind::Free);
    push(Inst::Call{Place::of(t), RuntimeFn::JsonText, {std::move(j)}, IrType::str()});
    return Operand::use(t);
  }
  if (name == "key_at" && n >= 1) {
    Operand index = coerce_to(lower_sub(args[0]), IrType::i64());
    LocalId t = new_temp(IrType::str(), DropKind::Free);
    push(Inst::Call{Place::of(t), RuntimeFn::JsonKeyAt, {std::move(j), std::move(index)}, IrType::str()});
    return Operand::use(t);
  }
  return std::nullopt;
}

std::optional<Operand> FnLowerer::lower_json_builtin(const std::string& name, std::span<const Expr> args) {
  size_t n = args.size();
  if (name == "json_object" && n == 0) return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonObject, {});
  if (name == "json_array" && n == 0) return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonArray, {});
  if (n != 1) return std::nullopt;
  if (name == "json_parse")
    return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonParse, {lower_sub(args[0])});
  if (name == "json_str") return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonStr, {lower_sub(args[0])});
  if (name == "json_num")
    return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonNum,
                              {coerce_to(lower_sub(args[0]), IrType::f64())});
  if (name == "json_bool")
    return call_runtime_owned(json_type(), kJsonRef, RuntimeFn::JsonBool,
                              {coerce_to(lower_sub(args[0]), IrType::i64())});
  if (name == "json_stringify") {
    Operand v = lower_sub(args[0]);
    LocalId t = new_temp(IrType::str(), DropKind::Free);
    push(Inst::Call{Place::of(t), RuntimeFn::JsonStringify, {std::move(v)}, IrType::str()});
    return Operand::use(t);
  }
  return std::nullopt;
}

}  // namespace vevez::ir
