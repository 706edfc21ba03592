// The deepest trees the parser accepts must go through every later stage (the
// checker, the lowering and its verifier, the optimiser, the printer and the
// tree's own destructor) on a small stack. The driver runs on a far larger
// stack; this is the margin that makes the parser's bound a guarantee. Each
// shape prints the most stack each stage used, to see how close the frames come.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ir/forms.h"
#include "ir/llvm/printer.h"
#include "ir/lower/lower.h"
#include "ir/verify.h"
#include "opt/optimize.h"
#include "parser/front_end.h"
#include "semantic/checker.h"

namespace vevez {
namespace {

// Without the sanitizers every stage fits in 1 MiB (a fraction of the default
// 8 MiB of a program's main thread; the driver's own is far larger). The
// sanitizer's frames are several times larger, and so is its bound here.
#if defined(__SANITIZE_ADDRESS__)
#define VEVEZ_DEEP_TREES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEVEZ_DEEP_TREES_ASAN 1
#endif
#endif
#ifdef VEVEZ_DEEP_TREES_ASAN
constexpr size_t kStack = size_t{2} << 20;
#else
constexpr size_t kStack = size_t{1} << 20;
#endif
constexpr size_t kGuard = 64 << 10;
constexpr unsigned char kPaint = 0xa5;

// How deep into a painted stack the run wrote: the lowest byte that is no
// longer paint. Read byte by byte without the sanitizer, which may have left
// the dead frames' shadow poisoned.
__attribute__((no_sanitize_address)) size_t used_stack(const unsigned char* base, size_t size) {
  size_t low = 0;
  while (low < size && base[low] == kPaint) ++low;
  return size - low;
}

struct StackRun {
  std::function<void()> fn;
};

void* run_fn(void* arg) {
  static_cast<StackRun*>(arg)->fn();
  return nullptr;
}

// Runs fn on a thread with a stack of kStack bytes above an unmapped guard, so
// that an overflow faults at once; returns the bytes of stack it used.
size_t run_on_small_stack(std::function<void()> fn) {
  void* map = mmap(nullptr, kGuard + kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    ADD_FAILURE() << "no memory for the stack";
    return 0;
  }
  auto* base = static_cast<unsigned char*>(map) + kGuard;
  mprotect(map, kGuard, PROT_NONE);
  std::memset(base, kPaint, kStack);
  StackRun run{std::move(fn)};
  pthread_attr_t attr;
  pthread_t thread;
  bool ok = pthread_attr_init(&attr) == 0 && pthread_attr_setstack(&attr, base, kStack) == 0 &&
            pthread_create(&thread, &attr, run_fn, &run) == 0;
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(ok) << "no thread";
  if (ok) pthread_join(thread, nullptr);
  size_t used = used_stack(base, kStack);
  munmap(map, kGuard + kStack);
  return used;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

bool parses(const std::string& source) {
  ParsedFile parsed = parse_text(source);
  return parsed.lex_errors.empty() && parsed.parse_errors.empty();
}

// A program around n copies of a link, or of a level around its innermost text.
struct DeepShape {
  const char* name;
  std::function<std::string(int)> program;
};

// The largest n the parser accepts (it accepts 1 and refuses some n below the limit).
int parser_maximum(const DeepShape& shape, int limit) {
  int lo = 1;
  int hi = limit;
  EXPECT_TRUE(parses(shape.program(lo))) << shape.name << ": " << shape.program(lo);
  EXPECT_FALSE(parses(shape.program(hi))) << shape.name;
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    (parses(shape.program(mid)) ? lo : hi) = mid;
  }
  return lo;
}

std::string in_main(std::string_view before, std::string_view statement) {
  return std::string(before) + "fun main() {\n    " + std::string(statement) + "\n}\n";
}

std::string nest(std::string_view open, std::string_view inner, std::string_view close, int n) {
  return repeat(open, n) + std::string(inner) + repeat(close, n);
}

const DeepShape kShapes[] = {
    {"sum", [](int n) { return in_main("", "int x = 1" + repeat(" + 1", n) + "\n    println(x)"); }},
    {"logical and",
     [](int n) { return in_main("", "bool a = true\n    bool b = a" + repeat(" && a", n) + "\n    println(b)"); }},
    {"string concatenation",
     [](int n) { return in_main("", "string s = \"a\"" + repeat(" + \"b\"", n) + "\n    println(s)"); }},
    {"cast", [](int n) { return in_main("", "int x = 1" + repeat(" as int", n) + "\n    println(x)"); }},
    {"type test", [](int n) { return in_main("", "int y = 1\n    bool b = y" + repeat(" is int", n)); }},
    {"index", [](int n) { return in_main("", "string s = \"ab\"\n    auto c = s" + repeat("[0]", n)); }},
    {"field",
     [](int n) { return in_main("struct P {\n    int f\n}\n", "P p = P { f: 1 }\n    auto v = p" + repeat(".f", n)); }},
    {"optional field", [](int n) { return in_main("", "auto v = x" + repeat("?.f", n)); }},
    {"call", [](int n) { return in_main("fun g() : int {\n    return 1\n}\n", "auto v = g" + repeat("()", n)); }},
    {"method chain",
     [](int n) {
       return in_main("struct B {\n    int v\n    fun me() : B {\n        return self\n    }\n}\n",
                      "B b = B { v: 1 }\n    B c = b" + repeat(".me()", n) + "\n    println(c.v)");
     }},
    {"negation", [](int n) { return in_main("", "int x = " + repeat("- ", n) + "1\n    println(x)"); }},
    {"parentheses", [](int n) { return in_main("", "int x = " + nest("(1 + ", "1", ")", n) + "\n    println(x)"); }},
    {"if", [](int n) { return in_main("", "int x = 1\n    " + nest("if (x > 0) {\n", "println(x)\n", "}\n", n)); }},
    {"closure", [](int n) { return in_main("", "auto f = " + nest("fun () => ", "1", "", n)); }},
};

// The stages in order, each on a small stack of its own; the parser runs
// before them on the test's own stack. Returns false once a stage refuses.
struct Stages {
  ParsedFile parsed;
  std::optional<ir::Module> module;
  CheckResult result;
  bool checked = false;
};

TEST(DeepTrees, EveryStageFitsASmallStackAtTheParsersMaximum) {
  for (const DeepShape& shape : kShapes) {
    const int n = parser_maximum(shape, 20000);
    auto stages = std::make_unique<Stages>();
    stages->parsed = parse_text(shape.program(n));
    size_t worst = 0;
    std::string reached = "checked";
    std::string stages_used;
    auto on_small_stack = [&](const char* stage, const std::function<void()>& fn) {
      size_t used = run_on_small_stack(fn);
      EXPECT_LT(used, kStack) << shape.name << ", " << stage;
      worst = std::max(worst, used);
      stages_used += " " + std::string(stage) + " " + std::to_string(used >> 10);
    };
    on_small_stack("check", [&] {
      CheckOptions options;
      stages->result = check_program(stages->parsed.program, options);
      stages->checked = stages->result.errors.empty();
    });
    // Some shapes are not whole programs (a field of an int): the checker
    // still walks all of them, and the stages stop there.
    if (stages->checked) {
      on_small_stack("lower", [&] {
        ir::LowerOptions options;
        options.module_name = "deep";
        auto lowered = ir::lower_program(stages->parsed.program, stages->result.facts, options);
        if (lowered) stages->module = std::move(lowered).value();
      });
      reached = stages->module ? "lowered" : "refused by the lowering";
    }
    if (stages->module) {
      on_small_stack("verify", [&] { EXPECT_TRUE(ir::verify_module(*stages->module)) << shape.name; });
      on_small_stack("print at -O0", [&] {
        ir::Module m = *stages->module;
        ir::choose_forms(m);
        (void)ir::llvm::print_module(m, {});
      });
      on_small_stack("optimise", [&] { EXPECT_TRUE(opt::optimize_module(*stages->module, 2)) << shape.name; });
      on_small_stack("print at -O2", [&] {
        ir::choose_forms(*stages->module);
        (void)ir::llvm::print_module(*stages->module, {});
      });
      reached += ", optimised and printed";
    }
    on_small_stack("drop", [&] { stages.reset(); });
    std::printf("%-22s %5d deep: at most %4zu KiB of stack, %s;%s\n", shape.name, n, worst >> 10, reached.c_str(),
                stages_used.c_str());
  }
}

}  // namespace
}  // namespace vevez
