#pragma once
// What every widget of an element receives: its classes, name, tooltip,
// visibility, enabled state and focus, and its handlers: clicks and context
// menus registered on the widget with the program's dispatcher. The
// dispatcher runs only the registration made last for a widget, so each
// widget gets one, branching on the event kinds.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {

// Classes (W0302 checked), name, tooltip, the shared menu-and-drop
// registration of widgets no other writer gives a handler, hidden, disabled
// and autoFocus, in that order. A given name wins over the name attribute.
// Two bare attributes no source writes mark widgets whose writers register
// their own dispatch, with the menu and drop branches in it: `__button` (a
// button's click) and `__events` (a list view's events).
EmitStatus emit_common_attrs(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const Attrs& attrs,
                             std::string_view classes, const std::optional<std::string>& name, std::string& out,
                             size_t depth);

// A handler value as a function text: a name renamed, an arrow function as
// a closure whose parameters take `types` in order ("auto" past the end).
EmitResult<std::string> handler_fun(EmitCtx& ctx, const ComponentScope& scope, const AttrValue& value,
                                    const std::vector<std::string>& types, size_t line);

// The context_menu line of an onContextMenu attribute and the dispatch
// branch that runs the chosen item; none without the attribute.
EmitResult<std::optional<std::string>> emit_context_menu(EmitCtx& ctx, const ComponentScope& scope,
                                                         std::string_view widget, const Attrs& attrs, std::string& out,
                                                         size_t depth);

// The menu branch and then the drop branches of a widget, their
// context_menu and watch_drop lines written.
EmitResult<std::vector<std::string>> menu_and_drop_branches(EmitCtx& ctx, const ComponentScope& scope,
                                                            std::string_view widget, const Attrs& attrs,
                                                            std::string& out, size_t depth);

// The widget's one registration: `action` alone, or after the branches as
// the final else for every other event.
void register_action(EmitCtx& ctx, std::string_view widget, const std::vector<std::string>& branches,
                     std::string_view action, std::string& out, size_t depth);

// The one registration of a clickable widget: its menu branch first, then
// the click as the final else (handler_fun + emit_context_menu +
// emit_click_handler).
EmitStatus emit_click_handlers(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const Attrs& attrs,
                               std::string& out, size_t depth);

}  // namespace vevez::jsx
