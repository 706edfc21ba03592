#pragma once
// Counted loops over arrays for the random programs of the differential test:
// `for` loops with int and long counters, `<` and `<=` bounds taken from
// `len()`, variables or literals, indexes `i + c` and `i - c` read and
// written, nested loops, break and continue, loops that push to the array
// they read, and loops over the struct array `cs`. Every loop stays in range
// except, in some programs, one last loop that runs past an end or below
// zero, so the program ends on the bounds failure. The loops draw from a
// stream of their own, which leaves the rest of each seed's program as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "program_gen.h"
#include "rng.h"

namespace vevez::difftest {

class ArrayLoops : LineWriter {
 public:
  explicit ArrayLoops(uint64_t seed);

  // The arrays and the sums the loops add into; before any statement.
  void declare(std::string& out, int indent);
  // Whether a loop goes between the next two statements of main.
  bool wants_statement() { return rng_.chance(35); }
  void statement(std::string& out, int indent);
  // Prints the sums and arrays; sometimes a failing loop follows. Last in main.
  void finish(std::string& out, int indent);

 private:
  enum class Elem { Int, Long, Double };
  struct Array {
    const char* name;
    Elem elem;
    uint32_t len;  // exact: only these loops change the arrays
  };
  struct Span {
    int lo_offset = 0;  // the most negative offset read or written
    int hi_offset = 0;  // the most positive one
  };

  std::string literal(Elem e);
  std::string acc(Elem e) const { return e == Elem::Double ? "xf" : "xs"; }
  std::string at(const Array& a, const std::string& i, int offset) const;
  std::string value(const Array& a, const std::string& i, Span& span, std::vector<uint32_t>& used);
  void body_item(const Array& a, const std::string& i, bool int_counter, Span& span, std::vector<uint32_t>& used,
                 uint32_t index);
  void counted_loop();
  void push_loop();
  void nested_loop();
  void cells_loop();
  void failing_loop();
  std::string open_loop(const std::string& i, bool long_counter, int lo, const std::string& bound, bool inclusive);

  Rng rng_;
  std::vector<Array> arrays_;
  uint32_t counter_ = 0;
};

}  // namespace vevez::difftest
