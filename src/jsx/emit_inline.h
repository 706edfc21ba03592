#pragma once
// Text mixed with `{expr}` and inline tags as the markup of one label: the
// inside of a generated string literal, fixed text escaped for the markup
// and the literal, each expression an interpolation escaped at run time.

#include <cstddef>
#include <string>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/markup.h"

namespace vevez::jsx {

// Appends the children's markup to out; on an error out holds a partial
// text for the caller to drop.
EmitStatus emit_inline_text(EmitCtx& ctx, const std::vector<JsxNode>& children, size_t line, std::string& out);

// The run's markup between double quotes (inline_text_literal).
EmitResult<std::string> inline_markup_literal(EmitCtx& ctx, const std::vector<JsxNode>& children, size_t line);

}  // namespace vevez::jsx
