// A large text parsed in pieces on several threads gives the tree one parse
// of the whole text gives: the same items, in order, at the same positions;
// and a text whose pieces would not end cleanly is parsed whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/front_end.h"
#include "tree_dump.h"

namespace vevez {
namespace {

// Items and their spans, statements of functions and their spans, errors.
std::string shape(const ParsedFile& parsed) {
  std::string out = test::dump(parsed.program) + "\n";
  for (const Item& item : parsed.program.items) {
    out += std::to_string(item.span.start) + ".." + std::to_string(item.span.end) + ";";
    const ItemData* data = &item.data;
    while (const ExportDecl* e = data->get_if<ExportDecl>()) data = e->item.get();
    if (const FunDecl* f = data->get_if<FunDecl>()) {
      for (const Stmt& s : f->body.stmts) out += " " + std::to_string(s.span.start) + ".." + std::to_string(s.span.end);
    }
    out += "\n";
  }
  for (const LexError& e : parsed.lex_errors) out += e.format_with_code() + "\n";
  return out + test::describe(parsed.parse_errors);
}

// Pieces of 4 KiB here, so that a text of some 60 KB is cut in many: doc
// comments, annotations, non-ASCII text (positions count characters, not
// bytes), exported items and block comments between items. `before_each`
// goes before every function, `middle` once halfway.
std::string large_program(const std::string& before_each, const std::string& middle) {
  std::string s = "struct Cell {\n    int v\n    string name\n}\n";
  for (int i = 0; i < 500; ++i) {
    const std::string k = std::to_string(i);
    if (i % 7 == 0) s += "/// Devolve o número " + k + ".\n";
    if (i % 11 == 0) s += "/* entre itens: fun não começa aqui */\n";
    if (i == 250) s += middle;
    s += before_each;
    s += (i % 5 == 0 ? "export fun f" : "fun f") + k + "(int x) : string {\n    Cell c = Cell { v: x + " + k +
         ", name: \"ç" + k + "\" }\n    return \"${c.name}=${c.v}\"\n}\n";
  }
  return s + "fun main() {\n    println(f1(1))\n}\n";
}

constexpr size_t kPiece = size_t{4} * 1024;

TEST(ParseInPieces, GivesTheTreeOfOneParse) {
  // Longer than a piece, so that some cut falls inside what runs on.
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "fun inside() {\n}\n";
  struct Case {
    std::string before_each, middle;
  };
  const std::vector<Case> cases = {
      {"", ""},
      // Every cut separates a function from what stands before it.
      {"@inline\n", ""},
      {"/// doc\n", ""},
      // Pieces that do not end cleanly: the whole text is parsed once more.
      {"", "/* a comment that runs on\n" + lines + "*/\n"},
      {"", "auto s = \"a string that runs on\n" + lines + "\"\n"},
      {"", "fun open() {\n    int x = 1\n" + lines},
      {"", "fun broken( {\n}\n"},
  };
  for (const Case& c : cases) {
    const std::string text = large_program(c.before_each, c.middle);
    ASSERT_GT(text.size(), 12 * kPiece);
    const std::string whole = shape(parse_text(text));
    EXPECT_EQ(shape(parse_text(text, 8, kPiece)), whole) << c.before_each << c.middle.substr(0, 30);
    EXPECT_EQ(shape(parse_text(text, 3, kPiece)), whole) << c.before_each << c.middle.substr(0, 30);
  }
}

}  // namespace
}  // namespace vevez
