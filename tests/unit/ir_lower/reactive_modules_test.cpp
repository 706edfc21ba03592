// Fluxes and watches across modules: the exporter's reader and notifier
// functions, the importer's externs and the calls at its reads and writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ir/lower/lower.h"
#include "ir/verify.h"
#include "lexer/lexer.h"
#include "lower_fixture.h"
#include "parser/parser.h"

namespace vevez::ir::testing {
namespace {

// The exporting module. `level` is read directly by `scaled`, `history` and `guessed`, and by
// `reading` through `scaled`. The remaining declarations are the cases that must get no reader or
// notifier: a constant, variables that aren't exported, an array and a flux typed `auto`.
constexpr const char* kGauge = R"vesk(export int level = 1
export const int step = 1
int scale = 10
flux int scaled = level * scale
export flux int reading = scaled + 1
export flux int[] history = [level]
export flux auto guessed = level + 1
export fun raise() {
    level = level + step
}
)vesk";

// Gives each test its own directory with two modules to import: `gauge`, which has fluxes, and
// `plain`, which has none. The module under test is parsed from a string, and its imports are
// resolved against this directory.
class ReactiveModules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests that run at the same time in separate
    // processes don't delete each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("vevez_reactive_modules_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left under the same name.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before an import reads it.
    std::ofstream(dir_ / "gauge.vesk") << kGauge;
    std::ofstream(dir_ / "plain.vesk") << "export int count = 1\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Lexes, parses, checks and lowers one module. The result is handed back unopened, because some
  // tests expect the lowering to refuse and look at its message.
  Result<Module, LowerError> lower(const std::string& source, const std::string& name) {
    LexOutput lexed = Lexer(source).tokenize();
    Program program = Parser(std::move(lexed.tokens)).parse_program();
    EXPECT_TRUE(program.errors.empty());
    LowerOptions options;
    options.module_name = name;
    options.base_dir = dir_.string();
    return check_and_lower(program, options);
  }

  // For sources that must lower and verify. ADD_FAILURE doesn't stop the test, so an empty module
  // named "failed" is returned to let the caller go on.
  Module lower_verified_here(const std::string& source, const std::string& name) {
    auto r = lower(source, name);
    if (!r.ok()) {
      ADD_FAILURE() << r.error().message;
      return Module("failed");
    }
    auto v = verify_module(r.value());
    EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
    return std::move(r).value();
  }

  // Gives null for a missing function without failing, since some tests check that a function is
  // absent. The pointer refers into `m` and is valid only as long as that module is.
  static const Body* body(const Module& m, const std::string& name) {
    for (const Body& b : m.functions) {
      if (b.name == name) return &b;
    }
    return nullptr;
  }
  static std::vector<std::string> extern_names(const Module& m) {
    std::vector<std::string> names;
    for (const ExternFn& x : m.externs) names.push_back(x.name);
    return names;
  }

  std::filesystem::path dir_;
};

TEST_F(ReactiveModules, ExporterGivesReadersAndNotifiersOnlyWhereAnImporterCanUseThem) {
  // The exporter is lowered from the same file that importers read, so both sides are tested
  // against one text.
  std::ifstream in(dir_ / "gauge.vesk");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Module m = lower_verified_here(text, "gauge");
  const Body* reader = body(m, "reading__read");
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->exported);
  const Body* notifier = body(m, "level__changed");
  ASSERT_NE(notifier, nullptr);
  EXPECT_TRUE(notifier->exported);
  // The notifier marks every flux that reads the variable, directly or
  // through another flux, stale.
  size_t dirty_stores = 0;
  for (const Inst* i : all_insts(*notifier)) dirty_stores += i->is<Inst::Store>() ? 1 : 0;
  // Four stores, one for each flux that depends on `level`: `scaled`, `history`, `guessed`, and
  // `reading` by way of `scaled`.
  EXPECT_EQ(dirty_stores, 4u);
  // No reader for a flux that is not a plain value or has no written type, no
  // notifier for a constant, nothing for what is not exported.
  for (const char* absent : {"history__read", "guessed__read", "step__changed", "scale__changed", "scaled__read"}) {
    EXPECT_EQ(body(m, absent), nullptr) << absent;
  }
}

// `main` writes `level` twice, but the second write comes after `int level = 3` and goes to the
// local. Only the first may tell the exporter.
TEST_F(ReactiveModules, ImporterReadsThroughTheReaderAndNotifiesAfterWrites) {
  Module m = lower_verified_here(R"vesk(import { level, reading, raise } from "gauge"
import { count } from "plain"
fun main() {
    println(reading)
    level = 5
    count = 2
    int level = 3
    level = 4
    println(level)
}
)vesk",
                                 "main");
  std::vector<std::string> externs = extern_names(m);
  EXPECT_NE(std::find(externs.begin(), externs.end(), "reading__read"), externs.end());
  EXPECT_NE(std::find(externs.begin(), externs.end(), "level__changed"), externs.end());
  // A module without fluxes or watches has nothing to tell.
  EXPECT_EQ(std::find(externs.begin(), externs.end(), "count__changed"), externs.end());
  std::vector<std::string> calls = callees(m, "main");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "reading__read"), 1);
  // Once, for the module's variable, not for the local that hides it.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "level__changed"), 1);
}

// `twice` depends on a flux of another module, and this module isn't told when that one goes
// stale. A value kept from an earlier read could therefore be out of date.
TEST_F(ReactiveModules, FluxOfImportedStateIsComputedAtEveryRead) {
  Module m = lower_verified_here(R"vesk(import { reading } from "gauge"
flux int twice = reading * 2
fun main() {
    println(twice)
}
)vesk",
                                 "main");
  const Body* main = body(m, "main");
  ASSERT_NE(main, nullptr);
  // The source of `main` has no branch of its own, so one found here belongs to the read of
  // `twice`. A constant condition means that the decision to compute doesn't hang on a stored
  // flag.
  bool constant_branch = false;
  for (const Block& b : main->blocks) {
    if (const auto* br = std::get_if<Terminator::Branch>(&b.terminator.data)) {
      constant_branch = constant_branch || br->cond.is_const();
    }
  }
  EXPECT_TRUE(constant_branch);
}

// `history` is an array and `guessed` has no written type, so `gauge` offers no reader for either.
// The importer must stop with a message that names the reason instead of calling a function that
// doesn't exist.
TEST_F(ReactiveModules, FluxWithoutANamedValueTypeIsRefusedAtTheRead) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"import { history } from \"gauge\"\nfun main() {\n    int[] h = history\n    println(h[0])\n}\n",
       "flux variables of imported modules other than numbers, bools, chars and strings"},
      {"import { guessed } from \"gauge\"\nfun main() {\n    println(guessed)\n}\n",
       "flux variables of imported modules written without a type"},
  };
  for (const Case& c : cases) {
    auto r = lower(c.source, "main");
    // The assertion guards the next line, which may ask for the error only when there is one.
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
  }
}

}  // namespace
}  // namespace vevez::ir::testing
