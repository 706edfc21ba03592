/*
 * Runs the page finder, the warning printer and the file translator and checks what comes back.
 * Tests that need a disk build a TempTree, fill it through file() or direct system calls and pass
 * on its root; its destructor clears the tree even when an assertion ends the test early. The dev
 * mode test also changes the process environment, which it has to restore itself.
 */
#include "jsx/pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vevez::jsx {
namespace {

namespace fs = std::filesystem;

// The directory name joins process id, running test and tag, so an object must be made inside a
// test body, where current_test_info() is not null. Two trees in one test need different tags:
// with the same one, the second constructor would wipe the first tree.
struct TempTree {
  fs::path root;
  explicit TempTree(const std::string& tag = "") {
    root = fs::temp_directory_path() / ("vevez-pages-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag);
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TempTree() {
    // The error_code overload reports a failed removal instead of throwing, which in a destructor
    // would end the process.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void file(const std::string& rel) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << "export default fun Page() { return null }\n";
  }
};

std::vector<std::string> routes(const std::vector<PageFile>& pages) {
  std::vector<std::string> out;
  for (const PageFile& p : pages) out.push_back(p.route);
  return out;
}

TEST(FindPages, RootFirstThenByteOrder) {
  TempTree t;
  // Byte order puts "/Blog" before "/about", as `B` is 0x42 and `a` is 0x61. `Page.vjsx` and
  // `page.vjsx.bak` yield no route, while a directory called `page.vjsx` is walked like any other.
  // `Blog` and `blog` must be two directories, which takes a case-sensitive file system.
  for (const char* rel : {"about/page.vjsx", "Blog/page.vjsx", "page.vjsx", "blog/post/page.vjsx", "x/Page.vjsx",
                          "y/page.vjsx.bak", "z/page.vjsx/page.vjsx"}) {
    t.file(rel);
  }
  auto pages = find_pages(t.root.string());
  EXPECT_EQ(routes(pages), (std::vector<std::string>{"/", "/Blog", "/about", "/blog/post", "/z/page.vjsx"}));
  EXPECT_EQ(pages[0].path, (t.root / "page.vjsx").string());
  EXPECT_EQ(pages[3].path, (t.root / "blog/post/page.vjsx").string());
  EXPECT_TRUE(find_pages((t.root / "missing").string()).empty());
}

TEST(FindPages, LinksAreFollowedOnceEach) {
  TempTree t;
  t.file("page.vjsx");
  t.file("a/page.vjsx");
  fs::create_directory_symlink(".", t.root / "again");      // a loop back to the top
  fs::create_directory_symlink("..", t.root / "a" / "up");  // a loop from below
  TempTree outside_holder("-outside");                      // a directory outside the tree still counts
  outside_holder.file("page.vjsx");
  fs::create_directory_symlink(outside_holder.root, t.root / "ext");
  auto pages = find_pages(t.root.string());
  std::vector<std::string> got = routes(pages);
  // Each directory once: the loop ends, the outside one is found through its link.
  EXPECT_EQ(std::count(got.begin(), got.end(), "/"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "/a"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "/ext"), 1);
}

TEST(PrintWarnings, CodesLocationsAndLabels) {
  std::ostringstream err;
  print_warnings(err, "app/page.vjsx",
                 {"line 4: W0301: <blink> is not an HTML tag", "W0302: unknown class `p-99`", "W0302", "plain words"});
  EXPECT_EQ(err.str(),
            "warning[W0301]: line 4: <blink> is not an HTML tag\n  --> app/page.vjsx\n"
            "warning[W0302]: unknown class `p-99`\n  --> app/page.vjsx\n"
            "warning[W0302]: \n  --> app/page.vjsx\n"
            "warning[W0300]: plain words\n  --> app/page.vjsx\n");
}

TEST(TranslateFile, DevModeFromTheEnvironment) {
  TempTree t;
  std::string page = "export default fun Page() {\n    const [n, setN] = useState(0)\n    return null\n}\n";
  std::string path = (t.root / "page.vjsx").string();
  ::unsetenv("VESK_DEV");
  auto off = translate_file(path, page, t.root.string());
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_EQ(off->text.find("__dev_save"), std::string::npos);
  ::setenv("VESK_DEV", "", 1);
  auto on = translate_file(path, page, t.root.string());
  ::unsetenv("VESK_DEV");
  // The variable is cleared before this check, since a failing ASSERT returns at once and would
  // leave it set for later tests in the process.
  ASSERT_TRUE(on.ok());
  EXPECT_NE(on->text.find("fun __dev_save() : void {"), std::string::npos);
}

TEST(TranslateFile, ReadsAreBounded) {
  TempTree t;
  // A directory and a fifo where a dialect import is read: the "cannot read" error, never a hang.
  fs::create_directories(t.root / "dir.vjsx");
  // Opening a fifo for reading normally blocks until a writer opens the other end, so a plain read
  // here would stall the whole run.
  ASSERT_EQ(::mkfifo((t.root / "fifo.vjsx").c_str(), 0600), 0);
  for (const char* name : {"dir", "fifo"}) {
    std::string page =
        std::string("import X from \"./") + name + ".vjsx\"\nexport default fun Page() { return null }\n";
    auto got = translate_file((t.root / "page.vjsx").string(), page, t.root.string());
    ASSERT_FALSE(got.ok()) << name;
    EXPECT_NE(got.error().find(": cannot read "), std::string::npos) << got.error();
  }
  // A fifo as the manifest or a struct scan: nothing is read, no error.
  ASSERT_EQ(::mkfifo((t.root / "vesk.toml").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((t.root / "m.vesk").c_str(), 0600), 0);
  auto got =
      translate_file((t.root / "page.vjsx").string(),
                     "import { A } from \"./m.vesk\"\nexport default fun Page() { return null }\n", t.root.string());
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_NE(got->text.find("import { A } from \"./m.vesk\"\n"), std::string::npos);
}

}  // namespace
}  // namespace vevez::jsx
