// The compact parts of written types and the per-size tree cells behind the
// boxed statements and items. AddressSanitizer and LeakSanitizer watch the
// copies, moves and frees here.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "parser/ast.h"

namespace vevez {
namespace {

TypeExpr named(std::string name) { return TypeExpr{TypeExprKind::Named, Span{1, 2}, 0, std::move(name), {}}; }

TypeExpr array_of(TypeExpr inner) {
  std::vector<TypeExpr> args;
  args.push_back(std::move(inner));
  return TypeExpr{TypeExprKind::Array, Span{}, 0, {}, std::move(args)};
}

TEST(TypeParts, NamesReadLikeStrings) {
  TypeExpr keyword{TypeExprKind::I32, Span{}, 0, {}, {}};
  EXPECT_TRUE(keyword.name.empty());
  EXPECT_EQ(keyword.name, "");
  EXPECT_EQ(static_cast<const std::string&>(keyword.name), std::string());

  TypeExpr point = named("Point");
  EXPECT_EQ(point.name, "Point");
  EXPECT_EQ(point.name, std::string("Point"));
  EXPECT_EQ(point.name.size(), 5u);
  EXPECT_EQ(point.name + "<T>", "Point<T>");
  const std::string& as_string = point.name;
  EXPECT_EQ(as_string, "Point");

  // A name past the short-string length, assigned over another.
  point.name = std::string(40, 'n');
  EXPECT_EQ(point.name, std::string(40, 'n'));
  point.name = "";
  EXPECT_TRUE(point.name.empty());
}

TEST(TypeParts, CopiesAreDeepAndMovesLeaveEmpties) {
  std::vector<TypeExpr> pair;
  pair.push_back(named("Key"));
  pair.push_back(array_of(named(std::string(30, 'v'))));
  TypeExpr map{TypeExprKind::Map, Span{0, 9}, 0, {}, std::move(pair)};
  ASSERT_EQ(map.args.size(), 2u);

  TypeExpr copy = map;
  map.args[0].name = "Changed";
  EXPECT_EQ(copy.map_key().name, "Key");
  EXPECT_EQ(copy.map_value().inner().name, std::string(30, 'v'));
  EXPECT_EQ(map.map_key().name, "Changed");

  TypeExpr moved = std::move(copy);
  EXPECT_EQ(moved.map_key().name, "Key");
  EXPECT_TRUE(copy.args.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(copy.name.empty());  // NOLINT(bugprone-use-after-move)

  copy = moved;  // assigned back over a moved-from one
  EXPECT_EQ(copy.args.size(), 2u);
  const TypeExpr& same = copy;
  copy = same;  // and over itself
  EXPECT_EQ(copy.map_value().inner().name, std::string(30, 'v'));

  // A function type's parameters are all its inner types but the last.
  std::vector<TypeExpr> fun_args;
  for (int i = 0; i < 3; ++i) fun_args.push_back(named("P" + std::to_string(i)));
  fun_args.push_back(TypeExpr{TypeExprKind::Bool, Span{}, 0, {}, {}});
  TypeExpr fun{TypeExprKind::Fun, Span{}, 0, {}, std::move(fun_args)};
  ASSERT_EQ(fun.fun_params().size(), 3u);
  EXPECT_EQ(fun.fun_params()[2].name, "P2");
  EXPECT_EQ(fun.fun_ret().kind, TypeExprKind::Bool);
}

// Cells of every size a node takes, and one past the largest that falls back
// to an ordinary allocation; half are freed early, the rest read after.
TEST(TreeCells, EverySizeKeepsItsContents) {
  constexpr int kMany = 4000;
  const std::vector<size_t> sizes = {8, 24, 48, 136, 280, kTreeCellMaxBytes, kTreeCellMaxBytes + 88};
  struct Cell {
    unsigned char* at;
    size_t size;
    unsigned char mark;
  };
  std::vector<Cell> cells;
  for (int i = 0; i < kMany; ++i) {
    size_t size = sizes[static_cast<size_t>(i) % sizes.size()];
    auto* at = static_cast<unsigned char*>(tree_cell_new(size));
    unsigned char mark = static_cast<unsigned char>(i);
    for (size_t b = 0; b < size; ++b) at[b] = mark;
    cells.push_back(Cell{at, size, mark});
  }
  for (size_t i = 0; i < cells.size(); i += 2) tree_cell_delete(cells[i].at, cells[i].size);
  for (size_t i = 1; i < cells.size(); i += 2) {
    for (size_t b = 0; b < cells[i].size; ++b) ASSERT_EQ(cells[i].at[b], cells[i].mark);
    tree_cell_delete(cells[i].at, cells[i].size);
  }
}

TEST(TreeCells, BoxedStatementsAndItemsReadAsBefore) {
  std::vector<Stmt> stmts;
  for (int i = 0; i < 1000; ++i) {
    stmts.push_back(Stmt{VarDeclStmt{named("T"), "v" + std::to_string(i), Expr{IntLitExpr{i}, Span{}}}, Span{}});
    stmts.push_back(Stmt{BreakStmt{}, Span{}});
  }
  EXPECT_EQ(stmts[10].as<VarDeclStmt>().name, "v5");
  EXPECT_EQ(stmts[10].as<VarDeclStmt>().init->as<IntLitExpr>().value, 5);
  EXPECT_EQ(stmts[11].kind(), StmtKind::Break);

  Item item{{}, FunDecl{}, Span{}};
  item.data.as<FunDecl>().name = "main";
  Item moved = std::move(item);
  EXPECT_EQ(moved.as<FunDecl>().name, "main");
  EXPECT_TRUE(moved.as<FunDecl>().params.empty());
}

}  // namespace
}  // namespace vevez
