// Shared names: one text per distinct name from a parser's table, copies that
// share it, and texts that outlive the table. AddressSanitizer and
// LeakSanitizer watch the counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "parser/front_end.h"
#include "parser/name_table.h"

namespace vevez {
namespace {

TEST(Name, ReadsLikeAString) {
  const Name none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(static_cast<const std::string&>(none), std::string());
  EXPECT_EQ(Name(""), none);

  const Name total = "total";
  EXPECT_EQ(total, "total");
  EXPECT_EQ(total, std::string("total"));
  EXPECT_NE(total, "totals");
  EXPECT_EQ(total.size(), 5u);
  EXPECT_EQ(total + "_1", "total_1");
  EXPECT_EQ("my_" + total, "my_total");
  EXPECT_LT(Name("a"), Name("b"));
  const std::string& text = total;
  EXPECT_EQ(text, "total");
}

TEST(NameTable, OneTextPerDistinctNameThroughGrowth) {
  NameTable table;
  std::vector<Name> first;
  // Far more names than the first table holds, each asked for twice.
  for (int i = 0; i < 5000; ++i) first.push_back(table.intern("n" + std::to_string(i)));
  for (int i = 0; i < 5000; ++i) {
    const Name again = table.intern("n" + std::to_string(i));
    ASSERT_EQ(again, "n" + std::to_string(i));
    ASSERT_EQ(&again.str(), &first[static_cast<size_t>(i)].str()) << "a second text for n" << i;
  }
  EXPECT_NE(&table.intern("ab").str(), &table.intern("ba").str());
  // Names of a word and more, which the hash reads in pieces.
  EXPECT_EQ(table.intern("a_rather_long_name_indeed"), "a_rather_long_name_indeed");
  EXPECT_NE(&table.intern("a_rather_long_name_indeee").str(), &table.intern("a_rather_long_name_indeed").str());
  EXPECT_TRUE(table.intern("").empty());
}

TEST(NameTable, NamesOutliveTheirTable) {
  Name kept;
  {
    NameTable table;
    kept = table.intern("kept");
    Name copy = kept;
    Name moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved, kept);
  }
  EXPECT_EQ(kept, "kept");
  kept = "other";
  EXPECT_EQ(kept, "other");
}

TEST(NameTable, TreeNamesAreSharedAndSurviveCopiesAcrossThreads) {
  const ParsedFile parsed = parse_text("fun f(int total) : int {\n    return total + total\n}\n");
  ASSERT_TRUE(parsed.parse_errors.empty());
  const Program& program = parsed.program;
  const FunDecl& f = program.items.at(0).as<FunDecl>();
  const ReturnStmt& ret = f.body.stmts.at(0).as<ReturnStmt>();
  const BinaryExpr& sum = ret.value->as<BinaryExpr>();
  const Name& lhs = sum.lhs->as<IdentExpr>().name;
  EXPECT_EQ(&lhs.str(), &sum.rhs->as<IdentExpr>().name.str());
  EXPECT_EQ(&lhs.str(), &f.params.at(0).name.str());
  // Copies made at once on several threads keep the count right.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&lhs] {
      for (int i = 0; i < 10000; ++i) {
        const Name copy = lhs;
        if (copy != "total") std::abort();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const auto clone_of = std::make_unique<Expr>(clone(*sum.lhs));
  EXPECT_EQ(clone_of->as<IdentExpr>().name, "total");
}

}  // namespace
}  // namespace vevez
