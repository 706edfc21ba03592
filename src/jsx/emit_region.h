#pragma once
// Markup whose shape depends on state, written as a reactive region: an
// empty box where the markup stands, a module-level closure that clears and
// refills it, and a watch on the content's dependencies that reruns it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/markup.h"

namespace vevez::jsx {

using InnerWriter = std::function<EmitStatus(EmitCtx&, const ComponentScope&, std::string&, size_t)>;

// The inner writer in place when nothing is reactive or inside another
// region; else the box, the rebuild closure around it and the watch.
EmitStatus emit_region(EmitCtx& ctx, const ComponentScope& scope, const std::vector<std::string>& deps,
                       std::string& out, size_t depth, const InnerWriter& inner);

// The bodies: `if`, `if`/`else` and the loop of a `.map` (emit_and_body,
// emit_ternary_body, emit_map_body).
EmitStatus emit_cond_branch(EmitCtx& ctx, const ComponentScope& scope, std::string_view cond, const JsxNode& node,
                            std::string& out, size_t depth);
EmitStatus emit_ternary_branches(EmitCtx& ctx, const ComponentScope& scope, std::string_view cond,
                                 const JsxNode& then_node, const JsxNode& else_node, std::string& out, size_t depth);
struct MapLoop {
  std::vector<std::string> params;  // the item, then the index
  std::string item_type;
  std::string list;
  const JsxNode* node = nullptr;
};
EmitStatus emit_map_loop(EmitCtx& ctx, const ComponentScope& scope, const MapLoop& loop, std::string& out,
                         size_t depth);

// The scope of a loop body: the item (and index) as locals of their types,
// read under their own names.
ComponentScope loop_scope(const ComponentScope& scope, const std::string& item, const std::string& item_type,
                          const std::string* index);

}  // namespace vevez::jsx
