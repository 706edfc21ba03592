#pragma once
// Text pieces the element writers share: the inline tags and the default
// classes of text tags, markup escaping, character entities, the parameter
// types of a function type, and an attribute value as generated code.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/markup.h"

namespace vevez::jsx {

// The 33 tags that count as inline text, in their fixed order.
extern const std::array<std::string_view, 33> inline_tags;
bool is_inline_tag(std::string_view tag);

// The classes a text tag puts on its label: none / "" for other tags.
std::optional<std::string_view> inline_tag_class(std::string_view tag);
std::string_view block_tag_class(std::string_view tag);

// "&" "<" ">" as markup entities, the ampersand first.
std::string markup_escape_text(std::string_view text);
// Named entities of a fixed table and decimal and hexadecimal numbers; a
// malformed or unknown one stays as written. One pass: "&amp;lt;" gives "&lt;".
std::string decode_entities(std::string_view text);

// The parameter types of "fun(a, b) : r", trimmed; empty for any other type.
std::vector<std::string> fun_param_types(std::string_view type);

// The first attribute named `name` as generated code: a string value as an
// escaped literal, embedded code renamed through the scope; none otherwise.
std::optional<std::string> quote_literal(const ComponentScope& scope, const std::vector<JsxAttr>& attrs,
                                         std::string_view name);

}  // namespace vevez::jsx
