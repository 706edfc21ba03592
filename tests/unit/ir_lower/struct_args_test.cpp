// Struct arguments: a value the callee could reach another way (an element, a
// map value, a field of the receiver's variable, `self`) goes as a copy of the
// caller's own, released after the call when it owns anything; a variable or
// fresh value of the caller's alone goes as it is, and so does any argument of
// a callee that assigns, steps and calls nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

constexpr const char* kDecls = R"vesk(struct P {
    int a

    fun me() : int {
        return give(self)
    }
}
struct S {
    string a
}
struct W {
    P[] items
    S[] names
    P inner

    fun take(P p) : int {
        println(p.a)
        return p.a
    }
}
fun give(P p) : int {
    println(p.a)
    return p.a
}
fun peek(P p) : int {
    if (p.a > 0) {
        return p.a
    }
    return 0
}
fun peek2(P p, int k) : int {
    return p.a + k
}
fun gives(S s) : int {
    return s.a.len()
}
fun keep(sink P p) : int {
    return p.a
}
fun pass(P p) : int {
    return give(p)
}
)vesk";

std::string program(const std::string& stmt) {
  return std::string(kDecls) +
         "fun main() {\n"
         "    W w = W { items: [P { a: 1 }], names: [S { a: \"x\" }], inner: P { a: 2 } }\n"
         "    map<string, P> m = {\"k\": P { a: 3 }}\n"
         "    P p = P { a: 4 }\n"
         "    " +
         stmt + "\n}\n";
}

int count(const std::vector<std::string>& names, const std::string& name) {
  int n = 0;
  for (const std::string& s : names) n += s == name ? 1 : 0;
  return n;
}

struct ArgCase {
  const char* stmt;
  int copies_p;
  int copies_s;
  int drops_s;
};

TEST(LowerStructArgs, CopiesOnlyWhatTheCalleeCouldReach) {
  const std::vector<std::string> base = callees(lower_verified(program("int z = 0")), "main");
  const ArgCase cases[] = {
      {"int z = give(p)", 0, 0, 0},                     // a variable of the frame
      {"int z = give(P { a: 5 })", 0, 0, 0},            // a fresh value
      {"int z = give(w.inner)", 0, 0, 0},               // a field of a variable no other argument names
      {"int z = give(w.items[0])", 1, 0, 0},            // an element
      {"int z = give(m[\"k\"])", 1, 0, 0},              // a map value
      {"int z = w.take(w.inner)", 1, 0, 0},             // the receiver's own field
      {"int z = w.take(w.items[0])", 1, 0, 0},          // an element of the receiver
      {"int z = w.take(p)", 0, 0, 0},                   // a variable beside the receiver
      {"int z = gives(w.names[0])", 0, 1, 1},           // an owning struct is released after the call
      {"int z = keep(w.items[0])", 0, 0, 0},            // a sink parameter is left as it was
      {"int z = peek(w.items[0])", 0, 0, 0},            // the callee writes nothing
      {"int z = peek2(w.items[0], give(p))", 1, 0, 0},  // but a later argument calls
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.stmt);
    const std::vector<std::string> got = callees(lower_verified(program(c.stmt)), "main");
    EXPECT_EQ(count(got, "__vesk_copy_P") - count(base, "__vesk_copy_P"), c.copies_p);
    EXPECT_EQ(count(got, "__vesk_copy_S") - count(base, "__vesk_copy_S"), c.copies_s);
    EXPECT_EQ(count(got, "__vesk_drop_S") - count(base, "__vesk_drop_S"), c.drops_s);
  }
}

// `self` points at the caller's struct, which the callee may reach; a value
// parameter points at storage its caller made private to the call.
TEST(LowerStructArgs, SelfIsCopiedAndValueParametersPassOn) {
  Module m = lower_verified(program("int z = p.me() + pass(p)"));
  EXPECT_EQ(count(callees(m, "P__me"), "__vesk_copy_P"), 1);
  EXPECT_EQ(count(callees(m, "pass"), "__vesk_copy_P"), 0);
}

}  // namespace
}  // namespace vevez::ir::testing
