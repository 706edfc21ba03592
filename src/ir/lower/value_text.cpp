// The printed forms of values inside generated functions, and the value text
// functions "__vesk_text.<key>" (the address of a value of one type -> its
// owned printed form), made for the types that print sites and other text
// functions ask for, after every other body.

#include "ir/lower/value_text.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/lower/type_map.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"

namespace vevez::ir {

namespace {

// Two leading underscores mark the names of the runtime and of generated helpers; any other name
// is taken for a struct of the program.
bool is_user_struct_name(const std::string& n) { return n.size() < 2 || !n.starts_with("__"); }

// The function's address travels as a plain void pointer, the form in which the runtime calls
// below take their callbacks.
Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

Operand int_const(Int128 v, IrType t) { return Operand::constant(Const::int_(v), std::move(t)); }

LocalId temp(Body& b, IrType t) { return b.new_local(std::move(t), std::nullopt, 0); }

bool is_runtime_object(const IrType& f, std::string_view name) {
  return f.is(IrTypeKind::Ptr) && f.pointee().is(IrTypeKind::Struct) && f.pointee().name == name;
}

// What a handle of the runtime's shows: its kind, never its address.
std::optional<std::string_view> handle_text(const IrType& f) {
  if (f == closure_ptr_type()) return "<function>";
  if (is_runtime_object(f, kTask)) return "<task>";
  if (is_runtime_object(f, kChan)) return "<channel>";
  if (is_runtime_object(f, kProc)) return "<process>";
  if (f == result_ptr_type()) return "<result>";
  if (f.is(IrTypeKind::Fun)) return "<function>";
  return std::nullopt;
}

}  // namespace

// The tests run from the special to the general, and their order matters because many kinds share
// the pointer form. Embedded structs are passed by address and handles need no value, so both are
// settled before the load. Everything is emitted into the one block `at` without branches; null is
// left to the runtime functions. Each conversion added to the format must come with exactly one
// value, in the same order.
void append_value_text(ModuleLowerer& m, Body& b, BlockId at, const IrType& f, bool optional, LocalId p,
                       TextParts& parts) {
  auto emit = [&](Inst i) { b.append_inst(at, std::move(i)); };
  // The text is noted twice: as the value of a "%s", and as owned, so that finish_text frees it
  // after formatting.
  auto owned_call = [&](SharedText callee, std::vector<Operand> args) {
    LocalId t = temp(b, IrType::str());
    emit(Inst::Call{Place::of(t), std::move(callee), std::move(args), IrType::str()});
    parts.owned.push_back(t);
    parts.values.push_back(Operand::use(t));
    parts.format += "%s";
  };
  // A box shows the value it holds.
  const IrType* boxed = f.is(IrTypeKind::Struct) ? &f : nullptr;
  if (f.is(IrTypeKind::Ptr) && f.pointee().is(IrTypeKind::Struct)) boxed = &f.pointee();
  if (boxed) {
    if (std::optional<BoxedValue> inner = boxed_value_of(boxed->name)) {
      m.ensure_box(boxed->name);
      LocalId box = p;
      // A pointer to a box has to be loaded from p first; for an embedded box, p already is its
      // address.
      if (f.is(IrTypeKind::Ptr)) {
        box = temp(b, f);
        emit(Inst::Load{Place::of(box), Place::of(p), f});
      }
      LocalId field = temp(b, IrType::ptr(inner->ty));
      emit(Inst::GepField{Place::of(field), Place::of(box), boxed->name, 0, inner->ty});
      // The field's address is passed on, not its value, since this function expects an address.
      // The box also says whether its content is optional, which a type such as Ptr(I32) cannot
      // show.
      append_value_text(m, b, at, inner->ty, inner->optional, field, parts);
      return;
    }
  }
  if (f.is(IrTypeKind::Struct)) {
    // An embedded struct or any-value: p is its address.
    if (is_any_type(f)) {
      owned_call(RuntimeFn::AnyToS, {Operand::use(p)});
    } else if (is_user_struct_name(f.name)) {
      // Asking for the function goes with naming it in the call: the call needs a body that is
      // made later.
      m.want_struct_text(f.name);
      owned_call(struct_text_fn_name(f.name), {Operand::use(p)});
    } else {
      // The name goes into the format itself, so no value is added for it.
      parts.format += "<" + f.name + ">";
    }
    return;
  }
  // This must come before the array tests: Ptr(I32) is one nullable cell when optional is set, and
  // an array of i32 when it is not.
  if (optional && f.is(IrTypeKind::Ptr) && is_scalar_type(f.pointee())) {
    LocalId cell = temp(b, f);
    emit(Inst::Load{Place::of(cell), Place::of(p), f});
    std::optional<int32_t> kind = array_print_kind(f.pointee());
    if (kind) {
      owned_call(RuntimeFn::CellToS, {Operand::use(cell), int_const(*kind, IrType::i32())});
    } else {
      // A 128-bit cell: its text function reads it.
      owned_call(RuntimeFn::StructOrNullToS, {Operand::use(cell), fun_ptr(m.want_value_text(f.pointee(), false))});
    }
    return;
  }
  if (std::optional<std::string_view> h = handle_text(f)) {
    std::string text(*h);
    parts.format += text;
    return;
  }
  LocalId v = temp(b, f);
  emit(Inst::Load{Place::of(v), Place::of(p), f});
  if (f == IrType::str()) {
    owned_call(RuntimeFn::StrQuote, {Operand::use(v)});
  } else if (f.is(IrTypeKind::I1)) {
    LocalId w = temp(b, IrType::i64());
    emit(Inst::Cast{Place::of(w), Operand::use(v), IrType::i64()});
    owned_call(RuntimeFn::BToS, {Operand::use(w)});
  } else if (f.is(IrTypeKind::I128) || f.is(IrTypeKind::U128)) {
    owned_call(f.is(IrTypeKind::I128) ? RuntimeFn::I128ToS : RuntimeFn::U128ToS, {Operand::use(v)});
  } else if (f.is(IrTypeKind::I8) || f.is(IrTypeKind::I16) || f.is(IrTypeKind::U8) || f.is(IrTypeKind::U16)) {
    // "%d" reads a 32-bit int from the variable arguments, so narrower integers are widened first.
    // Even the largest u16, 65535, fits.
    LocalId w = temp(b, IrType::i32());
    emit(Inst::Cast{Place::of(w), Operand::use(v), IrType::i32()});
    parts.values.push_back(Operand::use(w));
    parts.format += "%d";
  } else if (f.is(IrTypeKind::F32)) {
    // "%g" reads a double; C has no way to pass a bare float through variable arguments.
    LocalId w = temp(b, IrType::f64());
    emit(Inst::Cast{Place::of(w), Operand::use(v), IrType::f64()});
    parts.values.push_back(Operand::use(w));
    parts.format += "%g";
  } else if (is_scalar_type(f)) {
    parts.values.push_back(Operand::use(v));
    // Each format must match the width of its value, or printf would misread it. Only I32 is left
    // for the final "%d".
    parts.format += f.is(IrTypeKind::I64)   ? "%lld"
                    : f.is(IrTypeKind::U64) ? "%llu"
                    : f.is(IrTypeKind::U32) ? "%u"
                    : f.is(IrTypeKind::F64) ? "%g"
                                            : "%d";
  } else if (f == enum_ptr_type()) {
    owned_call(RuntimeFn::EnumToS, {Operand::use(v)});
  } else if (is_json_type(f)) {
    owned_call(RuntimeFn::JsonStringify, {Operand::use(v)});
  } else if (is_any_type(f)) {
    owned_call(RuntimeFn::AnyToS, {Operand::use(v)});
  } else if (is_map_type(f)) {
    // Pointer values print through the text of what they point to.
    std::optional<std::string> value = map_value_type_name(f);
    // The callback stays null unless the map's values are pointers of a known type.
    Operand text = Operand::constant(Const::null(), IrType::ptr(IrType::void_()));
    if (map_kind(f) == MapKind::SP && value) {
      // Any-values and boxed scalars are records; the rest heap structs.
      IrType vt =
          boxed_map_value(f) ? IrType::ptr(IrType::struct_(std::string(kAny))) : IrType::ptr(IrType::struct_(*value));
      // vt is a pointer type, so the function asked for takes the address of a slot holding the
      // pointer, not the pointer itself.
      text = fun_ptr(m.want_value_text(vt, false));
    }
    owned_call(RuntimeFn::MapToS, {Operand::use(v), std::move(text)});
  } else if (f.is(IrTypeKind::Ptr) && f.pointee().is(IrTypeKind::Struct) && is_user_struct_name(f.pointee().name)) {
    // A struct reference (an optional struct): null or the struct.
    m.want_struct_text(f.pointee().name);
    owned_call(RuntimeFn::StructOrNullToS, {Operand::use(v), fun_ptr(struct_text_fn_name(f.pointee().name))});
  } else if (auto shape = scalar_array_shape(f)) {
    owned_call(RuntimeFn::ArrayToS,
               {Operand::use(v), int_const(shape->first, IrType::i32()), int_const(shape->second, IrType::i32())});
  } else if (f.is(IrTypeKind::Array) || (f.is(IrTypeKind::Ptr) && !f.pointee().is(IrTypeKind::Void))) {
    // Any other array: each element through its type's text function.
    IrType elem = element_type_of(f);
    // The size of one element in bytes: a scalar's own, else the 8 bytes of a pointer.
    uint64_t size = is_scalar_type(elem) ? size_of(elem).value_or(8) : 8;
    owned_call(RuntimeFn::ArrayWithToS, {Operand::use(v), int_const(static_cast<Int128>(size), IrType::i64()),
                                         fun_ptr(m.want_value_text(elem, false))});
  } else {
    // Types without a printed form end here, such as a pointer to void.
    parts.format += "<value>";
  }
}

// Call this once, after the last part is appended, on the same block; the caller then ends the
// block. The parts are used up, and the owned texts are no longer valid once the emitted code has
// run.
LocalId finish_text(Body& b, BlockId at, TextParts parts) {
  auto emit = [&](Inst i) { b.append_inst(at, std::move(i)); };
  // Measured, then formatted into an owned buffer of that size.
  Operand fmt = Operand::constant(Const::str(std::move(parts.format)), IrType::str());
  // With a null buffer and size 0, snprintf writes nothing and answers the length the text would
  // have. The format and values are copied here because the second call needs them again.
  std::vector<Operand> measure{Operand::constant(Const::null(), IrType::str()), int_const(0, IrType::i64()), fmt};
  for (const Operand& v : parts.values) measure.push_back(v);
  LocalId len = temp(b, IrType::i32());
  emit(Inst::Call{Place::of(len), "snprintf", std::move(measure), IrType::i32()});
  LocalId text = temp(b, IrType::str());
  emit(Inst::Call{Place::of(text), RuntimeFn::TextBuffer, {Operand::use(len)}, IrType::str()});
  LocalId wide = temp(b, IrType::i64());
  emit(Inst::Cast{Place::of(wide), Operand::use(len), IrType::i64()});
  LocalId size = temp(b, IrType::i64());
  // The length leaves out the closing zero byte: for a text of 5 characters snprintf is told 6,
  // since with 5 it would cut off the last one.
  emit(Inst::BinOp{Place::of(size), IrBinOp::Add, Operand::use(wide), int_const(1, IrType::i64())});
  std::vector<Operand> args{Operand::use(text), Operand::use(size), std::move(fmt)};
  for (Operand& v : parts.values) args.push_back(std::move(v));
  emit(Inst::Call{std::nullopt, "snprintf", std::move(args), IrType::void_()});
  // Freed only after the second snprintf, whose "%s" values still point at these texts. The result
  // is not among them.
  for (LocalId t : parts.owned) emit(Inst::Call{std::nullopt, "free", {Operand::use(t)}, IrType::void_()});
  return text;
}

// The name can be used in a call at once, while the body is made later by synthesize_value_texts.
// Asking again with the same key changes nothing, so one function serves all users of a type.
std::string ModuleLowerer::want_value_text(const IrType& t, bool optional) {
  note_write();
  std::string key = box_key(t, optional);
  value_texts_wanted.try_emplace(key, BoxedValue{t, optional});
  return "__vesk_text." + key;
}

// Every body made takes the next id, and the caller's counter moves on with it.
void ModuleLowerer::synthesize_value_texts(uint32_t& id) {
  // Making one body may ask for more: the list is walked until it stops growing.
  for (bool grew = true; grew;) {
    grew = false;
    // Collected before any body is made, since append_value_text may add to value_texts_wanted. If
    // making A asks for B, the first round makes A, the second B, and the third finds nothing and
    // ends.
    std::vector<std::pair<std::string, BoxedValue>> todo;
    for (const auto& [key, value] : value_texts_wanted) {
      if (!value_texts_made.contains(key)) todo.emplace_back(key, value);
    }
    for (auto& [key, value] : todo) {
      // A type that leads back to itself asks for a key already marked here, so the rounds still
      // come to an end.
      value_texts_made.insert(key);
      grew = true;
      Body b(id++, "__vesk_text." + key, IrType::str(), false);
      LocalId p = b.new_local(IrType::ptr(value.ty), "value", 0);
      b.params.push_back(p);
      BlockId entry = b.new_block("entry");
      TextParts parts;
      append_value_text(*this, b, entry, value.ty, value.optional, p, parts);
      LocalId text = finish_text(b, entry, std::move(parts));
      b.set_terminator(entry, Terminator::Return{Operand::use(text)});
      b.compute_preds();
      module.functions.push_back(std::move(b));
    }
  }
}

}  // namespace vevez::ir
