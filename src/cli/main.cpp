// The driver's entry. Only lexing is wired up so far: `vevez check <file>`
// reports lexical errors.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "lexer/lexer.h"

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
  return out.errors.empty() ? 0 : 1;
}
