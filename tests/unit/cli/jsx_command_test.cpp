/*
 * Tests how the jsx command picks its file names and what it refuses. Two path helpers derive the
 * generated source's name from the page, and the program's name from that source, each with a
 * fallback suffix for when the plain result would land on a file already in use. The command
 * itself is then run on real files to show that an output leading back to the page is rejected
 * with the page unchanged. Tests that use relative names switch the process's working directory
 * and restore it on leaving.
 */
#include "cli/jsx_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "support/file.h"

namespace vevez {
namespace {

TEST(JsxOutputPath, ExtensionReplacedUnlessThatIsTheInput) {
  struct Case {
    std::string input, output;
  };
  // Only the last extension is replaced, so "page.x.vjsx" keeps its ".x" and the dot in the folder
  // "a.b" is left alone. For "page.vesk" the replacement would be the input itself, so ".gen.vesk"
  // is appended instead.
  const Case cases[] = {
      {"page.vjsx", "page.vesk"},
      {"app/page.vjsx", "app/page.vesk"},
      {"page", "page.vesk"},
      {"page.vesk", "page.vesk.gen.vesk"},
      {"./app//page.vesk", "./app//page.vesk.gen.vesk"},
      {"a.b/page.x.vjsx", "a.b/page.x.vesk"},
  };
  for (const Case& k : cases) EXPECT_EQ(jsx_output_path(k.input), k.output) << k.input;
}

// The command works on files of the directory it runs from; each case
// returns there.
struct InDir {
  // Initialised before the constructor body runs, so it holds the folder from before the switch.
  std::filesystem::path was = std::filesystem::current_path();
  explicit InDir(const std::string& dir) { std::filesystem::current_path(dir); }
  ~InDir() { std::filesystem::current_path(was); }
};

TEST(JsxExecutablePath, NeverThePageOrTheOutput) {
  testing::ScratchDir dir;
  dir.write("page.vjsx", "x");
  dir.write("page", "x");
  // Declared after the scratch folder and so destroyed first: the process has left the folder by
  // the time that is cleaned up.
  InDir in(dir.path());
  EXPECT_EQ(jsx_executable_path("page.vjsx", "page.vesk"), "page");
  EXPECT_EQ(jsx_executable_path("page.vjsx", "out/app.vesk"), "out/app");
  // There is no extension to drop, so the program would have the output's own name; ".bin" keeps
  // them apart.
  EXPECT_EQ(jsx_executable_path("page.vjsx", "out/app"), "out/app.bin");
  // An input without an extension is written to page.vesk; the program
  // would land on the page.
  EXPECT_EQ(jsx_executable_path("page", "page.vesk"), "page.vesk.bin");
  // Dropping ".vesk" leaves "page.vjsx", which is the page, so the suffix is added to the full
  // output name.
  EXPECT_EQ(jsx_executable_path("page.vjsx", "page.vjsx.vesk"), "page.vjsx.vesk.bin");
  EXPECT_EQ(jsx_executable_path("./page.vjsx", "./page.vjsx.vesk"), "./page.vjsx.vesk.bin");
}

TEST(JsxCommand, NeverWritesOverThePage) {
  testing::ScratchDir dir;
  const std::string page = "export default fun Page() { return null }\n";
  dir.write("page.vjsx", page);
  // The link's target is relative to the folder holding the link, so it reaches the page from any
  // working directory.
  ASSERT_EQ(::symlink("page.vjsx", (dir / "link.vesk").c_str()), 0);
  // A hard link has a path of its own and nothing to resolve, so comparing path text cannot show
  // that it is the page.
  ASSERT_EQ(::link((dir / "page.vjsx").c_str(), (dir / "hard.vesk").c_str()), 0);
  InDir in(dir.path());
  for (const std::string& out : std::vector<std::string>{"page.vjsx", "./page.vjsx", dir / "page.vjsx", "link.vesk",
                                                         "hard.vesk", "sub/../page.vjsx"}) {
    // "sub/../page.vjsx" resolves on disk only if "sub" exists. Repeating the call on later rounds
    // does no harm.
    std::filesystem::create_directories("sub");
    auto got = jsx_command({"page.vjsx", "-o", out});
    ASSERT_FALSE(got.ok()) << out;
    EXPECT_EQ(got.error(), "output " + out + " is the input page");
    auto text = file::read("page.vjsx");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, page) << out;
  }
}

TEST(JsxCommand, ArgumentErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The last case names a device whose reads never end, so it has to be turned down by file type
  // and not by reading it.
  const Case cases[] = {
      {{"page.vjsx", "-o"}, "-o requires a path"},
      {{"page.vjsx", "-h"}, "unknown jsx arg: -h"},
      {{"--run"}, "missing .vjsx input file"},
      {{"/nonexistent/page.vjsx"}, "/nonexistent/page.vjsx: No such file or directory"},
      {{"/dev/zero"}, "/dev/zero: not a regular file"},
  };
  for (const Case& k : cases) {
    auto got = jsx_command(k.args);
    ASSERT_FALSE(got.ok()) << k.error;
    EXPECT_EQ(got.error(), k.error);
  }
}

}  // namespace
}  // namespace vevez
