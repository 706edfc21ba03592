#pragma once
// Whether the driver colours its output, the ANSI codes it writes and the
// functions that wrap a text in them.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace vevez {

namespace ansi {
inline constexpr std::string_view kReset = "\x1b[0m";
inline constexpr std::string_view kBold = "\x1b[1m";
inline constexpr std::string_view kDim = "\x1b[2m";
inline constexpr std::string_view kRed = "\x1b[31m";
inline constexpr std::string_view kGreen = "\x1b[32m";
inline constexpr std::string_view kYellow = "\x1b[33m";
inline constexpr std::string_view kCyan = "\x1b[36m";
inline constexpr std::string_view kBrightRed = "\x1b[91m";
inline constexpr std::string_view kBrightYellow = "\x1b[93m";
inline constexpr std::string_view kBrightBlue = "\x1b[94m";
inline constexpr std::string_view kBrightCyan = "\x1b[96m";
// Carriage return, then erase the whole line.
inline constexpr std::string_view kClearLine = "\r\x1b[2K";
}  // namespace ansi

enum class ColorChoice : uint8_t { Auto, Always, Never };

// "auto", "always" or "never", exactly; otherwise the option loop's error text.
Result<ColorChoice> parse_color_choice(std::string_view value);

// Stores the process's choice; only the first store counts.
void set_color_choice(ColorChoice choice);

// The stored choice decides when it is Always or Never. Otherwise (Auto, or
// nothing stored) NO_COLOR present turns colour off, then CLICOLOR_FORCE
// present turns it on, else colour is on when standard error is a terminal;
// the environment and the terminal are looked at afresh on every call.
bool use_color();

// The one way a text is coloured: `code` before it and the reset after it when
// `color` is on, the text alone when it is off.
std::string paint(std::string_view code, std::string_view text, bool color);
// Bold and `hue`: the words that open a report ("error", "warning", "note", "help").
std::string paint_word(std::string_view hue, std::string_view text, bool color);

// "error", bold bright red when colour is on.
std::string error_label();

// paint() with use_color().
std::string paint_dim(std::string_view text);
std::string paint_bold(std::string_view text);
std::string paint_cyan(std::string_view text);
std::string paint_red(std::string_view text);  // bright red
std::string paint_green(std::string_view text);
std::string paint_blue(std::string_view text);  // bright blue

}  // namespace vevez
