#pragma once
// The syntax tree of a vesk source: types as written, expressions, statements,
// match arms and items, and the Program that owns them.
//
// Every node exclusively owns what lies below it (a Box is a separately
// allocated child, a std::vector a list in source order); nothing is shared and
// nothing points upwards. The parser builds the tree once; later stages read it.
//
// The numeric order of every kind enum is a contract that the checker and the
// lowering match on. Each tagged node holds one record per kind, in kind order,
// so `kind()` is the record's position. Switch over kinds without `default:`.
//
// Spans: a node made of one token carries that token's span; every other node
// reaches from its first token to the end of the token that follows it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "parser/name.h"
#include "parser/parse_error.h"
#include "parser/tree_cells.h"
#include "parser/type_parts.h"
#include "support/span.h"
#include "support/tagged_union.h"

namespace vevez {

struct Expr;
struct Stmt;
struct StmtBlock;
struct MatchArm;
struct ItemData;

}  // namespace vevez

// A boxed expression is deleted without a recursion per link of the chain it
// heads (`a + b + c`, `p.f.f`, `f()()`): the chains the parser accepts are far
// longer than their nesting, and their destructors would otherwise take a
// stack frame per link (ast.cpp).
template <>
struct std::default_delete<vevez::Expr> {
  constexpr default_delete() noexcept = default;
  void operator()(vevez::Expr* expr) const noexcept;
};

namespace vevez {

// ---- types as written ------------------------------------------------------

// 29 kinds; 0..18 line up with the checker's first types.
enum class TypeExprKind : uint8_t {
  I8,
  I16,
  I32,
  I64,
  I128,
  ISize,
  U8,
  U16,
  U32,
  U64,
  U128,
  USize,
  F32,
  F64,
  Bool,
  Char,
  String,
  Void,
  Any,
  Optional,  // inner
  Array,     // element
  Map,       // key, value
  Ptr,       // pointee
  Flux,      // inner
  Generic,   // name, arguments
  Named,     // name
  Result,    // value, error
  Fun,       // parameters, return type
  Auto,
};
inline constexpr int kTypeExprKindCount = 29;

// One flat record for all kinds: most types are a keyword or a name, and the
// few with inner types keep them in `args`. Both parts are a pointer each,
// null when empty (type_parts.h).
struct TypeExpr {
  TypeExprKind kind = TypeExprKind::Void;
  Span span;
  // The checker's resolution of this type, which semantic/facts.h reads; 0
  // until a check has resolved it. Like Expr::fact it is written through a
  // const tree, and it fills the gap before `name`, so it costs no memory.
  mutable uint32_t fact = 0;
  // Generic and Named: the name as written.
  TypeName name;
  // Optional, Array, Ptr, Flux: {inner}. Map: {key, value}. Result: {value,
  // error}. Generic: the arguments. Fun: the parameter types, then the return
  // type last (use fun_params() and fun_ret()).
  CompactList<TypeExpr> args;

  // Optional, Array, Ptr, Flux.
  const TypeExpr& inner() const { return args[0]; }
  // Map.
  const TypeExpr& map_key() const { return args[0]; }
  const TypeExpr& map_value() const { return args[1]; }
  // Result.
  const TypeExpr& result_value() const { return args[0]; }
  const TypeExpr& result_error() const { return args[1]; }
  // Fun.
  std::span<const TypeExpr> fun_params() const { return {args.data(), args.size() - 1}; }
  const TypeExpr& fun_ret() const { return args.back(); }
};

// ---- operator codes ---------------------------------------------------------

enum class BinOp : uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Pow,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  And,
  Or,
  Coalesce,
  BitAnd,
  BitOr,
  BitXor,
  Shl,
  Shr,
  Range,
  RangeInclusive,
};
inline constexpr int kBinOpCount = 22;

enum class UnaryOp : uint8_t { Neg, Not, BitNot };

// The assignment token's position after `=` among the token kinds.
enum class AssignOp : uint8_t { Set, AddSet, SubSet, MulSet, DivSet, PowSet };

// ---- expressions --------------------------------------------------------------

enum class ExprKind : uint8_t {
#define VEVEZ_EXPR(kind, record) kind,
#include "parser/expr_kinds.def"
};
inline constexpr int kExprKindCount = 33;

struct IntLitExpr {
  int64_t value = 0;
};
struct FloatLitExpr {
  double value = 0;
};
struct BoolLitExpr {
  bool value = false;
};
// Also a map key written as a bare name or keyword. The text is shared like
// a name's (name.h), so that the record is one pointer.
struct StringLitExpr {
  Name value;
};
struct CharLitExpr {
  char32_t value = 0;
};
struct NullExpr {};
struct IdentExpr {
  Name name;
};
struct BinaryExpr {
  Box<Expr> lhs;
  Box<Expr> rhs;
  BinOp op;
};
struct UnaryExpr {
  UnaryOp op;
  Box<Expr> operand;
};
struct AssignExpr {
  Box<Expr> target;
  Box<Expr> value;
  AssignOp op;
};
// The arguments are fixed when the call is made: one pointer, not a vector.
struct CallExpr {
  Box<Expr> callee;
  CompactList<Expr> args;
};
struct FieldExpr {
  VEVEZ_TREE_CELLS
  Box<Expr> object;
  Name name;
};
struct OptionalFieldExpr {
  VEVEZ_TREE_CELLS
  Box<Expr> object;
  Name name;
};
struct IndexExpr {
  Box<Expr> object;
  Box<Expr> index;
};
struct ArrayLitExpr {
  std::vector<Expr> elements;
};
struct MapEntry;
struct MapLitExpr {
  std::vector<MapEntry> entries;
};
struct FieldInit;
struct StructLitExpr {
  VEVEZ_TREE_CELLS
  std::string name;
  std::vector<TypeExpr> type_args;
  std::vector<FieldInit> fields;
};
struct LambdaParam {
  std::string name;
  std::optional<TypeExpr> ty;  // absent when written without a type
};
// Only the later stages build these two; the parser never does.
struct ConditionalExpr {
  Box<Expr> cond;
  Box<Expr> then_value;
  Box<Expr> else_value;
};
struct MatchExpr {
  VEVEZ_TREE_CELLS
  Box<Expr> scrutinee;
  std::vector<MatchArm> arms;
};
struct AwaitExpr {
  Box<Expr> operand;
};
// `call` is always of kind Call.
struct SpawnExpr {
  Box<Expr> call;
};
// The postfix `?`.
struct TryExpr {
  Box<Expr> operand;
};
struct InterpSegment;
struct InterpExpr {
  std::vector<InterpSegment> parts;
};
// The `f<int>` of `f<int>(x)`; `callee` is an Ident.
struct GenericCallExpr {
  Box<Expr> callee;
  CompactList<TypeExpr> type_args;
};
struct TypeTestExpr {
  VEVEZ_TREE_CELLS
  Box<Expr> operand;
  TypeExpr ty;
};
struct CastExpr {
  VEVEZ_TREE_CELLS
  Box<Expr> operand;
  TypeExpr ty;
};
struct AddressOfExpr {
  Box<Expr> operand;
};
struct AllocExpr {
  VEVEZ_TREE_CELLS
  TypeExpr ty;
  Box<Expr> count;
};
// `peek(x)` and `untrack(x)` alike.
struct PeekUntrackExpr {
  Box<Expr> operand;
};
struct PostIncExpr {
  Box<Expr> operand;
};
struct PostDecExpr {
  Box<Expr> operand;
};
struct EnumPathExpr {
  VEVEZ_TREE_CELLS
  std::string enum_name;
  std::string variant;
};
struct LambdaExpr;

struct ExprData : TaggedUnion<ExprKind
#define VEVEZ_EXPR(kind, record) , record
#include "parser/expr_kinds.def"
                              > {
  using TaggedUnion::TaggedUnion;
};

struct Expr {
  [[no_unique_address]] ExprData data;
  Span span;
  // The checker's record of this expression, which semantic/facts.h reads;
  // 0 until a check has looked at it. The checker writes it through a const
  // tree: it says nothing about the source, and it lives in the tail padding
  // of `data`, so it costs no memory.
  mutable uint32_t fact = 0;

  // Boxed expressions are carved from blocks rather than allocated one by one
  // (tree_cells.h); lists and fields holding them by value are unaffected.
  VEVEZ_TREE_CELLS

  ExprKind kind() const noexcept { return data.kind(); }
  template <class T>
  bool is() const noexcept {
    return data.is<T>();
  }
  template <class T>
  const T& as() const {
    return data.as<T>();
  }
  template <class T>
  const T* get_if() const noexcept {
    return data.get_if<T>();
  }
};

// An expression that is seldom written (a parameter's or field's default):
// held in a box, so that its absence costs a pointer instead of a whole Expr.
// Reads like std::optional<Expr>.
class OptionalExpr {
 public:
  OptionalExpr() = default;
  OptionalExpr(std::nullopt_t) {}                                         // NOLINT(google-explicit-constructor)
  OptionalExpr(Expr&& e) : box_(std::make_unique<Expr>(std::move(e))) {}  // NOLINT(google-explicit-constructor)
  OptionalExpr(std::optional<Expr>&& e) {                                 // NOLINT(google-explicit-constructor)
    if (e) box_ = std::make_unique<Expr>(std::move(*e));
  }
  OptionalExpr& operator=(Expr&& e) {
    box_ = std::make_unique<Expr>(std::move(e));
    return *this;
  }

  bool has_value() const noexcept { return box_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const Expr& operator*() const { return *box_; }
  Expr& operator*() { return *box_; }
  const Expr* operator->() const { return box_.get(); }
  Expr* operator->() { return box_.get(); }
  const Expr& value() const { return *box_; }

 private:
  Box<Expr> box_;
};

struct MapEntry {
  Expr key;
  Expr value;
};
struct FieldInit {
  Name name;
  Expr value;
};

// One piece of an interpolated string: literal text (escapes applied) or the
// parsed contents of one `${...}`.
struct InterpSegment {
  std::variant<std::string, Box<Expr>> value;

  bool is_text() const { return value.index() == 0; }
  const std::string& text() const { return std::get<0>(value); }
  const Expr& expr() const { return *std::get<1>(value); }
};

// ---- statements -------------------------------------------------------------

// A braced statement list; its span runs from `{` to the token after `}`.
struct StmtBlock {
  std::vector<Stmt> stmts;
  Span span;
};

struct LambdaExpr {
  VEVEZ_TREE_CELLS
  std::vector<LambdaParam> params;
  std::optional<TypeExpr> ret;
  // A `=> e` body is a block holding one Return of e.
  StmtBlock body;
};

// ---- match arms and patterns --------------------------------------------------

enum class PatternKind : uint8_t { Wildcard, Name, Variant, Value, Typed };
inline constexpr int kPatternKindCount = 5;

struct WildcardPattern {};
struct NamePattern {
  std::string name;
};
// `Some(v)`, `None()`, or `Color.Red` (name "Color.Red", no binding).
struct VariantPattern {
  std::string name;
  std::optional<std::string> binding;
};
struct ValuePattern {
  Box<Expr> value;
};
// A builtin type or `auto`, with an optional binding: `int n`, `string`.
struct TypedPattern {
  TypeExpr ty;
  std::optional<std::string> binding;
};

struct PatternData
    : TaggedUnion<PatternKind, WildcardPattern, NamePattern, VariantPattern, ValuePattern, TypedPattern> {
  using TaggedUnion::TaggedUnion;
};

struct Pattern {
  PatternData data;

  PatternKind kind() const noexcept { return data.kind(); }
  template <class T>
  bool is() const noexcept {
    return data.is<T>();
  }
  template <class T>
  const T& as() const {
    return data.as<T>();
  }
  template <class T>
  const T* get_if() const noexcept {
    return data.get_if<T>();
  }
};

struct MatchArm {
  Pattern pattern;
  Box<Expr> guard;  // null when the arm has no `if`
  Box<Expr> body;
};

// ---- statements (continued) ---------------------------------------------------

enum class StmtKind : uint8_t {
#define VEVEZ_STMT(kind, record) kind,
#include "parser/stmt_kinds.def"
};
inline constexpr int kStmtKindCount = 17;

struct VarDeclStmt {
  VEVEZ_TREE_CELLS
  TypeExpr ty;
  Name name;
  std::optional<Expr> init;
  bool is_const = false;
  bool is_flux = false;
};
struct ExprStmt {
  VEVEZ_TREE_CELLS
  Expr expr;
};
struct ReturnStmt {
  VEVEZ_TREE_CELLS
  std::optional<Expr> value;
};
struct ElseIf {
  Expr cond;
  StmtBlock block;
};
struct IfStmt {
  VEVEZ_TREE_CELLS
  Expr cond;
  StmtBlock then_block;
  std::vector<ElseIf> else_ifs;
  std::optional<StmtBlock> else_block;
};
struct MatchStmt {
  VEVEZ_TREE_CELLS
  Expr scrutinee;
  std::vector<MatchArm> arms;
};
struct CForStmt {
  VEVEZ_TREE_CELLS
  Box<Stmt> init;
  Expr cond;
  Expr step;
  StmtBlock body;
};
struct ForInStmt {
  VEVEZ_TREE_CELLS
  TypeExpr ty;
  std::string name;
  Expr iterable;
  StmtBlock body;
  bool parallel = false;
};
struct WhileStmt {
  VEVEZ_TREE_CELLS
  Expr cond;
  StmtBlock body;
};
struct DoWhileStmt {
  VEVEZ_TREE_CELLS
  StmtBlock body;
  Expr cond;
};
struct BreakStmt {};
struct ContinueStmt {};
struct CatchClause {
  TypeExpr ty;
  std::string name;
  StmtBlock body;
};
struct TryStmt {
  VEVEZ_TREE_CELLS
  StmtBlock body;
  std::vector<CatchClause> catches;
  std::optional<StmtBlock> finally_block;
};
struct WatchStmt {
  VEVEZ_TREE_CELLS
  std::vector<Expr> deps;
  StmtBlock body;
};
struct UnsafeStmt {
  VEVEZ_TREE_CELLS
  StmtBlock block;
};
struct BatchStmt {
  VEVEZ_TREE_CELLS
  StmtBlock block;
};
struct CleanupStmt {
  VEVEZ_TREE_CELLS
  StmtBlock block;
};
// Only the later stages build this one; the parser never does.
struct BlockStmt {
  VEVEZ_TREE_CELLS
  StmtBlock block;
};

struct StmtData : TaggedUnion<StmtKind
#define VEVEZ_STMT(kind, record) , record
#include "parser/stmt_kinds.def"
                              > {
  using TaggedUnion::TaggedUnion;
};

struct Stmt {
  StmtData data;
  Span span;

  // A statement boxed alone (a C-style loop's first clause) takes a tree cell.
  VEVEZ_TREE_CELLS

  StmtKind kind() const noexcept { return data.kind(); }
  template <class T>
  bool is() const noexcept {
    return data.is<T>();
  }
  template <class T>
  const T& as() const {
    return data.as<T>();
  }
  template <class T>
  const T* get_if() const noexcept {
    return data.get_if<T>();
  }
};

// ---- items ----------------------------------------------------------------------

enum class ItemKind : uint8_t {
  Function,
  ExternFun,
  Struct,
  Enum,
  Test,
  Global,
  Init,
  Watch,
  Import,
  Export,
  Link,
  Trait,
  Impl,
};
inline constexpr int kItemKindCount = 13;

enum class ParamMode : uint8_t { Plain, Inout, Sink };

struct Param {
  Name name;
  TypeExpr ty;
  OptionalExpr default_value;  // `default` in the grammar's terms
  ParamMode mode = ParamMode::Plain;
};

// `@name` or `@name(args...)`.
struct Annotation {
  std::string name;
  std::vector<Expr> args;
};

// A type parameter written with a bound, `T: Trait`.
struct TypeParamBound {
  std::string name;
  std::string trait;
};

// A function with a body: top-level functions and the methods of structs and impls.
struct FunDecl {
  VEVEZ_TREE_CELLS
  std::string name;
  std::vector<std::string> type_params;
  std::vector<TypeParamBound> bounds;
  std::vector<Param> params;
  // Void, with the span of the token where `:` would stand, when none is written.
  TypeExpr ret;
  // Empty for an assembly function.
  StmtBlock body;
  std::optional<std::string> asm_body;
  // Those written before the function; an impl's methods get copies of the impl's.
  std::vector<Annotation> annotations;
  bool is_async = false;
};

struct ExternFunDecl {
  VEVEZ_TREE_CELLS
  std::string name;
  std::vector<Param> params;  // no defaults, all Plain; unnamed ones are p0, p1, ...
  TypeExpr ret;
  bool variadic = false;  // the list ended with `...`
};

struct StructField {
  Name name;
  TypeExpr ty;
  OptionalExpr default_value;
  std::vector<Annotation> annotations;
};

struct StructDecl {
  VEVEZ_TREE_CELLS
  std::string name;
  std::vector<std::string> type_params;  // bounds are read and dropped
  std::vector<StructField> fields;
  std::vector<FunDecl> methods;
  std::vector<Annotation> annotations;
};

struct EnumVariant {
  std::string name;
  std::optional<TypeExpr> payload;
};

struct EnumDecl {
  VEVEZ_TREE_CELLS
  std::string name;
  std::vector<EnumVariant> variants;
  std::vector<Annotation> annotations;
};

struct TestDecl {
  VEVEZ_TREE_CELLS
  std::string name;
  StmtBlock body;
};

// A module variable; at most one of the flags is set.
struct GlobalDecl {
  VEVEZ_TREE_CELLS
  std::string name;
  TypeExpr ty;
  std::optional<Expr> value;
  bool is_const = false;
  bool is_flux = false;
};

struct InitDecl {
  VEVEZ_TREE_CELLS
  StmtBlock body;
};

struct WatchDecl {
  VEVEZ_TREE_CELLS
  std::vector<Expr> deps;
  StmtBlock body;
};

enum class ImportForm : uint8_t {
  Name,      // import name
  NameFrom,  // import name from "path"
  List,      // import { a, b } from "path"
  Star,      // import * as alias from "path"
};

struct ImportDecl {
  VEVEZ_TREE_CELLS
  ImportForm form = ImportForm::Name;
  std::string name;                // Name, NameFrom
  std::string path;                // NameFrom, List, Star
  std::vector<std::string> names;  // List
  std::string alias;               // Star
};

// `export` before an item: owns the kind of the item that followed.
struct ExportDecl {
  VEVEZ_TREE_CELLS
  Box<ItemData> item;
};

struct LinkDecl {
  VEVEZ_TREE_CELLS
  std::string path;
};

struct TraitMethod {
  std::string name;
  std::vector<Param> params;
  TypeExpr ret;
};

struct TraitDecl {
  VEVEZ_TREE_CELLS
  std::string name;
  std::vector<TraitMethod> methods;
};

struct ImplDecl {
  VEVEZ_TREE_CELLS
  std::string trait_name;
  std::string type_name;
  std::vector<FunDecl> methods;
};

// Every kind is boxed: an item list then holds 48-byte entries, and the
// records sit in tree cells of their own size.
struct ItemData : TaggedUnion<ItemKind, Box<FunDecl>, Box<ExternFunDecl>, Box<StructDecl>, Box<EnumDecl>, Box<TestDecl>,
                              Box<GlobalDecl>, Box<InitDecl>, Box<WatchDecl>, Box<ImportDecl>, Box<ExportDecl>,
                              Box<LinkDecl>, Box<TraitDecl>, Box<ImplDecl>> {
  using TaggedUnion::TaggedUnion;
};

struct Item {
  // One entry per doc-comment line written before the item.
  std::vector<std::string> docs;
  ItemData data;
  // From the first doc comment, annotation or `export` when present.
  Span span;

  ItemKind kind() const noexcept { return data.kind(); }
  template <class T>
  bool is() const noexcept {
    return data.is<T>();
  }
  template <class T>
  const T& as() const {
    return data.as<T>();
  }
  template <class T>
  const T* get_if() const noexcept {
    return data.get_if<T>();
  }
};

// ---- the program ------------------------------------------------------------------

struct Program {
  std::vector<Item> items;  // in source order, every item that parsed
  Span span;
  std::vector<ParseError> errors;  // in the order found
};

// Deep copies (a node owns its children alone, so sharing means copying).
Expr clone(const Expr& e);
Stmt clone(const Stmt& s);
StmtBlock clone(const StmtBlock& b);
Pattern clone(const Pattern& p);
MatchArm clone(const MatchArm& a);
Annotation clone(const Annotation& a);

// Names of the kinds as they read in the tree's dumps ("Binary", "ForIn").
std::string_view kind_name(TypeExprKind kind);
std::string_view kind_name(ExprKind kind);
std::string_view kind_name(StmtKind kind);
std::string_view kind_name(PatternKind kind);
std::string_view kind_name(ItemKind kind);
std::string_view op_text(BinOp op);  // "+", "..="
std::string_view op_text(UnaryOp op);
std::string_view op_text(AssignOp op);

}  // namespace vevez
