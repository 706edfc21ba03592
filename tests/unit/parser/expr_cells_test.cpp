// Boxed expressions live in shared blocks; these check that every block is
// given back (LeakSanitizer reports one that is not) and that no cell is freed
// while an expression still uses it (AddressSanitizer reports the reads).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "parser/ast.h"

namespace vevez {
namespace {

Box<Expr> boxed_name(int i) { return std::make_unique<Expr>(Expr{IdentExpr{"name" + std::to_string(i)}, Span{}}); }

// More than several blocks' worth, so blocks fill, move on and empty again.
constexpr int kMany = 20000;

TEST(ExprCells, CellsAreDistinctAndKeepTheirContents) {
  std::vector<Box<Expr>> boxes;
  for (int i = 0; i < kMany; ++i) boxes.push_back(boxed_name(i));
  // Every other one freed first, the rest read afterwards: a block must stay
  // while any of its cells lives.
  for (int i = 0; i < kMany; i += 2) boxes[i].reset();
  for (int i = 1; i < kMany; i += 2) {
    ASSERT_EQ(boxes[i]->as<IdentExpr>().name, "name" + std::to_string(i));
  }
  // New cells never land on live ones.
  std::vector<Box<Expr>> more;
  for (int i = 0; i < kMany; ++i) more.push_back(boxed_name(-i));
  for (int i = 1; i < kMany; i += 2) ASSERT_EQ(boxes[i]->as<IdentExpr>().name, "name" + std::to_string(i));
  for (int i = 0; i < kMany; ++i) ASSERT_EQ(more[i]->as<IdentExpr>().name, "name" + std::to_string(-i));
}

TEST(ExprCells, TreesOutliveTheThreadThatBuiltThem) {
  std::vector<Box<Expr>> boxes;
  std::thread builder([&] {
    for (int i = 0; i < kMany; ++i) boxes.push_back(boxed_name(i));
  });
  builder.join();
  for (int i = 0; i < kMany; ++i) ASSERT_EQ(boxes[i]->as<IdentExpr>().name, "name" + std::to_string(i));
  // Freed from another thread than the one that carved them.
  std::thread dropper([&] { boxes.clear(); });
  dropper.join();
  EXPECT_TRUE(boxes.empty());
}

TEST(ExprCells, NestedChainsFreeWholly) {
  Box<Expr> chain = boxed_name(0);
  for (int i = 1; i < kMany; ++i) {
    chain = std::make_unique<Expr>(Expr{BinaryExpr{std::move(chain), boxed_name(i), BinOp::Add}, Span{}});
  }
  EXPECT_EQ(chain->kind(), ExprKind::Binary);
  chain.reset();
}

}  // namespace
}  // namespace vevez
