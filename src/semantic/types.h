#pragma once
// The checker's model of a value's type. The lowering converts annotations into
// the same record, so the variant order, the payloads and the printed forms are
// shared with it: rules elsewhere speak of ranges of kinds ("integers are 0..11").

#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/ordered_map.h"

namespace vevez {

class Type {
 public:
  // The position is the variant's number.
  enum Kind : uint8_t {
    // Integers: six signed, then six unsigned.
    I8,
    I16,
    Int,
    Long,
    I128,
    Isize,
    Byte,
    Short,
    Uint,
    Ulong,
    U128,
    Usize,
    Float,
    Double,
    Bool,
    Char,
    String,
    Void,
    Any,
    Optional,  // inner
    Array,     // element
    Map,       // key, value
    Ptr,       // pointee
    Flux,      // value
    Fun,       // parameters..., return type (last)
    Result,    // ok, error
    Named,     // name: a struct, an enum, a generic instance name, anything else
    Param,     // name of a generic type parameter
    Task,      // result
    Channel,   // element
    Json,
    Process,
    Unknown,  // undetermined: an error already reported, `null`, `auto`
  };
  static constexpr int kKindCount = Unknown + 1;

  // Payload-free kinds convert implicitly: `Type t = Type::Int;`. Kinds with
  // inner types are built by the factories below.
  Type(Kind kind = Unknown) : kind_(kind) {  // NOLINT(google-explicit-constructor)
    assert(!holds_parts(kind) && "a Type with inner types needs its factory");
  }

  // Most types are bare kinds, copied by the checker for nearly every
  // expression: their copies skip the empty name and parts.
  Type(const Type& other) : kind_(other.kind_) {
    if (!other.name_.empty()) name_ = other.name_;
    if (!other.parts_.empty()) parts_ = other.parts_;
  }
  Type(Type&&) noexcept = default;
  Type& operator=(const Type& other) {
    if (this != &other) {
      kind_ = other.kind_;
      name_ = other.name_;
      parts_ = other.parts_;
    }
    return *this;
  }
  Type& operator=(Type&&) noexcept = default;

  static Type optional(Type inner) { return Type(Optional, std::move(inner)); }
  static Type array(Type element) { return Type(Array, std::move(element)); }
  static Type map(Type key, Type value) { return Type(Map, std::move(key), std::move(value)); }
  static Type ptr(Type pointee) { return Type(Ptr, std::move(pointee)); }
  static Type flux(Type value) { return Type(Flux, std::move(value)); }
  static Type fun(std::vector<Type> params, Type ret);
  static Type result(Type ok, Type error) { return Type(Result, std::move(ok), std::move(error)); }
  static Type named(std::string name) { return Type(Named, std::move(name)); }
  static Type param(std::string name) { return Type(Param, std::move(name)); }
  static Type task(Type value) { return Type(Task, std::move(value)); }
  static Type channel(Type element) { return Type(Channel, std::move(element)); }

  Kind kind() const noexcept { return kind_; }
  bool is(Kind k) const noexcept { return kind_ == k; }

  // Optional, Array, Ptr, Flux, Task, Channel: the one inner type.
  const Type& inner() const { return parts_[0]; }
  // Map.
  const Type& key() const { return parts_[0]; }
  const Type& value() const { return parts_[1]; }
  // Result.
  const Type& ok() const { return parts_[0]; }
  const Type& error() const { return parts_[1]; }
  // Fun.
  std::span<const Type> fun_params() const { return {parts_.data(), parts_.size() - 1}; }
  const Type& fun_ret() const { return parts_.back(); }
  // Named and Param.
  const std::string& name() const { return name_; }
  // Every inner type in order: what the accessors above read.
  std::span<const Type> parts() const { return parts_; }

  // Positions 0..11.
  bool is_integer() const noexcept { return kind_ <= Usize; }
  // Positions 0..13.
  bool is_numeric() const noexcept { return kind_ <= Double; }
  // Positions 0..15: numeric, bool and char.
  bool is_scalar() const noexcept { return kind_ <= Char; }
  // Positions 0..16: scalar and string.
  bool is_value() const noexcept { return kind_ <= String; }
  bool is_unknown() const noexcept { return kind_ == Unknown; }

  // The printed form used in messages: "int[]?", "map<string, int[]>", "fun(): void".
  std::string display() const;
  void display_to(std::string& out) const;

  // Structural equality; Named and Param never equal each other.
  friend bool operator==(const Type& a, const Type& b) {
    return a.kind_ == b.kind_ && a.name_ == b.name_ && a.parts_ == b.parts_;
  }

  // Whether a value of type `found` may go where `expected` is wanted.
  static bool is_assignable(const Type& expected, const Type& found);

 private:
  Type(Kind kind, std::vector<Type> parts) : kind_(kind), parts_(std::move(parts)) {}
  // The inner types are moved in: a braced list would copy each whole subtree,
  // which makes building a type quadratic in its depth.
  Type(Kind kind, Type inner) : kind_(kind) {
    parts_.reserve(1);
    parts_.push_back(std::move(inner));
  }
  Type(Kind kind, Type first, Type second) : kind_(kind) {
    parts_.reserve(2);
    parts_.push_back(std::move(first));
    parts_.push_back(std::move(second));
  }
  Type(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  static constexpr bool holds_parts(Kind k) {
    return k == Optional || k == Array || k == Map || k == Ptr || k == Flux || k == Fun || k == Result || k == Task ||
           k == Channel;
  }

  Kind kind_;
  std::string name_;
  std::vector<Type> parts_;
};

// Generic parameter name to its bound type, in binding order.
using Bindings = OrderedMap<Type>;

// True when some element E of `types` is not <unknown> and T does not accept it.
bool has_unassignable(std::span<const Type> types, const Type& t);

// Width in bits of an integer type (isize and usize count 64).
uint32_t int_bit_width(const Type& t);

// The types an any-value can hold: value types, any, <unknown> and byte[].
bool is_any_compatible(const Type& t);

// Replaces bound generic parameters, rebuilding optional, array, map, pointer,
// flux, function and Result types; Task and Channel are copied unchanged.
Type substitute_type(const Type& t, const Bindings& bindings);

}  // namespace vevez
