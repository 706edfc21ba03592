#pragma once
// A table as a grid: literal and mapped rows, a caption, filler cells for
// short rows, and a region around the grid when mapped rows read state.

#include <cstddef>
#include <string>

#include "jsx/emit_ctx.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {

EmitStatus emit_table(EmitCtx& ctx, const ComponentScope& scope, const Attrs& attrs, const Nodes& children, size_t line,
                      std::string& out, size_t depth);

// The cells of one row (its td and th elements); empty labels fill up to
// `columns` (emit_table_cells).
EmitStatus emit_table_row(EmitCtx& ctx, const ComponentScope& scope, const Nodes& cells, bool header, size_t columns,
                          std::string& out, size_t depth);

}  // namespace vevez::jsx
