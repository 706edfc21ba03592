// The fixed table of explained diagnostic codes, in code order. The texts are
// shown to users as they stand: the explain pages and the help line of a
// rendered diagnostic.
#include "cli/explain_table.h"

namespace vevez {

// clang-format off
const std::array<ExplainEntry, kExplanationCount> kExplanations = {{
    {"E0001",
     {"Unexpected character",
      "The lexer hit a character that is not valid Vesk source.",
      "Remove the character, or put it inside a string/comment if intentional.",
      "  // bad:  int x = 1 @ 2\n"
      "  // good: int x = 1"}},
    {"E0002",
     {"Unterminated string",
      "A `\"...\"` string was opened but never closed before end of line/file.",
      "Add the closing `\"`, or use string interpolation carefully with `${...}`.",
      "  string s = \"hello\""}},
    {"E0003",
     {"Unterminated character literal",
      "A `'x'` char literal is missing its closing quote.",
      "Write a single Unicode scalar between quotes: `char c = 'A'`.",
      std::nullopt}},
    {"E0004",
     {"Invalid escape sequence",
      "A backslash escape inside a string/char is not recognised.",
      "Supported escapes include `\\\\`, `\\\"`, `\\n`, `\\t`, `\\r`.",
      "  string s = \"line\\nnext\""}},
    {"E0005",
     {"Invalid number literal",
      "A numeric token could not be parsed (bad digits, format, …).",
      "Use plain integers or floats like `42`, `3.14`. Underscores may be used in digits.",
      std::nullopt}},
    {"E0006",
     {"Empty character literal",
      "A char literal has no character between the quotes.",
      "Provide exactly one character: `char c = 'x'`.",
      std::nullopt}},
    {"E0007",
     {"Unterminated block comment",
      "A `/*` comment was opened but never closed: it would take the rest of the file.",
      "Close it with `*/`, or use `//` for a comment that ends with its line.",
      "  /* one comment */\n"
      "  // another"}},
    {"E0101",
     {"Unexpected token",
      "The parser found a token that does not fit the grammar here.",
      "Check for a missing `{` `}` `(` `)` `,` or keyword. Read the “expected …” hint.",
      "  fun main() : int { return 0 }"}},
    {"E0102",
     {"Unexpected end of file",
      "The file ended while the parser still expected more tokens.",
      "Close open braces/parens, or finish the last declaration.",
      std::nullopt}},
    {"E0103",
     {"Invalid type",
      "A type annotation could not be parsed.",
      "Use built-in types (`int`, `string`, `bool`, …), `T[]`, `map<K,V>`, or a named struct/enum.",
      "  int x = 1\n"
      "  string[] words = [\"a\"]"}},
    {"E0104",
     {"Invalid expression",
      "An expression is incomplete or malformed.",
      "Check operators, parentheses, and that every sub-expression is complete.",
      std::nullopt}},
    {"E0201",
     {"Undefined variable",
      "This name is not declared in any enclosing scope.",
      "Declare it first (`int x = …`, `auto x = …`) or fix the spelling.",
      "  int x = 10\n"
      "  println(x)"}},
    {"E0202",
     {"Undefined type",
      "This type name is not known (struct/enum/alias).",
      "Define the struct/enum above, import it, or check spelling/capitalisation.",
      "  struct Point { int x, int y }\n"
      "  Point p = Point { x: 1, y: 2 }"}},
    {"E0203",
     {"Already defined",
      "This name is already bound in the current scope.",
      "Rename one of the bindings, or reuse the existing variable with assignment.",
      std::nullopt}},
    {"E0210",
     {"Type mismatch",
      "A value of one type was used where another type is required.",
      "Change the value, change the annotation, or convert explicitly if supported.",
      "  // bad:  int x = \"hi\"\n"
      "  // good: string x = \"hi\""}},
    {"E0211",
     {"Cannot infer type",
      "`auto` (or another inferred binding) has no usable initialiser.",
      "Give an initialiser (`auto x = 1`) or write an explicit type.",
      "  auto n = 42\n"
      "  auto s = \"vesk\""}},
    {"E0212",
     {"Not callable",
      "You used call syntax `f(...)` on something that is not a function.",
      "Call a `fun` name, a lambda, or a method that exists on the type.",
      std::nullopt}},
    {"E0213",
     {"Wrong argument count",
      "Too few or too many arguments for this function.",
      "Match the parameter list. Trailing defaults may allow fewer args.",
      "  fun add(int a, int b = 1) : int { return a + b }\n"
      "  add(10)      // ok\n"
      "  add(10, 5)   // ok"}},
    {"E0214",
     {"Field not found",
      "This struct has no field with that name.",
      "Check the struct definition for the correct field name.",
      std::nullopt}},
    {"E0215",
     {"Cannot index",
      "Index syntax `x[i]` was used on a non-indexable type.",
      "Use arrays `T[]`, maps, or strings as appropriate.",
      "  int[] a = [1, 2, 3]\n"
      "  println(a[0])"}},
    {"E0220",
     {"Assign to const",
      "A `const` binding cannot be reassigned.",
      "Use a non-const variable if mutation is needed.",
      "  const int MAX = 100\n"
      "  // MAX = 2  // error"}},
    {"E0230",
     {"Missing return",
      "Not all paths return a value from a non-void function.",
      "Add `return …` on every branch, or change the return type to `void`.",
      std::nullopt}},
    {"E0231",
     {"Return type mismatch",
      "The expression after `return` does not match the function’s return type.",
      "Return the declared type, or change the function signature.",
      std::nullopt}},
    {"E0240",
     {"`break` outside loop",
      "`break` is only valid inside `for` / `while` / `do-while`.",
      "Move the `break` into a loop, or restructure control flow.",
      std::nullopt}},
    {"E0241",
     {"`continue` outside loop",
      "`continue` is only valid inside loops.",
      "Place `continue` inside the loop body.",
      std::nullopt}},
    {"E0250",
     {"`await` outside async",
      "`await` requires an `async` function.",
      "Mark the function `async`, or remove `await` (async is not fully shipped yet).",
      std::nullopt}},
    {"E0252",
     {"Another thread reaches module state",
      "A function run by `spawn` (or the body of a `parallel for`), itself or through what it calls, reads or writes a module-level variable. Only the main thread has module state: two threads on one variable is the data race the thread model exists to make impossible.",
      "Give the worker what it needs as arguments (they move), and get its result back through the task (`await`) or a channel; write the module variable on the main thread. `const` module values are fine to read anywhere.",
      "  // bad:\n"
      "  int total = 0\n"
      "  fun bump(int n) : int { total = total + n\n"
      "    return 0 }\n"
      "  Task<int> t = spawn bump(5)\n"
      "\n"
      "  // good:\n"
      "  fun sum(int n) : int { return n }\n"
      "  Task<int> t = spawn sum(5)\n"
      "  total = total + await t"}},
    {"E0253",
     {"Spawned call with an inout argument",
      "A function or method that takes an `inout` parameter is run by `spawn`. The thread would write the caller's variable while the caller goes on using it: a data race, and a write to a frame that may be gone by the time the thread runs.",
      "Pass the value in and hand the new value back through the task: `auto t = spawn step(n)` then `n = await t`.",
      "  // bad:  fun bump(inout int n) { n = n + 1 }\n"
      "  //       auto t = spawn bump(count)\n"
      "  // good: fun bumped(int n) : int { return n + 1 }\n"
      "  //       auto t = spawn bumped(count)\n"
      "  //       count = await t"}},
    {"E0254",
     {"Exit from a parallel loop",
      "A `return`, or a `break` of the loop itself, inside the body of a `parallel for`. The range is cut into pieces that run on several threads at once, so no iteration can end the others, nor the function around them.",
      "Let every iteration write its own element of an array, and decide after the loop; a `break` of a loop nested inside the body is fine.",
      "  int[] hits = [0, 0, 0, 0]\n"
      "  parallel for (int i in 0..4) {\n"
      "    if (check(i)) {\n"
      "      hits[i] = 1\n"
      "    }\n"
      "  }"}},
    {"E0260",
     {"Incomplete trait impl",
      "An `impl` block does not define every method the trait declares.",
      "Add the missing method, with the signature the trait declares.",
      "  trait Display {\n"
      "    fun to_text() : string\n"
      "  }\n"
      "\n"
      "  impl Display for P {\n"
      "    fun to_text() : string { return \"P\" }\n"
      "  }"}},
    {"E0261",
     {"Trait bound not satisfied",
      "A generic parameter is bound by a trait the argument's type does not implement.",
      "Write `impl <Trait> for <Type>`, or drop the bound if the function does not need it.",
      "  fun show<T: Display>(T v) : void { println(v.to_text()) }\n"
      "\n"
      "  impl Display for P {\n"
      "    fun to_text() : string { return \"P\" }\n"
      "  }"}},
    {"E0282",
     {"NUL in a string",
      "A string literal holds `\\0`; strings end at their first NUL, so the rest would be cut off silently.",
      "Drop the `\\0`, or keep raw bytes in a `byte[]` instead of a string.",
      "  // bad:  string s = \"ab\\0cd\"\n"
      "  // good: string s = \"abcd\""}},
    {"E0283",
     {"Range outside a for loop",
      "A range `a..b` or `a..=b` is only the bounds of a `for` loop; it is not a value to store, pass or return.",
      "Loop over the range where it is written, or keep its two ends as separate values.",
      "  // bad:\n"
      "  auto r = 0..10\n"
      "\n"
      "  // good:\n"
      "  for (int i in 0..10) {\n"
      "    println(i)\n"
      "  }"}},
    {"E0284",
     {"Function cannot be used as a value",
      "A function name is used as a value (assigned, passed, returned) but that function has no single value to give: a builtin, a generic function, a function with `inout` parameters (a function type carries no parameter modes, so its writes would be lost), or an external C function outside the arguments of another external function.",
      "Wrap the call in a lambda that says what it does: `fun (int x) : int => twice(x)`.",
      "  fun bump(inout int n) { n = n + 1 }\n"
      "  // auto f = bump                 // E0284\n"
      "  auto f = fun (int n) : int { bump(n)\n    return n }"}},
    {"E0285",
     {"Unknown method",
      "A method call names a member that the receiver's type does not have with that many arguments: strings, arrays, maps, channels, Json and Process values have the methods of their member tables, a struct the methods it declares (and the functions its fields hold).",
      "Check the spelling and the argument count (docs/DIAGNOSTICS.md lists the methods of each built-in type). A missing helper can be written as a function of your own.",
      "  string s = \"AbC\"\n"
      "  println(s.len())        // ok\n"
      "  // println(s.to_lower()) // E0285: strings have no `to_lower`"}},
    {"E0286",
     {"Type argument not inferred",
      "A generic function or method is called, but one of its type parameters appears in no argument the call can bind it from (it may appear only in the result type), so nothing says which type the instance should use.",
      "Write the type arguments after the name: `make<int>()`, or pass an argument whose type names the parameter.",
      "  fun empty<T>() : T[] { T[] out = []\n    return out }\n"
      "  // int[] a = empty()    // E0286: T is not inferred\n"
      "  int[] a = empty<int>()"}},
    {"E0287",
     {"Struct field without an order",
      "Two structs are compared (`==`, `<`, ...) or an array of structs is sorted field by field, in declaration order, but a field (of the struct or of a struct it holds) is a map, a function, an any-value, an enum with payloads, a pointer or a handle, which have no order.",
      "Compare or sort by the fields that have one: numbers, strings, unit enums, and structs, arrays and optionals of them.",
      "  struct Stock { string name\n    map<string, int> counts }\n"
      "  // a == b              // E0287: `Stock.counts` has no order\n"
      "  a.name == b.name"}},
    {"E0288",
     {"Inout argument that is not a place",
      "A parameter declared `inout` writes its value back into the caller's variable, element or field when the call returns; the argument given for it is a literal, an operator's result or a call's answer, which is stored nowhere.",
      "Put the value in a variable first and pass the variable; the call then changes that variable.",
      "  fun bump(inout int n) { n = n + 1 }\n"
      "  // bump(5)             // E0288: 5 is stored nowhere\n"
      "  int n = 5\n"
      "  bump(n)"}},
    {"E0289",
     {"Builtin given a value it does not take",
      "A builtin that works on one kind of value was given another: `push` and `pop` take an array, `sort` an array of numbers, characters, booleans, strings, unit enums or structs.",
      "Pass a value of the kind the builtin takes; a map's values are `m.values()`, its keys `m.keys()`.",
      "  map<string, int> m = {\"a\": 2}\n"
      "  // sort(m)             // E0289: `sort` takes an array\n"
      "  int[] vs = sort(m.values())"}},
    {"E0301",
     {"Use before init",
      "A variable was read before it was assigned a value.",
      "Initialise it at declaration, or assign before the first use.",
      "  int x = 0\n"
      "  println(x)"}},
    {"E0302",
     {"Use after move",
      "Ownership of this value was already transferred; the old name is invalid.",
      "Vesk has no GC: after `b = a` (for owned heap types), do not use `a` again. Clone if you need two owners (when available), or redesign data flow.",
      "  string a = \"hi\"\n"
      "  string b = a   // moves a\n"
      "  // println(a)  // E0302\n"
      "  println(b)     // ok"}},
    {"E0303",
     {"Double move",
      "The same owned value was moved more than once.",
      "Move only once, or reassign a new value before moving again.",
      std::nullopt}},
    {"E0304",
     {"Invalid borrow",
      "Tried to borrow a value that is moved or uninitialised.",
      "Ensure the value is still owned at the borrow site.",
      std::nullopt}},
    {"E0305",
     {"Borrow conflict",
      "An exclusive use overlaps a shared borrow of the same value (e.g. passing the same owned string twice into a function that takes ownership).",
      "Use the value once, or restructure so borrows end before a move/exclusive use.",
      "  // bad:  both(s, s) when both params take ownership\n"
      "  // good: both(s, t) with two values"}},
    {"E0306",
     {"Return uninitialised",
      "A return path may yield an uninitialised value.",
      "Initialise the value on all paths before returning.",
      std::nullopt}},
    {"W0201",
     {"Unused variable",
      "A local binding is never read.",
      "Remove it, use it, or rename to `_name` to silence the warning.",
      "  int x = 1   // W0201 if x is never read\n"
      "  int _x = 1  // ok, intentional"}},
    {"W0202",
     {"Unused parameter",
      "A function parameter is never used in the body.",
      "Remove it, use it, or rename to `_name` to silence the warning.",
      "  fun f(int _n) : int { return 0 }  // ok"}},
    {"W0203",
     {"Write to a copied parameter",
      "A plain parameter holds the function's own copy of an array, map or struct: writing an element or field of it, or pushing onto it, changes only that copy, never the caller's value.",
      "Declare the parameter `inout` to change the caller's value, or return the changed value.",
      "  fun fill(int[] a) { a[0] = 1 }        // W0203: the caller's array stays as it was\n"
      "  fun fill(inout int[] a) { a[0] = 1 }  // ok: the caller sees the write"}},
    {"W0204",
     {"Spawned task not kept",
      "The task of a `spawn` is not kept in a variable, an array or a field, so it is released at the end of its statement, and releasing a task waits for its thread: the call runs before anything after it, and a loop of such spawns runs one call after another.",
      "Keep the tasks, then await them: push them onto a `Task<T>[]` in the loop and await each after it.",
      "  Task<long>[] tasks = []\n"
      "  for (int k = 0; k < 8; k++) {\n"
      "    tasks.push(spawn work(k))\n"
      "  }\n"
      "  for (Task<long> t in tasks) {\n"
      "    println(await t)\n"
      "  }"}},
}};
// clang-format on

}  // namespace vevez
