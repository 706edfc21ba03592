/*
 * Wraps text in ANSI codes and decides whether colour is on. The decision starts from one atomic
 * choice for the whole process, written by set_color_choice and read by use_color, so the choice
 * has to be stored before the first text is painted if it is to govern all output. The short
 * painters ask use_color on each call, while paint and paint_word take the answer from their
 * caller.
 */
#include "cli/color.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace vevez {
namespace {

// -1 while nothing is stored, else the ColorChoice's value.
std::atomic<int> stored_choice{-1};

}  // namespace

std::string paint(std::string_view code, std::string_view text, bool color) {
  if (!color) return std::string(text);
  std::string out;
  out.reserve(code.size() + text.size() + ansi::kReset.size());
  out += code;
  out += text;
  out += ansi::kReset;
  return out;
}

std::string paint_word(std::string_view hue, std::string_view text, bool color) {
  if (!color) return std::string(text);
  std::string out(ansi::kBold);
  out += hue;
  out += text;
  out += ansi::kReset;
  return out;
}

Result<ColorChoice> parse_color_choice(std::string_view value) {
  if (value == "auto") return ColorChoice::Auto;
  if (value == "always") return ColorChoice::Always;
  if (value == "never") return ColorChoice::Never;
  return err("invalid --color value: " + std::string(value) + " (use auto|always|never)");
}

void set_color_choice(ColorChoice choice) {
  int empty = -1;
  // The exchange succeeds only while the value is still -1. After Always has stored 1, a call with
  // Never finds 1 and changes nothing.
  stored_choice.compare_exchange_strong(empty, static_cast<int>(choice));
}

bool use_color() {
  int stored = stored_choice.load();
  ColorChoice choice = stored < 0 ? ColorChoice::Auto : static_cast<ColorChoice>(stored);
  switch (choice) {
    case ColorChoice::Always: return true;
    case ColorChoice::Never: return false;
    case ColorChoice::Auto: break;
  }
  // Only presence counts, so an empty `NO_COLOR=` also turns colour off, and it wins when both
  // variables are set.
  if (std::getenv("NO_COLOR")) return false;
  if (std::getenv("CLICOLOR_FORCE")) return true;
  return ::isatty(2) == 1;
}

std::string error_label() { return paint_word(ansi::kBrightRed, "error", use_color()); }

std::string paint_dim(std::string_view text) { return paint(ansi::kDim, text, use_color()); }
std::string paint_bold(std::string_view text) { return paint(ansi::kBold, text, use_color()); }
std::string paint_cyan(std::string_view text) { return paint(ansi::kCyan, text, use_color()); }
std::string paint_red(std::string_view text) { return paint(ansi::kBrightRed, text, use_color()); }
std::string paint_green(std::string_view text) { return paint(ansi::kGreen, text, use_color()); }
std::string paint_blue(std::string_view text) { return paint(ansi::kBrightBlue, text, use_color()); }

}  // namespace vevez
