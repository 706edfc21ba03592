// Calls, by the form of the callee: a plain name (builtin shortcuts, the
// function table, a variable holding a function), a name with type arguments,
// a method of a built-in type or of a struct, an enum variant constructor, or
// any other expression of function type.
//
// Arguments beyond the parameters of a function, a method or a closure field
// are not checked; every other argument is checked once, in order.

#include <algorithm>

#include "semantic/check_internal.h"

namespace vevez {

namespace {

using Args = std::span<const Expr>;

// What the call was found to call, for the facts.
struct Resolved {
  Callee callee = Callee::Unresolved;
  uint32_t decl = CallFact::kNone;
  std::vector<Type> bindings;
};

uint32_t position(size_t p) { return p == OrderedMap<FunSig>::npos ? CallFact::kNone : static_cast<uint32_t>(p); }

// The bound types in the order of the declaration's parameters.
std::vector<Type> in_order(const Bindings& bindings, std::span<const std::string> params) {
  std::vector<Type> out;
  out.reserve(params.size());
  for (const std::string& p : params) {
    const Type* bound = bindings.find(p);
    out.push_back(bound ? *bound : Type(Type::Unknown));
  }
  return out;
}

void check_all(CheckContext& ctx, Args args, size_t from = 0) {
  for (size_t i = from; i < args.size(); ++i) check_expr(ctx, args[i]);
}

bool has_payload_enum(const CheckContext& ctx, const Type& t) {
  const EnumInfo* e = ctx.enums.find(t.name());
  if (!e) return false;
  for (const auto& [variant, payload] : e->variants) {
    if (payload) return true;
  }
  return false;
}

// `sort` takes an array of numbers, characters, booleans, strings, unit
// enums or structs; an array of structs sorts by their fields, each of which
// must have an order.
void check_sorted(CheckContext& ctx, std::string_view callee, const FunSig& sig, const Type& arg, const Expr& expr) {
  if (callee != "sort" || sig.origin != FunOrigin::Builtin || arg.is_unknown() || arg.is(Type::Param)) return;
  const Type* e = arg.is(Type::Array) ? &arg.inner() : nullptr;
  const bool sortable = e && (e->is_scalar() || e->is(Type::String) || e->is_unknown() || e->is(Type::Param) ||
                              (e->is(Type::Named) && !has_payload_enum(ctx, *e)));
  if (!sortable) {
    const char* takes = e ? "an array of numbers, characters, booleans, strings, unit enums or structs" : "an array";
    push_error(ctx, SemanticErrorKind::BuiltinArgument{std::string(callee), takes, arg}, expr.span);
    return;
  }
  expect_struct_order(ctx, *e, "sorted", expr.span);
}

// What the builtins taking any value ask of it: `sort` as above; only
// strings, arrays, maps, channels and Json values have a length.
void check_builtin_arg(CheckContext& ctx, std::string_view callee, const FunSig& sig, const Type& arg,
                       const Expr& expr) {
  if (sig.origin != FunOrigin::Builtin) return;
  check_sorted(ctx, callee, sig, arg, expr);
  const Type& held = arg.is(Type::Flux) ? arg.inner() : arg;
  if (callee == "len" && !held.is(Type::String) && !held.is(Type::Array) && !held.is(Type::Map) &&
      !held.is(Type::Channel) && !held.is(Type::Json) && !held.is_unknown() && !held.is(Type::Param)) {
    push_error(ctx, SemanticErrorKind::TypeMismatch{Type::String, arg}, expr.span);
  }
}

// The first min(params, args) arguments against their parameters, with the
// bindings put into each parameter type when there are any.
// An external function's arguments that name functions are their plain addresses.
void check_against(CheckContext& ctx, std::span<const Type> params, Args args, const Bindings* bindings = nullptr,
                   bool plain_fns = false, std::vector<Type>* found_types = nullptr) {
  const size_t n = std::min(params.size(), args.size());
  for (size_t i = 0; i < n; ++i) {
    if (args[i].is<LambdaExpr>() && params[i].is(Type::Fun) && (!bindings || bindings->empty())) {
      ctx.expected_lambda = params[i];
    }
    ctx.fn_name_for_extern = plain_fns && args[i].is<IdentExpr>();
    Type found = check_expr(ctx, args[i]);
    ctx.fn_name_for_extern = false;
    if (found_types) found_types->push_back(found);
    if (bindings && !bindings->empty()) {
      expect_placed(ctx, substitute_instance_type(ctx, params[i], *bindings), found, args[i]);
    } else {
      expect_placed(ctx, params[i], found, args[i]);
    }
  }
}

// What the members of strings, maps and Json values take (a Json value's
// `set` and `push` make their value from any scalar, so it is not compared):
// an argument of another type would reach the runtime as what it is not.
std::vector<Type> member_params(const Type& receiver, std::string_view name) {
  if (receiver.is(Type::String)) {
    if (name == "substring") return {Type::Int, Type::Int};
    if (name == "split" || name == "concat" || name == "index_of" || name == "contains" || name == "starts_with" ||
        name == "ends_with") {
      return {Type::String};
    }
  } else if (receiver.is(Type::Map)) {
    if (name == "set") return {receiver.key(), receiver.value()};
    if (name == "has" || name == "get" || name == "delete") return {receiver.key()};
  } else if (receiver.is(Type::Json)) {
    if (name == "at" || name == "key_at") return {Type::Long};
    if (name == "get" || name == "set") return {Type::String};
  }
  return {};
}

// Every argument, in order; those a member takes compared with its parameter.
void check_member_args(CheckContext& ctx, const Type& receiver, std::string_view name, Args args) {
  const std::vector<Type> params = member_params(receiver, name);
  check_against(ctx, params, args);
  check_all(ctx, args, std::min(params.size(), args.size()));
}

// A lambda handed to a generic parameter `fun(T, ...): U` whose parameter
// types the arguments before it bound takes them, as it would from a plain
// function type; its result binds what it returns.
void expect_generic_lambda(CheckContext& ctx, const Type& param, const Expr& arg, const Bindings& bindings) {
  if (!arg.is<LambdaExpr>() || !param.is(Type::Fun)) return;
  Type expected = substitute_instance_type(ctx, param, bindings);
  for (const Type& p : expected.fun_params()) {
    if (mentions_param(p)) return;
  }
  ctx.expected_lambda = std::move(expected);
}

// Every type parameter of a generic call must be bound by its arguments:
// an instance built from a guess would compute with values of the wrong type.
// When an argument was already refused (a mismatch binds nothing), that
// error says it; errors_before is the count before the arguments.
void report_unbound_type_params(CheckContext& ctx, std::string_view fn, std::span<const std::string> params,
                                const Bindings& bindings, Span span, size_t errors_before) {
  if (ctx.errors.size() > errors_before) return;
  for (const std::string& p : params) {
    if (!bindings.find(p)) push_error(ctx, SemanticErrorKind::TypeArgNotInferred{std::string(fn), p}, span);
  }
}

// A signature accepts min(required, params) to params arguments, and a
// variadic external function any number beyond them.
void check_arity(CheckContext& ctx, const FunSig& sig, size_t argc, Span span) {
  const size_t p = sig.params.size();
  const size_t r = std::min(p, sig.required);
  if (argc < r || (argc > p && !sig.variadic)) push_error(ctx, SemanticErrorKind::ArgumentCount{p, argc}, span);
}

// Closures and function values take exactly their parameter count: no defaults.
void check_exact_arity(CheckContext& ctx, size_t expected, size_t argc, Span span) {
  if (argc != expected) push_error(ctx, SemanticErrorKind::ArgumentCount{expected, argc}, span);
}

// A variable, or an element or field of one: where an `inout` parameter's
// value can be written back. A name that is neither a variable nor a
// function was reported already.
bool is_place(const CheckContext& ctx, const Expr& e) {
  if (const IdentExpr* id = e.get_if<IdentExpr>()) return ctx.lookup(id->name) || !ctx.find_function(id->name);
  if (const IndexExpr* index = e.get_if<IndexExpr>()) return is_place(ctx, *index->object);
  if (const FieldExpr* field = e.get_if<FieldExpr>()) return is_place(ctx, *field->object);
  return false;
}

void expect_inout_places(CheckContext& ctx, std::string_view fn,
                         std::span<const std::pair<uint32_t, std::string>> inouts, Args args) {
  for (const auto& [k, param] : inouts) {
    if (k < args.size() && !is_place(ctx, args[k])) {
      push_error(ctx, SemanticErrorKind::InoutNotPlace{std::string(fn), param}, args[k].span);
    }
  }
}

// What a builtin that takes any array is given, when it is no array.
void expect_builtin_array(CheckContext& ctx, std::string_view builtin, const Type& found, const Expr& arg) {
  if (found.is(Type::Array) || found.is_unknown() || found.is(Type::Param)) return;
  push_error(ctx, SemanticErrorKind::BuiltinArgument{std::string(builtin), "an array", found}, arg.span);
}

// push, Ok, Err and pop with their own argument counts type from the arguments.
std::optional<Type> check_shortcut(CheckContext& ctx, std::string_view name, Args args) {
  if (name == "push" && args.size() == 2) {
    warn_copied_param_write(ctx, args[0], true, args[0].span);
    Type list = check_expr(ctx, args[0]);
    Type item = check_expr(ctx, args[1]);
    if (list.is(Type::Array)) expect_placed(ctx, list.inner(), item, args[1]);
    expect_builtin_array(ctx, name, list, args[0]);
    return list;
  }
  if (args.size() != 1) return std::nullopt;
  if (name == "Err") return Type::result(Type::Unknown, check_expr(ctx, args[0]));
  if (name == "Ok") return Type::result(check_expr(ctx, args[0]), Type::Unknown);
  if (name == "pop") {
    warn_copied_param_write(ctx, args[0], true, args[0].span);
    Type list = check_expr(ctx, args[0]);
    expect_builtin_array(ctx, name, list, args[0]);
    return list.is(Type::Array) ? list.inner() : Type(Type::Unknown);
  }
  return std::nullopt;
}

// A call of a variable that holds a function value.
Type check_symbol_call(CheckContext& ctx, const Expr& call, std::string_view name, const Symbol& symbol, Args args,
                       Resolved& r) {
  if (!symbol.ty.is(Type::Fun)) {
    push_error(ctx, SemanticErrorKind::NotCallable{symbol.ty}, call.span);
    return Type::Unknown;
  }
  // Copied: checking the arguments may declare names (closures) and move the symbol.
  Type fun = symbol.ty;
  const Expr& callee = *call.as<CallExpr>().callee;
  record_name(ctx, callee, fun, ctx.is_module_symbol(&symbol) ? NameReferent::Module : NameReferent::Local);
  record_used_name(ctx, name);
  // Calling a module variable reads it: the thread rules must see that read.
  record_module_use(ctx, name, callee.span);
  check_exact_arity(ctx, fun.fun_params().size(), args.size(), call.span);
  check_against(ctx, fun.fun_params(), args);
  check_all(ctx, args, std::min(fun.fun_params().size(), args.size()));
  r.callee = Callee::Value;
  return fun.fun_ret();
}

// A function value declared in the body (a variable or a parameter) shadows
// the functions and builtins of its name, as it does where the name is read.
const Symbol* local_function_value(const CheckContext& ctx, std::string_view name) {
  const Symbol* symbol = ctx.lookup(name);
  return symbol && !ctx.is_module_symbol(symbol) && symbol->ty.is(Type::Fun) ? symbol : nullptr;
}

Type check_named_call(CheckContext& ctx, const Expr& call, std::string_view name, Args args, Resolved& r) {
  if (const Symbol* local = local_function_value(ctx, name)) return check_symbol_call(ctx, call, name, *local, args, r);
  if (std::optional<Type> shortcut = check_shortcut(ctx, name, args)) {
    r.callee = Callee::Shortcut;
    r.decl = position(ctx.function_position(name));
    return std::move(*shortcut);
  }

  // The signature stays put while the arguments are checked: nothing in a body adds a function.
  if (const FunSig* sig = ctx.find_function(name)) {
    r.decl = position(ctx.function_position(name));
    check_arity(ctx, *sig, args.size(), call.span);
    if (sig->type_params.empty()) {
      r.callee = Callee::Function;
      std::vector<Type> found;
      check_against(ctx, sig->params, args, nullptr, sig->origin == FunOrigin::Extern, &found);
      if (!found.empty()) check_builtin_arg(ctx, name, *sig, found[0], args[0]);
      // What a variadic function takes past its parameters is still checked, with no type to meet.
      if (sig->variadic) check_all(ctx, args, std::min(sig->params.size(), args.size()));
      return sig->ret;
    }
    Bindings bindings;
    const size_t n = std::min(sig->params.size(), args.size());
    const size_t errors_before = ctx.errors.size();
    for (size_t i = 0; i < n; ++i) {
      expect_generic_lambda(ctx, sig->params[i], args[i], bindings);
      Type found = check_expr(ctx, args[i]);
      if (i == 0) check_builtin_arg(ctx, name, *sig, found, args[i]);
      bind_generic_arg(ctx, sig->params[i], found, bindings, args[i].span);
    }
    report_unbound_type_params(ctx, name, sig->type_params, bindings, call.span, errors_before);
    if (const std::vector<TraitBound>* bounds = ctx.trait_bounds.find(name)) {
      for (const TraitBound& bound : *bounds) {
        if (const Type* bound_type = bindings.find(bound.param))
          check_trait_bound(ctx, *bound_type, bound.trait, call.span);
      }
    }
    r.callee = Callee::Generic;
    r.bindings = in_order(bindings, sig->type_params);
    return substitute_instance_type(ctx, sig->ret, bindings);
  }

  if (const Symbol* symbol = ctx.lookup(name)) return check_symbol_call(ctx, call, name, *symbol, args, r);

  Type callee = check_expr(ctx, *call.as<CallExpr>().callee);
  // A callee that failed to check has been reported already.
  if (!callee.is(Type::Unknown)) push_error(ctx, SemanticErrorKind::NotCallable{std::move(callee)}, call.span);
  return Type::Unknown;
}

CheckedCall check_generic_call(CheckContext& ctx, const Expr& call, const GenericCallExpr& generic, Args args,
                               Resolved& r) {
  const IdentExpr* ident = generic.callee->get_if<IdentExpr>();
  if (!ident) {
    push_error(ctx, SemanticErrorKind::NotCallable{Type::Unknown}, call.span);
    return {Type::Unknown, std::nullopt};
  }
  const std::string& name = ident->name;

  std::vector<Type> type_args;
  type_args.reserve(generic.type_args.size());
  for (const TypeExpr& te : generic.type_args) type_args.push_back(resolve_type(ctx, te));
  if (std::optional<Type> intrinsic = check_model_intrinsic(ctx, name, type_args, args, call.span)) {
    r.callee = Callee::Intrinsic;
    r.bindings = std::move(type_args);
    return {std::move(*intrinsic), std::nullopt};
  }

  record_call(ctx, name, call.span);
  const FunSig* sig = ctx.find_function(name);
  if (!sig) {
    push_error(ctx, SemanticErrorKind::UndefinedVariable{name}, call.span);
    check_all(ctx, args);
    return {Type::Unknown, name};
  }
  if (type_args.size() != sig->type_params.size()) {
    push_error(ctx, SemanticErrorKind::ArgumentCount{sig->type_params.size(), type_args.size()}, call.span);
  }
  Bindings bindings;
  const size_t bound = std::min(type_args.size(), sig->type_params.size());
  for (size_t i = 0; i < bound; ++i) bindings.insert(sig->type_params[i], std::move(type_args[i]));

  check_arity(ctx, *sig, args.size(), call.span);
  check_against(ctx, sig->params, args, &bindings);
  if (sig->has_inout) expect_inout_places(ctx, name, sig->inout_params, args);
  r.callee = Callee::Generic;
  r.decl = position(ctx.function_position(name));
  r.bindings = in_order(bindings, sig->type_params);
  return {substitute_instance_type(ctx, sig->ret, bindings), name};
}

CheckedCall check_method_call(CheckContext& ctx, const Expr& call, const FieldExpr& member, Args args, Resolved& r) {
  Type receiver = check_expr(ctx, *member.object);
  const std::string& name = member.name;
  const size_t argc = args.size();
  // Every answer of a built-in receiver's table is one of its members.
  r.callee = Callee::Member;

  switch (receiver.kind()) {
    case Type::String:
      if (std::optional<Type> answer = string_member(name, argc)) {
        check_member_args(ctx, receiver, name, args);
        return {std::move(*answer), std::nullopt};
      }
      break;
    case Type::Json:
    case Type::Process: {
      check_member_args(ctx, receiver, name, args);
      std::optional<Type> answer = receiver.is(Type::Json) ? json_member(name, argc) : process_member(name, argc);
      if (answer) return {std::move(*answer), std::nullopt};
      r.callee = Callee::Unresolved;
      return {report_missing_member(ctx, receiver, name, call), std::nullopt};
    }
    case Type::Map:
      if (std::optional<Type> answer = map_member(name, argc, receiver.key(), receiver.value())) {
        if (name == "set" || name == "delete") warn_copied_param_write(ctx, *member.object, true, call.span);
        check_member_args(ctx, receiver, name, args);
        return {std::move(*answer), std::nullopt};
      }
      break;
    case Type::Array:
      if (std::optional<Type> answer = array_member(name, argc, receiver.inner())) {
        const bool is_push = name == "push";
        if (is_push || name == "pop") warn_copied_param_write(ctx, *member.object, true, call.span);
        for (const Expr& arg : args) {
          Type found = check_expr(ctx, arg);
          if (is_push) expect_placed(ctx, receiver.inner(), found, arg);
        }
        return {std::move(*answer), std::nullopt};
      }
      break;
    case Type::Channel:
      if (std::optional<Type> answer = channel_member(name, argc, receiver.inner())) {
        Type sent = args.empty() ? Type(Type::Unknown) : check_expr(ctx, args[0]);
        // An untyped channel carries what is first sent through it, as the
        // lowering does, so a later `recv` has that type.
        const IdentExpr* var = member.object->get_if<IdentExpr>();
        if (name == "send" && var && receiver.inner().is_unknown() && !sent.is_unknown()) {
          ctx.update_type(var->name, Type::channel(std::move(sent)));
        }
        return {std::move(*answer), std::nullopt};
      }
      break;
    case Type::Named: {
      std::optional<StructInstance> instance = lookup_struct_instance(ctx, receiver.name());
      if (!instance) break;
      const StructInfo& info = *instance->info;
      const FunSig* method = info.methods.find(name);
      const Type* field = method ? nullptr : info.fields.find(name);
      const uint32_t owner = position(ctx.structs.position_of(struct_base_name(ctx, receiver.name(), instance->info)));
      if (field && field->is(Type::Fun)) {
        r = Resolved{Callee::FieldFunction, owner, in_order(instance->bindings, info.type_params)};
        Type fun = *field;
        // The callee is the field's function value, as the lowering reads it.
        record_type(ctx, *call.as<CallExpr>().callee, substitute_instance_type(ctx, fun, instance->bindings));
        check_exact_arity(ctx, fun.fun_params().size(), argc, call.span);
        check_against(ctx, fun.fun_params(), args, &instance->bindings);
        return {substitute_instance_type(ctx, fun.fun_ret(), instance->bindings), std::nullopt};
      }
      if (method) {
        // The method's body runs here: the thread analysis follows the call
        // into it under the name its body was checked with.
        std::string body = std::string(struct_base_name(ctx, receiver.name(), instance->info)) + "::" + name;
        r = Resolved{Callee::Method, owner, in_order(instance->bindings, info.type_params)};
        record_call(ctx, body, call.span);
        check_arity(ctx, *method, argc, call.span);
        const bool inout = method->has_inout;
        if (inout) expect_inout_places(ctx, name, method->inout_params, args);
        if (method->method_type_params.empty()) {
          check_against(ctx, method->params, args, &instance->bindings);
          return {substitute_instance_type(ctx, method->ret, instance->bindings), std::move(body), inout};
        }
        // A generic method binds its own parameters from the arguments, on
        // top of what the receiver's instance binds.
        Bindings bindings = instance->bindings;
        const FunSig sig = *method;  // the struct table may move while arguments are checked
        const size_t errors_before = ctx.errors.size();
        for (size_t i = 0; i < std::min(sig.params.size(), argc); ++i) {
          Type declared = substitute_instance_type(ctx, sig.params[i], instance->bindings);
          expect_generic_lambda(ctx, declared, args[i], bindings);
          Type found = check_expr(ctx, args[i]);
          bind_generic_arg(ctx, declared, found, bindings, args[i].span);
        }
        report_unbound_type_params(ctx, name, sig.method_type_params, bindings, call.span, errors_before);
        return {substitute_instance_type(ctx, sig.ret, bindings), std::move(body), inout};
      }
      break;
    }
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
    case Type::Void:
    case Type::Any:
    case Type::Optional:
    case Type::Ptr:
    case Type::Flux:
    case Type::Fun:
    case Type::Result:
    case Type::Task: break;
    // A member of a receiver nobody knows, or of a type parameter (each
    // instance answers for itself): silent, so that nothing cascades.
    case Type::Param:
    case Type::Unknown: check_all(ctx, args); return {Type::Unknown, std::nullopt};
  }
  // Every other receiver has the members its table or declaration gives, and
  // a program that calls another would build nothing.
  r.callee = Callee::Unresolved;
  check_all(ctx, args);
  push_error(ctx, SemanticErrorKind::UnknownMethod{receiver.display(), name, argc}, call.span);
  return {Type::Unknown, std::nullopt};
}

Type check_variant_call(CheckContext& ctx, const Expr& call, const EnumPathExpr& path, Args args, Resolved& r) {
  Type result = Type::named(path.enum_name);
  const EnumInfo* info = ctx.enums.find(path.enum_name);
  if (!info) {
    push_error(ctx, SemanticErrorKind::UndefinedType{path.enum_name}, call.span);
    return result;
  }
  r.callee = Callee::Variant;
  r.decl = position(ctx.enums.position_of(path.enum_name));
  const std::optional<Type>* payload = info->variants.find(path.variant);
  if (!payload) {
    push_error(ctx, SemanticErrorKind::UndefinedVariable{path.enum_name + "::" + path.variant}, call.span);
    return result;
  }
  if (payload->has_value()) {
    if (args.size() == 1) {
      Type expected = **payload;  // copied before the argument's check
      expect_placed(ctx, expected, check_expr(ctx, args[0]), args[0]);
    } else {
      push_error(ctx, SemanticErrorKind::ArgumentCount{1, args.size()}, call.span);
    }
  } else if (!args.empty()) {
    push_error(ctx, SemanticErrorKind::ArgumentCount{0, args.size()}, call.span);
  }
  return result;
}

Type check_value_call(CheckContext& ctx, const Expr& call, const Expr& callee, Args args, Resolved& r) {
  Type fun = check_expr(ctx, callee);
  if (!fun.is(Type::Fun)) {
    if (!fun.is(Type::Unknown)) push_error(ctx, SemanticErrorKind::NotCallable{std::move(fun)}, call.span);
    return Type::Unknown;
  }
  r.callee = Callee::Value;
  check_exact_arity(ctx, fun.fun_params().size(), args.size(), call.span);
  check_all(ctx, args);
  return fun.fun_ret();
}

// Inside a generic function, its type parameter meets the bounds declared on it:
// whatever it stands for was checked against them at the call of that function.
bool param_bound_in_current_function(const CheckContext& ctx, const Type& ty, std::string_view trait) {
  if (!ty.is(Type::Param) || !ctx.current_function) return false;
  const std::vector<TraitBound>* bounds = ctx.trait_bounds.find(ctx.current_function->name);
  if (!bounds) return false;
  return std::any_of(bounds->begin(), bounds->end(),
                     [&](const TraitBound& b) { return b.param == ty.name() && b.trait == trait; });
}

CheckedCall resolve_call(CheckContext& ctx, const Expr& expr, Resolved& r) {
  const CallExpr& call = expr.as<CallExpr>();
  const Expr& callee = *call.callee;
  const Args args = call.args;

  if (const IdentExpr* ident = callee.get_if<IdentExpr>()) {
    // A local function value calls no function of the table.
    if (local_function_value(ctx, ident->name))
      return {check_named_call(ctx, expr, ident->name, args, r), std::nullopt};
    record_call(ctx, ident->name, expr.span);
    const FunSig* sig = ctx.find_function(ident->name);
    const bool inout = sig && sig->has_inout;
    Type answer = check_named_call(ctx, expr, ident->name, args, r);
    if (inout) expect_inout_places(ctx, ident->name, sig->inout_params, args);
    return {std::move(answer), ident->name, inout};
  }
  if (const GenericCallExpr* generic = callee.get_if<GenericCallExpr>())
    return check_generic_call(ctx, expr, *generic, args, r);
  if (const FieldExpr* member = callee.get_if<FieldExpr>()) return check_method_call(ctx, expr, *member, args, r);
  if (const EnumPathExpr* path = callee.get_if<EnumPathExpr>())
    return {check_variant_call(ctx, expr, *path, args, r), std::nullopt};
  return {check_value_call(ctx, expr, callee, args, r), std::nullopt};
}

}  // namespace

CheckedCall check_call_naming_body(CheckContext& ctx, const Expr& expr) {
  Resolved r;
  CheckedCall checked = resolve_call(ctx, expr, r);
  if (!ctx.folding_imports) {
    ctx.facts.record_call(expr, CallFact{ctx.facts.intern(checked.ty), r.callee, r.decl}, r.bindings);
  }
  return checked;
}

Type check_call(CheckContext& ctx, const Expr& expr) { return check_call_naming_body(ctx, expr).ty; }

void check_trait_bound(CheckContext& ctx, const Type& ty, std::string_view trait, Span span) {
  if (param_bound_in_current_function(ctx, ty, trait)) return;
  std::string type_name = ty.is(Type::Named) ? ty.name() : ty.display();
  // An impl names the plain struct, so an instance of a generic struct
  // implements what its struct implements.
  std::string_view impl_name = type_name;
  if (ty.is(Type::Named)) {
    if (std::optional<StructInstance> instance = lookup_struct_instance(ctx, type_name)) {
      impl_name = struct_base_name(ctx, type_name, instance->info);
    }
  }
  if (const OrderedSet* traits = ctx.impls.find(impl_name); traits && traits->contains(trait)) return;
  std::string method = "?";
  if (const std::vector<std::string>* methods = ctx.traits.find(trait); methods && !methods->empty()) {
    method = methods->front();
  }
  push_error(ctx, SemanticErrorKind::TraitNotImplemented{std::string(trait), std::move(type_name), std::move(method)},
             span);
}

Type report_missing_member(CheckContext& ctx, const Type& receiver, std::string_view member, const Expr& call) {
  if (!receiver.is(Type::Unknown)) {
    push_error(ctx, SemanticErrorKind::NoField{receiver.display(), std::string(member)}, call.span);
  }
  return Type::Unknown;
}

}  // namespace vevez
