#pragma once
// Putting user texts into Markdown so that they cannot change the page's
// structure: code spans that a backtick cannot end, table cells that a `|`
// cannot split, prose that cannot open headings or swallow what follows.

#include <string>
#include <string_view>
#include <vector>

namespace vevez::markdown {

// `text` as one inline code span, with a fence longer than any run of
// backticks inside it.
std::string code_span(std::string_view text);

// A code span for a table cell: a `|` inside is escaped, as tables require.
std::string cell_code_span(std::string_view text);

// Plain text with every ASCII punctuation character backslash-escaped, so it
// reads literally (a heading's title, say).
std::string literal(std::string_view text);

// Doc-comment lines as a block of Markdown prose under an item's heading. Their
// own emphasis, lists, links and code blocks stay, but a line cannot become a
// heading (a leading `#`, or a line of `=` or `-` under text), a code fence or
// an HTML block left open is closed at the end, and carriage returns go.
std::string doc_block(const std::vector<std::string>& lines);

}  // namespace vevez::markdown
