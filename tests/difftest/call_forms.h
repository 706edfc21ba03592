#pragma once
// Calls of every form for the random programs of the differential test:
// methods on a struct variable, on call results and in chains, methods that
// change their receiver, closures capturing numbers and the struct array
// `cs` (called at once, later, through an array of closures and as
// arguments), and generic functions whose type arguments follow from their
// arguments and from a lambda. The statements draw from a stream of their
// own, which leaves the rest of each seed's program as it was.

#include <cstdint>
#include <string>

#include "program_gen.h"
#include "rng.h"

namespace vevez::difftest {

class CallForms : LineWriter {
 public:
  explicit CallForms(uint64_t seed);

  // The struct, the generic functions and the helpers the statements call.
  static const char* declarations();
  // The variables the statements use; in main, after `cs`.
  void declare(std::string& out, int indent);
  bool wants_statement() { return rng_.chance(40); }
  void statement(std::string& out, int indent);
  // Prints what the statements left in the variables. Last in main.
  void finish(std::string& out, int indent);

 private:
  // A small expression of int (or long) type over the variables.
  std::string small(bool is_long);
  std::string lambda_body();

  Rng rng_;
  uint32_t counter_ = 0;
};

}  // namespace vevez::difftest
