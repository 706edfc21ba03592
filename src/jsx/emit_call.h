#pragma once
// A user component used as a tag: a call of its function, props matched to
// its parameters, children passed as a closure, and the call rebuilt in a
// region when a prop reads state.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {

EmitStatus emit_component_call(EmitCtx& ctx, const ComponentScope& scope, std::string_view tag, const Attrs& attrs,
                               const Nodes& children, size_t line, std::string& out, size_t depth);

// "{type} {name}" per parameter, for the component function's head.
std::vector<std::string> param_decls(const std::vector<ComponentParam>& params);

}  // namespace vevez::jsx
