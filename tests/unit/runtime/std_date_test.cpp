// Dates of std:time: ISO texts in and out, fields, calendar arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "std_api.h"

namespace {

// Compares the date functions with instants counted in milliseconds since 1970-01-01 UTC, where
// times before that are negative. Expected values are built from one leap day plus hours, minutes
// and seconds, so a row can be checked by hand. Parsing answers the smallest int64 for a refused
// text, which leaves -1 free to mean the last millisecond of 1969. The other tests use the parser
// to write and read their own dates, so a fault there shows up in them too.
constexpr int64_t kRefused = std::numeric_limits<int64_t>::min();
// 2024-02-29T00:00:00Z
constexpr int64_t kLeapDay = 1709164800000;

TEST(RuntimeDate, ParsesIsoTexts) {
  struct Case {
    const char* text;
    int64_t ms;
  };
  // A text without a zone is read as UTC. Fractions are cut to milliseconds: 9.123456 seconds give
  // 9123 and .5 gives 500. For an offset west of UTC the hours are added, so 19:00 at -0500 is
  // midnight UTC of the next day.
  const Case cases[] = {
      {"1970-01-01", 0},
      {"2024-02-29", kLeapDay},
      {"2024-02-29T13:05", kLeapDay + 13 * 3600000 + 5 * 60000},
      {"2024-02-29 13:05:09", kLeapDay + 13 * 3600000 + 5 * 60000 + 9000},
      {"2024-02-29T13:05:09.5Z", kLeapDay + 13 * 3600000 + 5 * 60000 + 9500},
      {"2024-02-29T13:05:09.123456Z", kLeapDay + 13 * 3600000 + 5 * 60000 + 9123},
      // An offset east of UTC is an earlier instant in UTC.
      {"2024-02-29T01:00:00+01:00", kLeapDay},
      {"2024-02-28T19:00:00-0500", kLeapDay},
      {"2024-02-29T05:30+05:30", kLeapDay},
      {"1969-12-31T23:59:59.999Z", -1},
      {"0000-01-01", -62167219200000},
      {"9999-12-31T23:59:59Z", 253402300799000},
  };
  for (const Case& c : cases) EXPECT_EQ(__vesk_date_parse_iso(c.text), c.ms) << c.text;
}

// A text that names no real day or time is refused, never normalised.
TEST(RuntimeDate, RefusesWhatIsNoDate) {
  // Days are checked against the month and the leap year, and hour 24 and second 60 are refused.
  // An hour needs its minutes, a decimal point needs digits, and an offset stays below 24 hours
  // with minutes below 60. Fields have a fixed width, and nothing may follow the date.
  for (const char* text : {"",
                           "2024",
                           "2024-02-30",
                           "2023-02-29",
                           "2024-13-01",
                           "2024-00-10",
                           "2024-04-31",
                           "2024-01-01T25:00",
                           "2024-01-01T24:00",
                           "2024-01-01T12:60",
                           "2024-01-01T12:00:60",
                           "2024-01-01T12",
                           "2024-01-01T12:00:00.",
                           "2024-01-01T12:00+24:00",
                           "2024-01-01T12:00+01:75",
                           "2024-01-01x",
                           "2024-1-01",
                           "24-01-01",
                           "2024-01-01T12:00Z junk",
                           "+2024-01-01"}) {
    EXPECT_EQ(__vesk_date_parse_iso(text), kRefused) << text;
  }
  // A null pointer is answered like any other text that is no date.
  EXPECT_EQ(__vesk_date_parse_iso(nullptr), kRefused);
}

TEST(RuntimeDate, WritesIsoAndPatterns) {
  EXPECT_STREQ(__vesk_date_iso(0), "1970-01-01T00:00:00.000Z");
  EXPECT_STREQ(__vesk_date_iso(kLeapDay + 13 * 3600000 + 5 * 60000 + 9042), "2024-02-29T13:05:09.042Z");
  // Negative times round down to the earlier second and day: -1 is 999 ms into the last second of
  // 1969, not a negative fraction of 1970.
  EXPECT_STREQ(__vesk_date_iso(-1), "1969-12-31T23:59:59.999Z");
  for (const char* text : {"2024-02-29T13:05:09.042Z", "1900-03-01T00:00:00.000Z", "2000-02-29T23:59:59.999Z"}) {
    // The round trip gives back the same text only because these are already in the written form,
    // with three fraction digits and Z. 1900 and 2000 cover a century year without a leap day and
    // one with it.
    EXPECT_STREQ(__vesk_date_iso(__vesk_date_parse_iso(text)), text);
  }
  EXPECT_STREQ(__vesk_date_format(kLeapDay + 13 * 3600000, "%Y-%m-%d %H:%M %a", 0), "2024-02-29 13:00 Thu");
  // The offset is added before the fields are taken: 23:00 plus 90 minutes is 00:30, which also
  // moves February 29 to March 1.
  EXPECT_STREQ(__vesk_date_format(kLeapDay + 23 * 3600000, "%Y-%m-%d %H:%M", 90), "2024-03-01 00:30");
  EXPECT_STREQ(__vesk_date_format(0, "", 0), "");
}

TEST(RuntimeDate, PartsAtAnOffset) {
  const int64_t t = kLeapDay + 23 * 3600000 + 30 * 60000;  // Thursday 23:30 UTC
  struct Case {
    const char* name;
    int32_t offset;
    int64_t value;
  };
  // Weekdays count from Sunday as 0, so Thursday is 4. Days of the year count from 1: 31 in
  // January plus 29 gives 60. At offset 60 the same instant is Friday, March 1, 00:30, and at -300
  // it is 18:30.
  const Case cases[] = {
      {"year", 0, 2024}, {"month", 0, 2},    {"day", 0, 29},     {"hour", 0, 23}, {"minute", 0, 30},
      {"second", 0, 0},  {"weekday", 0, 4},  {"yday", 0, 60},    {"day", 60, 1},  {"month", 60, 3},
      {"hour", 60, 0},   {"weekday", 60, 5}, {"hour", -300, 18}, {"ms", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(__vesk_date_part(t, c.name, c.offset), c.value) << c.name << " " << c.offset;
  EXPECT_EQ(__vesk_date_part(-1, "year", 0), 1969);
  // An unknown field name ends the process, so it cannot be mistaken for a value.
  EXPECT_EXIT(__vesk_date_part(0, "fortnight", 0), ::testing::ExitedWithCode(1), "unknown field 'fortnight'");
}

TEST(RuntimeDate, AddsUnitsAndKeepsTheMonthEnd) {
  auto at = [](const char* text) { return __vesk_date_parse_iso(text); };
  struct Case {
    const char* from;
    int64_t n;
    const char* unit;
    const char* to;
  };
  // When the target month is shorter, the day is cut to its last one: January 31 plus a month is
  // February 29 in 2024 and 28 in 2023. Months carry over years: January 2024 minus 13 is December
  // 2022. Units are accepted in singular and plural.
  const Case cases[] = {
      {"2024-01-31T10:00:00Z", 1, "month", "2024-02-29T10:00:00Z"},
      {"2023-01-31T10:00:00Z", 1, "months", "2023-02-28T10:00:00Z"},
      {"2024-02-29T00:00:00Z", 1, "year", "2025-02-28T00:00:00Z"},
      {"2024-03-31T00:00:00Z", -1, "month", "2024-02-29T00:00:00Z"},
      {"2024-01-15T00:00:00Z", -13, "months", "2022-12-15T00:00:00Z"},
      {"2024-12-31T23:00:00Z", 2, "hours", "2025-01-01T01:00:00Z"},
      {"2024-02-28T00:00:00Z", 2, "day", "2024-03-01T00:00:00Z"},
      {"2024-02-28T00:00:00Z", 1, "week", "2024-03-06T00:00:00Z"},
      {"2024-02-28T00:00:00Z", 90, "seconds", "2024-02-28T00:01:30Z"},
      {"2024-02-28T00:00:00Z", 1500, "ms", "2024-02-28T00:00:01.5Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(__vesk_date_add(at(c.from), c.n, c.unit), at(c.to)) << c.from << " " << c.unit;
  EXPECT_EXIT(__vesk_date_add(0, 1, "lustrum"), ::testing::ExitedWithCode(1), "unknown unit 'lustrum'");
}

TEST(RuntimeDate, StartOfDayAndLocalOffset) {
  const int64_t t = kLeapDay + 23 * 3600000 + 30 * 60000;
  EXPECT_EQ(__vesk_date_start_of_day(t, 0), kLeapDay);
  // At UTC+01:00 it is already March 1st, which began at 23:00 UTC.
  EXPECT_EQ(__vesk_date_start_of_day(t, 60), kLeapDay + 23 * 3600000);
  // The day before 1970 begins at -86400000. Division that rounds toward zero would give 0 here,
  // which is after the instant asked about.
  EXPECT_EQ(__vesk_date_start_of_day(-1, 0), -86400000);
  // The value is copied because setenv may invalidate the pointer from getenv. TZ belongs to the
  // whole process, so it has to be put back for the tests that follow.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  // A rule written out needs no zone database.
  ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  ::tzset();
  // The offset depends on the instant, not on today: EST5 is five hours behind UTC, giving -300 in
  // January, and daylight time makes it -240 in July.
  EXPECT_EQ(__vesk_date_tz_offset(__vesk_date_parse_iso("2024-01-15T12:00Z")), -300);
  EXPECT_EQ(__vesk_date_tz_offset(__vesk_date_parse_iso("2024-07-15T12:00Z")), -240);
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(__vesk_date_tz_offset(kLeapDay), 0);
  // A variable that was unset is removed again, not set to an empty text. The tzset after it makes
  // the C library take up the restored zone.
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
