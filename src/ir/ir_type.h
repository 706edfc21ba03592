#pragma once
// IrType: the types of IR values. Plain data with structural equality;
// strings are Ptr(I8). A Struct names a layout held in the module's table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ir/type_parts.h"
#include "ir/value_box.h"

namespace vevez::ir {

enum class IrTypeKind : uint8_t {
#define VEVEZ_IR_TYPE(Name, ...) Name,
#include "ir/ir_type_kind.def"
};
inline constexpr size_t kIrTypeKindCount = 0
#define VEVEZ_IR_TYPE(Name, ...) +1
#include "ir/ir_type_kind.def"
    ;

// The columns of ir_type_kind.def, by kind.
struct IrTypeKindInfo {
  std::string_view llvm;
  uint8_t int_bits;
  bool is_signed;
  uint8_t float_bits;
  int8_t bytes;
};
inline constexpr IrTypeKindInfo kIrTypeKinds[] = {
#define VEVEZ_IR_TYPE(Name, llvm, int_bits, is_signed, float_bits, bytes) \
  {llvm, int_bits, is_signed, float_bits, bytes},
#include "ir/ir_type_kind.def"
};
inline const IrTypeKindInfo& kind_info(IrTypeKind kind) { return kIrTypeKinds[static_cast<size_t>(kind)]; }

struct IrType {
  IrTypeKind kind = IrTypeKind::Void;
  // Ptr: the target; Array: the element; Fun: the result. Absent otherwise.
  // Shared between copies: types are copied far more often than changed.
  SharedBox<IrType> inner;
  // Array: the element count of a fixed array; absent for the struct-array form.
  std::optional<uint64_t> len;
  // Struct: the layout's name.
  TypeName name;
  // Fun: the parameter types.
  TypeList<IrType> params;

  IrType() = default;
  explicit IrType(IrTypeKind k) : kind(k) {}
  IrType(const IrType&) = default;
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
    if (target.is_plain()) return plain_ptr(target.kind);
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
  // A scalar, void or never type: a kind and nothing else.
  bool is_plain() const {
    return kind != IrTypeKind::Ptr && kind != IrTypeKind::Array && kind != IrTypeKind::Struct &&
           kind != IrTypeKind::Fun && !inner && !len && name.empty() && params.empty();
  }
  // The target of a Ptr, the element of an Array, the result of a Fun.
  const IrType& pointee() const { return *inner; }
  const IrType& elem() const { return *inner; }
  const IrType& ret() const { return *inner; }

  friend bool operator==(const IrType&, const IrType&) = default;

 private:
  // Pointers to plain types, one per kind, built once: a pointer type made
  // from them shares the target instead of allocating its own (shared nodes
  // are never written).
  static const IrType& plain_ptr(IrTypeKind target) {
    static const std::array<IrType, kIrTypeKindCount> kPtrs = [] {
      std::array<IrType, kIrTypeKindCount> ptrs;
      for (size_t k = 0; k < kIrTypeKindCount; ++k) {
        ptrs[k].kind = IrTypeKind::Ptr;
        ptrs[k].inner.emplace(IrType(static_cast<IrTypeKind>(k)));
      }
      return ptrs;
    }();
    return kPtrs[static_cast<size_t>(target)];
  }
};

}  // namespace vevez::ir
