/*
 * Checks the typing rules of operators, assignments, type tests, casts and raw memory expressions.
 * binary_result_type is called directly with operand types, while the rest goes through check_expr
 * on hand-built trees. The table-driven tests make a fresh CheckContext for each row, so one row's
 * errors cannot leak into the next; elsewhere errors pile up across calls and the expected list
 * follows their order. Locals are declared first, with const or flux flags where the rules for
 * assignment depend on them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check_fixture.h"
#include "semantic/check_internal.h"

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One row of the table: operand types in, result type and messages out. An empty `errors` demands
// silence; it does not mean that errors go unchecked.
struct BinaryCase {
  BinOp op;
  Type lhs;
  Type rhs;
  Type result;
  std::vector<std::string> errors;
};

TEST(BinaryResultType, Table) {
  const Type i = Type::Int, l = Type::Long, d = Type::Double, f = Type::Float, s = Type::String, b = Type::Bool,
             u = Type::Unknown, a = Type::Any;
  // Arithmetic holds a bad operand against int, one message for each. In s * s both sides are
  // strings, so this message is expected twice, while s + s joins text and passes.
  const std::string not_int_s = "E0210: type mismatch: expected `int`, found `string`";
  const BinaryCase cases[] = {
      {BinOp::Add, i, d, d, {}},
      {BinOp::Add, f, f, d, {}},
      // Integers of different widths take the left operand's type.
      {BinOp::Add, l, i, l, {}},
      {BinOp::Sub, i, l, i, {}},
      {BinOp::Add, s, s, s, {}},
      {BinOp::Add, s, i, u, {not_int_s}},
      {BinOp::Add, i, s, u, {not_int_s}},
      {BinOp::Mul, s, s, u, {not_int_s, not_int_s}},
      // <unknown> and any are not numeric; an operand reported gives <unknown>.
      {BinOp::Add, u, i, u, {"E0210: type mismatch: expected `int`, found `<unknown>`"}},
      {BinOp::Pow, a, i, u, {"E0210: type mismatch: expected `int`, found `any`"}},
      {BinOp::Eq, s, Type::named("P"), b, {}},
      {BinOp::Ge, u, a, b, {}},
      {BinOp::And, u, b, b, {}},
      {BinOp::Or,
       i,
       s,
       b,
       {"E0210: type mismatch: expected `bool`, found `int`", "E0210: type mismatch: expected `bool`, found `string`"}},
      // The right operand of a bitwise operator is not checked.
      {BinOp::BitAnd, i, s, i, {}},
      {BinOp::Shl, d, i, u, {"E0210: type mismatch: expected `int`, found `double`"}},
      {BinOp::Range, i, i, i, {}},
      {BinOp::RangeInclusive, l, d, i, {"E0210: type mismatch: expected `int`, found `double`"}},
      {BinOp::Range, d, i, i, {"E0210: type mismatch: expected `int`, found `double`"}},
      // `??`: the right side only when it is strictly wider.
      {BinOp::Coalesce, Type::optional(i), d, d, {}},
      {BinOp::Coalesce, d, i, d, {}},
      {BinOp::Coalesce, i, l, i, {}},
      {BinOp::Coalesce, Type::optional(s), u, s, {}},
  };
  for (const BinaryCase& c : cases) {
    CheckContext ctx;
    // With operands built from bare types, an <unknown> one is reported by arithmetic. An
    // <unknown> that comes from a failed expression is not, as FailedOperandsReportedOnce shows.
    Type result = binary_result_type(ctx, c.op, {c.lhs}, {c.rhs}, sp(2, 9));
    // The loop reports the same source line for every row, so the operator and operand types are
    // printed to tell which row failed.
    EXPECT_EQ(result, c.result) << op_text(c.op) << " " << c.lhs.display() << ", " << c.rhs.display();
    EXPECT_EQ(messages(ctx), c.errors) << op_text(c.op) << " " << c.lhs.display() << ", " << c.rhs.display();
    // Errors about either operand carry the span of the whole operation.
    for (const SemanticError& e : ctx.errors) EXPECT_EQ(e.span, sp(2, 9));
  }
}

TEST(CheckOperators, BinaryChecksLeftThenRight) {
  CheckContext ctx;
  // Neither name is declared. Getting both errors shows that a failure on the left does not stop
  // the right side from being checked, and that the addition adds no third.
  Type t = check_expr(ctx, binary(BinOp::Add, ident("a"), ident("b")));
  EXPECT_EQ(t, Type(Type::Unknown));
  EXPECT_THAT(messages(ctx), ElementsAre("E0201: cannot find variable `a` in this scope",
                                         "E0201: cannot find variable `b` in this scope"));
}

// What failed was reported where it failed: the operators around it add
// nothing, however deep, and text joined to it stays text.
TEST(CheckOperators, FailedOperandsReportedOnce) {
  struct Case {
    Expr expr;
    Type result;
  };
  // In (a + 1) * 3 the lookup of `a` gives the only error, and both operators pass the failure on.
  // In "s" * 2 + 1 the multiplication reports the string and the addition stays quiet.
  Case cases[] = {
      {binary(BinOp::Mul, binary(BinOp::Add, ident("a"), int_lit(1)), int_lit(3)), Type::Unknown},
      {binary(BinOp::Add, int_lit(1), ident("a")), Type::Unknown},
      {binary(BinOp::Add, str_lit("x"), ident("a")), Type::String},
      {binary(BinOp::Shl, ident("a"), int_lit(1)), Type::Unknown},
      {unary(UnaryOp::Neg, binary(BinOp::Sub, ident("a"), int_lit(1))), Type::Unknown},
      {assign(ident("a"), int_lit(1), AssignOp::AddSet), Type::Unknown},
      // An operator's own report makes its result fail too.
      {binary(BinOp::Add, binary(BinOp::Mul, str_lit("s"), int_lit(2)), int_lit(1)), Type::Unknown},
      {binary(BinOp::Sub, unary(UnaryOp::BitNot, bool_lit(true)), int_lit(1)), Type::Unknown},
  };
  for (Case& c : cases) {
    CheckContext ctx;
    EXPECT_EQ(check_expr(ctx, c.expr).display(), c.result.display());
    // A wrong count ends the whole test at this row, so the messages are printed to show what was
    // reported instead.
    ASSERT_EQ(ctx.errors.size(), 1u) << testing::PrintToString(messages(ctx));
  }
}

TEST(CheckOperators, Unary) {
  CheckContext ctx;
  // Negation and `~` give <unknown> for an operand they refuse, while `!` gives bool even then.
  // Negation takes a double but `~` does not, and `!` accepts null in silence.
  EXPECT_EQ(check_expr(ctx, unary(UnaryOp::Neg, bool_lit(true))), Type(Type::Unknown));
  EXPECT_EQ(check_expr(ctx, unary(UnaryOp::BitNot, float_lit(1))), Type(Type::Unknown));
  EXPECT_EQ(check_expr(ctx, unary(UnaryOp::Not, int_lit(1))), Type(Type::Bool));
  EXPECT_EQ(check_expr(ctx, unary(UnaryOp::Neg, float_lit(1))), Type(Type::Double));
  EXPECT_EQ(check_expr(ctx, unary(UnaryOp::Not, null_lit())), Type(Type::Bool));
  EXPECT_THAT(messages(ctx), ElementsAre("E0210: type mismatch: expected `int`, found `bool`",
                                         "E0210: type mismatch: expected `int`, found `double`",
                                         "E0210: type mismatch: expected `bool`, found `int`"));
}

TEST(CheckOperators, AssignmentToConstantsAndFluxes) {
  CheckContext ctx;
  local(ctx, "k", Type::Int, /*is_const=*/true);
  local(ctx, "f", Type::Int, false, /*is_flux=*/true);
  local(ctx, "s", Type::String);

  // E0220 comes before any error of the value.
  Expr e = assign(ident("k"), ident("nope"), sp(0, 8));
  // The assignment has the target's type, int, even though the target is constant and the value
  // failed.
  EXPECT_EQ(check_expr(ctx, e), Type(Type::Int));
  check_expr(ctx, assign(ident("f"), int_lit(1)));
  check_expr(ctx, assign(ident("s"), int_lit(1)));
  // A compound form looks at the target only.
  check_expr(ctx, assign(ident("s"), str_lit("x"), AssignOp::AddSet));
  // The last two messages both concern `s`. Storing 1 is held against its type, string; the
  // compound form wants a number as target, so `s` itself is the string found, even though + would
  // join two strings.
  EXPECT_THAT(messages(ctx),
              ElementsAre("E0220: cannot assign to constant `k`", "E0201: cannot find variable `nope` in this scope",
                          "E0272: cannot assign to `f`: a flux is computed, not stored",
                          "E0210: type mismatch: expected `string`, found `int`",
                          "E0210: type mismatch: expected `int`, found `string`"));
  EXPECT_EQ(ctx.errors[0].span, sp(0, 8));
  // Assigning counts as a use of the target.
  EXPECT_TRUE(ctx.used_names.contains("s"));
}

TEST(CheckOperators, PostfixSteps) {
  CheckContext ctx;
  local(ctx, "k", Type::Int, true);
  local(ctx, "f", Type::Int, false, true);
  local(ctx, "flag", Type::Bool, true);
  local(ctx, "n", Type::Long);
  EXPECT_EQ(check_expr(ctx, post_inc(ident("n"))), Type(Type::Long));
  EXPECT_THAT(ctx.errors, IsEmpty());
  check_expr(ctx, post_inc(ident("k")));
  check_expr(ctx, post_dec(ident("f")));
  // `flag` breaks two rules at once, which fixes their order: the wrong type is reported before
  // the constness.
  check_expr(ctx, post_dec(ident("flag")));
  EXPECT_THAT(
      messages(ctx),
      ElementsAre("E0220: cannot assign to constant `k`", "E0272: cannot assign to `f`: a flux is computed, not stored",
                  "E0210: type mismatch: expected `int`, found `bool`", "E0220: cannot assign to constant `flag`"));
}

TEST(CheckOperators, TypeTests) {
  CheckContext ctx;
  local(ctx, "v", Type::Any);
  local(ctx, "n", Type::Int);
  EXPECT_EQ(check_expr(ctx, type_test(ident("v"), ty(TypeExprKind::I32))), Type(Type::Bool));
  // `is null` is a test against void.
  check_expr(ctx, type_test(ident("v"), ty(TypeExprKind::Void)));
  EXPECT_THAT(ctx.errors, IsEmpty());

  // Only a value of type any can be tested, so `n`, already an int, is refused. The other two
  // calls fail on the written type instead: neither any nor an array can be tested for, which is
  // why one message reads "expected `any`, found `any`".
  check_expr(ctx, type_test(ident("n", sp(1, 2)), ty(TypeExprKind::I32)));
  check_expr(ctx, type_test(ident("v"), ty(TypeExprKind::Any, sp(5, 8))));
  check_expr(ctx, type_test(ident("v"), wrap_ty(TypeExprKind::Array, {ty(TypeExprKind::I32)})));
  EXPECT_THAT(messages(ctx), ElementsAre("E0210: type mismatch: expected `any`, found `int`",
                                         "E0210: type mismatch: expected `any`, found `any`",
                                         "E0210: type mismatch: expected `any`, found `int[]`"));
  EXPECT_EQ(ctx.errors[0].span, sp(1, 2));  // at the value
  EXPECT_EQ(ctx.errors[1].span, sp(5, 8));  // at the written type
}

TEST(CheckOperators, Casts) {
  // `value` becomes the declared type of a local `x`, and `target` is the type written in the
  // cast.
  struct Case {
    Type value;
    TypeExpr target;
    const char* error;  // empty: silent
  };
  // Arrays are refused in both directions: int casts to any but int[] does not, and any casts to
  // string but not to int[].
  Case cases[] = {
      {Type::Double, ty(TypeExprKind::I32), ""},
      {Type::Char, ty(TypeExprKind::I32), ""},
      {Type::String, ty(TypeExprKind::I32), "E0210: type mismatch: expected `int`, found `string`"},
      {Type::Int, ty(TypeExprKind::String), "E0210: type mismatch: expected `string`, found `int`"},
      {Type::Int, ty(TypeExprKind::Any), ""},
      {Type::array(Type::Int), ty(TypeExprKind::Any), "E0210: type mismatch: expected `any`, found `int[]`"},
      {Type::Any, ty(TypeExprKind::String), ""},
      {Type::Any, wrap_ty(TypeExprKind::Array, {ty(TypeExprKind::I32)}),
       "E0210: type mismatch: expected `int[]`, found `any`"},
      {Type::Unknown, ty(TypeExprKind::String), ""},
      {Type::named("P"), ty(TypeExprKind::Auto), ""},
  };
  for (Case& c : cases) {
    CheckContext ctx;
    local(ctx, "x", c.value);
    // Resolved before c.target is moved into the cast below; afterwards the row no longer holds a
    // usable type. A refused cast must still have this type, so that code around it can go on.
    Type expected_result = resolve_type(ctx, c.target);
    Expr e = cast(ident("x"), std::move(c.target), sp(0, 6));
    EXPECT_EQ(check_expr(ctx, e), expected_result);
    std::vector<std::string> want;
    // The dereference needs a non-null pointer, which every row supplies.
    if (*c.error) want.push_back(c.error);
    EXPECT_EQ(messages(ctx), want) << c.value.display();
    for (const SemanticError& err : ctx.errors) EXPECT_EQ(err.span, sp(0, 6));
  }
}

TEST(CheckOperators, AddressOfNeedsAPlace) {
  CheckContext ctx;
  local(ctx, "x", Type::Int);
  local(ctx, "xs", Type::array(Type::Int));
  EXPECT_EQ(check_expr(ctx, address_of(ident("x"))), Type::ptr(Type::Int));
  check_expr(ctx, address_of(field(ident("x"), "f")));
  check_expr(ctx, address_of(index(ident("xs"), int_lit(0))));
  EXPECT_THAT(ctx.errors, IsEmpty());
  // A literal and a call result are not places, so each gives E0281, yet the expression still gets
  // its pointer type. `input` resolves without being declared here, so the call adds no error of
  // its own.
  EXPECT_EQ(check_expr(ctx, address_of(int_lit(1), sp(0, 2))), Type::ptr(Type::Int));
  check_expr(ctx, address_of(call(ident("input"))));
  EXPECT_THAT(codes(ctx), ElementsAre("E0281", "E0281"));
  EXPECT_EQ(ctx.errors[0].span, sp(0, 2));
}

TEST(CheckOperators, AllocNeedsUnsafeAndALongCount) {
  CheckContext ctx;
  // One expression breaks both rules: the count is a string and no unsafe block is open. The count
  // is reported first, at its own span 7-10, then the missing block at the whole span 0-11.
  Expr e = alloc(ty(TypeExprKind::U8), str_lit("n", sp(7, 10)), sp(0, 11));
  EXPECT_EQ(check_expr(ctx, e), Type::ptr(Type::Byte));
  EXPECT_THAT(messages(ctx),
              ElementsAre("E0210: type mismatch: expected `long`, found `string`",
                          "E0280: `alloc` needs an `unsafe` block: nothing here knows how many elements are "
                          "behind that pointer"));
  EXPECT_EQ(ctx.errors[0].span, sp(7, 10));
  EXPECT_EQ(ctx.errors[1].span, sp(0, 11));

  // A second context is needed because the first still holds its two errors. A depth of 1 puts the
  // check inside an unsafe block, and the int count 4 is accepted where a long is wanted.
  CheckContext inside;
  inside.unsafe_depth = 1;
  check_expr(inside, alloc(ty(TypeExprKind::I32), int_lit(4)));
  EXPECT_THAT(inside.errors, IsEmpty());
}

}  // namespace
}  // namespace vevez
