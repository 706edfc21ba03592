/*
 * Checks the text that problems in a source turn into on the terminal, from the bottom up: first
 * the line and column of a position, then the source snippet with its carets, then a whole
 * diagnostic, and last the converters that turn lexer, parser, checker and ownership findings into
 * such texts. Spans are half-open and count characters from 0, while printed lines and columns
 * count from 1. A ColorOff or ColorOn object settles the colour choice for its scope, so it has to
 * exist before the first rendering call. Expected texts are literal, so a change of wording,
 * spacing or escape order must be made here too.
 */
#include "cli/diag.h"

#include <gtest/gtest.h>

#include "scoped_env.h"

namespace vevez {
namespace {

using testing::ColorOff;
using testing::ColorOn;

// Positions index characters, so 4 in `é = 1` is the digit, with four characters before it: column
// 5. Counted in bytes, 4 would be the space before the digit. A position past the end is clamped,
// so 99 in `ab` gives column 3, one after the last character.
TEST(LineCol, CountsCharactersFromOne) {
  struct Case {
    std::string_view source;
    uint64_t position, line, column;
  } cases[] = {
      {"abc", 0, 1, 1},    {"ab\ncd", 2, 1, 3},  // the line feed belongs to its line
      {"ab\ncd", 3, 2, 1}, {"é = 1", 4, 1, 5},   // é is one character, two bytes
      {"ab\n", 3, 2, 1},                         // the line after the last line feed
      {"ab", 99, 1, 3},                          // past the end counts as the end
      {"", 0, 1, 1},       {"a\n\n\nb", 4, 4, 1},
  };
  for (const auto& c : cases) {
    auto [line, column] = line_col(c.source, c.position);
    EXPECT_EQ(line, c.line) << c.source << " @" << c.position;
    EXPECT_EQ(column, c.column) << c.source << " @" << c.position;
  }
}

// A snippet has at least one caret: an empty or reversed span still marks its start. Carets stop
// at the end of the first line, so 1 to 5 in `ab\ncd` marks just the `b`, while 4 to 7 in
// `ab\ncdef\n` marks `def`. Padding is measured on the line as shown, not as stored: an escaped
// U+202E fills 8 columns, so the `@` at position 4 of that row is padded by 1 + 8 + 1 + 1 = 11.
TEST(RenderSnippet, EdgeCases) {
  ColorOff off;
  struct Case {
    const char* what;
    std::string_view source;
    // The line number is only what the gutter prints, and the text shown is found from start. That
    // is why the wide-gutter row can pass 123 for a source of one line; the empty gutters above
    // and below then widen to three columns as well.
    uint64_t start, end, line;
    std::string_view expected;
  } cases[] = {
      {"first character of a one-line source", "let x", 0, 1, 1, "  |\n1 | let x\n  | ^\n"},
      {"Eof after a final line feed", "fun f\n", 6, 6, 2, "  |\n2 | \n  | ^\n"},
      {"span running past its line", "ab\ncd", 1, 5, 1, "  |\n1 | ab\n  |  ^\n"},
      {"zero-width span", "abcd", 2, 2, 1, "  |\n1 | abcd\n  |   ^\n"},
      {"end before start", "abcd", 2, 1, 1, "  |\n1 | abcd\n  |   ^\n"},
      {"span covering the rest of a line", "ab\ncdef\n", 4, 7, 2, "  |\n2 | cdef\n  |  ^^^\n"},
      {"start past the end of the source", "ab", 100, 200, 1, "  |\n1 | ab\n  |   ^\n"},
      {"wide gutter", "x", 0, 1, 123, "    |\n123 | x\n    | ^\n"},
      {"columns in characters", "é = 1", 4, 5, 1, "  |\n1 | é = 1\n  |     ^\n"},
      {"a tab stays a tab in the padding", "\tx = @", 5, 6, 1, "  |\n1 | \tx = @\n  | \t    ^\n"},
      {"carriage return ending the line not shown", "ab\r\ncd", 0, 2, 1, "  |\n1 | ab\n  | ^^\n"},
      {"carriage return inside the line escaped", "a\rb = @", 6, 7, 1, "  |\n1 | a\\u{d}b = @\n  |           ^\n"},
      {"escape sequence shown, padded to its width", "\x1b[2Jx @", 7, 8, 1,
       "  |\n1 | \\u{1b}[2Jx @\n  |             ^\n"},
      {"bidirectional override escaped", "a\u202eb @", 4, 5, 1, "  |\n1 | a\\u{202e}b @\n  |            ^\n"},
      {"characters that show nothing escaped", "a\ufeffb\u200bc @", 10, 11, 1,
       "  |\n1 | a\\u{feff}b\\u{200b}c @\n  |                      ^\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_snippet(c.source, c.start, c.end, c.line, true), c.expected) << c.what;
  }
}

// A line too long for the terminal is cut to a window, and the carets must still stand under the
// span after the cut, with the width of the cut mark included.
TEST(RenderSnippet, LongLineShowsAWindowAroundTheSpan) {
  ColorOff off;
  // 5,000 characters, the span at 3,000: the window holds 60 characters
  // before it and is 240 wide, marked as cut on both sides.
  std::string line = std::string(3000, 'a') + "SPAN" + std::string(1996, 'b');
  std::string shown = render_snippet(line, 3000, 3004, 1, true);
  // The window runs from 2,940 to 3,180: 60 characters before the span, the 4 of the span and 176
  // after it make 240. The caret line has two spaces after the bar, one for the gutter and one for
  // the mark in front of the text.
  std::string expected = "  |\n1 | …" + std::string(60, 'a') + "SPAN" + std::string(176, 'b') + "…\n  |  " +
                         std::string(60, ' ') + "^^^^\n";
  EXPECT_EQ(shown, expected);
  // A window at the start of the line has no mark before it, and one in
  // non-ASCII text counts characters, not bytes.
  std::string wide;
  for (int i = 0; i < 1000; ++i) wide += "é";
  // With only 10 characters before the span there is nothing to cut on the left, so the text
  // starts right after the gutter and the padding is just those 10 columns.
  shown = render_snippet(wide, 10, 11, 1, true);
  EXPECT_TRUE(shown.starts_with("  |\n1 | éé")) << shown;
  EXPECT_NE(shown.find("…\n  | " + std::string(10, ' ') + "^\n"), std::string::npos) << shown;
  // The end at 2,000 is clamped to the 1,000 characters there are, which leaves 10 carets. The
  // window starts at 990 - 60 = 930, so the front is cut and the padding is again 60 after the
  // mark's column.
  shown = render_snippet(wide, 990, 2000, 1, true);
  EXPECT_NE(shown.find("1 | …"), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("  |  " + std::string(60, ' ') + std::string(10, '^') + "\n")) << shown;
}

// Severity is left at its default, which renders as `error`; tests of warnings set it themselves.
// The hint is switched on here, but it appears only for a code that has an explanation.
Diagnostic diagnostic(std::string_view code, std::string_view message, std::string_view source, Span span) {
  Diagnostic d;
  d.code = code;
  d.message = message;
  d.file = "main.vesk";
  d.source = source;
  d.span = span;
  d.explain_hint = true;
  return d;
}

// The parenthesis is at 23: the first two lines take 13 and 2 characters, so the third starts at
// 15 and 23 is its ninth column. The help text is not part of the diagnostic built here; it is
// looked up by code.
TEST(RenderDiagnostic, ParseErrorWithHelpAndHint) {
  ColorOff off;
  std::string_view source = "fun main() {\n}\nflux int)\n";
  Diagnostic d = diagnostic("E0101", "unexpected token RParen, expected nome da variável", source, {23, 24});
  EXPECT_EQ(render_diagnostic(d),
            "error[E0101]: unexpected token RParen, expected nome da variável\n"
            "  --> main.vesk:3:9\n"
            "  |\n"
            "3 | flux int)\n"
            "  |         ^\n"
            "help: Check for a missing `{` `}` `(` `)` `,` or keyword. Read the “expected …” hint.\n"
            "  → run `vevez explain E0101` for full docs\n");
}

// A note travels inside the message, after a line feed. The renderer splits it off, drops its
// indentation and puts it between the headline and the location.
TEST(RenderDiagnostic, WarningNoteLineMovesAboveTheLocation) {
  ColorOff off;
  Diagnostic d =
      diagnostic("W0201", "unused variable `x`\n  note: prefix with `_` if intentional", "int x = 1", {4, 5});
  d.severity = Severity::Warning;
  EXPECT_EQ(render_diagnostic(d),
            "warning[W0201]: unused variable `x`\n"
            "note: prefix with `_` if intentional\n"
            "  --> main.vesk:1:5\n"
            "  |\n"
            "1 | int x = 1\n"
            "  |     ^\n"
            "help: Remove it, use it, or rename to `_name` to silence the warning.\n"
            "  → run `vevez explain W0201` for full docs\n");
}

TEST(RenderDiagnostic, MessageLinesLabelNotesAndNoHintWithoutExplanation) {
  ColorOff off;
  std::string_view source = "a = b\nc = a\n";
  // Each further line of the message takes its own path: the carriage return and the blank line
  // vanish, lines starting with `note:` or `help:` move to the margin even when nothing follows
  // the colon, and other text is trimmed and indented by two spaces.
  Diagnostic d = diagnostic("E0270", "headline\r\n  help: do this\n\n\tplain extra\nnote:x\nnote:\n", source, {10, 11});
  // The label gets a location and snippet of its own after the main one, and the notes follow as
  // bare lines. No hint closes the text although the flag is set, since E0270 has no explanation.
  d.label = DiagnosticLabel{{0, 1}, "value moved here"};
  d.notes = {"first", "second"};
  EXPECT_EQ(render_diagnostic(d),
            "error[E0270]: headline\n"
            "help: do this\n"
            "  plain extra\n"
            "note:x\n"
            "note:\n"
            "  --> main.vesk:2:5\n"
            "  |\n"
            "2 | c = a\n"
            "  |     ^\n"
            "note: value moved here\n"
            "  --> main.vesk:1:1\n"
            "  |\n"
            "1 | a = b\n"
            "  | ^\n"
            "note: first\n"
            "note: second\n");
}

// An empty message still leaves the colon and the space of the headline, and with the flag off the
// text ends at the caret line.
TEST(RenderDiagnostic, EmptyMessageAndNoHintFlag) {
  ColorOff off;
  Diagnostic d = diagnostic("E0001", "", "x", {0, 1});
  d.explain_hint = false;
  EXPECT_EQ(render_diagnostic(d), "error[E0001]: \n  --> main.vesk:1:1\n  |\n1 | x\n  | ^\n");
}

// Every coloured piece closes with its own reset, so no colour runs into the padding or the source
// text, which stay plain. The main caret is bright red (91) and the label's is cyan (36), which
// tells the two snippets apart.
TEST(RenderDiagnostic, ColourWritesTheFixedCodes) {
  ColorOn on;
  Diagnostic d = diagnostic("E0301", "use before init\n  note: assign first", "ab", {1, 2});
  d.label = DiagnosticLabel{{0, 1}, "value moved here"};
  EXPECT_EQ(render_diagnostic(d),
            "\x1b[1m\x1b[91merror\x1b[0m[\x1b[1mE0301\x1b[0m]: \x1b[1muse before init\x1b[0m\n"
            "\x1b[1m\x1b[96mnote\x1b[0m: assign first\n"
            "  \x1b[36m-->\x1b[0m main.vesk:1:2\n"
            "\x1b[94m \x1b[0m \x1b[94m|\x1b[0m\n"
            "\x1b[94m1\x1b[0m \x1b[94m|\x1b[0m ab\n"
            "\x1b[94m \x1b[0m \x1b[94m|\x1b[0m  \x1b[91m^\x1b[0m\n"
            "\x1b[1m\x1b[96mnote\x1b[0m: value moved here\n"
            "  \x1b[36m-->\x1b[0m main.vesk:1:1\n"
            "\x1b[94m \x1b[0m \x1b[94m|\x1b[0m\n"
            "\x1b[94m1\x1b[0m \x1b[94m|\x1b[0m ab\n"
            "\x1b[94m \x1b[0m \x1b[94m|\x1b[0m \x1b[36m^\x1b[0m\n"
            "\x1b[1m\x1b[94mhelp\x1b[0m: Initialise it at declaration, or assign before the first use.\n"
            "  \x1b[2m→\x1b[0m run `\x1b[36mvevez explain E0301\x1b[0m` for full docs\n");
}

TEST(RenderDiagnostic, WarningWordIsYellowWithColour) {
  ColorOn on;
  Diagnostic d = diagnostic("W0202", "unused parameter `n`", "n", {0, 1});
  d.severity = Severity::Warning;
  EXPECT_TRUE(render_diagnostic(d).starts_with("\x1b[1m\x1b[93mwarning\x1b[0m[\x1b[1mW0202\x1b[0m]: "));
}

// The lexer goes on after a bad character, so one run yields both errors, and the texts keep the
// order of the source. The `#` is at position 6, hence column 7.
TEST(LexConverter, OneRenderedTextPerErrorInOrder) {
  ColorOff off;
  std::string_view source = "x = 1 # 2\ns = \"a\\q\"\n";
  auto texts = lex_errors_to_diagnostics(lex(source).errors, "dir/f.vesk", source);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].starts_with("error[E0001]: unexpected character `#`\n  --> dir/f.vesk:1:7\n")) << texts[0];
  EXPECT_TRUE(texts[1].starts_with("error[E0004]: invalid escape sequence `\\q`\n  --> dir/f.vesk:2:")) << texts[1];
  EXPECT_TRUE(texts[1].ends_with("  → run `vevez explain E0004` for full docs\n"));
  for (const auto& t : texts) EXPECT_EQ(t.find('\x1b'), std::string::npos);
}

// The first text equals the one rendered directly from a hand-built diagnostic above, so the
// converter has to supply the code, the message and the hint flag itself.
TEST(ParseConverter, UnexpectedTokenAndEndOfFile) {
  ColorOff off;
  std::string_view source = "fun main() {\n}\nflux int)\n";
  std::vector<ParseError> errors = {ParseError::unexpected("nome da variável", TokenKind::RParen, {23, 24}),
                                    ParseError::of_kind(ParseErrorKind::UnexpectedEof, {25, 25})};
  auto texts = parse_errors_to_diagnostics(errors, "main.vesk", source);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            "error[E0101]: unexpected token RParen, expected nome da variável\n"
            "  --> main.vesk:3:9\n"
            "  |\n"
            "3 | flux int)\n"
            "  |         ^\n"
            "help: Check for a missing `{` `}` `(` `)` `,` or keyword. Read the “expected …” hint.\n"
            "  → run `vevez explain E0101` for full docs\n");
  // At the Eof of a source ending in a line feed: the line after the last, empty.
  EXPECT_EQ(texts[1],
            "error[E0102]: unexpected end of file\n"
            "  --> main.vesk:4:1\n"
            "  |\n"
            "4 | \n"
            "  | ^\n"
            "help: Close open braces/parens, or finish the last declaration.\n"
            "  → run `vevez explain E0102` for full docs\n");
}

TEST(SemanticConverter, ErrorsAndWarnings) {
  ColorOff off;
  std::string_view source = "int x = y\n";
  auto errors = semantic_errors_to_diagnostics({SemanticError{SemanticErrorKind::UndefinedVariable{"y"}, {8, 9}},
                                                SemanticError{SemanticErrorKind::FluxCycle{{"a", "b"}}, {0, 3}}},
                                               "s.vesk", source);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            "error[E0201]: cannot find variable `y` in this scope\n"
            "  --> s.vesk:1:9\n"
            "  |\n"
            "1 | int x = y\n"
            "  |         ^\n"
            "help: Declare it first (`int x = …`, `auto x = …`) or fix the spelling.\n"
            "  → run `vevez explain E0201` for full docs\n");
  // E0270 has no explanation: no help line, no hint.
  EXPECT_TRUE(errors[1].ends_with("1 | int x = y\n  | ^^^\n")) << errors[1];

  // The warning carries just a kind, a name and a span. Its code, wording and the note about `_`
  // all come from the converter.
  CheckWarning unused;
  unused.kind = CheckWarning::UnusedParameter;
  unused.name = "n";
  unused.span = {4, 5};
  auto warnings = warnings_to_diagnostics({unused}, "s.vesk", source);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "warning[W0202]: unused parameter `n`\n"
            "note: prefix with `_` if intentional\n"
            "  --> s.vesk:1:5\n"
            "  |\n"
            "1 | int x = y\n"
            "  |     ^\n"
            "help: Remove it, use it, or rename to `_name` to silence the warning.\n"
            "  → run `vevez explain W0202` for full docs\n");
}

// Both spans are left unset, as for a finding with no known place; a test that wants a snippet or
// a label fills them in.
OwnershipError moved_twice() {
  OwnershipError e;
  e.kind = OwnershipErrorKind::UseAfterMove;
  e.function = "main";
  e.variable = "s";
  return e;
}

TEST(OwnershipConverter, FindingWithSpanGetsSnippetAndMovedLabel) {
  ColorOff off;
  std::string_view source = "string b = s\nprintln(s)\n";
  OwnershipError e = moved_twice();
  e.span = Span{21, 22};
  e.moved_span = Span{11, 12};
  auto texts = ownership_errors_to_diagnostics({e}, "m.vesk", source);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0],
            "error[E0302]: use of moved value `s` in function `main`\n"
            "note: ownership was transferred (assign, pass to a function that takes ownership, or push without "
            "keeping the returned array); the old name can no longer be used\n"
            "  --> m.vesk:2:9\n"
            "  |\n"
            "2 | println(s)\n"
            "  |         ^\n"
            "note: value moved here\n"
            "  --> m.vesk:1:12\n"
            "  |\n"
            "1 | string b = s\n"
            "  |            ^\n"
            "help: Vesk has no GC: after `b = a` (for owned heap types), do not use `a` again. Clone if you need two "
            "owners (when available), or redesign data flow.\n"
            "  → run `vevez explain E0302` for full docs\n");
}

// Without a span the text is the headline alone: no location, note, help or hint, and no closing
// line feed. With colour the message stays plain here, whereas a full diagnostic makes it bold.
TEST(OwnershipConverter, FindingWithoutSpanIsOneLine) {
  OwnershipError e = moved_twice();
  e.kind = OwnershipErrorKind::InvalidBorrow;
  e.moved_span = Span{0, 1};  // no place to show it without the primary span
  {
    ColorOff off;
    EXPECT_EQ(ownership_errors_to_diagnostics({e}, "m.vesk", "x"),
              std::vector<std::string>{"error[E0304]: borrow of moved or uninitialized value `s` in function `main`"});
  }
  {
    ColorOn on;
    EXPECT_EQ(ownership_errors_to_diagnostics({e}, "m.vesk", "x"),
              std::vector<std::string>{"\x1b[1m\x1b[91merror\x1b[0m[\x1b[1mE0304\x1b[0m]: borrow of moved or "
                                       "uninitialized value `s` in function `main`"});
  }
}

}  // namespace
}  // namespace vevez
