// Throughput of the front end on a synthetic program.
//   vevez_bench [lex|check] [--lines N] [--runs R]
// `check` runs the whole front end: lexing, parsing and the checker.
// Reports the best of R runs in lines per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "semantic/checker.h"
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
  if (what == "check") {
    size_t errors = 0, warnings = 0;
    std::string first_error;
    double s = best_seconds(runs, [&] {
      vevez::LexOutput lexed = vevez::lex(source);
      vevez::Program program = vevez::parse_tokens(std::move(lexed.tokens));
      vevez::CheckResult checked = vevez::check_program(vevez::CheckContext{}, program, std::nullopt);
      errors = lexed.errors.size() + program.errors.size() + checked.errors.size();
      warnings = checked.warnings.size();
      if (!checked.errors.empty()) first_error = checked.errors[0].format_with_code();
    });
    std::printf("check: %zu lines, %zu errors, %zu warnings, %.1f ms, %.2f M lines/s\n", actual_lines, errors,
                warnings, s * 1e3, actual_lines / s / 1e6);
    if (!first_error.empty()) std::printf("first error: %s\n", first_error.c_str());
    return errors == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "unknown benchmark: %s\n", what.c_str());
  return 2;
}
