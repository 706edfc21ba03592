/*
 * Checks how the sources given to an add command are understood. classify_source sorts a source
 * into local path, registry name or git address and splits off a version or tag pin. The other
 * functions take a package name from an address, bring an address into a full form, and separate
 * flags from the remaining arguments. All of them are tested on plain text, without network or
 * disk.
 */
#include "cli/pkg/add_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vevez::pkg {
namespace {

using Kind = AddSource::Kind;
using Pin = DepRef::Kind;

// Each row gives a source, the kind it falls into, the text left after the pin is cut off, and the
// pin itself.
TEST(AddSources, FormsAndSuffixes) {
  struct Case {
    const char* source;
    Kind kind;
    const char* text;
    std::optional<DepRef> pin;
  };
  for (const Case& c : std::vector<Case>{
           {"./lib", Kind::Local, "./lib", std::nullopt},
           {"../lib@v1", Kind::Local, "../lib@v1", std::nullopt},
           {"/abs/lib", Kind::Local, "/abs/lib", std::nullopt},
           {"~/lib", Kind::Local, "~/lib", std::nullopt},
           {"tools/json", Kind::Registry, "tools/json", std::nullopt},
           {"tools/json/", Kind::Registry, "tools/json/", std::nullopt},
           {"json", Kind::Registry, "json", std::nullopt},
           {"tools/json@^1", Kind::Registry, "tools/json", DepRef{Pin::Version, "^1"}},
           {"tools/json@1.0.0", Kind::Registry, "tools/json", DepRef{Pin::Version, "1.0.0"}},
           {"tools/json@v1.2", Kind::Registry, "tools/json", DepRef{Pin::Tag, "v1.2"}},
           {"tools/json@1.2", Kind::Registry, "tools/json", DepRef{Pin::Tag, "1.2"}},
           {"tools/json@main", Kind::Registry, "tools/json", DepRef{Pin::Tag, "main"}},
           {"tools/json@latest", Kind::Registry, "tools/json", DepRef{Pin::Version, "latest"}},
           {"tools/json@*", Kind::Registry, "tools/json", DepRef{Pin::Version, "*"}},
           {"tools/json@", Kind::Registry, "tools/json", DepRef{Pin::Tag, ""}},
           {"tools/json@ >=1.0.0", Kind::Registry, "tools/json", DepRef{Pin::Version, " >=1.0.0"}},
           {"@scope", Kind::Registry, "@scope", std::nullopt},
           {"git@host.test:owner/x.git", Kind::Git, "git@host.test:owner/x.git", std::nullopt},
           {"git@host.test:owner/x.git@v2", Kind::Git, "git@host.test:owner/x.git", DepRef{Pin::Tag, "v2"}},
           {"https://host.test/owner/x@1.2.3", Kind::Git, "https://host.test/owner/x", DepRef{Pin::Version, "1.2.3"}},
           {"host.test/owner/x", Kind::Git, "host.test/owner/x", std::nullopt},
           {"gh:owner/x", Kind::Git, "gh:owner/x", std::nullopt},
           {"a/b/c", Kind::Git, "a/b/c", std::nullopt},
           {"ftp://host.test/x", Kind::Git, "ftp://host.test/x", std::nullopt},
           {"json.vesk", Kind::Git, "json.vesk", std::nullopt},
       }) {
    AddSource parsed = classify_source(c.source);
    EXPECT_EQ(parsed.kind, c.kind) << c.source;
    EXPECT_EQ(parsed.text, c.text) << c.source;
    EXPECT_EQ(parsed.pin, c.pin) << c.source;
  }
}

TEST(AddSources, NamesAndUrls) {
  // The name is the last part after a slash or colon, with trailing slashes and repeated .git
  // endings removed. If nothing remains, as for a part that is just .git, the name is pkg.
  for (auto [source, name] : std::vector<std::pair<const char*, const char*>>{
           {"https://h.test/owner/json.git", "json"},
           {"https://h.test/owner/json.git/", "json"},
           {"https://h.test/owner/json.git.git", "json"},
           {"git@h.test:json", "json"},
           {"https://h.test/owner/.git", "pkg"},
           {"json", "json"},
           {"file:///x/..", ".."},
       }) {
    EXPECT_EQ(package_name_from_url(source), name) << source;
  }
  // Blanks around the address and slashes at its end are dropped. Forms git can use directly stay
  // as they are, gh: expands to a GitHub address, and a bare host gets https in front.
  for (auto [source, url] : std::vector<std::pair<const char*, const char*>>{
           {" https://h.test/x// ", "https://h.test/x"},
           {"git@h.test:o/x.git", "git@h.test:o/x.git"},
           {"file:///srv/x.git", "file:///srv/x.git"},
           {"gh:owner/x", "https://github.com/owner/x"},
           {"h.test/owner/x", "https://h.test/owner/x"},
           {"ftp://h.test/x", "https://ftp://h.test/x"},
       }) {
    auto normal = normalize_git_url(source);
    ASSERT_TRUE(normal) << source;
    EXPECT_EQ(*normal, url) << source;
  }
  // A local path names no host, and a word names nothing at all.
  for (const char* source : {"/srv/git/x.git", "a/b", "word"}) {
    auto normal = normalize_git_url(source);
    // Must stop the test here, since error() is read on the next line and needs a failed result.
    ASSERT_FALSE(normal) << source;
    EXPECT_TRUE(normal.error().starts_with("don't know where to find `" + std::string(source) + "`. What works:\n"));
  }
}

TEST(AddSources, FlagsApart) {
  // A leading dash makes a flag, so the empty string stays with the other arguments. Both lists
  // keep the order in which the arguments were given.
  auto [flags, rest] = partition_flags({"-x", "a", "", "--help", "b"});
  EXPECT_EQ(flags, (std::vector<std::string>{"-x", "--help"}));
  EXPECT_EQ(rest, (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace vevez::pkg
