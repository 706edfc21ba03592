// std:vdo's connection on SQLite: bound values of every kind round trip
// unchanged, statements that do not fit their values are refused, names are
// quoted or refused, and the error is the last operation's.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
// Exercises the database connection on a temporary SQLite file, apart from the tests of failed
// connections. The interface works on one current connection: connect, execute a statement with
// bound values, read cells through the result handle, free it, close. The tests build the value
// array in the memory layout the runtime reads, a count followed by pointers to tagged records.
// Failures are reported by a zero answer with the reason in a shared error text that the next
// success clears.
int32_t __vesk_vdo_connect(const char* driver, const char* database, const char* host, const char* port,
                           const char* user, const char* password);
int32_t __vesk_vdo_current(void);
char* __vesk_vdo_driver(void);
char* __vesk_vdo_error(void);
void __vesk_vdo_fail(const char* text);
void __vesk_vdo_close(void);
// Answers 0 on failure, otherwise a handle that has to be given to __vesk_vdo_result_free. The
// parameters point at the first element, with the count in the 8 bytes before it.
int64_t __vesk_vdo_execute(const char* sql, const void* params);
int64_t __vesk_vdo_affected(void);
int64_t __vesk_vdo_last_id(void);
int64_t __vesk_vdo_result_rows(int64_t result);
int32_t __vesk_vdo_result_ncols(int64_t result);
char* __vesk_vdo_result_columns(int64_t result, int32_t col);
// These tags are numbered differently from those of bound values: 0 is null, 1 integer, 2 real, 3
// text and 4 bytes.
int32_t __vesk_vdo_cell_tag(int64_t result, int64_t row, int32_t col);
int64_t __vesk_vdo_cell_i64(int64_t result, int64_t row, int32_t col);
double __vesk_vdo_cell_f64(int64_t result, int64_t row, int32_t col);
char* __vesk_vdo_cell_str(int64_t result, int64_t row, int32_t col);
// Points at the first byte; the length is an int64 in the 8 bytes before it.
uint8_t* __vesk_vdo_cell_bytes(int64_t result, int64_t row, int32_t col);
void __vesk_vdo_result_free(int64_t result);
char* __vesk_vdo_quote_ident(const char* name);
}

namespace {

// The program's any-value record and `any[]`: pointers to records after a
// count, a null pointer for null.
struct AnyRecord {
  // Selects the field that holds the value: 3 for i, 4 for d, 5 for s and 6 for b.
  int32_t tag;
  int64_t i;
  double d;
  char* s;
  uint8_t* b;
};

// Owns the texts, bytes and records that the array points to, so it has to outlive the calls that
// use the array. Adding a value after data() can move them, so data() has to be called again.
class Params {
 public:
  Params& null() { return add(AnyRecord{}, true); }
  Params& integer(int64_t v) { return add(AnyRecord{3, v, 0, nullptr, nullptr}); }
  Params& real(double v) { return add(AnyRecord{4, 0, v, nullptr, nullptr}); }
  Params& text(const std::string& v) {
    // The record gets no pointer yet: a later text can make the vector grow and move this one.
    // data() fills it in.
    texts_.push_back(v);
    return add(AnyRecord{5, 0, 0, nullptr, nullptr});
  }
  Params& bytes(const std::vector<uint8_t>& v) {
    // The bytes are stored after an 8-byte count, so {0, 255, 7} takes 11 bytes.
    blobs_.emplace_back(8 + v.size());
    int64_t n = static_cast<int64_t>(v.size());
    std::memcpy(blobs_.back().data(), &n, 8);
    // An empty vector may have a null data pointer, which must not be passed to memcpy.
    if (!v.empty()) std::memcpy(blobs_.back().data() + 8, v.data(), v.size());
    return add(AnyRecord{6, 0, 0, nullptr, nullptr});
  }
  // The array as generated code passes it (pointers fixed up now that every
  // element is in place).
  const void* data() {
    // Texts and byte blocks have their own counters because they lie in separate vectors: the
    // second text record takes the second text, whatever was added in between.
    size_t t = 0, b = 0;
    // One slot more than there are values, since the first holds the count.
    block_.assign(records_.size() + 1, nullptr);
    auto count = static_cast<int64_t>(records_.size());
    std::memcpy(&block_[0], &count, 8);
    for (size_t k = 0; k < records_.size(); ++k) {
      AnyRecord& r = records_[k];
      if (r.tag == 5) r.s = texts_[t++].data();
      if (r.tag == 6) r.b = blobs_[b++].data() + 8;
      block_[k + 1] = nulls_[k] ? nullptr : &r;
    }
    // The array begins at its first element; the count sits just before it.
    return &block_[1];
  }

 private:
  Params& add(AnyRecord r, bool is_null = false) {
    records_.push_back(r);
    nulls_.push_back(is_null);
    return *this;
  }
  std::vector<AnyRecord> records_;
  std::vector<bool> nulls_;
  std::vector<std::string> texts_;
  std::vector<std::vector<uint8_t>> blobs_;
  std::vector<void*> block_;
};

const void* no_params() {
  // Static, because the returned pointer leads into this object and has to stay valid after the
  // function returns.
  static Params none;
  return none.data();
}

class RuntimeVdo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("vdo_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "app.db").string();
    if (__vesk_vdo_connect("sqlite", file_.c_str(), "", "", "", "") == 0) {
      GTEST_SKIP() << "libsqlite3-0 is not installed: " << __vesk_vdo_error();
    }
  }
  void TearDown() override {
    // The connection is closed before its database file is removed.
    __vesk_vdo_close();
    std::filesystem::remove_all(dir_);
  }
  // For statements whose rows do not matter: it frees the result and tells only whether the
  // statement succeeded.
  bool run(const char* sql, const void* params = no_params()) {
    int64_t r = __vesk_vdo_execute(sql, params);
    if (r != 0) __vesk_vdo_result_free(r);
    return r != 0;
  }
  std::filesystem::path dir_;
  std::string file_;
};

TEST_F(RuntimeVdo, BoundValuesRoundTrip) {
  EXPECT_STREQ(__vesk_vdo_driver(), "sqlite");
  ASSERT_TRUE(run("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT, n INTEGER, d REAL, b BLOB, z TEXT)"));
  // Quotes, a semicolon and an interpolation never reach the SQL text.
  const std::string hostile = "it's \"x\"; DROP TABLE t; -- ${name} \\";
  Params p;
  // The values follow the order of the question marks. The integer is one beyond 2^53 in size,
  // which a double cannot hold, so a detour through floating point would change it.
  p.text(hostile).integer(-9007199254740993).real(2.5).bytes({0, 255, 7}).null();
  ASSERT_TRUE(run("INSERT INTO t (s, n, d, b, z) VALUES (?, ?, ?, ?, ?)", p.data())) << __vesk_vdo_error();
  EXPECT_EQ(__vesk_vdo_affected(), 1);
  EXPECT_EQ(__vesk_vdo_last_id(), 1);
  EXPECT_STREQ(__vesk_vdo_error(), "");

  int64_t r = __vesk_vdo_execute("SELECT id, s, n, d, b, z FROM t", no_params());
  ASSERT_NE(r, 0) << __vesk_vdo_error();
  ASSERT_EQ(__vesk_vdo_result_rows(r), 1);
  ASSERT_EQ(__vesk_vdo_result_ncols(r), 6);
  EXPECT_STREQ(__vesk_vdo_result_columns(r, 1), "s");
  EXPECT_EQ(__vesk_vdo_cell_tag(r, 0, 0), 1);
  EXPECT_EQ(__vesk_vdo_cell_tag(r, 0, 1), 3);
  EXPECT_EQ(__vesk_vdo_cell_str(r, 0, 1), hostile);
  EXPECT_EQ(__vesk_vdo_cell_i64(r, 0, 2), -9007199254740993);
  EXPECT_EQ(__vesk_vdo_cell_tag(r, 0, 3), 2);
  EXPECT_DOUBLE_EQ(__vesk_vdo_cell_f64(r, 0, 3), 2.5);
  EXPECT_EQ(__vesk_vdo_cell_tag(r, 0, 4), 4);
  const uint8_t* b = __vesk_vdo_cell_bytes(r, 0, 4);
  int64_t n = 0;
  // Reads the length from in front of the bytes. memcpy avoids any demand on alignment.
  std::memcpy(&n, b - 8, 8);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 255);
  EXPECT_EQ(__vesk_vdo_cell_tag(r, 0, 5), 0);
  __vesk_vdo_result_free(r);
  int64_t one = __vesk_vdo_execute("SELECT 1", no_params());
  // The result has one row, so row 5 ends the process; this happens in a child, and the handle is
  // still freed here.
  EXPECT_EXIT(__vesk_vdo_cell_tag(one, 5, 0), ::testing::ExitedWithCode(1), "outside the result");
  __vesk_vdo_result_free(one);
}

TEST_F(RuntimeVdo, RefusedStatementsAndTheLastError) {
  ASSERT_TRUE(run("CREATE TABLE t (s TEXT NOT NULL)"));
  // Both objects live through the whole loop because the cases keep only pointers into them.
  Params one;
  one.text("a");
  Params two;
  two.text("a").text("b");
  struct Case {
    const char* sql;
    const void* params;
    const char* error;
  };
  // Too few and too many values are both refused, and so is a second statement in the same text.
  // The NULL and SELEC rows fail with SQLite's own messages, so only a part of the error is
  // compared.
  for (const Case& c : std::vector<Case>{
           {"INSERT INTO t (s) VALUES (?)", no_params(), "1 placeholders and was given 0 values"},
           {"INSERT INTO t (s) VALUES (?)", two.data(), "1 placeholders and was given 2 values"},
           {"INSERT INTO t (s) VALUES (?); DROP TABLE t", one.data(), "one statement at a time"},
           {"INSERT INTO t (s) VALUES (NULL)", no_params(), "NOT NULL constraint failed"},
           {"SELEC 1", no_params(), "syntax error"},
           {"", no_params(), "an empty statement"},
       }) {
    EXPECT_EQ(__vesk_vdo_execute(c.sql, c.params), 0) << c.sql;
    EXPECT_NE(std::string(__vesk_vdo_error()).find(c.error), std::string::npos) << c.sql << ": " << __vesk_vdo_error();
    // A success clears it.
    EXPECT_TRUE(run("SELECT 1"));
    EXPECT_STREQ(__vesk_vdo_error(), "");
  }
  // The table still exists, so the DROP behind the semicolon was not carried out.
  EXPECT_TRUE(run("SELECT * FROM t"));
  // Code above the connection can place its own text in the same error.
  __vesk_vdo_fail("the library's own");
  EXPECT_STREQ(__vesk_vdo_error(), "the library's own");
}

TEST_F(RuntimeVdo, IdentifiersAreQuotedOrRefused) {
  EXPECT_STREQ(__vesk_vdo_quote_ident("users"), "\"users\"");
  EXPECT_STREQ(__vesk_vdo_quote_ident("_a1"), "\"_a1\"");
  EXPECT_STREQ(__vesk_vdo_quote_ident(std::string(63, 'a').c_str()), ("\"" + std::string(63, 'a') + "\"").c_str());
  // Refused are an empty name, a leading digit, a quote, a blank, punctuation, letters outside
  // ASCII and a length of 64, one more than the longest name accepted above.
  for (const std::string& bad :
       std::vector<std::string>{"", "1a", "a\"b", "a b", "users; DROP TABLE x", "na\xc3\xafve", std::string(64, 'a')}) {
    EXPECT_STREQ(__vesk_vdo_quote_ident(bad.c_str()), "") << bad;
    EXPECT_NE(std::string(__vesk_vdo_error()).find("not a table or column name"), std::string::npos) << bad;
  }
}

TEST(RuntimeVdoConnect, FailuresLeaveNoConnection) {
  EXPECT_EQ(__vesk_vdo_connect("oracle", "", "", "", "", "secret"), 0);
  EXPECT_STREQ(__vesk_vdo_error(), "unknown DB_CONNECTION \"oracle\" (sqlite, pgsql or mysql)");
  EXPECT_EQ(__vesk_vdo_current(), 0);
  // Without a connection a statement fails with 0 like any other refused one.
  EXPECT_EQ(__vesk_vdo_execute("SELECT 1", no_params()), 0);
  // SQLite can create a missing file but not its directory, so opening fails, and the error names
  // the path.
  EXPECT_EQ(__vesk_vdo_connect("sqlite", "/nonexistent-dir/x/app.db", "", "", "", ""), 0);
  EXPECT_NE(std::string(__vesk_vdo_error()).find("/nonexistent-dir/x/app.db"), std::string::npos) << __vesk_vdo_error();
  // A refused PostgreSQL login: the password is in no error text.
  const char* password = "p w'd;\"x";
  // The password holds a blank, quotes and a semicolon, characters that could break a connection
  // text apart. The checks run only if the login fails, which is expected since nothing usually
  // listens on port 1.
  if (__vesk_vdo_connect("pgsql", "nodb", "127.0.0.1", "1", "nobody", password) == 0) {
    EXPECT_EQ(std::string(__vesk_vdo_error()).find(password), std::string::npos) << __vesk_vdo_error();
    EXPECT_STRNE(__vesk_vdo_error(), "");
  }
  EXPECT_EQ(__vesk_vdo_current(), 0);
}

}  // namespace
