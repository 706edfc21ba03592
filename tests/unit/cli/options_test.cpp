/*
 * Feeds command lines to parse_driver_args and checks which it accepts, the exact text of its
 * errors and the fields an accepted line fills in. Two helpers take a result apart, one for the
 * success side and one for the failure side, so a test can state a command line and its outcome in
 * one expression. Some tests pass the parsed arguments on to compile_options_from, where the emit
 * kind is settled and the error limit is carried over. The source names are plain words; no test
 * here creates a file for them.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

namespace vevez {
namespace {

// A rejected line records a failure with the parser's message and yields default arguments, so the
// caller's remaining checks still run instead of reading a missing value.
DriverArgs parsed(std::vector<std::string> args) {
  auto r = parse_driver_args(args);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r->args : DriverArgs{};
}

// The marker for an accepted line equals none of the expected messages, so a case that wrongly
// parses shows up as a mismatch.
std::string error_of(std::vector<std::string> args) {
  auto r = parse_driver_args(args);
  return r.ok() ? "(accepted)" : r.error();
}

TEST(OptionLoop, ErrorTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"check", "a.vesk", "--color"}, "'--color' requires auto|always|never"},
      {{"--color", "sometimes"}, "invalid --color value: sometimes (use auto|always|never)"},
      {{"--color="}, "invalid --color value:  (use auto|always|never)"},
      {{"explain"}, "usage: vevez explain E0xxx"},
      {{"a.vesk", "-o"}, "'-o' requires an argument"},
      {{"--target"}, "'--target' requires a triple, e.g. wasm32-unknown-unknown"},
      {{"--link"}, "'--link' requires a path argument"},
      {{"-O256"}, "invalid optimisation level: -O256"},
      {{"-O2x"}, "invalid optimisation level: -O2x"},
      {{"-O99999999999999999999"}, "invalid optimisation level: -O99999999999999999999"},
      {{"-O"}, "unknown argument: -O"},
      {{"-Ofast"}, "unknown argument: -Ofast"},
      {{"-l"}, "unknown argument: -l"},
      {{"--emit=obj"}, "unknown argument: --emit=obj"},
      {{"a", "b"}, "unexpected argument: b"},
      {{"run", "hello.vesk", "check"}, "unexpected argument: check"},
      // A compile takes one source; a second would be left out silently.
      {{"check", "a.vesk", "b.vesk"},
       "more than one source file: a.vesk and b.vesk\n  A compile takes one file; the modules it imports are found "
       "from it."},
      {{"--", "a", "b"}, "unexpected argument: b"},
      {{"--error-limit"}, "'--error-limit' requires a number (0 shows every error)"},
      {{"--error-limit", "many"}, "invalid --error-limit value: many (use a number; 0 shows every error)"},
      {{"--error-limit=-1"}, "invalid --error-limit value: -1 (use a number; 0 shows every error)"},
      {{"--error-limit="}, "invalid --error-limit value:  (use a number; 0 shows every error)"},
  };
  // The first argument labels a failing row, so a row must never have an empty argument list.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.args), c.error) << c.args[0];
}

TEST(OptionLoop, DefaultsAndFields) {
  DriverArgs d = parsed({"x.vesk"});
  EXPECT_EQ(d.mode.kind, DriverMode::Compile);
  EXPECT_EQ(d.opt_level, 2);
  EXPECT_FALSE(d.emit);
  // With no --emit given, the kind follows from the mode, and Compile means an executable.
  EXPECT_EQ(emit_kind_of(d.mode), EmitKind::Executable);

  // An option that takes a value uses the next word as it stands, even one with a leading dash:
  // --link -b.o adds a file and -o --weird stores a name. Repeated -l and --link values pile up in
  // order, while a later -o or -O replaces the earlier one.
  d = parsed({"-v",       "--keep-aliased", "--shared", "--write", "-lm",     "-lpthread", "--link",
              "a.o",      "--link",         "-b.o",     "-o",      "--weird", "-o",        "out",
              "--target", "wasm32",         "-O1",      "-O7",     "compile", "p.vesk"});
  EXPECT_TRUE(d.verbose && d.keep_aliased && d.shared && d.write);
  EXPECT_EQ(d.libs, (std::vector<std::string>{"m", "pthread"}));
  EXPECT_EQ(d.link_files, (std::vector<std::string>{"a.o", "-b.o"}));
  EXPECT_EQ(d.output, "out");
  EXPECT_EQ(d.target, "wasm32");
  // -O1 sets 1, then -O7 replaces it and is capped at 3.
  EXPECT_EQ(d.opt_level, 3);
  EXPECT_EQ(*d.source, "p.vesk");

  EXPECT_EQ(parsed({"-O0"}).opt_level, 0);
  // 255 is accepted and capped to 3, while the error table rejects 256, so the range is checked
  // before the cap.
  EXPECT_EQ(parsed({"-O255"}).opt_level, 3);
  EXPECT_EQ(parsed({"-O003"}).opt_level, 3);
}

TEST(OptionLoop, ModeWordsCountOnce) {
  // "check" becomes the source and is then replaced by the .vesk argument.
  DriverArgs d = parsed({"run", "check", "hello.vesk"});
  // The first mode word settles the mode, so the later "check" cannot change it.
  EXPECT_EQ(d.mode.kind, DriverMode::Run);
  EXPECT_EQ(*d.source, "hello.vesk");
  // A mode word is still recognised after the source.
  d = parsed({"hello.vesk", "run"});
  EXPECT_EQ(d.mode.kind, DriverMode::Run);
  // `fmt` takes several sources; a dash source ending in .vesk is a source.
  EXPECT_EQ(parsed({"fmt", "a.vesk", "b.vesk"}).vesk_sources, (std::vector<std::string>{"a.vesk", "b.vesk"}));
  EXPECT_EQ(*parsed({"-odd.vesk"}).source, "-odd.vesk");
  EXPECT_EQ(*parsed({"prog"}).source, "prog");
}

TEST(OptionLoop, DoubleDashEndsTheOptions) {
  // The same -v would turn on verbose before the double dash; after it, the word is a source.
  EXPECT_EQ(*parsed({"check", "--", "-v"}).source, "-v");
  EXPECT_FALSE(parsed({"check", "--", "-v"}).verbose);
  EXPECT_EQ(*parsed({"--", "--help"}).source, "--help");
  EXPECT_EQ(parsed({"--", "run"}).mode.kind, DriverMode::Compile);
  EXPECT_EQ(*parsed({"-v", "--", "x.vesk"}).source, "x.vesk");
}

TEST(OptionLoop, ErrorLimit) {
  EXPECT_EQ(parsed({"a.vesk"}).error_limit, 100u);
  EXPECT_EQ(parsed({"--error-limit", "7", "a.vesk"}).error_limit, 7u);
  // Zero is a real value here and must not fall back to the default of 100.
  EXPECT_EQ(parsed({"--error-limit=0", "a.vesk"}).error_limit, 0u);
  EXPECT_EQ(compile_options_from(parsed({"--error-limit=3", "a.vesk"})).error_limit, 3u);
}

TEST(OptionLoop, ExplainCodeAndIgnoredWords) {
  DriverArgs d = parsed({"explain", "e0302", "extra", "words"});
  EXPECT_EQ(d.mode.kind, DriverMode::Explain);
  EXPECT_EQ(d.mode.code, "E0302");
  EXPECT_FALSE(d.source);
  // A code of digits alone gets an E in front, while one that already starts with a letter such as
  // w keeps it in upper case.
  EXPECT_EQ(parsed({"explain", "0302"}).mode.code, "E0302");
  EXPECT_EQ(parsed({"explain", "w0201"}).mode.code, "W0201");
  // The word after explain is the code whatever it looks like.
  EXPECT_EQ(parsed({"explain", "-v"}).mode.code, "E-V");
}

TEST(OptionLoop, EmitOverridesTheMode) {
  auto r = parse_driver_args({"check", "--emit=asm", "a.vesk"});
  ASSERT_TRUE(r.ok());
  // The mode alone would give CheckOnly, as the last case of this test shows; the explicit option
  // wins.
  EXPECT_EQ(compile_options_from(r->args).emit, EmitKind::Assembly);
  r = parse_driver_args({"--emit=asm", "--emit=ir", "a.vesk"});
  EXPECT_EQ(compile_options_from(r->args).emit, EmitKind::LlvmIr);
  r = parse_driver_args({"emit-ir", "a.vesk"});
  EXPECT_EQ(compile_options_from(r->args).emit, EmitKind::LlvmIr);
  r = parse_driver_args({"check", "a.vesk"});
  EXPECT_EQ(compile_options_from(r->args).emit, EmitKind::CheckOnly);
  EXPECT_FALSE(compile_options_from(r->args).test_mode);
}

TEST(OptionLoop, ColourChoiceIsKeptAsideLastOneWins) {
  auto r = parse_driver_args({"--color", "never", "--color=always", "a.vesk"});
  ASSERT_TRUE(r.ok());
  // The choice sits on the parse result beside args, not inside them, and stays empty when no
  // --color is given.
  EXPECT_EQ(r->color, ColorChoice::Always);
  EXPECT_FALSE(parse_driver_args({"a.vesk"})->color);
}

}  // namespace
}  // namespace vevez
