/*
 * Pins down the types the checker gives to builtin functions and to the members of builtin types.
 * The function table is walked in its own order and each signature is turned into text by
 * signature, so a changed order, parameter, result or required count shows up as a plain string
 * difference. Members are asked for by name and argument count, and shown turns the optional
 * answer into text, with "none" for no such member.
 */
#include <gtest/gtest.h>

#include "semantic/check_internal.h"

namespace vevez {
namespace {

// Joins the displayed parameter types and the result into one line, such as "(string, int, int):
// string" for substring.
std::string signature(const FunSig& sig) {
  std::string out = "(";
  for (size_t i = 0; i < sig.params.size(); ++i) {
    if (i > 0) out += ", ";
    out += sig.params[i].display();
  }
  out += "): " + sig.ret.display();
  // The count is added only when some arguments may be left out. So format ends in "required 1",
  // as only its first parameter is needed, and channel in "required 0", while a function that
  // needs all its arguments gets no suffix.
  if (sig.required != kAllRequired) out += " required " + std::to_string(sig.required);
  return out;
}

// The table lists name and signature pairs in the order the builtins are registered. Adding,
// removing or moving a builtin means changing the same row here.
TEST(Builtins, SignaturesInRegistrationOrder) {
  const char* expected[][2] = {
      {"print", "(<unknown>): void"},
      {"println", "(<unknown>): void"},
      {"channel", "(<unknown>): Channel<<unknown>> required 0"},
      {"assert", "(<unknown>): void"},
      {"assert_eq", "(<unknown>, <unknown>): void"},
      {"assert_ne", "(<unknown>, <unknown>): void"},
      {"input", "(): string"},
      {"len", "(<unknown>): long"},
      {"push", "(<unknown>, <unknown>): <unknown>"},
      {"pop", "(<unknown>): <unknown>"},
      {"contains", "(string, string): bool"},
      {"starts_with", "(string, string): bool"},
      {"ends_with", "(string, string): bool"},
      {"index_of", "(string, string): long"},
      {"trim", "(string): string"},
      {"substring", "(string, int, int): string"},
      {"split", "(string, string): string[]"},
      {"Ok", "(<unknown>): Result<<unknown>, <unknown>>"},
      {"Err", "(<unknown>): Result<<unknown>, <unknown>>"},
      {"json_parse", "(string): Json"},
      {"json_stringify", "(Json): string"},
      {"json_object", "(): Json"},
      {"json_array", "(): Json"},
      {"json_str", "(string): Json"},
      {"json_num", "(double): Json"},
      {"json_bool", "(bool): Json"},
      {"platform", "(): string"},
      {"free_ptr", "(ptr<void>): void"},
      {"run", "(string): Process"},
      {"exec", "(string[]): Process"},
      {"format", "(string, <unknown>, <unknown>, <unknown>, <unknown>): string required 1"},
      {"to_str", "(<unknown>): string"},
      {"now_ms", "(): long"},
      {"mono_ms", "(): long"},
      {"sleep_ms", "(long): void"},
      {"arg_count", "(): long"},
      {"arg", "(long): string"},
      {"env", "(string): string"},
      {"exit", "(long): void"},
      {"seed", "(long): void"},
      {"seed_time", "(): void"},
      {"rand", "(): long"},
      {"rand_range", "(long, long): long"},
      {"sort", "(<unknown>): <unknown>"},
      {"read_file", "(string): string"},
      {"write_file", "(string, string): bool"},
      {"append_file", "(string, string): bool"},
      {"file_exists", "(string): bool"},
  };
  const OrderedMap<FunSig>& builtins = builtin_functions();
  // This has to stop the test on a mismatch, because the loop below indexes expected by position
  // and would run past its end if the map had more entries.
  ASSERT_EQ(builtins.size(), std::size(expected));
  size_t i = 0;
  for (const auto& [name, sig] : builtins) {
    EXPECT_EQ(name, expected[i][0]);
    // The name is stored twice, as the map's key and inside the signature, and the two must agree.
    EXPECT_EQ(sig.name, name);
    EXPECT_EQ(signature(sig), expected[i][1]) << name;
    // Builtins carry no type parameters; one that takes values of several types shows `<unknown>`
    // in its signature instead.
    EXPECT_TRUE(sig.type_params.empty());
    EXPECT_FALSE(sig.is_async);
    ++i;
  }
}

// Turning a missing type into a word lets found and absent members be compared in the same way.
std::string shown(const std::optional<Type>& t) { return t ? t->display() : "none"; }

// The number is the count of arguments at the call. A known name with another count is not found,
// so split with 0 gives none although split with 1 gives string[]. Names are case sensitive, as
// "Len" shows.
TEST(Builtins, StringMembers) {
  EXPECT_EQ(shown(string_member("len", 0)), "long");
  EXPECT_EQ(shown(string_member("length", 0)), "long");
  EXPECT_EQ(shown(string_member("trim", 0)), "string");
  EXPECT_EQ(shown(string_member("split", 1)), "string[]");
  EXPECT_EQ(shown(string_member("concat", 1)), "string");
  EXPECT_EQ(shown(string_member("index_of", 1)), "long");
  EXPECT_EQ(shown(string_member("contains", 1)), "bool");
  EXPECT_EQ(shown(string_member("starts_with", 1)), "bool");
  EXPECT_EQ(shown(string_member("ends_with", 1)), "bool");
  EXPECT_EQ(shown(string_member("substring", 2)), "string");
  EXPECT_EQ(shown(string_member("size", 0)), "none");
  EXPECT_EQ(shown(string_member("split", 0)), "none");
  EXPECT_EQ(shown(string_member("Len", 0)), "none");
}

TEST(Builtins, MapMembers) {
  // Key and value types differ on purpose: keys gives string[] and values int[], so a mix-up of
  // the two would be seen.
  const Type k = Type::String, v = Type::Int;
  EXPECT_EQ(shown(map_member("get", 1, k, v)), "int");
  EXPECT_EQ(shown(map_member("keys", 0, k, v)), "string[]");
  EXPECT_EQ(shown(map_member("values", 0, k, v)), "int[]");
  EXPECT_EQ(shown(map_member("has", 1, k, v)), "bool");
  EXPECT_EQ(shown(map_member("delete", 1, k, v)), "void");
  EXPECT_EQ(shown(map_member("set", 2, k, v)), "void");
  EXPECT_EQ(shown(map_member("len", 0, k, v)), "long");
  EXPECT_EQ(shown(map_member("length", 0, k, v)), "long");
  EXPECT_EQ(shown(map_member("get", 0, k, v)), "none");
}

// Json members have fixed types, with at and get giving Json again so that lookups can be chained,
// while those of arrays follow the element type passed as the last argument.
TEST(Builtins, JsonArrayAndProcessMembers) {
  EXPECT_EQ(shown(json_member("number", 0)), "double");
  EXPECT_EQ(shown(json_member("key_at", 1)), "string");
  EXPECT_EQ(shown(json_member("len", 0)), "long");
  EXPECT_EQ(shown(json_member("length", 0)), "long");
  EXPECT_EQ(shown(json_member("kind", 0)), "long");
  EXPECT_EQ(shown(json_member("text", 0)), "string");
  EXPECT_EQ(shown(json_member("truth", 0)), "bool");
  EXPECT_EQ(shown(json_member("at", 1)), "Json");
  EXPECT_EQ(shown(json_member("get", 1)), "Json");
  EXPECT_EQ(shown(json_member("set", 2)), "void");
  EXPECT_EQ(shown(json_member("push", 1)), "void");
  EXPECT_EQ(shown(json_member("is_null", 0)), "bool");
  EXPECT_EQ(shown(json_member("keys", 0)), "none");

  // On an int array push gives the array type back and pop gives the element type.
  EXPECT_EQ(shown(array_member("push", 1, Type::Int)), "int[]");
  EXPECT_EQ(shown(array_member("pop", 0, Type::Int)), "int");
  EXPECT_EQ(shown(array_member("pop", 1, Type::Int)), "none");
  EXPECT_EQ(shown(array_member("len", 0, Type::Int)), "long");
  EXPECT_EQ(shown(array_member("length", 0, Type::Int)), "long");

  EXPECT_EQ(shown(process_member("code", 0)), "long");
  EXPECT_EQ(shown(process_member("ok", 0)), "bool");
  EXPECT_EQ(shown(process_member("out", 0)), "string");
  EXPECT_EQ(shown(process_member("err", 0)), "string");
  // The process members are found with no arguments; code with 1 is not found.
  EXPECT_EQ(shown(process_member("code", 1)), "none");
}

}  // namespace
}  // namespace vevez
