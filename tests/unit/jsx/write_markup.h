#pragma once
// Writes a piece of markup's root node through the node writer, for the
// element writers' tests.

#include <gtest/gtest.h>

#include <string_view>

#include "emit_harness.h"
#include "jsx/emit_children.h"

namespace vevez::jsx::testing {

inline EmitStatus write_markup(Harness& h, std::string_view markup, size_t depth = 0) {
  auto node = parse_markup(markup);
  EXPECT_TRUE(node.ok()) << markup;
  if (!node.ok()) return emit_error("the markup does not parse");
  return emit_children(h.ctx, h.scope, *node, h.out, depth);
}

}  // namespace vevez::jsx::testing
