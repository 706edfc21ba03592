/*
 * Checks the text side of the package index: splitting owner/name, turning it into a path, and
 * reading and writing entries and alias lists. The entry format has no escapes, and its reader
 * cuts at '#' even inside quotes. The writer therefore has to refuse values that would come back
 * changed, and the round trips hold reader and writer to that.
 */
#include "project/registry_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vevez {
namespace {

TEST(RegistryNames, SplitOnlyOwnerSlashName) {
  auto tools = split_package_name("tools/json");
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->first, "tools");
  EXPECT_EQ(tools->second, "json");
  EXPECT_TRUE(split_package_name("a.b/c-d_e"));
  EXPECT_EQ(index_path("a.b/c-d_e"), "index/a.b/c-d_e.toml");
  // index_path refuses the same names as the split. Parts that are "." or ".." matter most, since
  // they would lead to another folder once joined into a path; a capital, a space, a second slash,
  // an empty part, a non-ASCII letter and a line break are refused too.
  for (const char* bad : {"Tools/json", "tools/js on", "tools/json/x", "/json", "tools/", "json", "tools/.", "../json",
                          "a/..", "", "/", "tools/jsön", "tools/json\n"}) {
    EXPECT_FALSE(split_package_name(bad)) << bad;
    EXPECT_FALSE(index_path(bad)) << bad;
  }
  // Dots are a problem just when they are the whole part, so "..a" is a valid name.
  EXPECT_TRUE(is_valid_name_part("..a"));
  EXPECT_FALSE(is_valid_name_part("a+b"));
}

TEST(IndexEntry, ReadsTheLineGrammar) {
  IndexEntry expected{"tools/json", "https://h/json.git", std::nullopt, std::nullopt, std::nullopt};
  // All three texts give the same entry: key order, spacing, \r\n, a section header, an unknown
  // key and a missing final line break make no difference, and a repeated name takes the last
  // value.
  for (const char* text : {
           "name = \"tools/json\"\ngit = \"https://h/json.git\"\n",
           "# an entry\n\ngit=\"https://h/json.git\"\r\n[package]\n  name =  \"tools/json\"  # trailing\nother = 1\n",
           "name = \"x\"\ngit = \"https://h/json.git\"\nname = \"tools/json\"",
       }) {
    auto entry = IndexEntry::parse(text);
    ASSERT_TRUE(entry) << text;
    EXPECT_EQ(*entry, expected) << text;
  }
  // The first '=' splits the line, and one outer pair of double quotes is removed, so git keeps
  // its inner '=' and '"'. Single quotes are not stripped, and Name is a different key from name.
  auto odd = IndexEntry::parse(
      "name = 'single'\ngit = \"a=b\"c\"\ndescription = \"cut # here\"\nhomepage = \"\"\ntarball = t\nName = no\n");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->name, "'single'");
  EXPECT_EQ(odd->git, "a=b\"c");
  // The comment is cut before quotes are looked at, which leaves one opening quote without a
  // partner.
  EXPECT_EQ(odd->description, "\"cut");
  // A quoted empty value is present but empty, which is not the same as an absent field.
  EXPECT_EQ(odd->homepage, "");
  EXPECT_EQ(odd->tarball, "t");
}

TEST(IndexEntry, ReadErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"name = \"x\"\n\n# c\ngit\n", "index entry line 4: expected key = value"},
           {"# only comments\n", "index entry has no name"},
           {"git = \"u\"\nname = \"\"\n", "index entry has no name"},
           {"name = \"tools/json\"\n", "`tools/json` has no git URL in the index"},
       }) {
    auto entry = IndexEntry::parse(c.text);
    ASSERT_FALSE(entry) << c.text;
    EXPECT_EQ(entry.error(), c.message);
  }
}

TEST(IndexEntry, WritesWhatReadsBack) {
  IndexEntry entry{"tools/json", "https://h/json.git", "JSON, \"fast\"", std::nullopt, "never written"};
  auto text = entry.format();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "name = \"tools/json\"\ngit = \"https://h/json.git\"\ndescription = \"JSON, \"fast\"\"\n");
  auto back = IndexEntry::parse(*text);
  ASSERT_TRUE(back);
  // format leaves the tarball out, so it has to be cleared before the entry can equal what was
  // read back.
  entry.tarball.reset();
  EXPECT_EQ(*back, entry);

  // The spaces in " padded " survive because trimming happens outside the quotes, before they are
  // removed.
  IndexEntry full{"a/b", "file:///srv/b.git", " padded ", "https://b.example/", std::nullopt};
  auto full_text = full.format();
  ASSERT_TRUE(full_text);
  auto full_back = IndexEntry::parse(*full_text);
  ASSERT_TRUE(full_back);
  EXPECT_EQ(*full_back, full);

  struct Case {
    IndexEntry entry;
    const char* message;
  };
  // Each value here would be read back differently: '#' would start a comment, a line break would
  // end the line, and an empty name or URL would count as missing. The messages show control
  // characters in escaped form, so the error itself stays on one line.
  for (const Case& c : std::vector<Case>{
           {{"a/b", "https://h/b.git#main", {}, {}, {}},
            "cannot write the index entry: the git URL `https://h/b.git#main` would not read back: it holds `#`"},
           {{"a/b", "u", "two\nlines", {}, {}},
            "cannot write the index entry: the description `two\\u{a}lines` would not read back: it holds a line "
            "break"},
           {{"a/b", "u", {}, "h\r", {}},
            "cannot write the index entry: the homepage `h\\u{d}` would not read back: it holds a line break"},
           {{"", "u", {}, {}, {}}, "cannot write the index entry: the name `` would not read back: it is empty"},
           {{"a/b", "", {}, {}, {}}, "cannot write the index entry: the git URL `` would not read back: it is empty"},
       }) {
    auto written = c.entry.format();
    ASSERT_FALSE(written) << c.message;
    EXPECT_EQ(written.error(), c.message);
  }
}

TEST(IndexEntry, AliasPairs) {
  // More lenient than the entry reader: a line without '=', an empty key and an empty value are
  // skipped without an error. Repeated keys are all kept in file order, so json appears twice and
  // the choice is left to the caller.
  auto pairs = parse_key_values(
      "# aliases\n[aliases]\njson = \"tools/json\"\nno equals here\nempty = \"\"\n = \"x\"\nyaml=tools/yaml\njson = "
      "\"other/json\"\n");
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                       {"json", "tools/json"}, {"yaml", "tools/yaml"}, {"json", "other/json"}}));
  EXPECT_EQ(unquote_index_value("  \"x\"  "), "x");
  EXPECT_EQ(unquote_index_value("'x'"), "'x'");
  EXPECT_EQ(unquote_index_value("\""), "\"");
}

}  // namespace
}  // namespace vevez
