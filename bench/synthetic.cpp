/*
 * Builds benchmark input by stamping out numbered copies of a fixed program unit and closing them
 * with a main that calls the first copy. Both public functions go through the same repetition
 * helper and differ only in unit text, prologue and epilogue. The two units have equal line
 * counts, so a given size yields the same number of copies in either language.
 */
#include "synthetic.h"

#include <algorithm>

namespace vevez::bench {
namespace {

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement containing the pattern is not
  // replaced again. The pattern must not be empty, or the loop would never end.
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

// One unit of the program; N is replaced by the unit's number.
constexpr const char* kUnit = R"(/// A point with a weight, number N.
struct PointN {
    int x,
    int y
    double weight
}

fun scaleN(PointN p, int k) : int {
    int total = 0
    for (int i = 0; i < k; i++) {
        total += p.x * i + p.y
    }
    if (total > 100 && k != 0) {
        total = total - 100
    } else if (total < 0) {
        total = 0
    } else {
        total = total + 1
    }
    // Keep the running sum small.
    while (total > 10) {
        total -= 3
    }
    double ratio = p.weight * 2.5 / 1.25
    string label = "point ${p.x}, ${p.y}: ${ratio}"
    println(label)
    return total
}

)";

// The same unit in C, line for line, to compare with a C compiler's front end.
constexpr const char* kCUnit = R"(/* A point with a weight, number N. */
struct PointN {
    int x;
    int y;
    double weight;
};

int scaleN(struct PointN p, int k) {
    int total = 0;
    for (int i = 0; i < k; i++) {
        total += p.x * i + p.y;
    }
    if (total > 100 && k != 0) {
        total = total - 100;
    } else if (total < 0) {
        total = 0;
    } else {
        total = total + 1;
    }
    // Keep the running sum small.
    while (total > 10) {
        total -= 3;
    }
    double ratio = p.weight * 2.5 / 1.25;
    char label[64]; snprintf(label, sizeof label, "point %d, %d: %g", p.x, p.y, ratio);
    puts(label);
    return total;
}

)";

std::string repeat_units(const char* unit_text, size_t lines, std::string prologue, const char* epilogue) {
  std::string unit = unit_text;
  const size_t unit_lines = static_cast<size_t>(std::count(unit.begin(), unit.end(), '\n'));
  // Rounds down: with 29-line units, 1000 lines give 34 copies (986 lines). At least one copy is
  // kept because the epilogues use Point0 and scale0.
  const size_t units = std::max<size_t>(1, lines / unit_lines);
  std::string out = std::move(prologue);
  // Each unit holds four N's, so 16 spare bytes cover numbers of up to five digits.
  out.reserve(units * (unit.size() + 16) + 256);
  for (size_t n = 0; n < units; ++n) {
    std::string u = unit;
    // Every capital N is replaced, so unit text must not use that letter for anything else.
    replace_all(u, "N", std::to_string(n));
    out += u;
  }
  out += epilogue;
  return out;
}

}  // namespace

std::string synthetic_source(size_t lines) {
  return repeat_units(kUnit, lines, {},
                      "fun main() {\n    Point0 p = Point0 { x: 1, y: 2, weight: 0.5 }\n"
                      "    println(\"${scale0(p, 3)}\")\n}\n");
}

std::string synthetic_c_source(size_t lines) {
  // Declared here rather than included, so the C front end reads only the program.
  return repeat_units(kCUnit, lines,
                      "int snprintf(char *s, unsigned long n, const char *format, ...);\n"
                      "int puts(const char *s);\n",
                      "int main(void) {\n    struct Point0 p = { 1, 2, 0.5 };\n"
                      "    return scale0(p, 3) < 0;\n}\n");
}

}  // namespace vevez::bench
