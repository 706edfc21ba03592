/*
 * Pins the text users see for semantic errors and warnings: code, message and the combined form. A
 * table pairs one or more payloads of each error kind with the expected code and wording, and a
 * record of the tags seen makes the test fail when a kind has no row. The smaller tests fix what
 * the table cannot show, namely the numeric values of some tags, appending to an existing string,
 * and payloads that look like placeholders. Changing a message or adding a kind therefore means
 * updating the table as well.
 */
#include "semantic/semantic_error.h"

#include <gtest/gtest.h>

namespace vevez {
namespace {

using K = SemanticErrorKind;

// Without a newline, find returns npos and substr then yields the whole text, so single-line
// messages pass through unchanged.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Kinds whose wording depends on the payload need a row for each form: ModuleStateFromThread
// appears twice, with an empty and a filled last field. Payloads carry their own backquotes where
// the message does not add them, as with `worker` and `alloc`.
TEST(SemanticError, EveryKindHasItsCodeAndMessage) {
  struct Case {
    SemanticErrorKind kind;
    const char* code;
    const char* message;
  } cases[] = {
      {K::UndefinedVariable{"x"}, "E0201", "cannot find variable `x` in this scope"},
      {K::UndefinedType{"Pt"}, "E0202", "cannot find type `Pt` in this scope"},
      {K::AlreadyDefined{"n"}, "E0203", "name `n` is already defined in this scope"},
      {K::TypeMismatch{Type::Int, Type::array(Type::String)}, "E0210",
       "type mismatch: expected `int`, found `string[]`"},
      {K::CannotInfer{"v"}, "E0211", "cannot infer type of `v`; give an explicit type or an initialiser"},
      {K::NotCallable{Type::Unknown}, "E0212", "type `<unknown>` is not callable"},
      {K::ArgumentCount{2, 3}, "E0213", "this function takes 2 argument(s) but 3 were supplied"},
      {K::NoField{"Point", "z"}, "E0214", "no field `z` on type `Point`"},
      {K::NotIndexable{Type::ptr(Type::Void)}, "E0215", "cannot index into type `ptr<void>`"},
      {K::AssignToConstant{"k"}, "E0220", "cannot assign to constant `k`"},
      {K::MissingReturn{"f"}, "E0230", "function `f` may exit without returning a value"},
      {K::ReturnTypeMismatch{"f", Type::Int, Type::Long}, "E0231",
       "function `f`: expected return type `int`, found `long`"},
      {K::BreakOutsideLoop{}, "E0240", "`break` outside of a loop"},
      {K::ContinueOutsideLoop{}, "E0241", "`continue` outside of a loop"},
      {K::AwaitOutsideAsync{}, "E0250", "`await` outside of an async function"},
      {K::ParallelForOuterWrite{"total"}, "E0251", "`parallel for` writes to `total`, which lives outside the loop"},
      {K::ModuleStateFromThread{"`worker`", "count", ""}, "E0252",
       "`worker` runs on another thread and touches the module variable `count`; only the main thread may read "
       "or write module state -- send the result back through the task or a channel"},
      {K::ModuleStateFromThread{"`worker`", "count", "step \xE2\x86\x92 bump"}, "E0252",
       "`worker` runs on another thread and reaches the module variable `count` through `step \xE2\x86\x92 bump`; "
       "only the main thread may read or write module state -- send the result back through the task or a "
       "channel"},
      {K::BuiltinName{"len"}, "E0204",
       "`len` is a builtin; a function with that name would be called as the builtin, silently. Pick another "
       "name"},
      {K::FluxCycle{{"a", "b", "a"}}, "E0270",
       "these flux values depend on each other in a circle: a \xE2\x86\x92 b \xE2\x86\x92 a"},
      {K::FluxWithoutSource{"c"}, "E0271", "`flux c` has nothing to derive from; give it an expression"},
      {K::AssignToFlux{"c"}, "E0272", "cannot assign to `c`: a flux is computed, not stored"},
      {K::CleanupOutsideWatch{}, "E0274", "`cleanup` outside a watch body: there is nothing for it to run before"},
      {K::UnsafeRequired{"`alloc`"}, "E0280",
       "`alloc` needs an `unsafe` block: nothing here knows how many elements are behind that pointer"},
      {K::AddressOfValue{}, "E0281",
       "`&` needs a variable: there is no address to take of a value that is not stored anywhere"},
      {K::RangeOutsideFor{}, "E0283",
       "a range is only the bounds of a `for` loop, not a value: loop over it there, or keep its ends as two "
       "values"},
      {K::InitCycle{{"a", "b", "a"}}, "E0277",
       "these module-level values are initialised from each other in a circle: a \xE2\x86\x92 b \xE2\x86\x92 a"},
      {K::ModuleLevelAggregate{"cfg", "Config"}, "E0278",
       "`cfg` is a `Config` at module level, which does not hold its contents yet. Keep the fields as separate "
       "values, or build it inside a function."},
      {K::WatchWritesWatched{"price"}, "E0275",
       "this watch writes to `price`, which is what it watches: it would trigger itself"},
      {K::WatchInFunction{"g"}, "E0276",
       "this watch is inside a function but watches `g`, which is module-level: it would miss every write from "
       "anywhere else. Move the watch to module level."},
      {K::ControlInWatch{"break"}, "E0273",
       "`break` inside a watch body: the body runs wherever a write invalidates it"},
      {K::MissingTraitMethod{"Show", "Point", "show"}, "E0260",
       "`Point` does not implement `show` required by trait `Show`"},
      {K::TraitNotImplemented{"Show", "Point", "show"}, "E0261",
       "`Point` does not implement trait `Show` (missing `show`)"},
      {K::NulInString{}, "E0282", "a string cannot hold a NUL character (`\\0`): the text would end there, silently"},
      {K::UnknownMethod{"string", "shout", 1}, "E0285", "type `string` has no method `shout` taking 1 argument(s)"},
      {K::TypeArgNotInferred{"map_all", "U"}, "E0286",
       "cannot infer the type argument `U` of `map_all` from the arguments; write the type arguments: "
       "`map_all<...>(...)`"},
      {K::UnorderedField{"sorted", "Stock.counts", Type::map(Type::String, Type::Int)}, "E0287",
       "structs are sorted field by field, and the field `Stock.counts` is of type `map<string, int>`, which has no "
       "order (maps, functions, any-values, enums with payloads, pointers and handles have none): compare or sort by "
       "the fields that have one"},
      {K::InoutNotPlace{"bump", "n"}, "E0288",
       "the argument for `n` of `bump` must be a variable, an element or a field: the parameter is `inout`, and "
       "the call writes it back there"},
      {K::BuiltinArgument{"pop", "an array", Type::Int}, "E0289", "`pop` takes an array, found `int`"},
      {K::NoFunctionValue{"len", "it is a builtin; call it inside a lambda instead"}, "E0284",
       "`len` cannot be used as a value: it is a builtin; call it inside a lambda instead"},
      {K::SpawnInout{"fill"}, "E0253",
       "`fill` takes an `inout` argument and cannot be spawned: the thread would write the caller's variable "
       "while the caller runs on; return the new value through the task instead"},
      {K::ParallelForExit{"return"}, "E0254",
       "`return` cannot leave the body of a `parallel for`: its iterations run in pieces on several threads, and "
       "none can end the others; compute a result per iteration and combine them after the loop"},
  };
  // One flag per kind, indexed by tag. The array relies on tags running from 0 to kCount - 1
  // without gaps.
  bool seen[SemanticErrorKind::kCount] = {};
  for (const Case& c : cases) {
    // The span is arbitrary, as neither the code nor the message includes a position.
    SemanticError e{c.kind, Span{1, 2}};
    // Marked from the tag of the constructed error rather than from the row number, so rows may
    // stand in any order and a kind may have several.
    seen[static_cast<int>(e.kind.tag())] = true;
    EXPECT_EQ(e.code(), c.code) << c.message;
    // Comparing the first line separately helps when a message gains a second line: this check
    // still passes and only the next one fails, which shows that the main wording is intact.
    EXPECT_EQ(first_line(e.message()), c.message);
    EXPECT_EQ(e.message(), c.message) << "no message has a second line";
  }
  // This catches a new kind added without a row: kCount grows, its flag stays false, and the
  // output gives the tag number to look up.
  for (int i = 0; i < SemanticErrorKind::kCount; ++i) EXPECT_TRUE(seen[i]) << "kind " << i << " has no case";
}

// Codes are looked up by tag number, so the table must list them in the order of the kinds.
// Checking the first entry, one in the middle and a later tag exposes an insertion or a reordering
// that would shift the entries after it.
TEST(SemanticError, CodeTableFollowsKindNumbers) {
  EXPECT_EQ(semantic_error_code(K::Tag::UndefinedVariable), "E0201");
  // Codes do not rise with the tags: number 17 has E0204, while kinds numbered before it already
  // use codes in the E025x range. A code therefore cannot be computed from its tag.
  EXPECT_EQ(static_cast<int>(SemanticErrorKind(K::BuiltinName{"x"}).tag()), 17);
  EXPECT_EQ(semantic_error_code(static_cast<K::Tag>(17)), "E0204");
  // The payload is left at its defaults because the tag depends only on which kind is held.
  EXPECT_EQ(static_cast<int>(SemanticErrorKind(K::TraitNotImplemented{}).tag()), 30);
}

// The two overloads must agree: one returns a new string, the other writes into a string given by
// the caller.
TEST(SemanticError, FormatWithCode) {
  SemanticError e{K::BreakOutsideLoop{}, Span{0, 5}};
  EXPECT_EQ(e.format_with_code(), "E0240: `break` outside of a loop");
  // Starting with text in the string shows that the overload appends and does not clear or
  // overwrite what is there.
  std::string sink = "> ";
  e.format_with_code(sink);
  EXPECT_EQ(sink, "> E0240: `break` outside of a loop");
}

TEST(SemanticError, PayloadTextIsNotATemplate) {
  // A name holding braces is put in as it is, and does not take the next slot.
  SemanticError e{K::NoField{"{}", "{}x"}, Span{}};
  // The type is {} and the field is {}x. If the text were scanned again after each replacement,
  // the braces in the field name would be filled with the type, giving {}x a different spelling
  // and leaving the real slot wrong.
  EXPECT_EQ(e.message(), "no field `{}x` on type `{}`");
}

// Unlike the errors above, warnings have a second line, a note on how to silence them. The first
// line differs by kind while the note is the same for both.
TEST(CheckWarning, MessagesAndCodes) {
  CheckWarning var{CheckWarning::UnusedVariable, "tmp", Span{3, 9}};
  EXPECT_EQ(var.code(), "W0201");
  EXPECT_EQ(var.message(), "unused variable `tmp`\n  note: prefix with `_` if intentional");
  // The empty span has no effect on the text, since a warning's message is built from its kind and
  // name.
  CheckWarning param{CheckWarning::UnusedParameter, "x", Span{}};
  EXPECT_EQ(param.code(), "W0202");
  EXPECT_EQ(param.message(), "unused parameter `x`\n  note: prefix with `_` if intentional");
}

}  // namespace
}  // namespace vevez
