// libFuzzer entry: the front end on arbitrary bytes must never crash, hang or
// trip a sanitizer. Lexes, parses whatever tokens came out and checks whatever
// tree came out, errors or not, as the checker's import loader does with the
// modules a program imports. No directory is given, so no import is loaded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "semantic/checker.h"

namespace {

// Walks the tree through the deep copies, so every node is visited and its
// children must be sound.
void touch(const vevez::Program& program) {
  for (const vevez::Item& item : program.items) {
    if (const auto* f = item.get_if<vevez::FunDecl>()) {
      vevez::StmtBlock copy = vevez::clone(f->body);
      (void)copy;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vevez::LexOutput out = vevez::lex(text);
  for (const auto& t : out.tokens) (void)t.kind.debug_text();
  for (const auto& e : out.errors) (void)e.format_with_code();
  vevez::Program program = vevez::Parser(std::move(out.tokens)).parse_program();
  for (const auto& e : program.errors) (void)e.format_with_code();
  touch(program);
  vevez::CheckResult checked = vevez::check_program(program, vevez::CheckOptions{});
  for (const auto& e : checked.errors) (void)e.format_with_code();
  return 0;
}
