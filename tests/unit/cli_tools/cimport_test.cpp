/*
 * Checks the way from C declarations to vesk source. map_c_type translates one type,
 * split_c_params cuts a parameter list, read_prototype_listing sorts a listing into accepted
 * functions and skipped ones with reasons, and cimport_text writes the accepted ones as `export
 * extern fun` lines. The last test passes that text through the lexer, parser and checker, so a
 * mapping that yields bad syntax or an unknown type shows up there.
 */
#include "cli/tools/cimport.h"

#include <gtest/gtest.h>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "semantic/checker.h"
#include "semantic/context.h"

namespace vevez {
namespace {

// One type in one position. The position is part of the input because it can change the answer:
// `const char *` is `string` as a parameter but `ptr<i8>` as a return type.
struct MapCase {
  const char* c;
  CPosition where;
  const char* vesk;  // nullptr: no counterpart
};

constexpr auto P = CPosition::Parameter;
constexpr auto R = CPosition::Return;

// gcc's own spellings ("long unsigned int") and the header spellings alike.
const MapCase kMap[] = {
    {"void", R, "void"},
    {"_Bool", P, "bool"},
    {"bool", P, "bool"},
    {"char", P, "i8"},
    {"signed char", P, "i8"},
    {"int8_t", P, "i8"},
    {"unsigned char", P, "byte"},
    {"uint8_t", P, "byte"},
    {"short int", P, "i16"},
    {"short", P, "i16"},
    {"int16_t", P, "i16"},
    {"short unsigned int", P, "short"},
    {"unsigned short", P, "short"},
    {"uint16_t", P, "short"},
    {"int", P, "int"},
    {"signed", P, "int"},
    {"int32_t", P, "int"},
    {"unsigned int", P, "uint"},
    {"unsigned", P, "uint"},
    {"uint32_t", P, "uint"},
    {"long int", P, "long"},
    {"long long int", P, "long"},
    {"int64_t", P, "long"},
    {"ssize_t", P, "long"},
    {"ptrdiff_t", P, "long"},
    {"long unsigned int", P, "ulong"},
    {"long long unsigned int", R, "ulong"},
    {"unsigned long", P, "ulong"},
    {"size_t", R, "ulong"},
    {"uintptr_t", P, "ulong"},
    {"float", P, "float"},
    {"double", P, "double"},
    {"const volatile int", P, "int"},
    {"int count", P, "int"},
    {"const char *", P, "string"},
    {"char const *", P, "string"},
    {"const char *", R, "ptr<i8>"},
    {"char *", P, "ptr<i8>"},
    {"char *", R, "ptr<i8>"},
    {"char * const", P, "ptr<i8>"},
    {"void *", P, "ptr<void>"},
    {"const void *", R, "ptr<void>"},
    {"int *", P, "ptr<int>"},
    {"double *", P, "ptr<double>"},
    {"int[]", P, "ptr<int>"},
    {"FILE *", P, "long"},
    {"struct sqlite3 *", R, "long"},
    {"unsigned char *", P, "long"},
    {"mystruct_t *", P, "long"},
    {"char **", P, nullptr},
    {"void *const *", P, nullptr},
    {"long double", P, nullptr},
    {"long double", R, nullptr},
    {"struct tm", P, nullptr},
    {"FILE", R, nullptr},
    {"int int", P, nullptr},
    {"unsigned signed int", P, nullptr},
    {"short long", P, nullptr},
    {"char int", P, nullptr},
};

// The vesk names do not line up with the C ones: `short` is the unsigned 16-bit type and `i16` the
// signed one. Pointers to types such as `FILE` or `unsigned char` are carried as `long`, while a
// pointer to a pointer is refused. A trailing name is ignored (`int count`), but a second type
// word that does not combine is an error (`int int`).
TEST(CImport, TypeMapping) {
  for (const auto& c : kMap) {
    auto got = map_c_type(c.c, c.where);
    const char* where = c.where == P ? "parameter" : "return";
    if (c.vesk == nullptr) {
      EXPECT_FALSE(got) << c.c << " (" << where << ") gave " << (got ? *got : "");
    } else if (!got) {
      // Not an ASSERT, so the remaining rows still run; the branch also keeps `*got` below from
      // being read without a value.
      ADD_FAILURE() << c.c << " (" << where << "): " << got.error();
    } else {
      EXPECT_EQ(*got, c.vesk) << c.c << " (" << where << ")";
    }
  }
  // The message opens with the position and quotes the type as written; `long double` also gets
  // its reason in parentheses.
  EXPECT_EQ(map_c_type("long double", R).error(), "return type `long double` (wider than any vesk float)");
  EXPECT_EQ(map_c_type("struct tm", P).error(), "parameter type `struct tm`");
  // No position is given here, and the answer is the one for a parameter: as a return type `const
  // char *` would be `ptr<i8>`.
  EXPECT_EQ(map_c_prototype("const char *"), "string");
  EXPECT_FALSE(map_c_prototype("char **"));
}

TEST(CImport, SplitParams) {
  // Pieces are cut at the comma and not trimmed, so the second keeps its leading space.
  EXPECT_EQ(split_c_params("int, char *"), (std::vector<std::string>{"int", " char *"}));
  // Commas inside parentheses belong to the function pointer: three commas, but only the one at
  // the outer level splits.
  EXPECT_EQ(split_c_params("int (*) (int, int), int a[2][3]"),
            (std::vector<std::string>{"int (*) (int, int)", " int a[2][3]"}));
  // An empty piece between two commas is kept, so later parameters do not move up. A list of
  // nothing but white space has no pieces at all.
  EXPECT_EQ(split_c_params("int, , x"), (std::vector<std::string>{"int", " ", " x"}));
  EXPECT_EQ(split_c_params("  "), std::vector<std::string>{});
}

// One line for each way the reader can decide: plain prototypes, one with a CRLF ending, a
// function declared twice, a leading underscore, a static function, definitions followed by a
// second comment, a variable, and lines that are no listing entries.
constexpr std::string_view kListing =
    "/* compiled from: . */\n"
    "/* /usr/include/stdlib.h:1:NC */ extern int abs (int);\n"
    "/* /usr/include/math.h:2:NC */ extern double pow (double, double);\r\n"
    "/* /usr/include/string.h:3:NC */ extern size_t strlen (const char *);\n"
    "/* /usr/include/stdio.h:4:NC */ extern FILE *fopen (const char *, const char *);\n"
    "/* a.h:5:NC */ extern void qsort (void *, size_t, size_t, int (*) (const void *, const void *));\n"
    "/* a.h:6:NC */ extern char **backtrace_symbols (void *const *, int);\n"
    "/* a.h:7:NC */ extern uint8_t get (void);\n"
    "/* a.h:8:NC */ extern int f (void);\n"
    "/* a.h:9:NC */ extern int f (int);\n"
    "/* a.h:10:NC */ extern int _hidden (int);\n"
    "/* a.h:11:NF */ static int helper (int a); /* (a) int a; */\n"
    "/* a.h:12:NF */ int defined_here (int a); /* (a) int a; */\n"
    "/* a.h:13:NC */ extern int printf (const char *, ...);\n"
    "/* a.h:14:NC */ int x;\n"
    "/* unterminated location int g (int);\n"
    "not a listing line\n";

TEST(CImport, ReadsTheListing) {
  CListing l = read_prototype_listing(kListing, "");
  std::vector<std::string> names;
  for (const auto& f : l.functions) names.push_back(f.name);
  // Sorted by name, not in listing order. `f` appears once although it is declared twice, and
  // `_hidden` is left out without an entry in `skipped`.
  EXPECT_EQ(names, (std::vector<std::string>{"abs", "defined_here", "f", "fopen", "get", "pow", "printf", "strlen"}));
  std::string text = cimport_text("a.h", l);
  EXPECT_NE(text.find("export extern fun abs(int a0) : int\n"), std::string::npos);
  EXPECT_NE(text.find("export extern fun pow(double a0, double a1) : double\n"), std::string::npos);
  EXPECT_NE(text.find("export extern fun strlen(string a0) : ulong\n"), std::string::npos);
  EXPECT_NE(text.find("export extern fun fopen(string a0, string a1) : long\n"), std::string::npos);
  // The first declaration of `f` wins; the later one with an `int` parameter is dropped.
  EXPECT_NE(text.find("export extern fun f() : int\n"), std::string::npos);
  EXPECT_NE(text.find("export extern fun get() : byte\n"), std::string::npos);
  EXPECT_NE(text.find("export extern fun printf(string a0, ...) : int\n"), std::string::npos);
  EXPECT_NE(text.find("export extern fun defined_here(int a0) : int\n"), std::string::npos);

  // Skipped entries keep the listing order. The malformed lines, `_hidden` and the second `f` are
  // not reported here.
  ASSERT_EQ(l.skipped.size(), 4u);
  // The quoted declaration has lost its location comment and the closing semicolon; for `helper`
  // below, the trailing comment goes too.
  EXPECT_EQ(l.skipped[0].declaration,
            "extern void qsort (void *, size_t, size_t, int (*) (const void *, const void *))");
  EXPECT_EQ(l.skipped[0].reason, "function pointer parameter");
  EXPECT_EQ(l.skipped[1].reason, "return type `char **`");
  EXPECT_EQ(l.skipped[2].declaration, "static int helper (int a)");
  EXPECT_EQ(l.skipped[2].reason, "static: not visible outside its own file");
  EXPECT_EQ(l.skipped[3].reason, "not a function declaration");

  // The word occurs only in the location `/usr/include/math.h`, so the filter has to look at the
  // path and not at the prototype. Lines it leaves out do not count as skipped.
  CListing only = read_prototype_listing(kListing, "math");
  ASSERT_EQ(only.functions.size(), 1u);
  EXPECT_EQ(only.functions[0].name, "pow");
  EXPECT_TRUE(only.skipped.empty());
}

// What the import writes is a module the checker accepts as it stands.
TEST(CImport, OutputChecksClean) {
  std::string text = cimport_text("a.h", read_prototype_listing(kListing, ""));
  CListing all;
  for (const auto& m : {"void", "_Bool", "signed char", "unsigned char", "short int", "short unsigned int", "int",
                        "unsigned int", "long int", "long unsigned int", "float", "double", "const char *", "char *",
                        "void *", "int *", "double *", "FILE *"}) {
    // Each type serves as the return type and as the first parameter. The current size numbers the
    // function, giving `f_0`, `f_1` and so on, so no two share a name.
    all.functions.push_back({std::string("f_") + std::to_string(all.functions.size()),
                             map_c_type(m, R).value(),
                             {map_c_type(m, P).value(), "int"},
                             false});
  }
  // Both texts form one module, so the output for a second header must also be valid after the
  // first.
  text += cimport_text("b.h", all);
  LexOutput lexed = lex(text);
  // Stops before the tokens are moved into the parser, so a lexical error is not mistaken for a
  // parse error.
  ASSERT_TRUE(lexed.errors.empty());
  Program program = Parser(std::move(lexed.tokens)).parse_program();
  ASSERT_TRUE(program.errors.empty()) << text;
  CheckResult result = check_program(CheckContext{}, program, std::nullopt);
  EXPECT_TRUE(result.errors.empty()) << text;
}

}  // namespace
}  // namespace vevez
