#pragma once
// The scanners the dialect's parsers share: blanks and comments, names,
// string literals, bracketed groups, statements and top-level splits. They
// read the cursor's text and move its pos; the texts they return are views
// into that text. Blanks here are space, tab, line feed, form feed and
// carriage return. Every scanner stops at the end of the text, whatever the
// bytes: an unclosed literal, comment or group ends there with its error.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/cursor.h"

namespace vevez::jsx {

// Past blanks, `// ...` to the end of the line and `/* ... */` (an unclosed
// one runs to the end).
void skip_ws_and_comments(MarkupCursor& c);

// An ASCII letter or "_", then letters, digits and "_"; none (and the cursor
// unmoved) when no such byte stands at pos.
std::optional<std::string_view> read_identifier(MarkupCursor& c);
// An ASCII letter, then letters, digits, "_" and "."; none when pos holds no letter.
std::optional<std::string_view> read_tag_name(MarkupCursor& c);

// At a single or double quote: the raw text between the quotes (a backslash
// keeps the next byte; nothing is decoded), the cursor past the closing
// quote. "unterminated string" at the end of the text otherwise.
JsxResult<std::string_view> read_string(MarkupCursor& c);
// At a quote: past the literal. A double-quoted one may hold `${...}`
// interpolations, themselves holding literals and braces, stepped over whole.
JsxStatus skip_string(MarkupCursor& c);
// Just past the literal whose opening quote is text[at], stepped over as
// skip_string does; the end of the text for an unterminated one.
size_t literal_end(std::string_view text, size_t at);

// Just past an opening byte: the text up to its matching closing byte (not
// included, untrimmed), stepping over literals, comments and markup elements;
// the cursor past the closing byte. "missing `{close}`" at the end of the text.
JsxResult<std::string_view> read_balanced(MarkupCursor& c, char open, char close);

// One statement: the text up to the first line feed or ";" outside brackets,
// literals, line comments and markup elements, trimmed of blanks (possibly
// empty); the cursor past that terminator, or at the end.
JsxResult<std::string_view> next_statement(MarkupCursor& c);

// Splits at `separator` outside literals and (), <>, [] and {} nesting. The
// pieces are untrimmed, empty ones kept, except a blank last piece. Every ">"
// lowers the depth, also that of "=>".
std::vector<std::string> split_top_level_typed(std::string_view text, char separator);

// Whether a "<" met in code opens a markup element, from the last significant
// byte before it and the byte after it (`next` is none at the end of the text):
// not after a letter, digit, quote, ")", "]" or "_", and only before ">" or a letter.
bool opens_markup(char prev, std::optional<char> next);

// The scanners' own test at text[lt] == '<': opens_markup, and also right
// after the keyword `return`, so a component's `return <div>` is stepped over
// as markup. prev_at is where prev stands in the text, or npos when prev is
// not a byte of it (a literal, an element, the start of the scan).
bool markup_opens_here(std::string_view text, size_t lt, char prev, size_t prev_at);

}  // namespace vevez::jsx
