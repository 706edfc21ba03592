#pragma once
// Longer explanations of diagnostic codes: the pages of `vevez explain` and the
// help line that closes a rendered diagnostic.

#include <optional>
#include <string>
#include <string_view>

namespace vevez {

struct Explanation {
  std::string_view title;
  std::string_view what_it_means;
  std::string_view what_to_do;
  std::optional<std::string_view> example;  // source lines, each indented by two spaces
};

// The entry for exactly this code ("E0101"; case and length must match).
const Explanation* explain_code(std::string_view code);

// The explain page for the code, every line ending with a line feed.
std::string print_explanation(const Explanation& explanation, std::string_view code);

// What `vevez explain` makes of the code as typed: upper case, with "E" put in
// front unless it already begins with E or W ("0302" and "e0302" give E0302).
std::string normalise_explain_code(std::string_view typed);

}  // namespace vevez
