#pragma once
// A finding of the ownership check, as the diagnostics converter reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "ir/body.h"
#include "support/span.h"

namespace vevez {

// The codes E0301 to E0306 follow this order.
enum class OwnershipErrorKind : uint8_t {
  UseBeforeInit,
  UseAfterMove,
  DoubleMove,
  InvalidBorrow,
  BorrowConflict,
  ReturnUninit,
};

struct OwnershipError {
  std::optional<Span> span;        // the offending use, else the local's declaration
  std::optional<Span> moved_span;  // the earlier move, for findings about moved values
  std::string function;            // the function the finding lies in
  std::string block;               // the label of the block it arose in
  std::string variable;
  OwnershipErrorKind kind = OwnershipErrorKind::UseBeforeInit;

  // A finding on local `id` of a body with `locals`: a nameless local (or an
  // id outside the list) is shown as "%v<id>", and the local's declaration
  // span stands in when the instruction has none.
  static OwnershipError make(OwnershipErrorKind kind, std::string function, std::string block, ir::LocalId id,
                             const std::vector<ir::Local>& locals, std::optional<Span> span,
                             std::optional<Span> moved_span);
  // Same finding for de-duplication: the move site does not count.
  bool same_finding(const OwnershipError& other) const;

  // "E0301" ... "E0306".
  std::string code() const;
  // "<kind text> `<variable>` in function `<function>`", and for some kinds a
  // second line "  note: ...".
  std::string message() const;
};

}  // namespace vevez
