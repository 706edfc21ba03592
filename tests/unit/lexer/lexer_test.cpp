/*
 * Source text is run through the lexer and its tokens, errors and spans are compared with expected
 * text. Most rows go through `kinds` or `errors`, which each lex the text afresh and render one
 * half of the output, so a faulty text needs both to be covered fully. Spans are half open and
 * count code points, not bytes. An error does not stop the lexer, so the rows also fix which
 * tokens come out after one. The keyword tests walk the numeric range of token tags and therefore
 * lean on the order of that enum.
 */
#include "lexer/lexer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vevez {
namespace {

// The token list as one line of debug texts, without the final Eof.
std::string kinds(std::string_view src) {
  // Errors in the output are ignored here, so a row can match although the lexer complained; that
  // side needs its own `errors` check.
  LexOutput out = lex(src);
  std::string s;
  for (const auto& t : out.tokens) {
    // An empty result means that Eof was the first token, as for a text holding just a line
    // comment.
    if (t.kind.is(TokenKind::Eof)) break;
    if (!s.empty()) s += " ";
    s += t.kind.debug_text();
  }
  return s;
}

// Joins the errors in the order reported, each as code, message and " @start..end". An empty
// result means that none was reported.
std::string errors(std::string_view src) {
  LexOutput out = lex(src);
  std::string s;
  for (const auto& e : out.errors) {
    if (!s.empty()) s += "; ";
    s += e.format_with_code() + " @" + std::to_string(e.span.start) + ".." + std::to_string(e.span.end);
  }
  return s;
}

TEST(Lexer, EmptyTextGivesOnlyEof) {
  LexOutput out = lex("");
  ASSERT_EQ(out.tokens.size(), 1u);
  EXPECT_TRUE(out.tokens[0].kind.is(TokenKind::Eof));
  // Eof carries an empty span at the end of the text, which for an empty text is 0..0.
  EXPECT_EQ(out.tokens[0].span, (Span{0, 0}));
  EXPECT_TRUE(out.errors.empty());
}

// The row for tests that need only a text and its token line. Both are C strings and end at their
// first NUL, so inputs with a NUL inside are built as `std::string` instead.
struct KindsCase {
  const char* src;
  const char* kinds;
};

TEST(Lexer, CommentsAndDocComments) {
  KindsCase cases[] = {
      {"a // note\n", "Ident(\"a\") Newline"},
      {"a /* one\ntwo\nthree */ b", "Ident(\"a\") Ident(\"b\")"},
      {"a /* never closed\n b", "Ident(\"a\")"},  // and an error, below
      {"/*/ still comment */x", "Ident(\"x\")"},
      {"/// doc", "DocComment(\"doc\")"},
      {"///doc\nx", "DocComment(\"doc\") Newline Ident(\"x\")"},
      {"///", "DocComment(\"\")"},
      {"/// keeps cr\r\n", "DocComment(\"keeps cr\\r\") Newline"},
      {"//// plain\nx", "Newline Ident(\"x\")"},
      {"// to the end", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.src), c.kinds) << c.src;
  // An unterminated block comment is reported at its `/*`, counted in characters.
  EXPECT_EQ(errors("a /* never closed"), "E0007: unterminated block comment: `/*` has no `*/` @2..4");
  // é is two bytes but one character, so the opener is at 2 as in the row above, where a byte
  // count would say 3.
  EXPECT_EQ(errors("é /*/"), "E0007: unterminated block comment: `/*` has no `*/` @2..4");
  // The first comment takes 0..9 and the blank is at 9, so the open one starts at 10; the closed
  // comment before it does not hide the error.
  EXPECT_EQ(errors("/* one */ /* two"), "E0007: unterminated block comment: `/*` has no `*/` @10..12");
  EXPECT_EQ(errors("/* closed */"), "");
}

TEST(Lexer, ByteOrderMarkAtTheStartIsPassedOver) {
  // The literal is in two parts because a hex escape swallows every hex digit that follows, and
  // the "f" of "fun" is one.
  EXPECT_EQ(kinds("\xEF\xBB\xBF"
                  "fun"),
            "KwFun");
  EXPECT_EQ(errors("\xEF\xBB\xBF"
                   "fun"),
            "");
  // It still counts as a character, so spans match the text as read.
  LexOutput out = lex("\xEF\xBB\xBFx");
  EXPECT_EQ(out.tokens[0].span.start, 1u);
  // Anywhere else it is an unexpected character.
  EXPECT_EQ(errors("x \xEF\xBB\xBF"), "E0001: unexpected character `\xEF\xBB\xBF` @2..3");
}

TEST(Lexer, OperatorsByMaximalMunch) {
  // The longest operator wins: if ".." were tried before "..=", the first row of dots would give
  // DotDot Assign. "===" and "!==" give the same kinds as "==" and "!=". There is no token for
  // "->", "?." or "%=", so each of these falls apart into two.
  KindsCase cases[] = {
      {"a===b", "Ident(\"a\") Eq Ident(\"b\")"},
      {"a!==b", "Ident(\"a\") Ne Ident(\"b\")"},
      {"x=>y", "Ident(\"x\") Arrow Ident(\"y\")"},
      {"a->b", "Ident(\"a\") Minus Gt Ident(\"b\")"},
      {"..= ... .. .", "DotDotEq DotDotDot DotDot Dot"},
      {"**= ** *= *", "StarStarEq StarStar StarEq Star"},
      {"<< <= < >> >= >", "Shl Le Lt Shr Ge Gt"},
      {"++ += + -- -= -", "PlusPlus PlusEq Plus MinusMinus MinusEq Minus"},
      {"&& & || | ! != = ==", "And Amp Or Pipe Bang Ne Assign Eq"},
      {"?? ?. :: : /= /", "QuestionQuestion Question Dot ColonColon Colon SlashEq Slash"},
      {"^~()[]{},;@", "Caret Tilde LParen RParen LBracket RBracket LBrace RBrace Comma Semicolon At"},
      {"a %= b", "Ident(\"a\") Percent Assign Ident(\"b\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.src), c.kinds) << c.src;
}

TEST(Lexer, Numbers) {
  // Underscores are dropped from the value. A dot joins the number only when a digit follows,
  // which keeps "1..5" a range and "1.x" a member access. There is no exponent form, so "0.5e3" is
  // a float and then an identifier. An integer above the signed 64-bit maximum still gives a
  // token, with the value 0.
  KindsCase cases[] = {
      {"1_000", "IntLit(1000)"},
      {"3.25", "FloatLit(3.25)"},
      {"1.x", "IntLit(1) Dot Ident(\"x\")"},
      {"1..5", "IntLit(1) DotDot IntLit(5)"},
      {"9223372036854775807", "IntLit(9223372036854775807)"},
      {"9223372036854775808", "IntLit(0)"},
      {"1_0.2_5", "FloatLit(10.25)"},
      {"0.5e3", "FloatLit(0.5) Ident(\"e3\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.src), c.kinds) << c.src;
  // The error quotes the number as written, underscores included: 19 digits and 6 underscores make
  // 25 characters, from 4 to 29.
  EXPECT_EQ(errors("x = 9_223_372_036_854_775_808"),
            "E0005: invalid number literal `9_223_372_036_854_775_808` @4..29");
  // 400 nines are far above the largest double, about 1.8e308, so the float becomes infinity
  // rather than falling back to 0 as an integer does.
  std::string huge(400, '9');
  EXPECT_EQ(kinds(huge + ".5"), "FloatLit(inf)");
  // Too small for a double is the nearest one, zero, not infinity.
  EXPECT_EQ(kinds("0." + std::string(400, '0') + "1"), "FloatLit(0.0)");
  // An extra zero before the point must not make the tiny value look like a large one.
  EXPECT_EQ(kinds("00." + std::string(400, '0') + "1"), "FloatLit(0.0)");
}

TEST(Lexer, Strings) {
  // An interpolation keeps its source text raw, blanks included, and nested braces are balanced,
  // so "${ {a} }" yields " {a} ". No empty literal part is made between or around interpolations,
  // and a "$" without a brace is plain text. An unknown escape is left out of the value. A string
  // cut by a line feed keeps its text so far and takes the line feed with it, so no Newline token
  // follows.
  KindsCase cases[] = {
      {R"("a${x}b")", R"(StringInterpLit([Literal("a"), ExprSrc("x"), Literal("b")]))"},
      {R"("${a}${b}")", R"(StringInterpLit([ExprSrc("a"), ExprSrc("b")]))"},
      {R"("${}")", R"(StringInterpLit([ExprSrc("")]))"},
      // Braces count even inside quotes: the first `}` ends the interpolation.
      {R"("n: ${f("}")}")", R"(StringInterpLit([Literal("n: "), ExprSrc("f(\"")]) RParen RBrace StringLit(""))"},
      {R"("v=${m["k"]}!")", R"(StringInterpLit([Literal("v="), ExprSrc("m[\"k\"]"), Literal("!")]))"},
      {R"("${ {a} }")", R"(StringInterpLit([ExprSrc(" {a} ")]))"},
      {R"("$x")", R"(StringLit("$x"))"},
      {R"("tab\there\n\"q\" \\ \0")", R"(StringLit("tab\there\n\"q\" \\ \0"))"},
      {R"("a\qb")", R"(StringLit("ab"))"},
      {"\"cut\nnext", R"(StringLit("cut") Ident("next"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.src), c.kinds) << c.src;
  // The span runs from the opening quote to the end of the escape, not just over the escape:
  // quote, a, backslash and q are 0..4.
  EXPECT_EQ(errors(R"("a\qb")"), "E0004: invalid escape sequence `\\q` @0..4");
  // The line feed is inside the span: the quote, three letters and the line feed make 0..5. When
  // the text itself ends, as below, the span ends there.
  EXPECT_EQ(errors("\"cut\nnext"), "E0002: unterminated string literal @0..5");
  EXPECT_EQ(errors("\"open"), "E0002: unterminated string literal @0..5");
  EXPECT_EQ(errors("\"open\\"), "E0002: unterminated string literal @0..6");
  EXPECT_EQ(errors("\"${open"), "E0002: unterminated string literal @0..7");
}

TEST(Lexer, Characters) {
  // A faulty literal still gives a CharLit, with the character read so far or NUL. In 'ab' the
  // first literal ends after a, b is read as an identifier, and the leftover quote starts a second
  // faulty literal.
  KindsCase cases[] = {
      {"'a'", "CharLit('a')"},     {"'\\n'", "CharLit('\\n')"},
      {"''", "CharLit('\\0')"},    {"'ab'", "CharLit('a') Ident(\"b\") CharLit('\\0')"},
      {"'\\q'", "CharLit('\\0')"}, {"'\\qx", "CharLit('\\0') Ident(\"x\")"},
      {"'\n", "CharLit('\\0')"},   {"'", "CharLit('\\0')"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.src), c.kinds) << c.src;
  EXPECT_EQ(errors("''"), "E0006: empty character literal @0..2");
  // The first error covers the quote and a (0..2), b is at 2, and the leftover quote alone is
  // 3..4.
  EXPECT_EQ(errors("'ab'"), "E0003: unterminated character literal @0..2; E0003: unterminated character literal @3..4");
  EXPECT_EQ(errors("'\\q'"), "E0004: invalid escape sequence `\\q` @0..3");
  // Both faults belong to one literal and share its span: the bad escape is consumed, then x
  // stands where the closing quote is due. The x is not taken, so it becomes an identifier.
  EXPECT_EQ(errors("'\\qx"), "E0004: invalid escape sequence `\\q` @0..3; E0003: unterminated character literal @0..3");
  EXPECT_EQ(errors("'\n"), "E0003: unterminated character literal @0..2");
  EXPECT_EQ(errors("'\\"), "E0003: unterminated character literal @0..2");
}

TEST(Lexer, UnexpectedCharactersAreSkipped) {
  // The skipped character leaves no token behind, and the lexer goes on with the next one.
  EXPECT_EQ(kinds("a # b"), "Ident(\"a\") Ident(\"b\")");
  EXPECT_EQ(errors("a # b"), "E0001: unexpected character `#` @2..3");
  // A no-break space separates words but is not accepted as a blank, and its two bytes count as
  // one position. The form feed below is refused as well.
  EXPECT_EQ(errors("x\xC2\xA0y"), "E0001: unexpected character `\xC2\xA0` @1..2");
  EXPECT_EQ(errors("\f"), "E0001: unexpected character `\f` @0..1");
}

TEST(Lexer, IdentifiersAndKeywords) {
  // Keywords are case-sensitive and must match the whole word. Letters and digits of other scripts
  // may belong to an identifier. Two spellings, "str" and "string", share one kind, while true and
  // false become literals that carry a value.
  KindsCase cases[] = {
      {"str string", "KwString KwString"},
      {"True true false", "Ident(\"True\") BoolLit(true) BoolLit(false)"},
      {"café x١٢ Ⅻb _x1", "Ident(\"café\") Ident(\"x١٢\") Ident(\"Ⅻb\") Ident(\"_x1\")"},
      {"fun asm", "KwFun KwAsm"},
      {"ifx if", "Ident(\"ifx\") KwIf"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.src), c.kinds) << c.src;
  EXPECT_EQ(lookup_keyword("str"), TokenKind(TokenKind::KwString));
  EXPECT_EQ(lookup_keyword("macro"), std::nullopt);
  // The way back from a kind gives one spelling only, so "str" comes back as "string".
  EXPECT_EQ(keyword_text(TokenKind::KwString), "string");
  EXPECT_EQ(keyword_text(TokenKind::bool_lit(true)), "true");
  EXPECT_EQ(keyword_text(TokenKind::KwAsm), "asm");
  // The kind exists in the enum, yet the lookup above shows that no word leads to it, so it has no
  // text either.
  EXPECT_EQ(keyword_text(TokenKind::KwMacro), std::nullopt);
  EXPECT_EQ(keyword_text(TokenKind::ident("x")), std::nullopt);
}

TEST(Lexer, EveryKeywordKindFromAWordHasThatWordBack) {
  // Member names take keywords by their word, so the reverse list must hold a
  // word for every keyword kind the table yields; only the reserved kinds that
  // no word produces have none.
  const auto reserved = [](TokenKind::Tag t) {
    return t == TokenKind::KwCImport || t == TokenKind::KwRustImport || t == TokenKind::KwCppImport ||
           t == TokenKind::KwTsImport || t == TokenKind::KwInline || t == TokenKind::KwNoInline ||
           t == TokenKind::KwMacro;
  };
  // The loop covers every tag from KwI8 to KwMacro, so a kind added between them must either get a
  // word or be listed in `reserved`, or this fails.
  for (int t = TokenKind::KwI8; t <= TokenKind::KwMacro; ++t) {
    const auto tag = static_cast<TokenKind::Tag>(t);
    EXPECT_EQ(keyword_text(TokenKind(tag)).has_value(), !reserved(tag)) << tag_name(tag);
  }
  EXPECT_EQ(keyword_text(TokenKind::bool_lit(false)), "false");
}

// Keywords are looked up from the word's first bytes as loaded from the text,
// so each is tried where a word ends the text and where more text follows,
// and beside the words that differ from it by one letter.
TEST(Lexer, KeywordsWhereverTheyStandAndTheirNearMisses) {
  // These three are added by hand: the reverse lookup gives "string" for the kind of "str", and
  // the loop asks only for bare keyword tags, not for boolean literals with a value.
  std::vector<std::string> words = {"str", "true", "false"};
  for (int t = TokenKind::KwI8; t <= TokenKind::KwMacro; ++t) {
    if (auto word = keyword_text(TokenKind(static_cast<TokenKind::Tag>(t)))) words.emplace_back(*word);
  }
  for (const std::string& w : words) {
    const std::optional<TokenKind> kind = lookup_keyword(w);
    ASSERT_TRUE(kind.has_value()) << w;
    const std::string own = kind->debug_text();
    EXPECT_EQ(kinds(w), own) << w;
    // Here many blanks follow the word before more text comes, where the check above had the word
    // at the very end of the text.
    EXPECT_EQ(kinds(w + "                x"), own + " Ident(\"x\")") << w;
    EXPECT_EQ(kinds("x " + w + "(y)"), "Ident(\"x\") " + own + " LParen Ident(\"y\") RParen") << w;
    // One more identifier character makes it another word, so a keyword must not match as a mere
    // prefix.
    EXPECT_EQ(kinds(w + "x"), "Ident(\"" + w + "x\")") << w;
    EXPECT_EQ(kinds(w + "_"), "Ident(\"" + w + "_\")") << w;
    const std::string shorter = w.substr(0, w.size() - 1);
    // The shortened word may be a keyword itself and would then not come back as an identifier, so
    // such words are passed over. The changed last letter below is guarded for the same reason.
    if (!lookup_keyword(shorter)) {
      EXPECT_EQ(kinds(shorter), "Ident(\"" + shorter + "\")") << w;
    }
    std::string other_last = w;
    // The last letter becomes z, or y if it was z already, so the word is sure to differ.
    other_last.back() = other_last.back() == 'z' ? 'y' : 'z';
    if (!lookup_keyword(other_last)) {
      EXPECT_EQ(kinds(other_last), "Ident(\"" + other_last + "\")") << w;
    }
    // A NUL packs like the padding after a short word; it must not match.
    EXPECT_EQ(lookup_keyword(w + std::string(1, '\0')), std::nullopt) << w;
    // The same for a NUL inside the word, straight after its first byte.
    EXPECT_EQ(lookup_keyword(w.substr(0, 1) + std::string(1, '\0') + w.substr(1)), std::nullopt) << w;
  }
  // Both words have nine letters, so their first eight bytes alone do not tell them from a shorter
  // word.
  EXPECT_EQ(kinds("continues parallels"), "Ident(\"continues\") Ident(\"parallels\")");
  EXPECT_EQ(kinds("a_very_long_name_here"), "Ident(\"a_very_long_name_here\")");
}

// Runs of blanks of every length up to past a word's width, ending where
// the text does or before a token, keep every position.
TEST(Lexer, BlankRunsOfAnyLength) {
  for (size_t n = 0; n <= 20; ++n) {
    const std::string blanks(n, ' ');
    LexOutput out = lex("a" + blanks + "\t b" + blanks);
    ASSERT_EQ(out.tokens.size(), 3u) << n;
    // The a, n blanks, the tab and one blank come before b, which puts it at n + 3; n more blanks
    // put the end at 2n + 4. For n = 2, b is at 5..6 and Eof at 8..8.
    EXPECT_EQ(out.tokens[1].span, (Span{n + 3, n + 4})) << n;
    EXPECT_EQ(out.tokens[2].span, (Span{2 * n + 4, 2 * n + 4})) << n;
    EXPECT_EQ(kinds(blanks + "\n" + blanks + "//c\n" + blanks + "x"), "Newline Newline Ident(\"x\")") << n;
  }
}

TEST(Lexer, SpansCountCodePoints) {
  LexOutput out = lex("\xC3\xA9 = 1");  // é = 1
  // The four tokens are the identifier, Assign, the number and Eof. The two bytes of é count once,
  // so the number is at 4 although its byte offset is 5.
  ASSERT_EQ(out.tokens.size(), 4u);
  EXPECT_EQ(out.tokens[2].span, (Span{4, 5}));
  EXPECT_EQ(out.tokens[3].span, (Span{5, 5}));
  LexOutput doc = lex("/// d\nx");
  EXPECT_EQ(doc.tokens[0].span, (Span{0, 5}));  // ends before the line feed
}

// The lexer reads bytes, but every position counts code points, and an
// ill-formed byte counts as one U+FFFD wherever it stands.
TEST(Lexer, PositionsCountCodePointsWhereverTheBytesAre) {
  struct Case {
    const char* src;
    const char* tokens;  // each token as its debug text @start..end, Eof left out
  };
  // A cut-off sequence counts once per byte: \xE2\x82 gives two U+FFFD, so the doc comment is 5 +
  // 2 + 2 = 9 long. A well-formed four-byte character counts once, which puts the y after it at 7.
  // Comments and skipped characters give no token but still move the positions of what follows.
  const Case cases[] = {
      {"// \xC3\xA9\nx", "Newline @4..5 Ident(\"x\") @5..6"},
      {"/* \xE6\x97\xA5\xE6\x9C\xAC */ x", "Ident(\"x\") @9..10"},
      {"\"\xC3\xA9\xFFz\" x", "StringLit(\"\xC3\xA9\xEF\xBF\xBDz\") @0..5 Ident(\"x\") @6..7"},
      {"'\xC3\xA9' x", "CharLit('\xC3\xA9') @0..3 Ident(\"x\") @4..5"},
      {"\xFF x", "Ident(\"x\") @2..3"},
      {"/// d\xE2\x82 x\ny", "DocComment(\"d\xEF\xBF\xBD\xEF\xBF\xBD x\") @0..9 Newline @9..10 Ident(\"y\") @10..11"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80 y", "Ident(\"caf\xC3\xA9\") @0..4 Ident(\"y\") @7..8"},
      {"\"a\\\xC3\xA9\" x", "StringLit(\"a\") @0..5 Ident(\"x\") @6..7"},
  };
  for (const Case& c : cases) {
    LexOutput out = lex(c.src);
    std::string s;
    for (const auto& t : out.tokens) {
      if (t.kind.is(TokenKind::Eof)) break;
      if (!s.empty()) s += " ";
      s += t.kind.debug_text() + " @" + std::to_string(t.span.start) + ".." + std::to_string(t.span.end);
    }
    EXPECT_EQ(s, c.tokens) << c.src;
  }
  // The position of an interpolated text, and of errors after wide characters.
  LexOutput interp = lex("\"\xC3\xA9${x}\"");
  // There must be two parts, the literal é and the expression, before the second is indexed.
  // Quote, é, "$" and "{" take 0 to 3, so the expression text starts at 4.
  ASSERT_EQ(interp.tokens[0].kind.parts().size(), 2u);
  EXPECT_EQ(interp.tokens[0].kind.parts()[1].start, 4u);
  // Two bad bytes in a row give two errors of one position each, not one for the run.
  EXPECT_EQ(errors("\xC3\xA9 \xFF\xFE #"),
            "E0001: unexpected character `\xEF\xBF\xBD` @2..3; E0001: unexpected character `\xEF\xBF\xBD` @3..4; "
            "E0001: unexpected character `#` @5..6");
  EXPECT_EQ(errors("\"\xC3\xA9\\q\""), "E0004: invalid escape sequence `\\q` @0..4");
}

TEST(Lexer, AssemblyBodies) {
  // After the head of an `asm fun`, the braces and all between them become a single AsmBody token,
  // so no brace tokens appear. Inner braces are counted, so "{ nested }" does not end the body.
  // The blank lines at both ends go, the common indent of four is cut and the add line keeps its
  // other two blanks. The "//" text stays, since it belongs to the assembly here.
  const char* src =
      "asm fun f() : i64 {\n"
      "\n"
      "    mov rax, 1\n"
      "    { nested }\n"
      "      add rax, 2 // kept\n"
      "   \n"
      "}\n"
      "x";
  LexOutput out = lex(src);
  EXPECT_TRUE(out.errors.empty());
  std::string s;
  for (const auto& t : out.tokens) s += t.kind.debug_text() + " ";
  EXPECT_EQ(s,
            "KwAsm KwFun Ident(\"f\") LParen RParen Colon KwI64 "
            "AsmBody(\"mov rax, 1\\n{ nested }\\n  add rax, 2 // kept\") Newline Ident(\"x\") Eof ");
  LexOutput open = lex("asm fun f() {\n  nop\n");
  // A body that never closes is reported with the string error kind, at the empty span at the end
  // of the text: 20 characters, so 20..20.
  ASSERT_EQ(open.errors.size(), 1u);
  EXPECT_EQ(open.errors[0].kind, LexErrorKind::UnterminatedString);
  EXPECT_EQ(open.errors[0].span, (Span{20, 20}));
}

TEST(Lexer, AsmAsANameOpensNoBody) {
  // Only an `asm` that introduces a function switches to raw text. As a member name or a
  // function's own name it is still KwAsm, but the next brace is an ordinary one.
  EXPECT_EQ(kinds("x.asm\nif a {}"), "Ident(\"x\") Dot KwAsm Newline KwIf Ident(\"a\") LBrace RBrace");
  EXPECT_EQ(kinds("fun asm() {}"), "KwFun KwAsm LParen RParen LBrace RBrace");
}

TEST(DedentAsmBody, Rules) {
  // The smallest indent among lines with text is cut from each line, and blank lines do not lower
  // it. Blank lines at either end are dropped. A blank line in between loses the same width, so
  // six blanks under an indent of two leave four, and a shorter one becomes empty. Carriage
  // returns at line ends go too.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"  \n \n", ""},
      {"\n  a\n    b\n", "a\n  b"},
      {"  a\r\n  b", "a\nb"},
      {"    a\n  \n    b", "a\n\nb"},
      {"  a\n      \n  b", "a\n    \nb"},
      {"\ta\n\tb", "a\nb"},
      // Mixed widths: a no-break space is two bytes; cutting never splits it.
      {"\xC2\xA0"
       "a\n b",
       "\xC2\xA0"
       "a\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(dedent_asm_body(c.in), c.out) << c.in;
}

TEST(LexError, MessagesAndCodes) {
  // The span stays empty because the formatted text does not include it; `errors` above adds it.
  // The character is shown for an unexpected one and, after a backslash, for a bad escape; the
  // text is shown for a bad number.
  EXPECT_EQ((LexError{LexErrorKind::UnexpectedChar, {}, U'#', ""}).format_with_code(),
            "E0001: unexpected character `#`");
  EXPECT_EQ((LexError{LexErrorKind::UnterminatedString, {}, 0, ""}).format_with_code(),
            "E0002: unterminated string literal");
  EXPECT_EQ((LexError{LexErrorKind::UnterminatedChar, {}, 0, ""}).format_with_code(),
            "E0003: unterminated character literal");
  EXPECT_EQ((LexError{LexErrorKind::InvalidEscape, {}, U'q', ""}).format_with_code(),
            "E0004: invalid escape sequence `\\q`");
  EXPECT_EQ((LexError{LexErrorKind::InvalidNumber, {}, 0, "9_9"}).format_with_code(),
            "E0005: invalid number literal `9_9`");
  EXPECT_EQ((LexError{LexErrorKind::EmptyChar, {}, 0, ""}).format_with_code(), "E0006: empty character literal");
  EXPECT_EQ((LexError{LexErrorKind::UnterminatedComment, {}, 0, ""}).format_with_code(),
            "E0007: unterminated block comment: `/*` has no `*/`");
}

}  // namespace
}  // namespace vevez
