#pragma once
// The loader's small text functions: lexical path normalisation, the struct
// scanner of `.vesk` and `.vjsx` sources, and the type of a parameter text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"

namespace vevez::jsx {

// "." dropped, ".." taking away the last name built so far (kept when there
// is none, after the root or after a kept ".."), empty components dropped;
// the file system is not consulted. "/.." stays "/..".
std::string normalize_path(std::string_view path);

struct ScannedStruct {
  std::string name;
  NamePairs fields;  // (field name, type text) in declaration order
  friend bool operator==(const ScannedStruct&, const ScannedStruct&) = default;
};
// The structs a source declares, line by line: a "struct Name {" line opens
// one, and each line one level deep that is no method declares a field as
// "type name" (annotations skipped). A struct whose "{" stands on a later
// line, or that closes on its own line, is not found.
std::vector<ScannedStruct> scan_structs(std::string_view source);

// "int count" gives "int": the trimmed text before the last blank; none
// when the trimmed text holds no blank.
std::optional<std::string> param_type_of(std::string_view param);

// The lines of a text: split at "\n", a "\r" before it dropped, a last line
// without a line end counted.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace vevez::jsx
