/*
 * Expands a template in one pass, copying text and replacing {} with the next argument and {N}
 * with argument N, counted from zero.
 */
#include "cli/app/template.h"

#include <cassert>
#include <vector>

namespace vevez::app {

std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> values(args);
  std::string out;
  out.reserve(tmpl.size());
  size_t next = 0;  // the argument a bare "{}" takes
  for (size_t i = 0; i < tmpl.size(); ++i) {
    const char c = tmpl[i];
    if ((c == '{' || c == '}') && i + 1 < tmpl.size() && tmpl[i + 1] == c) {
      out += c;
      ++i;
      continue;
    }
    if (c != '{') {
      out += c;
      continue;
    }
    size_t close = tmpl.find('}', i + 1);
    std::string_view inside = close == std::string_view::npos ? "x" : tmpl.substr(i + 1, close - i - 1);
    size_t index = next;
    bool numbered = !inside.empty();
    if (numbered) {
      index = 0;
      for (char d : inside) {
        if (d < '0' || d > '9') {
          numbered = false;
          index = values.size();
          break;
        }
        index = index * 10 + static_cast<size_t>(d - '0');
      }
    }
    if (index >= values.size() || (!numbered && !inside.empty())) {
      assert(false && "template placeholder without an argument");
      // Where assertions are off, the brace is copied and the text after it is read as usual.
      out += c;
      continue;
    }
    out += values[index];
    // A numbered placeholder moves the counter too: "{1}{}" takes arguments 1 and 2.
    next = index + 1;
    i = close;
  }
  return out;
}

}  // namespace vevez::app
