#pragma once
// Trimming by the Unicode White_Space property, for the manifest reader and
// the import resolver. Bytes that are not well-formed UTF-8 count as text.

#include <cstddef>
#include <string_view>

namespace vevez {

std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
// Byte index of the first character at or after `from` that is not white space.
size_t skip_white_space(std::string_view text, size_t from);

}  // namespace vevez
