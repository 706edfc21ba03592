/*
 * Pins the exact codes, messages and spans of ownership errors. The code and message tests fill an
 * error by hand through finding(), while the last test goes through OwnershipError::make, which
 * looks up a local by id to get the name and a span. Messages are compared as whole strings, so a
 * change of wording has to be repeated here.
 */
#include "ir/ownership_error.h"

#include <gtest/gtest.h>

namespace vevez {
namespace {

// Sets only what the expected messages show: kind, variable and function. The block and both spans
// keep their defaults.
OwnershipError finding(OwnershipErrorKind kind, std::string variable = "s", std::string function = "main") {
  OwnershipError e;
  e.kind = kind;
  e.variable = std::move(variable);
  e.function = std::move(function);
  return e;
}

// The two codes lie five apart, matching the four other kinds listed between them in the message
// table below.
TEST(OwnershipError, CodesFollowTheKindOrder) {
  EXPECT_EQ(finding(OwnershipErrorKind::UseBeforeInit).code(), "E0301");
  EXPECT_EQ(finding(OwnershipErrorKind::ReturnUninit).code(), "E0306");
}

// InvalidBorrow and ReturnUninit have no note, and their text ends right after the function name
// with no newline. The other kinds add one indented note line.
TEST(OwnershipError, MessagesWithAndWithoutNoteLine) {
  struct Case {
    OwnershipErrorKind kind;
    const char* message;
  } cases[] = {
      {OwnershipErrorKind::UseBeforeInit,
       "use of possibly uninitialized value `s` in function `main`\n  note: assign a value before reading"},
      {OwnershipErrorKind::UseAfterMove,
       "use of moved value `s` in function `main`\n  note: ownership was transferred (assign, pass to a function that "
       "takes ownership, or push without keeping the returned array); the old name can no longer be used"},
      {OwnershipErrorKind::DoubleMove,
       "value moved more than once `s` in function `main`\n  note: already moved earlier; reassign a new value "
       "before moving again"},
      {OwnershipErrorKind::InvalidBorrow, "borrow of moved or uninitialized value `s` in function `main`"},
      {OwnershipErrorKind::BorrowConflict,
       "cannot borrow: conflicting references `s` in function `main`\n  note: cannot use exclusively while still "
       "borrowed (e.g. pass the same owned value twice, or move while a temporary borrow is active)"},
      {OwnershipErrorKind::ReturnUninit, "return of possibly uninitialized value `s` in function `main`"},
  };
  for (const auto& c : cases) EXPECT_EQ(finding(c.kind).message(), c.message);
}

// Only a whole `_ptr` at the end is cut: `ptr` lacks the underscore and `a_ptr_b` has it in the
// middle, so both stay. A name that is nothing but the suffix becomes empty between the
// backquotes.
TEST(OwnershipError, TrailingPtrIsDroppedFromTheName) {
  EXPECT_EQ(finding(OwnershipErrorKind::InvalidBorrow, "buf_ptr", "f").message(),
            "borrow of moved or uninitialized value `buf` in function `f`");
  EXPECT_EQ(finding(OwnershipErrorKind::InvalidBorrow, "ptr", "f").message(),
            "borrow of moved or uninitialized value `ptr` in function `f`");
  EXPECT_EQ(finding(OwnershipErrorKind::InvalidBorrow, "a_ptr_b", "f").message(),
            "borrow of moved or uninitialized value `a_ptr_b` in function `f`");
  EXPECT_EQ(finding(OwnershipErrorKind::InvalidBorrow, "_ptr", "f").message(),
            "borrow of moved or uninitialized value `` in function `f`");
}

TEST(OwnershipError, MakeResolvesTheNameAndTheSpan) {
  std::vector<ir::Local> locals(2);
  locals[0].name = "s_ptr";
  locals[0].span = Span{3, 4};
  locals[1].span = Span{8, 9};
  using K = OwnershipErrorKind;
  // The instruction's span wins; the declaration stands in without it.
  OwnershipError e =
      OwnershipError::make(K::UseAfterMove, "f", "entry_0", ir::LocalId{0}, locals, Span{5, 6}, Span{1, 2});
  // make() keeps the raw name; the suffix is dropped only when message() builds its text.
  EXPECT_EQ(e.variable, "s_ptr");
  EXPECT_EQ(e.span, (Span{5, 6}));
  EXPECT_EQ(e.moved_span, (Span{1, 2}));
  EXPECT_EQ(e.block, "entry_0");
  EXPECT_EQ(OwnershipError::make(K::UseBeforeInit, "f", "b", ir::LocalId{0}, locals, std::nullopt, std::nullopt).span,
            (Span{3, 4}));
  // A nameless local is shown by its id; an id outside the list has no span.
  OwnershipError t = OwnershipError::make(K::UseBeforeInit, "f", "b", ir::LocalId{1}, locals, std::nullopt, {});
  EXPECT_EQ(t.variable, "%v1");
  // Id 7 lies past the two locals, so neither a name nor a declaration span can be read from the
  // list.
  OwnershipError out = OwnershipError::make(K::UseBeforeInit, "f", "b", ir::LocalId{7}, locals, std::nullopt, {});
  EXPECT_EQ(out.variable, "%v7");
  EXPECT_FALSE(out.span);
  // De-duplication ignores the move site, and only that.
  OwnershipError other = e;
  other.moved_span = Span{0, 1};
  EXPECT_TRUE(e.same_finding(other));
  // The move site still differs here but was just shown not to count, so the block alone separates
  // the two findings.
  other.block = "loop_1";
  EXPECT_FALSE(e.same_finding(other));
}

}  // namespace
}  // namespace vevez
