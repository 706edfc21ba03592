// The compiler names the runtime's functions only through the runtime table
// (RuntimeFn), so a misspelled callee does not compile: no source outside the
// table spells one of its names as a string.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ir/runtime_fns.h"

namespace vevez::ir {
namespace {

namespace fs = std::filesystem;

// "name" literals of one line of code that name a runtime function.
std::vector<std::string> runtime_literals(std::string_view line) {
  std::vector<std::string> out;
  size_t start = line.find_first_not_of(" \t");
  if (start != std::string_view::npos && line.substr(start).starts_with("//")) return out;
  for (size_t open = line.find('"'); open != std::string_view::npos;) {
    size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view text = line.substr(open + 1, close - open - 1);
    if (text.starts_with("__vesk_") && find_runtime_fn(text)) out.emplace_back(text);
    open = line.find('"', close + 1);
  }
  return out;
}

TEST(RuntimeCallees, NoSourceSpellsARuntimeName) {
  const fs::path src = fs::path(VEVEZ_SOURCE_DIR) / "src";
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path& p = entry.path();
    if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
    if (p.filename() == "runtime_fns.cpp" || p.filename() == "runtime_fns.h") continue;
    std::ifstream in(p);
    std::string line;
    for (size_t n = 1; std::getline(in, line); ++n) {
      for (const std::string& name : runtime_literals(line)) {
        found.push_back(fs::relative(p, src).string() + ":" + std::to_string(n) + ": \"" + name + "\"");
      }
    }
  }
  std::ostringstream text;
  for (const std::string& f : found) text << f << "\n";
  EXPECT_TRUE(found.empty()) << "name these through RuntimeFn:\n" << text.str();
}

TEST(RuntimeCallees, LiteralScan) {
  EXPECT_EQ(runtime_literals(R"(  push(Inst::Call{d, "__vesk_str_dup", {a}, t});)"),
            std::vector<std::string>{"__vesk_str_dup"});
  EXPECT_TRUE(runtime_literals(R"(  // the call of "__vesk_str_dup")").empty());
  EXPECT_TRUE(runtime_literals(R"(  std::string d = "__vesk_drop_" + name;)").empty());
  EXPECT_TRUE(runtime_literals(R"(  if (c == "printf") {)").empty());
}

}  // namespace
}  // namespace vevez::ir
