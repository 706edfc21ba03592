// Generic struct instances by name: an instance name encodes the bindings of
// its struct's parameters, so a type naming one can have them substituted.

#include "semantic/instances.h"

#include <string>
#include <vector>

#include "semantic/mangle.h"
#include "support/check.h"

namespace vevez {

// Substitution works by taking a struct type's name apart and building a new one.
// substitute_instance_type walks a type recursively; at a named type it asks
// lookup_struct_instance for the struct and its bindings, substitutes inside those bindings, and
// joins them again under the name from struct_base_name. mentions_param guards each step of that
// walk, so a type with nothing to replace is returned as it came. No state is kept between calls:
// the struct table is passed in and only read.
bool mentions_param(const Type& t) {
  switch (t.kind()) {
    case Type::Param: return true;
    // The test reads the name alone, with no struct table at hand, so it may answer true for a
    // plain struct called `my__type`. That costs only a lookup: substitute_instance_type then
    // finds no bindings and returns the type unchanged.
    case Type::Named: return t.name().find("__") != std::string::npos;  // perhaps an instance
    case Type::Optional:
    case Type::Array:
    case Type::Ptr:
    case Type::Flux:
    case Type::Task:
    case Type::Channel: return mentions_param(t.inner());
    case Type::Map: return mentions_param(t.key()) || mentions_param(t.value());
    case Type::Result: return mentions_param(t.ok()) || mentions_param(t.error());
    case Type::Fun:
      for (const Type& p : t.fun_params()) {
        if (mentions_param(p)) return true;
      }
      return mentions_param(t.fun_ret());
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
    case Type::Json:
    case Type::Process:
    case Type::Unknown: return false;
  }
  VEVEZ_UNREACHABLE("a type kind outside the list");
}

namespace {

// Splits at every "__", left to right.
std::vector<std::string_view> split_parts(std::string_view rest) {
  // There is always at least one part: an empty text gives one empty part, and `i32__s_User` gives
  // `i32` and `s_User`. The parts are views into the caller's text and must not outlive it.
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = rest.find("__");
    if (at == std::string_view::npos) {
      parts.push_back(rest);
      return parts;
    }
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 2);
  }
}

}  // namespace

std::optional<StructInstance> lookup_struct_instance(const OrderedMap<StructInfo>& structs, std::string_view name) {
  if (structs.empty()) return std::nullopt;
  // An exact match comes first, so a declared struct whose own name holds "__" is never read as an
  // instance. The bare name of a generic struct also ends here, with empty bindings.
  if (const StructInfo* info = structs.find(name)) return StructInstance{info, {}};
  // Generic structs in declaration order; the first whose parameters match the parts answers.
  for (const auto& [base, info] : structs) {
    if (info.type_params.empty()) continue;
    // The length test comes first because substr throws when its start lies past the end. For base
    // `Pair` the name needs at least 6 bytes: the base and the separator.
    if (name.size() < base.size() + 2 || name.substr(0, base.size()) != base || name.substr(base.size(), 2) != "__") {
      continue;
    }
    std::vector<std::string_view> parts = split_parts(name.substr(base.size() + 2));
    // A different count moves on to the next struct instead of failing, since another base may
    // also be a prefix of this name.
    if (parts.size() != info.type_params.size()) continue;
    StructInstance instance{&info, {}};
    // Parts belong to parameters by position, the order in which generic_instance_name wrote them.
    for (size_t i = 0; i < parts.size(); ++i)
      instance.bindings.insert(info.type_params[i], decode_mangled_type(parts[i]));
    return instance;
  }
  return std::nullopt;
}

std::string_view struct_base_name(const OrderedMap<StructInfo>& structs, std::string_view name,
                                  const StructInfo* info) {
  if (structs.contains(name)) return name;
  // The struct is recognised by its address, so `info` has to point into this same table; a
  // pointer to a copy finds nothing and the name comes back as given.
  for (const auto& [base, candidate] : structs) {
    if (&candidate == info) return base;
  }
  return name;
}

Type substitute_instance_type(const OrderedMap<StructInfo>& structs, const Type& t, const Bindings& bindings) {
  // Besides saving the rebuild, this guard decides which kinds can reach the cases below.
  if (bindings.empty() || !mentions_param(t)) return t;
  switch (t.kind()) {
    case Type::Named: {
      std::optional<StructInstance> instance = lookup_struct_instance(structs, t.name());
      // An unknown name and a plain struct both stay as they are, for neither has arguments to
      // rewrite.
      if (!instance || instance->bindings.empty()) return t;
      // The new bindings go into a fresh map keyed by the struct's own parameters, while
      // `bindings` belongs to the surrounding code and may use the same names. With Pair's
      // parameters A and B, `Pair__p_B__p_A` reads as A: p_B, B: p_A; under an outer {A: string,
      // B: int} that becomes A: int, B: string, with no replacement seeing another's result.
      Bindings rebound;
      for (const auto& [param, bound] : instance->bindings) {
        rebound.insert(param, substitute_instance_type(structs, bound, bindings));
      }
      return Type::named(generic_instance_name(struct_base_name(structs, t.name(), instance->info), rebound,
                                               instance->info->type_params));
    }
    case Type::Optional: return Type::optional(substitute_instance_type(structs, t.inner(), bindings));
    case Type::Array: return Type::array(substitute_instance_type(structs, t.inner(), bindings));
    case Type::Ptr: return Type::ptr(substitute_instance_type(structs, t.inner(), bindings));
    case Type::Flux: return Type::flux(substitute_instance_type(structs, t.inner(), bindings));
    case Type::Task: return Type::task(substitute_instance_type(structs, t.inner(), bindings));
    case Type::Channel: return Type::channel(substitute_instance_type(structs, t.inner(), bindings));
    case Type::Map:
      return Type::map(substitute_instance_type(structs, t.key(), bindings),
                       substitute_instance_type(structs, t.value(), bindings));
    case Type::Result:
      return Type::result(substitute_instance_type(structs, t.ok(), bindings),
                          substitute_instance_type(structs, t.error(), bindings));
    case Type::Fun: {
      std::vector<Type> params;
      params.reserve(t.fun_params().size());
      for (const Type& p : t.fun_params()) params.push_back(substitute_instance_type(structs, p, bindings));
      return Type::fun(std::move(params), substitute_instance_type(structs, t.fun_ret(), bindings));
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
    case Type::String:
    case Type::Void:
    case Type::Any:
    case Type::Param:
    case Type::Json:
    case Type::Process:
    // Of this group only Param gets here, as mentions_param is false for the others and the guard
    // above has already returned them.
    case Type::Unknown: return substitute_type(t, bindings);
  }
  VEVEZ_UNREACHABLE("a type kind outside the list");
}

}  // namespace vevez
