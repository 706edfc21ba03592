/*
 * Checks the small pieces of text from which LLVM IR is built: symbol names, types, constants,
 * places, operand coercions and casts. Most tests compare one returned string with the exact text
 * expected. Where the exact text matters less than LLVM accepting it, a test builds a module,
 * prints it and has the result assembled. Locals are numbered in order of creation, and the
 * expected "%v" names depend on that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "ir/forms.h"
#include "ir/llvm/names.h"
#include "ir/llvm/printer.h"
#include "ir/llvm/text.h"
#include "ir/types.h"
#include "llvm_check.h"

namespace vevez::ir::llvm {
namespace {

// Empty map for tests in which no symbol is renamed, so symbols come out under their mangled
// names.
const RenameMap kNoRenames;

TEST(Names, MangleSanitizeAndPackageSymbols) {
  EXPECT_EQ(mangle_path("a::b::c"), "a__b__c");
  EXPECT_EQ(mangle_path("plain"), "plain");
  EXPECT_EQ(mangle_path("a:::b"), "\"a__:b\"");  // a lone ':' needs quotes
  EXPECT_EQ(package_symbol("my-pkg", "util::run"), "vesk_my_pkg__util__run");
  // The accented letter is two bytes but becomes one underscore; the other two separate package
  // and path. Replacing byte by byte would give four underscores.
  EXPECT_EQ(package_symbol("caf\xC3\xA9", "f"), "vesk_caf___f");
}

TEST(Names, UserNamesAreQuotedWhenLlvmWouldNotReadThem) {
  // Letters, digits, "_", ".", "$" and "-" stay bare unless a digit comes first. Inside quotes,
  // the quote, the backslash and control bytes turn into a backslash and two upper-case hex
  // digits, while UTF-8 bytes are kept as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"plain_name.v2$-", "plain_name.v2$-"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"1st", "\"1st\""},
      {"a b", "\"a b\""},
      {"say\"hi\\", "\"say\\22hi\\5C\""},
      {"line\nfeed\x7f", "\"line\\0Afeed\\7F\""},
  };
  for (const auto& [name, written] : cases) EXPECT_EQ(llvm_name(name), written) << name;
  EXPECT_EQ(mangle_path("Ponto::\xC3\xA1rea"), "\"Ponto__\xC3\xA1rea\"");
  std::string out = "@";
  // The text is appended, so the "@" already in the buffer stays outside the quotes, as LLVM
  // requires.
  put_mangled(out, "\xE8\xAE\xA1");
  EXPECT_EQ(out, "@\"\xE8\xAE\xA1\"");
  // A rename map holds the raw symbol; it is quoted where it is written.
  RenameMap r{{"f", "vesk_app__\xC3\xA1"}};
  EXPECT_EQ(symbol_name(r, "f"), "\"vesk_app__\xC3\xA1\"");
  // Only the package part is reduced to plain characters; the path keeps its UTF-8 bytes, and no
  // quotes are added at this stage.
  EXPECT_EQ(package_symbol("app", "\xC3\xA1"), "vesk_app__\xC3\xA1");
}

// Names in any script, and a module named after a file whose name holds a
// line break, still give text LLVM reads.
TEST(Names, ModulesWithSuchNamesAssemble) {
  Module m("two\nlines");
  m.structs.insert("Ponto\xC3\xA9", StructFields{{"x", IrType::i32()}});
  Body f(0, "\xC3\xA1rea", IrType::i32(), false);
  LocalId p = f.new_local(IrType::ptr(IrType::struct_("Ponto\xC3\xA9")), std::nullopt, 0);
  f.params.push_back(p);
  BlockId e = f.new_block("entry");
  f.set_terminator(e, Terminator::Return{Operand::constant(Const::int_(1), IrType::i32())});
  Body g(1, "caller", IrType::i32(), false);
  LocalId q = g.new_local(IrType::ptr(IrType::struct_("Ponto\xC3\xA9")), std::nullopt, 0);
  g.params.push_back(q);
  LocalId r = g.new_local(IrType::i32(), std::nullopt, 0);
  BlockId ge = g.new_block("entry");
  // The call gives its callee by the raw name, so the definition and the call have to be quoted
  // alike for the module to assemble.
  g.push_inst(ge, Inst::Call{Place::of(r), "\xC3\xA1rea", {Operand::use(q)}, IrType::i32()}, std::nullopt);
  g.set_terminator(ge, Terminator::Return{Operand::use(r)});
  m.functions.push_back(std::move(f));
  m.functions.push_back(std::move(g));
  const std::string text = print_module(m, {});
  // With a raw line break, "lines" would begin a line of its own and be read as IR.
  EXPECT_EQ(text.find("two\nlines"), std::string::npos);
  EXPECT_VALID_IR(text);
}

TEST(Names, RenameMapCoversExportedBodiesAndPackageExterns) {
  Module m("app");
  Body exported(0, "util::run", IrType::void_(), false);
  exported.exported = true;
  Body generic(1, "id__i32", IrType::void_(), false);
  generic.exported = true;
  // A linkonce body keeps its name although it is exported: the linker merges copies from several
  // modules by symbol name, and a package prefix would make each copy distinct.
  generic.linkonce = true;
  Body main(2, "main", IrType::void_(), false);
  // Exported as well, yet never prefixed, because the C startup code looks for the symbol "main".
  main.exported = true;
  Body local(3, "helper", IrType::void_(), false);
  m.functions = {exported, generic, main, local};
  // The package given here, "math", supplies the prefix, not the package being built: the result
  // is vesk_math__math__sq. The extern without a package, "puts", keeps its C name.
  m.externs.push_back(ExternFn{"math__sq", {IrType::i32()}, "math", IrType::i32(), false, true});
  m.externs.push_back(ExternFn{"puts", {IrType::str()}, std::nullopt, IrType::i32(), false, false});
  RenameMap r = build_rename_map(m, "app");
  EXPECT_EQ(symbol_name(r, "util::run"), "vesk_app__util__run");
  EXPECT_EQ(symbol_name(r, "id__i32"), "id__i32");
  EXPECT_EQ(symbol_name(r, "main"), "main");
  EXPECT_EQ(symbol_name(r, "helper"), "helper");
  EXPECT_EQ(symbol_name(r, "math__sq"), "vesk_math__math__sq");
  EXPECT_EQ(symbol_name(r, "puts"), "puts");
}

TEST(Types, LlvmTypeText) {
  EXPECT_EQ(llvm_type(IrType::u16()), "i16");
  EXPECT_EQ(llvm_type(IrType::f32()), "float");
  EXPECT_EQ(llvm_type(IrType::never()), "void");
  EXPECT_EQ(llvm_type(IrType::array(IrType::i32(), 4)), "[4 x i32]");
  // Without a length the array is a pointer to its elements; with one it is an aggregate value.
  EXPECT_EQ(llvm_type(IrType::array(IrType::i32(), std::nullopt)), "ptr");
  EXPECT_EQ(llvm_type(IrType::struct_("geo::Point")), "%geo__Point");
  EXPECT_EQ(llvm_type(IrType::fun({}, IrType::i32())), "ptr");
}

// Reference values from an independent SipHash-1-3 (keys zero).
TEST(StringIds, SipHash13MatchesReference) {
  // The plain hash of "a" differs from its string_constant_id below, so the two functions cannot
  // stand in for each other.
  EXPECT_EQ(siphash13("a"), 4644417185603328019ULL);
  EXPECT_EQ(siphash13("hello"), 16350172494705860510ULL);
  EXPECT_EQ(siphash13("Hello, world!\n"), 6243705882230296853ULL);
  EXPECT_EQ(string_constant_id(""), 3476900567878811119ULL);
  EXPECT_EQ(string_constant_id("a"), 8186225505942432243ULL);
  // Seven characters and the closing 0xFF fill exactly one 8-byte SipHash word, the boundary
  // between the full-word and the leftover-byte paths.
  EXPECT_EQ(string_constant_id("abcdefg"), 2492161047327640297ULL);  // 8 bytes with the 0xFF
  EXPECT_EQ(string_constant_id("main"), 14467718814232352107ULL);
  EXPECT_EQ(string_constant_id("\xC3\xA9"), 15485919753795404723ULL);
  EXPECT_EQ(string_constant_id("Hello, world!\n"), 6411634372311930832ULL);
}

TEST(StringIds, Escaping) {
  // The terminating zero is part of the text, so even an empty string yields one byte.
  EXPECT_EQ(escape_string_constant(""), "\\00");
  EXPECT_EQ(escape_string_constant("\xC3\xA9"), "\\C3\\A9\\00");
  // "~" is the last printable ASCII character and stays; 0x7F, right after it, is escaped.
  // Non-ASCII bytes are escaped here too, unlike in names.
  EXPECT_EQ(escape_string_constant("a\tb\n\r\"\\\x01~\x7F"), "a\\09b\\0A\\0D\\22\\5C\\01~\\7F\\00");
  EXPECT_EQ(escape_string_constant("plain text 123"), "plain text 123\\00");
}

// The value is held as a double even when the constant is a 32-bit float, so the narrowing is part
// of what each case tests.
struct FloatCase {
  double value;
  bool f32;
  const char* text;  // nullptr: only checked for validity and round trip
};

TEST(ConstText, FloatsPrintAsLlvmReadsThem) {
  const double inf = std::numeric_limits<double>::infinity();
  // Integral values print in decimal, others as the hex bits of a double. A float is rounded first
  // and then widened, so 0.1 ends in A0000000 where the double ends in 9999999A; LLVM rejects a
  // float constant that is not exactly representable. Out of float range, 1e39 becomes infinity
  // and 1e-50 becomes 0.0.
  const std::vector<FloatCase> cases = {
      {3.0, false, "3.0"},
      {-0.0, false, "-0.0"},
      {1e21, false, "1000000000000000000000.0"},
      {0.1, false, "0x3FB999999999999A"},
      {2.5, false, "0x4004000000000000"},
      {5e-324, false, "0x0000000000000001"},
      {std::numeric_limits<double>::quiet_NaN(), false, "0x7FF8000000000000"},
      {inf, false, "0x7FF0000000000000"},
      {-inf, false, "0xFFF0000000000000"},
      {1e300, false, nullptr},
      {0.1, true, "0x3FB99999A0000000"},
      {3.0, true, "3.0"},
      {1e39, true, "0x7FF0000000000000"},
      {-1e39, true, "0xFFF0000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), true, "0x7FF8000000000000"},
      {1e-50, true, "0.0"},
  };
  std::string module;
  int n = 0;
  for (const FloatCase& c : cases) {
    std::string text = const_text(Const::float_(c.value), c.f32 ? IrType::f32() : IrType::f64(), kNoRenames);
    if (c.text) {
      EXPECT_EQ(text, c.text) << c.value << (c.f32 ? " as float" : "");
    }
    // Only decimal text of a finite double is read back: strtod would take the hex form as an
    // integer, not as bits, and a float's text may hold the rounded value.
    if (!c.f32 && std::isfinite(c.value) && text.find('x') == std::string::npos) {
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
    }
    // Every case becomes a global with its own number, so one assembler run covers them all.
    module += "@g" + std::to_string(n++) + " = global " + (c.f32 ? "float " : "double ") + text + "\n";
  }
  EXPECT_VALID_IR(module);
}

// Integral values are written without the C library up to 2^63: the text
// must be the one "%.1f" gives on both sides of that bound.
TEST(ConstText, IntegralFloatsMatchTheLibraryForm) {
  // 2^63 is 9223372036854775808, so 9.2e18 lies just below the bound and 1e19 above it.
  // 4503599627370497 is 2^52 + 1, where doubles have no fraction bits left.
  const double values[] = {
      1.0,    -1.0,    -12345.0, 4503599627370497.0,   9007199254740994.0, -4611686018427387904.0, 9.1e18, -9.1e18,
      9.2e18, -9.2e18, 1e19,     9223372036854775808.0};
  for (double v : values) {
    // Large enough for any double: the longest "%.1f" form has 309 digits, a sign, ".0" and the
    // terminator.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.1f", v);
    EXPECT_EQ(float_text(v, false), expected) << v;
    Const c = Const::float_(v);
    std::string appended;
    put_const(appended, c, IrType::f64(), kNoRenames);
    EXPECT_EQ(appended, expected) << v;
  }
}

TEST(ConstText, OtherConstants) {
  EXPECT_EQ(const_text(Const::int_(-5), IrType::i32(), kNoRenames), "-5");
  // The shift is done unsigned because 2^127 does not fit the signed type. The result is the one
  // value whose negation overflows, which a printer that drops the sign first would get wrong.
  Int128 min = static_cast<Int128>(static_cast<unsigned __int128>(1) << 127);
  EXPECT_EQ(const_text(Const::int_(min), IrType::i128(), kNoRenames), "-170141183460469231731687303715884105728");
  EXPECT_EQ(const_text(Const::bool_(true), IrType::i1(), kNoRenames), "true");
  // The requested type decides the spelling: "true" is valid only for i1, so wider integers get a
  // digit.
  EXPECT_EQ(const_text(Const::bool_(true), IrType::i32(), kNoRenames), "1");
  EXPECT_EQ(const_text(Const::char_(233), IrType::u32(), kNoRenames), "233");
  EXPECT_EQ(const_text(Const::null(), IrType::str(), kNoRenames), "null");
  // Element 1 of an array starting at null lies at an address equal to the size of one struct, so
  // LLVM works out the size itself.
  EXPECT_EQ(const_text(Const::size_of("a::P"), IrType::i64(), kNoRenames),
            "ptrtoint (ptr getelementptr (%a__P, ptr null, i32 1) to i64)");
  EXPECT_EQ(const_text(Const::global_ptr("a::g"), IrType::str(), kNoRenames), "@a__g");
  RenameMap r{{"f", "vesk_p__f"}};
  EXPECT_EQ(const_text(Const::fun_ptr("f"), IrType::str(), r), "@vesk_p__f");
  // The digits are string_constant_id("a"), which ties each use of a string to its global.
  EXPECT_EQ(const_text(Const::str("a"), IrType::str(), kNoRenames), "@str_8186225505942432243");
}

TEST(Places, NamesAndTypes) {
  Body b(0, "f", IrType::void_(), false);
  LocalId p = b.new_local(IrType::ptr(IrType::str()), std::nullopt, 0);
  LocalId a = b.new_local(IrType::array(IrType::f64(), 3), std::nullopt, 0);
  LocalId i = b.new_local(IrType::i64(), std::nullopt, 0);
  // Only the last field index enters the name, after the number of the root local: fields 1 and
  // then 2 of local 0 give "%v0_2".
  EXPECT_EQ(place_value_name(Place::field_of(Place::field_of(Place::of(p), 1), 2)), "%v0_2");
  EXPECT_EQ(place_value_name(Place::deref(Place::of(p))), "%deref_0");
  EXPECT_EQ(place_value_name(Place::index_of(Place::of(a), i)), "%v1_2");
  EXPECT_EQ(llvm_place_type(b, Place::deref(Place::of(p))), IrType::str());
  EXPECT_EQ(llvm_place_type(b, Place::index_of(Place::of(a), i)), IrType::f64());
  // An i64 has no fields to look up, so the local's own type comes back.
  EXPECT_EQ(llvm_place_type(b, Place::field_of(Place::of(i), 3)), IrType::i64());
}

TEST(Coercion, UsesCastConstantsDoNot) {
  Body b(0, "f", IrType::void_(), false);
  // Three fillers take numbers 0 to 2, so the next local prints as "%v3".
  for (int k = 0; k < 3; ++k) b.new_local(IrType::i64(), std::nullopt, 0);
  LocalId v3 = b.new_local(IrType::i32(), std::nullopt, 0);
  uint32_t counter = 0;
  Coerced c = coerce_operand(b, Operand::use(v3), IrType::i64(), kNoRenames, counter);
  EXPECT_EQ(c.prelude, "  %__cv0 = sext i32 %v3 to i64\n");
  EXPECT_EQ(c.value, "%__cv0");
  // An i32 wanted as a pointer is passed through unchanged, with no cast and no new temporary.
  c = coerce_operand(b, Operand::use(v3), IrType::str(), kNoRenames, counter);
  EXPECT_EQ(c.prelude, "");
  EXPECT_EQ(c.value, "%v3");
  c = coerce_operand(b, Operand::constant(Const::int_(7), IrType::i32()), IrType::f64(), kNoRenames, counter);
  EXPECT_EQ(c.value, "7.0");
  c = coerce_operand(b, Operand::constant(Const::int_(7), IrType::i32()), IrType::i8(), kNoRenames, counter);
  EXPECT_EQ(c.value, "7");
  c = coerce_operand(b, Operand::constant(Const::float_(0.1), IrType::f64()), IrType::f32(), kNoRenames, counter);
  EXPECT_EQ(c.value, "0x3FB99999A0000000");
  // Only the sext took a temporary. Constants are written directly in the target type, 7 becoming
  // "7.0" for f64, and leave the counter alone.
  EXPECT_EQ(counter, 1u);
}

std::vector<IrType> scalar_types() {
  return {IrType::i1(),  IrType::i8(),  IrType::i16(), IrType::i32(),  IrType::i64(), IrType::i128(), IrType::u8(),
          IrType::u16(), IrType::u32(), IrType::u64(), IrType::u128(), IrType::f32(), IrType::f64()};
}

TEST(Casts, ChosenByBothTypes) {
  // Sign extension would turn true into -1, so i1 always widens with zeros.
  EXPECT_EQ(cast_op_name(cast_op(IrType::i1(), IrType::i8())), "zext");
  EXPECT_EQ(cast_op_name(cast_op(IrType::i1(), IrType::i64())), "zext");
  EXPECT_EQ(cast_op_name(cast_op(IrType::i1(), IrType::f64())), "uitofp");
  EXPECT_EQ(cast_op_name(cast_op(IrType::i8(), IrType::i1())), "trunc");
  // The source's sign picks the widening: i32 -1 stays -1 through sext, while u8 255 stays 255
  // through zext. For floats, the sign of the integer side decides, whichever side that is.
  EXPECT_EQ(cast_op_name(cast_op(IrType::i32(), IrType::i64())), "sext");
  EXPECT_EQ(cast_op_name(cast_op(IrType::u8(), IrType::i32())), "zext");
  EXPECT_EQ(cast_op_name(cast_op(IrType::i64(), IrType::i32())), "trunc");
  EXPECT_EQ(cast_op_name(cast_op(IrType::i32(), IrType::u32())), "bitcast");
  EXPECT_EQ(cast_op_name(cast_op(IrType::u32(), IrType::f64())), "uitofp");
  EXPECT_EQ(cast_op_name(cast_op(IrType::i16(), IrType::f32())), "sitofp");
  EXPECT_EQ(cast_op_name(cast_op(IrType::f64(), IrType::u64())), "fptoui");
  EXPECT_EQ(cast_op_name(cast_op(IrType::f32(), IrType::i16())), "fptosi");
  EXPECT_EQ(cast_op_name(cast_op(IrType::f32(), IrType::f64())), "fpext");
  EXPECT_EQ(cast_op_name(cast_op(IrType::f64(), IrType::f32())), "fptrunc");
  EXPECT_EQ(cast_op_name(cast_op(IrType::str(), IrType::i64())), "ptrtoint");
  EXPECT_EQ(cast_op_name(cast_op(IrType::u64(), IrType::str())), "inttoptr");
  EXPECT_EQ(cast_op_name(cast_op(IrType::str(), IrType::str())), "bitcast");
}

TEST(Casts, FloatsToIntegersSaturate) {
  // Plain fptosi yields poison when the value does not fit. The saturating intrinsics clamp
  // instead, so 300.0 to u8 gives 255, and NaN gives 0. Their names carry both LLVM types, in
  // which u8 is i8.
  EXPECT_EQ(conversion_text(CastOp::FPToSI, IrType::f64(), IrType::i32(), "%v1"),
            "call i32 @llvm.fptosi.sat.i32.f64(double %v1)");
  EXPECT_EQ(conversion_text(CastOp::FPToUI, IrType::f32(), IrType::u8(), "%v1"),
            "call i8 @llvm.fptoui.sat.i8.f32(float %v1)");
  EXPECT_EQ(conversion_text(CastOp::SIToFP, IrType::i32(), IrType::f64(), "%v1"), "sitofp i32 %v1 to double");
}

// Shifts by counts that may reach the width, at every integer type, assemble.
TEST(Shifts, GuardedShiftsAreValidIr) {
  Module m("shifts");
  Body f(0, "shifts", IrType::void_(), false);
  BlockId e = f.new_block("entry");
  for (const IrType& t : scalar_types()) {
    // One bit cannot hold the counts 200 and 3 used below.
    if (!is_integer_type(t) || t.kind == IrTypeKind::I1) continue;
    LocalId x = f.new_local(t, std::nullopt, 0), n = f.new_local(t, std::nullopt, 0);
    f.params.push_back(x);
    f.params.push_back(n);
    for (IrBinOp op : {IrBinOp::Shl, IrBinOp::Shr}) {
      // The three counts are one known only at run time, one past every width (200 > 128) and one
      // below every width (3 < 8).
      for (const Operand& count :
           {Operand::use(n), Operand::constant(Const::int_(200), t), Operand::constant(Const::int_(3), t)}) {
        LocalId d = f.new_local(t, std::nullopt, 0);
        f.push_inst(e, Inst::BinOp{Place::of(d), op, Operand::use(x), count}, std::nullopt);
      }
    }
  }
  f.set_terminator(e, Terminator::Return{});
  m.functions.push_back(std::move(f));
  const std::string text = print_module(m, {});
  // The guard compares unsigned, so a negative count is caught as well: -1 reads as 4294967295,
  // far above 32.
  EXPECT_NE(text.find("icmp uge i32"), std::string::npos);
  EXPECT_VALID_IR(text);
}

// Every pair of scalar types assembles as a Cast instruction.
TEST(Casts, EveryScalarPairIsValidIr) {
  Module m("casts");
  Body f(0, "casts", IrType::void_(), false);
  std::vector<IrType> types = scalar_types();
  // Parameters are added in the order of types, so f.params[s] below has type types[s]. With 13
  // types, the loops emit 169 casts.
  for (const IrType& t : types) f.params.push_back(f.new_local(t, std::nullopt, 0));
  BlockId e = f.new_block("entry");
  for (size_t s = 0; s < types.size(); ++s) {
    for (const IrType& to : types) {
      LocalId d = f.new_local(to, std::nullopt, 0);
      f.push_inst(e, Inst::Cast{Place::of(d), Operand::use(f.params[s]), to}, std::nullopt);
    }
  }
  f.set_terminator(e, Terminator::Return{});
  m.functions.push_back(std::move(f));
  // This works on the module in place, so it must follow the last added instruction and come
  // before printing.
  choose_forms(m);
  EXPECT_VALID_IR(print_module(m, {}));
}

}  // namespace
}  // namespace vevez::ir::llvm
