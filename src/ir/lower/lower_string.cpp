// String methods and their free forms. Strings are NUL-terminated bytes;
// lengths, offsets and substring bounds count bytes, and substring clamps
// both bounds to the text.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

// Lowers string methods and their free forms to runtime calls, driven by two tables. A free form
// lowers its first argument as the receiver and passes the rest to the method path, which finds a
// row by name and argument count, lowers the arguments in order and emits one call into a new
// temp. The row's result kind picks the temp's type and how it is dropped. An empty optional means
// that no row or form applied.
struct StringMethod {
  const char* name;
  size_t args;
  RuntimeFn callee;
  enum class Ret : uint8_t { I64, Bool, Str, StrArray } ret;
};

// Name and count must both match a row. A row with two arguments and a Str result also has both
// arguments coerced to i32, which here applies to substring alone.
const StringMethod kStringMethods[] = {
    {"len", 0, RuntimeFn::CStrlen, StringMethod::Ret::I64},
    {"length", 0, RuntimeFn::CStrlen, StringMethod::Ret::I64},
    {"trim", 0, RuntimeFn::StrTrim, StringMethod::Ret::Str},
    {"split", 1, RuntimeFn::StrSplit, StringMethod::Ret::StrArray},
    {"concat", 1, RuntimeFn::StrConcat, StringMethod::Ret::Str},
    {"index_of", 1, RuntimeFn::StrIndexOf, StringMethod::Ret::I64},
    {"contains", 1, RuntimeFn::StrContains, StringMethod::Ret::Bool},
    {"starts_with", 1, RuntimeFn::StrStartsWith, StringMethod::Ret::Bool},
    {"ends_with", 1, RuntimeFn::StrEndsWith, StringMethod::Ret::Bool},
    {"substring", 2, RuntimeFn::StrSubstring, StringMethod::Ret::Str},
};

// Free forms: the string is the first of `args` arguments.
const std::pair<const char*, size_t> kFreeForms[] = {
    {"trim", 1}, {"split", 2}, {"contains", 2}, {"index_of", 2}, {"starts_with", 2}, {"ends_with", 2}, {"substring", 3},
};

}  // namespace

// The receiver's type is not checked here, so the caller must pass a string. Nothing is emitted
// until a row matches.
std::optional<Operand> FnLowerer::lower_string_method(const std::string& name, Operand recv,
                                                      std::span<const Expr> args) {
  for (const StringMethod& m : kStringMethods) {
    if (name != m.name || args.size() != m.args) continue;
    std::vector<Operand> values{std::move(recv)};
    for (const Expr& a : args) {
      Operand v = lower_sub(a);
      // The substring bounds are the prelude's 32-bit parameters.
      if (m.ret == StringMethod::Ret::Str && m.args == 2) v = coerce_to(std::move(v), IrType::i32());
      values.push_back(std::move(v));
    }
    switch (m.ret) {
      case StringMethod::Ret::I64: {
        LocalId d = new_temp(IrType::i64());
        push(Inst::Call{Place::of(d), m.callee, std::move(values), IrType::i64()});
        return Operand::use(d);
      }
      case StringMethod::Ret::Bool: {
        LocalId d = new_temp(IrType::i1());
        push(Inst::Call{Place::of(d), m.callee, std::move(values), IrType::i1()});
        return Operand::use(d);
      }
      case StringMethod::Ret::Str: {
        // Unlike the integer and bool results, the string gets a drop kind, which has the temp's
        // text freed.
        LocalId d = new_temp(IrType::str(), DropKind::Free);
        push(Inst::Call{Place::of(d), m.callee, std::move(values), IrType::str()});
        return Operand::use(d);
      }
      case StringMethod::Ret::StrArray: {
        IrType ty = IrType::ptr(IrType::str());
        LocalId d = new_temp(ty, DropKind::ArrayFreePtr);
        push(Inst::Call{Place::of(d), m.callee, std::move(values), ty});
        fresh_arrays_.insert(d.index);
        return Operand::use(d);
      }
    }
  }
  return std::nullopt;
}

// For substring(s, 1, 3), the count 3 matches the form, s becomes the receiver, and the remaining
// two arguments match the method row.
std::optional<Operand> FnLowerer::lower_string_builtin(const std::string& name, std::span<const Expr> args) {
  // A function of the program with the builtin's name is the one called.
  if (module_.fn_signatures.contains(name) || module_.extern_index.contains(name)) return std::nullopt;
  for (const auto& [form, count] : kFreeForms) {
    if (name != form || args.size() != count) continue;
    Operand recv = lower_sub(args[0]);
    // The type is known only once the argument is lowered. A mismatch yields an engaged result,
    // not an empty optional.
    if (operand_type(recv) != IrType::str()) return unsupported("`" + name + "` on this type", args[0].span);
    return lower_string_method(name, std::move(recv), std::span<const Expr>(args).subspan(1));
  }
  return std::nullopt;
}

}  // namespace vevez::ir
