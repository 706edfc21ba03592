// The expression frame and dispatch, literals, names, unary operators, casts
// and the post-increment and post-decrement steps.

#include <string>
#include <utility>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/walk.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

// Lowers expressions to operands, pushing the instructions they need into the current block. A
// child expression enters through lower_sub, which sets the span, then passes lower_expr, which
// deals with chains, and ends in lower_expr_kind, which picks a lowering by kind. Literals become
// constants with no instruction, while unary operators, casts and steps write their result to a
// fresh temporary. Failures are recorded on the module and answered with an undef operand, so
// callers carry on with a placeholder instead of unwinding.
bool is_step_type(const IrType& t) {
  switch (t.kind) {
    case IrTypeKind::I8:
    case IrTypeKind::I16:
    case IrTypeKind::I32:
    case IrTypeKind::I64:
    case IrTypeKind::U8:
    case IrTypeKind::U16:
    case IrTypeKind::U32:
    case IrTypeKind::U64:
    case IrTypeKind::I128:
    case IrTypeKind::U128:
    case IrTypeKind::F32:
    case IrTypeKind::F64: return true;
    case IrTypeKind::I1:
    case IrTypeKind::Void:
    case IrTypeKind::Ptr:
    case IrTypeKind::Array:
    case IrTypeKind::Struct:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return false;
  }
  VEVEZ_UNREACHABLE("IR type kind");
}

}  // namespace

// The scope has to open before the lowering starts: push stamps each instruction with the current
// span, and without it the child's instructions would carry the parent's.
Operand FnLowerer::lower_sub(const Expr& e) {
  SpanScope scope(*this, e.span);
  return lower_expr(e);
}

// A value that take_chain_value has for this expression ends the call at once. Otherwise the start
// of a chain goes to lower_chain and anything else to lower_expr_kind. After a failure no chain is
// started, and the call falls through to the undef placeholder.
Operand FnLowerer::lower_expr(const Expr& e) {
  if (std::optional<Operand> v = take_chain_value(e)) return std::move(*v);
  if (!failed() && starts_chain(e)) return lower_chain(e);
  return lower_expr_kind(e);
}

Operand FnLowerer::lower_expr_kind(const Expr& e) {
  // The i32 here is only a type for the placeholder to carry; once lowering has failed, it says
  // nothing about the expression's real type.
  if (failed()) return Operand::constant(Const::undef(), IrType::i32());
  switch (e.kind()) {
    case ExprKind::IntLit:
    case ExprKind::FloatLit:
    case ExprKind::BoolLit:
    case ExprKind::StringLit:
    case ExprKind::CharLit:
    case ExprKind::Null: return lower_literal(e);
    case ExprKind::Ident: return lower_ident(e.as<IdentExpr>().name);
    case ExprKind::Binary: return lower_binary(e.as<BinaryExpr>());
    case ExprKind::Unary: return lower_unary(e.as<UnaryExpr>());
    case ExprKind::Assign: return lower_assign(e.as<AssignExpr>());
    case ExprKind::Call: return lower_call(e);
    // A struct's own members come before the length of strings, arrays and maps.
    case ExprKind::Field: return lower_field(e.as<FieldExpr>());
    case ExprKind::OptionalField: return lower_optional_field(e.as<OptionalFieldExpr>());
    case ExprKind::Index: return lower_index(e.as<IndexExpr>());
    case ExprKind::ArrayLit: return lower_array_lit(e);
    case ExprKind::MapLit: return lower_map_lit(e);
    case ExprKind::StructLit: return lower_struct_lit(e.as<StructLitExpr>());
    case ExprKind::Lambda: return lower_lambda(e, e.span);
    case ExprKind::Conditional: return lower_conditional(e.as<ConditionalExpr>());
    case ExprKind::MatchExpr: return lower_match_expr(e.as<MatchExpr>());
    case ExprKind::Await: return lower_await(e.as<AwaitExpr>());
    case ExprKind::Spawn: return lower_spawn(e.as<SpawnExpr>(), e.span);
    case ExprKind::Try: return lower_try(e.as<TryExpr>());
    case ExprKind::Interp: return lower_interp(e.as<InterpExpr>());
    case ExprKind::GenericCall: return void_value();
    case ExprKind::TypeTest: return lower_type_test(e.as<TypeTestExpr>());
    case ExprKind::Cast: return lower_cast(e.as<CastExpr>());
    case ExprKind::AddressOf: return lower_address_of(e.as<AddressOfExpr>());
    case ExprKind::Alloc: return lower_alloc(e.as<AllocExpr>());
    // The wrapper adds no instruction of its own: its value is the operand's, lowered under the
    // operand's span.
    case ExprKind::PeekUntrack: return lower_sub(*e.as<PeekUntrackExpr>().operand);
    case ExprKind::PostInc: return lower_post_step(*e.as<PostIncExpr>().operand, true);
    case ExprKind::PostDec: return lower_post_step(*e.as<PostDecExpr>().operand, false);
    case ExprKind::EnumPath: return lower_enum_path(e.as<EnumPathExpr>(), e.span);
  }
  VEVEZ_UNREACHABLE("expression kind");
}

// Apart from lower_expr, whose frame every link of a chain keeps.
Operand FnLowerer::lower_literal(const Expr& e) {
  if (const auto* i = e.get_if<IntLitExpr>()) {
    const int64_t v = i->value;
    // The round trip through 32 bits picks the narrowest of the two types: 2147483647 comes back
    // unchanged and is an i32, while 2147483648 comes back as -2147483648, differs, and becomes an
    // i64.
    IrType ty = v == static_cast<int64_t>(static_cast<int32_t>(v)) ? IrType::i32() : IrType::i64();
    return Operand::constant(Const::int_(v), std::move(ty));
  }
  if (const auto* f = e.get_if<FloatLitExpr>()) return Operand::constant(Const::float_(f->value), IrType::f64());
  if (const auto* b = e.get_if<BoolLitExpr>()) return Operand::constant(Const::bool_(b->value), IrType::i1());
  if (const auto* s = e.get_if<StringLitExpr>()) return Operand::constant(Const::str(s->value), IrType::str());
  if (const auto* c = e.get_if<CharLitExpr>()) {
    // Characters share i32 with small integers, so the operand's type alone does not tell the two
    // apart.
    return Operand::constant(Const::char_(static_cast<uint32_t>(c->value)), IrType::i32());
  }
  VEVEZ_CHECK(e.is<NullExpr>(), "a literal kind");
  // Null is typed as a string wherever it is written, since the type expected by its surroundings
  // is not known here.
  return Operand::constant(Const::null(), IrType::str());
}

// The order of the lookups decides which meaning a name has: a flux in scope, then a variable's
// slot, then a function, then an imported flux. A local variable named like a function therefore
// hides it.
Operand FnLowerer::lower_ident(const std::string& name) {
  // Without fluxes, local or module-wide, a name is never one: the lookups are skipped.
  if (!fluxes_.empty() || !module_.global_flux_index.empty()) {
    import_global_flux(name);
    if (flux_in_scope(name)) return load_flux(name);
  }
  if (std::optional<LocalId> slot = resolve_var_slot(name)) return read_local(*slot);
  const std::string& fn = module_.scoped_fn_name(name);
  if (!plain_fn_pointers_ && !module_.extern_fns.contains(fn) && module_.fn_signatures.contains(fn)) {
    return lower_fn_value(fn);
  }
  // Extern functions get here, as do others while plain_fn_pointers_ is set: the value is the bare
  // address of the symbol, typed as a string pointer.
  if (module_.fn_ret_types.contains(fn)) {
    return Operand::constant(Const::fun_ptr(module_.fn_symbol(fn)), IrType::str());
  }
  // The read is a generated call expression, lowered like a written one.
  if (module_.imported_fluxes.contains(name)) return lower_sub(module_.flux_reader_call(name));
  if (module_.untyped_imported_fluxes.contains(name)) {
    return unsupported("flux variables of imported modules written without a type");
  }
  if (module_.imported_flux_globals.contains(name)) {
    return unsupported("flux variables of imported modules other than numbers, bools, chars and strings");
  }
  // A builtin's name used as a value has nothing to point at.
  return unsupported("`" + name + "` as a value");
}

Operand FnLowerer::lower_unary(const UnaryExpr& e) {
  Operand v = lower_sub(*e.operand);
  IrType t = operand_type(v);
  IrUnOp op = IrUnOp::Neg;
  switch (e.op) {
    case UnaryOp::Neg: op = IrUnOp::Neg; break;
    // A logical not yields i1 whatever its operand's type; the other two operators keep the
    // operand's type.
    case UnaryOp::Not:
      op = IrUnOp::Not;
      t = IrType::i1();
      break;
    case UnaryOp::BitNot: op = IrUnOp::BitNot; break;
  }
  LocalId d = new_temp(std::move(t));
  push(Inst::UnaryOp{Place::of(d), op, std::move(v)});
  return Operand::use(d);
}

Operand FnLowerer::lower_cast(const CastExpr& e) { return emit_cast(lower_sub(*e.operand), e); }

// Takes a value already lowered, so a caller that holds it need not lower the cast's operand again
// and repeat its side effects.
Operand FnLowerer::emit_cast(Operand v, const CastExpr& e) {
  IrType target = module_.resolved_annotation_type(e.ty);
  IrType s = operand_type(v);
  // An any-value is a record, not a plain scalar, so conversions to or from one go through
  // coerce_to instead of a Cast instruction.
  if (is_any_type(s) || is_any_type(target)) return coerce_to(std::move(v), target);
  LocalId d = new_temp(target);
  push(Inst::Cast{Place::of(d), std::move(v), std::move(target)});
  return Operand::use(d);
}

// Yields the value from before the step: with `i` at 5, `i++` loads 5, stores 6 and returns 5. The
// place is lowered once and serves both the load and the store, so an index with side effects runs
// them once.
Operand FnLowerer::lower_post_step(const Expr& operand, bool increment) {
  Place p = lower_place(operand);
  Operand old = load_through_ptr(p);
  IrType t = operand_type(old);
  // Bools, pointers, arrays and structs stop here. The load already pushed does no harm, as
  // lower_function does not file a body that failed.
  if (!is_step_type(t)) return unsupported("increments of this type");
  // The step has the variable's own type: 1 at its width, or 1.0 for a float.
  Operand one = is_float_type(t) ? Operand::constant(Const::float_(1), t) : Operand::constant(Const::int_(1), t);
  LocalId d = new_temp(t);
  push(Inst::BinOp{Place::of(d), increment ? IrBinOp::Add : IrBinOp::Sub, old, std::move(one)});
  push(Inst::Store{p, Operand::use(d)});
  // Watches fire after the store, so that they run with the new value in place. An operand with no
  // root variable has none to fire.
  if (const std::string* root = root_var_name(operand)) fire_watches(*root);
  return old;
}

}  // namespace vevez::ir
