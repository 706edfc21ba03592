/*
 * Writes random statements that exercise methods, generic functions, lambdas and stored closures,
 * over a fixed set of declarations. The program needs the text of declarations() and the variables
 * from declare before any statement, since the statements read and update acc, ca, cb and fns.
 * Some statements also use the struct array cs and its type Cell, which the surrounding program
 * supplies. finish prints the state that the statements have built up.
 */
#include "call_forms.h"

namespace vevez::difftest {

namespace {

// Values stay small (masked before they are multiplied), so no statement
// overflows however many times a loop runs it.
const char* const kDeclarations = R"vesk(struct Acc {
    long total
    int count

    fun add(long v) : Acc {
        return Acc { total: self.total + (v & 4095), count: self.count + 1 }
    }

    fun bump(int by) {
        self.total = self.total + (by & 255)
        self.count = self.count + 1
    }

    fun mean() : long {
        if (self.count == 0) {
            return 0
        }
        return self.total / self.count
    }
}

fun pick<T>(bool first, T a, T b) : T {
    if (first) {
        return a
    }
    return b
}

fun twice<T>(T x, fun(T): T f) : T {
    return f(f(x))
}

fun fold_all<T, A>(T[] xs, A start, fun(A, T): A step) : A {
    A acc = start
    for (T x in xs) {
        acc = step(acc, x)
    }
    return acc
}

fun run_all((fun(long): long)[] fs, long x) : long {
    long t = 0
    for (fun(long): long f in fs) {
        t = t + (f(x) & 65535)
    }
    return t
}

)vesk";

}  // namespace

// Scrambled, as the other streams are, so neighbouring seeds differ.
CallForms::CallForms(uint64_t seed) : rng_(Rng(seed ^ 0x63616C6C666F726DULL).next()) {}

const char* CallForms::declarations() { return kDeclarations; }

// Every form gives a value from 0 to 1023, whatever the variables hold. is_long chooses between
// operands of type long and int, so the result suits the parameter it is passed to.
std::string CallForms::small(bool is_long) {
  switch (rng_.below(4)) {
    case 0: return std::to_string(rng_.below(50));
    case 1: return is_long ? "(ca & 1023)" : "(cb & 1023)";
    case 2: return is_long ? "(acc.total & 511)" : "(acc.count & 511)";
    default: return is_long ? "((ca + cb) & 255)" : "((cb * 3) & 255)";
  }
}

// Masking x first keeps results between -1023 and 9214, the latter being 8191 + 1023, even when a
// lambda is fed its own result.
std::string CallForms::lambda_body() {
  // The parameter is x; ca and cb are captured as they are now.
  switch (rng_.below(3)) {
    case 0: return "(x & 8191) + " + small(true);
    case 1: return "(x & 1023) * 2 - " + small(true);
    default: return "((x & 255) ^ " + small(true) + ") + 1";
  }
}

void CallForms::declare(std::string& out, int indent) {
  begin(out, indent);
  line("Acc acc = Acc { total: " + std::to_string(rng_.below(100)) + ", count: 1 }");
  line("long ca = " + std::to_string(rng_.below(1000)));
  line("int cb = " + std::to_string(rng_.below(1000)));
  // Starts empty, so run_all returns 0 until a statement pushes a closure.
  line("(fun(long): long)[] fns = []");
}

void CallForms::statement(std::string& out, int indent) {
  begin(out, indent);
  switch (rng_.below(12)) {
    // bump changes acc in place, whereas add returns a new Acc and leaves acc alone until the
    // result is assigned.
    case 0: line("acc.bump(" + small(false) + ")"); return;
    case 1: line("acc = acc.add(" + small(true) + ")"); return;
    case 2: line("println(acc.add(" + small(true) + ").add(" + small(true) + ").mean())"); return;
    case 3: line("ca = ca + (acc.mean() & 1023)"); return;
    case 4: {
      // Made now, called later: what it captured does not follow the variables.
      std::string f = "fn" + std::to_string(counter_++);
      line("auto " + f + " = fun (long x) : long { return " + lambda_body() + " }");
      // Has to stand between the making of the closure and its call, or the two readings of ca
      // could not differ.
      line("ca = (ca + " + small(true) + ") & 65535");
      line("println(" + f + "(" + small(true) + "))");
      // Keeps the closure for later run_all calls, after more changes to ca and cb.
      line("fns.push(" + f + ")");
      return;
    }
    case 5: line("fns.push(fun (long x) : long { return " + lambda_body() + " })"); return;
    case 6: line("println(run_all(fns, " + small(true) + "))"); return;
    case 7:
      line("cb = pick(" + std::string(rng_.chance(50) ? "ca > cb" : "cb % 2 == 0") + ", cb, " + small(false) + ")");
      return;
    // The lambda can return a negative number; the outer mask brings ca back to 0 to 65535.
    case 8: line("ca = twice(ca, fun (long x) : long { return " + lambda_body() + " }) & 65535"); return;
    case 9:
      line("println(fold_all(cs, ca & 255, fun (long t, Cell c) : long { return (t + c.a + c.p.x) & 65535 }))");
      return;
    case 10: {
      // A closure over the struct array, called after the array changed.
      std::string f = "sum" + std::to_string(counter_++);
      line("auto " + f +
           " = fun () : long { return fold_all(cs, ca & 7, fun (long t, Cell c) : long { return t + (c.a & 255) }) }");
      // Needs at least one element in cs.
      line("cs[0].a = cs[0].a + 1");
      line("println(" + f + "())");
      return;
    }
    // Here T is the struct Acc, and add runs even when pick returns its first value.
    default: line("println(pick(cb > 10, acc, acc.add(" + small(true) + ")).total)"); return;
  }
}

void CallForms::finish(std::string& out, int indent) {
  begin(out, indent);
  line("println(acc.total)");
  line("println(acc.count)");
  line("println(ca)");
  line("println(cb)");
  line("println(fns.len())");
  // Calls every stored closure once with the same argument, so a wrong capture shows in the final
  // sum.
  line("println(run_all(fns, 7))");
}

}  // namespace vevez::difftest
