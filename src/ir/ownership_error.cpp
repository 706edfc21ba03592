/*
 * Builds ownership diagnostics and renders them as text. make() settles the variable's name and
 * span once, from the table of locals, so the finished error no longer needs that table. message()
 * then joins the headline and the optional note for the kind, while same_finding() compares two
 * errors field by field.
 */
#include "ir/ownership_error.h"

#include "support/check.h"

namespace vevez {
namespace {

// A new kind needs a case here and in kind_note(), since message() calls both and neither switch
// has a fallback text.
std::string_view kind_text(OwnershipErrorKind kind) {
  switch (kind) {
    case OwnershipErrorKind::UseBeforeInit: return "use of possibly uninitialized value";
    case OwnershipErrorKind::UseAfterMove: return "use of moved value";
    case OwnershipErrorKind::DoubleMove: return "value moved more than once";
    case OwnershipErrorKind::InvalidBorrow: return "borrow of moved or uninitialized value";
    case OwnershipErrorKind::BorrowConflict: return "cannot borrow: conflicting references";
    case OwnershipErrorKind::ReturnUninit: return "return of possibly uninitialized value";
  }
  VEVEZ_UNREACHABLE("an ownership error kind outside the list");
}

// An empty note keeps message() to a single line.
std::string_view kind_note(OwnershipErrorKind kind) {
  switch (kind) {
    case OwnershipErrorKind::UseBeforeInit: return "note: assign a value before reading";
    case OwnershipErrorKind::UseAfterMove:
      return "note: ownership was transferred (assign, pass to a function that takes ownership, or push without "
             "keeping the returned array); the old name can no longer be used";
    case OwnershipErrorKind::DoubleMove: return "note: already moved earlier; reassign a new value before moving again";
    case OwnershipErrorKind::InvalidBorrow: return "";
    case OwnershipErrorKind::BorrowConflict:
      return "note: cannot use exclusively while still borrowed (e.g. pass the same owned value twice, or move while "
             "a temporary borrow is active)";
    case OwnershipErrorKind::ReturnUninit: return "";
  }
  VEVEZ_UNREACHABLE("an ownership error kind outside the list");
}

}  // namespace

OwnershipError OwnershipError::make(OwnershipErrorKind kind, std::string function, std::string block, ir::LocalId id,
                                    const std::vector<ir::Local>& locals, std::optional<Span> span,
                                    std::optional<Span> moved_span) {
  OwnershipError e;
  e.kind = kind;
  e.function = std::move(function);
  e.block = std::move(block);
  e.moved_span = moved_span;
  e.span = span;
  // An id past the end of `locals` is tolerated: it gets a numbered name and no span of its own.
  const ir::Local* local = id.index < locals.size() ? &locals[id.index] : nullptr;
  if (local && local->name) {
    e.variable = *local->name;
  } else {
    // An unnamed local with index 7 is reported as `%v7`.
    e.variable = "%v" + std::to_string(id.index);
  }
  // The caller's span wins; the local's own span only fills a gap.
  if (!e.span && local) e.span = local->span;
  return e;
}

// moved_span is left out, so two findings that differ only in where the move happened count as the
// same.
bool OwnershipError::same_finding(const OwnershipError& other) const {
  return span == other.span && kind == other.kind && variable == other.variable && function == other.function &&
         block == other.block;
}

// The code follows the enumerator's numeric value, so reordering the kinds renumbers the codes:
// value 0 gives E0301, value 2 gives E0303.
std::string OwnershipError::code() const { return "E030" + std::to_string(static_cast<int>(kind) + 1); }

std::string OwnershipError::message() const {
  // Slot names can carry a "_ptr" suffix that the source never wrote.
  std::string_view name = variable;
  // Only the printed view is shortened, so `buf_ptr` prints as `buf` while `variable` keeps the
  // full name for same_finding().
  if (name.size() > 3 && name.ends_with("_ptr")) name.remove_suffix(4);
  std::string out(kind_text(kind));
  out += " `";
  out += name;
  out += "` in function `";
  out += function;
  out += '`';
  std::string_view note = kind_note(kind);
  if (!note.empty()) {
    out += "\n  ";
    out += note;
  }
  return out;
}

}  // namespace vevez
