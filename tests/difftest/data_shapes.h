#pragma once
// Data values for the random programs of the differential test: an array of
// enum values with payloads of every kind (an int, a struct, an array, a
// string, none), matched by a function of the program; a map of struct
// values written whole and field by field; optional ints and structs set,
// cleared and read through `??` and `?.`; an array of structs owning a
// string, an array and an optional struct, pushed, popped, copied, compared
// and sorted. Each value also prints. The shapes
// draw from a stream of their own, which leaves the rest of each seed's
// program as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "program_gen.h"
#include "rng.h"

namespace vevez::difftest {

class DataShapes : LineWriter {
 public:
  explicit DataShapes(uint64_t seed);

  // The enum and the function that matches it, before the program's functions.
  static const char* declarations();
  // The values, in main before any statement; `ints` are int variables in scope.
  void declare(std::string& out, int indent, const std::vector<std::string>& ints);
  // Whether a statement on them goes between the next two statements of main.
  bool wants_statement() { return rng_.chance(30); }
  void statement(std::string& out, int indent);
  // Prints every value and the running total. Before main's last loops.
  void finish(std::string& out, int indent);

 private:
  std::string small_int();
  std::string point();
  std::string shape();
  std::string rec();
  std::string key() { return "\"k" + std::to_string(rng_.below(4)) + "\""; }

  Rng rng_;
  std::vector<std::string> ints_;
  uint32_t shapes_ = 0;            // the length of the enum array
  uint32_t recs_ = 0;              // the length of the struct array
  std::vector<std::string> keys_;  // the keys written so far
  uint32_t counter_ = 0;
};

}  // namespace vevez::difftest
