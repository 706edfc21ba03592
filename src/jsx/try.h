#pragma once
// Passing errors on inside the dialect's parsers, for functions that return
// a Result: JSX_TRY(decl, expr) declares decl from a successful expr and
// returns any error; JSX_CHECK(expr) returns any error and drops a value.

#include <utility>

#include "support/result.h"

#define VEVEZ_JSX_CAT_(a, b) a##b
#define VEVEZ_JSX_CAT(a, b) VEVEZ_JSX_CAT_(a, b)

#define JSX_TRY(decl, expr)                                                    \
  auto VEVEZ_JSX_CAT(jsx_try_, __LINE__) = (expr);                             \
  if (!VEVEZ_JSX_CAT(jsx_try_, __LINE__).ok())                                 \
    return ::vevez::Err{std::move(VEVEZ_JSX_CAT(jsx_try_, __LINE__)).error()}; \
  decl = std::move(VEVEZ_JSX_CAT(jsx_try_, __LINE__)).value()

#define JSX_CHECK(expr)                                                         \
  do {                                                                          \
    auto jsx_checked = (expr);                                                  \
    if (!jsx_checked.ok()) return ::vevez::Err{std::move(jsx_checked).error()}; \
  } while (0)
