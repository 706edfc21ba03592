#include "ir/ownership_error.h"

#include <gtest/gtest.h>

namespace vevez {
namespace {

OwnershipError finding(OwnershipErrorKind kind, std::string variable = "s", std::string function = "main") {
  OwnershipError e;
  e.kind = kind;
  e.variable = std::move(variable);
  e.function = std::move(function);
  return e;
}

TEST(OwnershipError, CodesFollowTheKindOrder) {
  EXPECT_EQ(finding(OwnershipErrorKind::UseBeforeInit).code(), "E0301");
  EXPECT_EQ(finding(OwnershipErrorKind::ReturnUninit).code(), "E0306");
}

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

TEST(OwnershipError, TrailingPtrIsDroppedFromTheName) {
  EXPECT_EQ(finding(OwnershipErrorKind::InvalidBorrow, "buf_ptr", "f").message(),
            "borrow of moved or uninitialized value `buf` in function `f`");
  EXPECT_EQ(finding(OwnershipErrorKind::InvalidBorrow, "ptr", "f").message(),
            "borrow of moved or uninitialized value `ptr` in function `f`");
  EXPECT_EQ(finding(OwnershipErrorKind::InvalidBorrow, "a_ptr_b", "f").message(),
            "borrow of moved or uninitialized value `a_ptr_b` in function `f`");
}

}  // namespace
}  // namespace vevez
