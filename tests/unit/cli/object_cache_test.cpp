/*
 * Tests the cache of compiled objects and the pieces that make its keys. An entry is an object
 * plus a file with its digest; a lookup uses the pair only when both agree, and otherwise runs the
 * caller's compile step and puts a new pair in place. For C sources the key also covers the files
 * named in the compiler's dependency list, read from its make-style output. Fake compile steps
 * count their runs, so a hit shows as a count that stays the same. Trimming of unused IR
 * declarations and the identity of a tool's file are tested alongside.
 */
#include "cli/object_cache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "cli/imported_modules.h"
#include "scoped_env.h"
#include "scratch_dir.h"

namespace vevez {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

TEST(ParseDepfile, MakeForms) {
  struct Case {
    std::string_view text;
    std::vector<std::string> deps;
  };
  for (const Case& c : std::vector<Case>{
           {"x.o: a.c b.h\n", {"a.c", "b.h"}},
           // Continuation lines, as compilers wrap long lists.
           {"/tmp/x.o: /src/a.c \\\n  /src/inc/b.h \\\n  /usr/include/stdio.h\n",
            {"/src/a.c", "/src/inc/b.h", "/usr/include/stdio.h"}},
           // Escaped spaces and dollars belong to the name.
           {"x.o: my\\ dir/a.c cost$$.h\n", {"my dir/a.c", "cost$.h"}},
           // -MP adds an empty rule per header; its target is no dependency.
           {"x.o: a.c b.h\nb.h:\n", {"a.c", "b.h"}},
           // A colon set apart still ends the targets.
           {"x.o : a.c\r\n", {"a.c"}},
           {"", {}},
       }) {
    // The result holds only what follows the colon of the first rule, in order. Empty text gives
    // an empty list and no error.
    EXPECT_EQ(parse_depfile(c.text), c.deps) << c.text;
  }
}

TEST(DropUnusedDeclarations, KeepsWhatIsNamed) {
  const std::string text =
      "declare i32 @printf(ptr, ...)\n"
      "declare i32 @vesk_numbers__half(i32)\n"
      "declare i32 @vesk_numbers__twice(i32)\n"
      "declare void @\"odd name\"()\n"
      "declare void @llvm.trap()\n"
      "define i32 @vesk_geometry__mid(i32 %a) {\n"
      "  %v1 = call i32 @vesk_numbers__half(i32 %a)\n"
      "  call void @\"odd name\"()\n"
      "  ret i32 %v1\n"
      "}\n";
  // A declaration stays only if its name occurs outside the declarations: half is called and
  // stays, while printf, twice and llvm.trap are named nowhere else and go. Quoted names are
  // matched too, spaces included.
  EXPECT_EQ(drop_unused_declarations(text),
            "declare i32 @vesk_numbers__half(i32)\n"
            "declare void @\"odd name\"()\n"
            "define i32 @vesk_geometry__mid(i32 %a) {\n"
            "  %v1 = call i32 @vesk_numbers__half(i32 %a)\n"
            "  call void @\"odd name\"()\n"
            "  ret i32 %v1\n"
            "}\n");
  // A name that only begins like a declared one does not keep it.
  EXPECT_EQ(drop_unused_declarations("declare void @f()\n  call void @f2()\n"), "  call void @f2()\n");
}

class CacheEntry : public ::testing::Test {
 protected:
  // Writes the given bytes as the object and counts the runs.
  CompileStep writing(std::string bytes) {
    // The bytes are captured by value because the step runs after this function's parameter is
    // gone. The fixture is captured by pointer, so a step must not outlive its test.
    return [this, bytes](const std::string& object) -> Result<Unit, CompileError> {
      ++runs_;
      std::ofstream(object, std::ios::binary) << bytes;
      return Unit{};
    };
  }
  ScratchDir cache_;
  int runs_ = 0;
};

TEST_F(CacheEntry, HitsOnlyWholeEntries) {
  // The first call finds an empty cache, so the step runs and its output becomes the entry.
  auto first = cached_object(cache_.path(), "m-ir-abc", false, writing("object bytes"));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->path, cache_ / "m-ir-abc.o");
  EXPECT_FALSE(first->temporary);
  EXPECT_EQ(cache_.list(), (std::vector<std::string>{"m-ir-abc.o", "m-ir-abc.o.sha256"}));
  // This step would write different bytes. It must not run at all, which the count of 1 confirms.
  auto second = cached_object(cache_.path(), "m-ir-abc", false, writing("other"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(runs_, 1);
  // Cut short, emptied, altered, or without its digest: built again.
  for (const auto& damage : std::vector<std::function<void()>>{
           [&] { cache_.write("m-ir-abc.o", "object"); },
           [&] { cache_.write("m-ir-abc.o", ""); },
           [&] { cache_.write("m-ir-abc.o", "object bytez"); },
           [&] { std::filesystem::remove(cache_ / "m-ir-abc.o.sha256"); },
       }) {
    damage();
    // Counted from here because runs_ adds up over the whole test; each kind of damage must cause
    // exactly one more run.
    int before = runs_;
    auto again = cached_object(cache_.path(), "m-ir-abc", false, writing("object bytes"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(runs_, before + 1);
    // Reads the entry back, since a rebuild that left the damaged bytes in place would also raise
    // the count.
    std::ifstream in(again->path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "object bytes");
  }
  EXPECT_EQ(cache_.list().size(), 2u);  // no staged leftovers
}

// Whatever stands at an entry's names that is not a regular file is replaced,
// never written through, and the entry is built again.
TEST_F(CacheEntry, LinksDirectoriesAndFifosAtAnEntryAreReplaced) {
  namespace fs = std::filesystem;
  ScratchDir outside;
  // Lies outside the cache folder. Writing through a planted link would change this text, which is
  // checked after each round.
  const std::string victim = outside.write("victim", "precious");
  const std::string entry = cache_ / "m-ir-abc.o", digest = entry + ".sha256";
  for (const auto& plant : std::vector<std::function<void()>>{
           [&] { fs::create_symlink(victim, digest); },
           [&] { fs::create_symlink(victim, entry); },
           [&] { fs::create_symlink("/dev/null", entry); },
           [&] {
             // The folder is given content because a plain remove fails on a folder that is not
             // empty.
             fs::create_directory(entry);
             cache_.write("m-ir-abc.o/inside", "x");
           },
           [&] { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); },
           [&] { fs::create_directory(digest); },
       }) {
    // Clears both names for the next plant. For a symbolic link this removes the link and not the
    // file it leads to.
    fs::remove_all(entry);
    fs::remove_all(digest);
    plant();
    int before = runs_;
    auto built = cached_object(cache_.path(), "m-ir-abc", false, writing("object bytes"));
    ASSERT_TRUE(built.ok()) << built.error().text();
    EXPECT_EQ(runs_, before + 1);
    // symlink_status looks at the name itself. Plain status would follow a link and report the
    // regular file behind it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(digest)));
    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  }
  EXPECT_EQ(cache_.list(), (std::vector<std::string>{"m-ir-abc.o", "m-ir-abc.o.sha256"}));
}

TEST_F(CacheEntry, FailedCompileLeavesTheEntryAlone) {
  auto failing = [](const std::string& object) -> Result<Unit, CompileError> {
    // Leaves part of an object behind before failing, as a compiler stopped midway would. The
    // empty listing at the end shows that neither this file nor a digest remains.
    std::ofstream(object) << "half";
    return Err{CompileError::message("llc failed to compile LLVM IR")};
  };
  auto result = cached_object(cache_.path(), "m-ir-abc", false, failing);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "llc failed to compile LLVM IR");
  EXPECT_TRUE(cache_.list().empty());
}

// The dependency list of a C source's last compile keys its object: a header
// two includes deep changes the key, an unchanged one does not.
TEST(CachedCompile, KeysOnEveryFileTheCompilerRead) {
  ScratchDir cache, src, temp;
  ScopedEnv env;
  // Sends temporary files to a folder of the test's own, so the last check can see whether any
  // were left behind.
  env.set("TMPDIR", temp.path());
  const std::string source = src.write("calc.c", "#include \"calc.h\"\n");
  src.write("calc.h", "#include \"inner.h\"\n");
  const std::string inner = src.write("inner.h", "#define F 2\n");
  int runs = 0;
  auto compile = [&](const std::string& object,
                     const std::optional<std::string>& depfile) -> Result<Unit, CompileError> {
    // The count goes into the object's bytes as well, so each run writes different content.
    ++runs;
    std::ofstream(object) << "object " << runs;
    // Plays the compiler's dependency output: the source and both headers, with a continued line.
    // inner.h is listed although calc.c does not include it directly.
    if (depfile)
      std::ofstream(*depfile) << object << ": " << source << " \\\n " << src / "calc.h" << " " << inner << "\n";
    return Unit{};
  };
  auto first = cached_compile(source, "link|O2", cache.path(), false, compile);
  ASSERT_TRUE(first.ok()) << first.error().text();
  auto second = cached_compile(source, "link|O2", cache.path(), false, compile);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(second->path, first->path);
  // The source and calc.h stay as they were; only the inner header's text changes, and that alone
  // must lead to a new key.
  src.write("inner.h", "#define F 3\n");
  auto third = cached_compile(source, "link|O2", cache.path(), false, compile);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(runs, 2);
  // The new object has its own path and does not overwrite the old one.
  EXPECT_NE(third->path, first->path);
  // Other flags in the key text are another object.
  auto fourth = cached_compile(source, "link|O3", cache.path(), false, compile);
  ASSERT_TRUE(fourth.ok());
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(temp.list().empty());
}

// The same bytes in two folders include each folder's own header: each gets
// an object of its own, never the one built for the other folder.
TEST(CachedCompile, SameBytesElsewhereAreAnotherSource) {
  ScratchDir cache, one, two, temp;
  ScopedEnv env;
  env.set("TMPDIR", temp.path());
  int runs = 0;
  auto compiler_for = [&](const ScratchDir& dir, const std::string& source) {
    // The count is shared by reference between both compilers, while the paths are copied, as the
    // returned step outlives this call's arguments.
    return [&runs, header = dir / "calc.h", source](
               const std::string& object, const std::optional<std::string>& depfile) -> Result<Unit, CompileError> {
      ++runs;
      std::ofstream(object) << "object " << runs;
      if (depfile) std::ofstream(*depfile) << object << ": " << source << " " << header << "\n";
      return Unit{};
    };
  };
  const std::string first_source = one.write("calc.c", "#include \"calc.h\"\n");
  one.write("calc.h", "#define F 2\n");
  const std::string second_source = two.write("calc.c", "#include \"calc.h\"\n");
  two.write("calc.h", "#define F 3\n");
  auto first = cached_compile(first_source, "link|O2", cache.path(), false, compiler_for(one, first_source));
  ASSERT_TRUE(first.ok()) << first.error().text();
  auto second = cached_compile(second_source, "link|O2", cache.path(), false, compiler_for(two, second_source));
  ASSERT_TRUE(second.ok()) << second.error().text();
  // The two sources have equal bytes and equal flags, so a key made from those alone would have
  // served the first object for the second source.
  EXPECT_EQ(runs, 2);
  EXPECT_NE(second->path, first->path);
  // Going back to the first source is a hit: building the second did not displace its object or
  // its dependency list.
  auto again = cached_compile(first_source, "link|O2", cache.path(), false, compiler_for(one, first_source));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(again->path, first->path);
}

TEST(ToolIdentity, FollowsTheRealFile) {
  ScratchDir dir;
  std::string tool = dir.write("tool-19", "#!/bin/sh\n", true);
  std::filesystem::create_symlink(tool, dir / "tool");
  EXPECT_EQ(tool_identity(dir / "tool"), tool_identity(tool));
  // The real file's path is followed by its size: "#!/bin/sh\n" is 10 bytes. Asking through the
  // link gives the same text, so two names for one tool share an identity.
  EXPECT_NE(tool_identity(tool).find(tool + "@10@"), std::string::npos) << tool_identity(tool);
  std::string before = tool_identity(tool);
  // The rewritten script has 17 bytes instead of 10, so the identity changes although the path
  // does not.
  dir.write("tool-19", "#!/bin/sh\nexit 0\n", true);
  EXPECT_NE(tool_identity(tool), before);
  EXPECT_EQ(tool_identity(""), "");
}

}  // namespace
}  // namespace vevez
