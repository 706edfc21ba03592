#pragma once
// One component as a function of the generated program: its state and hook
// handles hoisted to module level under "__{Name}__" names, its statements
// lowered in its body behind marker lines, then its markup and the calls
// that start its effects.

#include "jsx/emit_ctx.h"
#include "jsx/module.h"

namespace vevez::jsx {

// Appends the component's module-level lines to `module_decls` and, only
// when nothing failed, its function to `component_decls`. The component is
// registered in `components` first (the program emitter registers all).
EmitStatus emit_component(EmitCtx& ctx, const JsxComponent& component);

}  // namespace vevez::jsx
