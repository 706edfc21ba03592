/*
 * Fills in the two instruction fields that follow from operand types: the conversion op of a Cast
 * and the runtime release of a Drop. choose_forms walks the blocks, asks held_type for the type
 * behind a place, and hands it to cast_op or works through choose_release. A release is picked
 * from the local's drop kind where there is one, and otherwise from the shape of the type. Local
 * types and drop kinds must therefore be settled before the walk; changing them later leaves the
 * chosen forms stale until it is run again.
 */
#include "ir/forms.h"

#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

// Indexed by the enum's value in cast_op_name, so the entries of cast_op.def must stand in the
// order of CastOp's enumerators.
constexpr std::string_view kCastNames[] = {
#define VEVEZ_IR_CAST(Name, llvm) llvm,
#include "ir/cast_op.def"
};

// Two types whose LLVM text is the same.
bool same_llvm_type(const IrType& a, const IrType& b) {
  auto word = [](const IrType& t) {
    if (t.is(IrTypeKind::Array) && !t.len) return std::string_view("ptr");
    return kind_info(t.kind).llvm;
  };
  std::string_view wa = word(a), wb = word(b);
  // A word on either side settles it: different kinds with equal words match, and a word never
  // equals an empty one. Only types that both lack a word are compared by structure below.
  if (!wa.empty() || !wb.empty()) return wa == wb;
  if (a.kind != b.kind) return false;
  if (a.is(IrTypeKind::Struct)) return a.name == b.name;
  return a.len == b.len && same_llvm_type(a.elem(), b.elem());
}

// Names starting with two underscores belong to the runtime: "__Enum" is refused, while "Point"
// and "_Point" pass.
bool is_user_struct(const IrType& t) {
  return t.kind == IrTypeKind::Struct && !(t.name.size() >= 2 && t.name.starts_with("__"));
}

bool is_str(const IrType& t) { return t.kind == IrTypeKind::Ptr && t.pointee().kind == IrTypeKind::I8; }

// The release of a runtime object held by pointer, by the object's struct.
RuntimeFn struct_release(const IrType& t) {
  if (t.kind == IrTypeKind::Struct) {
    if (t.name == "__Enum") return RuntimeFn::EnumFree;
    if (t.name == "__Result") return RuntimeFn::ResultFree;
    if (t.name == "__MapSS") return RuntimeFn::MapSsFree;
    if (t.name == "__MapSI") return RuntimeFn::MapSiFree;
    // The map releases its keys and values with its own free.
    if (t.name.starts_with("__MapSP__")) return RuntimeFn::MapSpFree;
  }
  // Any other struct, and any type that is not a struct, is a single block for CFree.
  return RuntimeFn::CFree;
}

// The release of what a slot of type Ptr(t) holds, by t's shape.
RuntimeFn type_release(const IrType& t) {
  if (t.kind == IrTypeKind::Array) return is_str(t.elem()) ? RuntimeFn::ArrayFreePtr : RuntimeFn::ArrayFreeData;
  VEVEZ_CHECK(t.kind == IrTypeKind::Ptr, "release of a value that is neither pointer nor array");
  const IrType& u = t.pointee();
  if (u.kind == IrTypeKind::I8) return RuntimeFn::CFree;
  // Must come before the general pointer test below, which would also match a text pointer and
  // pick ArrayFreeData for an array of texts.
  if (is_str(u)) return RuntimeFn::ArrayFreePtr;
  bool plain_scalar = is_scalar_type(u) && u.kind != IrTypeKind::I128 && u.kind != IrTypeKind::U128;
  if (u.kind == IrTypeKind::Ptr || plain_scalar || is_user_struct(u)) return RuntimeFn::ArrayFreeData;
  return struct_release(u);
}

// The element struct of an array of structs, seen through its slot.
const IrType* array_element_struct(const IrType& t) {
  auto strip = [](const IrType& e) -> const IrType* {
    if (e.kind == IrTypeKind::Struct) return &e;
    if (e.kind == IrTypeKind::Ptr && e.pointee().kind == IrTypeKind::Struct) return &e.pointee();
    return nullptr;
  };
  // Accepts Array(S), Array(Ptr(S)), either of them behind a pointer, and Ptr(Ptr(S)). A lone
  // Ptr(S) gives null, as it is one struct and not an array. The result points into `t`, which
  // must outlive it.
  if (t.kind == IrTypeKind::Array) return strip(t.elem());
  if (t.kind != IrTypeKind::Ptr) return nullptr;
  const IrType& u = t.pointee();
  if (u.kind == IrTypeKind::Array) return strip(u.elem());
  if (u.kind == IrTypeKind::Ptr && u.pointee().kind == IrTypeKind::Struct) return &u.pointee();
  return nullptr;
}

// The element of an array (seen through its slot when `through_slot`) that
// the array releases through the element's box.
const IrType* boxed_array_element(const IrType& t, bool through_slot) {
  const IrType* a = &t;
  if (through_slot) {
    if (t.kind != IrTypeKind::Ptr) return nullptr;
    a = &t.pointee();
  }
  if (a->kind != IrTypeKind::Ptr) return nullptr;
  return is_boxed_element(a->pointee()) ? &a->pointee() : nullptr;
}

// A slot holding an array of enum records: its elements are released one by one.
bool is_enum_array_slot(const IrType& t) {
  if (t.kind != IrTypeKind::Ptr || t.pointee().kind != IrTypeKind::Ptr) return false;
  const IrType& a = t.pointee();
  if (a.pointee().kind != IrTypeKind::Ptr) return false;
  const IrType& e = a.pointee().pointee();
  return e.kind == IrTypeKind::Struct && e.name == kEnum;
}

// A slot holding an array of any-value arrays: each inner array is released.
bool is_nested_any_array_slot(const IrType& t) {
  if (t.kind != IrTypeKind::Ptr || t.pointee().kind != IrTypeKind::Ptr) return false;
  const IrType& a = t.pointee().pointee();
  return a.kind == IrTypeKind::Array && !a.len && a.elem().kind == IrTypeKind::Struct && a.elem().name == kAny;
}

// A slot holding an array of arrays of structs: the struct.
const IrType* struct_rows_slot(const IrType& t) {
  if (t.kind != IrTypeKind::Ptr || t.pointee().kind != IrTypeKind::Ptr) return nullptr;
  const IrType& a = t.pointee().pointee();
  if (a.kind != IrTypeKind::Array || a.len || !is_user_struct(a.elem()) || a.elem().name == kAny) return nullptr;
  return &a.elem();
}

// Leaves the last flag false; only the non-pointer fallback of choose_release sets it.
Release release_of(RuntimeFn fn, bool through_slot, std::optional<std::string> struct_drop = std::nullopt) {
  return Release{fn, through_slot, std::move(struct_drop), false};
}

}  // namespace

CastOp cast_op(const IrType& from, const IrType& to) {
  // Comes first so that a pointer-like pair, such as two unsized arrays with different elements,
  // needs no conversion.
  if (same_llvm_type(from, to)) return CastOp::BitCast;
  bool from_int = is_integer_type(from), to_int = is_integer_type(to);
  if (from_int && to_int) {
    uint32_t a = int_bit_width(from), b = int_bit_width(to);
    // The source's sign decides how to widen: a signed 8-bit -1 stays -1 in 32 bits, while an
    // unsigned 255 stays 255. The target's sign plays no part.
    if (a < b) return is_signed_type(from) ? CastOp::SExt : CastOp::ZExt;
    if (a > b) return CastOp::Trunc;
    return CastOp::BitCast;
  }
  if (from_int && is_float_type(to)) return is_signed_type(from) ? CastOp::SIToFP : CastOp::UIToFP;
  if (is_float_type(from) && to_int) return is_signed_type(to) ? CastOp::FPToSI : CastOp::FPToUI;
  // Equal float types have already returned, so an F32 source counts as the narrower side and any
  // other source as the wider.
  if (is_float_type(from) && is_float_type(to)) return from.kind == IrTypeKind::F32 ? CastOp::FPExt : CastOp::FPTrunc;
  if (from.kind == IrTypeKind::Ptr && to_int) return CastOp::PtrToInt;
  if (from_int && to.kind == IrTypeKind::Ptr) return CastOp::IntToPtr;
  return CastOp::BitCast;
}

std::string_view cast_op_name(CastOp op) { return kCastNames[static_cast<size_t>(op)]; }

IrType held_type(const Body& body, const Place& place) {
  switch (place.kind) {
    case PlaceKind::Local: return body.local(place.local).ty;
    case PlaceKind::Field: return held_type(body, place.base());
    case PlaceKind::Index:
    case PlaceKind::Deref: {
      IrType t = held_type(body, place.base());
      // Each step strips one pointer: with a local of type Ptr(Ptr(I8)), indexing it gives
      // Ptr(I8), and a Deref of that gives I8. An array held directly yields its element for Index
      // only; a Deref leaves it unchanged.
      if (t.kind == IrTypeKind::Ptr) return t.pointee();
      if (place.kind == PlaceKind::Index && t.kind == IrTypeKind::Array) return t.elem();
      return t;
    }
  }
  VEVEZ_UNREACHABLE("unknown place kind");
}

Release choose_release(const Body& body, const Place& place) {
  // Kept for the whole call because the helpers below return pointers into it; struct names are
  // copied into the Release before it goes away.
  const IrType t = held_type(body, place);
  // True when the place holds the address of a slot, as with Ptr(Ptr(I8)), rather than the
  // object's own pointer, as with Ptr(I8).
  const bool through_slot =
      t.kind == IrTypeKind::Ptr && (t.pointee().kind == IrTypeKind::Ptr || t.pointee().kind == IrTypeKind::Array);
  std::optional<DropKind> kind;
  // Only a whole local carries a drop kind. A field or an element leaves `kind` empty and is
  // released by shape at the end.
  if (place.is_local()) kind = body.local(place.local).drop_kind;
  if (kind == DropKind::GenFree) {
    // A heap struct owns the texts and arrays of its fields: they go with it.
    const IrType& held = through_slot ? t.pointee() : t;
    if (held.kind == IrTypeKind::Ptr && is_user_struct(held.pointee())) {
      return release_of(RuntimeFn::OptRelease, through_slot, std::string(held.pointee().name));
    }
  }
  // Past this line `kind` is either ArrayFreeStructs or empty. The tests that follow run from
  // special shapes to general ones, and their order matters: an array of enum records or of struct
  // rows would otherwise end in plain ArrayFreeData, with no release chosen for its elements.
  if (kind && *kind != DropKind::ArrayFreeStructs) return release_of(release_fn(*kind), through_slot);
  if (kind && is_enum_array_slot(t)) return release_of(RuntimeFn::ArrayFreeEnums, true);
  // Each element is released in place by its box's drop.
  if (const IrType* handle = kind ? boxed_array_element(t, through_slot) : nullptr) {
    return release_of(RuntimeFn::ArrayFreeBoxed, through_slot, box_struct_name(*handle, false));
  }
  if (kind && is_nested_any_array_slot(t)) return release_of(RuntimeFn::AnyArrayFreeNested, true);
  if (const IrType* row = kind ? struct_rows_slot(t) : nullptr) {
    return release_of(RuntimeFn::ArrayFreeRows, true, std::string(row->name));
  }
  if (kind) {
    // Ptr(Ptr(Point)) gives ArrayFreeStructs with "Point" as the struct to drop; elements that are
    // runtime structs or no structs at all fall to ArrayFreeData.
    const IrType* elem = array_element_struct(t);
    if (elem && is_user_struct(*elem)) {
      return release_of(RuntimeFn::ArrayFreeStructs, through_slot, std::string(elem->name));
    }
    return release_of(RuntimeFn::ArrayFreeData, through_slot);
  }
  if (t.kind != IrTypeKind::Ptr) return Release{RuntimeFn::CFree, false, std::nullopt, true};
  // One pointer is peeled off first, so Ptr(Ptr(I8)) is judged as Ptr(I8) and gives CFree, while
  // Ptr(Ptr(Ptr(I8))) gives ArrayFreePtr.
  if (through_slot) return release_of(type_release(t.pointee()), true);
  return release_of(struct_release(t.pointee()), false);
}

void choose_forms(Body& body) {
  for (Block& b : body.blocks) {
    for (Inst& inst : b.insts) {
      if (auto* c = inst.get_if<Inst::Cast>()) {
        // A constant carries its own type; a use has to be resolved through the body's locals.
        IrType from = c->value.is_use() ? held_type(body, c->value.place()) : c->value.constant().ty;
        c->op = cast_op(from, c->ty);
      } else if (auto* d = inst.get_if<Inst::Drop>()) {
        d->release = choose_release(body, d->place);
      }
    }
  }
}

void choose_forms(Module& module) {
  for (Body& body : module.functions) choose_forms(body);
}

}  // namespace vevez::ir
