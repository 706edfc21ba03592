#pragma once
// String functions that take short pieces of vesk text apart without a
// parser: top-level splits, typed declarations, arrow functions, the head of
// a lambda before markup, and one-line searches. All are pure; none reports a
// line. Trimming removes Unicode white space; identifier characters are ASCII
// letters, digits and "_".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace vevez::jsx {

// Splits at `separator` outside quotes and (), [] and {} nesting (a depth
// that may go negative). Pieces are untrimmed, empty ones kept, except that a
// last piece that trims to empty is dropped. Angle brackets are not counted.
std::vector<std::string> split_top_level(std::string_view text, char separator);

struct DeclParts {
  std::string type;
  std::string name;
  std::string value;  // trimmed, possibly empty
  friend bool operator==(const DeclParts&, const DeclParts&) = default;
};
// `int[] xs = []` as (int[], xs, []): the first top-level "=" that is no part
// of ==, !=, +=, <= and the like, a name of identifier characters before it,
// and a type that begins with a known word or a capital letter.
std::optional<DeclParts> split_decl(std::string_view text);

struct ArrowParts {
  std::vector<std::string> params;  // trimmed texts, empty ones dropped
  std::string_view body;            // after "=>", untrimmed
};
// `(a, b) => body` or `x => body`; none for anything else.
std::optional<ArrowParts> split_arrow(std::string_view text);

// An arrow function as "fun({type} {param}, ...) : void { {statements} }";
// parameter i takes types[i], "auto" past the end of the list. The error is
// "expected an arrow function, got `{text}`".
Result<std::string> arrow_to_fun(std::string_view text, const std::vector<std::string>& types);

struct LambdaHead {
  std::vector<std::string> params;
  // What follows the "=>": 0 nothing, 1 "(", 2 "{" and `return`.
  int opener = 0;
  std::string_view prefix;  // the text before the parameter list
};
// The head of a lambda whose markup follows it: `xs.map((x) => (` gives
// params [x], opener 1 and prefix `xs.map(`.
std::optional<LambdaHead> split_lambda_head(std::string_view text);

using TextSplit = std::pair<std::string_view, std::string_view>;
// The texts before and after the first ">(" or "(", which is in neither.
std::optional<TextSplit> split_at_gt_paren(std::string_view text);
std::optional<TextSplit> split_at_paren(std::string_view text);
std::optional<size_t> find_open_brace(std::string_view text);
std::optional<size_t> rfind_close_bracket(std::string_view text);
// text[start..end], both ends included; the offsets come from searches in
// the same text.
std::string_view slice_through(std::string_view text, size_t start, size_t end);

// The pieces between the bytes that are not identifier characters, empty
// pieces included: "map<K, V>" gives map, K, "", V, "".
std::vector<std::string_view> ident_words(std::string_view text);

}  // namespace vevez::jsx
