#pragma once
// The expression rewriter: a light tokenizer over embedded code (names,
// member accesses, literals with `${...}` interpolations, line comments,
// numbers and single characters; it does not parse), to list the names an
// expression reads and to rename them through a component's scope.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vevez::jsx {

enum class ExprTokenKind : uint8_t {
  Ident,   // a name read
  Member,  // `object.member`: text is the object, member the name after "."
  StrLit,  // a quoted literal, quotes included
  Other,   // anything else: a member name standing alone, a key, a number, one character
};

struct ExprToken {
  ExprTokenKind kind = ExprTokenKind::Other;
  std::string_view text;
  std::string_view member;  // Member only
};

// The renaming in force for one component.
struct RenameScope {
  std::map<std::string, std::string, std::less<>> names;               // identifier -> replacement
  std::map<std::pair<std::string, std::string>, std::string> members;  // (object, member) -> replacement
};

// How deep literals and interpolations nest before the rewriter stops looking
// inside: a deeper literal is copied as written and its names are not
// collected. Each level is scanned to its end, so unbounded nesting would
// cost time quadratic in the text.
inline constexpr size_t kMaxInterpolationNesting = 64;

// Rebuilds text from what the callback returns for each token in order;
// none appends nothing for that token.
using TokenMapper = std::function<std::optional<std::string>(const ExprToken&)>;
std::string map_tokens(std::string_view text, const TokenMapper& callback);

// A callback that appends the names a token reads to `names`, once each in
// order of first appearance, those inside interpolations included; it
// returns nothing.
std::optional<std::string> collect_idents(std::vector<std::string>& names, const ExprToken& token);

// A callback that gives a token's text renamed through the scope.
std::optional<std::string> rename_ident(const RenameScope& scope, const ExprToken& token);

// The text with its names replaced through the scope; a plain copy when both
// of its maps are empty.
std::string rename_idents(std::string_view text, const RenameScope& scope);

}  // namespace vevez::jsx
