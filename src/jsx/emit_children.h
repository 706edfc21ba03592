#pragma once
// The node writer: one markup node as std:ui calls. Elements go to the
// element dispatcher after a marker line naming their source line, text and
// plain expressions become labels, the conditional and list forms reactive
// regions, fragments and element children flow: runs of inline content
// become one rich-text label.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/markup.h"

namespace vevez::jsx {

EmitStatus emit_children(EmitCtx& ctx, const ComponentScope& scope, const JsxNode& node, std::string& out,
                         size_t depth);

// Children in order, each run of two or more inline nodes holding an
// inline element as one markup label (emit_child_list).
EmitStatus emit_flow_children(EmitCtx& ctx, const ComponentScope& scope, const std::vector<JsxNode>& children,
                              std::string& out, size_t depth);

// The children of a text element as one string literal.
EmitResult<std::string> emit_text_element(const std::vector<JsxNode>& children, size_t line);

// `{children}`: a plain expression naming a local of function type (a `ui`
// parameter). It is markup: called where it stands, never shown as text.
bool is_markup_call(const ComponentScope& scope, const JsxNode& node);

// "//@ {file}:{line}" at the depth; nothing without a file or a line. A line
// break in the file name is written as an escape, so the comment stays one line.
void write_marker(const ComponentScope& scope, size_t line, std::string& out, size_t depth, bool run = false);

}  // namespace vevez::jsx
