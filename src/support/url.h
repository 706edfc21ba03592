#pragma once
// Credentials in URLs ("https://user:token@host/…"): masked in every text a
// user sees, and dropped from what is written to files meant to be shared.

#include <string>
#include <string_view>

namespace vevez::url {

// The text with the user-info of every "scheme://user-info@host" in it
// replaced by "***". The host part runs to the first '/', white space or
// quoting character, and the user-info to its last '@', so a password that
// holds '@' or ':' is masked whole.
std::string redact(std::string_view text);

// The URL without its user-info and the '@' after it; other texts unchanged.
std::string without_userinfo(std::string_view url);

}  // namespace vevez::url
