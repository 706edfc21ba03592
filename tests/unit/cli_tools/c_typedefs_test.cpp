/*
 * Drives the typedef reader and the expansion built on it. read_c_typedefs turns preprocessed C
 * text into a map from name to written type, expand_c_typedefs rewrites a type through that map,
 * and map_c_type then gives a vesk type or an error. The last test hands the same map to
 * read_prototype_listing, so typedefs have to resolve inside whole prototypes as well.
 */
#include "cli/tools/c_typedefs.h"

#include <gtest/gtest.h>

#include "cli/tools/cimport.h"

namespace vevez {
namespace {

// The shapes a real header's preprocessed text holds: chains, pointer
// typedefs, struct and enum bodies, function pointers, attributes, several
// declarators, and a function definition whose body must not be read.
constexpr std::string_view kHeader = R"(
typedef long unsigned int size_t;
typedef unsigned char Byte;
typedef unsigned int uInt;
typedef unsigned long uLong;
typedef Byte Bytef;
typedef void const *voidpc;
typedef void *voidpf;
typedef voidpf (*alloc_func) (voidpf opaque, uInt items, uInt size);
struct internal_state;
typedef struct z_stream_s {
    const Bytef *next_in;
    uInt avail_in;
    alloc_func zalloc;
} z_stream;
typedef z_stream *z_streamp;
typedef struct { int x; } anon_t, *anon_p;
typedef enum { RED, GREEN = 4 } color_t;
typedef unsigned char __uint8_t;
typedef __uint8_t uint8_t;
__extension__ typedef signed long long int __int64_t __attribute__ ((__aligned__ (8)));
static inline int twice (int x) { typedef char not_at_file_scope; return x * 2; }
typedef int handler_t (int);
typedef char name_t[16];
typedef struct node node;
)";

TEST(CTypedefs, ReadsEveryFileScopeShape) {
  const CTypedefs t = read_c_typedefs(kHeader);
  struct Row {
    const char* name;
    const char* type;
  };
  // The map holds what each typedef says, one level deep: `z_streamp` stays `z_stream *` and is
  // not followed to `struct z_stream_s *`. Spacing is part of the expected text. A struct without
  // a tag gets a made-up one, so that the pointer declared beside it has a type to name.
  const Row rows[] = {
      {"size_t", "long unsigned int"},
      {"Bytef", "Byte"},
      {"voidpc", "void const *"},
      {"alloc_func", "voidpf (*)(voidpf opaque , uInt items , uInt size)"},
      {"z_stream", "struct z_stream_s"},
      {"z_streamp", "z_stream *"},
      {"anon_p", "struct __vesk_anonymous_1 *"},
      {"color_t", "int"},
      {"__int64_t", "signed long long int"},
      {"handler_t", "int ( int )"},
      {"name_t", "char [ 16 ]"},
      {"node", "struct node"},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(t.contains(r.name)) << r.name;
    EXPECT_EQ(t.at(r.name), r.type) << r.name;
  }
  EXPECT_FALSE(t.contains("not_at_file_scope"));
  EXPECT_FALSE(t.contains("twice"));
}

TEST(CTypedefs, ExpandsToCWordsAndMapsFaithfully) {
  const CTypedefs t = read_c_typedefs(kHeader);
  struct Row {
    const char* written;
    CPosition where;
    const char* vesk;  // empty: no counterpart
  };
  // Chains are followed to the end: `uint8_t` goes through `__uint8_t` to `unsigned char` and so
  // to `byte`. `const Bytef *` becomes a pointer to unsigned char, which is carried as `long`.
  // `name_t` is `char [ 16 ]`, and an array parameter in C is a pointer, hence `ptr<i8>`.
  const Row rows[] = {
      {"uLong", CPosition::Parameter, "ulong"},        {"uInt", CPosition::Return, "uint"},
      {"const Bytef *", CPosition::Parameter, "long"}, {"uint8_t", CPosition::Return, "byte"},
      {"z_streamp", CPosition::Parameter, "long"},     {"voidpf", CPosition::Return, "ptr<void>"},
      {"color_t", CPosition::Parameter, "int"},        {"__int64_t", CPosition::Parameter, "long"},
      {"z_stream", CPosition::Parameter, ""},  // a struct by value
      {"name_t", CPosition::Parameter, "ptr<i8>"},
  };
  for (const Row& r : rows) {
    auto mapped = map_c_type(expand_c_typedefs(r.written, t), r.where);
    if (*r.vesk == '\0') {
      EXPECT_FALSE(mapped) << r.written;
    } else {
      ASSERT_TRUE(mapped) << r.written << ": " << mapped.error();
      EXPECT_EQ(*mapped, r.vesk) << r.written;
    }
  }
}

TEST(CTypedefs, ConstBeforeAPointerTypedefQualifiesThePointer) {
  const CTypedefs t = read_c_typedefs("typedef char *text_t;");
  // `const text_t` is `char *const`: C may write through it, so it is no
  // vesk string.
  EXPECT_EQ(map_c_type(expand_c_typedefs("const text_t", t), CPosition::Parameter).value(), "ptr<i8>");
  // Written out, the same const applies to the characters, so C only reads through the pointer and
  // the parameter can be a `string`.
  EXPECT_EQ(map_c_type(expand_c_typedefs("const char *", t), CPosition::Parameter).value(), "string");
}

TEST(CTypedefs, TagsAreNotTypedefNamesAndChainsEnd) {
  // `struct node` names the tag even where a typedef shares its name.
  const CTypedefs t = read_c_typedefs("typedef struct node node; typedef a b; typedef b a;");
  // Only the first `node` is replaced. Expanding the one behind `struct` again would give `struct
  // struct node *`.
  EXPECT_EQ(expand_c_typedefs("node *", t), "struct node *");
  // A loop cannot be written in C, but a broken input must still end.
  EXPECT_FALSE(expand_c_typedefs("a", t).empty());
}

TEST(CTypedefs, FunctionPointerTypedefsAreSkippedAsSuch) {
  const CTypedefs t = read_c_typedefs(kHeader);
  // The first two prototypes show no `(*)` themselves; only the expansion of `alloc_func` reveals
  // the function pointer. It sits in a parameter of the first and in the return type of the
  // second, which is why the two reasons differ.
  const CListing listing = read_prototype_listing(
      "/* z.h:1:NC */ extern int inflateInit (z_streamp, alloc_func);\n"
      "/* z.h:2:NC */ extern alloc_func current (void);\n"
      "/* z.h:3:NC */ extern uLong crc32 (uLong, const Bytef *, uInt);\n",
      "", t);
  ASSERT_EQ(listing.functions.size(), 1u);
  EXPECT_EQ(listing.functions[0].name, "crc32");
  EXPECT_EQ(listing.functions[0].params, (std::vector<std::string>{"ulong", "long", "uint"}));
  ASSERT_EQ(listing.skipped.size(), 2u);
  EXPECT_EQ(listing.skipped[0].reason, "function pointer parameter");
  EXPECT_EQ(listing.skipped[1].reason, "function pointer in the signature");
}

}  // namespace
}  // namespace vevez
