/*
 * Checks how versions and version requirements are parsed, ordered, matched and chosen, mostly
 * through tables in which each row is one case. The helpers v and req turn text into values and
 * record a failure with the parser's own message when the text is refused, while tests of refused
 * text call parse directly and compare the error. The requirement tests match versions made by v
 * against ranges made by req, and the selection test runs tagged candidates through the same two
 * parsers. A parser fault can therefore show up as failures in several tests at once.
 */
#include "project/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vevez {
namespace {

// Records a failure instead of stopping when the text is refused, then returns a default Version
// so that the caller can go on. The message reads error() only when there is no value.
Version v(std::string_view text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error());
  return parsed ? *parsed : Version{};
}

VersionReq req(std::string_view text) {
  auto parsed = VersionReq::parse(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error());
  return parsed ? *parsed : VersionReq{};
}

// Whitespace around the text, one leading v, leading zeros and build metadata do not survive into
// the display, and parts left out are shown as zero: v1.2 gives 1.2.0. The last row is 2^64 - 1,
// the largest number an unsigned 64-bit part can hold.
TEST(Version, ParsesAndDisplays) {
  struct Case {
    const char* text;
    const char* shown;
  };
  for (const Case& c : std::vector<Case>{
           {"v1.2.3", "1.2.3"},
           {"  1.2.3\t", "1.2.3"},
           {"1.2.3+build.7", "1.2.3"},
           {"1", "1.0.0"},
           {"v1.2", "1.2.0"},
           {"007", "7.0.0"},
           {"1.0.0-", "1.0.0"},
           {"1.0.0-rc-1", "1.0.0-rc-1"},
           {"1.0.0-rc.1", "1.0.0-rc.1"},
           {"1.0.0-rc.1+build.5", "1.0.0-rc.1"},
           {"1.0.0-rc..1", "1.0.0-rc..1"},
           {"18446744073709551615.0.0", "18446744073709551615.0.0"},
       }) {
    EXPECT_EQ(v(c.text).display(), c.shown) << c.text;
  }
  // Only dots split the pre-release, so rc-1 stays one identifier. An empty identifier between two
  // dots is kept, but a hyphen with nothing after it gives an empty list, not a list of one empty
  // string.
  EXPECT_EQ(v("1.0.0-rc-1").pre, (std::vector<std::string>{"rc-1"}));
  EXPECT_EQ(v("1.0.0-rc..1").pre, (std::vector<std::string>{"rc", "", "1"}));
  EXPECT_TRUE(v("1.0.0-").pre.empty());
}

TEST(Version, ParseErrorsNameTheTextAsGiven) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The message begins with the untrimmed input, hence the space before the colon for " ". One v
  // is stripped, so vv1.2.3 leaves v1 as the major. In 1.-2.3 the hyphen already starts the
  // pre-release, which leaves the minor empty. 1.x.3.4 has two faults, and the bad minor is
  // reported before the surplus part.
  for (const Case& c : std::vector<Case>{
           {"vv1.2.3", "vv1.2.3: major `v1` is not a number"},
           {"1.2.3.4", "1.2.3.4: too many parts for a version"},
           {"1.2.3.", "1.2.3.: too many parts for a version"},
           {"1..3", "1..3: empty minor"},
           {"", ": empty major"},
           {" ", " : empty major"},
           {"+1.2.3", "+1.2.3: empty major"},
           {"1.-2.3", "1.-2.3: empty minor"},
           {"18446744073709551616", "18446744073709551616: major `18446744073709551616` is not a number"},
           {"1.x", "1.x: minor `x` is not a number"},
           {"1.2. 3", "1.2. 3: patch ` 3` is not a number"},
           {"1.x.3.4", "1.x.3.4: minor `x` is not a number"},
       }) {
    auto parsed = Version::parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.message);
  }
}

TEST(Version, OrdersBySemanticVersioningPrecedence) {
  std::vector<const char*> ascending = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                        "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                                        "1.0.0",      "1.0.1",        "1.1.0",         "2.0.0",
                                        "10.0.0"};
  // Comparing neighbours in both directions is enough to pin the list down, so a new entry must go
  // in its exact place. beta.2 before beta.11 and 2.0.0 before 10.0.0 would fail if numbers were
  // compared as text.
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
  // Numeric identifiers compare by value; a numeric one is below a word; a
  // word is above its own prefix.
  EXPECT_EQ(v("1.0.0-01"), v("1.0.0-1"));
  EXPECT_LT(v("1.0.0-999"), v("1.0.0-a"));
  EXPECT_LT(v("1.0.0-alpha"), v("1.0.0-alpha1"));
  // An identifier too large for 64 bits is a word, not a number.
  EXPECT_LT(v("1.0.0-18446744073709551615"), v("1.0.0-18446744073709551616"));
  EXPECT_EQ(v("v1.2"), v("1.2.0"));
}

// One requirement with versions it must accept and versions it must reject; either list may be
// empty, and its loop then checks nothing.
struct Range {
  const char* req;
  std::vector<const char*> accepts;
  std::vector<const char*> rejects;
};

TEST(VersionReq, RangesForReleases) {
  for (const Range& r : std::vector<Range>{
           {"^1.2.3", {"1.2.3", "1.9.0", "1.99.99"}, {"1.2.2", "2.0.0", "0.9.0"}},
           {"1.2.3", {"1.2.3", "1.9.0"}, {"1.2.2", "2.0.0"}},
           {"^1.2", {"1.2.0", "1.9.9"}, {"1.1.9", "2.0.0"}},
           {"1.2", {"1.2.0", "1.3.0"}, {"1.1.0", "2.0.0"}},
           {"^0.2.3", {"0.2.3", "0.2.9"}, {"0.2.2", "0.3.0"}},
           {"^0.0.3", {"0.0.3"}, {"0.0.2", "0.0.4"}},
           {"^0.0", {"0.0.0", "0.0.9"}, {"0.1.0"}},
           {"^0", {"0.0.0", "0.9.9"}, {"1.0.0"}},
           {"0", {"0.0.0", "0.9.9"}, {"1.0.0"}},
           {"~1.2.3", {"1.2.3", "1.2.9"}, {"1.2.2", "1.3.0"}},
           {"~1.2", {"1.2.0", "1.2.9"}, {"1.1.9", "1.3.0"}},
           {"~1", {"1.0.0", "1.9.0"}, {"0.9.9", "2.0.0"}},
           {"=1.2", {"1.2.0", "1.2.7"}, {"1.3.0", "1.1.0"}},
           {"=1.2.3", {"1.2.3"}, {"1.2.4", "1.2.2"}},
           {">1.2", {"1.2.1", "5.0.0"}, {"1.2.0", "1.1.0"}},
           {">=1.0, <2.0", {"1.0.0", "1.9.9"}, {"0.9.9", "2.0.0"}},
           {">= 1.0 ,, < 2.0 ,", {"1.0.0"}, {"2.0.0"}},
           {"<=1.2", {"1.2.0", "0.1.0"}, {"1.2.1"}},
           {"*", {"0.1.0", "5.0.0"}, {"5.0.0-beta"}},
           {"latest", {"0.1.0", "5.0.0"}, {"5.0.0-beta"}},
           {"", {"0.0.0", "99.0.0"}, {"1.0.0-rc.1"}},
           // A range whose next number does not fit has no end, not an empty one.
           {"^18446744073709551615", {"18446744073709551615.0.0", "18446744073709551615.5.0"}, {"1.0.0"}},
       }) {
    VersionReq parsed = req(r.req);
    for (const char* a : r.accepts) EXPECT_TRUE(parsed.matches(v(a))) << r.req << " should accept " << a;
    for (const char* x : r.rejects) EXPECT_FALSE(parsed.matches(v(x))) << r.req << " should reject " << x;
  }
}

TEST(VersionReq, PreReleasesOnlyWhereTheRequirementNamesThem) {
  for (const Range& r : std::vector<Range>{
           {"^1.2.3", {}, {"1.2.4-alpha", "1.2.3-beta"}},
           {"^1.2.3-beta", {"1.2.3-beta.2", "1.2.3"}, {"1.2.4-alpha", "1.2.3-alpha"}},
           {"<2", {"1.9.9"}, {"2.0.0-alpha"}},
           {"=1.2.3-beta", {"1.2.3-beta"}, {"1.2.3-beta.1"}},
           {">=1.2.3-beta", {"1.2.3-beta.1", "1.2.3"}, {"1.2.4-alpha"}},
           // Exact matching compares identifier texts, not their values.
           {"=1.0.0-1", {"1.0.0-1"}, {"1.0.0-01"}},
       }) {
    VersionReq parsed = req(r.req);
    for (const char* a : r.accepts) EXPECT_TRUE(parsed.matches(v(a))) << r.req << " should accept " << a;
    for (const char* x : r.rejects) EXPECT_FALSE(parsed.matches(v(x))) << r.req << " should reject " << x;
  }
}

TEST(VersionReq, KeepsItsTextAndCountsWrittenParts) {
  EXPECT_EQ(req("  ^1.2 ").display(), "^1.2");
  EXPECT_EQ(req("").display(), "*");
  EXPECT_EQ(req(" latest ").display(), "*");
  EXPECT_EQ(req("^1.2,").comparators.size(), 1u);
  VersionReq two = req(">= 1.0, <2");
  ASSERT_EQ(two.comparators.size(), 2u);
  EXPECT_EQ(two.comparators[0].op, ReqOp::GreaterEq);
  EXPECT_EQ(two.comparators[1].op, ReqOp::Less);
  // parts counts the numbers that were written, not the three a version is padded to, and a
  // pre-release adds nothing to it.
  EXPECT_EQ(two.comparators[1].parts, 1);
  EXPECT_EQ(req("v1.2.3-rc.1").comparators[0].parts, 3);
  EXPECT_EQ(req("~v1.2").comparators[0].parts, 2);
  EXPECT_EQ(req("~v1.2").comparators[0].op, ReqOp::Tilde);
}

// The error names only the failing version text, without its operator or the other comparators.
// The word latest has its special meaning only when it stands alone; in a list it is parsed as a
// version and refused.
TEST(VersionReq, ParseErrorsPassTheVersionMessageOn) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {">=1.x", "1.x: minor `x` is not a number"},
           {"=", ": empty major"},
           {"latest, 1.0", "latest: major `latest` is not a number"},
           {"^1.0, >=vv2", "vv2: major `v2` is not a number"},
       }) {
    auto parsed = VersionReq::parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.message);
  }
}

// Keeps each name as written beside its parsed version, so 1.0.0 and v1.0.0 can still be told
// apart by tag although they compare equal.
std::vector<TaggedVersion> tags(std::vector<const char*> names) {
  std::vector<TaggedVersion> out;
  for (const char* name : names) out.push_back({v(name), name});
  return out;
}

TEST(HighestMatchingVersion, PicksTheGreatestAndTheLaterOfEqualOnes) {
  std::vector<TaggedVersion> candidates = tags({"1.0.0", "v1.0.0", "0.9.0"});
  EXPECT_EQ(highest_matching_version(candidates, {req("^0.9")})->tag, "0.9.0");
  EXPECT_EQ(highest_matching_version(candidates, {req("*")})->tag, "v1.0.0");
  // With no requirements every candidate qualifies, and the later of the two equal versions wins
  // again.
  EXPECT_EQ(highest_matching_version(candidates, {})->tag, "v1.0.0");
  EXPECT_EQ(highest_matching_version(tags({"v1.4.0", "1.2.0", "2.0.0", "1.9.1-rc.1"}), {req("^1"), req("<1.9")})->tag,
            "v1.4.0");
  EXPECT_FALSE(highest_matching_version({}, {req("*")}));
  EXPECT_FALSE(highest_matching_version(candidates, {req("^2")}));
  // Each requirement matches some candidate, but one candidate has to satisfy them all.
  EXPECT_FALSE(highest_matching_version(candidates, {req("^1"), req("^0.9")}));
}

}  // namespace
}  // namespace vevez
