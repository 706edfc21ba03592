// The builtin functions and the methods of the built-in value types: types
// only; what they do at run time is the lowering's and the runtime's business.

#include "semantic/check_internal.h"

namespace vevez {

namespace {

void add(OrderedMap<FunSig>& table, std::string_view name, std::vector<Type> params, Type ret,
         size_t required = kAllRequired) {
  FunSig sig;
  sig.name = std::string(name);
  sig.params = std::move(params);
  sig.ret = std::move(ret);
  sig.required = required;
  table.insert(std::string(name), std::move(sig));
}

// An Unknown parameter takes any value. What such a builtin still asks of its argument is checked
// by name in check_call.cpp (`sort` and `len` in check_builtin_arg), so renaming an entry here
// means renaming it there too.
OrderedMap<FunSig> make_builtins() {
  OrderedMap<FunSig> table;
  const Type u = Type::Unknown;
  const Type s = Type::String;
  add(table, "print", {u}, Type::Void);
  add(table, "println", {u}, Type::Void);
  // With 0 required, `channel()` and `channel(x)` both pass the arity check. The element starts as
  // Unknown, and the first typed `send` through a plain variable fills it in.
  add(table, "channel", {u}, Type::channel(u), 0);
  add(table, "assert", {u}, Type::Void);
  add(table, "assert_eq", {u, u}, Type::Void);
  add(table, "assert_ne", {u, u}, Type::Void);
  add(table, "input", {}, s);
  add(table, "len", {u}, Type::Long);
  // A plain call with two arguments is typed by check_shortcut before this signature is consulted,
  // so the entry serves the wrong counts: `push(a)` reports 2 expected, 1 given. `pop`, `Ok` and
  // `Err` work the same way with one argument.
  add(table, "push", {u, u}, u);
  add(table, "pop", {u}, u);
  add(table, "contains", {s, s}, Type::Bool);
  add(table, "starts_with", {s, s}, Type::Bool);
  add(table, "ends_with", {s, s}, Type::Bool);
  add(table, "index_of", {s, s}, Type::Long);
  add(table, "trim", {s}, s);
  add(table, "substring", {s, Type::Int, Type::Int}, s);
  add(table, "split", {s, s}, Type::array(s));
  add(table, "Ok", {u}, Type::result(u, u));
  add(table, "Err", {u}, Type::result(u, u));
  add(table, "json_parse", {s}, Type::Json);
  add(table, "json_stringify", {Type::Json}, s);
  add(table, "json_object", {}, Type::Json);
  add(table, "json_array", {}, Type::Json);
  add(table, "json_str", {s}, Type::Json);
  add(table, "json_num", {Type::Double}, Type::Json);
  add(table, "json_bool", {Type::Bool}, Type::Json);
  add(table, "platform", {}, s);
  add(table, "free_ptr", {Type::ptr(Type::Void)}, Type::Void);
  add(table, "run", {s}, Type::Process);
  add(table, "exec", {Type::array(s)}, Type::Process);
  // One of five parameters is required: the string alone passes, and so do up to four values after
  // it; a sixth argument is an ArgumentCount error.
  add(table, "format", {s, u, u, u, u}, s, 1);
  add(table, "to_str", {u}, s);
  add(table, "now_ms", {}, Type::Long);
  add(table, "mono_ms", {}, Type::Long);
  add(table, "sleep_ms", {Type::Long}, Type::Void);
  add(table, "arg_count", {}, Type::Long);
  add(table, "arg", {Type::Long}, s);
  add(table, "env", {s}, s);
  add(table, "exit", {Type::Long}, Type::Void);
  add(table, "seed", {Type::Long}, Type::Void);
  add(table, "seed_time", {}, Type::Void);
  add(table, "rand", {}, Type::Long);
  add(table, "rand_range", {Type::Long, Type::Long}, Type::Long);
  add(table, "sort", {u}, u);
  add(table, "read_file", {s}, s);
  add(table, "write_file", {s, s}, Type::Bool);
  add(table, "append_file", {s, s}, Type::Bool);
  add(table, "file_exists", {s}, Type::Bool);
  return table;
}

}  // namespace

// Built once, on first use, and never changed: every check of the process
// reads the same table.
const OrderedMap<FunSig>& builtin_functions() {
  // Initialization of a local static is thread-safe, and the table is const afterwards, so
  // references into it stay valid while the program runs.
  static const OrderedMap<FunSig> table = make_builtins();
  return table;
}

// The argument count is part of the lookup: `s.trim(1)` finds nothing, just like an unknown name,
// and the caller reports both as UnknownMethod. Argument types are not judged here; a new member
// that takes arguments also needs its types in member_params, or they are checked against nothing.
std::optional<Type> string_member(std::string_view member, size_t argc) {
  switch (argc) {
    case 0:
      if (member == "len" || member == "length") return Type(Type::Long);
      if (member == "trim") return Type(Type::String);
      break;
    case 1:
      if (member == "split") return Type::array(Type::String);
      if (member == "concat") return Type(Type::String);
      if (member == "index_of") return Type(Type::Long);
      if (member == "contains" || member == "starts_with" || member == "ends_with") return Type(Type::Bool);
      break;
    case 2:
      if (member == "substring") return Type(Type::String);
      break;
  }
  return std::nullopt;
}

// The answers are built from the receiver's own types: on a map from String to Int, `keys` gives
// an array of String and `values` an array of Int.
std::optional<Type> map_member(std::string_view member, size_t argc, const Type& key, const Type& value) {
  switch (argc) {
    case 0:
      if (member == "len" || member == "length") return Type(Type::Long);
      if (member == "keys") return Type::array(key);
      if (member == "values") return Type::array(value);
      break;
    case 1:
      if (member == "has") return Type(Type::Bool);
      // The plain value type, not an optional one: the type does not show that a key may be
      // absent.
      if (member == "get") return value;
      if (member == "delete") return Type(Type::Void);
      break;
    case 2:
      if (member == "set") return Type(Type::Void);
      break;
  }
  return std::nullopt;
}

// The static type does not say which kind of Json value is held, so members for lists and for
// objects are all accepted. When this returns nothing, the caller reports NoField, not
// UnknownMethod as for strings and maps.
std::optional<Type> json_member(std::string_view member, size_t argc) {
  switch (argc) {
    case 0:
      if (member == "len" || member == "length" || member == "kind") return Type(Type::Long);
      if (member == "text") return Type(Type::String);
      if (member == "number") return Type(Type::Double);
      if (member == "truth" || member == "is_null") return Type(Type::Bool);
      break;
    case 1:
      if (member == "at" || member == "get") return Type(Type::Json);
      if (member == "key_at") return Type(Type::String);
      if (member == "push") return Type(Type::Void);
      break;
    case 2:
      if (member == "set") return Type(Type::Void);
      break;
  }
  return std::nullopt;
}

// `push` answers with the array type, as the builtin `push` does, and `pop` with the element type.
// The caller compares the pushed value with the element.
std::optional<Type> array_member(std::string_view member, size_t argc, const Type& element) {
  if (argc == 0) {
    if (member == "len" || member == "length") return Type(Type::Long);
    if (member == "pop") return element;
  } else if (argc == 1 && member == "push") {
    return Type::array(element);
  }
  return std::nullopt;
}

// The answer for `recv` depends on order: on a variable holding an untyped channel it is Long
// before any send, and String once a String has been sent.
std::optional<Type> channel_member(std::string_view member, size_t argc, const Type& element) {
  if (argc == 0) {
    if (member == "len") return Type(Type::Long);
    if (member == "close") return Type(Type::Void);
    // An element nobody has named or sent yet travels as an integer word.
    if (member == "recv") return element.is_unknown() ? Type(Type::Long) : element;
  } else if (argc == 1 && member == "send") {
    return Type(Type::Void);
  }
  return std::nullopt;
}

// No member takes arguments, so one count test covers them all.
std::optional<Type> process_member(std::string_view member, size_t argc) {
  if (argc != 0) return std::nullopt;
  if (member == "ok") return Type(Type::Bool);
  if (member == "code") return Type(Type::Long);
  if (member == "out" || member == "err") return Type(Type::String);
  return std::nullopt;
}

}  // namespace vevez
