#pragma once
// The checker's errors (E0201-E0286) and warnings (W0201-W0203). Every check
// appends to the context's lists and goes on; nothing is thrown.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "semantic/types.h"
#include "support/span.h"

namespace vevez {

// std::variant of the types after the first: lets a kind list written with a
// leading comma per entry make the variant.
template <class First, class... Rest>
struct VariantAfter {
  using type = std::variant<Rest...>;
};

// One kind with its payload. The kinds, their numbers and their codes are
// listed once, in semantic_errors.def; the numbers are a contract.
class SemanticErrorKind {
 public:
  struct UndefinedVariable {
    std::string name;
  };  // E0201
  struct UndefinedType {
    std::string name;
  };  // E0202
  struct AlreadyDefined {
    std::string name;
  };  // E0203
  struct TypeMismatch {
    Type expected;
    Type found;
  };  // E0210
  struct CannotInfer {
    std::string name;
  };  // E0211
  struct NotCallable {
    Type ty;
  };  // E0212
  struct ArgumentCount {
    uint64_t expected;
    uint64_t supplied;
  };  // E0213
  struct NoField {
    std::string type_name;
    std::string field;
  };  // E0214
  struct NotIndexable {
    Type ty;
  };  // E0215
  struct AssignToConstant {
    std::string name;
  };  // E0220
  struct MissingReturn {
    std::string function;
  };  // E0230
  struct ReturnTypeMismatch {
    std::string function;
    Type expected;
    Type found;
  };  // E0231
  struct BreakOutsideLoop {};     // E0240
  struct ContinueOutsideLoop {};  // E0241
  struct AwaitOutsideAsync {};    // E0250
  struct ParallelForOuterWrite {
    std::string name;
  };  // E0251
  // E0252: `through` empty gives the "touches" form, else the "reaches" form.
  struct ModuleStateFromThread {
    std::string subject;
    std::string variable;
    std::string through;
  };
  struct BuiltinName {
    std::string name;
  };  // E0204
  struct FluxCycle {
    std::vector<std::string> names;
  };  // E0270
  struct FluxWithoutSource {
    std::string name;
  };  // E0271
  struct AssignToFlux {
    std::string name;
  };  // E0272
  struct CleanupOutsideWatch {};  // E0274
  struct UnsafeRequired {
    std::string what;
  };  // E0280
  struct AddressOfValue {};  // E0281
  struct InitCycle {
    std::vector<std::string> names;
  };  // E0277
  struct ModuleLevelAggregate {
    std::string variable;
    std::string type_name;
  };  // E0278
  struct WatchWritesWatched {
    std::string name;
  };  // E0275
  struct WatchInFunction {
    std::string name;
  };  // E0276
  struct ControlInWatch {
    std::string keyword;
  };  // E0273: "return", "break", "continue"
  struct MissingTraitMethod {
    std::string trait;
    std::string type_name;
    std::string method;
  };  // E0260
  struct TraitNotImplemented {
    std::string trait;
    std::string type_name;
    std::string method;
  };  // E0261
  // A string holds text up to its first NUL: `\0` would cut it silently.
  struct NulInString {};      // E0282
  struct RangeOutsideFor {};  // E0283
  struct UnknownMethod {
    std::string type_name;
    std::string method;
    uint64_t argc;
  };  // E0285
  struct TypeArgNotInferred {
    std::string function;
    std::string param;
  };  // E0286
  struct NoFunctionValue {
    std::string function;
    std::string reason;
  };  // E0284
  struct SpawnInout {
    std::string function;
  };  // E0253
  struct ParallelForExit {
    std::string keyword;
  };  // E0254: "return" or "break"
  // Structs compare and sort by their fields: one field's type has no order.
  struct UnorderedField {
    std::string use;    // "compared" or "sorted"
    std::string field;  // Struct.field
    Type type;
  };  // E0287
  // An `inout` parameter writes back: its argument must be a place.
  struct InoutNotPlace {
    std::string function;
    std::string param;
  };  // E0288
  // A builtin that takes one kind of value was given another.
  struct BuiltinArgument {
    std::string builtin;
    std::string takes;  // "an array", ...
    Type found;
  };  // E0289

  enum class Tag : uint8_t {
#define VEVEZ_SEMANTIC_ERROR(kind, code) kind,
#include "semantic/semantic_errors.def"
  };
  static constexpr int kCount = 41;

  // The records in the order of the tags, so index() is the tag.
  using Variant = VariantAfter<void
#define VEVEZ_SEMANTIC_ERROR(kind, code) , kind
#include "semantic/semantic_errors.def"
                               >::type;
  static_assert(std::variant_size_v<Variant> == kCount);

  // From one payload record: `SemanticErrorKind::UndefinedVariable{"x"}`.
  template <class K>
    requires(!std::is_same_v<std::remove_cvref_t<K>, SemanticErrorKind>)
  SemanticErrorKind(K&& kind) : value_(std::forward<K>(kind)) {}  // NOLINT(google-explicit-constructor)

  Tag tag() const noexcept { return static_cast<Tag>(value_.index()); }
  template <class K>
  bool is() const noexcept {
    return std::holds_alternative<K>(value_);
  }
  template <class K>
  const K& as() const {
    return std::get<K>(value_);
  }
  const Variant& variant() const noexcept { return value_; }

  // The five-character code of the kind ("E0204" for BuiltinName).
  std::string_view code() const noexcept;

 private:
  Variant value_;
};

// The five-character code of a kind by its number.
std::string_view semantic_error_code(SemanticErrorKind::Tag tag) noexcept;

struct SemanticError {
  SemanticErrorKind kind;
  Span span;
  // The imported module whose text `span` counts in, when the error was found
  // while folding that module in; empty for the file being checked.
  std::string module = {};

  std::string_view code() const noexcept { return kind.code(); }
  // The kind's template filled in.
  std::string message() const;
  // Appends "{code}: {message}", the one-line text form.
  void format_with_code(std::string& out) const;
  std::string format_with_code() const;
};

struct CheckWarning {
  // CopiedParameterWrite: a write to a plain parameter's copy. SpawnJoined:
  // a `spawn` whose task nobody keeps, so it is awaited where it stands
  // (name: the spawned callee, empty when it has none).
  enum Kind : uint8_t { UnusedVariable = 0, UnusedParameter = 1, CopiedParameterWrite = 2, SpawnJoined = 3 };
  Kind kind = UnusedVariable;
  std::string name;
  Span span;

  // "W0201" to "W0204"; the record itself holds no code.
  std::string_view code() const noexcept;
  // The headline, then a note line ("  note: ...").
  std::string message() const;
};

}  // namespace vevez
