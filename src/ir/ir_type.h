#pragma once
// IrType: the types of IR values. Plain data with structural equality;
// strings are Ptr(I8). A Struct names a layout held in the module's table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ir/value_box.h"

namespace vevez::ir {

enum class IrTypeKind : uint8_t {
#define VEVEZ_IR_TYPE(Name) Name,
#include "ir/ir_type_kind.def"
};

struct IrType {
  IrTypeKind kind = IrTypeKind::Void;
  // Ptr: the target; Array: the element; Fun: the result. Absent otherwise.
  // Shared between copies: types are copied far more often than changed.
  SharedBox<IrType> inner;
  // Array: the element count of a fixed array; absent for the struct-array form.
  std::optional<uint64_t> len;
  // Struct: the layout's name.
  std::string name;
  // Fun: the parameter types.
  std::vector<IrType> params;

  IrType() = default;
  explicit IrType(IrTypeKind k) : kind(k) {}
  // Most types have no name and no parameters: those members are copied
  // only when set, which spares a string and a vector copy per type copy.
  IrType(const IrType& other) : kind(other.kind), inner(other.inner), len(other.len) {
    if (!other.name.empty()) name = other.name;
    if (!other.params.empty()) params = other.params;
  }
  IrType(IrType&&) noexcept = default;
  IrType& operator=(IrType&&) noexcept = default;
  // Copies first: `t = t.pointee()` assigns from a part of t itself, which a
  // member-wise copy would free before reading it.
  IrType& operator=(const IrType& other) {
    if (this != &other) {
      IrType copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ~IrType() = default;

  static IrType i1() { return IrType(IrTypeKind::I1); }
  static IrType i8() { return IrType(IrTypeKind::I8); }
  static IrType i16() { return IrType(IrTypeKind::I16); }
  static IrType i32() { return IrType(IrTypeKind::I32); }
  static IrType i64() { return IrType(IrTypeKind::I64); }
  static IrType i128() { return IrType(IrTypeKind::I128); }
  static IrType u8() { return IrType(IrTypeKind::U8); }
  static IrType u16() { return IrType(IrTypeKind::U16); }
  static IrType u32() { return IrType(IrTypeKind::U32); }
  static IrType u64() { return IrType(IrTypeKind::U64); }
  static IrType u128() { return IrType(IrTypeKind::U128); }
  static IrType f32() { return IrType(IrTypeKind::F32); }
  static IrType f64() { return IrType(IrTypeKind::F64); }
  static IrType void_() { return IrType(IrTypeKind::Void); }
  static IrType never() { return IrType(IrTypeKind::Never); }
  static IrType ptr(IrType target) {
    IrType t(IrTypeKind::Ptr);
    t.inner.emplace(std::move(target));
    return t;
  }
  // Built once: strings are the most common pointer type, and a copy shares
  // the target rather than allocating one (shared nodes are never written).
  static IrType str() {
    static const IrType kStr = ptr(i8());
    return kStr;
  }
  static IrType array(IrType elem, std::optional<uint64_t> len) {
    IrType t(IrTypeKind::Array);
    t.inner.emplace(std::move(elem));
    t.len = len;
    return t;
  }
  static IrType struct_(std::string name) {
    IrType t(IrTypeKind::Struct);
    t.name = std::move(name);
    return t;
  }
  static IrType fun(std::vector<IrType> params, IrType ret) {
    IrType t(IrTypeKind::Fun);
    t.params = std::move(params);
    t.inner.emplace(std::move(ret));
    return t;
  }

  bool is(IrTypeKind k) const { return kind == k; }
  // The target of a Ptr, the element of an Array, the result of a Fun.
  const IrType& pointee() const { return *inner; }
  const IrType& elem() const { return *inner; }
  const IrType& ret() const { return *inner; }

  friend bool operator==(const IrType&, const IrType&) = default;
};

}  // namespace vevez::ir
