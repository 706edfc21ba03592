// How the checker's cost grows with the number of names a program declares,
// imports or uses, where a search per name would make it quadratic:
//   decls    N top-level functions and N structs, each checked against the
//            names declared before it
//   imports  N modules on disk, each imported once and folded in by identity
//   calls    one function calling N distinct functions
//   globals  one function reading N distinct module variables
// For each, N = 10^3, 10^4, 10^5 (or --sizes a,b,c): the median and the spread
// (fastest, slowest) of R runs of the checker alone, the time per name, and
// that time against the smallest N's: about 1 when the cost is linear, N/1000
// when it is quadratic.
//   vevez_bench_scaling [decls|imports|calls|globals ...] [--runs R] [--sizes a,b,c]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "semantic/checker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Case {
  std::string source;
  std::optional<fs::path> dir;  // where imports resolve
  size_t expected_errors = 0;
};

std::string decls(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += "fun fn_" + std::to_string(i) + "() : int {\n    return 1\n}\n";
    s += "struct S" + std::to_string(i) + " {\n    int v\n}\n";
  }
  return s + "fun main() {\n}\n";
}

std::string calls(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "fun fn_" + std::to_string(i) + "() {\n}\n";
  s += "fun main() {\n";
  for (size_t i = 0; i < n; ++i) s += "    fn_" + std::to_string(i) + "()\n";
  return s + "}\n";
}

std::string globals(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "int v" + std::to_string(i) + " = 1\n";
  s += "fun main() {\n    int s = 0\n";
  for (size_t i = 0; i < n; ++i) s += "    s = s + v" + std::to_string(i) + "\n";
  return s + "    println(s)\n}\n";
}

bool write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

// N module files in `dir` and the program that imports each once.
std::optional<std::string> imports(size_t n, const fs::path& dir) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    const std::string name = "m" + std::to_string(i);
    if (!write(dir / (name + ".vesk"), "export fun fn_" + std::to_string(i) + "() : int {\n    return 1\n}\n")) {
      return std::nullopt;
    }
    s += "import { fn_" + std::to_string(i) + " } from \"" + name + "\"\n";
  }
  return s + "fun main() {\n}\n";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Figures {
  double median = 0, fastest = 0, slowest = 0;
};

// The checker alone: the tree is read once, outside the timed part.
std::optional<Figures> time_check(const Case& c, int runs) {
  vevez::LexOutput lexed = vevez::lex(c.source);
  vevez::Program program = vevez::parse_tokens(std::move(lexed.tokens));
  if (!lexed.errors.empty() || !program.errors.empty()) {
    std::fprintf(stderr, "the generated program does not parse: %s\n",
                 program.errors.empty() ? "lexical errors" : program.errors[0].format_with_code().c_str());
    return std::nullopt;
  }
  vevez::CheckOptions options;
  options.import_dir = c.dir;
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    vevez::CheckResult result = vevez::check_program(program, options);
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    if (result.errors.size() != c.expected_errors) {
      std::fprintf(stderr, "the generated program has %zu errors: %s\n", result.errors.size(),
                   result.errors.empty() ? "" : result.errors[0].format_with_code().c_str());
      return std::nullopt;
    }
  }
  return Figures{median(times), *std::min_element(times.begin(), times.end()),
                 *std::max_element(times.begin(), times.end())};
}

std::vector<size_t> parse_sizes(std::string_view text) {
  std::vector<size_t> out;
  while (!text.empty()) {
    size_t comma = text.find(',');
    out.push_back(std::strtoul(std::string(text.substr(0, comma)).c_str(), nullptr, 10));
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> what;
  std::vector<size_t> sizes = {1000, 10000, 100000};
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--sizes" && i + 1 < argc) {
      sizes = parse_sizes(argv[++i]);
    } else if (a == "decls" || a == "imports" || a == "calls" || a == "globals") {
      what.push_back(a);
    } else {
      std::fprintf(stderr, "usage: vevez_bench_scaling [decls|imports|calls|globals ...] [--runs R] [--sizes a,b,c]\n");
      return 2;
    }
  }
  if (what.empty()) what = {"decls", "imports", "calls", "globals"};
  if (sizes.empty() || std::find(sizes.begin(), sizes.end(), size_t{0}) != sizes.end()) {
    std::fprintf(stderr, "vevez_bench_scaling: sizes must be positive\n");
    return 2;
  }

  int status = 0;
  for (const std::string& kind : what) {
    std::printf("%s (%d runs each)\n", kind.c_str(), runs);
    std::printf("  %8s %10s %22s %12s %8s\n", "N", "median", "spread (min - max)", "per name", "growth");
    double first_per_name = 0;
    for (size_t n : sizes) {
      Case c;
      std::optional<fs::path> tree;
      if (kind == "imports") {
        std::string pattern = (fs::temp_directory_path() / "vevez-scaling-XXXXXX").native();
        if (::mkdtemp(pattern.data()) == nullptr) {
          std::fprintf(stderr, "vevez_bench_scaling: no temporary directory\n");
          return 1;
        }
        tree = pattern;
        std::optional<std::string> source = imports(n, *tree);
        if (!source) {
          std::fprintf(stderr, "vevez_bench_scaling: cannot write the modules in %s\n", pattern.c_str());
          status = 1;
        }
        c.source = source.value_or("");
        c.dir = tree;
      } else {
        c.source = kind == "decls" ? decls(n) : kind == "calls" ? calls(n) : globals(n);
      }
      std::optional<Figures> f = c.source.empty() ? std::nullopt : time_check(c, runs);
      if (tree) {
        std::error_code ec;
        fs::remove_all(*tree, ec);
      }
      if (!f) {
        status = 1;
        continue;
      }
      const double per_name = f->median / static_cast<double>(n);
      if (first_per_name == 0) first_per_name = per_name;
      std::printf("  %8zu %8.1fms %9.1fms - %7.1fms %9.3fus %7.2fx\n", n, f->median * 1e3, f->fastest * 1e3,
                  f->slowest * 1e3, per_name * 1e6, per_name / first_per_name);
    }
  }
  return status;
}
