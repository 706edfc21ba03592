/*
 * Checks how the choice to use colour is reached, from a stored setting through the environment to
 * the terminal test, and the exact escape bytes that painting then adds. The painting cases first
 * put a ColorOn or ColorOff object in scope, so their results don't depend on where the tests run.
 */
#include "cli/color.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "scoped_env.h"

namespace vevez {
namespace {

using testing::ColorOff;
using testing::ColorOn;
using testing::ScopedEnv;

// Case and surrounding space both matter, and the error repeats the rejected value as given, even
// when it is empty.
TEST(ParseColorChoice, ExactSpellingsOnly) {
  EXPECT_EQ(parse_color_choice("auto").value(), ColorChoice::Auto);
  EXPECT_EQ(parse_color_choice("always").value(), ColorChoice::Always);
  EXPECT_EQ(parse_color_choice("never").value(), ColorChoice::Never);
  for (std::string_view bad : {"Always", "", "yes", "always "}) {
    auto r = parse_color_choice(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "invalid --color value: " + std::string(bad) + " (use auto|always|never)");
  }
}

// Nothing in this test program stores a choice, so these all run under Auto.
TEST(UseColor, EnvironmentOrderUnderAuto) {
  {
    ScopedEnv env;
    env.set("NO_COLOR", "").set("CLICOLOR_FORCE", "1");
    EXPECT_FALSE(use_color()) << "NO_COLOR wins, and its presence counts, not its value";
  }
  {
    ScopedEnv env;
    // An empty CLICOLOR_FORCE still forces colour.
    env.unset("NO_COLOR").set("CLICOLOR_FORCE", "");
    EXPECT_TRUE(use_color());
  }
  {
    ScopedEnv env;
    env.unset("NO_COLOR").unset("CLICOLOR_FORCE");
    // With neither variable set, descriptor 2, standard error, decides. The expected value is
    // worked out at run time because the tests may run in a terminal or a pipe.
    EXPECT_EQ(use_color(), ::isatty(2) == 1);
  }
}

TEST(Paint, WrapsOnlyWithColour) {
  {
    ColorOn on;
    EXPECT_EQ(paint_green("ok"), "\x1b[32mok\x1b[0m");
    EXPECT_EQ(paint_dim("d"), "\x1b[2md\x1b[0m");
    EXPECT_EQ(paint_bold("b"), "\x1b[1mb\x1b[0m");
    EXPECT_EQ(paint_cyan("c"), "\x1b[36mc\x1b[0m");
    EXPECT_EQ(paint_red("r"), "\x1b[91mr\x1b[0m");
    EXPECT_EQ(paint_blue("u"), "\x1b[94mu\x1b[0m");
    // Bold and bright red are opened one after the other, and a single reset closes both.
    EXPECT_EQ(error_label(), "\x1b[1m\x1b[91merror\x1b[0m");
  }
  {
    ColorOff off;
    EXPECT_EQ(paint_green("ok"), "ok");
    EXPECT_EQ(paint_red(""), "");
    EXPECT_EQ(error_label(), "error");
  }
}

// ColorOff is in scope to show that a true flag still paints.
TEST(Paint, TheExplicitFormsFollowTheirFlagAlone) {
  ColorOff off;
  EXPECT_EQ(paint(ansi::kDim, "d", true), "\x1b[2md\x1b[0m");
  EXPECT_EQ(paint(ansi::kDim, "d", false), "d");
  EXPECT_EQ(paint_word(ansi::kBrightYellow, "warning", true), "\x1b[1m\x1b[93mwarning\x1b[0m");
  EXPECT_EQ(paint_word(ansi::kBrightYellow, "warning", false), "warning");
}

// The stored choice lives for the process, so these run in a child.
TEST(SetColorChoiceDeathTest, FirstStoreWinsAndOverridesTheEnvironment) {
  // CLICOLOR_FORCE asks for colour and the second store says Always, so exit code 0 is reached
  // only if the first store, Never, beats both.
  EXPECT_EXIT(
      {
        ::setenv("CLICOLOR_FORCE", "1", 1);
        ::unsetenv("NO_COLOR");
        set_color_choice(ColorChoice::Never);
        set_color_choice(ColorChoice::Always);
        std::exit(use_color() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // The exit codes are swapped here: colour is expected although NO_COLOR is present, and 0 still
  // means success.
  EXPECT_EXIT(
      {
        ::setenv("NO_COLOR", "", 1);
        set_color_choice(ColorChoice::Always);
        std::exit(use_color() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vevez
