#include "parser/ast.h"

#include <array>

namespace vevez {
namespace {

template <size_t N, class Kind>
std::string_view name_at(const std::array<std::string_view, N>& names, Kind kind) {
  size_t i = static_cast<size_t>(kind);
  return i < N ? names[i] : std::string_view("?");
}

constexpr std::array<std::string_view, kTypeExprKindCount> kTypeNames = {
    "I8",    "I16",   "I32", "I64",  "I128",    "ISize", "U8",     "U16",  "U32",  "U64",
    "U128",  "USize", "F32", "F64",  "Bool",    "Char",  "String", "Void", "Any",  "Optional",
    "Array", "Map",   "Ptr", "Flux", "Generic", "Named", "Result", "Fun",  "Auto",
};
constexpr std::array<std::string_view, kExprKindCount> kExprNames = {
#define VEVEZ_EXPR(kind, record) #kind,
#include "parser/expr_kinds.def"
};
constexpr std::array<std::string_view, kStmtKindCount> kStmtNames = {
#define VEVEZ_STMT(kind, record) #kind,
#include "parser/stmt_kinds.def"
};
constexpr std::array<std::string_view, kPatternKindCount> kPatternNames = {"Wildcard", "Name", "Variant", "Value",
                                                                           "Typed"};
constexpr std::array<std::string_view, kItemKindCount> kItemNames = {
    "Function", "ExternFun", "Struct", "Enum", "Test",  "Global", "Init",
    "Watch",    "Import",    "Export", "Link", "Trait", "Impl",
};
constexpr std::array<std::string_view, kBinOpCount> kBinOpTexts = {
    "+",  "-",  "*",  "/",  "%", "**", "==", "!=", "<",  "<=", ">",
    ">=", "&&", "||", "??", "&", "|",  "^",  "<<", ">>", "..", "..=",
};
constexpr std::array<std::string_view, 3> kUnaryOpTexts = {"-", "!", "~"};
constexpr std::array<std::string_view, 6> kAssignOpTexts = {"=", "+=", "-=", "*=", "/=", "**="};

// The kind enums and the tagged unions must agree in length and order.
static_assert(ExprData::kKindCount == kExprKindCount);
static_assert(StmtData::kKindCount == kStmtKindCount);
static_assert(PatternData::kKindCount == kPatternKindCount);
static_assert(ItemData::kKindCount == kItemKindCount);
static_assert(static_cast<int>(TypeExprKind::Auto) + 1 == kTypeExprKindCount);
static_assert(static_cast<int>(BinOp::RangeInclusive) + 1 == kBinOpCount);
static_assert(ExprData::index_of<EnumPathExpr> == static_cast<size_t>(ExprKind::EnumPath));
static_assert(ExprData::index_of<LambdaExpr> == static_cast<size_t>(ExprKind::Lambda));
static_assert(StmtData::index_of<ForInStmt> == static_cast<size_t>(StmtKind::ForIn));
static_assert(ItemData::index_of<ImplDecl> == static_cast<size_t>(ItemKind::Impl));
// AssignOp is the token's distance from `=` in the token order.
static_assert(TokenKind::StarStarEq - TokenKind::Assign == static_cast<int>(AssignOp::PowSet));

// Expressions are the bulk of a tree; keep the common ones small. At 56 bytes a
// boxed Expr takes one 64-byte allocator chunk instead of 80.
static_assert(sizeof(Expr) <= 40, "an Expr grew; box the large record instead");
// Statement and item lists hold only the box and the span of each entry, and
// a keyword type is a few words with nothing allocated.
static_assert(sizeof(Stmt) <= 24, "a statement grew; box its record");
static_assert(sizeof(Item) <= 48, "an item grew; box its record");
static_assert(sizeof(TypeExpr) <= 32, "a written type grew");

}  // namespace

std::string_view kind_name(TypeExprKind kind) { return name_at(kTypeNames, kind); }
std::string_view kind_name(ExprKind kind) { return name_at(kExprNames, kind); }
std::string_view kind_name(StmtKind kind) { return name_at(kStmtNames, kind); }
std::string_view kind_name(PatternKind kind) { return name_at(kPatternNames, kind); }
std::string_view kind_name(ItemKind kind) { return name_at(kItemNames, kind); }
std::string_view op_text(BinOp op) { return name_at(kBinOpTexts, op); }
std::string_view op_text(UnaryOp op) { return name_at(kUnaryOpTexts, op); }
std::string_view op_text(AssignOp op) { return name_at(kAssignOpTexts, op); }

}  // namespace vevez
