#pragma once
// Visiting the direct sub-expressions and sub-statements of syntax nodes.

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parser/ast.h"

namespace vevez::ir {

// Calls on_expr for every expression directly below e.
void for_each_child_expr(const Expr& e, const std::function<void(const Expr&)>& on_expr);

// Visits root and the expressions below it, each before its children and the
// children in order, going below one only when visit answers true. A list of
// what is left stands in for a recursion, so a long chain takes no stack.
void for_each_expr_preorder(const Expr& root, const std::function<bool(const Expr&)>& visit);

// Calls on_expr for every expression and on_stmts for every statement list
// directly below s.
void for_each_part(const Stmt& s, const std::function<void(const Expr&)>& on_expr,
                   const std::function<void(const std::vector<Stmt>&)>& on_stmts);

// The identifier at the root of a name, field or index chain.
const std::string* root_var_name(const Expr& e);

}  // namespace vevez::ir

namespace vevez::ir {

// Appends the identifiers e mentions, each once, in order of first occurrence.
void collect_expr_names(const Expr& e, std::vector<std::string>& names);

}  // namespace vevez::ir

namespace vevez::ir {

// The parameters a callee of that name declares; null for none known.
using ParamsOfCallee = std::function<const std::vector<Param>*(const std::string&)>;

// The names a statement list assigns, steps, takes the address of or passes
// as an inout argument (the callee's parameters say which). The receiver of a
// method may be changed by it, except the length read of the names in
// `arrays`, known to hold arrays or strings.
void collect_written_names(const std::vector<Stmt>& stmts, const ParamsOfCallee& params_of,
                           std::unordered_set<std::string>& out,
                           const std::unordered_set<std::string>* arrays = nullptr);
// The same for one expression.
void collect_written_names(const Expr& e, const ParamsOfCallee& params_of, std::unordered_set<std::string>& out);

}  // namespace vevez::ir
