// Throughput of the UI dialect's parsers on generated pages.
//   vevez_bench_jsx [wide|deep|refuse|all] [--mb N] [--runs R]
// `wide` parses one page of 100,000 sibling elements with attributes, text
// and expressions (about 10 MB); `deep` a 10 MB page nested 200 levels deep,
// every level holding its share of siblings; `refuse` times the refusal of a
// page nested 100,000 levels deep. Figures: the first run, then the median
// and the spread of R more.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jsx/markup_parser.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
  double first = 0;
  std::vector<double> later;
  double median() const {
    std::vector<double> v = later;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  double best() const { return later.empty() ? 0 : *std::min_element(later.begin(), later.end()); }
  double worst() const { return later.empty() ? 0 : *std::max_element(later.begin(), later.end()); }
};

// `run` does the work once and says whether it gave the expected outcome.
Timing measure(int runs, const std::function<bool()>& run) {
  Timing t;
  for (int r = 0; r <= runs; ++r) {
    auto t0 = Clock::now();
    bool as_expected = run();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!as_expected) {
      std::fprintf(stderr, "vevez_bench_jsx: unexpected outcome\n");
      std::exit(1);
    }
    if (r == 0) {
      t.first = s;
    } else {
      t.later.push_back(s);
    }
  }
  return t;
}

void report(const char* name, size_t bytes, const Timing& t) {
  double mb = static_cast<double>(bytes) / 1e6;
  std::printf("%s: %.2f MB\n", name, mb);
  std::printf("  first run:          %8.2f ms  %7.1f MB/s\n", t.first * 1e3, mb / t.first);
  std::printf("  median of %2zu runs:  %8.2f ms  %7.1f MB/s  (spread %.2f-%.2f ms)\n", t.later.size(), t.median() * 1e3,
              mb / t.median(), t.best() * 1e3, t.worst() * 1e3);
}

void sibling(std::string& out, size_t i) {
  std::string n = std::to_string(i);
  out += "<li class=\"item-" + n + "\" onClick={() => pick(" + n + ")}>Item " + n + " {count + " + n +
         "} {ok && <b>!</b>}</li>\n";
}

std::string wide_page(size_t siblings) {
  std::string out = "<ul>\n";
  for (size_t i = 0; i < siblings; ++i) sibling(out, i);
  return out + "</ul>\n";
}

std::string deep_page(size_t levels, size_t bytes) {
  std::string out;
  size_t i = 0;
  for (size_t d = 0; d < levels; ++d) {
    out += "<div class=\"level-" + std::to_string(d) + "\">\n";
    size_t level_end = (d + 1) * bytes / levels;
    while (out.size() < level_end) sibling(out, i++);
  }
  for (size_t d = 0; d < levels; ++d) out += "</div>\n";
  return out;
}

std::string nested_page(size_t levels) {
  std::string out;
  for (size_t d = 0; d < levels; ++d) out += "<div>";
  for (size_t d = 0; d < levels; ++d) out += "</div>";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "all";
  int runs = 20;
  size_t mb = 10;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--mb") && i + 1 < argc) {
      mb = static_cast<size_t>(std::atoi(argv[++i]));
    } else {
      mode = argv[i];
    }
  }
  auto parses = [](const std::string& text) { return [&text] { return vevez::jsx::parse_markup(text).ok(); }; };
  if (mode == "wide" || mode == "all") {
    std::string page = wide_page(100000 * mb / 10);
    report("wide (siblings)", page.size(), measure(runs, parses(page)));
  }
  if (mode == "deep" || mode == "all") {
    std::string page = deep_page(200, mb * 1000000);
    report("deep (200 levels)", page.size(), measure(runs, parses(page)));
  }
  if (mode == "refuse" || mode == "all") {
    std::string page = nested_page(100000);
    report("refused (100,000 levels)", page.size(),
           measure(runs, [&page] { return !vevez::jsx::parse_markup(page).ok(); }));
  }
  return 0;
}
