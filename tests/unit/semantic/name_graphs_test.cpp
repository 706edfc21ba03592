/*
 * Checks the graph searches and syntax tree walkers that the semantic analyses are built on,
 * calling each one directly with small hand-built inputs. The search tests build a NameGraph and
 * compare the exact path returned, so edge order matters as much as reachability. The walker tests
 * build statements or expressions with the tree helpers, pass in name lists that the walkers
 * extend in place, and then inspect both the results and the state left in those lists. Cases
 * share nothing, since each test makes its own graph, context or lists.
 */
#include <gtest/gtest.h>

#include "semantic/check_internal.h"
#include "tree.h"

namespace vevez {
namespace {

using namespace tree;
using Names = std::vector<std::string>;

// Keys and successors are inserted in the order written, and the expectations below depend on that
// order because it selects which path a search finds first. A node listed with an empty list is a
// key without successors, which differs from a name that appears only as a successor.
NameGraph graph(std::initializer_list<std::pair<std::string, Names>> edges) {
  NameGraph g;
  for (const auto& [from, to] : edges) g.insert(from, to);
  return g;
}

// A found cycle names its start at both ends, so a self-loop on a gives two entries, and a to b to
// a gives three. No cycle is nullopt rather than an empty list, including when the start is not in
// the graph at all.
TEST(FindCycle, Cases) {
  struct Case {
    NameGraph g;
    const char* from;
    std::optional<Names> cycle;
  } cases[] = {
      {graph({{"a", {"b"}}, {"b", {"a"}}}), "a", Names{"a", "b", "a"}},
      {graph({{"a", {"b"}}, {"b", {"a"}}}), "b", Names{"b", "a", "b"}},
      {graph({{"a", {"a"}}}), "a", Names{"a", "a"}},
      {graph({{"a", {"b"}}}), "b", std::nullopt},
      {graph({{"a", {}}}), "a", std::nullopt},
      {graph({}), "a", std::nullopt},
      // A cycle that avoids the start is not found from it.
      {graph({{"a", {"b", "c"}}, {"b", {"c"}}, {"c", {"b"}}}), "a", std::nullopt},
      // A successor that is not a key is a leaf, passed over.
      {graph({{"a", {"x", "b"}}, {"b", {"a"}}}), "a", Names{"a", "b", "a"}},
      // Dead ends are left out of the path.
      {graph({{"a", {"d", "b"}}, {"d", {"e"}}, {"e", {}}, {"b", {"c"}}, {"c", {"a"}}}), "a", Names{"a", "b", "c", "a"}},
      // List order decides which cycle is found.
      {graph({{"a", {"c", "b"}}, {"b", {"a"}}, {"c", {"a"}}}), "a", Names{"a", "c", "a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_cycle(c.g, c.from), c.cycle) << c.from;
}

TEST(FindPath, TargetMayBeVisitedAlready) {
  NameGraph g = graph({{"a", {"b"}}, {"b", {"t"}}});
  Names path;
  // The target is marked as visited before the search begins. Reaching t must therefore be tested
  // before visited nodes are skipped; with the checks the other way round, the edge from b to t
  // would be ignored and the search would fail. A cycle search needs the same property, as its
  // target is also its start.
  OrderedSet visited{"t"};
  EXPECT_TRUE(find_path(g, "a", "t", path, visited));
  // The path leaves out the node the search started from and ends with the target.
  EXPECT_EQ(path, (Names{"b", "t"}));
}

TEST(FindPath, LongChainsDoNotExhaustTheStack) {
  NameGraph g;
  const int n = 20000;  // a recursive search this deep would risk the stack under the sanitizers
  // The modulo closes the ring: node 19999 points back to v0, so the only cycle passes through
  // every node.
  for (int i = 0; i < n; ++i) g.insert("v" + std::to_string(i), Names{"v" + std::to_string((i + 1) % n)});
  auto cycle = find_cycle(g, "v0");
  ASSERT_TRUE(cycle);
  // Each of the 20000 nodes appears once and v0 appears again at the end, giving 20001 entries.
  EXPECT_EQ(cycle->size(), static_cast<size_t>(n + 1));
  EXPECT_EQ(cycle->back(), "v0");
}

TEST(RecordLocalDeclaration, SkipsSelfAndUnderscoresKeepsLatestSpan) {
  CheckContext ctx;
  record_local_declaration(ctx, "_tmp", Span{1, 2});
  record_local_declaration(ctx, "self", Span{1, 2});
  EXPECT_TRUE(ctx.declared_locals.empty());
  record_local_declaration(ctx, "x", Span{1, 2});
  record_local_declaration(ctx, "y", Span{3, 4});
  // Declaring x again replaces its span in place: the size stays at two, and x stays ahead of y
  // instead of moving to the end.
  record_local_declaration(ctx, "x", Span{5, 6});
  ASSERT_EQ(ctx.declared_locals.size(), 2u);
  EXPECT_EQ(*ctx.declared_locals.find("x"), (Span{5, 6}));
  EXPECT_EQ(ctx.declared_locals.begin()->first, "x") << "declaration order is kept";
}

// The root is found by peeling off field and index layers until a plain name is left, so
// s.items[0] gives s. A call or a literal at the bottom has no variable to name, and the result is
// nullopt.
TEST(AssignmentRootName, Targets) {
  EXPECT_EQ(assignment_root_name(ident("x")), "x");
  EXPECT_EQ(assignment_root_name(field(ident("p"), "x")), "p");
  EXPECT_EQ(assignment_root_name(index(field(ident("s"), "items"), int_lit(0))), "s");
  EXPECT_EQ(assignment_root_name(field(call(ident("f")), "x")), std::nullopt);
  EXPECT_EQ(assignment_root_name(int_lit(1)), std::nullopt);
}

TEST(CollectOuterWrites, ListsWritesOfOuterNames) {
  // total = 1; p.x = 2; xs[0] += 3; f().y = 4; int local; local = 5
  auto body =
      stmts(expr_stmt(assign(ident("total"), int_lit(1), Span{1, 2})),
            expr_stmt(assign(field(ident("p"), "x"), int_lit(2), Span{3, 4})),
            expr_stmt(assign(index(ident("xs"), int_lit(0)), int_lit(3), AssignOp::AddSet, Span{5, 6})),
            expr_stmt(assign(field(call(ident("f")), "y"), int_lit(4))), var(ty(TypeExprKind::I32), "local"),
            expr_stmt(assign(ident("local"), int_lit(5))), expr_stmt(assign(ident("total"), int_lit(6), Span{7, 8})));
  // The list is both input and output: names already in it count as local, and declarations met at
  // the top level of the body are appended.
  Names declared{"i"};
  std::vector<OuterWrite> writes;
  collect_outer_writes(body, declared, writes);
  // Seven statements leave four writes: f().y has no root name, the declaration writes nothing
  // that counts, and local is already declared when it is assigned.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].name, "total");
  EXPECT_EQ(writes[0].span, (Span{1, 2}));
  EXPECT_EQ(writes[1].name, "p");
  EXPECT_EQ(writes[2].name, "xs");
  EXPECT_EQ(writes[3].name, "total") << "a name written twice is listed twice";
  EXPECT_EQ(declared, (Names{"i", "local"}));
}

TEST(CollectOuterWrites, NestedStatements) {
  // for (int y in ys) { int z; z = 1; y = 2 }  z = 3; y = 4
  auto body = stmts(
      for_in(ty(TypeExprKind::I32), "y", ident("ys"),
             block(var(ty(TypeExprKind::I32), "z"), expr_stmt(assign(ident("z"), int_lit(1))),
                   expr_stmt(assign(ident("y"), int_lit(2))))),
      expr_stmt(assign(ident("z"), int_lit(3))), expr_stmt(assign(ident("y"), int_lit(4))),
      if_stmt(ident("c"), block(var(ty(TypeExprKind::I32), "w")), block(expr_stmt(assign(ident("e"), int_lit(0))))),
      expr_stmt(assign(ident("w"), int_lit(5))), unsafe(block(expr_stmt(assign(ident("u"), int_lit(6))))),
      while_stmt(ident("c"), block(expr_stmt(assign(ident("v"), int_lit(7))))));
  // Starting with no declared names means a write is left out only if a declaration inside the
  // body covers it. The writes to z and y inside the loop are covered, while those after it are
  // not.
  Names declared;
  std::vector<OuterWrite> writes;
  collect_outer_writes(body, declared, writes);
  Names names;
  for (const OuterWrite& w : writes) names.push_back(w.name);
  // What the loop and the if declare is gone after them, as their scopes are.
  EXPECT_EQ(names, (Names{"z", "y", "e", "w", "u", "v"}));
}

// A write in a parallel-for body races wherever it stands: every statement
// kind that holds statements (or a match arm's expression) is entered.
TEST(CollectOuterWrites, EveryNestingStatementIsEntered) {
  // Each block writes a name unique to its statement kind, so a kind that is not entered shows up
  // as one missing name in the final comparison.
  auto write = [](const char* name) { return block(expr_stmt(assign(ident(name), int_lit(1)))); };
  std::vector<MatchArm> arms;
  arms.push_back(arm(wildcard(), assign(ident("in_match"), int_lit(1))));
  arms.push_back(arm(name_pat("bound"), assign(ident("bound"), int_lit(1))));
  auto body =
      stmts(match_stmt(ident("k"), std::move(arms)),
            try_stmt(write("in_try"),
                     block(expr_stmt(assign(ident("e"), int_lit(1))), expr_stmt(assign(ident("in_catch"), int_lit(1)))),
                     write("in_finally")),
            c_for(var(ty(TypeExprKind::I32), "i"), ident("c"), assign(ident("i"), int_lit(2)), write("in_cfor")),
            do_while(write("in_do"), ident("c")), watch({}, write("in_watch")), unsafe(write("in_unsafe")),
            batch(write("in_batch")), cleanup(write("in_cleanup")), plain_block(write("in_block")),
            expr_stmt(assign(ident("i"), int_lit(3))));
  Names declared;
  std::vector<OuterWrite> writes;
  collect_outer_writes(body, declared, writes);
  Names names;
  for (const OuterWrite& w : writes) names.push_back(w.name);
  // Pattern and catch bindings and the C-style loop's variable are local to their statement.
  EXPECT_EQ(names, (Names{"in_match", "in_try", "in_catch", "in_finally", "in_cfor", "in_do", "in_watch", "in_unsafe",
                          "in_batch", "in_cleanup", "in_block", "i"}));
  // Every scope opened during the walk must take its own names off again. The last write to i is
  // listed for the same reason: the loop variable of that name is gone by then.
  EXPECT_TRUE(declared.empty());
}

TEST(CollectExprNames, Cases) {
  // Each call starts from an empty list, so the result shows first-seen order without duplicates:
  // a + b * a gives a, b.
  auto names_of = [](const Expr& e) {
    Names out;
    collect_expr_names(e, out);
    return out;
  };
  EXPECT_EQ(names_of(binary(BinOp::Add, ident("a"), binary(BinOp::Mul, ident("b"), ident("a")))), (Names{"a", "b"}));
  // The callee names f and g are left out, while arguments are followed into nested calls.
  EXPECT_EQ(names_of(call(ident("f"), exprs(ident("x"), call(ident("g"), exprs(ident("y")))))), (Names{"x", "y"}));
  EXPECT_EQ(names_of(field(field(ident("p"), "q"), "r")), (Names{"p"}));
  EXPECT_EQ(names_of(index(ident("m"), ident("k"))), (Names{"m", "k"}));
  // An assignment used as an expression contributes neither its target nor its value, and the
  // increment below is treated the same way.
  EXPECT_EQ(names_of(assign(ident("x"), ident("y"))), Names{});
  // A callee that is not a name is entered.
  EXPECT_EQ(names_of(call(field(ident("obj"), "run"), exprs(ident("z")))), (Names{"obj", "z"}));

  InterpExpr interp;
  // Literal text segments add nothing; only the boxed expression segment is walked.
  interp.parts.push_back(InterpSegment{std::string("n=")});
  interp.parts.push_back(InterpSegment{box(ident("n"))});
  EXPECT_EQ(names_of(Expr{std::move(interp), Span{}}), (Names{"n"}));
  EXPECT_EQ(names_of(cast(ident("v"), ty(TypeExprKind::I64))), (Names{"v"}));
  EXPECT_EQ(names_of(unary(UnaryOp::Neg, ident("w"))), (Names{"w"}));
  EXPECT_EQ(names_of(post_inc(ident("w"))), Names{});

  // Accumulating across expressions keeps one entry per name.
  Names acc{"a"};
  collect_expr_names(ident("a"), acc);
  collect_expr_names(ident("b"), acc);
  EXPECT_EQ(acc, (Names{"a", "b"}));
}

}  // namespace
}  // namespace vevez
