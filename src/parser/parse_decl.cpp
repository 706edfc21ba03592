// Items that declare types and connect files: struct, enum, trait, impl and
// the four import forms.
#include "parser/parser_internal.h"

namespace vevez {

// Members need no separator; a comma is taken only after a field. Doc comments
// on members are skipped, not kept.
ParseResult<ItemData> Parser::parse_struct(std::vector<Annotation> annotations) {
  // The caller has only peeked at the keyword, so it is consumed here.
  advance();
  StructDecl s;
  PARSE_TRY(s.name, expect_ident("nome do struct"));
  PARSE_TRY(auto generics, parse_generic_params());
  // Bounds such as `<T: Show>` are read, but only the parameter names go into the struct.
  s.type_params = std::move(generics.first);
  s.annotations = std::move(annotations);
  skip_newlines();
  PARSE_CHECK(expect(TokenKind::LBrace, "{"));
  skip_newlines();
  while (true) {
    skip_newlines();
    if (at(TokenKind::RBrace)) break;
    if (at(TokenKind::DocComment)) {
      while (at(TokenKind::DocComment) || at(TokenKind::Newline)) advance();
      // Doc comments may be the last thing in the body; without this second test the closing brace
      // would be read as the start of a field.
      if (at(TokenKind::RBrace)) break;
    } else if (at(TokenKind::Eof)) {
      // Leaving the loop at the end of input lets the check after it report the missing `}`.
      break;
    }
    // Annotations are read before the kind of member is known, then move into whichever method or
    // field follows.
    PARSE_TRY(std::vector<Annotation> member_annotations, parse_annotations());
    // A name after `fun` makes a method; with `(` directly after it, the token is left unread for
    // parse_type.
    if (at(TokenKind::KwFun) && !next_is(TokenKind::LParen)) {
      advance();
      PARSE_TRY(FunDecl method, parse_fun_decl(std::move(member_annotations)));
      s.methods.push_back(std::move(method));
    } else if (at(TokenKind::KwAsync)) {
      advance();
      PARSE_CHECK(expect(TokenKind::KwFun, "fun"));
      PARSE_TRY(FunDecl method, parse_fun_decl(std::move(member_annotations)));
      // parse_fun_decl starts after `fun` and never sees the prefix, so the flag is set on its
      // result.
      method.is_async = true;
      s.methods.push_back(std::move(method));
    } else {
      // A field; `fun(...)` here starts a field of a function type.
      PARSE_TRY(TypeExpr ty, parse_type());
      // A field may be named by a word that is a keyword elsewhere, except void and auto.
      PARSE_TRY(std::string name, expect_member_name("nome do campo"));
      std::optional<Expr> default_value;
      if (eat(TokenKind::Assign)) {
        PARSE_TRY(default_value, parse_expr());
      }
      s.fields.push_back(
          StructField{names_.intern(name), std::move(ty), std::move(default_value), std::move(member_annotations)});
      eat(TokenKind::Comma);
    }
  }
  PARSE_CHECK(expect(TokenKind::RBrace, "}"));
  fit(s.fields);
  fit(s.methods);
  return ItemData(std::move(s));
}

// Commas between variants are optional; each variant has at most one payload type.
ParseResult<ItemData> Parser::parse_enum(std::vector<Annotation> annotations) {
  advance();
  EnumDecl e;
  PARSE_TRY(e.name, expect_ident("nome do enum"));
  e.annotations = std::move(annotations);
  skip_newlines();
  PARSE_CHECK(expect(TokenKind::LBrace, "{"));
  skip_newlines();
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    EnumVariant v;
    PARSE_TRY(v.name, expect_ident("variante do enum"));
    // `Some(int)` has a payload and `None` leaves it unset; `Pair(int, int)` fails at the comma,
    // where `)` is expected.
    if (eat(TokenKind::LParen)) {
      PARSE_TRY(v.payload, parse_type());
      PARSE_CHECK(expect(TokenKind::RParen, ")"));
    }
    e.variants.push_back(std::move(v));
    // The comma is looked for before line breaks are skipped, so it must stand on the variant's
    // line; one that opens the next line fails as a variant name.
    eat(TokenKind::Comma);
    skip_newlines();
  }
  PARSE_CHECK(expect(TokenKind::RBrace, "}"));
  return ItemData(std::move(e));
}

// Signatures only: no generics, no async, no annotations, no bodies.
ParseResult<ItemData> Parser::parse_trait() {
  advance();
  TraitDecl t;
  PARSE_TRY(t.name, expect_ident("nome do trait"));
  skip_newlines();
  PARSE_CHECK(expect(TokenKind::LBrace, "{"));
  while (true) {
    skip_newlines();
    if (at(TokenKind::RBrace) || at(TokenKind::Eof)) break;
    // Each signature must open with `fun`, so a doc comment, an annotation or `async` here fails
    // the whole trait.
    PARSE_CHECK(expect(TokenKind::KwFun, "fun"));
    TraitMethod m;
    PARSE_TRY(m.name, expect_ident("nome do método"));
    PARSE_CHECK(expect(TokenKind::LParen, "("));
    // Functions use the same parameter grammar, so modes and default values are accepted in a
    // signature too.
    PARSE_TRY(m.params, parse_params());
    PARSE_CHECK(expect(TokenKind::RParen, ")"));
    if (eat(TokenKind::Colon)) {
      PARSE_TRY(m.ret, parse_type());
    } else {
      m.ret = void_here();
    }
    t.methods.push_back(std::move(m));
  }
  PARSE_CHECK(expect(TokenKind::RBrace, "}"));
  return ItemData(std::move(t));
}

// `impl Trait for Type { fun ... }`: every method gets the impl's annotations.
ParseResult<ItemData> Parser::parse_impl(const std::vector<Annotation>& annotations) {
  advance();
  ImplDecl impl;
  PARSE_TRY(impl.trait_name, expect_ident("nome do trait"));
  PARSE_CHECK(expect(TokenKind::KwFor, "for"));
  PARSE_TRY(impl.type_name, expect_ident("nome do tipo"));
  skip_newlines();
  PARSE_CHECK(expect(TokenKind::LBrace, "{"));
  while (true) {
    skip_newlines();
    if (at(TokenKind::RBrace) || at(TokenKind::Eof)) break;
    PARSE_CHECK(expect(TokenKind::KwFun, "fun"));
    // parse_fun_decl takes ownership of its list, so each method gets its own clones; moving the
    // impl's list would leave the second method with none.
    std::vector<Annotation> copies;
    copies.reserve(annotations.size());
    for (const Annotation& a : annotations) copies.push_back(clone(a));
    PARSE_TRY(FunDecl method, parse_fun_decl(std::move(copies)));
    impl.methods.push_back(std::move(method));
  }
  PARSE_CHECK(expect(TokenKind::RBrace, "}"));
  return ItemData(std::move(impl));
}

// The token after `import` picks the form: `* as m from "p"` is Star, `{a, b} from "p"` is List,
// `m` alone is Name and `m from "p"` is NameFrom.
ParseResult<ItemData> Parser::parse_import() {
  advance();
  ImportDecl imp;
  if (eat(TokenKind::Star)) {
    imp.form = ImportForm::Star;
    PARSE_CHECK(expect(TokenKind::KwAs, "as"));
    PARSE_TRY(imp.alias, expect_ident("alias"));
    PARSE_CHECK(expect(TokenKind::KwFrom, "from"));
    PARSE_TRY(imp.path, expect_string_literal("caminho do módulo"));
  } else if (eat(TokenKind::LBrace)) {
    imp.form = ImportForm::List;
    // A comma may end the list and `{}` gives no names, but line breaks are not skipped between
    // the braces.
    while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
      PARSE_TRY(std::string name, expect_ident("símbolo"));
      imp.names.push_back(std::move(name));
      if (!eat(TokenKind::Comma)) break;
    }
    PARSE_CHECK(expect(TokenKind::RBrace, "}"));
    PARSE_CHECK(expect(TokenKind::KwFrom, "from"));
    PARSE_TRY(imp.path, expect_string_literal("caminho do módulo"));
  } else {
    PARSE_TRY(imp.name, expect_ident("nome do módulo"));
    // Name is assumed until `from` follows; without it the path keeps its initial value.
    imp.form = ImportForm::Name;
    if (eat(TokenKind::KwFrom)) {
      imp.form = ImportForm::NameFrom;
      PARSE_TRY(imp.path, expect_string_literal("caminho do módulo"));
    }
  }
  return ItemData(std::move(imp));
}

}  // namespace vevez
