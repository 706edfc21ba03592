/*
 * Writes random loops as program text while tracking the exact length of each array, so that loop
 * ranges can be computed from the indexes the bodies use. declare fills arrays_ and has to run
 * before the loops that pick from it; statement then adds one loop at a time, and finish prints
 * the results. The loops share rng_, so adding or moving a draw changes what follows for the same
 * seed. They also share counter_, which keeps the names of loop counters and bound variables
 * distinct.
 */
#include "array_loops.h"

#include <algorithm>

#include "support/check.h"

namespace vevez::difftest {

namespace {

// Arrays stay short: every loop over them runs a few dozen steps at most.
constexpr uint32_t kMaxLen = 48;

}  // namespace

// A stream seeded by its seed plainly is its neighbour's shifted by one draw:
// the seed is scrambled first so neighbouring seeds make unrelated loops.
ArrayLoops::ArrayLoops(uint64_t seed) : rng_(Rng(seed ^ 0x6C6F6F7061727273ULL).next()) {}

// Ints run from 0 to 99 and longs from 0 to 19999999999, so many longs do not fit in 32 bits.
// Doubles end in .5 or .25, which binary floating point holds exactly.
std::string ArrayLoops::literal(Elem e) {
  switch (e) {
    case Elem::Int: return std::to_string(rng_.below(100));
    case Elem::Long: return std::to_string(rng_.next() % 20000000000ULL);
    case Elem::Double: return std::to_string(rng_.below(20)) + (rng_.chance(50) ? ".5" : ".25");
  }
  VEVEZ_UNREACHABLE("element kind");
}

// The sign is written apart from the magnitude: offset -2 on xi with counter xc0 gives xi[xc0 -
// 2], and offset 0 gives plain xi[xc0].
std::string ArrayLoops::at(const Array& a, const std::string& i, int offset) const {
  if (offset == 0) return std::string(a.name) + "[" + i + "]";
  std::string sign = offset > 0 ? " + " : " - ";
  return std::string(a.name) + "[" + i + sign + std::to_string(offset > 0 ? offset : -offset) + "]";
}

void ArrayLoops::declare(std::string& out, int indent) {
  begin(out, indent);
  static const struct {
    const char* name;
    Elem elem;
    const char* type;
  } kArrays[] = {
      {"xi", Elem::Int, "int"},   {"xj", Elem::Int, "int"},       {"xl", Elem::Long, "long"},
      {"xm", Elem::Long, "long"}, {"xd", Elem::Double, "double"}, {"xe", Elem::Double, "double"},
  };
  // An array starts either empty or with 6 to 17 elements.
  for (const auto& a : kArrays) {
    // Long enough that loops reading several arrays at offsets still run.
    uint32_t len = rng_.chance(4) ? 0 : 6 + rng_.below(12);
    std::string items;
    for (uint32_t k = 0; k < len; ++k) items += (k > 0 ? ", " : "") + literal(a.elem);
    line(std::string(a.type) + "[] " + a.name + " = [" + items + "]");
    // The stored length has to equal the number of items just written, because later range
    // arithmetic relies on it.
    arrays_.push_back({a.name, a.elem, len});
  }
  line("long xs = 0");
  line("double xf = 0.0");
}

// An element value of `a`'s type read from arrays of the same type.
std::string ArrayLoops::value(const Array& a, const std::string& i, Span& span, std::vector<uint32_t>& used) {
  // The array a is itself in arrays_, so this list holds at least one index and the draw below has
  // something to choose.
  std::vector<uint32_t> same;
  for (uint32_t k = 0; k < arrays_.size(); ++k) {
    if (arrays_[k].elem == a.elem) same.push_back(k);
  }
  uint32_t b = same[rng_.below(static_cast<uint32_t>(same.size()))];
  used.push_back(b);
  // Offsets run from -2 to 2. Recording the extremes in span lets counted_loop choose a range in
  // which this read is valid.
  int d = static_cast<int>(rng_.below(5)) - 2;
  span.lo_offset = std::min(span.lo_offset, d);
  span.hi_offset = std::max(span.hi_offset, d);
  std::string read = at(arrays_[b], i, d);
  // The forms that also read a at offset 0 need no extra record: a span starts at 0 on both sides,
  // and counted_loop has already put a in used.
  if (a.elem == Elem::Double) {
    switch (rng_.below(3)) {
      case 0: return read + " * 0.5 + " + literal(a.elem);
      case 1: return "(" + read + " + " + at(a, i, 0) + ") * 0.5";
      default: return read + " - 1.25";
    }
  }
  switch (rng_.below(3)) {
    case 0: return read + " + " + literal(a.elem);
    case 1: return read + " * 3 - " + at(a, i, 0);
    default: return "(" + read + " ^ " + literal(a.elem) + ")";
  }
}

// Writes one statement of a loop body and notes in span and used what it indexes, which
// counted_loop later turns into the loop's range. Both pick and d are drawn before the case is
// known, so cases that ignore them still use up those draws.
void ArrayLoops::body_item(const Array& a, const std::string& i, bool int_counter, Span& span,
                           std::vector<uint32_t>& used, uint32_t index) {
  uint32_t pick = rng_.below(static_cast<uint32_t>(arrays_.size()));
  const Array& other = arrays_[pick];
  int d = static_cast<int>(rng_.below(5)) - 2;
  switch (rng_.below(9)) {
    case 0:
    case 1:
      used.push_back(pick);
      span.lo_offset = std::min(span.lo_offset, d);
      span.hi_offset = std::max(span.hi_offset, d);
      line(acc(other.elem) + " = " + acc(other.elem) + " + " + at(other, i, d));
      return;
    case 2:
    case 3:
    case 4:
      span.lo_offset = std::min(span.lo_offset, d);
      span.hi_offset = std::max(span.hi_offset, d);
      // value() widens the span for its own read as well. For xi[xc0 - 2] = xj[xc0 + 1] + 7 the
      // span becomes -2 to 1, so the counter starts no lower than 2 and stops at least one element
      // early.
      line(at(a, i, d) + " = " + value(a, i, span, used));
      return;
    case 5:
      // The exit test reads an element already known in range.
      if (rng_.chance(50)) {
        line("if (" + at(a, i, 0) + " > " + literal(a.elem) + ") {");
      } else {
        // index is the statement's place in the body, 0 to 2, so the counter is compared with a
        // value from 0 to 7. The loop may end before reaching it.
        line("if (" + i + " == " + std::to_string(index + rng_.below(6)) + ") {");
      }
      line(rng_.chance(50) ? "    break" : "    continue");
      line("}");
      return;
    case 6:
      used.push_back(pick);
      span.lo_offset = std::min(span.lo_offset, d);
      span.hi_offset = std::max(span.hi_offset, d);
      line("println(" + at(other, i, d) + ")");
      return;
    case 7: {
      // An index past the end on a path only taken while it is in range.
      int c = 3 + static_cast<int>(rng_.below(4));
      // This offset of 3 to 6 stays out of span and used because the emitted test guards the read.
      // Recording it would shorten the loop for no need.
      line("if (" + i + " + " + std::to_string(c) + " < " + other.name + ".len()) {");
      line("    " + acc(other.elem) + " = " + acc(other.elem) + " + " + at(other, i, c));
      line("}");
      return;
    }
    default:
      // A long counter is not added to an int element. Nothing is written then, so a loop body can
      // end up empty.
      if (a.elem == Elem::Int && !int_counter) return;
      line(at(a, i, 0) + " = " + at(a, i, 0) + (a.elem == Elem::Double ? " + " + i + " * 0.5" : " + " + i));
      return;
  }
}

// Writes the header line only; the caller adds the body and the closing brace.
std::string ArrayLoops::open_loop(const std::string& i, bool long_counter, int lo, const std::string& bound,
                                  bool inclusive) {
  return std::string("for (") + (long_counter ? "long " : "int ") + i + " = " + std::to_string(lo) + "; " + i +
         (inclusive ? " <= " : " < ") + bound + "; " + i + "++) {";
}

void ArrayLoops::counted_loop() {
  bool long_counter = rng_.chance(35);
  std::string i = "xc" + std::to_string(counter_++);
  const Array& a = arrays_[rng_.below(static_cast<uint32_t>(arrays_.size()))];
  Span span;
  std::vector<uint32_t> used;
  // The index of a is recovered from its address in the vector. It goes in first because body
  // items may index a without adding it to used.
  used.push_back(static_cast<uint32_t>(&a - arrays_.data()));
  // The body comes first: its offsets decide the loop's range.
  std::string body, *outer = out_;
  // Lines go into body until out_ is restored, so text that must precede the loop can still be
  // written afterwards.
  out_ = &body;
  ++indent_;
  uint32_t items = 1 + rng_.below(3);
  for (uint32_t k = 0; k < items; ++k) body_item(a, i, !long_counter, span, used, k);
  --indent_;
  out_ = outer;
  // The shortest array used limits the loop for all of them, since each index is held to the same
  // span.
  const Array* shortest = &arrays_[used[0]];
  for (uint32_t u : used) {
    if (arrays_[u].len < shortest->len) shortest = &arrays_[u];
  }
  // The lowest index is lo plus lo_offset, which must not fall below 0: an offset of -2 gives a
  // start of 2 or 3.
  int lo = -span.lo_offset + static_cast<int>(rng_.below(2));
  // Exclusive top of the range every index allows.
  int top = static_cast<int>(shortest->len) - span.hi_offset;
  bool inclusive = rng_.chance(40);
  std::string bound;
  switch (rng_.below(3)) {
    // With length 10 and hi_offset 2, the exclusive test is < len() - 2 and the inclusive one <=
    // len() - 3. Both stop at 7, whose highest index is 9.
    case 0: {
      int cut = span.hi_offset + (inclusive ? 1 : 0);
      bound = std::string(shortest->name) + ".len()" + (cut > 0 ? " - " + std::to_string(cut) : "");
      break;
    }
    case 1: {
      std::string n = "xn" + std::to_string(counter_++);
      // The random part only lowers the bound, so the loop may stop short but not run over. For an
      // empty array the bound is too low for even one pass, because lo is at least 0.
      int v = top - static_cast<int>(rng_.below(3)) - (inclusive ? 1 : 0);
      line(std::string(rng_.chance(50) ? "long " : "int ") + n + " = " + std::to_string(v));
      bound = n;
      break;
    }
    default: bound = std::to_string(top - static_cast<int>(rng_.below(2)) - (inclusive ? 1 : 0)); break;
  }
  line(open_loop(i, long_counter, lo, bound, inclusive));
  *out_ += body;
  line("}");
}

void ArrayLoops::push_loop() {
  Array& a = arrays_[rng_.below(static_cast<uint32_t>(arrays_.size()))];
  int d = static_cast<int>(rng_.below(2));
  // Keeps a.len - d from wrapping around as an unsigned value, and leaves at least one element to
  // read.
  if (a.len <= static_cast<uint32_t>(d)) return;
  // The count is limited both by the elements present at the start and by the room left up to
  // kMaxLen. With length 45 and d 1 that is the smaller of 44 and 3, so 1 to 3 pushes are made.
  uint32_t n = std::min(a.len - d, kMaxLen - std::min(kMaxLen, a.len));
  if (n == 0) return;
  n = 1 + rng_.below(n);
  std::string i = "xc" + std::to_string(counter_++), bound = std::to_string(n);
  if (rng_.chance(40)) {
    bound = "xn" + std::to_string(counter_++);
    line("int " + bound + " = " + std::to_string(n));
  }
  // The body changes the length: the loop keeps every check.
  line(open_loop(i, rng_.chance(35), 0, bound, false));
  line("    " + std::string(a.name) + ".push(" + at(a, i, d) + " + " + literal(a.elem) + ")");
  if (rng_.chance(50)) line("    " + acc(a.elem) + " = " + acc(a.elem) + " + " + at(a, i, 0));
  line("}");
  // The emitted loop has no early exit, so it pushes exactly n elements and the tracked length
  // stays exact.
  a.len += n;
}

void ArrayLoops::nested_loop() {
  // Both picks can name the same array; writes through the inner counter then change what the
  // outer one reads.
  const Array& a = arrays_[rng_.below(static_cast<uint32_t>(arrays_.size()))];
  const Array& b = arrays_[rng_.below(static_cast<uint32_t>(arrays_.size()))];
  std::string i = "xc" + std::to_string(counter_++), j = "xc" + std::to_string(counter_++);
  int d = static_cast<int>(rng_.below(2));
  std::string cut = d > 0 ? " - " + std::to_string(d) : "";
  // Stopping d early keeps the read at i + d in range: with length 10 and d 1, the counter ends at
  // 8 and the read at 9.
  line(open_loop(i, rng_.chance(35), 0, std::string(a.name) + ".len()" + cut, false));
  ++indent_;
  line(open_loop(j, rng_.chance(35), rng_.below(2), std::string(b.name) + ".len()", false));
  line("    " + acc(b.elem) + " = " + acc(b.elem) + " + " + at(b, j, 0));
  if (rng_.chance(50)) line("    " + acc(a.elem) + " = " + acc(a.elem) + " + " + at(a, i, d));
  if (rng_.chance(40)) line("    " + at(b, j, 0) + " = " + at(b, j, 0) + (b.elem == Elem::Double ? " * 0.5" : " + 1"));
  // This test closes the inner body, so continue skips nothing there, while break ends the inner
  // loop early.
  if (rng_.chance(30)) {
    line("    if (" + j + " == " + i + ") {");
    line(rng_.chance(50) ? "        break" : "        continue");
    line("    }");
  }
  line("}");
  --indent_;
  line("}");
}

// Uses cs and bump, which the surrounding program has to declare. Each case pairs its bounds with
// its own neighbour index: reading i + 1 stops one early, and reading i - 1 starts at 1.
void ArrayLoops::cells_loop() {
  std::string i = "xc" + std::to_string(counter_++);
  bool long_counter = rng_.chance(35);
  switch (rng_.below(4)) {
    case 0:
      line(open_loop(i, long_counter, 0, "cs.len() - 1", false));
      line("    cs[" + i + "].a = cs[" + i + " + 1].a + 1");
      break;
    case 1:
      line(open_loop(i, long_counter, 1, "cs.len()", false));
      // Each pass builds on the element that the previous pass wrote, so a result carries along
      // the whole array.
      line("    cs[" + i + "] = bump(cs[" + i + " - 1], " + std::to_string(rng_.below(5)) + ")");
      break;
    case 2:
      line(open_loop(i, long_counter, 0, "cs.len() - 1", true));
      line("    xs = xs + cs[" + i + "].n");
      line("    cs[" + i + "].p.x = cs[" + i + "].p.x + 1");
      break;
    default:
      line(open_loop(i, long_counter, 0, "cs.len()", false));
      line("    xf = xf + cs[" + i + "].d + cs[" + i + "].p.y");
      break;
  }
  line("}");
}

void ArrayLoops::statement(std::string& out, int indent) {
  begin(out, indent);
  switch (rng_.below(8)) {
    case 0: push_loop(); return;
    case 1: nested_loop(); return;
    case 2: cells_loop(); return;
    // Five of the eight draws land here, which makes counted loops the most common kind.
    default: counted_loop(); return;
  }
}

// Runs past an end or below zero; the failure ends the program after the
// output so far, at the same index at every level.
void ArrayLoops::failing_loop() {
  const Array& a = arrays_[rng_.below(static_cast<uint32_t>(arrays_.size()))];
  std::string i = "xc" + std::to_string(counter_++);
  bool long_counter = rng_.chance(35);
  std::string len = std::string(a.name) + ".len()";
  // The first and last cases fail when the index reaches len, even for an empty array. The second
  // fails when its write reaches len, and the third on its first pass, at index -2 or -1. These
  // two do nothing when the array is empty.
  switch (rng_.below(4)) {
    case 0:
      line(open_loop(i, long_counter, 0, len, true));
      line("    println(" + at(a, i, 0) + ")");
      break;
    case 1:
      line(open_loop(i, long_counter, 0, len, false));
      line("    " + at(a, i, 1) + " = " + at(a, i, 0) + (a.elem == Elem::Double ? " + 0.5" : " + 1"));
      break;
    case 2:
      line(open_loop(i, long_counter, static_cast<int>(rng_.below(2)), len, false));
      line("    println(" + acc(a.elem) + ")");
      line("    " + acc(a.elem) + " = " + acc(a.elem) + " + " + at(a, i, -2));
      break;
    default:
      line(open_loop(i, long_counter, 0, len + " + " + std::to_string(1 + rng_.below(3)), false));
      line("    " + acc(a.elem) + " = " + acc(a.elem) + " + " + at(a, i, 0));
      line("    println(" + acc(a.elem) + ")");
      break;
  }
  line("}");
  // Reached only if the loop did not fail, as with an empty array in the second or third case.
  line("println(" + std::string(a.name) + ")");
}

void ArrayLoops::finish(std::string& out, int indent) {
  begin(out, indent);
  line("println(xs)");
  line("println(xf)");
  for (const Array& a : arrays_) line("println(" + std::string(a.name) + ")");
  // Comes after the prints, so the sums and arrays are already in the output when the loop ends
  // the program.
  if (rng_.chance(30)) failing_loop();
}

}  // namespace vevez::difftest
