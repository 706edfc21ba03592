// Items: the frame around every item (doc comments, annotations, `export`),
// functions and their parameters, module variables, external functions, test,
// init and watch blocks.
#include "parser/parser_internal.h"

namespace vevez {
namespace {

constexpr std::string_view kItemExpected = "item (fun, struct, enum, trait, impl, import, export, link)";

}  // namespace

// The parts come in a fixed order: doc comments, annotations, `export`, then the item. A doc
// comment after an annotation is not collected and fails in parse_item_kind. The start is taken
// first, so the item's span covers all of these parts.
ParseResult<Item> Parser::parse_item() {
  const Span start = current_span();
  std::vector<std::string> docs;
  while (at(TokenKind::DocComment)) {
    docs.emplace_back(advance().text());
    skip_newlines();
  }
  PARSE_TRY(std::vector<Annotation> annotations, parse_annotations());
  const bool exported = eat(TokenKind::KwExport);
  PARSE_TRY(ItemData data, parse_item_kind(annotations, start));
  // The plain item is moved to the heap before `data` is assigned the wrapper. `export` is taken
  // once and wraps whatever kind was parsed, so the kinds that may be exported are not restricted
  // here.
  if (exported) data = ItemData(ExportDecl{std::make_unique<ItemData>(std::move(data))});
  return Item{std::move(docs), std::move(data), Span::merge(start, current_span())};
}

// Chooses the grammar by the current token. Annotations go to functions,
// structs and enums (an impl copies them into its methods); others drop them.
ParseResult<ItemData> Parser::parse_item_kind(std::vector<Annotation>& annotations, Span start) {
  const TokenKind::Tag tag = peek().tag();
  // The error names the current token but carries the item's start, which lies before its doc
  // comments and annotations.
  const auto item_error = [&] { return fail(ParseError::unexpected(std::string(kItemExpected), peek(), start)); };
  // A module variable: one written type, then a name.
  const auto global_lookahead = [&] {
    // Only an index is computed here, so parse_global can still read the type from its first
    // token. An index equal to pos_ means that nothing was skipped, hence no type.
    const uint64_t i = skip_balanced(pos_);
    return i > pos_ && tag_at(i) == TokenKind::Ident;
  };

  // The range test relies on the order in which the token tags are declared. `fun` counts as a
  // type only before `(`, so `fun name` goes on to the switch below.
  const bool plain_type_start = tag == TokenKind::Ident || (tag >= TokenKind::KwI8 && tag <= TokenKind::KwString) ||
                                tag == TokenKind::KwAuto || (tag == TokenKind::KwFun && next_is(TokenKind::LParen)) ||
                                (tag == TokenKind::LParen && next_is(TokenKind::KwFun));
  if (plain_type_start) {
    // For `foo + 1` at module level this reports a missing item; parse_global would instead
    // complain about a missing variable name.
    if (!global_lookahead()) return item_error();
    return parse_global(false, false);
  }

  switch (tag) {
    case TokenKind::KwConst:
    // The keyword already settles that this is a variable, so there is no lookahead and
    // parse_global reports a bad type or name itself.
    case TokenKind::KwFlux: advance(); return parse_global(tag == TokenKind::KwConst, tag == TokenKind::KwFlux);
    case TokenKind::KwFun: {
      advance();
      PARSE_TRY(FunDecl f, parse_fun_decl(std::move(annotations)));
      return ItemData(std::move(f));
    }
    case TokenKind::KwAsync: {
      advance();
      PARSE_CHECK(expect(TokenKind::KwFun, "fun"));
      PARSE_TRY(FunDecl f, parse_fun_decl(std::move(annotations)));
      f.is_async = true;
      return ItemData(std::move(f));
    }
    case TokenKind::KwAsm: {
      // The lexer has made the body after this header an AsmBody token.
      advance();
      PARSE_CHECK(expect(TokenKind::KwFun, "fun depois de asm"));
      // No flag is set for asm: parse_fun_decl recognises the body by its AsmBody token.
      PARSE_TRY(FunDecl f, parse_fun_decl(std::move(annotations)));
      return ItemData(std::move(f));
    }
    case TokenKind::KwExtern: return parse_extern_fun();
    case TokenKind::KwTest: {
      advance();
      PARSE_TRY(std::string name, expect_string_literal("nome do teste"));
      // Lets the opening brace stand on a line after the header; init and watch do the same.
      skip_newlines();
      PARSE_TRY(StmtBlock body, parse_block());
      return ItemData(TestDecl{std::move(name), std::move(body)});
    }
    case TokenKind::KwInit: {
      advance();
      skip_newlines();
      PARSE_TRY(StmtBlock body, parse_block());
      return ItemData(InitDecl{std::move(body)});
    }
    case TokenKind::KwWatch: {
      advance();
      PARSE_TRY(std::vector<Expr> deps, parse_watch_list());
      skip_newlines();
      PARSE_TRY(StmtBlock body, parse_block());
      return ItemData(WatchDecl{std::move(deps), std::move(body)});
    }
    case TokenKind::KwStruct: return parse_struct(std::move(annotations));
    case TokenKind::KwEnum: return parse_enum(std::move(annotations));
    case TokenKind::KwTrait: return parse_trait();
    // Passed without a move, because parse_impl only reads the list and clones it for each method.
    case TokenKind::KwImpl: return parse_impl(annotations);
    case TokenKind::KwImport: return parse_import();
    case TokenKind::KwLink: {
      advance();
      PARSE_TRY(std::string path, expect_string_literal("caminho do ficheiro a linkar"));
      return ItemData(LinkDecl{std::move(path)});
    }
    default: return item_error();
  }
}

// The flags tell which keyword the caller consumed; both are false for a plain variable. The
// initialiser is optional whatever the flags, and without one the value stays empty.
ParseResult<ItemData> Parser::parse_global(bool is_const, bool is_flux) {
  PARSE_TRY(TypeExpr ty, parse_type());
  PARSE_TRY(std::string name, expect_ident("nome da variável"));
  std::optional<Expr> value;
  if (eat(TokenKind::Assign)) {
    PARSE_TRY(value, parse_expr());
  }
  return ItemData(GlobalDecl{std::move(name), std::move(ty), std::move(value), is_const, is_flux});
}

// From the name to the end of the body; `fun` (and `async` or `asm`) are read.
ParseResult<FunDecl> Parser::parse_fun_decl(std::vector<Annotation> annotations) {
  FunDecl f;
  // Keyword text is tried before an identifier, so functions and methods may share a spelling with
  // some keywords.
  PARSE_TRY(f.name, expect_member_name("nome da função"));
  PARSE_TRY(auto generics, parse_generic_params());
  f.type_params = std::move(generics.first);
  f.bounds = std::move(generics.second);
  PARSE_CHECK(expect(TokenKind::LParen, "("));
  PARSE_TRY(f.params, parse_params());
  PARSE_CHECK(expect(TokenKind::RParen, ")"));
  if (eat(TokenKind::Colon)) {
    PARSE_TRY(f.ret, parse_type());
  } else {
    f.ret = void_here();
  }
  skip_newlines();
  // The token holds the whole body as text, so there are no statements to parse and the block gets
  // only a span.
  if (at(TokenKind::AsmBody)) {
    f.asm_body = advance().text();
    f.body.span = current_span();
  } else {
    PARSE_TRY(f.body, parse_block());
  }
  f.annotations = std::move(annotations);
  return f;
}

// Reads up to the closing parenthesis and leaves it to the caller, whose check also reports input
// that ends early. `inout int a, int b = 2` gives an Inout parameter without a default and a Plain
// one with a default. A comma before `)` is accepted.
ParseResult<std::vector<Param>> Parser::parse_params() {
  std::vector<Param> params;
  while (!at(TokenKind::RParen) && !at(TokenKind::Eof)) {
    ParamMode mode = ParamMode::Plain;
    if (eat(TokenKind::KwInout)) {
      mode = ParamMode::Inout;
    } else if (eat(TokenKind::KwSink)) {
      mode = ParamMode::Sink;
    }
    PARSE_TRY(TypeExpr ty, parse_type());
    PARSE_TRY(std::string name, expect_ident("nome do parâmetro"));
    std::optional<Expr> default_value;
    if (eat(TokenKind::Assign)) {
      PARSE_TRY(default_value, parse_expr());
    }
    params.push_back(Param{names_.intern(name), std::move(ty), std::move(default_value), mode});
    if (!eat(TokenKind::Comma)) break;
  }
  fit(params);
  return params;
}

// Returns all names and, apart from them, the bounds: `<T: Show, U>` gives the names T and U and
// the single bound T: Show. Without `<` nothing is consumed and both lists are empty. A name must
// follow `<` and each comma, so `<>` and `<T,>` are errors.
ParseResult<std::pair<std::vector<std::string>, std::vector<TypeParamBound>>> Parser::parse_generic_params() {
  std::pair<std::vector<std::string>, std::vector<TypeParamBound>> out;
  if (!eat(TokenKind::Lt)) return out;
  while (true) {
    PARSE_TRY(std::string name, expect_ident("tipo genérico"));
    if (eat(TokenKind::Colon)) {
      PARSE_TRY(std::string trait, expect_ident("nome do trait"));
      // The name is copied here because the list of names still needs it below.
      out.second.push_back(TypeParamBound{name, std::move(trait)});
    }
    out.first.push_back(std::move(name));
    if (!eat(TokenKind::Comma)) break;
  }
  PARSE_CHECK(expect(TokenKind::Gt, ">"));
  return out;
}

// Serves items and struct members alike, and gives an empty list when no `@` follows. `@a` and
// `@a()` give the same result, an annotation without arguments.
ParseResult<std::vector<Annotation>> Parser::parse_annotations() {
  std::vector<Annotation> annotations;
  while (eat(TokenKind::At)) {
    Annotation a;
    PARSE_TRY(a.name, expect_ident("nome da anotação"));
    if (eat(TokenKind::LParen)) {
      while (!at(TokenKind::RParen) && !at(TokenKind::Eof)) {
        PARSE_TRY(Expr arg, parse_expr());
        a.args.push_back(std::move(arg));
        if (!eat(TokenKind::Comma)) break;
      }
      PARSE_CHECK(expect(TokenKind::RParen, ")"));
    }
    annotations.push_back(std::move(a));
    // Allows the next annotation, or the item or member itself, to start on a later line.
    skip_newlines();
  }
  return annotations;
}

// `extern fun name(types...) : R`: no body, no generics; unnamed parameters are
// numbered p0, p1, ... by their position.
ParseResult<ItemData> Parser::parse_extern_fun() {
  advance();
  PARSE_CHECK(expect(TokenKind::KwFun, "fun"));
  ExternFunDecl f;
  PARSE_TRY(f.name, expect_ident("nome da função externa"));
  PARSE_CHECK(expect(TokenKind::LParen, "("));
  while (!at(TokenKind::RParen) && !at(TokenKind::Eof)) {
    // `...` ends the list: after the break only `)` is accepted. It adds no parameter, so `(int,
    // ...)` has one parameter and the variadic flag.
    if (eat(TokenKind::DotDotDot)) {
      f.variadic = true;
      break;
    }
    PARSE_TRY(TypeExpr ty, parse_type());
    std::string name;
    if (at(TokenKind::Ident)) {
      name = advance().text();
    } else {
      name = "p";
      // The size before the push is this parameter's index, and named parameters count too: `(int,
      // int n, int)` gives p0, n, p2.
      name += std::to_string(f.params.size());
    }
    f.params.push_back(Param{names_.intern(name), std::move(ty), std::nullopt, ParamMode::Plain});
    if (!eat(TokenKind::Comma)) break;
  }
  PARSE_CHECK(expect(TokenKind::RParen, ")"));
  if (eat(TokenKind::Colon)) {
    PARSE_TRY(f.ret, parse_type());
  } else {
    f.ret = void_here();
  }
  return ItemData(std::move(f));
}

}  // namespace vevez
