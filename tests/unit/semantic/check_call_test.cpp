/*
 * Covers what the checker does with a call: finding what is called, counting and comparing
 * arguments, binding type parameters, and noting which function bodies a body runs. The fixture
 * registers functions, structs, an enum and traits, and the tests add locals, check call trees and
 * compare the types. Errors are compared in order with their spans, so the order of steps inside
 * one call is asserted as well. Undeclared names are the probe for this: one passed as an argument
 * gives E0201 if that argument was checked and nothing if it was skipped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check_fixture.h"

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These are full Type values, so they can be compared with a check's result directly, without the
// wrapping that Type(Type::Long) needs.
const Type kInt = Type::Int;
const Type kString = Type::String;

// Sets up one callee of each kind the tests need. Each test gets a fresh fixture, so one that
// changes a trait bound or adds an impl does not affect the others.
struct CallTest : CheckFixture, ::testing::Test {
  CallTest() {
    add_function("add", {kInt, kInt}, kInt, /*required=*/1);
    add_function("one", {kInt}, Type::Bool);
    add_function("make", {}, kInt);
    // The result T[] shows what T was bound to: show(p) with a Point gives Point[].
    FunSig& show = add_function("show", {Type::param("T")}, Type::array(Type::param("T")), kAllRequired, {"T"});
    (void)show;
    // Bounds are kept apart from the signature, under the function's name.
    ctx.trait_bounds.insert("show", {TraitBound{"T", "Show"}});
    // A trait is a list of method names. The first one appears in the error for a type that lacks
    // the trait; Marker has none, so its error shows `?` in that place.
    ctx.traits.insert("Show", {"show", "debug"});
    ctx.traits.insert("Marker", {});
    // The result is the second parameter's type, so binding A and B the wrong way round would give
    // the wrong type.
    add_function("pick", {Type::param("A"), Type::param("B")}, Type::param("B"), kAllRequired, {"A", "B"});

    StructInfo& point = add_struct("Point");
    point.fields.insert("x", kInt);
    // This is a field that holds a function value, not a method, so `p.on_click(1)` must be found
    // among the fields.
    point.fields.insert("on_click", Type::fun({kInt}, Type::Bool));
    FunSig scale;
    scale.name = "scale";
    scale.params = {Type::Double};
    scale.ret = Type::named("Point");
    point.methods.insert("scale", scale);

    StructInfo& box = add_struct("Box", {"T"});
    box.fields.insert("value", Type::param("T"));
    FunSig set;
    set.name = "set";
    set.params = {Type::param("T")};
    set.ret = Type::param("T");
    // The method repeats the struct's type parameter, which ties the T in its signature to the
    // receiver's instance: on Box__str, set takes and returns string.
    set.type_params = {"T"};
    box.methods.insert("set", set);

    EnumInfo color{"Color", {}};
    // Red carries no payload and so takes no argument; Rgb carries one int and takes exactly one.
    color.variants.insert("Red", std::nullopt);
    color.variants.insert("Rgb", Type(kInt));
    ctx.insert_enum(std::move(color));
  }
};

// The name is reported once: calling what failed to check is no second error.
TEST_F(CallTest, UnknownFunctionReportsTheNameOnce) {
  // The argument is undeclared too, but the callee failed first, so the arguments are left
  // unchecked and only the name is reported.
  EXPECT_EQ(check(call(ident("nowhere", {0, 7}), exprs(ident("unchecked")), {0, 17})), Type(Type::Unknown));
  EXPECT_THAT(errors(), ElementsAre("E0201: cannot find variable `nowhere` in this scope @0-7"));
  // Nor is calling its result, or indexing it.
  ctx.errors.clear();
  // Two calls are nested here. The inner one gives the unknown type, which the outer one accepts
  // in silence, so there is still a single error.
  check(call(call(ident("nowhere", {0, 7}), exprs(), {0, 9}), exprs(), {0, 11}));
  EXPECT_THAT(errors(), ElementsAre("E0201: cannot find variable `nowhere` in this scope @0-7"));
}

// One argument is enough for add, since required is 1 of 2. The messages name the full parameter
// count all the same, so a call with none reads "takes 2" and not "takes 1".
TEST_F(CallTest, ArityWithDefaults) {
  EXPECT_EQ(check(call(ident("add"), exprs(int_lit(1)))), kInt);
  EXPECT_EQ(check(call(ident("add"), exprs(int_lit(1), int_lit(2)))), kInt);
  check(call(ident("add"), {}, {0, 5}));
  // The third argument is beyond the parameters and is not checked.
  check(call(ident("add"), exprs(int_lit(1), int_lit(2), ident("unchecked")), {10, 30}));
  EXPECT_THAT(errors(), ElementsAre("E0213: this function takes 2 argument(s) but 0 were supplied @0-5",
                                    "E0213: this function takes 2 argument(s) but 3 were supplied @10-30"));
}

TEST_F(CallTest, ArgumentsAreComparedUpToTheParameters) {
  // The count is reported first, then the arguments that have a parameter are compared. The second
  // string has none, so it brings no mismatch.
  check(call(ident("one"), exprs(str_lit("no", {4, 8}), str_lit("also", {10, 16})), {0, 17}));
  EXPECT_THAT(errors(), ElementsAre("E0213: this function takes 1 argument(s) but 2 were supplied @0-17",
                                    "E0210: type mismatch: expected `int`, found `string` @4-8"));
}

// `extern fun printf(string fmt, ...)`: any number of arguments past the format.
TEST_F(CallTest, VariadicExternalFunctions) {
  // For a variadic function the declared parameters are a minimum, so three arguments pass with
  // one parameter.
  add_function("printf", {kString}, kInt).variadic = true;
  EXPECT_EQ(check(call(ident("printf"), exprs(str_lit("%d %s"), int_lit(1), str_lit("x")))), kInt);
  // Arguments past the format have no type to meet, but they are still checked as expressions,
  // which is why the undeclared name is found.
  check(call(ident("printf"), exprs(str_lit("%d"), ident("checked", {5, 12}))));
  // The format itself cannot be left out, variadic or not.
  check(call(ident("printf"), {}, {20, 28}));
  EXPECT_THAT(errors(), ElementsAre("E0201: cannot find variable `checked` in this scope @5-12",
                                    "E0213: this function takes 1 argument(s) but 0 were supplied @20-28"));
}

// The callee here is a value, so its type decides: a function type is counted and compared,
// anything else is not callable. An int callee ends the check before the arguments are looked at.
TEST_F(CallTest, CallingValues) {
  local("n", kInt);
  local("f", Type::fun({kInt, kInt}, kString));
  check(call(ident("n"), exprs(ident("unchecked")), {0, 4}));
  // A function value has no defaults; arguments past its parameters are still checked.
  EXPECT_EQ(check(call(ident("f"), exprs(int_lit(1)), {5, 9})), kString);
  // The count error comes first and the undeclared name after it. A third argument to add, a
  // declared function, would be skipped instead.
  check(call(ident("f"), exprs(int_lit(1), int_lit(2), ident("extra", {20, 25})), {10, 26}));
  // The result of a call that is not a function.
  check(call(call(ident("make"), {}), {}, {30, 38}));
  EXPECT_THAT(errors(), ElementsAre("E0212: type `int` is not callable @0-4",
                                    "E0213: this function takes 2 argument(s) but 1 were supplied @5-9",
                                    "E0213: this function takes 2 argument(s) but 3 were supplied @10-26",
                                    "E0201: cannot find variable `extra` in this scope @20-25",
                                    "E0212: type `int` is not callable @30-38"));
  // Calling a local counts as using it.
  EXPECT_TRUE(ctx.used_names.contains("f"));
}

// A local function value shadows the functions and builtins of its name, as
// it does where the name is read; a local of another type leaves them callable.
TEST_F(CallTest, LocalFunctionValuesShadowFunctionsOfTheirName) {
  // The call graph is keyed by the current function, so the body has to be entered before the
  // calls, or nothing would be found under "main" below.
  in_function("main");
  local("one", Type::fun({kString}, kString));
  local("trim", Type::fun({kInt}, kInt));
  // An int cannot be called, so this local does not hide the function make.
  local("make", kInt);
  EXPECT_EQ(check(call(ident("one"), exprs(str_lit("s")))), kString);
  EXPECT_EQ(check(call(ident("trim"), exprs(int_lit(1)))), kInt);
  EXPECT_EQ(check(call(ident("make"), {})), kInt);
  // The local's parameter is a string while the function one takes an int. The error expecting a
  // string thus proves that the local was chosen.
  EXPECT_EQ(check(call(ident("one"), exprs(int_lit(1, {3, 4})))), kString);
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `string`, found `int` @3-4"));
  // Only the function really called is the body's callee.
  const std::vector<std::string>* callees = ctx.call_graph.find("main");
  // A missing entry gives a null pointer, and the test must stop here before the next line reads
  // through it.
  ASSERT_NE(callees, nullptr);
  EXPECT_THAT(*callees, ElementsAre("make"));
}

TEST_F(CallTest, CallingAModuleVariableReadsModuleState) {
  // The variable is declared before the function is entered, so that it belongs to the module and
  // not to the body of worker.
  module_var("handler", Type::fun({}, Type::Void));
  in_function("worker");
  check(call(ident("handler"), {}));
  // The call only reads handler to find what to run, yet that is enough to list it among the
  // module variables worker touches.
  const std::vector<std::string>* touched = ctx.module_touches.find("worker");
  ASSERT_NE(touched, nullptr);
  EXPECT_THAT(*touched, ElementsAre("handler"));
}

// Some builtins get a more exact type than their table signature, which shows `<unknown>`. Ok
// fills the first half of the result type and Err the second, the other half staying unknown; pop
// gives the element type and push the array type.
TEST_F(CallTest, Shortcuts) {
  local("xs", Type::array(kInt));
  local("words", Type::array(kString));
  local("m", Type::map(kString, kInt));
  EXPECT_EQ(check(call(ident("Ok"), exprs(int_lit(1)))), Type::result(kInt, Type::Unknown));
  EXPECT_EQ(check(call(ident("Err"), exprs(str_lit("bad")))), Type::result(Type::Unknown, kString));
  EXPECT_EQ(check(call(ident("pop"), exprs(ident("words")))), kString);
  // A map is refused with E0289, and the result is unknown. The call was built without a span,
  // hence the 0-0 in the message.
  EXPECT_EQ(check(call(ident("pop"), exprs(ident("m")))), Type(Type::Unknown));
  // The wrong element is reported at its own span, but the call still has the type int[].
  EXPECT_EQ(check(call(ident("push"), exprs(ident("xs"), str_lit("s", {3, 6})))), Type::array(kInt));
  // With another count push is the builtin of the function table.
  check(call(ident("push"), exprs(ident("xs"), int_lit(1), int_lit(2)), {10, 20}));
  EXPECT_THAT(errors(), ElementsAre("E0289: `pop` takes an array, found `map<string, int>` @0-0",
                                    "E0210: type mismatch: expected `int`, found `string` @3-6",
                                    "E0213: this function takes 2 argument(s) but 3 were supplied @10-20"));
}

TEST_F(CallTest, GenericFunctionsBindAndCheckTraitBounds) {
  local("p", Type::named("Point"));
  // T is bound to Point from the argument. The failed bound is reported at the call and does not
  // change the result type.
  EXPECT_EQ(check(call(ident("show"), exprs(ident("p")), {0, 7})), Type::array(Type::named("Point")));
  // From here on Point implements Show, so the same call adds no error.
  ctx.impls.get_or_insert("Point").insert("Show");
  check(call(ident("show"), exprs(ident("p"))));
  // This replaces the bound on T, so the next call is held to Marker and no longer to Show.
  ctx.trait_bounds.insert("show", {TraitBound{"T", "Marker"}});
  check(call(ident("show"), exprs(int_lit(1)), {8, 15}));
  EXPECT_EQ(check(call(ident("pick"), exprs(int_lit(1), str_lit("b")))), kString);
  EXPECT_THAT(errors(), ElementsAre("E0261: `Point` does not implement trait `Show` (missing `show`) @0-7",
                                    "E0261: `int` does not implement trait `Marker` (missing `?`) @8-15"));
}

TEST_F(CallTest, ExplicitTypeArguments) {
  // The written type argument fixes T as int before the arguments are compared, so the string is a
  // mismatch; without it T would have become string.
  EXPECT_EQ(check(call(generic("show", {ty(TypeExprKind::I32)}), exprs(str_lit("s", {5, 8})))), Type::array(kInt));
  // Wrong count: reported with the generic parameter count; no trait bound on this road.
  check(call(generic("show", {ty(TypeExprKind::I32), ty(TypeExprKind::Bool)}), exprs(int_lit(1)), {10, 20}));
  // The unknown name takes the span of the whole call, 25 to 40, and the argument is checked
  // afterwards. A plain call of an unknown name does neither.
  check(call(generic("absent", {ty(TypeExprKind::I32)}), exprs(ident("checked", {30, 37})), {25, 40}));
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `int`, found `string` @5-8",
                                    "E0213: this function takes 1 argument(s) but 2 were supplied @10-20",
                                    "E0201: cannot find variable `absent` in this scope @25-40",
                                    "E0201: cannot find variable `checked` in this scope @30-37"));
}

// Members are looked up by name and argument count, and their results follow the receiver: keys on
// a map with string keys gives string[], and pop on int[] gives int.
TEST_F(CallTest, MethodsOfBuiltinTypes) {
  local("s", kString);
  local("m", Type::map(kString, Type::Double));
  local("xs", Type::array(kInt));
  local("j", Type::Json);
  EXPECT_EQ(check(call(field(ident("s"), "len"), {})), Type(Type::Long));
  // The argument is checked before the lookup fails, so its E0201 comes ahead of the E0285 for the
  // method.
  EXPECT_EQ(check(call(field(ident("s"), "shout"), exprs(ident("checked", {1, 2})))), Type(Type::Unknown));
  EXPECT_EQ(check(call(field(ident("m"), "get"), exprs(str_lit("k")))), Type(Type::Double));
  EXPECT_EQ(check(call(field(ident("m"), "keys"), {})), Type::array(kString));
  EXPECT_EQ(check(call(field(ident("xs"), "pop"), {})), kInt);
  // As with the push function, a wrong element is reported while the type stays int[].
  EXPECT_EQ(check(call(field(ident("xs"), "push"), exprs(str_lit("no", {3, 7})))), Type::array(kInt));
  EXPECT_EQ(check(call(field(ident("j"), "get"), exprs(str_lit("k")))), Type(Type::Json));
  // Json checks the arguments first, so its E0214 comes last.
  check(call(field(ident("j"), "nope"), exprs(ident("first", {11, 16})), {10, 20}));
  EXPECT_THAT(errors(), ElementsAre("E0201: cannot find variable `checked` in this scope @1-2",
                                    "E0285: type `string` has no method `shout` taking 1 argument(s) @0-0",
                                    "E0210: type mismatch: expected `int`, found `string` @3-7",
                                    "E0201: cannot find variable `first` in this scope @11-16",
                                    "E0214: no field `nope` on type `Json` @10-20"));
}

// A received value has the channel's element type, so it can take part in
// arithmetic; an untyped channel takes the type of what is first sent on it,
// and carries integers before that.
// What a string, map or Json member takes is compared with its argument: an
// int given to `concat` would reach the runtime as a text.
TEST_F(CallTest, MemberArgumentsMeetWhatTheMembersTake) {
  local("s", kString);
  local("m", Type::map(kString, kInt));
  local("j", Type(Type::Json));
  check(call(field(ident("s"), "concat"), exprs(int_lit(5, {3, 4}))));
  // Arguments are compared one by one: 1 fits the first int, and only the string is reported, at
  // its own span.
  check(call(field(ident("s"), "substring"), exprs(int_lit(1), str_lit("x", {8, 11}))));
  check(call(field(ident("m"), "get"), exprs(int_lit(1, {12, 13}))));
  check(call(field(ident("m"), "set"), exprs(str_lit("k"), str_lit("v", {14, 17}))));
  check(call(field(ident("j"), "at"), exprs(str_lit("k", {18, 21}))));
  // A Json value makes what it holds from any scalar; a long index is an int's equal.
  check(call(field(ident("j"), "set"), exprs(str_lit("k"), int_lit(1))));
  // The literal 5000000000 does not fit in 32 bits and so is a long, yet substring takes it where
  // its signature says int.
  check(call(field(ident("s"), "substring"), exprs(int_lit(1), int_lit(5000000000))));
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `string`, found `int` @3-4",
                                    "E0210: type mismatch: expected `int`, found `string` @8-11",
                                    "E0210: type mismatch: expected `string`, found `int` @12-13",
                                    "E0210: type mismatch: expected `int`, found `string` @14-17",
                                    "E0210: type mismatch: expected `long`, found `string` @18-21"));
}

// The locals differ in what is known: typed has its element type from the start, ints never has
// anything sent on it, and words learns its type from a send.
TEST_F(CallTest, ChannelMethodsGiveTheElementType) {
  local("typed", Type::channel(Type::Double));
  local("ints", Type::channel(Type::Unknown));
  local("words", Type::channel(Type::Unknown));
  EXPECT_EQ(check(call(field(ident("typed"), "recv"), {})), Type(Type::Double));
  EXPECT_EQ(check(call(field(ident("ints"), "recv"), {})), Type(Type::Long));
  // This send must come before the recv below: it settles the element type as string, where an
  // untouched channel such as ints gives long.
  EXPECT_EQ(check(call(field(ident("words"), "send"), exprs(str_lit("a")))), Type(Type::Void));
  EXPECT_EQ(check(call(field(ident("words"), "recv"), {})), kString);
  EXPECT_EQ(check(call(field(ident("words"), "len"), {})), Type(Type::Long));
  EXPECT_EQ(check(call(field(ident("words"), "close"), {})), Type(Type::Void));
  // A received integer is a number like any other, so it can stand beside a literal in a sum.
  EXPECT_EQ(check(binary(BinOp::Add, int_lit(1), call(field(ident("ints"), "recv"), {}))), kInt);
  EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(CallTest, MethodsAndClosureFieldsOfStructs) {
  local("p", Type::named("Point"));
  local("b", Type::named("Box__str"));
  // The parameter is a double and the argument an int, which is accepted without an error.
  EXPECT_EQ(check(call(field(ident("p"), "scale"), exprs(int_lit(2)))), Type::named("Point"));
  check(call(field(ident("p"), "scale"), {}, {0, 9}));
  // The extra argument is not checked for a function held in a field, although it is for one held
  // in a local. The call still has the function's result type.
  EXPECT_EQ(check(call(field(ident("p"), "on_click"), exprs(int_lit(1), ident("unchecked")), {10, 30})),
            Type(Type::Bool));
  // Neither a method nor a field has this name, and the error is E0285, for a method, not the
  // E0214 of a plain field read.
  EXPECT_EQ(check(call(field(ident("p"), "missing"), {})), Type(Type::Unknown));
  // Box__str binds T to string, so the int is refused and the result is string.
  EXPECT_EQ(check(call(field(ident("b"), "set"), exprs(int_lit(1, {40, 41})))), kString);
  EXPECT_THAT(errors(), ElementsAre("E0213: this function takes 1 argument(s) but 0 were supplied @0-9",
                                    "E0213: this function takes 1 argument(s) but 2 were supplied @10-30",
                                    "E0285: type `Point` has no method `missing` taking 0 argument(s) @0-0",
                                    "E0210: type mismatch: expected `string`, found `int` @40-41"));
}

// A method returning its own struct's instance, read through the receiver's bindings.
TEST_F(CallTest, InstanceTypesInMemberTypesTakeTheBindings) {
  // In Pair__p_B__p_A the parts with p_ are type parameters, so it names Pair with its two
  // arguments swapped. For the receiver Pair__str__i32, A is string and B is int; putting them in
  // gives Pair__i32__str. The bindings thus have to be applied inside an instance's name, both in
  // a method's result and under an optional field.
  StructInfo& pair = add_struct("Pair", {"A", "B"});
  pair.fields.insert("next", Type::optional(Type::named("Pair__p_B__p_A")));
  FunSig swap;
  swap.name = "swap";
  swap.ret = Type::named("Pair__p_B__p_A");
  swap.type_params = {"A", "B"};
  pair.methods.insert("swap", swap);
  local("p", Type::named("Pair__str__i32"));
  EXPECT_EQ(check(call(field(ident("p"), "swap"), {})), Type::named("Pair__i32__str"));
  EXPECT_EQ(check(field(ident("p"), "next")), Type::optional(Type::named("Pair__i32__str")));
  EXPECT_THAT(errors(), IsEmpty());
}

// A constructor call has the enum's type even when the count, the payload or the variant is wrong,
// so later code is checked against the type that was meant.
TEST_F(CallTest, VariantConstructors) {
  EXPECT_EQ(check(call(enum_path("Color", "Rgb"), exprs(int_lit(1)))), Type::named("Color"));
  // Red takes no payload, so the argument is only counted and its undeclared name is not reported.
  check(call(enum_path("Color", "Red"), exprs(ident("unchecked")), {0, 5}));
  check(call(enum_path("Color", "Rgb"), {}, {6, 10}));
  check(call(enum_path("Color", "Rgb"), exprs(str_lit("s", {12, 15}))));
  // An unknown variant of a known enum is reported like a missing variable, under its full path.
  EXPECT_EQ(check(call(enum_path("Color", "Purple"), {}, {20, 25})), Type::named("Color"));
  // An unknown enum is reported as a missing type, and its arguments are left alone. The result
  // still carries the name Shade.
  EXPECT_EQ(check(call(enum_path("Shade", "Dark"), exprs(ident("unchecked")), {30, 35})), Type::named("Shade"));
  EXPECT_THAT(errors(), ElementsAre("E0213: this function takes 0 argument(s) but 1 were supplied @0-5",
                                    "E0213: this function takes 1 argument(s) but 0 were supplied @6-10",
                                    "E0210: type mismatch: expected `int`, found `string` @12-15",
                                    "E0201: cannot find variable `Color::Purple` in this scope @20-25",
                                    "E0202: cannot find type `Shade` in this scope @30-35"));
}

// check_call_naming_body also tells which body a call runs. Functions give their name and methods
// the struct's name and their own, joined by `::`. Function values, builtin members and variant
// constructors give nullopt, as no named body can be told for them.
TEST_F(CallTest, CallsNameTheBodiesTheyRun) {
  local("p", Type::named("Point"));
  local("b", Type::named("Box__i32"));
  local("s", kString);
  in_function("main");
  // The receivers and the current function are set up before this first call, because each named
  // body is also entered in the call graph of main.
  EXPECT_EQ(check_call_naming_body(ctx, call(ident("make"), {})).body, "make");
  EXPECT_EQ(check_call_naming_body(ctx, call(generic("show", {ty(TypeExprKind::I32)}), exprs(int_lit(1)))).body,
            "show");
  EXPECT_EQ(check_call_naming_body(ctx, call(field(ident("p"), "scale"), exprs(int_lit(1)))).body, "Point::scale");
  // A generic instance's method body is checked under the struct's own name.
  EXPECT_EQ(check_call_naming_body(ctx, call(field(ident("b"), "set"), exprs(int_lit(1)))).body, "Box::set");
  EXPECT_EQ(check_call_naming_body(ctx, call(field(ident("p"), "on_click"), exprs(int_lit(1)))).body, std::nullopt);
  EXPECT_EQ(check_call_naming_body(ctx, call(field(ident("s"), "trim"), {})).body, std::nullopt);
  EXPECT_EQ(check_call_naming_body(ctx, call(enum_path("Color", "Red"), {})).body, std::nullopt);
  const std::vector<std::string>* callees = ctx.call_graph.find("main");
  ASSERT_NE(callees, nullptr);
  // The callees stand in the order of the calls. The three calls without a body left no entry.
  EXPECT_THAT(*callees, ElementsAre("make", "show", "Point::scale", "Box::set"));
}

TEST_F(CallTest, MethodCallsInsideParallelForAreParallelCalls) {
  local("p", Type::named("Point"));
  in_function("main");
  // A depth above zero stands for being inside a parallel loop, which is what makes the call below
  // get recorded.
  ctx.parallel_depth = 1;
  check(call(field(ident("p"), "scale"), exprs(int_lit(1)), {3, 9}));
  // The size is asserted first, so that the element is read only if it exists.
  ASSERT_EQ(ctx.parallel_calls.size(), 1u);
  // The callee is stored under the same name the call graph uses, with the span of the whole call
  // for a later error.
  EXPECT_EQ(ctx.parallel_calls[0].callee, "Point::scale");
  EXPECT_EQ(ctx.parallel_calls[0].span, (Span{3, 9}));
}

// The bound is checked directly here, without a call. Point passes silently once the impl is
// recorded.
TEST_F(CallTest, TraitBoundOnAnImplementedType) {
  ctx.impls.get_or_insert("Point").insert("Show");
  check_trait_bound(ctx, Type::named("Point"), "Show", {});
  // An array has no impl of its own, and the error names it as it is displayed, `int[]`.
  check_trait_bound(ctx, Type::array(kInt), "Show", {1, 2});
  // The trait is not registered at all, so there is no method to name and the message shows `?`,
  // as it does for the empty Marker.
  check_trait_bound(ctx, Type::named("Point"), "Unlisted", {3, 4});
  // An instance of a generic struct implements what its struct implements.
  ctx.impls.get_or_insert("Box").insert("Show");
  check_trait_bound(ctx, Type::named("Box__i32"), "Show", {5, 6});
  // Looking through to Box covers only the traits Box has, so Marker still fails, and the error
  // names the instance.
  check_trait_bound(ctx, Type::named("Box__i32"), "Marker", {7, 8});
  EXPECT_THAT(errors(), ElementsAre("E0261: `int[]` does not implement trait `Show` (missing `show`) @1-2",
                                    "E0261: `Point` does not implement trait `Unlisted` (missing `?`) @3-4",
                                    "E0261: `Box__i32` does not implement trait `Marker` (missing `?`) @7-8"));
}

}  // namespace
}  // namespace vevez
