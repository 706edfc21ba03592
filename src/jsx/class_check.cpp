/*
 * Decides for each class of a class attribute whether it is a known utility, and reads sizes and
 * column counts from the same kind of list. class_words splits the text; is_known_utility strips
 * state variants, then tries the word tables, the open prefixes and the families with a fixed set
 * of values. What fails there is compared with the custom colours before warn_unknown_classes adds
 * its text to ctx.warnings. The lookup sets are built on first use and only read afterwards. The
 * size and grid readers take the class unstripped, so one behind "hover:" does not count for them.
 */
#include "jsx/class_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "jsx/chars.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {
namespace {

using Words = std::initializer_list<std::string_view>;

// Each entry includes its colon, so "focus:" cannot match the start of "focus-within:" and the
// order of the entries does not matter.
constexpr std::array<std::string_view, 9> kVariants = {
    "hover:", "focus:", "active:", "disabled:", "dark:", "focus-within:", "focus-visible:", "group-hover:", "checked:"};

// Matched as whole words once the variants are gone. The array size has to follow the list: too
// small does not compile, too large leaves empty entries at the end.
constexpr std::array<std::string_view, 51> kExact = {"antialiased",
                                                     "subpixel-antialiased",
                                                     "container",
                                                     "group",
                                                     "peer",
                                                     "isolate",
                                                     "sr-only",
                                                     "not-sr-only",
                                                     "relative",
                                                     "absolute",
                                                     "static",
                                                     "fixed",
                                                     "sticky",
                                                     "visible",
                                                     "invisible",
                                                     "collapse",
                                                     "transition",
                                                     "transition-all",
                                                     "transition-colors",
                                                     "transition-opacity",
                                                     "transition-transform",
                                                     "transition-none",
                                                     "outline-none",
                                                     "appearance-none",
                                                     "resize",
                                                     "resize-none",
                                                     "list-none",
                                                     "list-disc",
                                                     "list-decimal",
                                                     "box-border",
                                                     "box-content",
                                                     "backdrop-blur",
                                                     "no-underline",
                                                     "text-balance",
                                                     "text-pretty",
                                                     "select-none",
                                                     "select-text",
                                                     "select-all",
                                                     "touch-none",
                                                     "will-change-transform",
                                                     "will-change-auto",
                                                     "pointer-events-none",
                                                     "pointer-events-auto",
                                                     "cursor-pointer",
                                                     "cursor-default",
                                                     "cursor-not-allowed",
                                                     "cursor-text",
                                                     "cursor-wait",
                                                     "cursor-move",
                                                     "font-sans",
                                                     "link"};

// A class that begins with one of these is accepted whatever follows, so "z-anything" and
// "md:anything" draw no warning. Entries without a hyphen, such as "blur", accept the bare word
// too. No entry may be empty, because starts_with reads the first byte of the prefix.
constexpr std::array<std::string_view, 59> kOpenPrefixes = {"leading-",     "duration-",    "ease-",
                                                            "delay-",       "z-",           "order-",
                                                            "inset-",       "top-",         "left-",
                                                            "right-",       "bottom-",      "cursor-",
                                                            "select-",      "scroll-",      "snap-",
                                                            "animate-",     "transform",    "translate-",
                                                            "rotate-",      "scale-",       "skew-",
                                                            "origin-",      "decoration-",  "underline-offset-",
                                                            "placeholder-", "caret-",       "accent-",
                                                            "aspect-",      "columns-",     "content-",
                                                            "object-",      "backdrop-",    "blur",
                                                            "brightness-",  "contrast-",    "grayscale",
                                                            "drop-shadow",  "mix-blend-",   "bg-gradient-",
                                                            "from-",        "via-",         "to-",
                                                            "divide-",      "ring-offset-", "outline-offset-",
                                                            "will-change-", "touch-",       "list-",
                                                            "table-",       "float-",       "clear-",
                                                            "basis-",       "sm:",          "md:",
                                                            "lg:",          "xl:",          "2xl:",
                                                            "max-w-",       "max-h-"};

// Whole words again. Many of them begin like a family checked later ("text-center", "w-full"), and
// that family would refuse them, so they have to be found here first.
constexpr std::array<std::string_view, 97> kLayout = {"flex",
                                                      "flex-row",
                                                      "flex-col",
                                                      "flex-row-reverse",
                                                      "flex-col-reverse",
                                                      "inline-flex",
                                                      "flex-1",
                                                      "flex-auto",
                                                      "flex-initial",
                                                      "flex-none",
                                                      "grow",
                                                      "grow-0",
                                                      "flex-grow",
                                                      "flex-grow-0",
                                                      "shrink",
                                                      "shrink-0",
                                                      "flex-shrink",
                                                      "flex-shrink-0",
                                                      "flex-wrap",
                                                      "flex-nowrap",
                                                      "items-start",
                                                      "items-center",
                                                      "items-end",
                                                      "items-stretch",
                                                      "items-baseline",
                                                      "justify-start",
                                                      "justify-center",
                                                      "justify-end",
                                                      "justify-between",
                                                      "justify-around",
                                                      "justify-evenly",
                                                      "self-start",
                                                      "self-center",
                                                      "self-end",
                                                      "self-stretch",
                                                      "self-auto",
                                                      "w-full",
                                                      "w-screen",
                                                      "w-auto",
                                                      "w-fit",
                                                      "w-min",
                                                      "w-max",
                                                      "h-full",
                                                      "h-screen",
                                                      "h-auto",
                                                      "h-fit",
                                                      "min-h-screen",
                                                      "min-w-full",
                                                      "min-h-full",
                                                      "max-w-full",
                                                      "max-h-full",
                                                      "size-full",
                                                      "mx-auto",
                                                      "ml-auto",
                                                      "mr-auto",
                                                      "my-auto",
                                                      "mt-auto",
                                                      "mb-auto",
                                                      "text-left",
                                                      "text-center",
                                                      "text-right",
                                                      "text-justify",
                                                      "text-start",
                                                      "text-end",
                                                      "truncate",
                                                      "text-ellipsis",
                                                      "text-clip",
                                                      "whitespace-nowrap",
                                                      "whitespace-normal",
                                                      "whitespace-pre",
                                                      "whitespace-pre-wrap",
                                                      "whitespace-pre-line",
                                                      "break-words",
                                                      "break-all",
                                                      "break-normal",
                                                      "text-wrap",
                                                      "text-nowrap",
                                                      "uppercase",
                                                      "lowercase",
                                                      "capitalize",
                                                      "normal-case",
                                                      "hidden",
                                                      "block",
                                                      "inline",
                                                      "inline-block",
                                                      "grid",
                                                      "contents",
                                                      "overflow-auto",
                                                      "overflow-hidden",
                                                      "overflow-scroll",
                                                      "overflow-visible",
                                                      "overflow-x-auto",
                                                      "overflow-y-auto",
                                                      "overflow-x-hidden",
                                                      "overflow-y-hidden",
                                                      "overflow-x-scroll",
                                                      "overflow-y-scroll"};

// The steps shared by padding, margin, width and height, compared as text: "1.5" is a step, while
// "1.50" and "13" are not.
constexpr std::array<std::string_view, 35> kSpacing = {
    "px", "0",  "0.5", "1",  "1.5", "2",  "2.5", "3",  "3.5", "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",
    "14", "16", "20",  "24", "28",  "32", "36",  "40", "44",  "48", "52", "56", "60", "64", "72", "80", "96"};
constexpr std::array<std::string_view, 13> kTextSizes = {"xs",  "sm",  "base", "lg",  "xl",  "2xl", "3xl",
                                                         "4xl", "5xl", "6xl",  "7xl", "8xl", "9xl"};
constexpr std::array<std::string_view, 11> kFonts = {"thin", "extralight", "light", "normal", "medium", "semibold",
                                                     "bold", "extrabold",  "black", "mono",   "serif"};
constexpr std::array<std::string_view, 6> kTracking = {"tighter", "tight", "normal", "wide", "wider", "widest"};
// "DEFAULT" matches only when it is written out, as in "border-DEFAULT"; the bare "border" and
// "border-t" are accepted by is_known_utility itself.
constexpr std::array<std::string_view, 5> kBorderWidths = {"DEFAULT", "0", "2", "4", "8"};
constexpr std::array<std::string_view, 6> kBorderSides = {"t", "r", "b", "l", "s", "e"};
// "rounded" has to stay last: is_known_utility returns at the first entry followed by a hyphen, so
// with "rounded" in front, "rounded-tl-lg" would be looked up as the radius "tl-lg" and refused.
constexpr std::array<std::string_view, 9> kCorners = {"rounded-tl", "rounded-tr", "rounded-bl",
                                                      "rounded-br", "rounded-t",  "rounded-b",
                                                      "rounded-l",  "rounded-r",  "rounded"};
constexpr std::array<std::string_view, 9> kRadii = {"none", "sm", "DEFAULT", "md", "lg", "xl", "2xl", "3xl", "full"};
constexpr std::array<std::string_view, 8> kShadows = {"sm", "DEFAULT", "md", "lg", "xl", "2xl", "inner", "none"};
constexpr std::array<std::string_view, 22> kFamilies = {
    "slate",   "gray", "zinc", "neutral", "stone", "red",    "orange", "amber",  "yellow",  "lime", "green",
    "emerald", "teal", "cyan", "sky",     "blue",  "indigo", "violet", "purple", "fuchsia", "pink", "rose"};
constexpr std::array<std::string_view, 11> kShades = {"50",  "100", "200", "300", "400", "500",
                                                      "600", "700", "800", "900", "950"};
// The prefixes a custom colour may follow. Gradient ones such as "from-" are not needed here,
// since the open prefixes already accept them with any name.
constexpr std::array<std::string_view, 9> kColorPrefixes = {
    "bg-", "text-", "border-", "ring-", "outline-", "border-t-", "border-b-", "border-l-", "border-r-"};

// A table looked up by binary search: the check runs for every class of
// every element, and the tables hold up to 244 words.
class WordSet {
 public:
  // Stores views, not copies, so the strings passed in have to outlive the set. The tables are
  // literals and the palette is a static vector, which meets this.
  template <class Words>
  explicit WordSet(const Words& words) : words_(std::begin(words), std::end(words)) {
    // binary_search gives right answers only on sorted words, and the tables are written in
    // reading order.
    std::sort(words_.begin(), words_.end());
  }
  bool contains(std::string_view word) const { return std::binary_search(words_.begin(), words_.end(), word); }

 private:
  std::vector<std::string_view> words_;
};

// For the short tables, where a linear scan will do; the longest one passed is kSpacing with 35
// entries.
template <size_t N>
bool in(const std::array<std::string_view, N>& table, std::string_view word) {
  static_assert(N < 40, "large tables go through a WordSet");
  for (std::string_view entry : table) {
    if (entry == word) return true;
  }
  return false;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  // Comparing the first byte rejects most candidates before the full comparison. An empty text
  // matches nothing; the prefix must not be empty.
  return !text.empty() && text[0] == prefix[0] && text.starts_with(prefix);
}
// Chosen for braced lists at the call, from which the array template cannot deduce its size.
bool in(Words table, std::string_view word) {
  for (std::string_view entry : table) {
    if (entry == word) return true;
  }
  return false;
}

// Variants may be stacked in any order, so passes repeat until one removes nothing.
// "focus:hover:flex" loses "focus:" in the first pass, because "hover:" was tried before it, and
// "hover:" in the second; the third ends the loop.
std::string_view without_variants(std::string_view cls) {
  for (bool again = true; again;) {
    again = false;
    for (std::string_view variant : kVariants) {
      if (starts_with(cls, variant)) {
        cls.remove_prefix(variant.size());
        again = true;
      }
    }
  }
  return cls;
}

// A value part of three characters or more in brackets, the class ending
// with the closing one.
bool is_arbitrary(std::string_view rest, std::string_view cls) {
  // `rest` is the tail of `cls`, so testing the end of the class tests the end of the value.
  // "w-[]" fails on length, since its rest is only two bytes; what stands between the brackets is
  // not examined.
  return rest.size() >= 3 && rest.front() == '[' && cls.ends_with(']');
}

// Accepts the multiples of 5 from 0 to 100 in their plain spelling: "45" passes, while "33", "05"
// and a bracketed value do not.
bool is_opacity(std::string_view rest) {
  for (int v = 0; v <= 100; v += 5) {
    if (rest == std::to_string(v)) return true;
  }
  return false;
}

// An empty text counts as all digits, so a caller that needs at least one digit has to test for
// that itself.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// The rest after the first prefix of `prefixes` that begins u, or none.
std::optional<std::string_view> after_any(std::string_view u, Words prefixes) {
  // A class equal to the prefix gives an empty view, not none. Callers therefore enter their
  // branch for "p-" as well, and the value tables then refuse the empty rest.
  for (std::string_view p : prefixes) {
    if (starts_with(u, p)) return u.substr(p.size());
  }
  return std::nullopt;
}

// `u` is the whole class and `rest` its value part; is_arbitrary needs both.
bool spacing_or_arbitrary(std::string_view rest, std::string_view u) {
  return in(kSpacing, rest) || is_arbitrary(rest, u);
}

// Serves "border-" and its sides alike: "2" is a width, "red-500" a colour.
bool border_rest(std::string_view rest) { return in(kBorderWidths, rest) || is_palette_color(rest); }

// A decimal floating-point number as the C library reads one, the whole text.
std::optional<double> read_number(std::string_view text) {
  // strtod would skip leading blanks, and with them " 4" would be read as 4.
  if (text.empty() || is_scan_blank(text.front())) return std::nullopt;
  // strtod needs a terminating zero, which a view into the class list does not have.
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  // The number has to use up the text: "1/2" stops at the slash and gives none, and so does
  // "full", where nothing is read.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

// Casting a double outside the int64_t range is undefined, and strtod also accepts "inf" and
// "nan", so those cases are settled before the cast. In range the fraction is dropped towards
// zero: 1.2 gives 1.
int64_t truncate_to_int(double value) {
  if (std::isnan(value)) return 0;
  // As a double this constant rounds up to 2^63, the first value that does not fit, so the
  // comparison has to include equality.
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// The first class that yields a size wins: for "w-full w-10" the word "full" is no number and is
// passed over, and "w-10" gives 40.
std::optional<int64_t> size_of(std::string_view classes, std::string_view prefix) {
  for (std::string_view cls : class_words(classes)) {
    if (!cls.starts_with(prefix)) continue;
    std::string_view rest = cls.substr(prefix.size());
    // For "w-[120px]" the rest is "[120px]", 7 bytes, and the 3 bytes from index 1 are "120". With
    // a two-byte prefix, 6 bytes in the class mean at least 4 in the rest, so the length below
    // cannot wrap around.
    if (rest.starts_with('[') && cls.ends_with("px]") && cls.size() >= 6) {
      // A pixel class decides the search, read or not.
      return read_decimal_int(rest.substr(1, rest.size() - 4));
    }
    // One spacing step is 4 pixels, multiplied before truncation so that half steps survive:
    // "w-2.5" gives 10, not 8.
    if (auto number = read_number(rest)) return truncate_to_int(*number * 4);
  }
  return std::nullopt;
}

// The text depends on the class alone. warn_unknown_classes relies on that, as it recognises a
// repeated warning by comparing whole texts.
std::string w0302(std::string_view cls) {
  std::string text = "W0302: `";
  text += cls;
  text +=
      "` is not a Tailwind utility VeskUI knows (see docs/VESKUI.md); it is put on the widget as a plain style class "
      "for load_css";
  return text;
}

}  // namespace

// Built once, at the first call: 2 + 22 * 11 = 244 names such as "slate-50". The vector must stay
// unchanged, because the lookup set in is_palette_color keeps views into its strings.
const std::vector<std::string>& palette_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all = {"black", "white"};
    for (std::string_view family : kFamilies) {
      for (std::string_view shade : kShades) {
        std::string name(family);
        name += '-';
        name += shade;
        all.push_back(std::move(name));
      }
    }
    return all;
  }();
  return names;
}

// The words are views into `classes`, so they are valid only while that text lives. Repeated
// classes are kept, and a blank text gives an empty list.
std::vector<std::string_view> class_words(std::string_view classes) {
  std::vector<std::string_view> words;
  size_t i = skip_white_space(classes, 0);
  while (i < classes.size()) {
    size_t end = i;
    while (end < classes.size() && skip_white_space(classes, end) == end) ++end;
    words.push_back(classes.substr(i, end - i));
    i = skip_white_space(classes, end);
  }
  return words;
}

// Only the part before the first "/" is judged: "red-500/50" is looked up as "red-500", and what
// follows the slash is not checked. A bracketed value passes whatever it holds.
bool is_palette_color(std::string_view text) {
  std::string_view v = text.substr(0, text.find('/'));
  if (v == "current" || v == "inherit" || v == "transparent") return true;
  if (v.size() >= 2 && v.front() == '[' && v.back() == ']') return true;
  // Initialised at the first call that gets this far; the keyword and bracket tests above need no
  // table.
  static const WordSet palette(palette_names());
  return palette.contains(v);
}

// The order of the tests matters. Once a family's prefix matches, its branch mostly returns at
// once, so a class that the family's value table does not list has to be accepted further up.
bool is_known_utility(std::string_view cls) {
  static const WordSet exact(kExact), layout(kLayout);
  std::string_view u = without_variants(cls);
  if (exact.contains(u) || layout.contains(u)) return true;
  // Stands before the families so that "outline-offset-2" or "bg-gradient-to-r" is accepted here
  // and never judged as an outline width or a background colour.
  for (std::string_view prefix : kOpenPrefixes) {
    if (starts_with(u, prefix)) return true;
  }
  // More prefixes that accept any value, even an empty one.
  if (after_any(
          u, {"gap-", "space-x-", "space-y-", "grid-cols-", "grid-rows-", "col-span-", "row-span-", "line-clamp-"})) {
    return true;
  }
  if (auto rest = after_any(u, {"px-", "py-", "pt-", "pr-", "pb-", "pl-", "ps-", "pe-", "p-", "mx-", "my-", "mt-",
                                "mr-", "mb-", "ml-", "ms-", "me-", "m-"})) {
    return spacing_or_arbitrary(*rest, u);
  }
  // Only margins take a minus sign. "-mt-4" is looked up as "4" after "mt-"; "-p-4" matches
  // nothing here or below and ends as unknown.
  if (u.starts_with('-')) {
    if (auto rest = after_any(u.substr(1), {"mt-", "mb-", "ml-", "mr-", "mx-", "my-", "m-"})) {
      return spacing_or_arbitrary(*rest, u);
    }
  }
  // Fractions are not spacing steps, so "w-1/2" is unknown, while "w-full" was already found in
  // the layout table.
  if (auto rest = after_any(u, {"min-w-", "min-h-", "w-", "h-", "size-"})) return spacing_or_arbitrary(*rest, u);
  if (auto rest = after_any(u, {"text-"})) {
    return in(kTextSizes, *rest) || is_palette_color(*rest) || is_arbitrary(*rest, u);
  }
  if (auto rest = after_any(u, {"font-"})) return in(kFonts, *rest) || is_arbitrary(*rest, u);
  if (in({"italic", "overline", "underline", "not-italic", "line-through"}, u)) return true;
  if (auto rest = after_any(u, {"tracking-"})) return in(kTracking, *rest);
  if (auto rest = after_any(u, {"bg-"})) return is_palette_color(*rest);
  if (in({"border", "border-none", "border-solid", "border-dashed", "border-dotted"}, u)) return true;
  // The sides come before the plain "border-" branch, which would read "border-t-2" as the value
  // "t-2" and refuse it. The added hyphen keeps "border-teal-500" from being taken for the top
  // side; it falls through to that branch.
  for (std::string_view side : kBorderSides) {
    std::string name = "border-";
    name += side;
    if (u == name) return true;
    name += '-';
    if (u.starts_with(name)) return border_rest(u.substr(name.size()));
  }
  if (auto rest = after_any(u, {"border-"})) return border_rest(*rest);
  for (std::string_view corner : kCorners) {
    if (u == corner) return true;
    std::string name(corner);
    name += '-';
    if (u.starts_with(name)) {
      std::string_view rest = u.substr(name.size());
      return in(kRadii, rest) || is_arbitrary(rest, u);
    }
  }
  if (u == "shadow" || u == "outline" || u == "ring") return true;
  if (auto rest = after_any(u, {"shadow-"})) return in(kShadows, *rest);
  if (auto rest = after_any(u, {"ring-"})) {
    // A ring width has at most two digits: "ring-2" passes, "ring-100" is tried as a colour and
    // fails. The outline branch below has no such limit.
    return (rest->size() < 3 && all_digits(*rest)) || is_palette_color(*rest);
  }
  if (auto rest = after_any(u, {"opacity-"})) return is_opacity(*rest);
  if (auto rest = after_any(u, {"outline-"})) return all_digits(*rest) || is_palette_color(*rest);
  return false;
}

// Looks at the custom colours only, so it returns true for "flex" too; the answer means "unknown"
// only together with a failed is_known_utility, as in unknown_classes. With the colour "brand",
// "hover:bg-brand/50" is reduced to "bg-brand" and matches "bg-" plus "brand", 3 + 5 bytes.
bool is_unknown_utility(const std::vector<std::string>& colors, std::string_view cls) {
  std::string_view u = without_variants(cls);
  u = u.substr(0, u.find('/'));
  for (const std::string& name : colors) {
    for (std::string_view prefix : kColorPrefixes) {
      if (u.size() == prefix.size() + name.size() && u.starts_with(prefix) && u.substr(prefix.size()) == name) {
        return false;
      }
    }
  }
  return true;
}

// A class that occurs twice is listed twice. The result owns its strings and may outlive
// `classes`.
std::vector<std::string> unknown_classes(std::string_view classes, const std::vector<std::string>& colors) {
  std::vector<std::string> out;
  for (std::string_view cls : class_words(classes)) {
    if (!is_known_utility(cls) && is_unknown_utility(colors, cls)) out.emplace_back(cls);
  }
  return out;
}

void warn_unknown_classes(EmitCtx& ctx, std::string_view classes) {
  for (const std::string& cls : unknown_classes(classes, ctx.color_names)) {
    std::string text = w0302(cls);
    bool seen = false;
    // Searches the warnings of earlier calls on the same context as well, not just this list, so a
    // class used by many elements is reported once.
    for (const std::string& warning : ctx.warnings) seen = seen || warning == text;
    if (!seen) ctx.warnings.push_back(std::move(text));
  }
}

// The prefix has to begin the class, so "min-w-4" and "max-w-4" do not count as widths.
std::optional<int64_t> width_of(std::string_view classes) { return size_of(classes, "w-"); }
std::optional<int64_t> height_of(std::string_view classes) { return size_of(classes, "h-"); }

std::optional<int64_t> grid_cols(std::string_view classes) {
  for (std::string_view cls : class_words(classes)) {
    // 10 is the length of "grid-cols-"; the bare prefix has no number to read. Unlike a pixel size
    // in size_of, a class that read_decimal_int gives nothing for does not end the search.
    if (!cls.starts_with("grid-cols-") || cls.size() == 10) continue;
    if (auto n = read_decimal_int(cls.substr(10))) return n;
  }
  return std::nullopt;
}

// Drops "overflow" itself and whatever begins with it, such as "overflow-x-auto";
// "hover:overflow-hidden" begins differently and stays.
std::vector<std::string> non_overflow_classes(std::string_view classes) {
  std::vector<std::string> out;
  for (std::string_view cls : class_words(classes)) {
    if (!(cls.size() >= 8 && cls.starts_with("overflow"))) out.emplace_back(cls);
  }
  return out;
}

}  // namespace vevez::jsx
