// The driver's entry. Only the front end is wired up so far: `vevez check <file>`
// reports lexical errors, or else parse errors.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "lexer/lexer.h"
#include "parser/parser.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--version" || std::string(argv[1]) == "-V")) {
    std::cout << "vevez 0.2.0\n";
    return 0;
  }
  if (argc != 3 || std::string(argv[1]) != "check") {
    std::cerr << "usage: vevez check <file.vesk>\n";
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "error: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  vevez::LexOutput out = vevez::lex(text.str());
  for (const auto& e : out.errors) std::cerr << "error[" << e.code() << "]: " << e.message() << "\n";
  if (!out.errors.empty()) return 1;
  vevez::Program program = vevez::Parser(std::move(out.tokens)).parse_program();
  for (const auto& e : program.errors) std::cerr << "error[" << e.code() << "]: " << e.message() << "\n";
  return program.errors.empty() ? 0 : 1;
}
