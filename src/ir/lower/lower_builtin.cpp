// Builtins of the runtime that take and give scalars and strings: time,
// arguments, environment, exit, random numbers, formatting and files.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

// How one argument is passed: as lowered, or made to fit I64 or F64.
enum class Conv : uint8_t { AsIs, I64, F64 };

// One builtin that needs nothing beyond argument conversion and a runtime call. The length of args
// is also the number of arguments the builtin takes, so a row needs one Conv per argument, even
// where the argument passes unchanged.
struct BuiltinRow {
  const char* name;
  RuntimeFn callee;
  std::vector<Conv> args;
  IrType ret;
};

// Built on the first call and shared afterwards, so the reference stays valid. A row matches by
// name and argument count together.
const std::vector<BuiltinRow>& builtin_table() {
  static const std::vector<BuiltinRow> rows = {
      {"now_ms", RuntimeFn::TimeWallMs, {}, IrType::i64()},
      {"mono_ms", RuntimeFn::TimeMonoMs, {}, IrType::i64()},
      {"sleep_ms", RuntimeFn::SleepMs, {Conv::I64}, IrType::void_()},
      {"arg_count", RuntimeFn::ArgCount, {}, IrType::i64()},
      {"arg", RuntimeFn::ArgAt, {Conv::I64}, IrType::str()},
      {"env", RuntimeFn::Env, {Conv::AsIs}, IrType::str()},
      {"exit", RuntimeFn::Exit, {Conv::I64}, IrType::void_()},
      {"seed", RuntimeFn::Seed, {Conv::I64}, IrType::void_()},
      {"seed_time", RuntimeFn::SeedTime, {}, IrType::void_()},
      {"rand", RuntimeFn::Rand, {}, IrType::i64()},
      {"rand_range", RuntimeFn::RandRange, {Conv::I64, Conv::I64}, IrType::i64()},
  };
  return rows;
}

}  // namespace

// Gives back an operand even for a void callee, so callers need no case of their own. A string
// result goes into a temporary that is freed, so a callee returning a string must hand over one
// that may be freed.
Operand FnLowerer::call_runtime(SharedText callee, std::vector<Operand> args, const IrType& ret) {
  if (ret.is(IrTypeKind::Void)) {
    push(Inst::Call{std::nullopt, std::move(callee), std::move(args), IrType::void_()});
    // Stands in for the missing result; no instruction produces it.
    return Operand::constant(Const::int_(0), IrType::i32());
  }
  LocalId d = new_temp(ret, ret == IrType::str() ? std::optional<DropKind>(DropKind::Free) : std::nullopt);
  push(Inst::Call{Place::of(d), std::move(callee), std::move(args), ret});
  return Operand::use(d);
}

// Turns a value into text by its type after printable_value has dealt with the compound ones.
// Booleans, floats and integers each go to a runtime function that takes one wide type, so
// narrower values are widened first.
Operand FnLowerer::to_string_value(Operand v, const Expr& source) {
  // Structs, collections, optionals and Json values as they print, never
  // their address read as a number.
  v = printable_value(std::move(v), source);
  IrType t = operand_type(v);
  // Passed on without a copy, so no new temporary owns it.
  if (t == IrType::str()) return v;
  if (is_any_type(t)) return unbox_any(std::move(v), IrType::str());
  RuntimeFn callee = RuntimeFn::IToS;
  // Tested before the integer fallback, which would pass `true` to IToS as the number 1.
  if (t.is(IrTypeKind::I1)) {
    v = coerce_to(std::move(v), IrType::i64());
    callee = RuntimeFn::BToS;
  } else if (is_float_type(t)) {
    v = coerce_to(std::move(v), IrType::f64());
    callee = RuntimeFn::FToS;
  } else {
    v = coerce_to(std::move(v), IrType::i64());
  }
  LocalId d = new_temp(IrType::str(), DropKind::Free);
  push(Inst::Call{Place::of(d), callee, {std::move(v)}, IrType::str()});
  return Operand::use(d);
}

// An empty result means that no name and argument count matched. Nothing has been emitted in that
// case, so lower_named_call can go on to its next group of builtins.
std::optional<Operand> FnLowerer::lower_builtin_call(const std::string& name, std::span<const Expr> args) {
  for (const BuiltinRow& row : builtin_table()) {
    if (name != row.name || args.size() != row.args.size()) continue;
    std::vector<Operand> values;
    // Arguments are lowered from left to right, each converted before the next: `rand_range(1, 6)`
    // passes two I64 values.
    for (size_t i = 0; i < args.size(); ++i) {
      Operand v = lower_sub(args[i]);
      if (row.args[i] == Conv::I64) v = coerce_to(std::move(v), IrType::i64());
      if (row.args[i] == Conv::F64) v = coerce_to(std::move(v), IrType::f64());
      values.push_back(std::move(v));
    }
    return call_runtime(row.callee, std::move(values), row.ret);
  }
  // The runtime function takes five strings: the first argument as lowered, then up to four values
  // as text. `format(f, 7)` passes f, "7" and three nulls.
  if (name == "format" && !args.empty() && args.size() <= 5) {
    std::vector<Operand> values{lower_sub(args[0])};
    for (size_t i = 1; i < args.size(); ++i) values.push_back(to_string_value(lower_sub(args[i]), args[i]));
    while (values.size() < 5) values.push_back(Operand::constant(Const::null(), IrType::str()));
    return call_runtime(RuntimeFn::Format, std::move(values), IrType::str());
  }
  if (name == "to_str" && args.size() == 1) return to_string_value(lower_sub(args[0]), args[0]);
  // Settled while lowering: the module's platform becomes a constant, with no call at run time.
  if (name == "platform" && args.empty()) return Operand::constant(Const::str(module_.platform), IrType::str());
  return std::nullopt;
}

std::optional<Operand> FnLowerer::lower_file_builtin(const std::string& name, std::span<const Expr> args) {
  if (name == "read_file" && args.size() == 1) {
    Operand path = lower_sub(args[0]);
    LocalId d = new_temp(IrType::str(), DropKind::Free);
    push(Inst::Call{Place::of(d), RuntimeFn::ReadFile, {std::move(path)}, IrType::str()});
    return Operand::use(d);
  }
  // Stays empty unless name and argument count both fit, and the return below comes before any
  // argument is lowered.
  std::optional<RuntimeFn> callee;
  if (name == "write_file" && args.size() == 2) callee = RuntimeFn::WriteFile;
  if (name == "append_file" && args.size() == 2) callee = RuntimeFn::AppendFile;
  if (name == "file_exists" && args.size() == 1) callee = RuntimeFn::FileExists;
  if (!callee) return std::nullopt;
  std::vector<Operand> values;
  for (const Expr& a : args) values.push_back(lower_sub(a));
  LocalId t = new_temp(IrType::i32());
  push(Inst::Call{Place::of(t), *callee, std::move(values), IrType::i32()});
  LocalId b = new_temp(IrType::i1());
  // The runtime answers with an i32, while the program expects a boolean: 0 becomes false, and 1
  // or any other value becomes true.
  push(Inst::BinOp{Place::of(b), IrBinOp::Ne, Operand::use(t), Operand::constant(Const::int_(0), IrType::i32())});
  return Operand::use(b);
}

}  // namespace vevez::ir
