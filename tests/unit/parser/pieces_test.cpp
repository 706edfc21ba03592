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

// Well over the size below which a text is parsed in one piece: doc
// comments, annotations, non-ASCII text (positions count characters, not
// bytes), exported items and block comments between items.
std::string large_program(const std::string& middle) {
  std::string s = "struct Cell {\n    int v\n    string name\n}\n";
  for (int i = 0; i < 6000; ++i) {
    const std::string k = std::to_string(i);
    if (i % 7 == 0) s += "/// Devolve o número " + k + ".\n";
    if (i % 11 == 0) s += "/* entre itens: fun não começa aqui */\n";
    if (i == 3000) s += middle;
    s += (i % 5 == 0 ? "export fun f" : "fun f") + k + "(int x) : string {\n    Cell c = Cell { v: x + " + k +
         ", name: \"ç" + k + "\" }\n    return \"${c.name}=${c.v}\"\n}\n";
  }
  return s + "fun main() {\n    println(f1(1))\n}\n";
}

TEST(ParseInPieces, GivesTheTreeOfOneParse) {
  const std::vector<std::string> middles = {
      "",
      // Pieces that do not end cleanly: the whole text is parsed once more.
      "/* a comment that runs on\nfun inside() {\n}\n",
      "auto s = \"a string that runs on\nfun inside() {\n}\n\"\n",
      "fun broken( {\n}\n",
      "fun open() {\n    int x = 1\nfun inside() {\n}\n",
      "@inline\n",
      "/// left without its item\n",
  };
  for (const std::string& middle : middles) {
    const std::string text = large_program(middle);
    ASSERT_GT(text.size(), size_t{1024} * 1024);
    const std::string whole = shape(parse_text(text));
    EXPECT_EQ(shape(parse_text(text, 8)), whole) << middle;
    EXPECT_EQ(shape(parse_text(text, 3)), whole) << middle;
  }
}

}  // namespace
}  // namespace vevez
