#pragma once
// Instructions and terminators. Each record's fields are in their fixed order,
// which is also the order of the dump text.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ir/ids.h"
#include "ir/ir_type.h"
#include "ir/value.h"

namespace vevez::ir {

enum class IrBinOp : uint8_t {
#define VEVEZ_IR_BINOP(Name) Name,
#include "ir/binop.def"
};

enum class IrUnOp : uint8_t {
#define VEVEZ_IR_UNOP(Name) Name,
#include "ir/unop.def"
};

// Eq to Or give I1.
inline bool is_comparison(IrBinOp op) { return op >= IrBinOp::Eq && op <= IrBinOp::Or; }

// The conversion a Cast makes, chosen from its operand's and result's types
// before printing (ir/forms.h).
enum class CastOp : uint8_t {
#define VEVEZ_IR_CAST(Name, llvm) Name,
#include "ir/cast_op.def"
};

// How a Drop releases its value, chosen before printing from the local's drop
// kind and the type the place holds (ir/forms.h).
struct Release {
  RuntimeFn fn;
  // The place holds the address of the value (a variable's slot): the value
  // is read from it first.
  bool through_slot = false;
  // The struct whose generated drop function the call passes after the value.
  std::optional<std::string> struct_drop;
  // Nothing to release: a value that holds no pointer.
  bool none = false;

  friend bool operator==(const Release&, const Release&) = default;
};

enum class InstKind : uint8_t {
#define VEVEZ_IR_INST(Name, ...) Name,
#include "ir/inst_kind.def"
};

// The columns of inst_kind.def, by kind.
struct InstKindInfo {
  bool pure;
  bool may_free;
};
inline constexpr InstKindInfo kInstKinds[] = {
#define VEVEZ_IR_INST(Name, pure, may_free) {pure, may_free},
#include "ir/inst_kind.def"
};
inline bool is_pure(InstKind kind) { return kInstKinds[static_cast<size_t>(kind)].pure; }
inline bool may_free(InstKind kind) { return kInstKinds[static_cast<size_t>(kind)].may_free; }

struct Inst {
  // dest takes value.
  struct Assign {
    Place dest;
    Operand value;
  };
  // Inline assembly in LLVM form; dest is absent when ret_ty is Void.
  struct InlineAsm {
    std::optional<Place> dest;
    SharedText template_text;  // dumped as `template`
    SharedText constraints;
    std::vector<Operand> args;
    IrType ret_ty;
  };
  struct BinOp {
    Place dest;
    IrBinOp op;
    Operand lhs;
    Operand rhs;
  };
  struct UnaryOp {
    Place dest;
    IrUnOp op;
    Operand operand;
  };
  // A direct call of the named function; dest absent for a discarded result.
  struct Call {
    std::optional<Place> dest;
    SharedText callee;
    std::vector<Operand> args;
    IrType ret_ty;
  };
  // A call through the function value held in callee.
  struct CallIndirect {
    std::optional<Place> dest;
    Place callee;
    std::vector<Operand> args;
    IrType ret_ty;
  };
  // A new heap object with a generation header; its address goes to dest.
  struct Alloc {
    Place dest;
    IrType ty;
  };
  // Frame storage; a struct is zero-filled behind a generation header.
  struct StackAlloc {
    Place dest;
    IrType ty;
  };
  struct Store {
    Place dest_ptr;
    Operand value;
  };
  struct Load {
    Place dest;
    Place src_ptr;
    IrType ty;
  };
  // Address of element index of an elem_ty array at base.
  struct Gep {
    Place dest;
    Place base;
    Operand index;
    IrType elem_ty;
  };
  // Address of field field_idx of the struct base points to.
  struct GepField {
    Place dest;
    Place base;
    SharedText struct_name;
    uint32_t field_idx = 0;
    IrType field_ty;
  };
  struct Cast {
    Place dest;
    Operand value;
    IrType ty;
    // Absent until the forms are chosen before printing.
    std::optional<CastOp> op = std::nullopt;
  };
  struct Phi {
    Place dest;
    IrType ty;
    std::vector<std::pair<BlockId, Operand>> incomings;
  };
  // A copy that transfers ownership.
  struct Move {
    Place dest;
    Place src;
  };
  // Releases the value by its local's drop kind.
  struct Drop {
    Place place;
    // Absent until the forms are chosen before printing.
    std::optional<Release> release = std::nullopt;
  };
  // Checks that ptr's object still has the generation saved in saw_slot.
  struct GenCheck {
    LocalId saw_slot;
    LocalId ref_slot;
    Operand ptr;
    std::string var;
  };
  // Saves ptr's current generation in saw_slot.
  struct GenCapture {
    LocalId saw_slot;
    LocalId ref_slot;
    Operand ptr;
  };
  struct Nop {};

  // In kind order; the static_asserts below hold it to inst_kind.def.
  using Variant = std::variant<Assign, InlineAsm, BinOp, UnaryOp, Call, CallIndirect, Alloc, StackAlloc, Store, Load,
                               Gep, GepField, Cast, Phi, Move, Drop, GenCheck, GenCapture, Nop>;

  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Inst>)
  Inst(T&& record) : data(std::forward<T>(record)) {}  // NOLINT(google-explicit-constructor)

  InstKind kind() const { return static_cast<InstKind>(data.index()); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(data);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(data);
  }
  template <class T>
  T& as() {
    return std::get<T>(data);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&data);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&data);
  }

  // The place the instruction defines, when it has one.
  const Place* dest() const;

  Variant data;
};

static_assert(std::variant_size_v<Inst::Variant> == 0
#define VEVEZ_IR_INST(Name, ...) +1
#include "ir/inst_kind.def"
);
#define VEVEZ_IR_INST(Name, ...) \
  static_assert(std::is_same_v<std::variant_alternative_t<size_t(InstKind::Name), Inst::Variant>, Inst::Name>);
#include "ir/inst_kind.def"

enum class TerminatorKind : uint8_t {
#define VEVEZ_IR_TERMINATOR(Name) Name,
#include "ir/terminator_kind.def"
};

struct Terminator {
  struct Return {
    std::optional<Operand> value;
  };
  struct Jump {
    BlockId target;
  };
  struct Branch {
    Operand cond;
    BlockId then_bb;
    BlockId else_bb;
  };
  struct Switch {
    Operand value;
    std::vector<std::pair<Int128, BlockId>> cases;
    BlockId default_bb;  // dumped as `default`
  };
  struct TailCall {
    std::string callee;
    std::vector<Operand> args;
  };
  // Also the state of a block not terminated yet: such a block is open.
  struct Unreachable {};

  // In kind order; the static_asserts below hold it to terminator_kind.def.
  using Variant = std::variant<Return, Jump, Branch, Switch, TailCall, Unreachable>;

  Terminator() : data(Unreachable{}) {}
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Terminator>)
  Terminator(T&& record) : data(std::forward<T>(record)) {}  // NOLINT(google-explicit-constructor)

  TerminatorKind kind() const { return static_cast<TerminatorKind>(data.index()); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(data);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(data);
  }
  template <class T>
  T& as() {
    return std::get<T>(data);
  }
  bool is_open() const { return is<Unreachable>(); }

  // Targets in order, duplicates kept: a branch with equal targets lists its
  // block twice, a switch one entry per case, then its default.
  std::vector<BlockId> successors() const;
  // The same targets, in the same order, handed to f one by one: no list.
  template <class F>
  void for_each_successor(F&& f) const {
    if (const Jump* j = std::get_if<Jump>(&data)) {
      f(j->target);
    } else if (const Branch* b = std::get_if<Branch>(&data)) {
      f(b->then_bb);
      f(b->else_bb);
    } else if (const Switch* s = std::get_if<Switch>(&data)) {
      for (const auto& c : s->cases) f(c.second);
      f(s->default_bb);
    }
  }

  Variant data;
};

static_assert(std::variant_size_v<Terminator::Variant> == 0
#define VEVEZ_IR_TERMINATOR(Name) +1
#include "ir/terminator_kind.def"
);
#define VEVEZ_IR_TERMINATOR(Name)                                                                             \
  static_assert(std::is_same_v<std::variant_alternative_t<size_t(TerminatorKind::Name), Terminator::Variant>, \
                               Terminator::Name>);
#include "ir/terminator_kind.def"

}  // namespace vevez::ir
