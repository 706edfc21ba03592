// Deep copies of syntax nodes: nodes own their children alone, so sharing a
// subtree (an impl's annotations on each method) means copying it.
#include "parser/ast.h"

namespace vevez {
namespace {

// A null box gives a null box, so a child that may be absent, such as a match arm's guard, stays
// absent in the copy. The recursion runs from here through clone and ExprCloner back to here, one
// round for each boxed level of the tree.
Box<Expr> clone_box(const Box<Expr>& e) { return e ? std::make_unique<Expr>(clone(*e)) : nullptr; }

// Elements are cloned one by one because an Expr owns its boxes, which rules out a plain copy of
// the vector. The order is kept, and an empty list gives an empty vector.
std::vector<Expr> clone_all(std::span<const Expr> list) {
  std::vector<Expr> out;
  out.reserve(list.size());
  for (const Expr& e : list) out.push_back(clone(e));
  return out;
}

// Empty stays empty, so a return without a value or a declaration without an initialiser is still
// one in the copy.
std::optional<Expr> clone_opt(const std::optional<Expr>& e) {
  if (!e) return std::nullopt;
  return clone(*e);
}

// Used for match expressions and match statements alike; the arms keep their order.
std::vector<MatchArm> clone_arms(const std::vector<MatchArm>& arms) {
  std::vector<MatchArm> out;
  out.reserve(arms.size());
  for (const MatchArm& a : arms) out.push_back(clone(a));
  return out;
}

// For else and finally blocks: a missing block stays missing and does not turn into an empty one.
std::optional<StmtBlock> clone_opt(const std::optional<StmtBlock>& b) {
  if (!b) return std::nullopt;
  return clone(*b);
}

// One overload per record; the variant's visit picks it.
struct ExprCloner {
  // A record returned as it is has no boxed child and is copied by its own copy constructor.
  // Giving it a Box would stop this from compiling, and it would then need an overload that clones
  // the child.
  ExprData operator()(const IntLitExpr& r) const { return r; }
  ExprData operator()(const FloatLitExpr& r) const { return r; }
  ExprData operator()(const BoolLitExpr& r) const { return r; }
  ExprData operator()(const StringLitExpr& r) const { return r; }
  ExprData operator()(const CharLitExpr& r) const { return r; }
  ExprData operator()(const NullExpr& r) const { return r; }
  ExprData operator()(const IdentExpr& r) const { return r; }
  // The braces fill the members by position, so the order here must match the record's
  // declaration: op comes last in BinaryExpr but first in UnaryExpr. Swapping two boxes, such as
  // lhs and rhs, would still compile and change the meaning of the copy.
  ExprData operator()(const BinaryExpr& r) const { return BinaryExpr{clone_box(r.lhs), clone_box(r.rhs), r.op}; }
  ExprData operator()(const UnaryExpr& r) const { return UnaryExpr{r.op, clone_box(r.operand)}; }
  ExprData operator()(const AssignExpr& r) const { return AssignExpr{clone_box(r.target), clone_box(r.value), r.op}; }
  ExprData operator()(const CallExpr& r) const { return CallExpr{clone_box(r.callee), clone_all(r.args)}; }
  ExprData operator()(const FieldExpr& r) const { return FieldExpr{clone_box(r.object), r.name}; }
  ExprData operator()(const OptionalFieldExpr& r) const { return OptionalFieldExpr{clone_box(r.object), r.name}; }
  ExprData operator()(const IndexExpr& r) const { return IndexExpr{clone_box(r.object), clone_box(r.index)}; }
  ExprData operator()(const ArrayLitExpr& r) const { return ArrayLitExpr{clone_all(r.elements)}; }
  ExprData operator()(const MapLitExpr& r) const {
    std::vector<MapEntry> entries;
    entries.reserve(r.entries.size());
    for (const MapEntry& e : r.entries) entries.push_back(MapEntry{clone(e.key), clone(e.value)});
    // The entries own expressions, so the vector has to be moved into the record; passing it by
    // name would ask for a copy.
    return MapLitExpr{std::move(entries)};
  }
  ExprData operator()(const StructLitExpr& r) const {
    std::vector<FieldInit> fields;
    fields.reserve(r.fields.size());
    for (const FieldInit& f : r.fields) fields.push_back(FieldInit{f.name, clone(f.value)});
    return StructLitExpr{r.name, r.type_args, std::move(fields)};
  }
  // The parameters and the return type are copied as they are; only the body is cloned.
  ExprData operator()(const LambdaExpr& r) const { return LambdaExpr{r.params, r.ret, clone(r.body)}; }
  ExprData operator()(const ConditionalExpr& r) const {
    return ConditionalExpr{clone_box(r.cond), clone_box(r.then_value), clone_box(r.else_value)};
  }
  ExprData operator()(const MatchExpr& r) const { return MatchExpr{clone_box(r.scrutinee), clone_arms(r.arms)}; }
  ExprData operator()(const AwaitExpr& r) const { return AwaitExpr{clone_box(r.operand)}; }
  ExprData operator()(const SpawnExpr& r) const { return SpawnExpr{clone_box(r.call)}; }
  ExprData operator()(const TryExpr& r) const { return TryExpr{clone_box(r.operand)}; }
  ExprData operator()(const InterpExpr& r) const {
    std::vector<InterpSegment> parts;
    parts.reserve(r.parts.size());
    for (const InterpSegment& s : r.parts) {
      // A segment is either text, which is copied, or a boxed expression, which is cloned into a
      // box of its own. Text, expression, text thus gives three parts in the same order.
      if (s.is_text()) {
        parts.push_back(InterpSegment{s.text()});
      } else {
        parts.push_back(InterpSegment{std::make_unique<Expr>(clone(s.expr()))});
      }
    }
    return InterpExpr{std::move(parts)};
  }
  ExprData operator()(const GenericCallExpr& r) const { return GenericCallExpr{clone_box(r.callee), r.type_args}; }
  ExprData operator()(const TypeTestExpr& r) const { return TypeTestExpr{clone_box(r.operand), r.ty}; }
  ExprData operator()(const CastExpr& r) const { return CastExpr{clone_box(r.operand), r.ty}; }
  ExprData operator()(const AddressOfExpr& r) const { return AddressOfExpr{clone_box(r.operand)}; }
  ExprData operator()(const AllocExpr& r) const { return AllocExpr{r.ty, clone_box(r.count)}; }
  ExprData operator()(const PeekUntrackExpr& r) const { return PeekUntrackExpr{clone_box(r.operand)}; }
  ExprData operator()(const PostIncExpr& r) const { return PostIncExpr{clone_box(r.operand)}; }
  ExprData operator()(const PostDecExpr& r) const { return PostDecExpr{clone_box(r.operand)}; }
  ExprData operator()(const EnumPathExpr& r) const { return r; }
};

struct StmtCloner {
  StmtData operator()(const VarDeclStmt& r) const {
    return VarDeclStmt{r.ty, r.name, clone_opt(r.init), r.is_const, r.is_flux};
  }
  StmtData operator()(const ExprStmt& r) const { return ExprStmt{clone(r.expr)}; }
  StmtData operator()(const ReturnStmt& r) const { return ReturnStmt{clone_opt(r.value)}; }
  StmtData operator()(const IfStmt& r) const {
    std::vector<ElseIf> else_ifs;
    else_ifs.reserve(r.else_ifs.size());
    // The branches keep their order: an if with two else-ifs and no else gives the same two and an
    // empty else_block.
    for (const ElseIf& e : r.else_ifs) else_ifs.push_back(ElseIf{clone(e.cond), clone(e.block)});
    return IfStmt{clone(r.cond), clone(r.then_block), std::move(else_ifs), clone_opt(r.else_block)};
  }
  StmtData operator()(const MatchStmt& r) const { return MatchStmt{clone(r.scrutinee), clone_arms(r.arms)}; }
  StmtData operator()(const CForStmt& r) const {
    // The init is a boxed Stmt, so clone_box, which takes expressions, does not fit. It is
    // dereferenced without a null test: a CForStmt must have an init statement.
    return CForStmt{std::make_unique<Stmt>(clone(*r.init)), clone(r.cond), clone(r.step), clone(r.body)};
  }
  StmtData operator()(const ForInStmt& r) const {
    return ForInStmt{r.ty, r.name, clone(r.iterable), clone(r.body), r.parallel};
  }
  StmtData operator()(const WhileStmt& r) const { return WhileStmt{clone(r.cond), clone(r.body)}; }
  // The body comes before the condition, the reverse of WhileStmt, because the values follow the
  // order of the record's members.
  StmtData operator()(const DoWhileStmt& r) const { return DoWhileStmt{clone(r.body), clone(r.cond)}; }
  StmtData operator()(const BreakStmt& r) const { return r; }
  StmtData operator()(const ContinueStmt& r) const { return r; }
  StmtData operator()(const TryStmt& r) const {
    std::vector<CatchClause> catches;
    catches.reserve(r.catches.size());
    for (const CatchClause& c : r.catches) catches.push_back(CatchClause{c.ty, c.name, clone(c.body)});
    return TryStmt{clone(r.body), std::move(catches), clone_opt(r.finally_block)};
  }
  StmtData operator()(const WatchStmt& r) const { return WatchStmt{clone_all(r.deps), clone(r.body)}; }
  StmtData operator()(const UnsafeStmt& r) const { return UnsafeStmt{clone(r.block)}; }
  StmtData operator()(const BatchStmt& r) const { return BatchStmt{clone(r.block)}; }
  StmtData operator()(const CleanupStmt& r) const { return CleanupStmt{clone(r.block)}; }
  StmtData operator()(const BlockStmt& r) const { return BlockStmt{clone(r.block)}; }
};

struct PatternCloner {
  PatternData operator()(const WildcardPattern& r) const { return r; }
  PatternData operator()(const NamePattern& r) const { return r; }
  PatternData operator()(const VariantPattern& r) const { return r; }
  // The one pattern here that holds a boxed expression; the others are copied whole.
  PatternData operator()(const ValuePattern& r) const { return ValuePattern{clone_box(r.value)}; }
  PatternData operator()(const TypedPattern& r) const { return r; }
};

}  // namespace

// The span is copied too, so the clone points at the same source text as the original. A new kind
// of record in ExprData needs an overload in ExprCloner.
Expr clone(const Expr& e) { return Expr{e.data.visit(ExprCloner{}), e.span}; }

Stmt clone(const Stmt& s) { return Stmt{s.data.visit(StmtCloner{}), s.span}; }

StmtBlock clone(const StmtBlock& b) {
  StmtBlock out;
  out.span = b.span;
  out.stmts.reserve(b.stmts.size());
  for (const Stmt& s : b.stmts) out.stmts.push_back(clone(s));
  return out;
}

// Rebuilt from its data alone, with no span to carry over as Expr and Stmt have.
Pattern clone(const Pattern& p) { return Pattern{p.data.visit(PatternCloner{})}; }

MatchArm clone(const MatchArm& a) { return MatchArm{clone(a.pattern), clone_box(a.guard), clone_box(a.body)}; }

Annotation clone(const Annotation& a) { return Annotation{a.name, clone_all(a.args)}; }

}  // namespace vevez
