#pragma once
// A finding of the ownership check, as the diagnostics converter reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
  OwnershipErrorKind kind = OwnershipErrorKind::UseBeforeInit;
  std::string function;  // the function the finding lies in
  std::string variable;
  std::optional<Span> span;      // the offending use
  std::optional<Span> moved_at;  // the earlier move, for findings about moved values

  // "E0301" ... "E0306".
  std::string code() const;
  // "<kind text> `<variable>` in function `<function>`", and for some kinds a
  // second line "  note: ...".
  std::string message() const;
};

}  // namespace vevez
