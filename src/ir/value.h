#pragma once
// Constants, places and operands: what instructions read and write.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ir/ids.h"
#include "ir/ir_type.h"
#include "ir/value_box.h"

namespace vevez::ir {

using Int128 = __int128;

enum class ConstKind : uint8_t {
#define VEVEZ_IR_CONST(Name) Name,
#include "ir/const_kind.def"
};

// One record for every constant kind; each kind reads only its own field:
// Int int_value, Float float_value, Bool bool_value, Char char_value,
// Str/FunPtr/SizeOf/GlobalPtr text; Null and Undef none.
struct Const {
  // Widest first, so the record has no padding.
  std::string text;
  Int128 int_value = 0;
  double float_value = 0;
  uint32_t char_value = 0;
  ConstKind kind = ConstKind::Undef;
  bool bool_value = false;

  static Const int_(Int128 v) {
    Const c;
    c.kind = ConstKind::Int;
    c.int_value = v;
    return c;
  }
  static Const float_(double v) {
    Const c;
    c.kind = ConstKind::Float;
    c.float_value = v;
    return c;
  }
  static Const bool_(bool v) {
    Const c;
    c.kind = ConstKind::Bool;
    c.bool_value = v;
    return c;
  }
  static Const char_(uint32_t v) {
    Const c;
    c.kind = ConstKind::Char;
    c.char_value = v;
    return c;
  }
  static Const str(std::string text) { return with_text(ConstKind::Str, std::move(text)); }
  static Const null() { return of_kind(ConstKind::Null); }
  static Const fun_ptr(std::string name) { return with_text(ConstKind::FunPtr, std::move(name)); }
  // The address of a runtime function of the table (ir/runtime_fns.h).
  static Const fun_ptr(RuntimeFn fn);
  static Const size_of(std::string name) { return with_text(ConstKind::SizeOf, std::move(name)); }
  static Const global_ptr(std::string name) { return with_text(ConstKind::GlobalPtr, std::move(name)); }
  static Const undef() { return of_kind(ConstKind::Undef); }

  friend bool operator==(const Const&, const Const&) = default;

 private:
  static Const of_kind(ConstKind k) {
    Const c;
    c.kind = k;
    return c;
  }
  static Const with_text(ConstKind k, std::string text) {
    Const c;
    c.kind = k;
    c.text = std::move(text);
    return c;
  }
};

enum class PlaceKind : uint8_t {
#define VEVEZ_IR_PLACE(Name) Name,
#include "ir/place_kind.def"
};

// Local(local); Field(inner, field); Index(inner, local = the index's local);
// Deref(inner).
struct Place {
  PlaceKind kind = PlaceKind::Local;
  LocalId local;
  uint32_t field = 0;
  SharedBox<Place> inner;

  Place() = default;
  Place(const Place&) = default;
  Place(Place&&) noexcept = default;
  Place& operator=(Place&&) noexcept = default;
  // Copies first: `p = p.base()` assigns from a part of p itself.
  Place& operator=(const Place& other) {
    if (this != &other) {
      Place copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ~Place() = default;

  static Place of(LocalId id) {
    Place p;
    p.local = id;
    return p;
  }
  static Place field_of(Place base, uint32_t field) {
    Place p;
    p.kind = PlaceKind::Field;
    p.field = field;
    p.inner.emplace(std::move(base));
    return p;
  }
  static Place index_of(Place base, LocalId index) {
    Place p;
    p.kind = PlaceKind::Index;
    p.local = index;
    p.inner.emplace(std::move(base));
    return p;
  }
  static Place deref(Place base) {
    Place p;
    p.kind = PlaceKind::Deref;
    p.inner.emplace(std::move(base));
    return p;
  }

  bool is_local() const { return kind == PlaceKind::Local; }
  const Place& base() const { return *inner; }
  // The local at the root of the place (the local itself for Local).
  LocalId root() const {
    const Place* p = this;
    while (p->kind != PlaceKind::Local) p = &p->base();
    return p->local;
  }

  friend bool operator==(const Place&, const Place&) = default;
};

// A constant together with its type.
struct TypedConst {
  Const value;
  IrType ty;
  friend bool operator==(const TypedConst&, const TypedConst&) = default;
};

// Use(place): the value held in the place; Const(value, type). A constant
// lives out of line, shared by the operand's copies: it is several times the
// size of a place, and operands are copied often.
struct Operand {
  std::variant<Place, SharedBox<TypedConst>> data;

  static Operand use(Place p) { return Operand{std::move(p)}; }
  static Operand use(LocalId id) { return Operand{Place::of(id)}; }
  static Operand constant(Const c, IrType ty) {
    SharedBox<TypedConst> box;
    box.emplace(TypedConst{std::move(c), std::move(ty)});
    return Operand{std::move(box)};
  }

  bool is_use() const { return data.index() == 0; }
  bool is_const() const { return data.index() == 1; }
  const Place& place() const { return std::get<0>(data); }
  Place& place() { return std::get<0>(data); }
  const TypedConst& constant() const { return *std::get<1>(data); }
  TypedConst& constant() { return std::get<1>(data).writable(); }

  friend bool operator==(const Operand&, const Operand&) = default;
};

}  // namespace vevez::ir
