#pragma once
// Widgets that show values and report input: a text widget or markup label
// whose text is bound to state, the value attribute of an entry, and the
// change, submit, key and drop events of value widgets.

#include <cstddef>
#include <string>
#include <string_view>

#include "jsx/emit_ctx.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {

// `int w = ctor(app, text)`, kept up to date when the text reads state, then
// the common attributes (and a button's click registration). Only a first
// extra pair named "class" is used: its value is the class text.
EmitStatus emit_text_widget(EmitCtx& ctx, const ComponentScope& scope, std::string_view ctor, std::string_view text,
                            const Attrs& attrs, const NamePairs& extra, std::string& out, size_t depth);

// `int w = add_markup(app, markup)`, bound like a text widget; with `link`
// the label's links push routes (or are printed in an app without routes).
EmitStatus emit_markup_label(EmitCtx& ctx, const ComponentScope& scope, std::string_view markup, const Attrs& attrs,
                             std::string_view classes, bool link, std::string& out, size_t depth);

// The value attribute of an entry-like widget (emit_entry_value).
EmitStatus emit_value_attr(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const Attrs& attrs,
                           std::string& out, size_t depth);

// The widget's input events; `type` and `getter` say how its value is read
// ("bool" reads get_checked whatever the getter).
EmitStatus emit_value_events(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const Attrs& attrs,
                             std::string_view type, std::string_view getter, std::string& out, size_t depth);

}  // namespace vevez::jsx
