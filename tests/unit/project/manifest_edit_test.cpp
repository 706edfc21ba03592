/*
 * Exercises line-based editing of `vesk.toml`: creating it, adding, replacing and removing
 * dependencies, and refusing text that would not read back as given. Each test works in its own
 * TempDir and mostly compares the whole file, so line order, line endings and blank lines are all
 * pinned. DepSpec values are turned into manifest text, written, and in one test read back through
 * read_manifest to close the loop. Steps within a test often build on the file left by the
 * previous step.
 */
#include "project/manifest_edit.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using Kind = DepRef::Kind;

// Ends right after the dependencies header, so expected files can be formed by appending
// dependency lines to it.
constexpr std::string_view kFresh = "[package]\nname = \"demo\"\nversion = \"0.1.0\"\n\n[dependencies]\n";

DepSpec req(std::string text) { return DepSpec{DepSpec::Req{std::move(text)}}; }

// The error text is evaluated only when the check fails, so error() is not called on a successful
// status. A failure does not stop the calling test.
void expect_ok(const Status& status) { EXPECT_TRUE(status.ok()) << status.error(); }

TEST(ManifestEditor, NewManifestIsWrittenOnce) {
  TempDir dir;
  expect_ok(write_new_manifest(dir.path(), "demo"));
  EXPECT_EQ(read_file(dir / "vesk.toml"), kFresh);
  dir.write("vesk.toml", "# edited\n");
  // An existing manifest is left alone and the call still succeeds, even with a different name.
  expect_ok(write_new_manifest(dir.path(), "other"));
  EXPECT_EQ(read_file(dir / "vesk.toml"), "# edited\n");

  // The parent directory is not created on demand; the failure carries the full path and the
  // system's message.
  auto failed = write_new_manifest(dir / "missing", "demo");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "write " + (dir / "missing/vesk.toml").string() + ": No such file or directory");
}

TEST(ManifestEditor, AddedLinesGoDirectlyUnderTheHeader) {
  TempDir dir;
  expect_ok(write_new_manifest(dir.path(), "demo"));
  expect_ok(add_dependency(dir.path(), "foo", req("^1.0")));
  EXPECT_EQ(read_file(dir / "vesk.toml"), std::string(kFresh) + "foo = \"^1.0\"\n");
  expect_ok(add_dependency(dir.path(), "bar", DepSpec{DepSpec::Path{"../bar"}}));
  EXPECT_EQ(read_file(dir / "vesk.toml"), std::string(kFresh) + "bar = { path = \"../bar\" }\nfoo = \"^1.0\"\n");
  // Replacing is removal plus insertion at the top: the old `foo` line below `bar` goes and the
  // new one lands above it, so the order flips.
  expect_ok(add_dependency(dir.path(), "foo", req("^2")));
  EXPECT_EQ(read_file(dir / "vesk.toml"), std::string(kFresh) + "foo = \"^2\"\nbar = { path = \"../bar\" }\n");
  // With no text to write, just the removal half of the edit runs.
  expect_ok(add_dependency_to_text(dir.path(), "bar", std::nullopt));
  EXPECT_EQ(read_file(dir / "vesk.toml"), std::string(kFresh) + "foo = \"^2\"\n");
}

TEST(ManifestEditor, KeepsCommentsOrderAndOtherSections) {
  TempDir dir;
  dir.write("vesk.toml",
            "# my project\r\n[package]\r\nname = \"p\"  # trailing\r\nfoo = \"pkg key\"\r\n\r\n[dependencies]\r\n"
            "  # pinned for now\r\nfoobar = \"1\"\r\n\"foo\" = \"1\"\r\n  foo=\"1\"  \r\nzed = \"2\"\r\n"
            "[link]\r\nfoo = [\"m\"]\r\n[dependencies]\r\nfoo = { git = \"u\" }\r\n  libs = [\"z\"]");
  // Two lines are dropped: the indented `foo="1"` and the `foo` in the second dependencies
  // section. `foobar`, the quoted `"foo"` and the `foo` keys under `[package]` and `[link]` do not
  // match. The new line goes under the first header, above the comment. CRLF becomes LF, and the
  // last line gains its missing newline.
  expect_ok(add_dependency(dir.path(), "foo", req("3")));
  EXPECT_EQ(read_file(dir / "vesk.toml"),
            "# my project\n[package]\nname = \"p\"  # trailing\nfoo = \"pkg key\"\n\n[dependencies]\nfoo = \"3\"\n"
            "  # pinned for now\nfoobar = \"1\"\n\"foo\" = \"1\"\nzed = \"2\"\n"
            "[link]\nfoo = [\"m\"]\n[dependencies]\n  libs = [\"z\"]\n");
}

TEST(ManifestEditor, FilesWithoutADependenciesSection) {
  struct Case {
    std::string_view before;
    std::string_view after;
  };
  // A missing final newline is supplied first, then a blank line and the section follow. An empty
  // file counts as lacking that newline, so it starts with two line breaks, while `[package]` with
  // its newline gains just one before the header.
  for (auto [before, after] : std::initializer_list<Case>{
           {"", "\n\n[dependencies]\nfoo = \"1\"\n"},
           {"[package]\nname = \"x\"", "[package]\nname = \"x\"\n\n[dependencies]\nfoo = \"1\"\n"},
           {"[package]\n", "[package]\n\n[dependencies]\nfoo = \"1\"\n"},
           // A header with a comment is not recognised: old lines stay, a new section goes at the end.
           {"[dependencies] # deps\nfoo = \"0\"\n",
            "[dependencies] # deps\nfoo = \"0\"\n\n[dependencies]\nfoo = \"1\"\n"},
       }) {
    TempDir dir;
    dir.write("vesk.toml", before);
    expect_ok(add_dependency(dir.path(), "foo", req("1")));
    EXPECT_EQ(read_file(dir / "vesk.toml"), after) << before;
  }
}

TEST(ManifestEditor, RemovalDropsEveryLineOfTheNameAndNormalises) {
  TempDir dir;
  dir.write("vesk.toml", "[dependencies]\r\nfoo = \"1\"\r\nbar = \"2\"\r\n[dependencies]\r\nfoo = \"3\"");
  // has_dependency edits as well as answers: it reports whether the manifest listed the name and
  // removes its lines, here from both sections. The outer status tells whether the call worked,
  // the inner bool whether the name was found.
  auto listed = has_dependency(dir.path(), "foo");
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(*listed);
  EXPECT_EQ(read_file(dir / "vesk.toml"), "[dependencies]\nbar = \"2\"\n[dependencies]\n");

  dir.write("vesk.toml", "[dependencies]\r\nbar = \"2\"");
  // With nothing to remove the file is still rewritten, which is how the CRLF disappears and the
  // final newline appears.
  auto absent = remove_dependency(dir.path(), "foo");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(*absent);
  EXPECT_EQ(read_file(dir / "vesk.toml"), "[dependencies]\nbar = \"2\"\n");

  // A manifest that does not parse answers false but still loses the line.
  dir.write("vesk.toml", "[dependencies]\nfoo = \"1\"\nbroken\n");
  // The answer comes from parsing the manifest, but the removal works on lines of text, so it goes
  // ahead even when parsing fails.
  auto broken = has_dependency(dir.path(), "foo");
  ASSERT_TRUE(broken.ok());
  EXPECT_FALSE(*broken);
  EXPECT_EQ(read_file(dir / "vesk.toml"), "[dependencies]\nbroken\n");
}

TEST(ManifestEditor, MissingManifestIsCreatedNamedAfterTheDirectory) {
  TempDir dir;
  fs::path project = dir.make_dir("shop");
  expect_ok(add_dependency(project, "foo", req("1")));
  EXPECT_EQ(read_file(project / "vesk.toml"),
            "[package]\nname = \"shop\"\nversion = \"0.1.0\"\n\n[dependencies]\nfoo = \"1\"\n");

  // A directory name with a double quote cannot be written as a package name, so `app` is used
  // instead. has_dependency also creates the missing manifest, even though there is nothing to
  // remove.
  fs::path quoted = dir.make_dir("my\"app");
  auto removed = has_dependency(quoted, "foo");
  ASSERT_TRUE(removed.ok());
  EXPECT_FALSE(*removed);
  EXPECT_EQ(read_file(quoted / "vesk.toml"), "[package]\nname = \"app\"\nversion = \"0.1.0\"\n\n[dependencies]\n");

  // The path `.` has no last component to take a name from, so the package becomes `app` here too,
  // not `here`.
  testing::CurrentDir inside(dir.make_dir("here"));
  expect_ok(add_dependency(".", "foo", req("1")));
  EXPECT_EQ(read_file("vesk.toml"), "[package]\nname = \"app\"\nversion = \"0.1.0\"\n\n[dependencies]\nfoo = \"1\"\n");
}

TEST(ManifestEditor, ManifestTextAndSourceString) {
  struct Case {
    DepSpec spec;
    std::string_view text;
    std::string_view source;
  };
  for (const auto& [spec, text, source] : std::initializer_list<Case>{
           {req("^1.0"), "\"^1.0\"", "registry"},
           {{DepSpec::Path{"../util"}}, "{ path = \"../util\" }", "path+../util"},
           {{DepSpec::Git{"https://h/r.git", std::nullopt}}, "{ git = \"https://h/r.git\" }", "git+https://h/r.git"},
           {{DepSpec::Git{"https://h/r.git", DepRef{Kind::Rev, "abc"}}},
            "{ git = \"https://h/r.git\", rev = \"abc\" }",
            "git+https://h/r.git"},
           {{DepSpec::Git{"u", DepRef{Kind::Tag, "v1"}}}, "{ git = \"u\", tag = \"v1\" }", "git+u"},
           {{DepSpec::Git{"u", DepRef{Kind::Branch, "main"}}}, "{ git = \"u\", branch = \"main\" }", "git+u"},
           {{DepSpec::Registry{"tools/json", std::nullopt}}, "{ registry = \"tools/json\" }", "registry+tools/json"},
           {{DepSpec::Registry{"tools/json", DepRef{Kind::Version, "^2"}}},
            "{ registry = \"tools/json\", version = \"^2\" }",
            "registry+tools/json"},
       }) {
    EXPECT_EQ(spec.manifest_text(), text);
    EXPECT_EQ(spec.source_string(), source);
  }
}

TEST(ManifestEditor, EveryWrittenFormReadsBack) {
  TempDir dir;
  // Values hold characters that have a meaning outside quotes, such as `#`, a comma and a balanced
  // `[x]`, to show that the reader takes them as plain text. `h.i-j_k` must stay one key rather
  // than become a nested table, and an empty path must survive.
  std::vector<std::pair<std::string, DepSpec>> added = {
      {"a", req("^1.0")},
      {"b", {DepSpec::Path{"../b#1 [x]"}}},
      {"c", {DepSpec::Git{"https://h/c.git#main", DepRef{Kind::Branch, "main"}}}},
      {"d", {DepSpec::Git{"https://h/d.git", DepRef{Kind::Rev, "0abc"}}}},
      {"e", {DepSpec::Git{"https://h/e.git", DepRef{Kind::Tag, "v1, v2"}}}},
      {"f", {DepSpec::Registry{"tools/json", DepRef{Kind::Version, "^2"}}}},
      {"g", {DepSpec::Registry{"tools/json", std::nullopt}}},
      {"h.i-j_k", {DepSpec::Path{""}}},
  };
  for (const auto& [name, spec] : added) expect_ok(add_dependency(dir.path(), name, spec));
  auto manifest = read_manifest(dir.path());
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  // Comparing the count first rules out extra entries, which the lookups by name below would not
  // notice.
  ASSERT_EQ(manifest->dependencies.size(), added.size());
  for (const auto& [name, spec] : added) EXPECT_EQ(manifest->dependencies.at(name), spec) << name;
}

TEST(ManifestEditor, RefusesTextsThatWouldReadBackDifferently) {
  struct Case {
    std::string name;
    DepSpec spec;
    std::string_view error;
  };
  // Values are checked for quotes and line breaks, and a quote is reported first when both occur,
  // as in the `evil` case. Names are written without quotes, so they face stricter rules. A line
  // whose parts pass can still be refused as a whole, for an open `[` or because it reads back as
  // another dependency. Messages show line breaks as escapes to stay on one line.
  for (const auto& [name, spec, error] : std::initializer_list<Case>{
           {"foo", {DepSpec::Path{"a\"b"}}, "path `a\"b` cannot be written to vesk.toml: it holds a double quote"},
           {"foo", req("1\nevil = \"2\""),
            "version requirement `1\\nevil = \"2\"` cannot be written to vesk.toml: it holds a double quote"},
           {"foo",
            {DepSpec::Git{"u\r\nx", std::nullopt}},
            "git URL `u\\r\\nx` cannot be written to vesk.toml: it holds a line break"},
           {"foo",
            {DepSpec::Git{"u", DepRef{Kind::Tag, "v\""}}},
            "tag `v\"` cannot be written to vesk.toml: it holds a double quote"},
           {"foo#x", req("1"), "dependency name `foo#x` cannot be written to vesk.toml: it holds `#`"},
           {"a=b", req("1"), "dependency name `a=b` cannot be written to vesk.toml: it holds `=`"},
           {"[x", req("1"), "dependency name `[x` cannot be written to vesk.toml: it holds `[`"},
           {"\"foo\"", req("1"), "dependency name `\"foo\"` cannot be written to vesk.toml: it holds `\"`"},
           {"a\nb", req("1"), "dependency name `a\\nb` cannot be written to vesk.toml: it holds a line break"},
           {" foo", req("1"),
            "dependency name ` foo` cannot be written to vesk.toml: it begins or ends with white space"},
           {"", req("1"), "dependency name `` cannot be written to vesk.toml: it is empty"},
           {"foo",
            {DepSpec::Path{"a[b"}},
            "dependency line `foo = { path = \"a[b\" }` cannot be written to vesk.toml: a `[` without `]` would "
            "run it into the lines below"},
           // A URL that spells a key of its own would pin the dependency to something else.
           {"foo",
            {DepSpec::Git{"https://h/x,tag=", DepRef{Kind::Rev, "r"}}},
            "dependency line `foo = { git = \"https://h/x,tag=\", rev = \"r\" }` cannot be written to vesk.toml: "
            "it would read back as a different dependency"},
       }) {
    // A new directory for each case starts without a manifest, so the existence check below also
    // proves that the refusal comes before the default manifest would be created.
    TempDir dir;
    auto status = add_dependency(dir.path(), name, spec);
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.error(), error);
    EXPECT_FALSE(fs::exists(dir / "vesk.toml")) << "nothing is written on refusal";
  }

  TempDir dir;
  // Raw text skips the DepSpec checks but not the read-back check: a table with a tag and no
  // source is no valid dependency.
  auto raw = add_dependency_to_text(dir.path(), "foo", "{ tag = \"v1\" }");
  ASSERT_FALSE(raw.ok());
  EXPECT_EQ(raw.error(),
            "dependency line `foo = { tag = \"v1\" }` cannot be written to vesk.toml: it would not read back");
  auto package = write_new_manifest(dir.path(), "de\"mo");
  ASSERT_FALSE(package.ok());
  EXPECT_EQ(package.error(), "package name `de\"mo` cannot be written to vesk.toml: it holds a double quote");
  EXPECT_FALSE(fs::exists(dir / "vesk.toml"));
  // `#` is accepted here but refused in a dependency name, because the package name is written
  // inside quotes, where it does not start a comment.
  expect_ok(write_new_manifest(dir.path(), "demo#1"));
  EXPECT_EQ(read_manifest(dir.path())->name, "demo#1");
}

TEST(ManifestEditor, RewritesThroughATemporaryFileKeepingModeAndLinks) {
  TempDir dir;
  fs::path real = dir.write("real/vesk.toml", "[dependencies]\n");
  // An explicit chmod makes the starting mode exact, since the mode of a newly created file
  // depends on the umask.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::path project = dir.make_dir("project");
  fs::create_symlink(real, project / "vesk.toml");

  // Renaming a temporary file over the link would replace the link with a regular file, so the
  // edit has to reach the target, and the new file must take over the target's mode.
  expect_ok(add_dependency(project, "foo", req("1")));
  EXPECT_TRUE(fs::is_symlink(project / "vesk.toml"));
  EXPECT_EQ(read_file(real), "[dependencies]\nfoo = \"1\"\n");
  struct stat info;
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions to compare.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // No temporary file is left beside the manifest.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "real")) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace vevez
