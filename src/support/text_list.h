#pragma once
// Lists of texts: joined for messages, and argument lists that take an item
// only once.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vevez {

inline std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

// Appends the item unless an equal text is already there.
inline void append_unless_present(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace vevez
