// The builtin functions and the methods of the built-in value types: types
// only; what they do at run time is the lowering's and the runtime's business.

#include "semantic/check_internal.h"

namespace vevez {

namespace {

void add(ScopeStack& stack, std::string_view name, std::vector<Type> params, Type ret, size_t required = kAllRequired) {
  FunSig sig;
  sig.name = std::string(name);
  sig.params = std::move(params);
  sig.ret = std::move(ret);
  sig.required = required;
  stack.functions.insert(std::string(name), std::move(sig));
}

}  // namespace

void register_builtins(ScopeStack& stack) {
  const Type u = Type::Unknown;
  const Type s = Type::String;
  add(stack, "print", {u}, Type::Void);
  add(stack, "println", {u}, Type::Void);
  add(stack, "channel", {u}, Type::channel(u), 0);
  add(stack, "assert", {u}, Type::Void);
  add(stack, "assert_eq", {u, u}, Type::Void);
  add(stack, "assert_ne", {u, u}, Type::Void);
  add(stack, "input", {}, s);
  add(stack, "len", {u}, Type::Long);
  add(stack, "push", {u, u}, u);
  add(stack, "pop", {u}, u);
  add(stack, "contains", {s, s}, Type::Bool);
  add(stack, "starts_with", {s, s}, Type::Bool);
  add(stack, "ends_with", {s, s}, Type::Bool);
  add(stack, "index_of", {s, s}, Type::Long);
  add(stack, "trim", {s}, s);
  add(stack, "substring", {s, Type::Int, Type::Int}, s);
  add(stack, "split", {s, s}, Type::array(s));
  add(stack, "Ok", {u}, Type::result(u, u));
  add(stack, "Err", {u}, Type::result(u, u));
  add(stack, "json_parse", {s}, Type::Json);
  add(stack, "json_stringify", {Type::Json}, s);
  add(stack, "json_object", {}, Type::Json);
  add(stack, "json_array", {}, Type::Json);
  add(stack, "json_str", {s}, Type::Json);
  add(stack, "json_num", {Type::Double}, Type::Json);
  add(stack, "json_bool", {Type::Bool}, Type::Json);
  add(stack, "platform", {}, s);
  add(stack, "free_ptr", {Type::ptr(Type::Void)}, Type::Void);
  add(stack, "run", {s}, Type::Process);
  add(stack, "exec", {Type::array(s)}, Type::Process);
  add(stack, "format", {s, u, u, u, u}, s, 1);
  add(stack, "to_str", {u}, s);
  add(stack, "now_ms", {}, Type::Long);
  add(stack, "mono_ms", {}, Type::Long);
  add(stack, "sleep_ms", {Type::Long}, Type::Void);
  add(stack, "arg_count", {}, Type::Long);
  add(stack, "arg", {Type::Long}, s);
  add(stack, "env", {s}, s);
  add(stack, "exit", {Type::Long}, Type::Void);
  add(stack, "seed", {Type::Long}, Type::Void);
  add(stack, "seed_time", {}, Type::Void);
  add(stack, "rand", {}, Type::Long);
  add(stack, "rand_range", {Type::Long, Type::Long}, Type::Long);
  add(stack, "sort", {u}, u);
  add(stack, "read_file", {s}, s);
  add(stack, "write_file", {s, s}, Type::Bool);
  add(stack, "append_file", {s, s}, Type::Bool);
  add(stack, "file_exists", {s}, Type::Bool);
}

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

std::optional<Type> map_member(std::string_view member, size_t argc, const Type& key, const Type& value) {
  switch (argc) {
    case 0:
      if (member == "len" || member == "length") return Type(Type::Long);
      if (member == "keys") return Type::array(key);
      if (member == "values") return Type::array(value);
      break;
    case 1:
      if (member == "has") return Type(Type::Bool);
      if (member == "get") return value;
      if (member == "delete") return Type(Type::Void);
      break;
    case 2:
      if (member == "set") return Type(Type::Void);
      break;
  }
  return std::nullopt;
}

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

std::optional<Type> array_member(std::string_view member, size_t argc, const Type& element) {
  if (argc == 0) {
    if (member == "len" || member == "length") return Type(Type::Long);
    if (member == "pop") return element;
  } else if (argc == 1 && member == "push") {
    return Type::array(element);
  }
  return std::nullopt;
}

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

std::optional<Type> process_member(std::string_view member, size_t argc) {
  if (argc != 0) return std::nullopt;
  if (member == "ok") return Type(Type::Bool);
  if (member == "code") return Type(Type::Long);
  if (member == "out" || member == "err") return Type(Type::String);
  return std::nullopt;
}

}  // namespace vevez
