/*
 * Pins the text handling behind package search and publishing: picking index entries out of a file
 * listing, matching a query against an entry, finding the owner in an origin URL and laying out
 * the usage text. The inputs are literals and the tests share no state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/pkg/publish.h"
#include "cli/pkg/search.h"

namespace vevez::pkg {
namespace {

TEST(Search, EntryPathsAreTomlFilesUnderIndexAtAnyDepth) {
  std::string listing =
      "README.md\n"
      "index/_aliases.toml\n"
      "index/old_aliases/x.toml\n"
      "index/tools/json.toml\r\n"
      "index/a/b/c/deep.toml\n"
      "index/tools/notes.txt\n"
      "other/tools/json.toml\n"
      "index.toml\n"
      "index/\n"
      "index/x.toml";
  // Paths keep their listing order and lose a trailing carriage return, and the last one needs no
  // newline. Both `_aliases.toml` and the file below `old_aliases/` drop out.
  EXPECT_EQ(index_entry_paths(listing),
            (std::vector<std::string>{"index/tools/json.toml", "index/a/b/c/deep.toml", "index/x.toml"}));
}

TEST(Search, TermsMatchNamesThenDescriptions) {
  IndexEntry described{"tools/json", "https://x/json.git", "Reads and writes JSON", std::nullopt, std::nullopt};
  IndexEntry plain{"tools/yaml", "https://x/yaml.git", std::nullopt, std::nullopt, std::nullopt};
  // The query for this entry ends in σ, not the word-final ς, so a final-sigma rule applied to the
  // entry alone would break the match.
  IndexEntry unicode{"web/Ünicode", "https://x/u.git", "ΣΊΣΥΦΟΣ", std::nullopt, std::nullopt};
  struct Case {
    const char* query;
    const IndexEntry& entry;
    bool matches;
  } cases[] = {
      {"", plain, true},       {"json", described, true},  {"writes", described, true}, {"yaml", plain, true},
      {"reads", plain, false}, {"ünicode", unicode, true}, {"σίσυφοσ", unicode, true},  {"toml", described, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(package_matches_query(c.query, c.entry), c.matches);
  }
  // U+0130 lower-cases to two code points, `i` and the combining dot U+0307, so the result can be
  // longer than the input.
  EXPECT_EQ(lower_case("JSON \u00dcber \u0130"), "json \u00fcber i\u0307");
}

TEST(Publish, OwnerComesFromTheOriginPath) {
  struct Case {
    const char* url;
    std::optional<std::string> owner;
  } cases[] = {
      {"https://git.example.test/Ada/pkg.git", "ada"},
      {"https://git.example.test/ada/pkg/", "ada"},
      {"git@git.example.test:Ada/pkg.git", "ada"},
      {"ssh://git@git.example.test:22/ada/pkg.git", "ada"},
      {"file:///srv/git/ada/pkg.git", "ada"},
      {"/srv/git/ada/pkg.git/", "ada"},
      {"https://git.example.test/pkg.git", std::nullopt},  // only a host before the name
      {"git@host:pkg.git", std::nullopt},
      {"pkg", std::nullopt},
      {"https://host/a.b/pkg", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The owner is the path segment before the package name, in lower case: `Ada/pkg.git` gives
    // `ada`. A segment with a dot, as in `a.b/pkg`, gives none.
    EXPECT_EQ(owner_from_origin(c.url), c.owner);
  }
}

TEST(Publish, UsageNotesBeginAfterThirtyTwoCharacters) {
  std::string usage = publish_usage();
  size_t line = usage.find("  vevez publish --owner ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(usage.substr(line + 32, 8), "when the");
  EXPECT_TRUE(usage.ends_with("a tag is a release.\n"));
}

}  // namespace
}  // namespace vevez::pkg
