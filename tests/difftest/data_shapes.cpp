#include "data_shapes.h"

#include <algorithm>

namespace vevez::difftest {

namespace {

constexpr uint32_t kMaxShapes = 8;

}  // namespace

// Scrambled like the loops' stream, so neighbouring seeds differ here too.
DataShapes::DataShapes(uint64_t seed) : rng_(Rng(seed ^ 0x6461746173686170ULL).next()) {}

const char* DataShapes::declarations() {
  return R"vesk(enum Shape { Dot(int), Box(Pt), Tags(long[]), Label(string), Empty }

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

void DataShapes::line(const std::string& text) { *out_ += std::string(indent_ * 4, ' ') + text + "\n"; }

std::string DataShapes::small_int() {
  if (!ints_.empty() && rng_.chance(30)) return ints_[rng_.below(static_cast<uint32_t>(ints_.size()))];
  return std::to_string(rng_.below(50));
}

std::string DataShapes::point() { return "Pt { x: " + small_int() + ", y: " + std::to_string(rng_.below(9)) + ".5 }"; }

std::string DataShapes::shape() {
  switch (rng_.below(5)) {
    case 0: return "Shape::Dot(" + small_int() + ")";
    case 1: return "Shape::Box(" + point() + ")";
    case 2: {
      // Never empty: measure reads the last element.
      std::string items = std::to_string(rng_.below(1000));
      for (uint32_t k = rng_.below(3); k > 0; --k) items += ", " + std::to_string(rng_.next() % 9000000000ULL);
      return "Shape::Tags([" + items + "])";
    }
    case 3: return "Shape::Label(\"" + std::string(1 + rng_.below(4), static_cast<char>('a' + rng_.below(26))) + "\")";
    default: return "Shape::Empty";
  }
}

void DataShapes::declare(std::string& out, int indent, const std::vector<std::string>& ints) {
  out_ = &out;
  indent_ = indent;
  ints_ = ints;
  shapes_ = 1 + rng_.below(3);
  std::string items;
  for (uint32_t k = 0; k < shapes_; ++k) items += (k > 0 ? ", " : "") + shape();
  line("Shape[] shapes = [" + items + "]");
  line("map<string, Pt> pts = {}");
  line("int? maybe = " + (rng_.chance(50) ? std::string("null") : small_int()));
  line("Pt? spot = null");
  line("long total = 0");
}

void DataShapes::statement(std::string& out, int indent) {
  out_ = &out;
  indent_ = indent;
  std::string at = "shapes[" + std::to_string(rng_.below(shapes_)) + "]";
  switch (rng_.below(11)) {
    case 0:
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
    default: line("total += spot?.x ?? " + std::to_string(rng_.below(9))); return;
  }
}

void DataShapes::finish(std::string& out, int indent) {
  out_ = &out;
  indent_ = indent;
  line("for (Shape s in shapes) {");
  line("    println(s)");
  line("    total += measure(s)");
  line("}");
  line("println(pts)");
  line("println(maybe)");
  line("println(spot)");
  line("println(total)");
}

}  // namespace vevez::difftest
