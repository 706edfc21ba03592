/*
 * Walks expression and statement trees and gathers variable names from them: the root of an access
 * path, the names an expression mentions, and the variables that code may write. The for_each
 * functions pass std::function callbacks to the walkers of walk_inline.h, while
 * collect_written_names gives those walkers its own visitor, WrittenNames. Names are added to what
 * the caller's container already holds. The written names lean to too many: a method call counts
 * as a write to its receiver, apart from a known array's length.
 */
#include "ir/lower/walk.h"

#include <functional>
#include <vector>

#include "ir/lower/walk_inline.h"

namespace vevez::ir {

void for_each_child_expr(const Expr& e, const std::function<void(const Expr&)>& f) { each_child_expr(e, f); }

void for_each_part(const Stmt& s, const std::function<void(const Expr&)>& on_expr,
                   const std::function<void(const std::vector<Stmt>&)>& on_stmts) {
  each_part(s, on_expr, on_stmts);
}

// For a.b[i].c this gives a; the index i is not looked at. A path that starts at something else,
// such as a call's result, gives null. The pointer refers into the tree, so it is valid only as
// long as the tree is.
const std::string* root_var_name(const Expr& e) {
  const Expr* cur = &e;
  for (;;) {
    if (const IdentExpr* i = cur->get_if<IdentExpr>()) return &i->name.str();
    if (const FieldExpr* f = cur->get_if<FieldExpr>()) {
      cur = f->object.get();
    } else if (const IndexExpr* x = cur->get_if<IndexExpr>()) {
      cur = x->object.get();
    } else {
      return nullptr;
    }
  }
}

}  // namespace vevez::ir

namespace vevez::ir {

void for_each_expr_preorder(const Expr& root, const std::function<bool(const Expr&)>& visit) {
  each_expr_preorder(root, visit);
}

// Names come in order of first use without repeats: a + b * a gives a, b. Returning false only
// keeps the walk out of that expression's children; the rest is still visited.
void collect_expr_names(const Expr& e, std::vector<std::string>& names) {
  for_each_expr_preorder(e, [&](const Expr& x) {
    const IdentExpr* id = x.get_if<IdentExpr>();
    if (!id) return true;
    for (const std::string& n : names) {
      if (n == id->name) return false;
    }
    names.push_back(id->name);
    return false;
  });
}

}  // namespace vevez::ir

namespace vevez::ir {

namespace {

// Notes in `out` the variable that one expression writes, if any.
struct WrittenNames {
  const ParamsOfCallee& params_of;
  std::unordered_set<std::string>& out;
  // When null, no variable is known to be an array, and reading a length counts as a write too.
  const std::unordered_set<std::string>* arrays = nullptr;
  bool operator()(const Expr& e) const {
    const Expr* target = nullptr;
    if (const AssignExpr* a = e.get_if<AssignExpr>()) target = a->target.get();
    if (const PostIncExpr* p = e.get_if<PostIncExpr>()) target = p->operand.get();
    if (const PostDecExpr* p = e.get_if<PostDecExpr>()) target = p->operand.get();
    // Taking an address counts as a write, since later writes through the pointer do not name the
    // variable.
    if (const AddressOfExpr* p = e.get_if<AddressOfExpr>()) target = p->operand.get();
    // A write to a field or element writes the variable at its root.
    if (target) {
      if (const std::string* root = root_var_name(*target)) out.insert(*root);
    }
    // A push may move the array's block: the variable gets the grown one.
    if (const CallExpr* c = e.get_if<CallExpr>()) {
      // Both spellings are covered, xs.push(v) and push(xs, v). Here only a bare variable is
      // noted; for s.items.push(v) the receiver rule below notes s.
      const FieldExpr* m = c->callee->get_if<FieldExpr>();
      if (m && m->name == "push") {
        if (const IdentExpr* id = m->object->get_if<IdentExpr>()) out.insert(id->name);
      }
      const IdentExpr* f = c->callee->get_if<IdentExpr>();
      if (f && f->name == "push" && !c->args.empty()) {
        if (const std::string* root = root_var_name(c->args[0])) out.insert(*root);
      }
    }
    // An inout argument passes the variable's address.
    if (const CallExpr* c = e.get_if<CallExpr>()) {
      // A method may change its receiver; reading an array's length does not.
      if (const FieldExpr* f = c->callee->get_if<FieldExpr>()) {
        const IdentExpr* whole = f->object->get_if<IdentExpr>();
        // The exception needs a plain variable listed in arrays and no arguments. So xs.len() is a
        // read, but s.items.len() still notes s.
        const bool length = (f->name == "len" || f->name == "length") && c->args.empty() && whole && arrays &&
                            arrays->contains(whole->name);
        if (const std::string* root = root_var_name(*f->object); root && !length) out.insert(*root);
      }
      const IdentExpr* callee = c->callee->get_if<IdentExpr>();
      const std::vector<Param>* params = callee ? params_of(callee->name) : nullptr;
      // An unknown callee has no parameter list and is skipped; the two bounds allow for calls
      // with fewer or more arguments than parameters.
      for (size_t k = 0; params && k < params->size() && k < c->args.size(); ++k) {
        if ((*params)[k].mode != ParamMode::Inout) continue;
        // An element or field passed inout writes the variable at its root.
        if (const std::string* root = root_var_name(c->args[k])) out.insert(*root);
      }
    }
    // Going on into the children finds nested writes, such as both names in x = (y = 1).
    return true;
  }
};

}  // namespace

void collect_written_names(const std::vector<Stmt>& stmts, const ParamsOfCallee& params_of,
                           std::unordered_set<std::string>& out, const std::unordered_set<std::string>* arrays) {
  const WrittenNames on_each{params_of, out, arrays};
  // Statement lists nest: a named walker recurses where a lambda cannot.
  struct Lists {
    const decltype(on_each)& visit;
    std::vector<const Expr*>& pending;
    void walk(const std::vector<Stmt>& list) const {
      for (const Stmt& s : list) {
        each_part(
            s, [&](const Expr& e) { each_expr_preorder(e, visit, pending); },
            [&](const std::vector<Stmt>& l) { walk(l); });
      }
    }
  };
  // One work list serves the whole walk, so that each expression does not have to allocate its
  // own.
  std::vector<const Expr*> pending;
  pending.reserve(32);
  Lists{on_each, pending}.walk(stmts);
}

void collect_written_names(const Expr& e, const ParamsOfCallee& params_of, std::unordered_set<std::string>& out) {
  const WrittenNames on_each{params_of, out};
  std::vector<const Expr*> pending;
  each_expr_preorder(e, on_each, pending);
}

}  // namespace vevez::ir
