// JSON values through the C interface: reading, writing, building and editing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json_api.h"

namespace {

using ::testing::ExitedWithCode;

// The compact text of a value, the C string released.
std::string text_of(void* v) {
  char* s = __vesk_json_stringify(v);
  std::string out(s);
  std::free(s);
  return out;
}

struct Parsed {
  void* value;
  bool ok;
  std::string error;
};

Parsed parse(const std::string& text) {
  int ok = 0;
  char err[128];
  void* v = vesk_json_parse_report(text.data(), text.size(), &ok, err, sizeof err);
  return {v, ok != 0, err};
}

std::string take(char* s) {
  std::string out(s);
  std::free(s);
  return out;
}

// A reference the test holds (every Json answer is one), given back when the
// holder goes: at the end of the full expression for a temporary.
class Held {
 public:
  explicit Held(void* v) : v_(v) {}
  ~Held() { __vesk_json_free(v_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  operator void*() const { return v_; }

 private:
  void* v_;
};

// set and push keep what they are given and leave the caller's reference
// with the caller; they answer the container, held. The `_kept` forms leave
// the value's reference with the test, the others give it back.
void set_kept(void* object, const char* key, void* value) { __vesk_json_free(__vesk_json_set(object, key, value)); }
void push_kept(void* array, void* value) { __vesk_json_free(__vesk_json_push(array, value)); }
void put(void* object, const char* key, void* value) {
  set_kept(object, key, value);
  __vesk_json_free(value);
}
void append(void* array, void* value) {
  push_kept(array, value);
  __vesk_json_free(value);
}

TEST(RuntimeJson, ReadsAndWritesBackInCompactForm) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"false", "false"},
      {"0", "0"},
      {"-0", "-0"},
      {"0.1", "0.1"},
      {"1e300", "1e+300"},
      {"-1.5E-7", "-1.5e-07"},
      {"123456789012345678", "1.2345678901234568e+17"},
      {"9007199254740993", "9007199254740992"},
      {"2.5e-320", "2.5e-320"},  // subnormal, read as it is
      {"1e-400", "0"},           // underflows to zero
      {"0.30000000000000004", "0.30000000000000004"},
      {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\""},
      {"\"\\u00e9\\u20AC\"", "\"\xc3\xa9\xe2\x82\xac\""},
      {"\"\\ud83d\\ude00\"", "\"\xf0\x9f\x98\x80\""},  // a surrogate pair is one code point
      {"\"\\u0001\\u001f\"", "\"\\u0001\\u001f\""},
      {"\"\xe2\x82\xac\"", "\"\xe2\x82\xac\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {" [ 1 , [ 2 , { } ] , \"x\" ] ", "[1,[2,{}],\"x\"]"},
      {"{\"b\":1,\"a\":{\"c\":[true,null]}}", "{\"b\":1,\"a\":{\"c\":[true,null]}}"},
      {"{\"k\":1,\"j\":2,\"k\":3}", "{\"k\":3,\"j\":2}"},  // a repeated key: first place, last value
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.in);
    EXPECT_TRUE(p.ok) << c.in << ": " << p.error;
    EXPECT_EQ(text_of(p.value), c.out) << c.in;
    // The written form reads back to the same form.
    Parsed again = parse(c.out);
    EXPECT_TRUE(again.ok) << c.out;
    EXPECT_EQ(text_of(again.value), c.out);
    __vesk_json_free(p.value);
    __vesk_json_free(again.value);
  }
}

TEST(RuntimeJson, InvalidDocumentsGiveNullAndAReason) {
  struct Case {
    std::string in;
    const char* reason;
  };
  const Case cases[] = {
      {"", "unexpected end of input at byte 0"},
      {"   ", "unexpected end of input"},
      {"[1,]", "unexpected character at byte 3"},
      {"{\"a\":1,}", "expected a string key"},
      {"{\"a\"}", "expected ':'"},
      {"{1:2}", "expected a string key"},
      {"[1 2]", "expected ',' or ']'"},
      {"[1] x", "text after the value at byte 4"},
      {"01", "text after the value"},
      {"1.", "invalid number"},
      {".5", "unexpected character"},
      {"+1", "unexpected character"},
      {"-", "invalid number"},
      {"1e", "invalid number"},
      {"NaN", "unexpected character"},
      {"Infinity", "unexpected character"},
      {"1e400", "number out of range"},
      {"-1e400", "number out of range"},
      {"tru", "unexpected character"},
      {"nul", "unexpected character"},
      {"\"abc", "unterminated string"},
      {"\"a\\", "unterminated string"},
      {"\"\\x\"", "invalid escape"},
      {"\"\\u12\"", "invalid \\u escape"},
      {"\"\\ud800\"", "lone high surrogate"},
      {"\"\\ud800\\u0041\"", "lone high surrogate"},
      {"\"\\udc00\"", "lone low surrogate"},
      {"\"a\tb\"", "control character"},
      {std::string("\"a\0b\"", 5), "control character"},
      {"\"\xc0\x80\"", "invalid UTF-8"},      // overlong
      {"\"\xed\xa0\x80\"", "invalid UTF-8"},  // a surrogate written in UTF-8
      {"\"\xf5\x80\x80\x80\"", "invalid UTF-8"},
      {"\"\xe2\x82\"", "invalid UTF-8"},  // cut short
      {"'a'", "unexpected character"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.in);
    EXPECT_FALSE(p.ok) << c.in;
    EXPECT_EQ(p.value, nullptr) << c.in;
    EXPECT_NE(p.error.find(c.reason), std::string::npos) << c.in << " gave: " << p.error;
  }
  // The program's entry reads the same: a null value it can test.
  EXPECT_EQ(__vesk_json_parse("[1,"), nullptr);
  EXPECT_EQ(__vesk_json_kind(__vesk_json_parse("{bad")), 0);
  EXPECT_EQ(__vesk_json_parse(nullptr), nullptr);
}

TEST(RuntimeJson, NestingIsBoundedWithAClearError) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  Parsed deepest = parse(nested(512));
  EXPECT_TRUE(deepest.ok) << deepest.error;
  EXPECT_EQ(text_of(deepest.value), nested(512));
  __vesk_json_free(deepest.value);

  Parsed too_deep = parse(nested(513));
  EXPECT_FALSE(too_deep.ok);
  EXPECT_EQ(too_deep.error, "nesting deeper than 512 levels at byte 512");
  // Far deeper than any stack would take: refused, not a crash.
  Parsed hostile = parse(std::string(1000000, '[') + "{\"a\":" + std::string(1000000, '{'));
  EXPECT_FALSE(hostile.ok);
  EXPECT_NE(hostile.error.find("nesting deeper than 512 levels"), std::string::npos);
}

TEST(RuntimeJson, BuildsObjectsInInsertionOrderAndReadsThemBack) {
  void* o = __vesk_json_object();
  put(o, "name", __vesk_json_str("Ann \"A\""));
  put(o, "age", __vesk_json_num(41));
  put(o, "admin", __vesk_json_bool(1));
  set_kept(o, "none", nullptr);
  void* tags = __vesk_json_array();
  append(tags, __vesk_json_str("x"));
  append(tags, __vesk_json_num(-0.0));
  set_kept(o, "tags", tags);
  void* old_age = __vesk_json_get(o, "age");
  put(o, "age", __vesk_json_num(42));  // replaced in place; the held old value lives on
  EXPECT_EQ(text_of(old_age), "41");
  __vesk_json_free(old_age);
  EXPECT_EQ(text_of(o), "{\"name\":\"Ann \\\"A\\\"\",\"age\":42,\"admin\":true,\"none\":null,\"tags\":[\"x\",-0]}");

  EXPECT_EQ(__vesk_json_len(o), 5);
  EXPECT_EQ(__vesk_json_kind(o), 5);
  EXPECT_EQ(take(__vesk_json_key_at(o, 1)), "age");
  EXPECT_EQ(take(__vesk_json_key_at(o, 5)), "");
  EXPECT_EQ(take(__vesk_json_key_at(tags, 0)), "");
  EXPECT_EQ(__vesk_json_number(Held(__vesk_json_at(o, 1))), 42);
  EXPECT_EQ(take(__vesk_json_text(Held(__vesk_json_get(o, "name")))), "Ann \"A\"");
  EXPECT_EQ(take(__vesk_json_text(Held(__vesk_json_get(o, "tags")))), "[\"x\",-0]");
  EXPECT_EQ(take(__vesk_json_text(Held(__vesk_json_get(o, "missing")))), "null");
  EXPECT_EQ(__vesk_json_get(o, "none"), nullptr);
  EXPECT_EQ(__vesk_json_get(tags, "x"), nullptr);
  EXPECT_EQ(__vesk_json_at(tags, 2), nullptr);
  EXPECT_EQ(__vesk_json_at(tags, -1), nullptr);

  struct Kind {
    void* v;
    int64_t kind;
    int64_t truth;
    double number;
    int64_t len;
  };
  Held admin(__vesk_json_get(o, "admin"));
  Held age(__vesk_json_get(o, "age"));
  Held zero(__vesk_json_at(tags, 1));
  Held name(__vesk_json_get(o, "name"));
  const Kind kinds[] = {
      {nullptr, 0, 0, 0, 0}, {admin, 1, 1, 1, 0}, {age, 2, 1, 42, 0}, {zero, 2, 0, 0, 0},
      {name, 3, 1, 0, 7},    {tags, 4, 1, 0, 2},  {o, 5, 1, 0, 5},
  };
  for (const Kind& k : kinds) {
    EXPECT_EQ(__vesk_json_kind(k.v), k.kind);
    EXPECT_EQ(__vesk_json_truth(k.v), k.truth) << k.kind;
    EXPECT_EQ(__vesk_json_number(k.v), k.number) << k.kind;
    EXPECT_EQ(__vesk_json_len(k.v), k.len) << k.kind;
  }
  __vesk_json_free(tags);
  __vesk_json_free(o);
}

TEST(RuntimeJson, ValuesStayTreesWhenAttachedTwiceOrIntoThemselves) {
  void* a = __vesk_json_object();
  void* b = __vesk_json_object();
  void* shared = __vesk_json_array();
  append(shared, __vesk_json_num(1));
  set_kept(a, "s", shared);
  set_kept(b, "s", shared);  // already in a: b gets a copy
  append(shared, __vesk_json_num(2));
  EXPECT_EQ(text_of(a), "{\"s\":[1,2]}");
  EXPECT_EQ(text_of(b), "{\"s\":[1]}");

  set_kept(a, "self", a);  // a copy of a as it was
  EXPECT_EQ(text_of(a), "{\"s\":[1,2],\"self\":{\"s\":[1,2]}}");
  Held inner(__vesk_json_get(a, "self"));
  push_kept(Held(__vesk_json_get(inner, "s")), a);  // an ancestor: copied too
  EXPECT_EQ(text_of(a), "{\"s\":[1,2],\"self\":{\"s\":[1,2,{\"s\":[1,2],\"self\":{\"s\":[1,2]}}]}}");

  // A held handle outlives the replacement of its key.
  void* old = __vesk_json_get(a, "s");
  put(a, "s", __vesk_json_num(3));
  EXPECT_EQ(text_of(old), "[1,2]");
  EXPECT_EQ(old, shared);
  __vesk_json_free(old);
  __vesk_json_free(shared);
  // Releasing a handle read from a container leaves the container's node.
  __vesk_json_free(__vesk_json_get(b, "s"));
  EXPECT_EQ(text_of(b), "{\"s\":[1]}");
  __vesk_json_free(a);
  __vesk_json_free(b);
}

TEST(RuntimeJson, HeldChildrenOutliveTheirContainers) {
  Parsed p = parse("{\"a\":{\"b\":[1,{\"c\":\"x\"}]},\"d\":[true]}");
  ASSERT_TRUE(p.ok) << p.error;
  void* a = __vesk_json_get(p.value, "a");
  Held b(__vesk_json_get(a, "b"));
  void* c = __vesk_json_at(b, 1);
  void* last = __vesk_json_at(p.value, 1);  // an object's value by position
  __vesk_json_free(p.value);
  EXPECT_EQ(text_of(a), "{\"b\":[1,{\"c\":\"x\"}]}");
  EXPECT_EQ(text_of(last), "[true]");
  __vesk_json_free(a);
  // Released from the top down, every node held below stays whole.
  EXPECT_EQ(text_of(b), "[1,{\"c\":\"x\"}]");
  EXPECT_EQ(text_of(c), "{\"c\":\"x\"}");

  // A detached child is a root again: the next container links it in as it
  // is, and edits through either handle are seen by both.
  void* other = __vesk_json_array();
  push_kept(other, last);
  append(last, __vesk_json_num(2));
  EXPECT_EQ(text_of(other), "[[true,2]]");
  __vesk_json_free(last);
  EXPECT_EQ(text_of(other), "[[true,2]]");

  // A replaced value nobody holds goes with its link.
  put(c, "c", __vesk_json_str("y"));
  EXPECT_EQ(text_of(b), "[1,{\"c\":\"y\"}]");
  __vesk_json_free(c);

  // A second holder of a root: the node lives until both have given it back.
  void* second = __vesk_json_retain(other);
  EXPECT_EQ(second, other);
  __vesk_json_free(other);
  EXPECT_EQ(text_of(second), "[[true,2]]");
  __vesk_json_free(second);
  EXPECT_EQ(__vesk_json_retain(nullptr), nullptr);
}

// An enum record with a Json payload holds a reference of its own, and so
// does each copy: the maker's handle, the record and the copy are given back
// in any order, and the node goes with the last of them.
TEST(RuntimeJson, EnumRecordsHoldTheirJsonPayload) {
  void* doc = __vesk_json_array();
  void* rec = __vesk_enum_json(3, doc);
  EXPECT_EQ(__vesk_enum_data_p(rec), doc);
  __vesk_json_free(doc);
  void* copy = __vesk_enum_dup(rec);
  __vesk_enum_free(rec);
  EXPECT_EQ(text_of(__vesk_enum_data_p(copy)), "[]");
  __vesk_enum_free(copy);
  __vesk_enum_free(__vesk_enum_json(1, nullptr));
}

// So do Result records: the handle they were made from, the record, its
// copy and each unwrap give back their own reference.
TEST(RuntimeJson, ResultRecordsHoldTheirJsonPayload) {
  void* retain = reinterpret_cast<void*>(&__vesk_json_retain);
  void* release = reinterpret_cast<void*>(&__vesk_json_free);
  constexpr int32_t kJsonPayload = 7;
  void* doc = __vesk_json_array();
  void* rec = __vesk_ok_owned(doc, kJsonPayload, 0, retain, release, nullptr, nullptr);
  __vesk_json_free(doc);
  void* copy = __vesk_result_dup(rec);
  __vesk_result_free(rec);
  void* out = __vesk_unwrap_owned(copy);
  __vesk_result_free(copy);
  EXPECT_EQ(text_of(out), "[]");
  __vesk_json_free(out);
  void* none = __vesk_ok_owned(nullptr, kJsonPayload, 0, retain, release, nullptr, nullptr);
  EXPECT_EQ(__vesk_unwrap_owned(none), nullptr);
  __vesk_result_free(none);
}

TEST(RuntimeJson, LargeObjectsFindEveryKey) {
  std::string doc = "{";
  for (int i = 0; i < 2000; i++) doc += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  doc += ",\"k7\":-7}";
  Parsed p = parse(doc);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(__vesk_json_len(p.value), 2000);
  for (int i = 0; i < 2000; i++) {
    double want = i == 7 ? -7 : i;
    ASSERT_EQ(__vesk_json_number(Held(__vesk_json_get(p.value, ("k" + std::to_string(i)).c_str()))), want) << i;
  }
  for (int i = 2000; i < 2100; i++) put(p.value, ("k" + std::to_string(i)).c_str(), __vesk_json_num(i));
  EXPECT_EQ(__vesk_json_number(Held(__vesk_json_get(p.value, "k2099"))), 2099);
  EXPECT_EQ(take(__vesk_json_key_at(p.value, 2099)), "k2099");
  EXPECT_EQ(__vesk_json_get(p.value, "k2100"), nullptr);
  __vesk_json_free(p.value);
}

TEST(RuntimeJson, WriterEscapesWhatJsonCannotHoldAsItIs) {
  void* s = __vesk_json_str("tab\there\x01 bad\xff ok\xc3\xa9");
  EXPECT_EQ(text_of(s), "\"tab\\there\\u0001 bad\\ufffd ok\xc3\xa9\"");
  __vesk_json_free(s);
  void* a = __vesk_json_array();
  append(a, __vesk_json_num(1.0 / 3.0));
  append(a, __vesk_json_num(1e21));
  append(a, __vesk_json_num(5e-324));
  append(a, __vesk_json_num(HUGE_VAL));  // no JSON form: null
  append(a, __vesk_json_num(std::nan("")));
  EXPECT_EQ(text_of(a), "[0.3333333333333333,1e+21,5e-324,null,null]");
  __vesk_json_free(a);
  EXPECT_EQ(__vesk_json_str(nullptr), nullptr);
  EXPECT_EQ(text_of(nullptr), "null");
}

TEST(RuntimeJson, EditingTheWrongKindEndsTheProgram) {
  EXPECT_EXIT(__vesk_json_set(__vesk_json_array(), "k", nullptr), ExitedWithCode(1),
              "vesk: json set of \"k\" on a value that is array, not an object");
  EXPECT_EXIT(__vesk_json_push(nullptr, __vesk_json_num(1)), ExitedWithCode(1),
              "vesk: json push on a value that is null, not an array");
  // Building past the reader's bound would make a tree no walk could take.
  EXPECT_EXIT(
      {
        void* root = __vesk_json_array();
        void* at = root;
        for (int i = 0; i < 600; i++) {
          void* next = __vesk_json_array();
          __vesk_json_push(at, next);
          at = next;
        }
      },
      ExitedWithCode(1), "vesk: json push: nesting deeper than 512 levels");
}

}  // namespace
