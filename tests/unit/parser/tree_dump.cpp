/*
 * Turns syntax trees and parse errors into compact text that tests compare with literal strings.
 * Each dump overload for an expression, statement, pattern or item passes the node's stored
 * alternative to a visitor struct, whose call operators dump the children through the same
 * overloads, so the text grows depth first. Types are handled by a switch on their kind. The
 * functions at the end lex and parse a source string, and those named for a dump also return its
 * text. Expected strings repeat this format exactly, so a changed space or name here changes what
 * the tests must contain.
 */
#include "tree_dump.h"

#include <array>

#include "lexer/lexer.h"
#include "support/utf8.h"

namespace vevez::test {
namespace {

// Indexed by the numeric value of the operator, so the order must be that of the enum. The array
// size comes from kBinOpCount: an extra name does not compile, but a missing one would leave an
// empty string at the end.
constexpr std::array<std::string_view, kBinOpCount> kBinOpNames = {
    "Add", "Sub", "Mul", "Div",      "Mod",    "Pow",   "Eq",     "Ne",  "Lt",  "Le",    "Gt",
    "Ge",  "And", "Or",  "Coalesce", "BitAnd", "BitOr", "BitXor", "Shl", "Shr", "Range", "RangeInclusive",
};
// Same rule as above, with the length written by hand: it has to grow with the enum, because
// operator[] does not check the index.
constexpr std::array<std::string_view, 3> kUnaryNames = {"Neg", "Not", "BitNot"};
// The first entry is plain `=`, the others the compound forms, so `i += 2` prints as (AddSet i 2).
constexpr std::array<std::string_view, 6> kAssignNames = {"Assign", "AddSet", "SubSet", "MulSet", "DivSet", "PowSet"};

// Copies the text as it is, without escaping, so a quote or line break inside it appears raw in
// the dump.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  out += s;
  out += "\"";
  return out;
}

// Puts `sep` between parts only: an empty list gives an empty string and a single part stands
// alone. Callers rely on this to build `()`, `[]` and `{}` without a special case.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Gives an empty string for an empty list, which CallExpr tests for to avoid a trailing space.
std::string dump_all(std::span<const Expr> list) {
  std::vector<std::string> parts;
  for (const Expr& e : list) parts.push_back(dump(e));
  return join(parts, " ");
}

// Each annotation ends with a space, so callers can put the result straight before the next word,
// and no annotations add nothing. Parentheses appear only when there are arguments: `@inline `
// without, `@name(1 2) ` with two.
std::string dump_annotations(const std::vector<Annotation>& anns) {
  std::string out;
  for (const Annotation& a : anns) {
    out += "@" + a.name;
    if (!a.args.empty()) out += "(" + dump_all(a.args) + ")";
    out += " ";
  }
  return out;
}

// Modes other than Inout and Sink print no word. The result has its parentheses even when the list
// is empty, and the extern dump counts on that when it inserts into the string.
std::string dump_params(const std::vector<Param>& params) {
  std::vector<std::string> parts;
  for (const Param& p : params) {
    std::string s;
    if (p.mode == ParamMode::Inout) s += "inout ";
    if (p.mode == ParamMode::Sink) s += "sink ";
    s += dump(p.ty) + " " + p.name;
    if (p.default_value) s += " = " + dump(*p.default_value);
    parts.push_back(s);
  }
  return "(" + join(parts, ", ") + ")";
}

// Shared by free functions, struct methods and impl methods, so all of them read alike, for
// example `(fun f(i32 x) : i32 {(Return x)})`.
std::string dump_fun(const FunDecl& f) {
  std::string out = "(" + dump_annotations(f.annotations) + (f.is_async ? "async fun " : "fun ") + f.name;
  if (!f.type_params.empty()) {
    std::vector<std::string> tps;
    for (const std::string& tp : f.type_params) {
      std::string s = tp;
      // Bounds are kept in a list apart from the type parameters and matched by name. A parameter
      // with two bounds gets both, in list order: `T: A: B`.
      for (const TypeParamBound& b : f.bounds) {
        if (b.name == tp) s += ": " + b.trait;
      }
      tps.push_back(s);
    }
    out += "<" + join(tps, ", ") + ">";
  }
  out += dump_params(f.params) + " : " + dump(f.ret);
  // An asm body takes the place of the statement block: when it is set, `body` is not printed.
  if (f.asm_body) {
    out += " asm" + quoted(*f.asm_body);
  } else {
    out += " " + dump(f.body);
  }
  return out + ")";
}

std::string dump_deps(const std::vector<Expr>& deps) { return "(" + dump_all(deps) + ")"; }

// Declared early because an export dumps the item inside it, while the definition needs the
// complete ItemDumper.
std::string dump_item_data(const ItemData& data);

// One call operator for each kind of item; visit calls the one that fits the stored type. The
// struct holds no state, so a temporary is enough for each visit.
struct ItemDumper {
  std::string operator()(const FunDecl& f) const { return dump_fun(f); }
  std::string operator()(const ExternFunDecl& f) const {
    std::string params = dump_params(f.params);
    // Inserts before the closing parenthesis, and a length above 2 means there are parameters.
    // `(i32 x)` has 7 characters, so the insert at 6 gives `(i32 x, ...)`, while `()` becomes
    // `(...)`.
    if (f.variadic) params.insert(params.size() - 1, params.size() > 2 ? ", ..." : "...");
    return "(extern " + f.name + params + " : " + dump(f.ret) + ")";
  }
  // Fields and methods are separate lists, so the dump puts all fields first, each in its own
  // parentheses, and then the methods, wherever they stood in the source: `(struct P<T> (T x))`.
  std::string operator()(const StructDecl& s) const {
    std::string out = "(" + dump_annotations(s.annotations) + "struct " + s.name;
    if (!s.type_params.empty()) out += "<" + join(s.type_params, ", ") + ">";
    for (const StructField& f : s.fields) {
      out += " (" + dump_annotations(f.annotations) + dump(f.ty) + " " + f.name;
      if (f.default_value) out += " = " + dump(*f.default_value);
      out += ")";
    }
    for (const FunDecl& m : s.methods) out += " " + dump_fun(m);
    return out + ")";
  }
  // A variant has at most one payload type, shown in parentheses, and a variant without one prints
  // as a bare name.
  std::string operator()(const EnumDecl& e) const {
    std::string out = "(" + dump_annotations(e.annotations) + "enum " + e.name;
    for (const EnumVariant& v : e.variants) {
      out += " " + v.name;
      if (v.payload) out += "(" + dump(*v.payload) + ")";
    }
    return out + ")";
  }
  std::string operator()(const TestDecl& t) const { return "(test " + quoted(t.name) + " " + dump(t.body) + ")"; }
  std::string operator()(const GlobalDecl& g) const {
    // Const is tested first, so a declaration with both flags set would print as const.
    // VarDeclStmt uses the same order.
    std::string out = g.is_const ? "(const " : g.is_flux ? "(flux " : "(global ";
    out += dump(g.ty) + " " + g.name;
    if (g.value) out += " = " + dump(*g.value);
    return out + ")";
  }
  std::string operator()(const InitDecl& i) const { return "(init " + dump(i.body) + ")"; }
  std::string operator()(const WatchDecl& w) const { return "(watch " + dump_deps(w.deps) + " " + dump(w.body) + ")"; }
  std::string operator()(const ImportDecl& i) const {
    switch (i.form) {
      case ImportForm::Name: return "(import " + i.name + ")";
      case ImportForm::NameFrom: return "(import " + i.name + " from " + quoted(i.path) + ")";
      case ImportForm::List: return "(import {" + join(i.names, ", ") + "} from " + quoted(i.path) + ")";
      case ImportForm::Star: return "(import * as " + i.alias + " from " + quoted(i.path) + ")";
    }
    // Reached only if `form` holds none of the values above. Leaving out a default case lets
    // compilers warn when a new form has no text.
    return "?";
  }
  std::string operator()(const ExportDecl& e) const { return "(export " + dump_item_data(*e.item) + ")"; }
  std::string operator()(const LinkDecl& l) const { return "(link " + quoted(l.path) + ")"; }
  // Trait methods print as signatures without a block, which sets them apart from the full
  // functions of an impl.
  std::string operator()(const TraitDecl& t) const {
    std::string out = "(trait " + t.name;
    for (const TraitMethod& m : t.methods) out += " (fun " + m.name + dump_params(m.params) + " : " + dump(m.ret) + ")";
    return out + ")";
  }
  std::string operator()(const ImplDecl& i) const {
    std::string out = "(impl " + i.trait_name + " for " + i.type_name;
    for (const FunDecl& m : i.methods) out += " " + dump_fun(m);
    return out + ")";
  }
};

std::string dump_item_data(const ItemData& data) { return data.visit(ItemDumper{}); }

// Operators are printed in front of their operands with parentheses around each node, so the
// grouping the parser chose is visible: `1 + 2 * 3` would read `(Add 1 (Mul 2 3))` if the product
// binds tighter. Names and literals stand bare.
struct ExprDumper {
  std::string operator()(const IntLitExpr& r) const { return std::to_string(r.value); }
  std::string operator()(const FloatLitExpr& r) const { return float_debug_text(r.value); }
  std::string operator()(const BoolLitExpr& r) const { return r.value ? "true" : "false"; }
  // The quotes keep the string "a" apart from the name a, which prints bare.
  std::string operator()(const StringLitExpr& r) const { return quoted(r.value); }
  // The stored value is a character code, not text, so it is encoded as UTF-8 on the way out.
  std::string operator()(const CharLitExpr& r) const {
    std::string out = "'";
    utf8::append(out, r.value);
    return out + "'";
  }
  std::string operator()(const NullExpr&) const { return "null"; }
  std::string operator()(const IdentExpr& r) const { return r.name; }
  std::string operator()(const BinaryExpr& r) const {
    return "(" + std::string(kBinOpNames[static_cast<int>(r.op)]) + " " + dump(*r.lhs) + " " + dump(*r.rhs) + ")";
  }
  std::string operator()(const UnaryExpr& r) const {
    return "(" + std::string(kUnaryNames[static_cast<int>(r.op)]) + " " + dump(*r.operand) + ")";
  }
  std::string operator()(const AssignExpr& r) const {
    return "(" + std::string(kAssignNames[static_cast<int>(r.op)]) + " " + dump(*r.target) + " " + dump(*r.value) + ")";
  }
  std::string operator()(const CallExpr& r) const {
    std::string args = dump_all(r.args);
    // The space belongs to the arguments: `f()` prints `(Call f)` and `f(x)` prints `(Call f x)`.
    return "(Call " + dump(*r.callee) + (args.empty() ? "" : " " + args) + ")";
  }
  std::string operator()(const FieldExpr& r) const { return "(Field " + dump(*r.object) + " " + r.name + ")"; }
  std::string operator()(const OptionalFieldExpr& r) const {
    return "(OptionalField " + dump(*r.object) + " " + r.name + ")";
  }
  std::string operator()(const IndexExpr& r) const { return "(Index " + dump(*r.object) + " " + dump(*r.index) + ")"; }
  std::string operator()(const ArrayLitExpr& r) const { return "[" + dump_all(r.elements) + "]"; }
  // Entries are joined with commas, unlike array elements, which have only spaces between them. An
  // empty map prints `{}`, the same text as an empty StmtBlock.
  std::string operator()(const MapLitExpr& r) const {
    std::vector<std::string> parts;
    for (const MapEntry& e : r.entries) parts.push_back(dump(e.key) + ": " + dump(e.value));
    return "{" + join(parts, ", ") + "}";
  }
  // Type arguments follow the name directly and each field is a pair in parentheses, so `P<int> {
  // x: 1 }` gives `(StructLit P<i32> (x 1))`.
  std::string operator()(const StructLitExpr& r) const {
    std::string out = "(StructLit " + r.name;
    if (!r.type_args.empty()) {
      std::vector<std::string> ts;
      for (const TypeExpr& t : r.type_args) ts.push_back(dump(t));
      out += "<" + join(ts, ", ") + ">";
    }
    for (const FieldInit& f : r.fields) out += " (" + f.name + " " + dump(f.value) + ")";
    return out + ")";
  }
  // A parameter without a type prints only its name, and the return type appears only when the
  // node has one. The body is a block even for the arrow form, so `fun (x) => x` ends in `{(Return
  // x)}`.
  std::string operator()(const LambdaExpr& r) const {
    std::vector<std::string> ps;
    for (const LambdaParam& p : r.params) ps.push_back(p.ty ? dump(*p.ty) + " " + p.name : p.name);
    std::string out = "(Lambda (" + join(ps, ", ") + ")";
    if (r.ret) out += " : " + dump(*r.ret);
    return out + " " + dump(r.body) + ")";
  }
  std::string operator()(const ConditionalExpr& r) const {
    return "(Conditional " + dump(*r.cond) + " " + dump(*r.then_value) + " " + dump(*r.else_value) + ")";
  }
  // Prints the scrutinee alone. The arms of a match used as an expression do not show in the text,
  // while MatchStmt lists its arms.
  std::string operator()(const MatchExpr& r) const { return "(MatchExpr " + dump(*r.scrutinee) + ")"; }
  std::string operator()(const AwaitExpr& r) const { return "(Await " + dump(*r.operand) + ")"; }
  std::string operator()(const SpawnExpr& r) const { return "(Spawn " + dump(*r.call) + ")"; }
  std::string operator()(const TryExpr& r) const { return "(Try " + dump(*r.operand) + ")"; }
  // Text pieces are quoted and embedded expressions are not, which shows where the string was
  // split: "s ${y + 1} t" gives `(Interp "s " (Add y 1) " t")`.
  std::string operator()(const InterpExpr& r) const {
    std::vector<std::string> parts;
    for (const InterpSegment& s : r.parts) parts.push_back(s.is_text() ? quoted(s.text()) : dump(s.expr()));
    return "(Interp " + join(parts, " ") + ")";
  }
  std::string operator()(const GenericCallExpr& r) const {
    std::vector<std::string> ts;
    for (const TypeExpr& t : r.type_args) ts.push_back(dump(t));
    return "(GenericCall " + dump(*r.callee) + " <" + join(ts, ", ") + ">)";
  }
  std::string operator()(const TypeTestExpr& r) const {
    return "(TypeTest " + dump(*r.operand) + " " + dump(r.ty) + ")";
  }
  std::string operator()(const CastExpr& r) const { return "(Cast " + dump(*r.operand) + " " + dump(r.ty) + ")"; }
  std::string operator()(const AddressOfExpr& r) const { return "(AddressOf " + dump(*r.operand) + ")"; }
  std::string operator()(const AllocExpr& r) const { return "(Alloc " + dump(r.ty) + " " + dump(*r.count) + ")"; }
  std::string operator()(const PeekUntrackExpr& r) const { return "(PeekUntrack " + dump(*r.operand) + ")"; }
  std::string operator()(const PostIncExpr& r) const { return "(PostInc " + dump(*r.operand) + ")"; }
  std::string operator()(const PostDecExpr& r) const { return "(PostDec " + dump(*r.operand) + ")"; }
  // Keeps the `::`, so an enum path cannot be mistaken for a field access, which prints as `(Field
  // ...)`.
  std::string operator()(const EnumPathExpr& r) const { return r.enum_name + "::" + r.variant; }
};

// Each arm starts with its own space, so MatchStmt appends the result directly, and a match
// without arms ends cleanly as `(Match x)`. The guard goes between pattern and arrow.
std::string dump_arms(const std::vector<MatchArm>& arms) {
  std::string out;
  for (const MatchArm& a : arms) {
    out += " (" + dump(a.pattern);
    if (a.guard) out += " if " + dump(*a.guard);
    out += " => " + dump(*a.body) + ")";
  }
  return out;
}

struct StmtDumper {
  std::string operator()(const VarDeclStmt& r) const {
    std::string out = r.is_const ? "(Const " : r.is_flux ? "(Flux " : "(Var ";
    out += dump(r.ty) + " " + r.name;
    if (r.init) out += " = " + dump(*r.init);
    return out + ")";
  }
  // Adds no wrapper, so an expression gives the same text as a statement as it does through
  // parse_expr_dump.
  std::string operator()(const ExprStmt& r) const { return dump(r.expr); }
  std::string operator()(const ReturnStmt& r) const { return r.value ? "(Return " + dump(*r.value) + ")" : "(Return)"; }
  std::string operator()(const IfStmt& r) const {
    std::string out = "(If " + dump(r.cond) + " " + dump(r.then_block);
    for (const ElseIf& e : r.else_ifs) out += " (ElseIf " + dump(e.cond) + " " + dump(e.block) + ")";
    if (r.else_block) out += " (Else " + dump(*r.else_block) + ")";
    return out + ")";
  }
  std::string operator()(const MatchStmt& r) const { return "(Match " + dump(r.scrutinee) + dump_arms(r.arms) + ")"; }
  // The semicolons mark the three parts of the header. `init` is dereferenced without a check, so
  // the node must have one, and the same holds for the other pointers these visitors follow
  // without an `if`.
  std::string operator()(const CForStmt& r) const {
    return "(CFor " + dump(*r.init) + "; " + dump(r.cond) + "; " + dump(r.step) + " " + dump(r.body) + ")";
  }
  std::string operator()(const ForInStmt& r) const {
    return std::string(r.parallel ? "(ParallelForIn " : "(ForIn ") + dump(r.ty) + " " + r.name + " " +
           dump(r.iterable) + " " + dump(r.body) + ")";
  }
  std::string operator()(const WhileStmt& r) const { return "(While " + dump(r.cond) + " " + dump(r.body) + ")"; }
  std::string operator()(const DoWhileStmt& r) const { return "(DoWhile " + dump(r.body) + " " + dump(r.cond) + ")"; }
  std::string operator()(const BreakStmt&) const { return "(Break)"; }
  std::string operator()(const ContinueStmt&) const { return "(Continue)"; }
  // Named TryStmt in the output because `(Try ...)` is already the text of the TryExpr expression.
  std::string operator()(const TryStmt& r) const {
    std::string out = "(TryStmt " + dump(r.body);
    for (const CatchClause& c : r.catches) out += " (Catch " + dump(c.ty) + " " + c.name + " " + dump(c.body) + ")";
    if (r.finally_block) out += " (Finally " + dump(*r.finally_block) + ")";
    return out + ")";
  }
  std::string operator()(const WatchStmt& r) const { return "(Watch " + dump_deps(r.deps) + " " + dump(r.body) + ")"; }
  std::string operator()(const UnsafeStmt& r) const { return "(Unsafe " + dump(r.block) + ")"; }
  std::string operator()(const BatchStmt& r) const { return "(Batch " + dump(r.block) + ")"; }
  std::string operator()(const CleanupStmt& r) const { return "(Cleanup " + dump(r.block) + ")"; }
  // The Block wrapper tells a block used as a statement from an empty map literal, which prints as
  // bare `{}`.
  std::string operator()(const BlockStmt& r) const { return "(Block " + dump(r.block) + ")"; }
};

struct PatternDumper {
  std::string operator()(const WildcardPattern&) const { return "_"; }
  std::string operator()(const NamePattern& r) const { return r.name; }
  std::string operator()(const VariantPattern& r) const {
    // A dotted name without a binding was written without parentheses and prints as such:
    // `Color.Red`. Any other variant gets them even when nothing is bound, so `None()` stays
    // distinct from the plain name pattern `None`.
    if (r.name.find('.') != std::string::npos && !r.binding) return r.name;
    return r.name + "(" + r.binding.value_or("") + ")";
  }
  // The `=` separates a value to compare with from a pattern that names something. The value is a
  // full expression, so `-1` gives `=(Neg 1)`.
  std::string operator()(const ValuePattern& r) const { return "=" + dump(*r.value); }
  std::string operator()(const TypedPattern& r) const { return dump(r.ty) + (r.binding ? " " + *r.binding : ""); }
};

}  // namespace

// Writes a type in one canonical spelling, whichever way the source wrote it, recursing into inner
// types. Parentheses are added only where a suffix would otherwise seem to belong to a smaller
// part of the type.
std::string dump(const TypeExpr& t) {
  switch (t.kind) {
    case TypeExprKind::I8: return "i8";
    case TypeExprKind::I16: return "i16";
    case TypeExprKind::I32: return "i32";
    case TypeExprKind::I64: return "i64";
    case TypeExprKind::I128: return "i128";
    case TypeExprKind::ISize: return "isize";
    case TypeExprKind::U8: return "u8";
    case TypeExprKind::U16: return "u16";
    case TypeExprKind::U32: return "u32";
    case TypeExprKind::U64: return "u64";
    case TypeExprKind::U128: return "u128";
    case TypeExprKind::USize: return "usize";
    case TypeExprKind::F32: return "f32";
    case TypeExprKind::F64: return "f64";
    case TypeExprKind::Bool: return "bool";
    case TypeExprKind::Char: return "char";
    case TypeExprKind::String: return "string";
    case TypeExprKind::Void: return "void";
    case TypeExprKind::Any: return "any";
    case TypeExprKind::Auto: return "auto";
    case TypeExprKind::Named: return t.name;
    case TypeExprKind::Optional: {
      const TypeExprKind k = t.inner().kind;
      // Without the parentheses an optional function would print as `fun(i32) : i32?`, which reads
      // as a function returning an optional. Flux has the same problem, since its word stands in
      // front.
      const bool wrap = k == TypeExprKind::Array || k == TypeExprKind::Fun || k == TypeExprKind::Flux;
      return wrap ? "(" + dump(t.inner()) + ")?" : dump(t.inner()) + "?";
    }
    case TypeExprKind::Array: {
      // Array and Optional inner types need no parentheses here, because suffixes read from left
      // to right: `i32?[]` is an array of optionals.
      const TypeExprKind k = t.inner().kind;
      const bool wrap = k == TypeExprKind::Fun || k == TypeExprKind::Flux;
      return wrap ? "(" + dump(t.inner()) + ")[]" : dump(t.inner()) + "[]";
    }
    case TypeExprKind::Map: return "map<" + dump(t.map_key()) + ", " + dump(t.map_value()) + ">";
    case TypeExprKind::Ptr: return "ptr<" + dump(t.inner()) + ">";
    case TypeExprKind::Flux: return "flux " + dump(t.inner());
    case TypeExprKind::Result: return "Result<" + dump(t.result_value()) + ", " + dump(t.result_error()) + ">";
    case TypeExprKind::Generic: {
      std::vector<std::string> parts;
      for (const TypeExpr& a : t.args) parts.push_back(dump(a));
      return t.name + "<" + join(parts, ", ") + ">";
    }
    case TypeExprKind::Fun: {
      std::vector<std::string> parts;
      for (const TypeExpr& a : t.fun_params()) parts.push_back(dump(a));
      return "fun(" + join(parts, ", ") + ") : " + dump(t.fun_ret());
    }
  }
  // Reached only for a kind outside the cases above.
  return "?";
}

// These three and the visitor structs call each other, so the recursion goes as deep as the tree
// does.
std::string dump(const Expr& e) { return e.data.visit(ExprDumper{}); }
std::string dump(const Stmt& s) { return s.data.visit(StmtDumper{}); }
std::string dump(const Pattern& p) { return p.data.visit(PatternDumper{}); }

// Statements are separated by `; ` whatever stood between them in the source, so line breaks do
// not affect the text.
std::string dump(const StmtBlock& b) {
  std::vector<std::string> parts;
  for (const Stmt& s : b.stmts) parts.push_back(dump(s));
  return "{" + join(parts, "; ") + "}";
}

// Doc lines come first, each after `///` and followed by a space. The stored text is added
// unchanged, so any space it begins with shows.
std::string dump(const Item& item) {
  std::string out;
  for (const std::string& d : item.docs) out += "///" + d + " ";
  return out + dump_item_data(item.data);
}

// One item to a line, in source order. The errors in `program.errors` are not part of the text,
// and tests check them through describe.
std::string dump(const Program& program) {
  std::vector<std::string> parts;
  for (const Item& item : program.items) parts.push_back(dump(item));
  return join(parts, "\n");
}

// An unexpected token is described from its parts, the wanted text in backticks and the debug text
// of the token found; other kinds supply their own message. Both end with the span, for example
// `E0104 invalid expression @0..3`.
std::string describe(const ParseError& e) {
  std::string out = e.code();
  if (e.kind == ParseErrorKind::UnexpectedToken) {
    out += " expected `" + e.expected + "` found " + e.found.debug_text();
  } else {
    out += " " + e.message();
  }
  return out + " @" + std::to_string(e.span.start) + ".." + std::to_string(e.span.end);
}

std::string describe(const std::vector<ParseError>& errors) {
  std::vector<std::string> parts;
  for (const ParseError& e : errors) parts.push_back(describe(e));
  return join(parts, "; ");
}

// Hands on only the token list. Errors reported by the lexer are not kept, so the dumps below show
// parser errors alone.
Parser parser_for(std::string_view src) { return Parser(lex(src).tokens); }

// The parser outlives the parse call because errors met inside nested blocks, such as a lambda's
// body, are recorded in it while the expression itself succeeds. They go in brackets after the
// tree.
std::string parse_expr_dump(std::string_view src) {
  Parser p = parser_for(src);
  ParseResult<Expr> e = p.parse_expr();
  std::string out = e.ok() ? dump(e.value()) : "error: " + describe(e.error());
  if (!p.errors().empty()) out += " [" + describe(p.errors()) + "]";
  return out;
}

// Returns the tree or the one error that stopped the parse, and does not append recorded errors as
// its two neighbours do.
std::string parse_type_dump(std::string_view src) {
  Parser p = parser_for(src);
  ParseResult<TypeExpr> t = p.parse_type();
  return t.ok() ? dump(t.value()) : "error: " + describe(t.error());
}

// Reads a single statement and does not check that the input is used up, so text after it goes
// unreported.
std::string parse_stmt_dump(std::string_view src) {
  Parser p = parser_for(src);
  ParseResult<Stmt> s = p.parse_stmt();
  std::string out = s.ok() ? dump(s.value()) : "error: " + describe(s.error());
  if (!p.errors().empty()) out += " [" + describe(p.errors()) + "]";
  return out;
}

// Parses a whole source. There is no ParseResult to test: a Program comes back even for broken
// input, and its `errors` list tells what went wrong.
Program parse_source(std::string_view src) { return Parser(lex(src).tokens).parse_program(); }

}  // namespace vevez::test
