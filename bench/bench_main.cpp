// Throughput of the front end on a synthetic program.
//   vevez_bench [lex|parse|check|lower|ownership|opt|print|all] [--lines N] [--runs R]
//   vevez_bench --write FILE [--lines N]   writes the program, to time `vevez check FILE`
//   vevez_bench --write-c FILE [--lines N] writes the same program in C, to time a C front end
//   vevez_bench --front FILE               reads, parses and checks FILE once and exits without
//                                          teardown: the front end alone, to time as a whole process
//   vevez_bench --write-ir FILE [--lines N] writes its LLVM text as `all` makes it, to check
//                                          that a faster build prints the same bytes
// `parse` lexes and parses (every caller of the parser does both); `check` runs
// the whole front end: lexing, parsing and the checker. `lower`, `opt` and
// `print` time one back-end stage alone, on the output of the stages before it
// (run once, untimed): the lowering, the ownership check, the optimiser at -O2,
// the LLVM text printer. `all` times every phase of `emit-ir -O0` in turn,
// the auto-drop pass included.
//
// Figures per stage: the first run, on fresh memory from the kernel, and the
// best, median and spread of R runs once the allocator keeps and reuses its memory. On this
// kind of machine fresh pages cost about a millisecond per megabyte, so the
// first figure measures the page faults as much as the code. Dropping the
// stage's output is timed apart: a driver that exits after its last stage need
// not do it at all.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ir/forms.h"
#include "ir/llvm/printer.h"
#include "ir/lower/lower.h"
#include "ir/passes/auto_drop.h"
#include "ir/passes/ownership_check.h"
#include "lexer/lexer.h"
#include "opt/optimize.h"
#include "parser/front_end.h"
#include "parser/parser.h"
#include "semantic/checker.h"
#include "synthetic.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Timing {
  double first = 0;                                  // run 1, fresh memory
  double best = std::numeric_limits<double>::max();  // best later run, memory reused
  double drop = std::numeric_limits<double>::max();  // best time to free the output
  std::vector<double> later;                         // every run after the first
  double median() const {
    std::vector<double> v = later;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  double worst() const { return later.empty() ? 0 : *std::max_element(later.begin(), later.end()); }
};

// `stage` does the work and returns an owner of its output, which is freed
// outside the timed part.
template <typename Stage>
Timing measure(int runs, Stage stage) {
  Timing t;
  for (int r = 0; r < runs + 1; ++r) {
    if (r == 1) {
      // From here on the allocator serves everything from its own heap and
      // never hands memory back, so later runs reuse the pages.
      mallopt(M_MMAP_MAX, 0);
      mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    }
    auto t0 = Clock::now();
    auto output = stage();
    double s = seconds_since(t0);
    auto t1 = Clock::now();
    output.reset();
    double d = seconds_since(t1);
    if (r == 0) {
      t.first = s;
    } else {
      t.best = std::min(t.best, s);
      t.later.push_back(s);
      t.drop = std::min(t.drop, d);
    }
  }
  return t;
}

void report(const char* stage, size_t lines, const Timing& t, const std::string& counts) {
  std::printf("%s: %zu lines, %s\n", stage, lines, counts.c_str());
  std::printf("  first run (fresh memory): %7.1f ms  %5.2f M lines/s\n", t.first * 1e3, lines / t.first / 1e6);
  std::printf("  best run (memory reused): %7.1f ms  %5.2f M lines/s  (freeing the output: %.1f ms more)\n",
              t.best * 1e3, lines / t.best / 1e6, t.drop * 1e3);
  std::printf("  median of %zu runs:       %7.1f ms  %5.2f M lines/s  (spread %.1f-%.1f ms)\n", t.later.size(),
              t.median() * 1e3, lines / t.median() / 1e6, t.best * 1e3, t.worst() * 1e3);
}

struct Parsed {
  vevez::ParsedFile file;
};

struct Checked {
  vevez::ParsedFile file;
  vevez::CheckResult result;
};

// The front end as the driver runs it, once, with its memory left to the exit.
int front_end_of_file(const char* path) {
  auto parsed = vevez::parse_file(path);
  if (!parsed) {
    std::fprintf(stderr, "vevez_bench: %s: %s\n", path, parsed.error().c_str());
    return 1;
  }
  size_t errors = parsed->lex_errors.size() + parsed->parse_errors.size();
  size_t items = parsed->program.items.size();
  if (errors == 0) {
    vevez::CheckResult checked = vevez::check_program(parsed->program, vevez::CheckOptions{});
    errors = checked.errors.size();
    std::printf("%s: %zu items, %zu errors\n", path, items, errors);
    std::fflush(stdout);
    std::_Exit(errors == 0 ? 0 : 1);
  }
  std::printf("%s: %zu items, %zu errors\n", path, items, errors);
  std::fflush(stdout);
  std::_Exit(1);
}

vevez::ir::LowerOptions lower_options() {
  vevez::ir::LowerOptions options;
  options.module_name = "synthetic";
  options.base_dir = ".";
  return options;
}

// The state the phases of the whole pipeline hand on to each other.
struct PipelineState {
  std::string source;
  vevez::LexOutput lexed;
  vevez::Program program;
  vevez::CheckResult checked;
  vevez::ir::Module module{""};
  std::vector<vevez::OwnershipError> findings;
  std::string text;
  bool ok = true;
};

struct Phase {
  const char* name;
  void (*run)(PipelineState&);
};

// The driver's order for `emit-ir -O0`; a new pass is one more row.
constexpr Phase kPhases[] = {
    {"lex", [](PipelineState& s) { s.lexed = vevez::lex(s.source); }},
    {"parse", [](PipelineState& s) { s.program = vevez::parse_tokens(std::move(s.lexed.tokens)); }},
    {"check", [](PipelineState& s) { s.checked = vevez::check_program(s.program, vevez::CheckOptions{}); }},
    {"lower",
     [](PipelineState& s) {
       auto lowered = vevez::ir::lower_program(s.program, s.checked.facts, lower_options());
       if (lowered) {
         s.module = std::move(lowered).value();
       } else {
         s.ok = false;
       }
     }},
    {"ownership", [](PipelineState& s) { s.findings = vevez::ir::check_ownership(s.module); }},
    {"auto-drop",
     [](PipelineState& s) {
       if (!vevez::ir::passes::auto_drop_with(s.module, false)) s.ok = false;
     }},
    {"print",
     [](PipelineState& s) {
       vevez::ir::choose_forms(s.module);
       s.text = vevez::ir::llvm::print_module(s.module, {});
     }},
};
constexpr size_t kPhaseCount = sizeof kPhases / sizeof kPhases[0];

// Every phase in the driver's order on fresh state, each timed; the figures
// are the best of the runs per phase, with the best whole run beside them.
// The state is not freed inside the timed part: the driver leaves it to the
// end of the process.
int whole_pipeline(const std::string& source, size_t lines, int runs) {
  std::vector<double> best(kPhaseCount, std::numeric_limits<double>::max());
  double best_total = std::numeric_limits<double>::max(), first_total = 0;
  size_t errors = 0;
  for (int r = 0; r < runs + 1; ++r) {
    auto state = std::make_unique<PipelineState>();
    state->source = source;
    double total = 0;
    for (size_t i = 0; i < kPhaseCount && state->ok; ++i) {
      auto t0 = Clock::now();
      kPhases[i].run(*state);
      double s = seconds_since(t0);
      total += s;
      if (r > 0) best[i] = std::min(best[i], s);
    }
    if (!state->ok) {
      std::printf("the synthetic program does not lower, or its releases cannot be placed\n");
      return 1;
    }
    errors = state->lexed.errors.size() + state->program.errors.size() + state->checked.errors.size() +
             state->findings.size();
    if (r == 0) first_total = total;
    if (r > 0) best_total = std::min(best_total, total);
  }
  std::printf("all: %zu lines, %zu errors\n", lines, errors);
  for (size_t i = 0; i < kPhaseCount; ++i) {
    std::printf("  %-10s %7.1f ms  %5.2f M lines/s\n", kPhases[i].name, best[i] * 1e3, lines / best[i] / 1e6);
  }
  std::printf("  first run (fresh memory): %7.1f ms  %5.2f M lines/s\n", first_total * 1e3, lines / first_total / 1e6);
  std::printf("  best run (memory reused): %7.1f ms  %5.2f M lines/s\n", best_total * 1e3, lines / best_total / 1e6);
  return errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = "lex";
  size_t lines = 200000;
  int runs = 20;
  const char* write_to = nullptr;
  bool write_c = false;
  bool write_ir = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--lines" && i + 1 < argc) {
      lines = std::strtoul(argv[++i], nullptr, 10);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--write" && i + 1 < argc) {
      write_to = argv[++i];
    } else if (a == "--write-c" && i + 1 < argc) {
      write_to = argv[++i];
      write_c = true;
    } else if (a == "--front" && i + 1 < argc) {
      return front_end_of_file(argv[++i]);
    } else if (a == "--write-ir" && i + 1 < argc) {
      write_to = argv[++i];
      write_ir = true;
    } else {
      what = a;
    }
  }
  std::string source = write_c ? vevez::bench::synthetic_c_source(lines) : vevez::bench::synthetic_source(lines);
  size_t actual_lines = static_cast<size_t>(std::count(source.begin(), source.end(), '\n'));
  if (write_to) {
    std::string text = source;
    if (write_ir) {
      PipelineState state;
      state.source = source;
      for (size_t i = 0; i < kPhaseCount && state.ok; ++i) kPhases[i].run(state);
      if (!state.ok) {
        std::fprintf(stderr, "vevez_bench: the synthetic program does not reach the printer\n");
        return 1;
      }
      text = std::move(state.text);
    }
    std::FILE* f = std::fopen(write_to, "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "vevez_bench: cannot write %s\n", write_to);
      return 1;
    }
    std::printf("%s: %zu lines\n", write_to, actual_lines);
    return 0;
  }

  if (what == "lex") {
    size_t tokens = 0, errors = 0;
    Timing t = measure(runs, [&] {
      auto out = std::make_unique<vevez::LexOutput>(vevez::lex(source));
      tokens = out->tokens.size();
      errors = out->errors.size();
      return out;
    });
    report("lex", actual_lines, t, std::to_string(tokens) + " tokens, " + std::to_string(errors) + " errors");
    return errors == 0 ? 0 : 1;
  }
  if (what == "parse") {
    size_t items = 0, errors = 0;
    std::string first_error;
    Timing t = measure(runs, [&] {
      auto out = std::make_unique<Parsed>();
      out->file = vevez::parse_text(source);
      items = out->file.program.items.size();
      errors = out->file.lex_errors.size() + out->file.parse_errors.size();
      if (!out->file.parse_errors.empty()) first_error = out->file.parse_errors[0].format_with_code();
      return out;
    });
    report("parse", actual_lines, t, std::to_string(items) + " items, " + std::to_string(errors) + " errors");
    if (!first_error.empty()) std::printf("first error: %s\n", first_error.c_str());
    return errors == 0 ? 0 : 1;
  }
  if (what == "check") {
    size_t errors = 0, warnings = 0;
    std::string first_error;
    Timing t = measure(runs, [&] {
      auto out = std::make_unique<Checked>();
      out->file = vevez::parse_text(source);
      out->result = vevez::check_program(out->file.program, vevez::CheckOptions{});
      errors = out->file.lex_errors.size() + out->file.parse_errors.size() + out->result.errors.size();
      warnings = out->result.warnings.size();
      if (!out->result.errors.empty()) first_error = out->result.errors[0].format_with_code();
      return out;
    });
    report("check", actual_lines, t, std::to_string(errors) + " errors, " + std::to_string(warnings) + " warnings");
    if (!first_error.empty()) std::printf("first error: %s\n", first_error.c_str());
    return errors == 0 ? 0 : 1;
  }
  if (what == "all") return whole_pipeline(source, actual_lines, runs);
  if (what == "lower" || what == "ownership" || what == "opt" || what == "print") {
    Parsed front;
    front.file = vevez::parse_text(source);
    vevez::CheckResult checked = vevez::check_program(front.file.program, vevez::CheckOptions{});
    auto lowered = vevez::ir::lower_program(front.file.program, checked.facts, lower_options());
    if (!lowered) {
      std::printf("the synthetic program does not lower: %s\n", lowered.error().message.c_str());
      return 1;
    }
    const vevez::ir::Module& module = lowered.value();
    // Optimising the same module again would find nothing left to do.
    vevez::opt::PipelineOptions no_verify;
    no_verify.verify = false;
    size_t functions = module.functions.size();
    std::string counts = std::to_string(functions) + " functions";
    Timing t;
    if (what == "lower") {
      t = measure(runs, [&] {
        return std::make_unique<vevez::ir::Module>(
            std::move(vevez::ir::lower_program(front.file.program, checked.facts, lower_options()).value()));
      });
    } else if (what == "ownership") {
      size_t findings = 0;
      t = measure(runs, [&] {
        auto out = std::make_unique<std::vector<vevez::OwnershipError>>(vevez::ir::check_ownership(module));
        findings = out->size();
        return out;
      });
      counts += ", " + std::to_string(findings) + " findings";
    } else if (what == "opt") {
      std::vector<vevez::ir::Module> copies(static_cast<size_t>(runs) + 1, module);
      size_t next = 0;
      t = measure(runs, [&] {
        vevez::ir::Module& m = copies[next++];
        (void)vevez::opt::optimize_module(m, 2, no_verify);
        return std::make_unique<int>(0);
      });
    } else {
      vevez::ir::Module optimised = module;
      (void)vevez::opt::optimize_module(optimised, 2, no_verify);
      vevez::ir::choose_forms(optimised);
      t = measure(runs, [&] { return std::make_unique<std::string>(vevez::ir::llvm::print_module(optimised, {})); });
    }
    report(what.c_str(), actual_lines, t, counts);
    return 0;
  }
  std::fprintf(stderr, "unknown benchmark: %s (use lex, parse, check, lower, ownership, opt, print or all)\n",
               what.c_str());
  return 2;
}
