/*
 * Turns a seed into the text of a random program. Helper functions come first, then main, all
 * appended line by line to out_; program() puts the shared declarations in front at the end.
 * Statements ask for expressions of a given type, named by an index into kTypes, and expressions
 * take their leaves from vars_, the variables in scope at that point, or from literals. Depth
 * limits end the recursion here, and fixed bounds keep the emitted loops finite. main also weaves
 * in lines from loops_, shapes_ and calls_, which write to the same out_.
 */
#include "program_gen.h"

#include <string>
#include <vector>

#include "array_loops.h"
#include "call_forms.h"
#include "data_shapes.h"
#include "rng.h"

namespace vevez::difftest {
namespace {

// max_literal bounds the integers that literal() draws and stays inside the type's range: 100 for
// i8, whose top is 127. The float row leaves it at 0, as its literals come from a fixed list.
struct Type {
  const char* name;
  bool is_signed;
  bool is_float;
  uint32_t bits;
  uint64_t max_literal;
  bool is_bool = false;
};

// Other code finds rows by position: kInt below, kLong and kDouble in cell_literal(), and bool as
// the last row. Moving a row means updating those, and a new row count also changes what each seed
// generates.
const Type kTypes[] = {
    {"i8", true, false, 8, 100},
    {"i16", true, false, 16, 1000},
    {"int", true, false, 32, 100000},
    {"long", true, false, 64, 1000000000000ULL},
    {"byte", false, false, 8, 200},
    {"short", false, false, 16, 60000},
    {"uint", false, false, 32, 4000000000ULL},
    {"ulong", false, false, 64, 1000000000000ULL},
    {"double", true, true, 64, 0},
    {"bool", false, false, 1, 1, true},
};
constexpr uint32_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);
constexpr uint32_t kInt = 2;
// bool stays last so that cond() can leave it out by drawing below kTypeCount - 1.
constexpr uint32_t kBool = kTypeCount - 1;

// An array of structs that own nothing, written whole and field by field
// between the statements of main; `bump` rebuilds an element from itself.
const char* const kStructDecls = R"vesk(struct Pt {
    int x
    double y
}

struct Cell {
    int a
    long n
    double d
    bool f
    Pt p
}

fun bump(Cell c, int by) : Cell {
    return Cell { a: c.a + by, n: c.n * 3, d: c.d * 0.5, f: !c.f, p: Pt { x: c.p.x - by, y: c.p.y + 1.25 } }
}

)vesk";

// assignable is false for parameters and loop counters. A random assignment can therefore not
// reset a counter and keep its loop from ending.
struct Var {
  std::string name;
  uint32_t type;
  bool assignable;
};

// Signature of a finished helper; params and ret hold indexes into kTypes.
struct Fn {
  std::string name;
  std::vector<uint32_t> params;
  uint32_t ret;
};

// Good for one program: out_, fns_ and counter_ only grow, so a second call of program() would add
// to the first text.
class Generator {
 public:
  // The cell, text and array-loop statements draw from streams of their
  // own: the numeric part of each seed's program stays what it was before
  // they were added.
  explicit Generator(uint64_t seed)
      : rng_(seed),
        cells_rng_(seed ^ 0x5DEECE66DULL),
        text_rng_(seed ^ 0x7465787442756964ULL),
        loops_(seed),
        shapes_(seed),

        calls_(seed) {}

  std::string program() {
    uint32_t helpers = 1 + rng_.below(3);
    for (uint32_t i = 0; i < helpers; ++i) helper(i);
    main_fn();
    return std::string(kStructDecls) + DataShapes::declarations() + CallForms::declarations() + out_;
  }

 private:
  const Type& type(uint32_t t) const { return kTypes[t]; }

  // Never negative; negative values arise only through operators. For i8 the wide draw is next() %
  // 101, so 0 to 100, while the 30 percent branch favours 0 to 9.
  std::string literal(uint32_t t) {
    const Type& ty = type(t);
    if (ty.is_bool) return rng_.chance(50) ? "true" : "false";
    if (ty.is_float) {
      static const char* kFloats[] = {"0.5", "1.25", "2.0", "3.75", "0.125", "10.0", "1.5"};
      return kFloats[rng_.below(7)];
    }
    uint64_t v = rng_.chance(30) ? rng_.below(10) : rng_.next() % (ty.max_literal + 1);
    return std::to_string(v);
  }

  // The pointer leads into vars_ and may dangle once a variable is added, so callers use it before
  // declaring anything. Null means that nothing in scope fits.
  const Var* pick_var(uint32_t t, bool assignable) {
    std::vector<const Var*> fit;
    for (const Var& v : vars_) {
      if (v.type == t && (!assignable || v.assignable)) fit.push_back(&v);
    }
    if (fit.empty()) return nullptr;
    return fit[rng_.below(static_cast<uint32_t>(fit.size()))];
  }

  std::string leaf(uint32_t t) {
    if (rng_.chance(65)) {
      if (const Var* v = pick_var(t, false)) return v->name;
    }
    return literal(t);
  }

  // Each nested call lowers depth, so the text stays finite. A bool may go through cond(), which
  // starts again at depth 2, but with a non-bool type, and expressions of those types never come
  // back to cond().
  std::string expr(uint32_t t, int depth) {
    if (depth <= 0 || rng_.chance(25)) return leaf(t);
    const Type& ty = type(t);
    if (ty.is_bool) {
      switch (rng_.below(4)) {
        case 0: return "(" + expr(t, depth - 1) + " && " + expr(t, depth - 1) + ")";
        case 1: return "(" + expr(t, depth - 1) + " || " + expr(t, depth - 1) + ")";
        case 2: return "!(" + expr(t, depth - 1) + ")";
        default: return cond(0);
      }
    }
    std::string a = expr(t, depth - 1);
    if (ty.is_float) {
      switch (rng_.below(5)) {
        case 0: return "(" + a + " + " + expr(t, depth - 1) + ")";
        case 1: return "(" + a + " - " + expr(t, depth - 1) + ")";
        // Multiplying and dividing by small literals keeps every value finite.
        case 2: return "(" + a + " * " + std::string(rng_.chance(50) ? "0.5" : "1.5") + ")";
        case 3: return "(" + a + " / " + std::string(rng_.chance(50) ? "2.0" : "1.25") + ")";
        // The operand is a name, a non-negative literal or a parenthesised expression, so the
        // minus never meets another one to form "--". The integer negation below relies on the
        // same.
        default: return "(-" + a + ")";
      }
    }
    std::string b = expr(t, depth - 1);
    // Only signed types reach the last case, negation; for unsigned ones the draw ends at 11. b is
    // drawn by then, even if a unary operator drops it.
    switch (rng_.below(ty.is_signed ? 13 : 12)) {
      case 0: return "(" + a + " + " + b + ")";
      case 1: return "(" + a + " - " + b + ")";
      case 2: return "(" + a + " * " + b + ")";
      // (x & 7) + 1 lies in 1..8: never 0, never -1.
      case 3: return "(" + a + " / ((" + b + " & 7) + 1))";
      case 4: return "(" + a + " % ((" + b + " & 7) + 1))";
      case 5: return "(" + a + " & " + b + ")";
      case 6: return "(" + a + " | " + b + ")";
      case 7: return "(" + a + " ^ " + b + ")";
      // The mask keeps the shift count in 0..7, below the width of the narrowest integer type, 8
      // bits: b = 13 shifts by 5.
      case 8: return "(" + a + " << (" + b + " & 7))";
      case 9: return "(" + a + " >> (" + b + " & 7))";
      case 10: return "(" + a + " ** " + std::to_string(rng_.below(4)) + ")";
      case 11: return "(~" + a + ")";
      default: return "(-" + a + ")";
    }
  }

  std::string cond(int depth) {
    if (depth > 0 && rng_.chance(25)) {
      // Two separate initialisers fix the order of the draws: a is complete before b starts.
      std::string a = cond(depth - 1), b = cond(depth - 1);
      switch (rng_.below(3)) {
        case 0: return "(" + a + " && " + b + ")";
        case 1: return "(" + a + " || " + b + ")";
        default: return "!(" + a + ")";
      }
    }
    if (rng_.chance(15)) {
      if (const Var* v = pick_var(kBool, false)) return v->name;
    }
    uint32_t t = rng_.below(kTypeCount - 1);  // bools only compare by being used
    static const char* kCmp[] = {"<", "<=", ">", ">=", "==", "!="};
    return "(" + expr(t, 2) + " " + kCmp[rng_.below(6)] + " " + expr(t, 2) + ")";
  }

  void line(const std::string& text) { out_ += std::string(indent_ * 4, ' ') + text + "\n"; }

  void declare(const std::string& name, uint32_t t, bool assignable) {
    line(std::string(type(t).name) + " " + name + " = " + literal(t));
    vars_.push_back({name, t, assignable});
  }

  std::string call_of(const Fn& f) {
    std::string args;
    for (size_t i = 0; i < f.params.size(); ++i) {
      if (i > 0) args += ", ";
      args += expr(f.params[i], 2);
    }
    return f.name + "(" + args + ")";
  }

  // Builds main's text: appends of interpolations, literals and other texts,
  // the text's own length inside the piece, and forms that build a new text
  // (a prefix, a chain of two appends).
  void text_statement() {
    // Any variable in scope will do, loop counters included, since its value is only interpolated
    // into text.
    if (vars_.empty()) return;
    const Var& v = vars_[text_rng_.below(static_cast<uint32_t>(vars_.size()))];
    switch (text_rng_.below(6)) {
      case 0: line("notes = notes + \"${" + v.name + "},\""); return;
      case 1: line("notes = notes + \"" + std::string(1, static_cast<char>('a' + text_rng_.below(26))) + "\""); return;
      case 2: line("notes = notes + \"${notes.len()}:\""); return;
      case 3: {
        // A counter of its own leaves the numbers in the other variables' names unaffected by text
        // statements.
        std::string piece = "piece" + std::to_string(text_counter_++);
        line("string " + piece + " = \"${" + v.name + "}/\"");
        line("notes = notes + " + piece);
        return;
      }
      case 4: line("notes = notes + \"${" + v.name + "}\" + \"|\""); return;
      default: line("notes = \"${" + v.name + "};\" + notes"); return;
    }
  }

  // At depth 0 only kinds 0 to 5 can come up, none of which calls block(), so nesting stops. A
  // kind that finds no fitting variable or helper emits nothing.
  void statement(int depth, bool in_loop) {
    if (in_main_ && text_rng_.chance(25)) text_statement();
    uint32_t kind = rng_.below(depth > 0 ? 12 : 6);
    switch (kind) {
      case 0:
      case 1:
      case 2: {
        const Var* v = pick_var(rng_.below(kTypeCount), true);
        if (!v) return;
        line(v->name + " = " + expr(v->type, 3));
        return;
      }
      case 3: {
        const Var* v = pick_var(rng_.below(kTypeCount), true);
        if (!v) return;
        line("println(" + v->name + ")");
        return;
      }
      case 4: {
        // Holds finished helpers only: h0 sees an empty list, h2 can call h0 and h1, and none can
        // call itself, so the program has no recursion through these calls.
        if (fns_.empty()) return;
        const Fn& f = fns_[rng_.below(static_cast<uint32_t>(fns_.size()))];
        const Var* v = pick_var(f.ret, true);
        if (!v) return;
        line(v->name + " = " + call_of(f));
        return;
      }
      case 5: {
        // break and continue need an enclosing loop. in_loop passes unchanged through if blocks
        // and starts as false in each function body.
        if (!in_loop) return;
        line("if (" + cond(1) + ") {");
        ++indent_;
        line(rng_.chance(50) ? "break" : "continue");
        --indent_;
        line("}");
        return;
      }
      case 6:
      case 7: {
        line("if (" + cond(2) + ") {");
        block(depth - 1, in_loop);
        if (rng_.chance(50)) {
          line("} else {");
          block(depth - 1, in_loop);
        }
        line("}");
        return;
      }
      case 8: {
        std::string i = "k" + std::to_string(counter_++);  // "i16" would be a type name
        line("for (int " + i + " = 0; " + i + " < " + std::to_string(1 + rng_.below(8)) + "; " + i + "++) {");
        // The for header declares the counter, so it is in scope for the body alone and is popped
        // after the block.
        vars_.push_back({i, kInt, false});
        block(depth - 1, true);
        vars_.pop_back();
        line("}");
        return;
      }
      case 10: {
        std::string k = "k" + std::to_string(counter_++);
        // The start is 0 to 2 and the end 2 to 7, so the range never runs backwards.
        std::string range =
            std::to_string(rng_.below(3)) + (rng_.chance(50) ? ".." : "..=") + std::to_string(2 + rng_.below(6));
        line("for (int " + k + " in " + range + ") {");
        vars_.push_back({k, kInt, false});
        block(depth - 1, true);
        vars_.pop_back();
        line("}");
        return;
      }
      case 11: {
        // The counter steps first, so a continue cannot skip it.
        std::string d = "d" + std::to_string(counter_++);
        line("int " + d + " = 0");
        // Declared ahead of the loop, so it stays in vars_ afterwards and later statements of the
        // enclosing block may read it, until that block cuts vars_ back.
        vars_.push_back({d, kInt, false});
        line("do {");
        ++indent_;
        line(d + " = " + d + " + 1");
        --indent_;
        block(depth - 1, true);
        line("} while (" + d + " < " + std::to_string(1 + rng_.below(5)) + ")");
        return;
      }
      // Kind 9, a while loop. Its counter outlives the loop in the same way as that of the do
      // loop.
      default: {
        // The counter steps first, so a continue cannot skip it.
        std::string w = "w" + std::to_string(counter_++);
        line("int " + w + " = 0");
        vars_.push_back({w, kInt, false});
        line("while (" + w + " < " + std::to_string(1 + rng_.below(6)) + ") {");
        ++indent_;
        line(w + " = " + w + " + 1");
        --indent_;
        block(depth - 1, true);
        line("}");
        return;
      }
    }
  }

  // Sets its own indentation, so callers add no level for it. Cutting vars_ back to its old size
  // drops the counters declared inside, whose names mean nothing after the closing brace.
  void block(int depth, bool in_loop) {
    ++indent_;
    size_t scope = vars_.size();
    uint32_t n = 1 + rng_.below(4);
    for (uint32_t i = 0; i < n; ++i) statement(depth, in_loop);
    vars_.resize(scope);
    --indent_;
  }

  // counter_ runs on across helpers and main, so these names do not repeat within a program.
  void locals(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) declare("v" + std::to_string(counter_++), rng_.below(kTypeCount), true);
  }

  void helper(uint32_t index) {
    Fn f{"h" + std::to_string(index), {}, rng_.below(kTypeCount)};
    uint32_t np = 1 + rng_.below(3);
    std::string params;
    // Starts a new scope: the variables of the helper written before are not visible in this one.
    vars_.clear();
    for (uint32_t i = 0; i < np; ++i) {
      f.params.push_back(rng_.below(kTypeCount));
      std::string name = "p" + std::to_string(i);
      if (i > 0) params += ", ";
      params += std::string(type(f.params.back()).name) + " " + name;
      vars_.push_back({name, f.params.back(), false});
    }
    line("fun " + f.name + "(" + params + ") : " + type(f.ret).name + " {");
    ++indent_;
    locals(1 + rng_.below(3));
    // Results go through a local: a literal-only expression has its own type,
    // which a return would not convert.
    declare("r", f.ret, true);
    --indent_;
    uint32_t n = 1 + rng_.below(4);
    ++indent_;
    for (uint32_t i = 0; i < n; ++i) statement(2, false);
    // An early exit in about 40 percent of the helpers, so that a function can have two return
    // paths.
    if (rng_.chance(40)) {
      line("if (" + cond(1) + ") {");
      ++indent_;
      line("r = " + expr(f.ret, 2));
      line("return r");
      --indent_;
      line("}");
    }
    line("r = " + expr(f.ret, 3));
    line("return r");
    --indent_;
    line("}");
    fns_.push_back(std::move(f));
  }

  // ---- the array of structs of main; draws only from cells_rng_ ----

  std::string cell_leaf(uint32_t t) {
    std::vector<const Var*> fit;
    for (const Var& v : vars_) {
      if (v.type == t) fit.push_back(&v);
    }
    if (!fit.empty() && cells_rng_.chance(50)) return fit[cells_rng_.below(static_cast<uint32_t>(fit.size()))]->name;
    if (type(t).is_bool) return cells_rng_.chance(50) ? "true" : "false";
    if (type(t).is_float) return std::to_string(cells_rng_.below(40)) + ".5";
    return std::to_string(cells_rng_.below(1000));
  }

  std::string cell_literal() {
    constexpr uint32_t kLong = 3, kDouble = 8;
    return "Cell { a: " + cell_leaf(kInt) + ", n: " + cell_leaf(kLong) + ", d: " + cell_leaf(kDouble) +
           ", f: " + cell_leaf(kBool) + ", p: Pt { x: " + cell_leaf(kInt) + ", y: " + cell_leaf(kDouble) + " } }";
  }

  // cells_ has to be at least 1 here, and no larger than the length of cs when the emitted line
  // runs.
  std::string cell_at() { return "cs[" + std::to_string(cells_rng_.below(cells_)) + "]"; }

  // Called only at the top level of main, so an emitted push runs exactly once and cells_ can
  // count it. Inside a block that may be skipped or repeated, the count and the real length would
  // drift apart.
  void cell_statement() {
    switch (cells_rng_.below(8)) {
      case 0: line(cell_at() + " = " + cell_literal()); return;
      case 1: line(cell_at() + " = " + cell_at()); return;
      case 2: line(cell_at() + " = bump(" + cell_at() + ", " + cell_leaf(kInt) + ")"); return;
      case 3: {
        // A copy taken before the write keeps the old fields.
        std::string t = "c" + std::to_string(counter_++), at = cell_at();
        line("Cell " + t + " = " + at);
        line(at + " = " + cell_literal());
        line("println(" + t + ".a + " + t + ".p.x)");
        line("println(" + t + ".d)");
        return;
      }
      case 4: line(cell_at() + ".p.x = " + cell_at() + ".a + " + cell_leaf(kInt)); return;
      // With the index as the amount, a grows by 0, 1, 2 and so on, so the elements change by
      // different amounts.
      case 5: {
        std::string q = "q" + std::to_string(counter_++);
        line("for (int " + q + " = 0; " + q + " < cs.len(); " + q + "++) {");
        line("    cs[" + q + "] = bump(cs[" + q + "], " + q + ")");
        line("}");
        return;
      }
      case 6:
        if (cells_ < 6) {
          line("cs.push(" + cell_literal() + ")");
          ++cells_;
        }
        return;
      default: line("println(" + cell_at() + ".n)"); return;
    }
  }

  // Goes field by field into the nested struct, so a wrong value shows on a line of its own.
  void print_cells() {
    line("for (Cell c in cs) {");
    line("    println(c.a)");
    line("    println(c.n)");
    line("    println(c.d)");
    line("    println(c.f)");
    line("    println(c.p.x)");
    line("    println(c.p.y)");
    line("}");
  }

  // The order of the declarations matters: the locals come first because cell_literal() may name
  // them, and cs and notes come before the statements that write to them.
  void main_fn() {
    vars_.clear();
    line("fun main() {");
    ++indent_;
    locals(4 + rng_.below(5));
    line("Cell[] cs = [" + cell_literal() + "]");
    cells_ = 1;
    line("string notes = \"<\"");
    // Set only once notes is declared, since text_statement() appends to it; helpers have no such
    // variable.
    in_main_ = true;
    loops_.declare(out_, indent_);
    std::vector<std::string> ints;
    // Only main's own locals exist at this point. They last until main ends, so the names handed
    // to shapes_ stay valid in its later statements.
    for (const Var& v : vars_) {
      if (v.type == kInt) ints.push_back(v.name);
    }
    shapes_.declare(out_, indent_, ints);
    calls_.declare(out_, indent_);
    uint32_t n = 8 + rng_.below(12);
    for (uint32_t i = 0; i < n; ++i) {
      statement(3, false);
      if (cells_rng_.chance(40)) cell_statement();
      if (loops_.wants_statement()) loops_.statement(out_, indent_);
      if (shapes_.wants_statement()) shapes_.statement(out_, indent_);
      if (calls_.wants_statement()) calls_.statement(out_, indent_);
    }
    in_main_ = false;
    line("println(notes)");
    line("println(notes.len())");
    // Only top-level variables are left by now. Counters remaining from while and do loops are not
    // assignable and so are not printed.
    for (const Var& v : std::vector<Var>(vars_)) {
      if (v.assignable) line("println(" + v.name + ")");
    }
    print_cells();
    shapes_.finish(out_, indent_);
    calls_.finish(out_, indent_);
    loops_.finish(out_, indent_);
    --indent_;
    line("}");
  }

  Rng rng_;
  Rng cells_rng_;
  // Elements of cs as pushed so far, 1 at the start of main and 6 at most.
  uint32_t cells_ = 0;
  Rng text_rng_;
  bool in_main_ = false;
  uint32_t text_counter_ = 0;
  ArrayLoops loops_;
  DataShapes shapes_;
  CallForms calls_;
  std::string out_;
  std::vector<Var> vars_;
  std::vector<Fn> fns_;
  // Counted in levels; line() writes four spaces for each.
  int indent_ = 0;
  // Shared by the v, k, d, w, c and q names, which keeps the numbers in them distinct.
  uint32_t counter_ = 0;
};

}  // namespace

// Each call has its own Generator, so no state passes from one seed to the next.
std::string generate_program(uint64_t seed) { return Generator(seed).program(); }

}  // namespace vevez::difftest
