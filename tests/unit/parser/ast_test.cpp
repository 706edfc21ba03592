/*
 * Builds syntax nodes by hand, without lexer or parser, and checks that the kind follows the
 * stored record, that children move along with their owner and that a very long chain can be
 * destroyed. It also pins the exact text given for kinds, operators and parse errors.
 */
#include "parser/ast.h"

#include <gtest/gtest.h>

namespace vevez {
namespace {

Expr ident(std::string name, Span span = {}) { return Expr{IdentExpr{std::move(name)}, span}; }
// Moves the expression into a fresh node, so the returned box is its sole owner and a named
// argument has to be passed with std::move.
Box<Expr> boxed(Expr e) { return std::make_unique<Expr>(std::move(e)); }

TEST(SyntaxTree, KindIsTheRecordsPosition) {
  Expr lit{IntLitExpr{42}, Span{0, 2}};
  EXPECT_EQ(lit.kind(), ExprKind::IntLit);
  EXPECT_EQ(lit.as<IntLitExpr>().value, 42);
  // A mismatch gives null, so a node can be probed without looking at kind() first.
  EXPECT_EQ(lit.get_if<IdentExpr>(), nullptr);

  Expr bin{BinaryExpr{boxed(ident("a")), boxed(ident("b")), BinOp::Add}, Span{0, 5}};
  EXPECT_EQ(bin.kind(), ExprKind::Binary);
  EXPECT_EQ(bin.as<BinaryExpr>().rhs->as<IdentExpr>().name, "b");

  // Boxed records read the same way as inline ones.
  Expr path{EnumPathExpr{"Color", "Red"}, Span{}};
  EXPECT_EQ(path.kind(), ExprKind::EnumPath);
  EXPECT_EQ(path.as<EnumPathExpr>().variant, "Red");
  Expr cast{CastExpr{boxed(ident("x")), TypeExpr{TypeExprKind::I64, Span{}, 0, {}, {}}}, Span{}};
  EXPECT_EQ(cast.kind(), ExprKind::Cast);
  EXPECT_EQ(cast.as<CastExpr>().ty.kind, TypeExprKind::I64);
  // visit must hand over the CastExpr itself. If it passed the box around it, the size would be
  // that of the box.
  EXPECT_EQ(cast.data.visit([](const auto& r) { return sizeof(r); }), sizeof(CastExpr));
}

// Far longer than the parser accepts, and of every kind of link: destroyed one
// frame at a time it would need tens of megabytes of stack.
TEST(SyntaxTree, AChainOfAnyLengthIsDestroyedWithoutARecursionPerLink) {
  constexpr int kLinks = 200000;
  Expr e = ident("a");
  for (int i = 0; i < kLinks; ++i) {
    // Each case moves the chain built so far into a child of a new node and assigns that node back
    // to e, so the chain grows by one link per turn and is not copied.
    switch (i % 6) {
      case 0: e = Expr{BinaryExpr{boxed(std::move(e)), boxed(ident("b")), BinOp::Add}, Span{}}; break;
      case 1: e = Expr{FieldExpr{boxed(std::move(e)), "f"}, Span{}}; break;
      case 2: e = Expr{IndexExpr{boxed(std::move(e)), boxed(Expr{IntLitExpr{0}, Span{}})}, Span{}}; break;
      case 3: e = Expr{CallExpr{boxed(std::move(e)), {}}, Span{}}; break;
      case 4: e = Expr{CastExpr{boxed(std::move(e)), TypeExpr{TypeExprKind::I64, Span{}, 0, {}, {}}}, Span{}}; break;
      default: e = Expr{UnaryExpr{UnaryOp::Neg, boxed(std::move(e))}, Span{}}; break;
    }
  }
  // The last turn is i = 199999, and 199999 % 6 is 1, the Field case.
  EXPECT_EQ(e.kind(), ExprKind::Field);
  e = ident("done");  // the whole chain goes here
  EXPECT_EQ(e.as<IdentExpr>().name, "done");
}

TEST(SyntaxTree, NodesMoveAndOwnTheirChildren) {
  LambdaExpr lam;
  lam.params.push_back(LambdaParam{"x", std::nullopt});
  lam.body.stmts.push_back(Stmt{ReturnStmt{ident("x")}, Span{}});
  Expr e{std::move(lam), Span{1, 2}};
  Expr moved = std::move(e);
  ASSERT_EQ(moved.kind(), ExprKind::Lambda);
  // Read through moved, because e has given up its contents.
  const auto& body = moved.as<LambdaExpr>().body;
  ASSERT_EQ(body.stmts.size(), 1u);
  EXPECT_EQ(body.stmts[0].kind(), StmtKind::Return);

  std::vector<MatchArm> arms;
  arms.push_back(MatchArm{Pattern{VariantPattern{"Some", "v"}}, nullptr, boxed(ident("v"))});
  Stmt m{MatchStmt{ident("o"), std::move(arms)}, Span{}};
  EXPECT_EQ(m.as<MatchStmt>().arms[0].pattern.kind(), PatternKind::Variant);

  // The docs and the span sit on the outer Item; the exported declaration inside is a bare
  // ItemData holding the LinkDecl.
  Item item{{"doc"}, ExportDecl{std::make_unique<ItemData>(LinkDecl{"m.o"})}, Span{}};
  EXPECT_EQ(item.kind(), ItemKind::Export);
  EXPECT_EQ(item.as<ExportDecl>().item->as<LinkDecl>().path, "m.o");
}

TEST(SyntaxTree, KindNamesFollowTheOrder) {
  // A name table shifted by one entry against its enum would give a neighbour's name here.
  EXPECT_EQ(kind_name(ExprKind::EnumPath), "EnumPath");
  EXPECT_EQ(kind_name(StmtKind::Block), "Block");
  EXPECT_EQ(kind_name(TypeExprKind::Auto), "Auto");
  EXPECT_EQ(kind_name(ItemKind::Impl), "Impl");
  EXPECT_EQ(kind_name(PatternKind::Typed), "Typed");
  EXPECT_EQ(op_text(BinOp::RangeInclusive), "..=");
  EXPECT_EQ(op_text(AssignOp::PowSet), "**=");
}

TEST(ParseError, CodesAndMessages) {
  // The expected text is passed first and the found token second, while the message prints them
  // the other way round. The span does not show up in the message.
  ParseError e = ParseError::unexpected(")", TokenKind::ident("x"), Span{3, 4});
  EXPECT_EQ(e.format_with_code(), "E0101: unexpected token Ident(\"x\"), expected )");
  EXPECT_EQ(ParseError::of_kind(ParseErrorKind::UnexpectedEof, {}).format_with_code(), "E0102: unexpected end of file");
  EXPECT_EQ(ParseError::of_kind(ParseErrorKind::InvalidType, {}).format_with_code(), "E0103: invalid type");
  EXPECT_EQ(ParseError::of_kind(ParseErrorKind::InvalidExpression, {}).format_with_code(), "E0104: invalid expression");
}

}  // namespace
}  // namespace vevez
