// Module variables across modules: an exported variable keeps its package's
// symbol in its own module, and an importer declares it as an external
// global of the same symbol, reading and writing the one variable.

#include <algorithm>
#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/module_lowerer.h"

namespace vevez::ir {

namespace {

// Literals only: any other initialiser names what only its module knows.
bool is_literal(const Expr& e) {
  if (const UnaryExpr* u = e.get_if<UnaryExpr>()) return u->op == UnaryOp::Neg && is_literal(*u->operand);
  return e.get_if<IntLitExpr>() || e.get_if<FloatLitExpr>() || e.get_if<BoolLitExpr>() || e.get_if<CharLitExpr>() ||
         e.get_if<StringLitExpr>();
}

}  // namespace

bool ModuleLowerer::is_global_value_type(const IrType& ty) {
  // A struct (or any-value) lives in the global itself, behind a generation
  // header; a function value is a closure pointer; raw untyped pointers and
  // fixed arrays are nothing a variable holds.
  if (ty.is(IrTypeKind::Struct)) return !ty.name.starts_with("__");
  if (ty.is(IrTypeKind::Ptr)) return !ty.pointee().is(IrTypeKind::Void) && !ty.pointee().is(IrTypeKind::Fun);
  return !(ty.is(IrTypeKind::Fun) || (ty.is(IrTypeKind::Array) && ty.len));
}

void ModuleLowerer::import_global(const GlobalDecl& g, const std::string& module_name) {
  // A flux variable is computed where it is read, by its own module's code;
  // an importer cannot, so it stays unknown here.
  if (g.is_flux) {
    imported_flux_globals.insert(g.name);
    return;
  }
  if (global_types.contains(g.name)) return;
  IrType ty;
  if (g.ty.kind == TypeExprKind::Auto) {
    // The checker gives a literal's type to the importer's symbol.
    const Symbol* checked = facts.module_vars().find(g.name);
    if (!g.value || !is_literal(*g.value) || !checked || checked->ty.is_unknown()) return;
    ty = resolved_type(checked->ty);
  } else {
    ty = resolved_annotation_type(g.ty);
  }
  if (!is_global_value_type(ty)) return;
  Global imported;
  imported.name = g.name;
  imported.ty = ty;
  imported.linkage = GlobalLinkage::Imported;
  imported.module_name = module_name;
  module.globals.push_back(std::move(imported));
  global_types[g.name] = std::move(ty);
}

void ModuleLowerer::drop_imported_global(const std::string& name) {
  notified_globals.erase(name);
  std::erase_if(module.globals,
                [&](const Global& g) { return g.linkage == GlobalLinkage::Imported && g.name == name; });
}

void ModuleLowerer::mark_exported_globals(const Program& program) {
  for (const Item& item : program.items) {
    const ExportDecl* e = item.data.get_if<ExportDecl>();
    const GlobalDecl* d = e ? e->item->get_if<GlobalDecl>() : nullptr;
    if (!d || d->is_flux) continue;
    for (Global& g : module.globals) {
      if (g.name == d->name && g.linkage == GlobalLinkage::Internal) g.linkage = GlobalLinkage::Exported;
    }
  }
}

}  // namespace vevez::ir
