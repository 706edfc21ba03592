#pragma once
// Standard Base64 (the "+/" alphabet, "=" padding).

#include <string>
#include <string_view>

namespace vevez {

std::string base64_encode(std::string_view bytes);

}  // namespace vevez
