#pragma once
// A seeded generator of small vesk programs for differential testing: integer
// and float arithmetic of every width, comparisons, branches, loops with break
// and continue, calls, and an array of structs that own nothing, written whole
// and by field, counted loops over arrays (array_loops.h), and enums with
// payloads, a map of structs and optionals (data_shapes.h). Every program
// checks clean and terminates: loops are bounded by literals or lengths, calls
// only reach earlier functions, divisors are never 0 or -1, shift amounts stay
// below the width and float values stay finite; some end on a bounds failure.

#include <cstdint>
#include <string>

namespace vevez::difftest {

std::string generate_program(uint64_t seed);

// Where a stream of the generator writes its lines: the text it adds to and
// the indentation (four spaces a level) of each line.
class LineWriter {
 protected:
  void begin(std::string& out, int indent) {
    out_ = &out;
    indent_ = indent;
  }
  void line(const std::string& text) const {
    *out_ += std::string(static_cast<size_t>(indent_) * 4, ' ') + text + "\n";
  }

  std::string* out_ = nullptr;
  int indent_ = 0;
};

}  // namespace vevez::difftest
