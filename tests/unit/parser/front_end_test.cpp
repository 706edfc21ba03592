/*
 * Writes small source texts to temporary files, runs parse_file on them and checks what comes
 * back. A result that is ok() means the file was read as UTF-8, not that its source is correct:
 * lexical and syntax errors travel in two lists beside the program. A file that cannot be read or
 * decoded gives a plain error text instead.
 */
#include "parser/front_end.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/file.h"

namespace vevez {
namespace {

// A file of its own in the temporary directory, removed afterwards.
class SourceFile {
 public:
  explicit SourceFile(std::string_view text)
      : path_(file::temp_dir() + "/vevez-front-end-" + file::temp_tag() + ".vesk") {
    // EXPECT rather than ASSERT, because ASSERT returns from the function and gtest does not allow
    // that in a constructor.
    EXPECT_TRUE(file::write(path_, text).ok());
  }
  // Runs even when a failed ASSERT leaves the test early, since that is an ordinary return.
  ~SourceFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ParseFile, CleanFileKeepsItsTextAndItems) {
  SourceFile f("fun main() {}\n");
  auto parsed = parse_file(f.path());
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->text, "fun main() {}\n");
  EXPECT_EQ(parsed->program.items.size(), 1u);
  EXPECT_TRUE(parsed->lex_errors.empty());
  EXPECT_TRUE(parsed->parse_errors.empty());
}

TEST(ParseFile, ErrorsAreKeptAndTheItemsThatParsedToo) {
  // A lexical error inside one function does not lose the other.
  SourceFile lexical("fun a() { int x = 1 $ }\nfun b() {}\n");
  auto parsed = parse_file(lexical.path());
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed->lex_errors.size(), 1u);
  EXPECT_EQ(parsed->lex_errors[0].code(), "E0001");
  EXPECT_FALSE(parsed->program.items.empty());

  SourceFile syntax("fun a( {}\nfun b() {}\n");
  parsed = parse_file(syntax.path());
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed->lex_errors.empty());
  ASSERT_FALSE(parsed->parse_errors.empty());
  EXPECT_TRUE(parsed->program.errors.empty()) << "moved into parse_errors";
}

// The error names the file it is about.
TEST(ParseFile, UnreadableAndNonUtf8FilesFailWithTheirText) {
  auto missing = parse_file("/nonexistent-dir/none.vesk");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "/nonexistent-dir/none.vesk: No such file or directory");

  // The byte 0xff occurs nowhere in valid UTF-8, so the whole file is refused although its first
  // line would parse.
  SourceFile binary("fun main() {}\n\xff\n");
  auto bad = parse_file(binary.path());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), binary.path() + ": stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace vevez
