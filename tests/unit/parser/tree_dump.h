#pragma once
// Compact S-expression dumps of syntax trees, so tests can pin whole shapes in
// one string: `a || b ?? c` dumps as (Or a (Coalesce b c)).

#include <string>
#include <string_view>
#include <vector>

#include "parser/ast.h"
#include "parser/parser.h"

namespace vevez::test {

std::string dump(const TypeExpr& t);
std::string dump(const Expr& e);
std::string dump(const Stmt& s);
std::string dump(const StmtBlock& b);
std::string dump(const Pattern& p);
std::string dump(const Item& item);
// Items separated by newlines.
std::string dump(const Program& program);

// "E0101 expected `)` found Ident("x") @3..4" (or the message for other kinds).
std::string describe(const ParseError& e);
// Every error of the program, "; "-separated.
std::string describe(const std::vector<ParseError>& errors);

// Lex a snippet and parse it with one grammar function.
Parser parser_for(std::string_view src);
std::string parse_expr_dump(std::string_view src);  // the tree, or the error described
std::string parse_type_dump(std::string_view src);
std::string parse_stmt_dump(std::string_view src);  // plus recorded block errors
Program parse_source(std::string_view src);

}  // namespace vevez::test
