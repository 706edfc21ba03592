/*
 * Takes a test source through lexer, parser, checker and lowering, and gives tests ways to look at
 * the module that comes out. lower_source parses and hands the program to check_and_lower, which
 * passes the checker's facts on to the lowering; lower_ok adds a failure report and lower_verified
 * the verifier. The lookup helpers return pointers into the module they are given, so it must stay
 * alive and unchanged while they are used.
 */
#include "lower_fixture.h"

#include <gtest/gtest.h>

#include "ir/dump.h"
#include "ir/types.h"
#include "ir/verify.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "semantic/checker.h"

namespace vevez::ir::testing {

Result<Module, LowerError> lower_source(std::string_view source, bool test_mode) {
  LexOutput lexed = Lexer(source).tokenize();
  Program program = Parser(std::move(lexed.tokens)).parse_program();
  // Only the tokens were moved out, so the errors can still be read. Errors fail the test but do
  // not stop the lowering.
  EXPECT_TRUE(lexed.errors.empty());
  EXPECT_TRUE(program.errors.empty()) << "parse errors in test source";
  LowerOptions options;
  options.module_name = "test";
  options.test_mode = test_mode;
  return check_and_lower(program, options);
}

Result<Module, LowerError> check_and_lower(const Program& program, const LowerOptions& options) {
  CheckResult checked = check_program(program, CheckOptions{std::filesystem::path(options.base_dir)});
  return lower_program(program, checked.facts, options);
}

Module lower_ok(std::string_view source, bool test_mode) {
  auto r = lower_source(source, test_mode);
  if (!r.ok()) {
    ADD_FAILURE() << "lowering failed: " << r.error().message;
    // The reported failure does not end the test, so the caller still gets a module, one named
    // "failed".
    return Module("failed");
  }
  return std::move(r).value();
}

Module lower_verified(std::string_view source) {
  Module m = lower_ok(source);
  expect_verifies(m);
  return m;
}

void expect_verifies(const Module& m) {
  auto verified = verify_module(m);
  EXPECT_TRUE(verified.ok()) << (verified.ok() ? "" : verified.error());
}

// Lists the instructions block by block as the blocks are stored, which is not always the order in
// which they run.
std::vector<const Inst*> all_insts(const Body& b) {
  std::vector<const Inst*> out;
  for (const Block& blk : b.blocks) {
    for (const Inst& i : blk.insts) out.push_back(&i);
  }
  return out;
}

const Block* find_block(const Body& b, std::string_view label) {
  for (const Block& blk : b.blocks) {
    if (blk.label == label) return &blk;
  }
  return nullptr;
}

std::vector<std::string> callees(const Body& b) {
  std::vector<std::string> out;
  for (const Inst* i : all_insts(b)) {
    if (const auto* c = i->get_if<Inst::Call>()) out.push_back(c->callee);
  }
  return out;
}

std::vector<std::string> callees(const Module& m, const std::string& fn) {
  const Body* b = m.find_function(fn);
  // A missing function and one that makes no calls give the same empty list.
  return b ? callees(*b) : std::vector<std::string>{};
}

bool is_any_record_fn(const Body& b) {
  const std::string any(kAny);
  return b.name == drop_fn_name(any) || b.name == "__vesk_copy_" + any || b.name == "__vesk_clone_" + any;
}

std::string dump_program(const Module& m) {
  // Works on a copy, so the caller's module keeps its any-record functions.
  Module copy = m;
  std::erase_if(copy.functions, is_any_record_fn);
  return dump_module(copy);
}

std::vector<std::string> program_function_names(const Module& m) {
  std::vector<std::string> out;
  for (const Body& b : m.functions) {
    if (!is_any_record_fn(b)) out.push_back(b.name);
  }
  return out;
}

int count_calls(const Body& b, std::string_view callee) {
  int n = 0;
  for (const Inst* i : all_insts(b)) {
    if (const auto* c = i->get_if<Inst::Call>(); c && c->callee == callee) ++n;
  }
  return n;
}

}  // namespace vevez::ir::testing
