#pragma once
// An `input` element as one widget chosen by its type: an entry, a slider, a
// checkbox, a radio button or a push button.

#include <cstddef>
#include <string>

#include "jsx/emit_ctx.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {

EmitStatus emit_input(EmitCtx& ctx, const ComponentScope& scope, const Attrs& attrs, size_t line, std::string& out,
                      size_t depth);

}  // namespace vevez::jsx
