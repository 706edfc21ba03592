#pragma once
// What a check found out about a program, for the stages after it: the type
// of every expression it checked, what each name and call stands for, and
// the declarations with their types resolved. The lowering reads these
// instead of working types out again.
//
// The record of an expression sits in the expression itself (Expr::fact),
// and that of a written type in the type (TypeExpr::fact); these facts
// decode them. Each word belongs to the latest check of its tree:
// a program checked twice is read with the facts of the second check. The
// expressions of imported modules that a check looks at for the importer
// (their exported functions' defaults) are not recorded.

#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <vector>

#include "parser/ast.h"
#include "semantic/declarations.h"
#include "semantic/types.h"
#include "support/ordered_map.h"

namespace vevez {

// A type of a TypeTable; equal types have equal ids. The payload-free kinds
// are their own ids: TypeId{Type::Int} is int in every table.
struct TypeId {
  uint32_t index = Type::Unknown;
  friend bool operator==(TypeId, TypeId) = default;
};

// Every distinct type a check met, each stored once.
class TypeTable {
 public:
  TypeTable();
  TypeId intern(const Type& t) {
    if (t.parts().empty() && t.name().empty()) return TypeId{t.kind()};
    return intern_compound(t);
  }
  // Valid as long as the table.
  const Type& operator[](TypeId id) const { return types_[id.index]; }
  size_t size() const { return types_.size(); }

 private:
  TypeId intern_compound(const Type& t);
  void grow();

  std::deque<Type> types_;  // a deque: references stay valid as it grows
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> slots_;  // open addressing over types_, kEmpty where free
};

// What a plain name stands for where it is used.
enum class NameReferent : uint8_t {
  Unresolved,  // not checked, or reported as undefined
  Local,       // a variable, parameter or pattern binding of the body
  Module,      // a module variable, the program's own or an imported one
  Function,    // a function (or builtin) used as a value
};

// Whom a call calls.
enum class Callee : uint8_t {
  Unresolved,     // an error was reported, or a member nobody knows
  Function,       // a function, external function or builtin by name (decl: its signature)
  Shortcut,       // push, pop, Ok or Err, typed from their arguments
  Generic,        // an instance of a generic function (decl: its signature; bindings)
  Method,         // a method of a struct (decl: the struct; bindings of a generic struct's instance)
  FieldFunction,  // a function-typed field of a struct called like a method (decl: the struct)
  Member,         // a method of a built-in type: string, array, map, Json, Process, Channel
  Value,          // a value of function type: a variable or any other expression
  Variant,        // an enum variant with its payload (decl: the enum)
  Intrinsic,      // a model intrinsic with its type argument (bindings: that type)
};

struct CallFact {
  static constexpr uint32_t kNone = UINT32_MAX;
  TypeId type;
  Callee callee = Callee::Unresolved;
  // The position of the declaration: in structs() or enums(), or the
  // function's as function_at reads it.
  uint32_t decl = kNone;
  // Where the bound types begin in the binding list, one per type parameter
  // of the declaration in its order (<unknown> for one left unbound).
  uint32_t bindings = kNone;
  uint32_t binding_count = 0;
  // An `Ok` call typed by its place rather than by its argument alone.
  bool placed = false;
};

class CheckFacts {
 public:
  // The type the checker gave the expression; <unknown> for an expression it
  // did not look at (an argument past a callee's parameters, a type argument list).
  const Type& type_of(const Expr& e) const { return types_[type_id_of(e)]; }
  TypeId type_id_of(const Expr& e) const;
  // The type a written type resolved to; none for one no check resolved
  // (a type the lowering made up, or one in code no check reached).
  const Type* resolution_of(const TypeExpr& te) const {
    return te.fact == 0 || te.fact - 1 >= types_.size() ? nullptr : &types_[TypeId{te.fact - 1}];
  }
  // The type an array or map literal takes from where it stands (a declared
  // variable, parameter, field, element, return or assignment target; its
  // type_of too), and the Result type an `Ok` call makes there; null for any
  // other expression and where the place says nothing.
  const Type* placed_type_of(const Expr& e) const;
  // For an identifier; Unresolved for any other expression.
  NameReferent referent_of(const Expr& e) const;
  // For a call; null for any other expression and for a call not checked.
  const CallFact* call_of(const Expr& e) const;
  std::span<const TypeId> bindings(const CallFact& call) const;
  // The signature a call calls: a function's (a builtin's, an external or a
  // generic one's too) or a struct method's; null for every other callee.
  const FunSig* callee_of(const Expr& call) const;
  // For code the lowering generates in place of checked code: a local name
  // read as the value of original, typed like it; a call resolved like
  // original, a call of this check.
  void mirror_as_local(const Expr& name, const Expr& original) const;
  void mirror_call(const Expr& call, const Expr& original) const;

  const TypeTable& types() const { return types_; }
  // The declarations as the checker resolved them: every function and
  // external function (the program's and its imports' exported ones),
  // struct with its fields and methods, enum, and module variable. The
  // builtins are builtin_functions(), shared by every check.
  const OrderedMap<FunSig>& functions() const { return functions_; }
  // A function of functions(), else a builtin of that name; null when none.
  const FunSig* function(std::string_view name) const;
  // The function at a call's declaration position.
  const FunSig& function_at(uint32_t decl) const;
  const OrderedMap<StructInfo>& structs() const { return structs_; }
  const OrderedMap<EnumInfo>& enums() const { return enums_; }
  const OrderedMap<Symbol>& module_vars() const { return module_vars_; }

  // ---- written by the checker ----
  TypeId intern(const Type& t) { return types_.intern(t); }
  void record_type(const Expr& e, const Type& t) { e.fact = intern(t).index + 1; }
  void record_resolution(const TypeExpr& te, const Type& t) { te.fact = intern(t).index + 1; }
  // For an array or map literal, or an `Ok` call, already recorded.
  void record_placed_type(const Expr& e, const Type& t);
  void record_name(const Expr& ident, const Type& t, NameReferent referent);
  void record_call(const Expr& call, CallFact fact, std::span<const Type> bindings = {});
  // The context's tables, taken once the check is done.
  void take_declarations(OrderedMap<FunSig> functions, OrderedMap<StructInfo> structs, OrderedMap<EnumInfo> enums,
                         OrderedMap<Symbol> module_vars);

 private:
  TypeTable types_;
  std::vector<CallFact> calls_;
  std::vector<TypeId> binding_list_;
  OrderedMap<FunSig> functions_;
  OrderedMap<StructInfo> structs_;
  OrderedMap<EnumInfo> enums_;
  OrderedMap<Symbol> module_vars_;
};

}  // namespace vevez
