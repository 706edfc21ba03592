// Struct arguments of value and sink parameters travel as a pointer to the
// caller's storage. When the callee could reach that storage another way (an
// element, a field of a shared struct, a module variable, `self`, or a
// variable the same call also hands over), a write there would change the
// parameter under the callee or release it: such an argument is passed as a
// copy of the caller's own, released once the call returns. A sink parameter
// takes the copy over (the ownership check sees it moved, and its release
// after the call refills nothing the program reads); the place keeps its own.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/walk.h"
#include "ir/types.h"
#include "parser/expr_parts.h"

namespace vevez::ir {

namespace {

// Fields all the way down to the variable: inline storage of that variable.
bool is_field_chain(const Expr& e) {
  const Expr* at = &e;
  while (const FieldExpr* f = at->get_if<FieldExpr>()) at = f->object.get();
  return at->is<IdentExpr>();
}

bool writes_in_expr(const Expr& root) {
  // What may write a place or run code that does.
  constexpr ExprKinds kWriting{ExprKind::Assign,    ExprKind::Call,  ExprKind::GenericCall, ExprKind::PostInc,
                               ExprKind::PostDec,   ExprKind::Spawn, ExprKind::Await,       ExprKind::Lambda,
                               ExprKind::AddressOf, ExprKind::Alloc, ExprKind::PeekUntrack};
  bool writes = false;
  for_each_expr_preorder(root, [&](const Expr& e) {
    writes = writes || kWriting.contains(e.kind());
    return !writes;
  });
  return writes;
}

bool writes_in_stmts(const std::vector<Stmt>& stmts) {
  for (const Stmt& s : stmts) {
    // Watches, batches and unsafe code run more than they show.
    if (s.is<WatchStmt>() || s.is<BatchStmt>() || s.is<UnsafeStmt>() || s.is<CleanupStmt>()) return true;
    bool writes = false;
    for_each_part(
        s, [&](const Expr& e) { writes = writes || writes_in_expr(e); },
        [&](const std::vector<Stmt>& inner) { writes = writes || writes_in_stmts(inner); });
    if (writes) return true;
  }
  return false;
}

}  // namespace

bool ModuleLowerer::writes_no_place(const FunDecl* callee, const std::vector<const Expr*>& args) {
  if (!callee) return false;
  // A later argument could write the place an earlier one named.
  for (const Expr* a : args) {
    if (writes_in_expr(*a)) return false;
  }
  const FunDecl& f = *callee;
  if (f.is_async || f.asm_body.has_value() || !f.type_params.empty()) return false;
  return !writes_in_stmts(f.body.stmts);
}

bool FnLowerer::takes_struct_value(const std::string& callee, size_t k) const {
  // An extern function's pointer is the C side's business.
  if (module_.extern_fns.contains(callee)) return false;
  auto it = module_.param_types.find(callee);
  // A sink parameter too: the copy is what the call takes over, and the
  // place the argument names keeps its own value.
  if (it == module_.param_types.end() || k >= it->second.size()) return false;
  const IrType& t = it->second[k];
  return t.is(IrTypeKind::Ptr) && user_struct_of(t) && !is_any_type(t);
}

bool FnLowerer::is_private_struct_root(const std::string& name) const {
  if (name == "self" || names_module_global(name)) return false;
  auto it = var_slots_.find(name);
  if (it == var_slots_.end()) return false;
  LocalId slot = it->second;
  if (inout_params_.contains(slot.index)) return false;
  // A value parameter points at storage its caller made private to this call.
  if (is_param(slot)) return user_struct_of(body_.local(slot).ty).has_value();
  return is_stack_struct_local(Operand::use(slot));
}

bool FnLowerer::struct_arg_may_change(const Expr& arg, const std::vector<const Expr*>& others) {
  // A fresh value belongs to this call alone.
  if (arg.is<CallExpr>() || arg.is<StructLitExpr>()) return false;
  const std::string* root = is_field_chain(arg) ? root_var_name(arg) : nullptr;
  if (!root || !is_private_struct_root(*root)) return true;
  for (const Expr* o : others) {
    if (o == &arg) continue;
    if (const std::string* r = root_var_name(*o); r && *r == *root) return true;
  }
  return false;
}

Operand FnLowerer::private_struct_arg(const FunDecl* callee, const Expr& arg, Operand value,
                                      const std::vector<const Expr*>& others, const std::vector<const Expr*>& args) {
  std::optional<std::string> s = user_struct_of(operand_type(value));
  if (!s || !operand_type(value).is(IrTypeKind::Ptr) || !module_.module.structs.contains(*s)) return value;
  // The callee's body is walked last: most arguments are fresh or private.
  if (!struct_arg_may_change(arg, others) || module_.writes_no_place(callee, args)) return value;
  IrType pt = IrType::ptr(IrType::struct_(*s));
  LocalId copy = new_temp(pt);
  append_entry(Inst::StackAlloc{Place::of(copy), IrType::struct_(*s)});
  emit_struct_copy(Place::of(copy), value, *s);
  struct_arg_copies_.emplace_back(copy, *s);
  return Operand::use(copy);
}

void FnLowerer::release_struct_arg_copies() {
  // The drop leaves the slot empty, so the release at the return finds
  // nothing left to free.
  for (const auto& [slot, s] : struct_arg_copies_) {
    if (!is_plain_struct(module_.module.structs, s)) emit_drop_call(Place::of(slot), s);
  }
  struct_arg_copies_.clear();
}

}  // namespace vevez::ir
