// Every source of the end-to-end corpus that checks clean and lowers is printed
// as LLVM IR that the verifier and the LLVM assembler accept, so no invalid IR
// reaches clang unnoticed; and its dump reads back as the same module.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ir/dump.h"
#include "ir/dump_reader.h"
#include "ir/forms.h"
#include "ir/llvm/printer.h"
#include "ir/lower/lower.h"
#include "ir/passes/auto_drop.h"
#include "ir/verify.h"
#include "opt/optimize.h"
#include "parser/front_end.h"
#include "semantic/checker.h"
#include "support/file.h"
#include "support/process.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLlvmAs = "/usr/bin/llvm-as-19";

std::string assemble_errors(const std::string& text) {
  process::Command cmd;
  cmd.argv = {kLlvmAs, "-o", "/dev/null", "-"};
  cmd.capture_stdout = true;
  cmd.capture_stderr = true;
  cmd.stdin_text = text;
  auto result = process::run(cmd);
  if (!result.ok()) return "could not start llvm-as";
  return result->status.success() ? "" : result->err;
}

// Calls f(path, module) for every corpus source that checks clean and lowers;
// returns how many there were.
template <class F>
size_t for_each_lowered_case(F&& f) {
  size_t lowered_count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VEVEZ_SOURCE_DIR) / "tests" / "cases")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".vesk") continue;
    auto text = file::read_text(entry.path().string());
    if (!text) continue;
    ParsedFile parsed = parse_text(*text);
    if (!parsed.lex_errors.empty() || !parsed.parse_errors.empty()) continue;
    CheckResult checked = check_program(parsed.program, CheckOptions{entry.path().parent_path()});
    if (!checked.errors.empty()) continue;
    ir::LowerOptions options;
    options.module_name = entry.path().stem().string();
    options.base_dir = entry.path().parent_path().string();
    auto lowered = ir::lower_program(parsed.program, checked.facts, options);
    if (!lowered) continue;
    f(entry.path(), *lowered);
    ++lowered_count;
  }
  return lowered_count;
}

TEST(CorpusIr, EveryLoweredSourcePrintsValidIr) {
  if (::access(kLlvmAs, X_OK) != 0) GTEST_SKIP() << "no llvm-as-19";
  size_t printed = for_each_lowered_case([](const fs::path& path, const ir::Module& m) {
    auto verified = ir::verify_module(m);
    EXPECT_TRUE(verified.ok()) << path << ": " << (verified.ok() ? "" : verified.error());
    ir::Module chosen = m;
    ir::choose_forms(chosen);
    const std::string llvm_text = ir::llvm::print_module(chosen, ir::llvm::PrintOptions{});
    EXPECT_EQ(assemble_errors(llvm_text), "") << path;
  });
  // The corpus holds far more programs than this; fewer means the walk broke.
  EXPECT_GT(printed, 60u);
}

// Dump, read, dump gives the same text; the detailed dump of a module whose
// forms are chosen reads back as a module that prints the same LLVM IR, so it
// holds everything the printer reads.
void expect_reads_back(const fs::path& path, const ir::Module& lowered) {
  const std::string plain = ir::dump_module(lowered);
  auto back = ir::read_module(plain);
  ASSERT_TRUE(back.ok()) << path << ": " << back.error();
  EXPECT_EQ(ir::dump_module(*back), plain) << path;
  ir::Module m = lowered;
  ir::choose_forms(m);
  const std::string detailed = ir::dump_module(m, ir::DumpDetail::Detailed);
  auto whole = ir::read_module(detailed);
  ASSERT_TRUE(whole.ok()) << path << ": " << whole.error();
  EXPECT_EQ(ir::dump_module(*whole, ir::DumpDetail::Detailed), detailed) << path;
  EXPECT_EQ(ir::llvm::print_module(*whole, ir::llvm::PrintOptions{}),
            ir::llvm::print_module(m, ir::llvm::PrintOptions{}))
      << path;
}

// As lowered, and as the passes leave it (releases, phis and the other forms
// only they make).
TEST(CorpusIr, EveryLoweredModuleReadsBackFromItsDump) {
  size_t read = for_each_lowered_case([](const fs::path& path, const ir::Module& lowered) {
    expect_reads_back(path, lowered);
    ir::Module m = lowered;
    ASSERT_TRUE(ir::passes::auto_drop(m).ok()) << path;
    ASSERT_TRUE(opt::optimize_module(m, 2).ok()) << path;
    expect_reads_back(path, m);
  });
  EXPECT_GT(read, 60u);
}

}  // namespace
}  // namespace vevez
