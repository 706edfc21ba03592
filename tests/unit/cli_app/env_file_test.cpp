/*
 * Exercises reading single settings from .env, judging the shape of an application key, and making
 * and storing a new one. The same shape rule, app_key_well_formed, measures both the fixed keys
 * here and the generated ones, and key_generate does on disk what with_app_key is first shown to
 * do on plain text. check_app_key and key_generate take no path and work from the current
 * directory, so their tests enter a scratch project first.
 */
#include "cli/app/env_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_test.h"

namespace vevez::app {
namespace {

using testing::InScratch;
using testing::ScopedEnv;
using testing::stdout_of;

// Thirty-two bytes take 44 base64 characters: 43 that carry data and one `=` of padding. Only this
// shape matters to the tests.
const std::string kGoodKey = "base64:" + std::string(43, 'A') + "=";

TEST(ReadEnvFile, LookupRules) {
  InScratch dir;
  // Blanks around the name and value are trimmed, and the first of two APP_NAME lines wins. A line
  // without an equals sign is skipped and does not stop the lookup.
  dir.write(".env",
            "# settings\n"
            "  APP_NAME = shop # the name\n"
            "EMPTY=\n"
            "QUOTED=\"a b\"\r\n"
            "export TOKEN=1\n"
            "APP_NAME=second\n"
            "no equals sign\n"
            "HASH=a#b\n");
  EXPECT_EQ(read_env_file(dir.root(), "APP_NAME"), "shop");
  // A name that is present but empty gives an empty string, while an absent one gives nullopt;
  // callers can tell the two apart.
  EXPECT_EQ(read_env_file(dir.root(), "EMPTY"), "");
  EXPECT_EQ(read_env_file(dir.root(), "QUOTED"), "a b");
  // The word export is not stripped: it is part of the name, which is why plain TOKEN is not
  // found.
  EXPECT_EQ(read_env_file(dir.root(), "export TOKEN"), "1");
  EXPECT_EQ(read_env_file(dir.root(), "TOKEN"), std::nullopt);
  // A # ends an unquoted value even with no blank before it.
  EXPECT_EQ(read_env_file(dir.root(), "HASH"), "a");
  EXPECT_EQ(read_env_file(dir.root(), "app_name"), std::nullopt);
  // A directory without .env looks the same as a name that is not set; it is not reported as an
  // error.
  EXPECT_EQ(read_env_file(dir.root() / "missing", "APP_NAME"), std::nullopt);
}

TEST(AppKey, Shape) {
  EXPECT_TRUE(app_key_well_formed(kGoodKey));
  // What counts is 44 characters after the prefix, blanks trimmed, ending in `=`: here 42 and 2,
  // in the next case 20, 23 and 1.
  EXPECT_TRUE(app_key_well_formed("base64:  " + std::string(42, 'a') + "== "));
  EXPECT_TRUE(app_key_well_formed("base64:" + std::string(20, '=') + std::string(23, '+') + "="));
  // The length is right, but the closing `=` is missing; the next case has the `=` and is one
  // character short.
  EXPECT_FALSE(app_key_well_formed("base64:" + std::string(44, 'A')));
  EXPECT_FALSE(app_key_well_formed("base64:" + std::string(42, 'A') + "="));
  EXPECT_FALSE(app_key_well_formed("base64:" + std::string(43, '-') + "="));
  EXPECT_FALSE(app_key_well_formed("BASE64:" + std::string(43, 'A') + "="));
  EXPECT_FALSE(app_key_well_formed("base64:"));
}

TEST(CheckAppKey, WhereTheKeyComesFrom) {
  InScratch project;
  ScopedEnv env;
  env.unset("APP_KEY");
  project.write("vesk.toml", "[package]\nname = \"p\"\n");
  // No settings at all: nothing to guard.
  EXPECT_TRUE(check_app_key());
  // The example file alone marks the project as one that has settings, so from here on a key is
  // required even though .env does not exist yet.
  project.write(".env.example", "APP_KEY=\n");
  auto missing = check_app_key();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "APP_KEY is missing in .env -- the app will not run without one: vevez key:generate");
  project.write(".env", "APP_KEY=base64:short\n");
  auto malformed = check_app_key();
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error(),
            "APP_KEY in .env is malformed (it is `base64:` and 32 bytes) -- vevez key:generate writes a good one");
  // A good key in the environment covers the malformed one still in .env.
  env.set("APP_KEY", kGoodKey);
  EXPECT_TRUE(check_app_key());
  // An empty variable does not count as a key, so the malformed line in .env decides. Once that
  // line is good the check passes with the variable still empty. The quotes around the value are
  // not part of the key.
  env.set("APP_KEY", "");
  EXPECT_FALSE(check_app_key());
  project.write(".env", "APP_KEY=\"" + kGoodKey + "\"\n");
  EXPECT_TRUE(check_app_key());
  // From a subdirectory the project's settings still count.
  fs::create_directories("src");
  fs::current_path("src");
  EXPECT_TRUE(check_app_key());
}

TEST(GenerateAppKey, FreshWellFormedKeys) {
  auto a = generate_app_key();
  auto b = generate_app_key();
  ASSERT_TRUE(a && b);
  // Seven characters of `base64:` and 44 of base64 make 51.
  EXPECT_EQ(a->size(), 51u);
  EXPECT_TRUE(app_key_well_formed(*a));
  EXPECT_NE(*a, *b);
}

TEST(WithAppKey, ReplacesEveryKeyLineAndKeepsTheRest) {
  bool replaced = false;
  EXPECT_EQ(with_app_key("", "K", replaced), "APP_KEY=K\n");
  EXPECT_FALSE(replaced);
  // The last line has no line break, so one is added first; otherwise the key would run on from
  // B=2.
  EXPECT_EQ(with_app_key("A=1\nB=2", "K", replaced), "A=1\nB=2\nAPP_KEY=K\n");
  EXPECT_FALSE(replaced);
  // Both APP_KEY lines are rewritten, the first losing its indent and the file its carriage
  // return. The commented line and APP_KEYS stay, since the whole name has to match.
  EXPECT_EQ(with_app_key("A=1\r\n  APP_KEY=old\nB=2\nAPP_KEY=again\n# APP_KEY=x\nAPP_KEYS=y\n", "K", replaced),
            "A=1\nAPP_KEY=K\nB=2\nAPP_KEY=K\n# APP_KEY=x\nAPP_KEYS=y\n");
  EXPECT_TRUE(replaced);
  // Bytes that are not UTF-8 stay in their lines.
  EXPECT_EQ(with_app_key("X=\xff\n\n", "K", replaced), "X=\xff\n\nAPP_KEY=K\n");
}

TEST(KeyGenerate, WritesANewPrivateEnv) {
  InScratch dir;
  std::string out = stdout_of([] { ASSERT_TRUE(key_generate({})); });
  EXPECT_EQ(out, "APP_KEY written to .env\n");
  std::string text = dir.read(".env");
  // The file is one line: 8 characters of `APP_KEY=`, the 51 of the key and a line break, 60 in
  // all.
  ASSERT_EQ(text.size(), std::string("APP_KEY=\n").size() + 51);
  EXPECT_TRUE(app_key_well_formed(text.substr(8, 51)));
  struct stat st{};
  ASSERT_EQ(::stat(".env", &st), 0);
  // A new file holding a key is open to its owner alone. The mask drops the file type bits from
  // st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(KeyGenerate, ReplacesKeysAndKeepsTheFileMode) {
  InScratch dir;
  dir.write(".env", "APP_NAME=shop\n  APP_KEY=old\nAPP_KEY=older\n");
  ::chmod(".env", 0640);
  std::string out = stdout_of([] { ASSERT_TRUE(key_generate({"x"})); });
  EXPECT_EQ(out, "APP_KEY replaced in .env -- what was encrypted with the old key will no longer open\n");
  std::string text = dir.read(".env");
  ASSERT_TRUE(text.starts_with("APP_NAME=shop\nAPP_KEY=base64:"));
  // The first line takes 14 characters, so the key line starts at 14 and is 8 + 51 = 59 long. Both
  // old lines must end up with this same key, so it does not matter which one a reader picks.
  std::string key = text.substr(14, 59);
  EXPECT_EQ(text, "APP_NAME=shop\n" + key + "\n" + key + "\n");
  struct stat st{};
  ASSERT_EQ(::stat(".env", &st), 0);
  // An existing file keeps its own mode instead of getting the 0600 of a new one.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(KeyGenerate, ShowPrintsAndWritesNothing) {
  InScratch dir;
  dir.write(".env", "A=1\n");
  std::string first = stdout_of([] { ASSERT_TRUE(key_generate({"--show"})); });
  std::string second = stdout_of([] { ASSERT_TRUE(key_generate({"--show"})); });
  // The key's 51 characters and a line break. Each call makes a different key, and none of them is
  // stored.
  EXPECT_EQ(first.size(), 52u);
  EXPECT_NE(first, second);
  EXPECT_EQ(dir.read(".env"), "A=1\n");
}

TEST(KeyGenerate, AnEnvThatCannotBeReadIsLeftAlone) {
  InScratch dir;
  // A directory in the place of .env makes reading fail. That has to stop the command: treating it
  // as an absent file would mean starting from empty text and losing what was there.
  fs::create_directories(".env");
  auto done = key_generate({});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "cannot read .env: Is a directory");
}

}  // namespace
}  // namespace vevez::app
