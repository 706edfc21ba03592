/*
 * Writes the source lines that put enum, map, optional and struct-array values into a generated
 * program, and keeps enough state to make those lines valid. declare() must come first: it fixes
 * the int names that small_int() may use and the starting lengths shapes_ and recs_. A call of
 * statement() then emits at most one random operation and moves the lengths and the written keys
 * along with it, so later indexes and map reads name something that exists. finish() prints the
 * values and adds the arrays into total, which goes out last. The builders point(), shape() and
 * rec() return literals and emit nothing.
 */
#include "data_shapes.h"

#include <algorithm>

namespace vevez::difftest {

namespace {

constexpr uint32_t kMaxShapes = 8;
constexpr uint32_t kMaxRecs = 6;

}  // namespace

// Scrambled like the loops' stream, so neighbouring seeds differ here too.
DataShapes::DataShapes(uint64_t seed) : rng_(Rng(seed ^ 0x6461746173686170ULL).next()) {}

// measure turns a value into a number that shows both size and content: Tags([5, 7]) gives 2 * 100
// + 7 = 207. relabel keeps a Tags value non-empty, since Tags([5, 7]) becomes Tags([5, 2]). Box
// and Rec use Pt, which this text does not declare, so the program has to declare it as well.
const char* DataShapes::declarations() {
  return R"vesk(enum Shape { Dot(int), Box(Pt), Tags(long[]), Label(string), Empty }

struct Rec {
    string name
    int[] marks
    Pt? at
}

fun measure(Shape s) : long {
    long r = 0
    match (s) {
        Dot(n) => r = n
        Box(p) => r = p.x * 2
        Tags(xs) => r = xs.len() * 100 + xs[xs.len() - 1]
        Label(t) => r = t.len()
        Empty => r = -1
    }
    return r
}

fun relabel(Shape s, string t) : Shape {
    Shape out = Shape::Label(t)
    match (s) {
        Label(old) => out = Shape::Label(old + t)
        Tags(xs) => out = Shape::Tags([xs[0], xs.len()])
        _ => out = s
    }
    return out
}

)vesk";
}

// Falls back to a literal in 0..49 when declare() was given no int variables.
std::string DataShapes::small_int() {
  if (!ints_.empty() && rng_.chance(30)) return ints_[rng_.below(static_cast<uint32_t>(ints_.size()))];
  return std::to_string(rng_.below(50));
}

// The .5 makes every y, from 0.5 to 8.5, exactly representable in a double.
std::string DataShapes::point() { return "Pt { x: " + small_int() + ", y: " + std::to_string(rng_.below(9)) + ".5 }"; }

std::string DataShapes::shape() {
  switch (rng_.below(5)) {
    case 0: return "Shape::Dot(" + small_int() + ")";
    case 1: return "Shape::Box(" + point() + ")";
    case 2: {
      // Never empty: measure reads the last element.
      std::string items = std::to_string(rng_.below(1000));
      // Up to two more items, as large as 8999999999, which no 32-bit int holds; the payload is
      // long[].
      for (uint32_t k = rng_.below(3); k > 0; --k) items += ", " + std::to_string(rng_.next() % 9000000000ULL);
      return "Shape::Tags([" + items + "])";
    }
    case 3: return "Shape::Label(\"" + std::string(1 + rng_.below(4), static_cast<char>('a' + rng_.below(26))) + "\")";
    default: return "Shape::Empty";
  }
}

// Three letters at one or two repeats give only six names, so equal names turn up often and a
// comparison of two records cannot rest on the name alone. Unlike the items of Tags, marks may be
// empty.
std::string DataShapes::rec() {
  std::string marks;
  for (uint32_t k = rng_.below(4); k > 0; --k) marks += (marks.empty() ? "" : ", ") + std::to_string(rng_.below(9));
  return "Rec { name: \"" + std::string(1 + rng_.below(2), static_cast<char>('a' + rng_.below(3))) + "\", marks: [" +
         marks + "], at: " + (rng_.chance(50) ? std::string("null") : point()) + " }";
}

void DataShapes::declare(std::string& out, int indent, const std::vector<std::string>& ints) {
  begin(out, indent);
  ints_ = ints;
  // At least one element, because statement() draws an index below this count.
  shapes_ = 1 + rng_.below(3);
  std::string items;
  for (uint32_t k = 0; k < shapes_; ++k) items += (k > 0 ? ", " : "") + shape();
  line("Shape[] shapes = [" + items + "]");
  line("map<string, Pt> pts = {}");
  line("int? maybe = " + (rng_.chance(50) ? std::string("null") : small_int()));
  line("Pt? spot = null");
  recs_ = 1 + rng_.below(3);
  std::string recs;
  for (uint32_t k = 0; k < recs_; ++k) recs += (k > 0 ? ", " : "") + rec();
  line("Rec[] recs = [" + recs + "]");
  line("long total = 0");
}

void DataShapes::statement(std::string& out, int indent) {
  begin(out, indent);
  // Drawn before the case is known, from the lengths as they stand ahead of this statement. ri and
  // rj may name the same element.
  std::string at = "shapes[" + std::to_string(rng_.below(shapes_)) + "]";
  std::string ri = "recs[" + std::to_string(rng_.below(recs_)) + "]";
  std::string rj = "recs[" + std::to_string(rng_.below(recs_)) + "]";
  switch (rng_.below(18)) {
    case 0:
      // The emitted line runs once, at the top level of main, so this count and the length at run
      // time grow together. At the cap nothing is emitted.
      if (shapes_ < kMaxShapes) {
        line("shapes.push(" + shape() + ")");
        ++shapes_;
      }
      return;
    case 1: line(at + " = " + shape()); return;
    case 2: line("total += measure(" + at + ")"); return;
    case 3:
      line(at + " = relabel(" + at + ", \"" + std::string(1, static_cast<char>('a' + rng_.below(26))) + "\")");
      return;
    case 4: {
      // A copy taken before the write keeps the old value.
      std::string kept = "kept" + std::to_string(counter_++);
      line("Shape " + kept + " = " + at);
      line(at + " = " + shape());
      line("println(" + kept + ")");
      return;
    }
    case 5: {
      std::string k = key();
      line("pts[" + k + "] = " + point());
      // A repeated key is stored once, so case 6 picks among the written keys evenly.
      if (std::find(keys_.begin(), keys_.end(), k) == keys_.end()) keys_.push_back(k);
      return;
    }
    case 6: {
      if (keys_.empty()) return;
      const std::string& k = keys_[rng_.below(static_cast<uint32_t>(keys_.size()))];
      if (rng_.chance(50)) {
        line("pts[" + k + "].x = pts[" + k + "].x + " + small_int());
      } else {
        line("total += pts[" + k + "].x");
      }
      return;
    }
    case 7: line("maybe = " + (rng_.chance(40) ? std::string("null") : small_int())); return;
    case 8: line("total += maybe ?? " + std::to_string(rng_.below(9))); return;
    case 9: line("spot = " + (rng_.chance(40) ? std::string("null") : point())); return;
    case 10: line("total += spot?.x ?? " + std::to_string(rng_.below(9))); return;
    case 11:
      if (recs_ < kMaxRecs) {
        line("recs.push(" + rec() + ")");
        ++recs_;
      }
      return;
    case 12: line(ri + ".marks.push(" + small_int() + ")"); return;
    case 13: {
      // A copy taken before the push keeps the old marks: it differs and comes first.
      std::string kept = "rkept" + std::to_string(counter_++);
      line("Rec " + kept + " = " + ri);
      line(ri + ".marks.push(" + std::to_string(rng_.below(9)) + ")");
      line("println(" + kept + " == " + ri + ")");
      line("println(" + kept + " < " + ri + ")");
      return;
    }
    case 14:
      line("if (" + ri + (rng_.chance(50) ? " < " : " == ") + rj + ") {");
      line("    total += " + ri + ".marks.len()");
      line("}");
      return;
    // Sorting moves elements but keeps the length, so recs_ needs no change.
    case 15: line("sort(recs)"); return;
    case 16:
      // One element has to stay, so recs_ never falls to 0 and the next index draw has a valid
      // range.
      if (recs_ > 1) {
        std::string popped = "rpop" + std::to_string(counter_++);
        line("Rec " + popped + " = recs.pop()");
        line("total += " + popped + ".marks.len() + " + popped + ".name.len()");
        --recs_;
      }
      return;
    default: line(ri + ".at = " + (rng_.chance(40) ? std::string("null") : point())); return;
  }
}

void DataShapes::finish(std::string& out, int indent) {
  begin(out, indent);
  line("for (Shape s in shapes) {");
  line("    println(s)");
  line("    total += measure(s)");
  line("}");
  line("println(pts)");
  line("println(maybe)");
  line("println(spot)");
  line("println(recs)");
  line("for (Rec r in recs) {");
  // A record without a point adds 0 for it: three marks and a null at give 3, while three marks
  // and a point with x = 4 give 7.
  line("    total += r.marks.len() + (r.at?.x ?? 0)");
  line("}");
  line("println(total)");
}

}  // namespace vevez::difftest
