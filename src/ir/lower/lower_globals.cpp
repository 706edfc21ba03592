// Module variables: constant initial values become the global's own text, the
// others are computed by the global initialiser in dependency order.

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_set>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/walk.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

// The value of a numeric literal, possibly negated, read as a double.
std::optional<double> const_float_value(const Expr& e) {
  if (const IntLitExpr* i = e.get_if<IntLitExpr>()) return static_cast<double>(i->value);
  if (const FloatLitExpr* f = e.get_if<FloatLitExpr>()) return f->value;
  // Handles nested signs by recursion, so -(-2.5) gives 2.5. With another operator, or an operand
  // that is no numeric literal, there is no value and the caller treats the expression as not
  // constant.
  if (const UnaryExpr* u = e.get_if<UnaryExpr>(); u && u->op == UnaryOp::Neg) {
    if (std::optional<double> v = const_float_value(*u->operand)) return -*v;
  }
  return std::nullopt;
}

// An empty result means the value is not a compile-time constant; declare_global then queues the
// expression for the global initialiser instead of failing.
std::optional<std::string> const_init_text(const Expr& e, const IrType& ty) {
  if (is_float_type(ty)) {
    // A float global's text is always the bit pattern of a double, the one
    // form the code generator writes for float constants, negatives included.
    std::optional<double> v = const_float_value(e);
    if (!v) return std::nullopt;
    // A float constant must be exact in float: round it there first.
    if (ty.is(IrTypeKind::F32)) v = static_cast<double>(static_cast<float>(*v));
    // The text takes 19 bytes with its terminator: "0x", then 16 zero-padded digits. 1.0 becomes
    // 0x3FF0000000000000.
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(std::bit_cast<uint64_t>(*v)));
    return std::string(buf);
  }
  if (const IntLitExpr* i = e.get_if<IntLitExpr>()) return std::to_string(i->value);
  if (const FloatLitExpr* f = e.get_if<FloatLitExpr>()) {
    double v = f->value;
    // NaN must be caught first: it fails both range comparisons below and would reach the integer
    // cast, which is undefined for it.
    if (std::isnan(v)) return "0";
    // As a double this bound rounds up to 2^63, the first value an int64_t cannot hold, hence >=
    // and not >. Values out of range saturate; the rest lose their fraction, so 2.9 gives "2".
    if (v >= 9223372036854775807.0) return std::to_string(std::numeric_limits<int64_t>::max());
    if (v <= -9223372036854775808.0) return std::to_string(std::numeric_limits<int64_t>::min());
    return std::to_string(static_cast<int64_t>(v));
  }
  if (const BoolLitExpr* b = e.get_if<BoolLitExpr>()) return b->value ? "1" : "0";
  if (const CharLitExpr* c = e.get_if<CharLitExpr>()) return std::to_string(static_cast<uint32_t>(c->value));
  if (const UnaryExpr* u = e.get_if<UnaryExpr>()) {
    if (u->op != UnaryOp::Neg) return std::nullopt;
    std::optional<std::string> inner = const_init_text(*u->operand, ty);
    if (!inner) return std::nullopt;
    // Negating "-5" strips the sign, since "--5" would not be a number.
    if (inner->starts_with("-")) return inner->substr(1);
    return "-" + *inner;
  }
  return std::nullopt;
}

// Depth-first: a variable is emitted after the ones it depends on. Marking the name before
// following its dependencies makes a cycle end instead of recursing forever.
void order_one(const std::string& name, const std::vector<DynamicInit>& inits, std::unordered_set<std::string>& visited,
               std::vector<std::pair<std::string, const Expr*>>& out) {
  if (!visited.insert(name).second) return;
  const DynamicInit* found = nullptr;
  for (const DynamicInit& d : inits) {
    if (d.name == name) {
      found = &d;
      break;
    }
  }
  // A dependency can be any name found in the expression; those without a computed initial value
  // need no place in the order.
  if (!found) return;
  for (const std::string& dep : found->deps) order_one(dep, inits, visited, out);
  out.emplace_back(found->name, found->init);
}

}  // namespace

void ModuleLowerer::declare_global(const std::string& name, IrType ty, const Expr* init, bool is_flux, Span span) {
  drop_imported_global(name);
  if (is_flux) {
    if (!init) return;
    if (ty.is(IrTypeKind::Struct) || ty.is(IrTypeKind::Array) || ty.is(IrTypeKind::Fun)) {
      fail("flux module variables of this type are not supported by the lowering yet", span);
      return;
    }
    GlobalFlux f;
    f.ty = ty;
    f.expr = init;
    collect_expr_names(*init, f.deps);
    module.globals.push_back(Global{name, ty, std::nullopt, GlobalLinkage::Internal, std::nullopt});
    // The flag starts at 1 because the value global beside it has no initial value yet.
    module.globals.push_back(Global{name + "__dirty", IrType::i1(), "1", GlobalLinkage::Internal, std::nullopt});
    global_types[name] = ty;
    // Taken before the append, so the size is the index of the new entry.
    global_flux_index[name] = global_fluxes.size();
    global_fluxes.emplace_back(name, std::move(f));
    return;
  }
  if (!is_global_value_type(ty)) {
    fail("module variables of this type are not supported by the lowering yet", span);
    return;
  }
  Global g;
  g.name = name;
  g.ty = ty;
  if (init) {
    g.init = const_init_text(*init, ty);
    if (!g.init) {
      DynamicInit d;
      d.name = name;
      // Only the pointer is kept, so the expression must stay alive until lower_init_globals has
      // run.
      d.init = init;
      collect_expr_names(*init, d.deps);
      dynamic_inits.push_back(std::move(d));
    }
  }
  module.globals.push_back(std::move(g));
  global_types[name] = std::move(ty);
}

// The result points into global_fluxes, so don't hold it across a declare_global call, which may
// append there.
const GlobalFlux* ModuleLowerer::find_global_flux(const std::string& name) const {
  auto it = global_flux_index.find(name);
  return it == global_flux_index.end() ? nullptr : &global_fluxes[it->second].second;
}

// Must run after the module's variables are declared, as it reads the finished dynamic_inits.
void ModuleLowerer::lower_init_globals() {
  std::unordered_set<std::string> visited;
  FnSource src;
  src.name = "__vesk_init_globals";
  src.params = &no_params_;
  src.ret = &void_type_;
  src.blocks = init_blocks;
  // The shared visited set keeps each variable to one initialisation. With a = b + 1 declared
  // before b = f(), the first pass emits b, then a, and the pass for b adds nothing.
  for (const DynamicInit& d : dynamic_inits) order_one(d.name, dynamic_inits, visited, src.global_inits);
  lowering_init_globals = true;
  lower_function(src);
  lowering_init_globals = false;
  module.init_fn = "__vesk_init_globals";
}

}  // namespace vevez::ir
