#pragma once
// Small text pieces shared by the parsers' files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/chars.h"

namespace vevez::jsx {

// For v that begins with `prefix` (a call up to its "("): the text between it
// and the last byte, when v is more than the prefix and ends with ")".
inline std::optional<std::string_view> call_args(std::string_view v, std::string_view prefix) {
  if (v.size() <= prefix.size() || !v.ends_with(')')) return std::nullopt;
  return v.substr(prefix.size(), v.size() - prefix.size() - 1);
}

// The inside of `{ ... }`, trimmed; none when the trimmed text is no such block.
inline std::optional<std::string_view> braces_inside(std::string_view text) {
  std::string_view t = trim(text);
  if (t.size() < 2 || t.front() != '{' || t.back() != '}') return std::nullopt;
  return trim(t.substr(1, t.size() - 2));
}

// pieces[from...] joined again by ",", trimmed: what follows a top-level comma.
inline std::string rest_joined(const std::vector<std::string>& pieces, size_t from) {
  std::string out;
  for (size_t i = from; i < pieces.size(); ++i) {
    if (i > from) out += ',';
    out += pieces[i];
  }
  return std::string(trim(out));
}

// The text split at every comma, pieces trimmed, empty ones dropped.
inline std::vector<std::string> name_list(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    size_t comma = text.find(',');
    std::string_view piece = trim(text.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace vevez::jsx
