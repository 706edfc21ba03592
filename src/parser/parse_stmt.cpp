// Statements, blocks with their recovery, the two `for` forms, and match arms.
#include "parser/parser_internal.h"

namespace vevez {
namespace {

// The range test depends on the order of the enum: KwVoid comes after KwString and so falls
// outside it, and a statement that starts with `void` is handed to the expression parser. KwAuto
// is not part of the run and needs its own test.
bool is_decl_type_keyword(TokenKind::Tag t) {
  return (t >= TokenKind::KwI8 && t <= TokenKind::KwString) || t == TokenKind::KwAuto;
}

}  // namespace

// The first token picks the form, and lookahead is used only where that token could also begin an
// expression. The statement's terminator is left unread: parse_block skips line breaks itself, and
// the C-style `for` expects the `;` after its initialiser.
ParseResult<Stmt> Parser::parse_stmt() {
  NestingGuard guard(*this);
  if (guard.exceeded()) return fail(nesting_too_deep());
  const Span start = current_span();
  const TokenKind::Tag tag = peek().tag();

  // Call this only after the statement's last token has been consumed, because the end of the span
  // is taken from where the cursor stands at that moment.
  auto finish = [&](StmtData data) -> ParseResult<Stmt> {
    return Stmt{std::move(data), Span::merge(start, current_span())};
  };
  auto expr_stmt = [&]() -> ParseResult<Stmt> {
    PARSE_TRY(Expr e, parse_expr());
    return finish(ExprStmt{std::move(e)});
  };
  auto block_stmt = [&](auto make) -> ParseResult<Stmt> {
    advance();
    skip_newlines();
    PARSE_TRY(StmtBlock block, parse_block());
    return finish(make(std::move(block)));
  };

  // A builtin type commits to a declaration with no lookahead. In `int? n = 3`, parse_type takes
  // `int?`, then `n` is the name and `3` the initial value.
  if (is_decl_type_keyword(tag)) {
    // A builtin type must be followed by the variable's name.
    PARSE_TRY(TypeExpr ty, parse_type());
    // The error carries the span of the type's first token, not of the token found where the name
    // was expected.
    if (!at(TokenKind::Ident)) return fail(ParseError::of_kind(ParseErrorKind::InvalidExpression, start));
    std::string name(advance().text());
    std::optional<Expr> init;
    if (eat(TokenKind::Assign)) {
      PARSE_TRY(init, parse_expr());
    }
    return finish(VarDeclStmt{std::move(ty), names_.intern(name), std::move(init), false, false});
  }

  switch (tag) {
    case TokenKind::KwConst:
    case TokenKind::KwFlux: {
      advance();
      // `tag` was read before the advance, so it still tells the two keywords apart. `flux int n`
      // yields the plain type `int` with is_flux set, whereas in `const flux int n` the `flux` is
      // left for parse_type and becomes part of the type.
      PARSE_TRY(StmtData decl, parse_var_decl(tag == TokenKind::KwConst, tag == TokenKind::KwFlux));
      return finish(std::move(decl));
    }
    case TokenKind::Ident:
      // `List<int> xs` has an identifier after the type, so it breaks out to the shared
      // declaration code below the switch; `p.x` has none and is an expression.
      if (!declaration_lookahead()) return expr_stmt();
      break;
    case TokenKind::KwFun:
      // `fun` counts as a declaration only if an identifier follows `fun(...)` or `fun(...): R`.
      if (!is_fun_type_decl(pos_)) return expr_stmt();
      break;
    case TokenKind::LParen:
      // For `(fun(int): int)[] fs`, skip_balanced jumps past the closing parenthesis and the `[]`
      // and lands on `fs`, which makes it a declaration. Testing for `fun` first spares ordinary
      // parenthesised expressions that scan.
      if (!next_is(TokenKind::KwFun) || tag_at(skip_balanced(pos_)) != TokenKind::Ident) return expr_stmt();
      break;
    case TokenKind::KwIf: {
      PARSE_TRY(StmtData s, parse_if());
      return finish(std::move(s));
    }
    case TokenKind::KwFor: {
      PARSE_TRY(StmtData s, parse_for());
      return finish(std::move(s));
    }
    case TokenKind::KwParallel: {
      advance();
      PARSE_TRY(StmtData s, parse_for());
      // The form is known only once parse_for has returned, so a C-style loop is refused after its
      // body has been read.
      if (s.kind() == StmtKind::CFor) {
        return fail(unexpected("`parallel for (T x in a..b)`; a C-style for cannot be split"));
      }
      // parse_for builds just two kinds and the C-style one has returned above, so the cast holds.
      // It leaves `parallel` false, to be set here.
      s.as<ForInStmt>().parallel = true;
      return finish(std::move(s));
    }
    case TokenKind::KwWhile: {
      advance();
      PARSE_CHECK(expect(TokenKind::LParen, "("));
      PARSE_TRY(Expr cond, parse_expr());
      PARSE_CHECK(expect(TokenKind::RParen, ")"));
      skip_newlines();
      PARSE_TRY(StmtBlock body, parse_block());
      return finish(WhileStmt{std::move(cond), std::move(body)});
    }
    case TokenKind::KwDo: {
      advance();
      skip_newlines();
      PARSE_TRY(StmtBlock body, parse_block());
      skip_newlines();
      PARSE_CHECK(expect(TokenKind::KwWhile, "while"));
      PARSE_CHECK(expect(TokenKind::LParen, "("));
      PARSE_TRY(Expr cond, parse_expr());
      PARSE_CHECK(expect(TokenKind::RParen, ")"));
      return finish(DoWhileStmt{std::move(body), std::move(cond)});
    }
    case TokenKind::KwBreak: advance(); return finish(BreakStmt{});
    case TokenKind::KwContinue: advance(); return finish(ContinueStmt{});
    case TokenKind::KwReturn: {
      advance();
      std::optional<Expr> value;
      // A closing brace, a line break or the end of input means there is no value; any other token
      // must start one.
      if (!at(TokenKind::RBrace) && !at(TokenKind::Newline) && !at(TokenKind::Eof)) {
        PARSE_TRY(value, parse_expr());
      }
      return finish(ReturnStmt{std::move(value)});
    }
    case TokenKind::KwMatch: {
      advance();
      PARSE_TRY(Expr scrutinee, parse_expr());
      skip_newlines();
      PARSE_CHECK(expect(TokenKind::LBrace, "{"));
      // parse_match skips line breaks only after an arm, so those before the first arm have to go
      // here.
      skip_newlines();
      PARSE_TRY(std::vector<MatchArm> arms, parse_match());
      PARSE_CHECK(expect(TokenKind::RBrace, "}"));
      return finish(MatchStmt{std::move(scrutinee), std::move(arms)});
    }
    case TokenKind::KwWatch: {
      advance();
      PARSE_TRY(std::vector<Expr> deps, parse_watch_list());
      skip_newlines();
      PARSE_TRY(StmtBlock body, parse_block());
      return finish(WatchStmt{std::move(deps), std::move(body)});
    }
    case TokenKind::KwBatch: return block_stmt([](StmtBlock b) { return BatchStmt{std::move(b)}; });
    case TokenKind::KwCleanup: return block_stmt([](StmtBlock b) { return CleanupStmt{std::move(b)}; });
    case TokenKind::KwUnsafe: return block_stmt([](StmtBlock b) { return UnsafeStmt{std::move(b)}; });
    case TokenKind::KwTry: {
      advance();
      skip_newlines();
      TryStmt t;
      PARSE_TRY(t.body, parse_block());
      skip_newlines();
      // Catch clauses are kept in source order, and `finally` ends the loop, so a `catch` after it
      // is not taken. Neither clause is required.
      while (true) {
        if (at(TokenKind::KwCatch)) {
          advance();
          PARSE_CHECK(expect(TokenKind::LParen, "("));
          PARSE_TRY(TypeExpr ty, parse_type());
          PARSE_TRY(std::string name, expect_ident("nome da variável de erro"));
          PARSE_CHECK(expect(TokenKind::RParen, ")"));
          skip_newlines();
          PARSE_TRY(StmtBlock body, parse_block());
          t.catches.push_back(CatchClause{std::move(ty), std::move(name), std::move(body)});
          skip_newlines();
        } else if (at(TokenKind::KwFinally)) {
          advance();
          skip_newlines();
          PARSE_TRY(t.finally_block, parse_block());
          break;
        } else {
          break;
        }
      }
      return finish(std::move(t));
    }
    default: return expr_stmt();
  }

  // A declaration of a named, function or parenthesised function type.
  PARSE_TRY(StmtData decl, parse_var_decl(false, false));
  return finish(std::move(decl));
}

// The type, the name and an optional initial value of a declaration.
ParseResult<StmtData> Parser::parse_var_decl(bool is_const, bool is_flux) {
  PARSE_TRY(TypeExpr ty, parse_type());
  PARSE_TRY(std::string name, expect_ident("nome da variável"));
  std::optional<Expr> init;
  if (eat(TokenKind::Assign)) {
    PARSE_TRY(init, parse_expr());
  }
  // The name is interned only once the whole declaration has parsed, so a failed one adds nothing
  // to names_.
  return StmtData(VarDeclStmt{std::move(ty), names_.intern(name), std::move(init), is_const, is_flux});
}

ParseResult<StmtData> Parser::parse_if() {
  PARSE_CHECK(expect(TokenKind::KwIf, "if"));
  PARSE_CHECK(expect(TokenKind::LParen, "("));
  PARSE_TRY(Expr first_cond, parse_expr());
  PARSE_CHECK(expect(TokenKind::RParen, ")"));
  skip_newlines();
  PARSE_TRY(StmtBlock then_block, parse_block());
  IfStmt s{std::move(first_cond), std::move(then_block), {}, std::nullopt};
  skip_newlines();
  // Each `else if` is appended to a flat list instead of nesting another IfStmt, so a long chain
  // does not deepen the recursion. `if (a) {} else if (b) {} else {}` gives one entry in else_ifs
  // plus the else_block.
  while (eat(TokenKind::KwElse)) {
    skip_newlines();
    if (!eat(TokenKind::KwIf)) {
      PARSE_TRY(s.else_block, parse_block());
      break;
    }
    PARSE_CHECK(expect(TokenKind::LParen, "("));
    PARSE_TRY(Expr cond, parse_expr());
    PARSE_CHECK(expect(TokenKind::RParen, ")"));
    skip_newlines();
    PARSE_TRY(StmtBlock block, parse_block());
    s.else_ifs.push_back(ElseIf{std::move(cond), std::move(block)});
    skip_newlines();
  }
  return StmtData(std::move(s));
}

ParseResult<StmtData> Parser::parse_for() {
  PARSE_CHECK(expect(TokenKind::KwFor, "for"));
  PARSE_CHECK(expect(TokenKind::LParen, "("));

  // The word `in` at depth 0 makes a for-in; a `;` or a closer at depth 0 first
  // makes a C-style for.
  bool for_in = false;
  // One counter serves all three bracket kinds. The loop's own `(` is already consumed, so its `)`
  // arrives at depth 0 and ends the scan. In `map<string, int> m in ms` the depth goes to 1 and
  // back to 0 before `in` is seen; in `int i = 0; i < 10` the `;` stops the scan before the
  // comparison can be counted as an opener.
  uint64_t depth = 0;
  for (uint64_t k = pos_; tokens_.has(k); ++k) {
    const TokenKind& kind = tokens_[k].kind;
    const TokenKind::Tag t = kind.tag();
    if (t == TokenKind::Lt || t == TokenKind::LParen || t == TokenKind::LBracket) {
      ++depth;
    } else if (t == TokenKind::Gt || t == TokenKind::RParen || t == TokenKind::RBracket) {
      if (depth == 0) break;
      --depth;
    } else if (depth == 0 && t == TokenKind::Semicolon) {
      break;
    } else if (depth == 0 && t == TokenKind::Ident && kind.text() == "in") {
      for_in = true;
      break;
    }
  }

  if (for_in) {
    PARSE_TRY(TypeExpr ty, parse_type());
    PARSE_TRY(std::string name, expect_ident("nome da variável"));
    // The scan proved only that `in` occurs somewhere at depth 0, not that it directly follows the
    // name, as in `for (int x y in z)`.
    if (!at_word("in")) return fail(unexpected("in"));
    advance();
    PARSE_TRY(Expr iterable, parse_expr());
    PARSE_CHECK(expect(TokenKind::RParen, ")"));
    skip_newlines();
    PARSE_TRY(StmtBlock body, parse_block());
    return StmtData(ForInStmt{std::move(ty), std::move(name), std::move(iterable), std::move(body), false});
  }

  // The initialiser may be any statement parse_stmt accepts, and none of the three parts has a
  // branch for being left out.
  PARSE_TRY(Stmt init, parse_stmt());
  PARSE_CHECK(expect(TokenKind::Semicolon, ";"));
  PARSE_TRY(Expr cond, parse_expr());
  PARSE_CHECK(expect(TokenKind::Semicolon, ";"));
  PARSE_TRY(Expr step, parse_expr());
  PARSE_CHECK(expect(TokenKind::RParen, ")"));
  skip_newlines();
  PARSE_TRY(StmtBlock body, parse_block());
  // The initialiser sits behind a pointer because a Stmt can itself hold a CForStmt, and a type
  // cannot contain itself by value.
  return StmtData(CForStmt{std::make_unique<Stmt>(std::move(init)), std::move(cond), std::move(step), std::move(body)});
}

// `(a, b)` after `watch`, for statements and items alike; line breaks may
// stand anywhere in the list.
ParseResult<std::vector<Expr>> Parser::parse_watch_list() {
  PARSE_CHECK(expect(TokenKind::LParen, "( depois de watch"));
  std::vector<Expr> deps;
  while (true) {
    skip_newlines();
    // Testing for `)` at the top of each pass accepts an empty list and also a trailing comma:
    // after `(a,` the next pass sees `)` and stops.
    if (at(TokenKind::RParen)) break;
    PARSE_TRY(Expr e, parse_expr());
    deps.push_back(std::move(e));
    skip_newlines();
    if (!eat(TokenKind::Comma)) break;
  }
  PARSE_CHECK(expect(TokenKind::RParen, ") a fechar a lista do watch"));
  return deps;
}

// A statement error is recorded and the rest of its line skipped; only a
// missing `{` or `}` fails the block.
ParseResult<StmtBlock> Parser::parse_block() {
  NestingGuard guard(*this);
  if (guard.exceeded()) return fail(nesting_too_deep());
  const Span start = current_span();
  PARSE_CHECK(expect(TokenKind::LBrace, "{"));
  skip_newlines();
  ScratchList<Stmt> stmts(stmt_stack_);
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    ParseResult<Stmt> s = parse_stmt();
    if (s.ok()) {
      stmts.push(std::move(s).value());
    } else {
      // The block can still succeed with the failed statement left out, so callers must look at
      // the collected errors, which parse_program moves into the result. The skip below stops only
      // at tokens that end the loop or that skip_newlines consumes, so a failure that read nothing
      // cannot loop forever.
      errors_.push_back(std::move(s).error());
      while (!at(TokenKind::RBrace) && !at(TokenKind::Newline) && !at(TokenKind::Eof)) advance();
    }
    skip_newlines();
  }
  PARSE_CHECK(expect(TokenKind::RBrace, "}"));
  return StmtBlock{stmts.take(), Span::merge(start, current_span())};
}

// Arms need no separator; inside an arm nothing is skipped, so `=>` must follow
// the pattern or guard on the same line.
ParseResult<std::vector<MatchArm>> Parser::parse_match() {
  // The caller consumes both braces. Patterns are told apart by their first token, and only
  // keyword types open a typed pattern: `int n` is one, while a leading identifier is read as a
  // name or variant.
  std::vector<MatchArm> arms;
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    std::optional<Pattern> pattern;
    const TokenKind::Tag tag = peek().tag();
    if (is_type_keyword(tag) || tag == TokenKind::KwAuto) {
      PARSE_TRY(TypeExpr ty, parse_type());
      std::optional<std::string> binding;
      if (at(TokenKind::Ident)) binding = advance().text();
      pattern = Pattern{TypedPattern{std::move(ty), std::move(binding)}};
    } else if (tag == TokenKind::Ident && peek().text() == "_") {
      // `_` is an ordinary identifier token, so it has to be caught before the general identifier
      // branch, which would make it a NamePattern.
      advance();
      pattern = Pattern{WildcardPattern{}};
    } else if (tag == TokenKind::Ident) {
      std::string name(advance().text());
      if (eat(TokenKind::LParen)) {
        std::optional<std::string> binding;
        if (at(TokenKind::Ident)) binding = advance().text();
        PARSE_CHECK(expect(TokenKind::RParen, ")"));
        pattern = Pattern{VariantPattern{std::move(name), std::move(binding)}};
      } else if (eat(TokenKind::Dot)) {
        PARSE_TRY(std::string variant, expect_ident("variante"));
        // The qualified form is stored as one joined string, so `Color.Red` becomes the name
        // "Color.Red", and it takes no binding.
        pattern = Pattern{VariantPattern{name + "." + variant, std::nullopt}};
      } else {
        pattern = Pattern{NamePattern{std::move(name)}};
      }
    } else {
      PARSE_TRY(Expr value, parse_expr());
      pattern = Pattern{ValuePattern{box(std::move(value))}};
    }
    Box<Expr> guard;
    if (eat(TokenKind::KwIf)) {
      PARSE_TRY(Expr g, parse_expr());
      guard = box(std::move(g));
    }
    PARSE_CHECK(expect(TokenKind::Arrow, "=>"));
    PARSE_TRY(Expr body, parse_expr());
    // Each branch above either sets `pattern` or returns an error, so the dereference is valid
    // here. An arm without `if` leaves `guard` as it was default-constructed.
    arms.push_back(MatchArm{std::move(*pattern), std::move(guard), box(std::move(body))});
    skip_newlines();
  }
  return arms;
}

}  // namespace vevez
