// Array methods and their free forms (len, length, push, pop), sorting, the
// dispatch of method calls on strings, arrays and processes, and the builtins
// run, exec and free_ptr.
//
// Scalars are pushed and popped at their own width (bools as one byte), so
// long and double elements come back whole. A push may move the block: when
// the receiver is a variable or an element, the grown array is stored back
// there.

#include <string>
#include <utility>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

// The runtime's push and pop of a scalar element at its width.
struct ScalarPushPop {
  RuntimeFn push;
  RuntimeFn pop;
};
// Signed and unsigned kinds of one width share a pair, since pushing and popping move bits without
// reading them: I32 and U32 both get ArrayPushI32 and ArrayPopI32. I1 goes with the bytes, so
// callers must widen a bool to i8 before the push and turn the popped byte back into an i1. An
// empty result means the element is no scalar and the caller has to handle or refuse it.
std::optional<ScalarPushPop> scalar_push_pop(const IrType& e) {
  switch (e.kind) {
    case IrTypeKind::I1:
    case IrTypeKind::I8:
    case IrTypeKind::U8: return ScalarPushPop{RuntimeFn::ArrayPushI8, RuntimeFn::ArrayPopI8};
    case IrTypeKind::I16:
    case IrTypeKind::U16: return ScalarPushPop{RuntimeFn::ArrayPushI16, RuntimeFn::ArrayPopI16};
    case IrTypeKind::I32:
    case IrTypeKind::U32: return ScalarPushPop{RuntimeFn::ArrayPushI32, RuntimeFn::ArrayPopI32};
    case IrTypeKind::I64:
    case IrTypeKind::U64: return ScalarPushPop{RuntimeFn::ArrayPushI64, RuntimeFn::ArrayPopI64};
    case IrTypeKind::F32: return ScalarPushPop{RuntimeFn::ArrayPushF32, RuntimeFn::ArrayPopF32};
    case IrTypeKind::F64: return ScalarPushPop{RuntimeFn::ArrayPushF64, RuntimeFn::ArrayPopF64};
    // The runtime moves 128-bit elements as their bits, whatever their sign.
    case IrTypeKind::I128:
    case IrTypeKind::U128: return ScalarPushPop{RuntimeFn::ArrayPushW128, RuntimeFn::ArrayPopW128};
    case IrTypeKind::Void:
    case IrTypeKind::Ptr:
    case IrTypeKind::Array:
    case IrTypeKind::Struct:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return std::nullopt;
  }
  VEVEZ_UNREACHABLE("IR type kind");
}

// Unlike push and pop, sorting depends on the sign: the byte 0xFF is 255 as U8 but -1 as I8, so
// each signedness has its own callee. Strings are compared first because their type is a pointer,
// which the switch answers with no callee.
std::optional<RuntimeFn> sort_callee(const IrType& e) {
  if (e == IrType::str()) return RuntimeFn::SortStr;
  switch (e.kind) {
    // A bool is stored as one byte, so the unsigned byte sort puts false (0) before true (1).
    case IrTypeKind::I1:
    case IrTypeKind::U8: return RuntimeFn::SortU8;
    case IrTypeKind::I8: return RuntimeFn::SortI8;
    case IrTypeKind::I16: return RuntimeFn::SortI16;
    case IrTypeKind::U16: return RuntimeFn::SortU16;
    case IrTypeKind::I32: return RuntimeFn::SortI32;
    case IrTypeKind::U32: return RuntimeFn::SortU32;
    case IrTypeKind::I64: return RuntimeFn::SortI64;
    case IrTypeKind::U64: return RuntimeFn::SortU64;
    case IrTypeKind::F32: return RuntimeFn::SortF32;
    case IrTypeKind::F64: return RuntimeFn::SortF64;
    case IrTypeKind::I128: return RuntimeFn::SortI128;
    case IrTypeKind::U128: return RuntimeFn::SortU128;
    case IrTypeKind::Void:
    case IrTypeKind::Ptr:
    case IrTypeKind::Array:
    case IrTypeKind::Struct:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return std::nullopt;
  }
  VEVEZ_UNREACHABLE("IR type kind");
}

// The kind tests come first because pointee() and name are read only once the outer type is known
// to be a pointer and the inner one a struct.
bool is_proc_type(const IrType& t) {
  return t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Struct) && t.pointee().name == kProc;
}

// True also for arrays whose elements are pointers to structs, which covers closures and handles
// such as tasks or channels. Push and pop therefore deal with those elements before they ask this
// and refuse what is left.
bool holds_structs(const IrType& array_ty) {
  if (array_ty.is(IrTypeKind::Array)) return true;
  IrType e = element_type_of(array_ty);
  return e.is(IrTypeKind::Ptr) && e.pointee().is(IrTypeKind::Struct);
}

// The release of a handle taken out of an array.
std::optional<DropKind> handle_drop_kind(const IrType& elem) {
  // Rows are recognised before the struct name is read below; what follows expects a pointer to
  // one of the named runtime structs.
  if (is_struct_rows(elem)) return DropKind::ArrayFreeStructs;
  if (is_nested_rows(elem)) return sink_param_kind(elem);
  const std::string& n = elem.pointee().name;
  if (n == kTask) return DropKind::ThreadFree;
  if (n == kChan) return DropKind::ChanFree;
  if (n == kProc) return DropKind::ProcFree;
  if (n == kJson) return DropKind::JsonFree;
  if (n == kResult) return DropKind::ResultFree;
  if (n == kMapSS) return DropKind::MapSsFree;
  if (n == kMapSI) return DropKind::MapSiFree;
  // Whatever matches no name above is released as a map of this last kind. Callers must pass a
  // boxed element; a closure would end up here as well, so pop_element picks ClosureRelease
  // itself.
  return DropKind::MapSpFree;
}

// These expressions have an address that lower_place can produce, so a push can store the moved
// array back through it.
bool is_place_expr(const Expr& e) { return e.is<IdentExpr>() || e.is<IndexExpr>() || e.is<FieldExpr>(); }

}  // namespace

// Emits the push and returns the array as it is afterwards, possibly at another address. The
// caller must store that operand back or hand it the ownership of the old one, as the operand
// passed in may no longer be valid. Arrays with an element layout of their own are sent to their
// own pushes first; value_expr serves own_array, which needs the expression behind a nested array.
Operand FnLowerer::push_element(Operand array, Operand value, const Expr& value_expr) {
  IrType at = operand_type(array);
  if (is_any_array_type(at)) return any_array_push(std::move(array), std::move(value));
  if (std::optional<std::string> s = struct_element_of(at)) return push_struct_element(std::move(array), value, *s);
  if (is_enum_array_type(at)) return enum_array_push(std::move(array), std::move(value));
  if (is_boxed_element(element_type_of(at)) || element_type_of(at) == closure_ptr_type()) {
    // The array holds the handle: a fresh one moves in, any other is shared
    // with another reference (a copy for a map or a Result).
    value = value_for_holder(coerce_to(std::move(value), element_type_of(at)), false);
    LocalId d = new_temp(at);
    push(Inst::Call{Place::of(d), RuntimeFn::ArrayPushRaw, {std::move(array), std::move(value)}, at});
    return Operand::use(d);
  }
  if (holds_structs(at)) return unsupported("push onto arrays of structs and closures");
  IrType elem = element_type_of(at);
  // The callee is picked by the element type, so the value must have that type first: a 32-bit
  // value going into an I64 array is widened before ArrayPushI64 sees it.
  value = coerce_to(std::move(value), elem);
  RuntimeFn callee;
  if (elem == IrType::str()) {
    // The runtime keeps its own copy of the string.
    callee = RuntimeFn::ArrayPushPtr;
  } else if (is_array_type(elem)) {
    // The nested array is pushed as a bare handle, not copied by the runtime like a string, so the
    // outer array needs one it can own.
    value = own_array(std::move(value), value_expr);
    callee = RuntimeFn::ArrayPushRaw;
  } else if (std::optional<ScalarPushPop> w = scalar_push_pop(elem)) {
    // ArrayPushI8 takes a whole byte, while the value is still an i1 here.
    if (elem.is(IrTypeKind::I1)) value = coerce_to(std::move(value), IrType::i8());
    callee = w->push;
  } else {
    return unsupported("push onto arrays of this element type");
  }
  // The temporary has no drop kind: the array still belongs to whoever held it before the push,
  // and a second release would free it twice.
  LocalId d = new_temp(at);
  push(Inst::Call{Place::of(d), callee, {std::move(array), std::move(value)}, at});
  return Operand::use(d);
}

// Emits the pop and returns the removed element. Nothing is stored back, so unlike a push this
// works the same for a variable and for a temporary. Elements that own memory come back in a
// temporary with a drop kind, because the array no longer releases them.
Operand FnLowerer::pop_element(Operand array) {
  IrType at = operand_type(array);
  if (is_any_array_type(at)) return any_array_pop(std::move(array));
  if (std::optional<std::string> s = struct_element_of(at)) return pop_struct_element(std::move(array), *s);
  if (is_enum_array_type(at)) return enum_array_pop(std::move(array));
  if (is_nested_any_array_type(at)) return nested_any_array_pop(std::move(array));
  if (std::optional<std::string> s = struct_rows_of(at)) return struct_rows_pop(std::move(array), *s);
  // Handles and closures are caught before holds_structs below, which would refuse them as
  // pointers to structs.
  if (IrType elem = element_type_of(at); is_boxed_element(elem) || elem == closure_ptr_type()) {
    // The removed handle now belongs to the caller.
    LocalId d = new_temp(elem, elem == closure_ptr_type() ? DropKind::ClosureRelease : *handle_drop_kind(elem));
    push(Inst::Call{Place::of(d), RuntimeFn::ArrayPopPtr, {std::move(array)}, elem});
    // Popped rows are arrays too and are recorded as fresh like the nested arrays below; other
    // handles are not.
    if (is_struct_rows(elem) || is_nested_rows(elem)) fresh_arrays_.insert(d.index);
    return Operand::use(d);
  }
  if (holds_structs(at)) return unsupported("pop from arrays of structs and closures");
  IrType elem = element_type_of(at);
  if (elem.is(IrTypeKind::Ptr)) {
    // The removed string or nested array now belongs to the caller.
    bool is_str = elem == IrType::str();
    // The release follows what was removed: a string is a single block (Free), an array of strings
    // must free its strings as well (ArrayFreePtr), and an array of scalars has just its data
    // (ArrayFreeData). Popping from an array of i64 arrays thus gives ArrayFreeData.
    std::optional<DropKind> kind;
    if (is_str) {
      kind = DropKind::Free;
    } else if (elem.pointee() == IrType::str()) {
      kind = DropKind::ArrayFreePtr;
    } else if (!elem.pointee().is(IrTypeKind::Ptr) && !elem.pointee().is(IrTypeKind::Struct)) {
      kind = DropKind::ArrayFreeData;
    }
    LocalId d = new_temp(elem, kind);
    push(Inst::Call{Place::of(d), RuntimeFn::ArrayPopPtr, {std::move(array)}, elem});
    if (!is_str) fresh_arrays_.insert(d.index);
    return Operand::use(d);
  }
  std::optional<ScalarPushPop> w = scalar_push_pop(elem);
  if (!w) return unsupported("pop from arrays of this element type");
  const RuntimeFn callee = w->pop;
  // The runtime returns the bool as a byte, so comparing it with 0 makes the i1: 1 gives true, 0
  // gives false.
  if (elem.is(IrTypeKind::I1)) {
    LocalId byte = new_temp(IrType::i8());
    push(Inst::Call{Place::of(byte), callee, {std::move(array)}, IrType::i8()});
    LocalId b = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(b), IrBinOp::Ne, Operand::use(byte), Operand::constant(Const::int_(0), IrType::i8())});
    return Operand::use(b);
  }
  LocalId d = new_temp(elem);
  push(Inst::Call{Place::of(d), callee, {std::move(array)}, elem});
  return Operand::use(d);
}

// Handles a push whose receiver has an address. There are three outcomes: a value when the push
// was lowered, nothing when the receiver was left untouched, and nothing with `other` set when the
// receiver has already been lowered. In the last case the caller must go on with `other`, since
// lowering the receiver again would emit its index expressions twice.
std::optional<Operand> FnLowerer::lower_array_method(const std::string& name, const Expr& receiver,
                                                     std::span<const Expr> args, std::optional<Operand>& other) {
  if (name != "push" || args.size() != 1 || !is_place_expr(receiver)) return std::nullopt;
  if (const IdentExpr* id = receiver.get_if<IdentExpr>()) {
    // Only an array variable is taken here; other receivers go to their own methods.
    std::optional<LocalId> slot = flux_in_scope(id->name) ? std::nullopt : resolve_var_slot(id->name);
    if (!slot) return std::nullopt;
    IrType t = body_.local(*slot).ty;
    // An ordinary variable and an inout parameter hold the address of their value, so the array
    // type is the pointee; a plain parameter holds the array itself.
    if (!is_param(*slot) || inout_params_.contains(slot->index)) t = IrType(body_.local(*slot).ty.pointee());
    if (!is_array_type(t)) return std::nullopt;
  }
  Place p = lower_place(receiver);
  if (failed()) return void_value();
  IrType at = place_type(p).pointee();
  if (!is_array_type(at)) {
    // An element or field of another type: its value (a struct by its
    // address) is the receiver of the other methods.
    other = at.is(IrTypeKind::Struct) ? Operand::use(p) : load_through_ptr(p);
    return std::nullopt;
  }
  Operand current = load_through_ptr(p);
  IrType elem = element_type_of(at);
  Operand value = lower_sub(args[0]);
  Operand grown = push_element(std::move(current), std::move(value), args[0]);
  // After a refusal `grown` is no array, so it must not reach the store below.
  if (failed()) return void_value();
  push(Inst::Store{p, grown});
  // Watches fire after the store so that they see the grown array. For `a[i].push(x)` the watched
  // name is the root, `a`.
  if (const std::string* root = root_var_name(receiver)) fire_watches(*root);
  // The value of a push is the grown array, still the receiver's: read back.
  return load_through_ptr(p);
}

// The array methods on a receiver that is already a value. With no address to store to, a push
// here returns the grown array as its result.
std::optional<Operand> FnLowerer::lower_array_method_on(const std::string& name, Operand recv,
                                                        std::span<const Expr> args) {
  if ((name == "len" || name == "length") && args.empty()) {
    LocalId d = new_temp(IrType::i64());
    push(Inst::Call{Place::of(d), RuntimeFn::ArrayLen, {std::move(recv)}, IrType::i64()});
    return Operand::use(d);
  }
  if (name == "pop" && args.empty()) return pop_element(std::move(recv));
  if (name == "push" && args.size() == 1) {
    // The receiver is no place to store the grown array in: it is a temporary.
    Operand value = lower_sub(args[0]);
    // A receiver the function owns hands its ownership to the grown array,
    // which may lie elsewhere; the value of the push is that array.
    std::optional<DropKind> owned;
    // Ownership is taken from unnamed temporaries alone; parameters and named variables keep
    // theirs, and `owned` stays empty.
    if (recv.is_use() && recv.place().is_local() && !is_param(recv.place().local)) {
      Local& l = body_.local(recv.place().local);
      // Clearing the old drop kind matters as much as reading it: if both temporaries kept one,
      // the same block would be released twice, or a block the push had already moved.
      if (!l.name && l.is_var == 0) owned = std::exchange(l.drop_kind, std::nullopt);
    }
    Operand grown = push_element(std::move(recv), std::move(value), args[0]);
    if (owned && grown.is_use() && grown.place().is_local()) {
      body_.local(grown.place().local).drop_kind = owned;
      fresh_arrays_.insert(grown.place().local.index);
    }
    return grown;
  }
  return std::nullopt;
}

// An empty result means that the receiver's type has no methods here and the caller may try
// elsewhere. Once the type matches, an unknown name or a wrong argument count is an error instead.
std::optional<Operand> FnLowerer::lower_value_method(const std::string& name, Operand recv, std::span<const Expr> args,
                                                     Span span) {
  IrType t = operand_type(recv);
  std::optional<Operand> v;
  if (t == IrType::str()) {
    v = lower_string_method(name, std::move(recv), args);
  } else if (is_array_type(t)) {
    v = lower_array_method_on(name, std::move(recv), args);
  } else if (is_json_type(t)) {
    v = lower_json_method(name, std::move(recv), args);
  } else if (is_proc_type(t)) {
    v = lower_proc_method(name, std::move(recv), args.size());
  } else {
    return std::nullopt;
  }
  if (!v) return unsupported("the method `" + name + "` with these arguments", span);
  return v;
}

Operand FnLowerer::lower_sort(Operand array) {
  IrType at = operand_type(array);
  if (std::optional<std::string> s = struct_element_of(at)) return sort_struct_array(std::move(array), *s);
  // The array test runs first, so element_type_of is asked about arrays alone. Arrays of structs
  // were sent to sort_struct_array above.
  std::optional<RuntimeFn> callee =
      is_array_type(at) && !holds_structs(at) ? sort_callee(element_type_of(at)) : std::nullopt;
  if (!callee) return unsupported("sorting arrays of this element type");
  // In place: the value is the same array, still owned by its holder.
  LocalId d = new_temp(at);
  push(Inst::Call{Place::of(d), *callee, {std::move(array)}, at});
  return Operand::use(d);
}

// No process method takes arguments, so the count is enough. An empty result becomes the error of
// lower_value_method.
std::optional<Operand> FnLowerer::lower_proc_method(const std::string& name, Operand recv, size_t arg_count) {
  if (arg_count != 0) return std::nullopt;
  if (name == "code") return call_runtime(RuntimeFn::ProcCode, {std::move(recv)}, IrType::i64());
  if (name == "out") return call_runtime(RuntimeFn::ProcOut, {std::move(recv)}, IrType::str());
  if (name == "err") return call_runtime(RuntimeFn::ProcErr, {std::move(recv)}, IrType::str());
  // The runtime answers with an i64, which is compared with 0 to give the language's bool.
  if (name == "ok") {
    Operand t = call_runtime(RuntimeFn::ProcOk, {std::move(recv)}, IrType::i64());
    LocalId b = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(b), IrBinOp::Ne, t, Operand::constant(Const::int_(0), IrType::i64())});
    return Operand::use(b);
  }
  return std::nullopt;
}

// Returns nothing when the name and argument count fit no builtin. Once they fit, an argument of
// the wrong type is refused rather than passed on.
std::optional<Operand> FnLowerer::lower_array_builtin(const std::string& name, std::span<const Expr> args) {
  // A function of the program with the builtin's name is the one called.
  if (module_.fn_signatures.contains(name) || module_.extern_index.contains(name)) return std::nullopt;
  if (name == "len" && args.size() == 1) {
    Operand v = lower_sub(args[0]);
    IrType t = operand_type(v);
    // A map's and a Json value's length is their method's; a channel counts
    // the values waiting in it.
    std::optional<Operand> n;
    // `v` is passed as a copy because the checks further down still need it when it is neither a
    // map nor a Json value.
    if (is_map_type(t)) n = lower_map_method("len", v, t, {});
    if (is_json_type(t)) n = lower_json_method("len", v, {});
    if (n) return n;
    if (t == IrType::ptr(IrType::struct_(std::string(kChan)))) {
      LocalId d = new_temp(IrType::i64());
      push(Inst::Call{Place::of(d), RuntimeFn::ChanLen, {std::move(v)}, IrType::i64()});
      return Operand::use(d);
    }
    if (t != IrType::str() && !is_array_type(t)) return unsupported("len of this type", args[0].span);
    LocalId d = new_temp(IrType::i64());
    push(Inst::Call{
        Place::of(d), t == IrType::str() ? RuntimeFn::CStrlen : RuntimeFn::ArrayLen, {std::move(v)}, IrType::i64()});
    return Operand::use(d);
  }
  // The free form follows the two paths of the method: a place gets the grown array stored back,
  // and a temporary hands its ownership on.
  if (name == "push" && args.size() == 2) {
    if (is_place_expr(args[0])) {
      Place p = lower_place(args[0]);
      if (failed()) return void_value();
      IrType at = place_type(p).pointee();
      if (!is_array_type(at)) return unsupported("push onto this type", args[0].span);
      Operand current = load_through_ptr(p);
      IrType elem = element_type_of(at);
      Operand value = lower_sub(args[1]);
      Operand grown = push_element(std::move(current), std::move(value), args[1]);
      if (failed()) return void_value();
      push(Inst::Store{p, grown});
      if (const std::string* root = root_var_name(args[0])) fire_watches(*root);
      return load_through_ptr(p);
    }
    Operand a = lower_sub(args[0]);
    if (!is_array_type(operand_type(a))) return unsupported("push onto this type", args[0].span);
    // As in lower_array_method_on, a temporary's drop kind moves to the grown array, so exactly
    // one of the two is released.
    std::optional<DropKind> owned;
    if (a.is_use() && a.place().is_local() && !is_param(a.place().local)) {
      Local& l = body_.local(a.place().local);
      if (!l.name && l.is_var == 0) owned = std::exchange(l.drop_kind, std::nullopt);
    }
    Operand grown = push_element(std::move(a), lower_sub(args[1]), args[1]);
    if (owned && grown.is_use() && grown.place().is_local()) {
      body_.local(grown.place().local).drop_kind = owned;
      fresh_arrays_.insert(grown.place().local.index);
    }
    return grown;
  }
  // The array is lowered as a plain value even when it is a variable, since pop_element has
  // nothing to store back.
  if (name == "pop" && args.size() == 1) {
    Operand a = lower_sub(args[0]);
    if (!is_array_type(operand_type(a))) return unsupported("pop from this type", args[0].span);
    return pop_element(std::move(a));
  }
  if (name == "sort" && args.size() == 1) return lower_sort(lower_sub(args[0]));
  if ((name == "run" || name == "exec") && args.size() == 1) {
    Operand cmd = lower_sub(args[0]);
    IrType proc = IrType::ptr(IrType::struct_(std::string(kProc)));
    // The handle is new, so the temporary carries its release; run and exec differ in the runtime
    // function alone.
    LocalId d = new_temp(proc, DropKind::ProcFree);
    push(Inst::Call{Place::of(d), name == "run" ? RuntimeFn::ProcRun : RuntimeFn::ProcExec, {std::move(cmd)}, proc});
    return Operand::use(d);
  }
  if (name == "free_ptr" && args.size() == 1) {
    // The call yields nothing, so a zero stands in as the value of the expression.
    push(Inst::Call{std::nullopt, RuntimeFn::CFree, {lower_sub(args[0])}, IrType::void_()});
    return Operand::constant(Const::int_(0), IrType::i32());
  }
  return std::nullopt;
}

}  // namespace vevez::ir
