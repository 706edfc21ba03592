/*
 * Checks the runtime function table from both directions: lookup by enum value and lookup by name
 * must reach the same row. One test walks the whole table for rules that hold in each row, the
 * next pins the columns of chosen rows, and the last covers callee text made from an enum value.
 */
#include "ir/runtime_fns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vevez::ir {
namespace {

TEST(RuntimeFns, NamesAreUniqueAndFoundAgain) {
  std::set<std::string_view> names;
  for (const RuntimeFnInfo& f : runtime_fns()) {
    // insert() reports false in second when the name was already seen, which catches a duplicate
    // row.
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    // Addresses are compared, so both lookups must return the table's own row and not an equal
    // copy.
    EXPECT_EQ(find_runtime_fn(f.name), &f) << f.name;
    EXPECT_EQ(&runtime_fn(f.fn), &f) << f.name;
    EXPECT_FALSE(f.ret.empty()) << f.name;
    EXPECT_FALSE(f.section.empty()) << f.name;
    // Keeping an argument and lending every one exclude each other.
    EXPECT_FALSE(f.has(runtime_effect::Lends) && (f.keeps(0) || f.keeps(1) || f.keeps(2))) << f.name;
  }
  EXPECT_EQ(names.size(), kRuntimeFnCount);
  // These are near misses: a drop function with the same prefix, and known names with one extra
  // character. Lookup has to match the whole name.
  for (const char* other : {"", "main", "__vesk_drop_Point", "__vesk_str_dup2", "printf2"}) {
    EXPECT_EQ(find_runtime_fn(other), nullptr) << other;
  }
}

TEST(RuntimeFns, Columns) {
  struct Case {
    RuntimeFn fn;
    std::string_view name;
    RuntimeHome home;
    size_t fixed;
    bool variadic;
  };
  // A variadic row counts only the parameters before the dots: the format for printf, and buffer,
  // size and format for snprintf.
  for (const Case& c : {
           Case{RuntimeFn::StrDup, "__vesk_str_dup", RuntimeHome::Array, 1, false},
           Case{RuntimeFn::CPrintf, "printf", RuntimeHome::CLibrary, 1, true},
           Case{RuntimeFn::CSnprintf, "snprintf", RuntimeHome::CLibrary, 3, true},
           Case{RuntimeFn::MapSsNew, "__vesk_map_ss_new", RuntimeHome::Map, 0, false},
           Case{RuntimeFn::StrConcat, "__vesk_str_concat", RuntimeHome::Prelude, 2, false},
           Case{RuntimeFn::GenOfInline, "__vesk_gen_of_inline", RuntimeHome::Printer, 1, false},
       }) {
    const RuntimeFnInfo& f = runtime_fn(c.fn);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(runtime_name(c.fn), c.name);
    EXPECT_EQ(f.home, c.home) << c.name;
    EXPECT_EQ(f.fixed_params(), c.fixed) << c.name;
    EXPECT_EQ(f.variadic(), c.variadic) << c.name;
  }
  EXPECT_EQ(runtime_fn(RuntimeFn::BoundsFail).attributes, "nounwind cold");
  // Argument positions count from zero, so the third argument is kept and the first is not.
  EXPECT_TRUE(runtime_fn(RuntimeFn::MapSpSet).keeps(2));
  EXPECT_FALSE(runtime_fn(RuntimeFn::MapSpSet).keeps(0));
  EXPECT_EQ(runtime_file_path(RuntimeHome::Gen), "runtime/vesk_gen.c");
  EXPECT_EQ(runtime_file_path(RuntimeHome::CLibrary), "");
  EXPECT_TRUE(is_runtime_file(RuntimeHome::Enum));
  EXPECT_FALSE(is_runtime_file(RuntimeHome::Prelude));
}

TEST(RuntimeFns, CalleeTextSharesTheTablesName) {
  SharedText a = RuntimeFn::StrDup;
  SharedText b = RuntimeFn::StrDup;
  EXPECT_EQ(a, "__vesk_str_dup");
  EXPECT_TRUE(a == RuntimeFn::StrDup);
  EXPECT_FALSE(a == RuntimeFn::StrConcat);
  // One node for every use of a name.
  EXPECT_EQ(&a.str(), &b.str());
  EXPECT_TRUE(SharedText("__vesk_str_dup") == RuntimeFn::StrDup);
}

}  // namespace
}  // namespace vevez::ir
