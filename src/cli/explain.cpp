/*
 * Produces the explain page for a diagnostic code. Typed text is first brought into the table's
 * spelling by normalise_explain_code, then looked up by explain_code, and the entry found is laid
 * out by print_explanation. A failed lookup gives null, which must be ruled out before printing,
 * since the page takes a reference.
 */
#include "cli/explain.h"

#include "cli/color.h"
#include "cli/explain_table.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace vevez {
namespace {

std::string_view category_of(std::string_view code) {
  // The two characters after the letter pick the family, so W0201 gives "02", semantic. The size
  // check matters because substr throws when it starts past the end, as it would on an empty code.
  std::string_view family = code.size() >= 3 ? code.substr(1, 2) : std::string_view();
  if (family == "00") return "lexer";
  if (family == "01") return "parser";
  if (family == "02") return "semantic";
  if (family == "03") return "ownership";
  return "";
}

}  // namespace

const Explanation* explain_code(std::string_view code) {
  for (const auto& entry : kExplanations) {
    if (entry.code == code) return &entry.explanation;
  }
  // Null means the table has no such code.
  return nullptr;
}

std::string print_explanation(const Explanation& explanation, std::string_view code) {
  const bool color = use_color();
  auto bold_heading = [&](std::string_view text) { return paint(ansi::kBold, text, color); };

  std::string out;
  out += paint_word(ansi::kBrightBlue, "help", color);
  out += ": ";
  out += paint(ansi::kBold, code, color);
  out += " — ";
  out += paint_bold(explanation.title);
  out += "\n  ";
  out += paint(ansi::kDim, "category:", color);
  out += ' ';
  out += category_of(code);
  out += "\n\n";
  out += bold_heading("What it means");
  out += "\n  ";
  out += explanation.what_it_means;
  out += "\n\n";
  out += bold_heading("What to do");
  out += "\n  ";
  out += explanation.what_to_do;
  out += '\n';
  // Without an example the section's heading is left out too.
  if (explanation.example) {
    out += '\n';
    out += bold_heading("Example");
    out += '\n';
    out += paint_dim(*explanation.example);
    out += '\n';
  }
  out += '\n';
  out += paint(ansi::kDim, "More", color);
  out += "\n  See docs/DIAGNOSTICS.md for the full code table.\n";
  return out;
}

std::string normalise_explain_code(std::string_view typed) {
  std::string code;
  if (utf8::is_valid(typed)) {
    // Whatever is typed is echoed upper-cased in the unknown-code error, so
    // letters beyond ASCII are upper-cased too ("ä" gives "EÄ").
    std::u32string upper;
    for (char32_t c : utf8::decode(typed)) unicode::append_upper(upper, c);
    code = utf8::encode(upper.data(), upper.data() + upper.size());
  } else {
    // Bytes that are no text stay as they are; only ASCII letters change.
    code = typed;
    for (char& c : code) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  // This runs after upper-casing, so "e0302" gets no second E. Empty input becomes "E", which
  // matches no entry.
  if (code.empty() || (code[0] != 'E' && code[0] != 'W')) code.insert(0, "E");
  return code;
}

}  // namespace vevez
