#pragma once
// Builds an emission context and a component scope by hand and parses the
// element a writer is given, so each writer is tested on its own.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "jsx/emit_ctx.h"
#include "jsx/markup_parser.h"

namespace vevez::jsx {
inline void PrintTo(const EmitError& error, std::ostream* os) { *os << "line " << error.line << ": " << error.message; }
}  // namespace vevez::jsx

namespace vevez::jsx::testing {

struct Harness {
  EmitCtx ctx = EmitCtx::create();
  ComponentScope scope;
  std::string out;

  // A state of component App: read as __App__{name}.
  Harness& state(const std::string& name, const std::string& type = "int") {
    std::string emitted = "__App__" + name;
    scope.state[name] = StateEntry{emitted, type};
    scope.rename.names[name] = emitted;
    return *this;
  }
  Harness& controller(const std::string& name, const std::string& type = "string[]") {
    state(name, type);
    scope.controllers.push_back("__App__" + name);
    return *this;
  }
  Harness& local(const std::string& name, const std::string& type) {
    scope.local_types[name] = type;
    return *this;
  }
  std::string ui_names() const {
    std::string all;
    for (const std::string& name : ctx.ui_names) all += (all.empty() ? "" : " ") + name;
    return all;
  }
};

// The one element of a piece of markup.
inline JsxNode::Element element(std::string_view markup) {
  auto node = parse_markup(markup);
  EXPECT_TRUE(node.ok()) << markup;
  if (!node.ok() || !node->is<JsxNode::Element>()) return {};
  return node->as<JsxNode::Element>();
}

inline AttrValue attr_value(std::string_view markup) {
  JsxNode::Element e = element(markup);
  EXPECT_FALSE(e.attrs.empty()) << markup;
  return e.attrs.empty() ? AttrValue{AttrValue::Bare{}} : e.attrs[0].value;
}

}  // namespace vevez::jsx::testing
