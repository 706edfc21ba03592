/*
 * Prints types, decides which type may stand where another is wanted, and substitutes generic
 * parameters. A type is a tree whose children sit in parts_, so printing and substitution recurse
 * through it, while assignability mostly compares one level down and recurses only for Task and
 * Channel. <unknown> is accepted in most places, which keeps one reported error from causing more.
 * The large switches name the kinds one by one with no default, so a compiler that warns about
 * missing enumerators points at each switch a new kind must join.
 */
#include "semantic/types.h"

#include "support/check.h"

#include <cassert>

namespace vevez {

// The return type goes last in the parts, where fun_ret() reads it and fun_params() leaves it out;
// even a function without parameters therefore has one part.
Type Type::fun(std::vector<Type> params, Type ret) {
  params.push_back(std::move(ret));
  return Type(Fun, std::move(params));
}

std::string Type::display() const {
  std::string out;
  display_to(out);
  return out;
}

// Nested types append to the same string, so no temporary is built per level: an array of int
// writes "int", then "[]".
void Type::display_to(std::string& out) const {
  switch (kind_) {
    case I8: out += "i8"; return;
    case I16: out += "i16"; return;
    case Int: out += "int"; return;
    case Long: out += "long"; return;
    case I128: out += "i128"; return;
    case Isize: out += "isize"; return;
    case Byte: out += "byte"; return;
    case Short: out += "short"; return;
    case Uint: out += "uint"; return;
    case Ulong: out += "ulong"; return;
    case U128: out += "u128"; return;
    case Usize: out += "usize"; return;
    case Float: out += "float"; return;
    case Double: out += "double"; return;
    case Bool: out += "bool"; return;
    case Char: out += "char"; return;
    case String: out += "string"; return;
    case Void: out += "void"; return;
    case Any: out += "any"; return;
    case Optional:
      inner().display_to(out);
      out += '?';
      return;
    case Array:
      inner().display_to(out);
      out += "[]";
      return;
    case Map:
      out += "map<";
      key().display_to(out);
      out += ", ";
      value().display_to(out);
      out += '>';
      return;
    case Ptr:
      out += "ptr<";
      inner().display_to(out);
      out += '>';
      return;
    case Flux:
      out += "flux ";
      inner().display_to(out);
      return;
    case Fun: {
      out += "fun(";
      bool first = true;
      for (const Type& p : fun_params()) {
        if (!first) out += ", ";
        first = false;
        p.display_to(out);
      }
      out += "): ";
      fun_ret().display_to(out);
      return;
    }
    case Result:
      out += "Result<";
      ok().display_to(out);
      out += ", ";
      error().display_to(out);
      out += '>';
      return;
    case Named:
    case Param: out += name_; return;
    case Task:
      out += "Task<";
      inner().display_to(out);
      out += '>';
      return;
    case Channel:
      out += "Channel<";
      inner().display_to(out);
      out += '>';
      return;
    case Json: out += "Json"; return;
    case Process: out += "Process"; return;
    case Unknown: out += "<unknown>"; return;
  }
}

bool is_any_compatible(const Type& t) {
  // Of the arrays only byte[] passes; int[] does not.
  return t.is_value() || t.is(Type::Any) || t.is_unknown() || (t.is(Type::Array) && t.inner().is(Type::Byte));
}

namespace {

// The rule shared by maps and results: each side equal, or <unknown> on either.
bool loose_equal(const Type& a, const Type& b) { return a == b || a.is_unknown() || b.is_unknown(); }

}  // namespace

// The relation has a direction: double accepts int, but int does not accept double. Equal types
// are settled first, so the cases below deal only with types that differ.
bool Type::is_assignable(const Type& expected, const Type& found) {
  if (expected == found) return true;
  const bool found_unknown = found.is_unknown();
  switch (expected.kind_) {
    case Any: return is_any_compatible(found);
    case Array: {
      if (!found.is(Array)) return found_unknown;
      const Type& e = expected.inner();
      const Type& f = found.inner();
      // any[] takes int[] and byte[][], since int and byte[] fit an any, but not int[][].
      if (e.is(Any) && is_any_compatible(f)) return true;
      // Integer elements mix whatever their width or sign, so int[] takes byte[]. Other elements
      // do not widen: float[] refuses int[] although float accepts int.
      return f.is_unknown() || (e.is_integer() && f.is_integer());
    }
    case Map: {
      if (!found.is(Map)) return found_unknown;
      // map<string, any> takes map<string, int>. The keys must still be equal or the found key
      // <unknown>; otherwise the looser test below decides.
      if (expected.value().is(Any) && is_any_compatible(found.value())) {
        if (expected.key() == found.key() || found.key().is_unknown()) return true;
      }
      return loose_equal(expected.key(), found.key()) && loose_equal(expected.value(), found.value());
    }
    case I8:
    case I16:
    case Int:
    case Long:
    case I128:
    case Isize:
    case Byte:
    case Short:
    case Uint:
    case Ulong:
    case U128:
    // Neither width nor sign is compared here: i8 accepts u128.
    case Usize: return found.is_integer() || found_unknown;
    case Float:
    case Double: return found.is_numeric() || found_unknown;
    case Bool:
    case Char:
    case String:
    case Void:
    case Flux:
    case Named:
    case Json:
    case Process: return found_unknown;
    // The bare inner type is accepted by exact equality, not by assignability: int? takes int but
    // not byte.
    case Optional: return expected.inner() == found;
    case Ptr: {
      const Type& t = expected.inner();
      // An array passes as a pointer to its element, so int[] fits ptr<int>, and ptr<void> takes
      // an array of whatever element.
      if (found.is(Array)) return t == found.inner() || t.is(Void);
      // Equal pointers have already returned true, so only a void pointee on one side is left to
      // allow.
      if (found.is(Ptr)) return t.is(Void) || found.inner().is(Void);
      if (found.is(Task)) return t.is(Void);
      return found_unknown;
    }
    case Fun: {
      if (!found.is(Fun)) return found_unknown;
      // With equal part counts, each index pairs parameter with parameter and return type with
      // return type.
      if (expected.parts_.size() != found.parts_.size()) return false;
      for (size_t i = 0; i < expected.parts_.size(); ++i) {
        if (!loose_equal(expected.parts_[i], found.parts_[i])) return false;
      }
      return true;  // the return type is the last part, compared the same way
    }
    case Result:
      if (!found.is(Result)) return found_unknown;
      return loose_equal(expected.ok(), found.ok()) && loose_equal(expected.error(), found.error());
    case Param: return found.is(Param) ? expected.name_ == found.name_ : found_unknown;
    case Task:
    case Channel:
      if (found.kind_ != expected.kind_) return found_unknown;
      // The full rule applies inside, so Channel<int> accepts Channel<byte>, unlike Map and
      // Result, whose parts must be equal or <unknown>.
      return is_assignable(expected.inner(), found.inner());
    case Unknown: return true;
  }
  VEVEZ_UNREACHABLE("a type kind outside the list");
}

// T is the expected side and each element the found side. The <unknown> test is needed because
// is_assignable can refuse one, as it does for int?. An empty span gives false.
bool has_unassignable(std::span<const Type> types, const Type& t) {
  for (const Type& e : types) {
    if (!Type::is_assignable(t, e) && !e.is_unknown()) return true;
  }
  return false;
}

// Callers must pass an integer kind: others trip the assert, or yield 0 where asserts are
// disabled.
uint32_t int_bit_width(const Type& t) {
  switch (t.kind()) {
    case Type::I8:
    case Type::Byte: return 8;
    case Type::I16:
    case Type::Short: return 16;
    case Type::Int:
    case Type::Uint: return 32;
    case Type::Long:
    case Type::Ulong:
    case Type::Isize:
    case Type::Usize: return 64;
    case Type::I128:
    case Type::U128: return 128;
    case Type::Float:
    case Type::Double:
    case Type::Bool:
    case Type::Char:
    case Type::String:
    case Type::Void:
    case Type::Any:
    case Type::Optional:
    case Type::Array:
    case Type::Map:
    case Type::Ptr:
    case Type::Flux:
    case Type::Fun:
    case Type::Result:
    case Type::Named:
    case Type::Param:
    case Type::Task:
    case Type::Channel:
    case Type::Json:
    case Type::Process:
    case Type::Unknown: break;
  }
  assert(false && "int_bit_width of a type that is not an integer");
  return 0;
}

// Builds a new tree from the substituted children. A bound type is inserted as it stands and not
// searched again: with T bound to U[] and U to int, T becomes U[], not int[]. A parameter without
// a binding stays itself.
Type substitute_type(const Type& t, const Bindings& bindings) {
  switch (t.kind()) {
    case Type::Optional: return Type::optional(substitute_type(t.inner(), bindings));
    case Type::Array: return Type::array(substitute_type(t.inner(), bindings));
    case Type::Map: return Type::map(substitute_type(t.key(), bindings), substitute_type(t.value(), bindings));
    case Type::Ptr: return Type::ptr(substitute_type(t.inner(), bindings));
    case Type::Flux: return Type::flux(substitute_type(t.inner(), bindings));
    case Type::Fun: {
      std::vector<Type> params;
      params.reserve(t.fun_params().size());
      for (const Type& p : t.fun_params()) params.push_back(substitute_type(p, bindings));
      return Type::fun(std::move(params), substitute_type(t.fun_ret(), bindings));
    }
    case Type::Result: return Type::result(substitute_type(t.ok(), bindings), substitute_type(t.error(), bindings));
    case Type::Param:
      if (const Type* bound = bindings.find(t.name())) return *bound;
      return t;
    case Type::I8:
    case Type::I16:
    case Type::Int:
    case Type::Long:
    case Type::I128:
    case Type::Isize:
    case Type::Byte:
    case Type::Short:
    case Type::Uint:
    case Type::Ulong:
    case Type::U128:
    case Type::Usize:
    case Type::Float:
    case Type::Double:
    case Type::Bool:
    case Type::Char:
    case Type::String:
    case Type::Void:
    case Type::Any:
    case Type::Named:
    case Type::Task:
    case Type::Channel:
    case Type::Json:
    case Type::Process:
    case Type::Unknown: return t;
  }
  VEVEZ_UNREACHABLE("a type kind outside the list");
}

}  // namespace vevez
