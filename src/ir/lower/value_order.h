#pragma once
// The order of values inside generated functions (value_order.cpp): the
// steps an order function is built of, and the comparison of two values of
// one type stored at two addresses.

#include <vector>

#include "ir/body.h"
#include "ir/lower/module_lowerer.h"

namespace vevez::ir {

// An order function under construction: its current block, and the blocks
// that answer -1 and 1. Each comparison goes on in a new current block when
// its two values are equal.
struct OrderSteps {
  Body& b;
  BlockId current;
  BlockId less;
  BlockId greater;

  // The entry block and the two answers of a new body.
  static OrderSteps start(Body& b);
  // Answers 0 (every value compared was equal) and closes the body.
  void finish();
  LocalId temp(IrType t);
  LocalId load(LocalId p, const IrType& t);
  // To `less` when x < y, to `greater` when x > y.
  void compare(Operand x, Operand y);
  // The sign of what a three-way comparison function answers.
  void by_answer(SharedText callee, std::vector<Operand> args);
};

// Appends the comparison of the values of type f at addresses pa and pb
// (locals of type Ptr(f)). `optional` marks an optional scalar's cell. The
// type must have an order (ModuleLowerer::has_order); the order functions it
// needs are asked for from m.
void append_value_order(ModuleLowerer& m, OrderSteps& o, const IrType& f, bool optional, LocalId pa, LocalId pb);

}  // namespace vevez::ir
