// Lambdas and function values, spawned calls, parallel loops, generic
// instances, assembly functions and imported modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "golden.h"
#include "ir/dump.h"
#include "ir/lower/asm_text.h"
#include "ir/lower/closure_capture.h"
#include "ir/lower/module_lowerer.h"
#include "ir/types.h"
#include "ir/verify.h"
#include "lexer/lexer.h"
#include "lower_fixture.h"
#include "parser/parser.h"
#include "semantic/checker.h"

namespace vevez::ir::testing {
namespace {

// Lowers programs with lambdas, spawned calls, parallel loops, generics, assembly functions and
// imports, and checks the bodies and declarations generated for them. Most tests pass source to
// lower_verified, while the import fixture writes module files and runs check_and_lower; both then
// look up functions by name and compare calls, types or golden dumps. Other tests drive free_vars,
// the assembly text helpers, sanitize_module_name and ModuleLowerer directly. Generated names
// carry one count shared by lambdas, spawns and parallel loops, so adding or reordering any of
// these in a source changes the names its assertions must use.
struct GoldenCase {
  const char* name;
  const char* source;
};

const GoldenCase kGolden[] = {
    {"CaptureRecordAndBodies",
     R"vesk(fun main() {
    int x = 4
    string s = "a"
    auto f = fun (int y) : int => y + x
    println(f(3))
    println(s)
    auto g = fun () : string => s
}
)vesk"},
    {"SpawnAndParallel",
     R"vesk(fun half(double x) : double {
    return x / 2.0
}
fun main() {
    auto t = spawn half(3)
    println(await t)
    int k = 2
    auto ch = channel(8)
    parallel for (int i in 0..=3) {
        ch.send(i * k)
    }
}
)vesk"},
    {"GenericInstances",
     R"vesk(fun id<T>(T x) : T {
    return x
}
fun main() {
    byte b = 1
    char c = 'a'
    println(id(b))
    println(id(c))
    println(id(5))
    println(id(6))
}
)vesk"},
    {"AssemblyFunction",
     R"vesk(asm fun add(long a, long b) : long {
    mov result, a
    add result, b
}
)vesk"},
};

class LowerClosureGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LowerClosureGolden, DumpMatchesAndVerifies) {
  Module m = lower_verified(GetParam().source);
  // The case name is also the file name of the dump, so renaming a case means renaming its golden
  // file.
  golden::expect("ir_lower/golden/closures/" + std::string(GetParam().name) + ".dump", dump_program(m));
}

// The case name becomes the test's suffix, so it must be unique and limited to characters that
// gtest accepts there.
INSTANTIATE_TEST_SUITE_P(Programs, LowerClosureGolden, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

TEST(LowerGenerated, BodiesFollowTheirFunctionWithIdsUniqueInTheModule) {
  Module m = lower_verified(R"vesk(fun work(int x) : int {
    return x
}
fun a() {
    auto f = fun (int y) : int => y
    auto t = spawn work(1)
    await t
}
fun main() {
    auto g = fun (int y) : int => y + 1
    parallel for (int i in 0..4) {
        auto h = fun () : int => i
    }
}
)vesk");
  std::vector<std::string> names;
  std::set<uint32_t> ids;
  for (const Body& b : m.functions) {
    // Any-record functions are left out of the name list only; their ids are still checked for
    // uniqueness below.
    if (!is_any_record_fn(b)) names.push_back(b.name);
    EXPECT_TRUE(ids.insert(b.id).second) << "id of " << b.name << " repeats";
  }
  // The loop in main takes number 3 before the lambda inside it takes 4, yet the loop's body is
  // listed after that lambda. Numbers therefore do not give the order of the bodies.
  EXPECT_EQ(names, (std::vector<std::string>{"work", "a", "__lambda_0", "__lambda_0_drop", "__vesk_spawn_1", "main",
                                             "__lambda_2", "__lambda_2_drop", "__lambda_4", "__lambda_4_drop",
                                             "__vesk_par_3"}));
  // Each family keeps its base; one module-wide count follows it.
  EXPECT_EQ(m.find_function("__lambda_0")->id, 0x7FFFFFFFu);
  EXPECT_EQ(m.find_function("__lambda_0_drop")->id, 0x7FFFFFFFu + 1);
  EXPECT_EQ(m.find_function("__vesk_spawn_1")->id, 0x3FFFFFFFu + 2);
  EXPECT_EQ(m.find_function("__lambda_2")->id, 0x7FFFFFFFu + 3);
  // The offset counts generated bodies, not the number in the name: lambda 2 is at 3, its drop at
  // 4, lambda 4 and its drop at 5 and 6, so __vesk_par_3 gets 7.
  EXPECT_EQ(m.find_function("__vesk_par_3")->id, 0x55555555u + 7);
}

// A spawned function value: the thread gets its own reference to the record,
// frees the argument record, calls through it and drops the reference; its
// string copy sits in a slot of its own, released by the auto-drop pass.
TEST(LowerSpawn, AFunctionValueRunsThroughItsRecordHeldByTheThread) {
  Module m = lower_verified(R"vesk(fun main() {
    int base = 2
    auto f = fun (string s, int x) : int => x + base
    auto t = spawn f("a", 3)
    println(await t)
}
)vesk");
  // The first malloc is for the closure record and the second for the argument record. The
  // thread's reference and its copy of "a" are both taken before the spawn, so main can drop its
  // own without affecting the thread.
  EXPECT_EQ(callees(m, "main"), (std::vector<std::string>{"malloc", "__vesk_closure_retain", "__vesk_str_dup", "malloc",
                                                          "__vesk_thread_spawn", "__vesk_thread_join", "printf"}));
  const Body* thunk = nullptr;
  for (const Body& b : m.functions) {
    // The program has a single spawn, so the one match is the thunk.
    if (b.name.starts_with("__vesk_spawn_")) thunk = &b;
  }
  ASSERT_NE(thunk, nullptr);
  size_t indirect = 0;
  // A call through the record is a CallIndirect and does not appear in callees, so it is counted
  // separately.
  for (const Inst* i : all_insts(*thunk)) indirect += std::holds_alternative<Inst::CallIndirect>(i->data) ? 1 : 0;
  EXPECT_EQ(indirect, 1u);
  EXPECT_EQ(callees(*thunk), (std::vector<std::string>{"free", "__vesk_closure_release"}));
}

// What travels to a thread and back is released once. The thread holds its
// string argument in a slot of its own, which the auto-drop pass releases at
// the return (unless a sink parameter takes it); a string answer is copied
// for the task, which releases it with "free"; a struct answer gets a release
// function of its own; await hands back a copy of a string.
TEST(LowerSpawn, HeapArgumentsAndAnswersHaveOneOwnerEach) {
  Module m = lower_verified(R"vesk(struct P {
    string name
}
fun shout(string s) : string {
    return s + "!"
}
fun make(string s) : P {
    return P { name: s }
}
fun main() {
    auto t = spawn shout("a")
    println(await t)
    auto p = spawn make("b")
    P got = await p
    println(got.name)
}
)vesk");
  std::vector<std::string> calls = callees(m, "main");
  // Both answers live on the heap, so both spawns must use the owning variant. An int answer, as
  // in the test above, uses the plain one.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "__vesk_thread_spawn_owning"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "__vesk_thread_spawn"), 0);
  std::vector<std::string> releases;
  for (const Body& b : m.functions) {
    for (const Inst* i : all_insts(b)) {
      const auto* c = std::get_if<Inst::Call>(&i->data);
      if (!c || c->callee != "__vesk_thread_spawn_owning") continue;
      // The third argument carries the release function's name as constant text, so its presence
      // is checked before it is read.
      ASSERT_EQ(c->args.size(), 3u);
      releases.push_back(c->args[2].constant().value.text);
    }
  }
  // The releases follow the order of the spawns: shout's string first, then make's struct.
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(releases[0], "free");
  const Body* release = m.find_function(releases[1]);
  ASSERT_NE(release, nullptr);
  // The struct's contents are dropped before its memory is freed.
  EXPECT_EQ(callees(*release), (std::vector<std::string>{"__vesk_drop_P", "__vesk_gen_free"}));
  // The await of the string copies the task's answer; the struct is copied
  // into the variable by its declaration.
  auto join = std::find(calls.begin(), calls.end(), "__vesk_thread_join");
  ASSERT_NE(join, calls.end());
  ASSERT_NE(join + 1, calls.end());
  EXPECT_EQ(*(join + 1), "__vesk_str_dup");

  const Body* thunk = nullptr;
  for (const Body& b : m.functions) {
    // The thunk first frees its argument record and then calls its target, so the target is the
    // second callee. The size test protects that index.
    if (b.name.starts_with("__vesk_spawn_") && callees(b).size() > 1 && callees(b)[1] == "shout") thunk = &b;
  }
  ASSERT_NE(thunk, nullptr);
  // The argument record can be freed first because the argument has already been moved to the
  // thread's own slot. The final copy is the answer handed to the task.
  EXPECT_EQ(callees(*thunk), (std::vector<std::string>{"free", "shout", "__vesk_str_dup"}));
  // The string argument is stored into a slot owned like a variable's.
  size_t owned_slots = 0;
  for (const Inst* i : all_insts(*thunk)) {
    const auto* st = std::get_if<Inst::Store>(&i->data);
    // Only a stored local has a place to look up, so constant stores are skipped.
    if (!st || !st->value.is_use()) continue;
    const Local& v = thunk->local(st->value.place().local);
    if (v.drop_kind == DropKind::Free && v.ty == IrType::str()) ++owned_slots;
  }
  EXPECT_EQ(owned_slots, 1u);
}

// An owned value read by a parallel body is lent to the capture block: its
// word is copied from the variable's slot, so the variable keeps it.
TEST(LowerParallel, OwnedCapturesAreCopiedFromTheirSlot) {
  Module m = lower_verified(R"vesk(fun put(inout int[] a, int i) {
    a[i] = i
}
fun main() {
    int[] out = [0, 0, 0]
    parallel for (int i in 0..3) {
        put(out, i)
    }
    println(out[2])
}
)vesk");
  std::vector<std::string> calls = callees(m, "main");
  auto copy = std::find(calls.begin(), calls.end(), "__vesk_memcpy");
  auto run = std::find(calls.begin(), calls.end(), "__vesk_parallel_for");
  ASSERT_NE(copy, calls.end());
  // The body reads its captures from the block, so the copy has to come before the loop is
  // started.
  EXPECT_LT(copy, run);
}

TEST(LowerGeneric, OneSharedInstancePerTypeArgumentAndNamesThatNeverCollide) {
  Module m = lower_verified(R"vesk(fun id<T>(T x) : T {
    return x
}
fun loop<T>(T x, int n) : int {
    if (n == 0) {
        return 0
    }
    return loop(x, n - 1)
}
fun other() : long {
    long v = 1
    return id(v)
}
fun main() {
    long w = 2
    println(id(w))
    byte b = 1
    short s = 2
    uint u = 3
    float f = 1.5
    println(id(b))
    println(id(s))
    println(id(u))
    println(id(f))
    println(loop("a", 3))
    println(id<ulong>(4))
}
)vesk");
  std::vector<std::string> instances;
  for (const Body& b : m.functions) {
    // An inner "__" marks an instance such as id__i64, while a leading one marks generated
    // functions. Method names such as W__take would match too, so this source declares no methods.
    if (b.name.find("__") != std::string::npos && !b.name.starts_with("__")) {
      instances.push_back(b.name);
      // Another module may emit the same instance; linkonce lets the linker merge the copies. An
      // ordinary function such as other is not marked.
      EXPECT_TRUE(b.linkonce) << b.name;
    }
  }
  // id(v) in other and id(w) in main share id__i64, and the recursive call in loop reuses
  // loop__str. The explicit <ulong> wins over the literal's own int type, giving id__u64.
  EXPECT_EQ(instances,
            (std::vector<std::string>{"id__i64", "id__u8", "id__u16", "id__u32", "id__f32", "loop__str", "id__u64"}));
  EXPECT_FALSE(m.find_function("other")->linkonce);
}

TEST(LowerGeneric, AnArrayOfStructsBindsItsElementType) {
  Module m = lower_verified(R"vesk(struct Point {
    int x
}
fun first<T>(T[] xs) : T {
    return xs[0]
}
fun main() {
    Point[] ps = [Point { x: 1 }]
    string[] ss = ["a"]
    Point p = first(ps)
    println(p.x)
    println(first(ss))
}
)vesk");
  // T binds to the element type, not to the array: Point[] gives the suffix s_Point and string[]
  // gives str.
  EXPECT_NE(m.find_function("first__s_Point"), nullptr);
  EXPECT_NE(m.find_function("first__str"), nullptr);
  CheckFacts no_facts;
  ModuleLowerer ml("test", ".", no_facts);
  // An unknown template name yields an empty result instead of a function name.
  EXPECT_EQ(ml.instantiate_generic_fn("nothing", {IrType::i32()}), std::nullopt);
}

TEST(LowerGeneric, AStructInstanceIsNamedAsAnnotationsNameIt) {
  // Lexing, parsing and checking are done by hand because the test needs the ModuleLowerer itself,
  // along with the checker's facts about this exact program.
  LexOutput lexed = Lexer("struct Box<T> {\n    T value\n    int n\n}\nfun f(Box<byte> b) {\n}\n").tokenize();
  Program program = Parser(std::move(lexed.tokens)).parse_program();
  CheckResult checked = check_program(program, CheckOptions{});
  ModuleLowerer ml("test", ".", checked.facts);
  // Registers the template directly, as no whole module is lowered here. The pointer leads into
  // program, which must stay alive and unchanged while ml uses it.
  ml.generic_structs["Box"] = &program.items[0].data.as<StructDecl>();
  std::optional<std::string> inst = ml.instantiate_generic_struct("Box", {Type::Byte});
  ASSERT_TRUE(inst.has_value());
  // The parameter's annotation, as the checker resolved it, names the same struct.
  const FunDecl& f = program.items[1].data.as<FunDecl>();
  EXPECT_EQ(ml.written_ir_type(f.params[0].ty), IrType::struct_(*inst));
  const StructFields* fields = ml.module.structs.find(*inst);
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(*fields, (StructFields{{"value", IrType::u8()}, {"n", IrType::i32()}}));
  // Asking again with the same argument gives the same name.
  EXPECT_EQ(ml.instantiate_generic_struct("Box", {Type::Byte}), inst);
  EXPECT_EQ(ml.instantiate_generic_struct("Box", {Type::Char}), "Box__char");
  // A char is held as i32, just as an int is, yet the instance is named Box__char. The name
  // follows the source type, so Box<char> and Box<int> stay apart even with equal layouts.
  EXPECT_EQ(ml.module.structs.find("Box__char")->at(0).second, IrType::i32());
}

TEST(LowerLambda, UntypedParametersTakeTheExpectedFunctionType) {
  Module m = lower_verified(R"vesk(fun apply(fun(long) : long f) : long {
    return f(2)
}
fun main() {
    println(apply(fun (x) => x * 3))
    fun(double) : double g = fun (y) => y / 2.0
    println(g(1.0))
}
)vesk");
  const Body* l0 = m.find_function("__lambda_0");
  ASSERT_NE(l0, nullptr);
  // The lambda's own parameters start at index 1, behind a leading one that the lowering adds.
  // Here x gets its type from the parameter of apply, and the return type follows.
  EXPECT_EQ(l0->local(l0->params[1]).ty, IrType::i64());
  EXPECT_EQ(l0->ret, IrType::i64());
  const Body* l1 = m.find_function("__lambda_1");
  ASSERT_NE(l1, nullptr);
  // Here the expected type comes from the declared type of the variable g.
  EXPECT_EQ(l1->local(l1->params[1]).ty, IrType::f64());
}

TEST(LowerLambda, ACapturedTaskOrChannelStaysWithItsVariable) {
  Module m = lower_verified(R"vesk(fun work() : int {
    return 1
}
fun main() {
    auto t = spawn work()
    auto ch = channel(2)
    auto f = fun () : int {
        ch.send(1)
        return await t
    }
    println(f())
    println(await t)
}
)vesk");
  const Body* main = m.find_function("main");
  ASSERT_NE(main, nullptr);
  // Nothing stores null into the variables' slots after the capture.
  for (const Inst* i : all_insts(*main)) {
    if (const auto* s = i->get_if<Inst::Store>(); s && s->value.is_const()) {
      // A null here would mean that the capture had emptied the variable, and main still awaits t
      // after calling f.
      EXPECT_NE(s->value.constant().value.kind, ConstKind::Null) << dump(*i);
    }
  }
  // The awaited task inside the lambda keeps its result type.
  const Body* l = m.find_function("__lambda_1");
  // The spawn took number 0, so the lambda is number 1.
  ASSERT_NE(l, nullptr);
  bool cast_back = false;
  for (const Inst* i : all_insts(*l)) {
    // A cast to i32 shows the joined answer being turned back into the int that work returns.
    if (const auto* c = i->get_if<Inst::Cast>()) cast_back = cast_back || c->ty == IrType::i32();
  }
  EXPECT_TRUE(cast_back);
}

TEST(FreeVars, OrderOfFirstUseAndScopes) {
  struct Case {
    const char* body;
    std::vector<std::string> params;
    std::vector<std::string> want;
  };
  // Values are visited before their targets, so "x = y + x" yields y, then x. An initializer is
  // visited before its name is bound: in "int n = n + 1" the right-hand n is free, while the n in
  // println is the local. Likewise a loop's range is read outside the loop variable's scope. A
  // pattern binds in its own arm only, so the v in the "_" arm is free. Field and struct names are
  // not variables, which leaves k and p in the Point case.
  const Case cases[] = {
      {"x = y + x\nx = x\n", {}, {"y", "x"}},
      {"f(a, b, a)\n", {}, {"f", "a", "b"}},
      {"int n = n + 1\nprintln(n)\n", {}, {"n", "println"}},
      {"return p + q\n", {"p"}, {"q"}},
      // The then-block's `t` ends with it: the else-block writes the outer one.
      {"if (c) {\n int t = 1\n} else {\n t = 2\n}\n", {}, {"c", "t"}},
      {"if (c) {\n int t = 1\n}\nreturn t\n", {}, {"c", "t"}},
      {"match (e) {\n Some(v) => v\n _ => v\n}\n", {}, {"e", "v"}},
      {"for (int i in i..m) {\n s += i\n}\n", {}, {"i", "m", "s"}},
      {"auto g = fun (int z) => z + w + v\nv = 1\n", {}, {"w", "v"}},
      {"p.x = Point { x: k }.x\n", {}, {"k", "p"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    std::string src = std::string("fun f() {\n") + c.body + "}\n";
    LexOutput lexed = Lexer(src).tokenize();
    Program program = Parser(std::move(lexed.tokens)).parse_program();
    // Parsing must succeed first, since the free variables of a partial tree would mean nothing.
    ASSERT_TRUE(program.errors.empty()) << src;
    const FunDecl& f = program.items[0].data.as<FunDecl>();
    // Names in params count as already bound, which is why p is missing from the result for "p +
    // q".
    EXPECT_EQ(free_vars(f.body.stmts, c.params), c.want) << c.body;
  }
}

TEST(AsmText, TemplatesClobbersAndConstraints) {
  // With a result, $0 is the result and the parameters start at $1. Without one, they start at $0
  // and the word "result" stays as written.
  EXPECT_EQ(asm_template("mov result, a\nadd result, b", {"a", "b"}, true), "mov $0, $1\nadd $0, $2");
  EXPECT_EQ(asm_template("mov result, a\nadd result, b", {"a", "b"}, false), "mov result, $0\nadd result, $1");
  // A dollar sign in the source is doubled, so it is not read as an operand reference.
  EXPECT_EQ(asm_template("mov rax, $5", {}, false), "mov rax, $$5");
  // The & keeps the output out of the input registers. The template above needs this: it writes $0
  // in the first instruction and reads $2 only in the second.
  EXPECT_EQ(asm_constraints(2, true, {}), "=&r,r,r,~{dirflag},~{fpsr},~{flags},~{memory}");
  // Registers named by the caller go between the operands and the fixed tail.
  EXPECT_EQ(asm_constraints(1, false, {"rax"}), "r,~{rax},~{dirflag},~{fpsr},~{flags},~{memory}");
  struct Case {
    const char* body;
    std::vector<std::string> want;
  };
  // Narrow names map to the full register (eax to rax, r9d to r9), and ymm and zmm to the xmm of
  // the same number. rbp and rsp are not reported, nor are xmm32 and a bare xmm. Names after ";"
  // and "#" still count. Some instructions add registers they do not mention: Mul adds rax and rdx
  // before its operand r8, then rdtscp adds only rcx because the other two are already listed.
  const Case cases[] = {
      {"mov eax, 1 // rbx\ncpuid", {"rax", "rbx", "rcx", "rdx"}},
      {"push rbp\nmov rbp, rsp", {}},
      {"vaddps ymm1, ymm2, zmm3\nmov xmm32, xmm", {"xmm1", "xmm2", "xmm3"}},
      {"mov rax, 1 ; rcx\nmov r9d, 2 # sil", {"rax", "rcx", "r9", "rsi"}},
      {"MOV RAX, 1\nMul r8b\nrdtscp", {"rax", "rdx", "r8", "rcx"}},
      {"syscall", {"rcx", "r11"}},
  };
  for (const Case& c : cases) EXPECT_EQ(asm_clobbers(c.body), c.want) << c.body;
}

TEST(ImportNames, ModuleNameFromTheStem) {
  // The directory and extension are dropped, and the hyphen becomes an underscore.
  EXPECT_EQ(sanitize_module_name("lib/my-lib.vesk"), "my_lib");
  // The two bytes of the accented letter give one underscore, so replacement works by character,
  // not by byte.
  EXPECT_EQ(sanitize_module_name("ol\xc3\xa1.vesk"), "ol_");
  EXPECT_EQ(sanitize_module_name("a/b_2.vesk"), "b_2");
  // A path without a stem falls back to a fixed name.
  EXPECT_EQ(sanitize_module_name("/"), "module");
}

class LowerImports : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the directory, so tests running in parallel processes do not
    // delete each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("vevez_lower_imports_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left behind.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sub");
    write("geometry.vesk", R"vesk(import deep from "./sub/deep"
export fun twice(int x) : int {
    return x * 2
}
fun hidden(int x) : int {
    return x
}
export fun id<T>(T x) : T {
    return x
}
export struct Pair {
    int a
    int b
    fun sum() : int {
        return a + b
    }
    fun with(Pair other) : Pair {
        return other
    }
}
export struct Box<T> {
    T value
}
)vesk");
    // geometry and deep import each other, so the lowering meets a cycle and must not follow it
    // forever.
    write("sub/deep.vesk", R"vesk(import geometry from "../geometry"
export fun deep_fn(int x) : int {
    return x
}
export struct Deep {
    int d
}
)vesk");
    // The hyphen makes the module name differ from the file name, and the exported extern tests a
    // declaration that belongs to no module.
    write("my-lib.vesk", "export fun helper() : int {\n    return 1\n}\nexport extern fun abs(int x) : int\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // lowering reads it. The parent directory must already exist.
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel) << text; }

  Module lower_here(const std::string& source) {
    LexOutput lexed = Lexer(source).tokenize();
    Program program = Parser(std::move(lexed.tokens)).parse_program();
    EXPECT_TRUE(program.errors.empty());
    LowerOptions options;
    options.module_name = "main";
    // Import paths in the test's source are resolved from the fixture's directory.
    options.base_dir = dir_.string();
    auto r = check_and_lower(program, options);
    if (!r.ok()) {
      ADD_FAILURE() << r.error().message;
      // The empty module lets the test continue after the recorded failure, so callers check
      // looked-up functions before using them.
      return Module("failed");
    }
    auto v = verify_module(r.value());
    EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
    return std::move(r).value();
  }

  std::filesystem::path dir_;
};

// Flattens a declaration into one line, so a single comparison covers its name, types, source
// module and flags. For example, twice becomes "twice(I32) -> I32 from geometry [module]".
std::string extern_line(const ExternFn& x) {
  std::string s = x.name + "(";
  for (size_t i = 0; i < x.params.size(); ++i) s += (i ? ", " : "") + dump(x.params[i]);
  s += ") -> " + dump(x.ret);
  if (x.aux_text) s += " from " + *x.aux_text;
  if (x.aux_flag) s += " [module]";
  if (x.variadic) s += " [variadic]";
  return s;
}

TEST_F(LowerImports, ExportsBecomeExternsAndTemplatesInstancesOfTheModule) {
  Module m = lower_here(R"vesk(import geometry
import geometry from "./geometry"
import lib from "./my-lib"
fun main() {
    println(twice(21))
    println(id(7))
    println(id("hi"))
    println(helper())
}
)vesk");
  std::vector<std::string> externs;
  for (const ExternFn& x : m.externs) externs.push_back(extern_line(x));
  // geometry is imported twice, by bare name and by path, yet each of its declarations appears
  // once. The generic id has no extern, as its instances are lowered here.
  EXPECT_EQ(
      externs,
      (std::vector<std::string>{
          // The instances of its generics call its functions, exported or
          // not, by their package symbols.
          "vesk_geometry__twice(I32) -> I32",
          "vesk_geometry__hidden(I32) -> I32",
          "twice(I32) -> I32 from geometry [module]",
          "Pair__sum(Ptr(Struct(\"Pair\"))) -> I32 from geometry [module]",
          "Pair__with(Ptr(Struct(\"Pair\")), Ptr(Struct(\"Pair\"))) -> Ptr(Struct(\"Pair\")) from geometry [module]",
          // At depth 1 structs come in, functions do not.
          "helper() -> I32 from my_lib [module]",
          "abs(I32) -> I32",
      }));
  EXPECT_NE(m.structs.find("Pair"), nullptr);
  // Deep arrives through geometry's own import, while deep_fn from the same file is absent from
  // the externs above.
  EXPECT_NE(m.structs.find("Deep"), nullptr);
  // A generic struct is only a template until it is used, and this program never uses Box.
  EXPECT_EQ(m.structs.find("Box"), nullptr);
  golden::expect("ir_lower/golden/closures/ExportsBecomeExternsAndTemplatesInstancesOfTheModule.dump", dump_program(m));
}

TEST_F(LowerImports, ImportedStructsTheirMethodsAndGenericStructs) {
  Module m = lower_here(R"vesk(import geometry
fun main() {
    Pair p = Pair { a: 1, b: 2 }
    println(p.sum())
    auto b = Box<int> { value: 5 }
    println(b.value)
}
)vesk");
  const Body* main = m.find_function("main");
  ASSERT_NE(main, nullptr);
  bool method = false;
  for (const Inst* i : all_insts(*main)) {
    if (const auto* c = i->get_if<Inst::Call>(); c && c->callee == "Pair__sum") {
      method = true;
      // sum takes no arguments in the source, so the receiver is the only one, passed as a pointer
      // to the struct.
      ASSERT_EQ(c->args.size(), 1u);
      EXPECT_EQ(operand_type(*main, c->args[0]), IrType::ptr(IrType::struct_("Pair")));
    }
  }
  EXPECT_TRUE(method);
  // The instance is this module's own, its layout from the template.
  const StructFields* box = m.structs.find("Box__i32");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(*box, (StructFields{{"value", IrType::i32()}}));
}

TEST_F(LowerImports, AMissingFileIsSkippedAndTheProgramsOwnNamesWin) {
  // lower_here reports any lowering error as a failure, so getting through it shows that the
  // unresolved import was tolerated. geometry exports a twice as well, which sets up the name
  // clash.
  Module m = lower_here(R"vesk(import nowhere from "./nowhere"
import geometry
fun twice(int x) : int {
    return x * 3
}
fun main() {
    println(twice(1))
}
)vesk");
  // The import's declaration stays under its module's symbol; calls reach
  // the program's own function.
  ASSERT_NE(m.find_function("twice"), nullptr);
  bool called = false;
  for (const Inst* i : all_insts(*m.find_function("main"))) {
    if (const auto* c = i->get_if<Inst::Call>()) called = called || c->callee == "twice";
  }
  // The program's body existing is not enough; main must also call it by its plain name.
  EXPECT_TRUE(called);
}

}  // namespace
}  // namespace vevez::ir::testing
