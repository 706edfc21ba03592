// Throughput of the front end on a synthetic program.
//   vevez_bench [lex|parse] [--lines N] [--runs R]
// Reports the best of R runs in lines per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "synthetic.h"

namespace {

double best_seconds(int runs, const std::function<void()>& body) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = "lex";
  size_t lines = 200000;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--lines" && i + 1 < argc) {
      lines = std::strtoul(argv[++i], nullptr, 10);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      what = a;
    }
  }
  std::string source = vevez::bench::synthetic_source(lines);
  size_t actual_lines = static_cast<size_t>(std::count(source.begin(), source.end(), '\n'));

  if (what == "lex") {
    size_t tokens = 0, errors = 0;
    double s = best_seconds(runs, [&] {
      vevez::LexOutput out = vevez::lex(source);
      tokens = out.tokens.size();
      errors = out.errors.size();
    });
    std::printf("lex: %zu lines, %zu tokens, %zu errors, %.1f ms, %.2f M lines/s\n", actual_lines, tokens, errors,
                s * 1e3, actual_lines / s / 1e6);
    return errors == 0 ? 0 : 1;
  }
  if (what == "parse") {
    // Lexing and parsing, as every caller of the parser does both. Dropping the
    // tree is timed apart: it is not parsing, and a driver that exits after
    // its last stage need not do it at all.
    size_t items = 0, errors = 0;
    double best = 1e30, best_drop = 1e30;
    for (int r = 0; r < runs; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      vevez::LexOutput out = vevez::lex(source);
      auto* program = new vevez::Program(vevez::Parser(std::move(out.tokens)).parse_program());
      auto t1 = std::chrono::steady_clock::now();
      items = program->items.size();
      errors = out.errors.size() + program->errors.size();
      if (!program->errors.empty()) {
        std::fprintf(stderr, "first parse error: %s\n", program->errors[0].format_with_code().c_str());
      }
      delete program;
      auto t2 = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
      best_drop = std::min(best_drop, std::chrono::duration<double>(t2 - t1).count());
    }
    std::printf("parse: %zu lines, %zu items, %zu errors, %.1f ms, %.2f M lines/s (dropping the tree: %.1f ms more)\n",
                actual_lines, items, errors, best * 1e3, actual_lines / best / 1e6, best_drop * 1e3);
    return errors == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "unknown benchmark: %s\n", what.c_str());
  return 2;
}
