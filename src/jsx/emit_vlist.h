#pragma once
// A long list of uniform text rows as one list view: a fill function adds
// one row of markup per item, a watch refills it, and the view's select,
// activate and scroll events go to the handlers.

#include <cstddef>
#include <string>

#include "jsx/emit_ctx.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {

EmitStatus emit_virtual_list(EmitCtx& ctx, const ComponentScope& scope, const Attrs& attrs, const Nodes& children,
                             size_t line, std::string& out, size_t depth);

}  // namespace vevez::jsx
