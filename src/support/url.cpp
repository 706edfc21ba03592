#include "support/url.h"

#include <optional>

namespace vevez::url {
namespace {

constexpr size_t npos = std::string_view::npos;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

bool ends_authority(char c) {
  return c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '`' || c == '"' || c == '<' || c == '>';
}

// Whether a scheme (a letter, then letters, digits, '+', '-', '.') ends just
// before `separator` ("://").
bool scheme_before(std::string_view text, size_t separator) {
  size_t start = separator;
  while (start > 0 && is_scheme_char(text[start - 1])) --start;
  while (start < separator && !is_alpha(text[start])) ++start;
  return start < separator;
}

struct UserInfo {
  size_t begin;  // just after "://"
  size_t at;     // the '@' that ends it
};

// The user-info of the URL whose "://" is the first at or after `from`.
std::optional<UserInfo> next_user_info(std::string_view text, size_t& from) {
  for (;;) {
    size_t separator = text.find("://", from);
    if (separator == npos) return std::nullopt;
    size_t begin = separator + 3;
    size_t end = begin;
    while (end < text.size() && !ends_authority(text[end])) ++end;
    from = end;
    if (!scheme_before(text, separator)) continue;
    size_t at = text.substr(begin, end - begin).rfind('@');
    if (at == npos) continue;
    return UserInfo{begin, begin + at};
  }
}

}  // namespace

std::string redact(std::string_view text) {
  std::string out;
  size_t copied = 0, from = 0;
  while (auto info = next_user_info(text, from)) {
    out.append(text.substr(copied, info->begin - copied));
    out += "***";
    copied = info->at;
  }
  out.append(text.substr(copied));
  return out;
}

std::string without_userinfo(std::string_view url) {
  size_t from = 0;
  auto info = next_user_info(url, from);
  if (!info) return std::string(url);
  std::string out(url.substr(0, info->begin));
  out.append(url.substr(info->at + 1));
  return out;
}

}  // namespace vevez::url
