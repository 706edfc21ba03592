#pragma once
// Parsing vesk source with the real front end and lowering it.

#include <string>
#include <string_view>

#include <vector>

#include "ir/lower/lower.h"
#include "ir/module.h"

namespace vevez::ir::testing {

Result<Module, LowerError> lower_source(std::string_view source, bool test_mode = false);
// Checks the program (imports against options.base_dir) and lowers it with
// what the check found, whether or not the check reported errors: a test may
// lower a program that only the lowering's own rules are about.
Result<Module, LowerError> check_and_lower(const Program& program, const LowerOptions& options);
// Lowers a source that must lower; a failure fails the test with its message.
Module lower_ok(std::string_view source, bool test_mode = false);

// Lowers a source that must lower into a module that must verify.
Module lower_verified(std::string_view source);
void expect_verifies(const Module& m);

// All instructions of a body, in block order.
std::vector<const Inst*> all_insts(const Body& b);
const Block* find_block(const Body& b, std::string_view label);
// The callees of a body's direct calls, in order; none for a missing function.
std::vector<std::string> callees(const Body& b);
std::vector<std::string> callees(const Module& m, const std::string& fn);
// How many direct calls of `callee` a body makes.
int count_calls(const Body& b, std::string_view callee);

// Every module carries the drop, copy and clone functions of the any-value
// record; goldens about other subjects leave those three out.
bool is_any_record_fn(const Body& b);
std::string dump_program(const Module& m);
std::vector<std::string> program_function_names(const Module& m);

}  // namespace vevez::ir::testing
