// libFuzzer entry: the front end on arbitrary bytes must never crash, hang or
// trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lexer/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vevez::LexOutput out = vevez::lex(text);
  for (const auto& t : out.tokens) (void)t.kind.debug_text();
  for (const auto& e : out.errors) (void)e.format_with_code();
  return 0;
}
