#pragma once
// The markup parser: elements with attributes and children, fragments, text
// runs and braced expressions. The first error ends a parse; its line counts
// from the cursor's base line. Elements and braced expressions may nest
// kMaxMarkupNesting levels deep, no further.

#include <string_view>

#include "jsx/cursor.h"
#include "jsx/markup.h"

namespace vevez::jsx {

// The one element the text holds (blanks and comments around it allowed);
// lines count from base_line at the start of the text.
JsxResult<JsxNode> parse_markup(std::string_view text, size_t base_line = 1);

// At "<": one element or fragment; the cursor just past it.
JsxResult<JsxNode> parse_element(MarkupCursor& c);

// Just past a start tag: the children up to the closing tag of `tag` ("" for
// a fragment); the cursor just past that closing tag.
JsxResult<std::vector<JsxNode>> parse_children(MarkupCursor& c, std::string_view tag);

// Just past a "{" in markup: the expression up to its matching "}", with
// markup recognised as `cond && <X/>`, `cond ? <A/> : <B/>`,
// `xs.map((x) => <X/>)`, `() => <X/>` or an element alone; the cursor just
// past the "}".
JsxResult<MarkupExpr> parse_markup_expr(MarkupCursor& c);

}  // namespace vevez::jsx
