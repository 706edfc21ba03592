/*
 * Checks which class names VeskUI accepts as utilities, how the others are reported, and how sizes
 * are read out of a class string. Acceptance rests on variant prefixes, number scales and the
 * colour palette, with custom colours passed in by the caller. Warnings gather in an EmitCtx,
 * which also makes each class reported once.
 */
#include "jsx/class_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vevez::jsx {
namespace {

using Strings = std::vector<std::string>;

TEST(ClassCheck, KnownAndUnknownUtilities) {
  // Variant prefixes such as hover: are taken off before the rest is judged. A size prefix is
  // looser: "md:anything" and a bare "sm:" pass whatever follows.
  const char* known[] = {"hover:bg-blue-600",
                         "dark:focus:text-white",
                         "md:anything",
                         "max-w-[20rem]",
                         "z-50",
                         "bg-blue-500/50",
                         "text-[#333]",
                         "bg-[#fafafa]/80",
                         "p-0.5",
                         "-mt-2",
                         "mx-auto",
                         "size-8",
                         "min-w-[10px]",
                         "text-9xl",
                         "font-semibold",
                         "font-[450]",
                         "border-t-2",
                         "border-red-500",
                         "border-s",
                         "rounded-t-lg",
                         "rounded-[6px]",
                         "rounded-tl",
                         "ring-2",
                         "ring-",
                         "ring-sky-400",
                         "outline-2",
                         "outline-",
                         "flex",
                         "gap-4",
                         "italic",
                         "shadow",
                         "shadow-md",
                         "opacity-35",
                         "tracking-wide",
                         "bg-transparent",
                         "text-current",
                         "link",
                         "grid-cols-3",
                         "w-64",
                         "h-[300px]",
                         "border",
                         "group-hover:checked:underline",
                         "transform-gpu",
                         "sm:"};
  // Some of these are real Tailwind classes, such as bg-cover and w-1/2, so the list shows the
  // limits of this checker and not of Tailwind. A bare "hover:" fails because nothing is left
  // after the prefix.
  const char* unknown[] = {"bg-cover",
                           "bg-blue-550",
                           "w-1/2",
                           "-ms-2",
                           "-p-2",
                           "text-md",
                           "font-display",
                           "border-x-2",
                           "rounded-huge",
                           "ring-100",
                           "outline-dashed",
                           "shadow-red-500",
                           "opacity-33",
                           "tracking-[0.1em]",
                           "hover:",
                           "",
                           "bg-",
                           "p-13",
                           "Flex",
                           "px"};
  for (const char* cls : known) EXPECT_TRUE(is_known_utility(cls)) << cls;
  for (const char* cls : unknown) EXPECT_FALSE(is_known_utility(cls)) << cls;
}

TEST(ClassCheck, PaletteHas244NamesFromFamiliesAndShades) {
  const std::vector<std::string>& names = palette_names();
  // Two names stand before slate-50, followed by 22 families of 11 shades: 2 + 22 * 11 = 244.
  EXPECT_EQ(names.size(), 244u);
  EXPECT_EQ(names.front(), "black");
  EXPECT_EQ(names[2], "slate-50");
  EXPECT_EQ(names.back(), "rose-950");
  // The check accepts more than the listed names: keywords such as current, a bracketed hex value
  // and a shade with an opacity suffix.
  for (const char* color :
       {"white", "gray-100", "emerald-950", "current", "inherit", "transparent", "[#123]", "red-500/40"}) {
    EXPECT_TRUE(is_palette_color(color)) << color;
  }
  // A family needs a shade from the scale, a bracket must be closed, and a custom name is no
  // palette colour.
  for (const char* color : {"grey-100", "red-550", "red", "[#123", "brand"})
    EXPECT_FALSE(is_palette_color(color)) << color;
}

TEST(ClassCheck, CustomColoursAreKnownOnlyBehindTheirPrefixes) {
  Strings colors = {"brand"};
  // The variant prefix and the /70 suffix are removed before brand is looked up. The border-l-
  // prefix takes a custom colour; border-x- and fill- do not.
  EXPECT_EQ(unknown_classes("bg-brand hover:text-brand/70 border-l-brand border-x-brand fill-brand p-4", colors),
            (Strings{"border-x-brand", "fill-brand"}));
  EXPECT_EQ(unknown_classes("bg-brand", {}), (Strings{"bg-brand"}));
}

TEST(ClassCheck, OneWarningPerClassPerProgram) {
  // One context serves all three calls, so card, met three times over two of them, is reported
  // once. Tabs separate classes like spaces, and a blank string adds nothing.
  EmitCtx ctx = EmitCtx::create();
  warn_unknown_classes(ctx, "card p-4 card");
  warn_unknown_classes(ctx, "  hover:fancy\tcard ");
  warn_unknown_classes(ctx, "   ");
  ASSERT_EQ(ctx.warnings.size(), 2u);
  EXPECT_EQ(ctx.warnings[0],
            "W0302: `card` is not a Tailwind utility VeskUI knows (see docs/VESKUI.md); it is put on the widget as a "
            "plain style class for load_css");
  EXPECT_NE(ctx.warnings[1].find("`hover:fancy`"), std::string::npos);  // variant prefixes kept
}

TEST(ClassCheck, SizeReaders) {
  struct Case {
    const char* classes;
    std::optional<int64_t> width, cols;
  };
  // Scale steps are 4 pixels, so w-64 is 256 and w-2.5 is 10. The first readable class wins:
  // "w-[120px] w-10" gives 120. Classes like w-full are passed over, as is a column count too
  // large for the integer, after which "+4" reads as 4.
  const Case cases[] = {
      {"p-2 w-64", 256, std::nullopt},
      {"w-[120px] w-10", 120, std::nullopt},
      {"w-[12.5px] w-10", std::nullopt, std::nullopt},  // a malformed pixel class ends the search
      {"w-[px] w-10", std::nullopt, std::nullopt},
      {"w-full w-2.5", 10, std::nullopt},
      {"w-full", std::nullopt, std::nullopt},
      {"w-1/2", std::nullopt, std::nullopt},
      {"grid grid-cols-3", std::nullopt, 3},
      {"grid-cols-x grid-cols- grid-cols-2", std::nullopt, 2},
      {"grid-cols-99999999999999999999 grid-cols-+4", std::nullopt, 4},
  };
  // Each row is checked by both readers, so a width class must also yield no column count, and the
  // other way round.
  for (const Case& k : cases) {
    EXPECT_EQ(width_of(k.classes), k.width) << k.classes;
    EXPECT_EQ(grid_cols(k.classes), k.cols) << k.classes;
  }
  EXPECT_EQ(height_of("h-64"), 256);
  EXPECT_EQ(height_of("h-[300px]"), 300);
  EXPECT_EQ(height_of("flex"), std::nullopt);
  // The test is for the bare prefix "overflow", so overflowing is dropped as well, while overflo
  // is kept.
  EXPECT_EQ(non_overflow_classes("overflow-y-auto h-64 overflowing overflo"), (Strings{"h-64", "overflo"}));
}

}  // namespace
}  // namespace vevez::jsx
