/*
 * Parses dump text back into IR values, from one instruction up to a whole module. ValueReader is
 * a recursive-descent reader over one line that demands the exact spacing, names and field order
 * dump.cpp writes. ModuleReader splits the text into lines, picks a parser by each line's prefix
 * and assembles bodies from what it gets. It holds one body at a time, and the next `fn` line or
 * the end of the text completes it. The first failure stops the read and is reported as
 * `line:column: message`.
 */
#include "ir/dump_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "ir/dump.h"
#include "ir/dump_names.h"
#include "ir/runtime_fns.h"

namespace vevez::ir {

namespace {

// A failure deep in a value, carried up to the line it happened on.
struct Failure {
  // Zero-based offset into the text given to the reader. For module lines that is the whole line
  // including its indentation; the public functions add 1 to make a column.
  size_t pos;
  std::string what;
};

// Finds a whole word in a name table and casts its index to the enumerator, so the table must be
// in enumerator order. The comparison is for equality, not for a prefix: `I128` cannot match `I1`.
template <class T, size_t N>
std::optional<T> by_name(std::string_view word, const std::string_view (&names)[N]) {
  for (size_t k = 0; k < N; ++k) {
    if (names[k] == word) return static_cast<T>(k);
  }
  return std::nullopt;
}

using namespace dump_names;

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text of one value, read from `pos` on; every reader throws nothing and
// records the first failure, after which the others give neutral values.
class ValueReader {
 public:
  // The view is not copied, so the text must outlive the reader and the views word() returns.
  // ModuleReader passes the whole line with a start position past the prefix, which keeps failure
  // positions relative to the line.
  ValueReader(std::string_view text, size_t pos = 0) : text_(text), pos_(pos) {}

  size_t pos() const { return pos_; }
  bool failed() const { return failure_.has_value(); }
  // To be called only after failed() has returned true, because the optional is dereferenced
  // unchecked.
  const Failure& failure() const { return *failure_; }
  bool at_end() const { return pos_ >= text_.size(); }

  // Keeps the first failure and ignores later ones, since those are usually consequences of it.
  // The position is where the reader stands at the time of the call, so a check made after a value
  // was consumed points behind that value.
  void fail(std::string what) {
    if (!failure_) failure_ = Failure{pos_, std::move(what)};
  }
  // substr() throws when pos_ is past the end of the text, so each step forward in this class is
  // bounded by a match or by a size check.
  bool next_is(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  // The basic step of the grammar: consume `s` if it comes next. After a failure it always refuses
  // and stays where it is, which ends loops and keeps nested readers from following the text any
  // further.
  bool accept(std::string_view s) {
    if (failed() || !next_is(s)) return false;
    pos_ += s.size();
    return true;
  }
  void expect(std::string_view s) {
    if (!accept(s)) fail("expected `" + std::string(s) + "`");
  }
  // A variant or field name.
  std::string_view word() {
    // Takes the longest run of letters, digits and underscores, so it stops by itself at `(`, a
    // space or a comma. The result is a view into the text and is empty on failure.
    size_t start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
      ++pos_;
    }
    if (start == pos_) fail("expected a name");
    return text_.substr(start, pos_ - start);
  }

  // Reads an optional minus sign and decimal digits into an unsigned magnitude and applies the
  // sign last. This way the most negative value, whose magnitude 2^127 has no positive
  // counterpart, can be read.
  Int128 integer() {
    bool negative = accept("-");
    size_t start = pos_;
    unsigned __int128 magnitude = 0;
    constexpr unsigned __int128 kMax = ~static_cast<unsigned __int128>(0);
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      unsigned digit = static_cast<unsigned>(text_[pos_] - '0');
      // Tests before multiplying, so the magnitude never wraps. With 8 bits the limit would be
      // 255: for 25 followed by 5, (255 - 5) / 10 is 25 and passes; for 25 followed by 6, (255 -
      // 6) / 10 is 24 and fails.
      if (magnitude > (kMax - digit) / 10) {
        fail("integer out of range");
        return 0;
      }
      magnitude = magnitude * 10 + digit;
      ++pos_;
    }
    if (start == pos_) {
      fail("expected an integer");
      return 0;
    }
    constexpr unsigned __int128 kMin = static_cast<unsigned __int128>(1) << 127;
    // The negative side reaches one further than the positive: -2^127 is accepted, while +2^127 is
    // refused.
    if (magnitude > (negative ? kMin : kMin - 1)) {
      fail("integer out of range");
      return 0;
    }
    return negative ? static_cast<Int128>(~magnitude + 1) : static_cast<Int128>(magnitude);
  }
  template <class T>
  T unsigned_integer() {
    Int128 v = integer();
    // Reading through the 128-bit form first lets even the full uint64_t range be compared without
    // wrapping. For uint8_t, 255 passes, and 256 and -1 fail.
    if (v < 0 || v > static_cast<Int128>(std::numeric_limits<T>::max())) {
      fail("number out of range");
      return 0;
    }
    return static_cast<T>(v);
  }
  bool boolean() {
    if (accept("true")) return true;
    if (!accept("false")) fail("expected true or false");
    return false;
  }
  double floating() {
    // The special words come first because the character scan below does not know their letters.
    // `-inf` needs its own test, since `inf` does not match at the minus sign.
    if (accept("NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (accept("inf")) return std::numeric_limits<double>::infinity();
    if (accept("-inf")) return -std::numeric_limits<double>::infinity();
    size_t start = pos_;
    // Collects characters that can occur in a number without checking their order; from_chars
    // judges the form. It has to consume the whole run, so `1-2` is refused although `1` alone
    // would parse.
    while (pos_ < text_.size() && std::string_view("0123456789.-+e").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    double value = 0;
    auto r = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    if (start == pos_ || r.ec != std::errc() || r.ptr != text_.data() + pos_) fail("expected a number");
    return value;
  }

  // One escaped code point or byte after a backslash, appended to `out`.
  void escape(std::string& out, char quote) {
    // Called with the backslash already consumed. `quote` is the one quote character that may
    // follow it: `\'` is an unknown escape inside double quotes.
    if (pos_ >= text_.size()) return fail("unfinished escape");
    char c = text_[pos_++];
    switch (c) {
      case '\\': out += '\\'; return;
      case 't': out += '\t'; return;
      case 'r': out += '\r'; return;
      case 'n': out += '\n'; return;
      // Appends one NUL byte, and further digits are left as text: `\01` is NUL followed by `1`.
      case '0': out += '\0'; return;
      case 'u':
      case 'x': {
        expect("{");
        size_t start = pos_;
        uint32_t v = 0;
        // from_chars may look as far as the end of the text, but it stops at the first non-digit,
        // which is expected to be `}`. It takes neither a sign nor a `0x` prefix, and reports a
        // value beyond 32 bits through r.ec.
        auto r = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), v, 16);
        pos_ = static_cast<size_t>(r.ptr - text_.data());
        if (start == pos_ || r.ec != std::errc()) return fail("expected hexadecimal digits");
        expect("}");
        if (c == 'x') {
          if (v > 0xFF) return fail("a byte escape past 0xFF");
          out += static_cast<char>(v);
        } else {
          if (v > 0x10FFFF) return fail("a code point past U+10FFFF");
          append_utf8(out, v);
        }
        return;
      }
      default:
        if (c == quote) {
          out += c;
          return;
        }
        return fail(std::string("unknown escape \\") + c);
    }
  }
  // Copies bytes unchanged until the closing quote and hands backslashes to escape(). UTF-8 needs
  // no decoding here, because the bytes of a multi-byte character are all 0x80 or higher and
  // cannot be mistaken for a quote or backslash.
  std::string text() {
    std::string out;
    expect("\"");
    while (!failed()) {
      if (pos_ >= text_.size()) {
        fail("unfinished text");
        break;
      }
      char c = text_[pos_++];
      if (c == '"') break;
      if (c == '\\') {
        escape(out, '"');
      } else {
        out += c;
      }
    }
    return out;
  }
  // Collects the bytes between the quotes, whether escaped or literal, and then decodes them as
  // one code point. Either a single escape or a literal character is accepted, not a mix of both.
  uint32_t character() {
    expect("'");
    std::string bytes;
    if (accept("\\")) {
      escape(bytes, '\'');
    } else {
      while (pos_ < text_.size() && text_[pos_] != '\'') bytes += text_[pos_++];
    }
    expect("'");
    if (failed()) return 0;
    // Back from UTF-8: the one code point the quotes hold.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() == 1) return b[0];
    uint32_t c = 0;
    // The lead byte contributes what is left after its length marker, and each following byte adds
    // 6 bits. For C3 A9: 3, then (3 << 6) | 0x29 = 0xE9.
    if (bytes.size() == 2) c = b[0] & 0x1F;
    if (bytes.size() == 3) c = b[0] & 0x0F;
    if (bytes.size() == 4) c = b[0] & 0x07;
    // Also keeps the loop below away from empty input, for which there is no lead byte.
    if (bytes.empty() || bytes.size() > 4) {
      fail("expected one character");
      return 0;
    }
    for (size_t k = 1; k < bytes.size(); ++k) c = (c << 6) | (b[k] & 0x3F);
    return c;
  }

  // Counterpart of append_optional(). After a failure `each` may still run, but then yields a
  // filler value that the callers discard along with the failed line.
  template <class F>
  auto optional(F&& each) -> std::optional<decltype(each())> {
    if (accept("None")) return std::nullopt;
    expect("Some(");
    auto v = each();
    expect(")");
    return v;
  }
  // Counterpart of append_list(). `[]` is settled first because the loop always reads one element.
  // A trailing comma is refused: after `, ` another element has to follow. Checking failed() each
  // round makes sure that bad input ends the loop.
  template <class F>
  auto list(F&& each) -> std::vector<decltype(each())> {
    std::vector<decltype(each())> out;
    expect("[");
    if (accept("]")) return out;
    do {
      out.push_back(each());
    } while (!failed() && accept(", "));
    expect("]");
    return out;
  }
  // `name: ` of a record field, the first one after `Name { `.
  void field(std::string_view name, bool first = false) {
    // The caller has already consumed the opening `Name { `, so the first field has no comma in
    // front. Fields are demanded by name in a fixed order; a swapped or missing one is a failure.
    if (!first) expect(", ");
    expect(name);
    expect(": ");
  }

  LocalId local() {
    expect("LocalId(");
    LocalId id{unsigned_integer<uint32_t>()};
    expect(")");
    // Called for each local a value mentions, including parameters and index locals. ModuleReader
    // uses the highest id to decide how many locals a body needs.
    note(id);
    return id;
  }
  BlockId block() {
    expect("BlockId(");
    BlockId id{unsigned_integer<uint32_t>()};
    expect(")");
    return id;
  }

  // The compound forms are tried before the plain word, since their opening punctuation belongs to
  // the match. Recursion follows the nesting of the text: `Ptr(Ptr(I8))` calls type() three times.
  IrType type() {
    if (accept("Ptr(")) {
      IrType inner = type();
      expect(")");
      return IrType::ptr(std::move(inner));
    }
    if (accept("Array { ")) {
      field("elem", true);
      IrType elem = type();
      field("len");
      std::optional<uint64_t> len = optional([&] { return unsigned_integer<uint64_t>(); });
      expect(" }");
      return IrType::array(std::move(elem), len);
    }
    if (accept("Struct(")) {
      std::string name = text();
      expect(")");
      return IrType::struct_(std::move(name));
    }
    if (accept("Fun { ")) {
      field("params", true);
      std::vector<IrType> params = list([&] { return type(); });
      field("ret");
      IrType ret = type();
      expect(" }");
      return IrType::fun(std::move(params), std::move(ret));
    }
    std::string_view w = word();
    std::optional<IrTypeKind> kind = by_name<IrTypeKind>(w, kIrTypeKindNames);
    // The name table covers every type kind, so a word can be found and still be refused: kinds
    // that are not plain, according to is_plain(), need their parts and do not stand as a bare
    // word.
    if (!kind || !IrType(*kind).is_plain()) {
      fail("unknown type `" + std::string(w) + "`");
      return IrType::void_();
    }
    return IrType(*kind);
  }

  // Null and Undef return before the parenthesis is expected, because the dump writes them without
  // one. The other kinds share the opening and closing parenthesis around their payload.
  Const constant() {
    std::string_view w = word();
    if (w == "Null") return Const::null();
    if (w == "Undef") return Const::undef();
    expect("(");
    Const c;
    if (w == "Int") {
      c = Const::int_(integer());
    } else if (w == "Float") {
      c = Const::float_(floating());
    } else if (w == "Bool") {
      c = Const::bool_(boolean());
    } else if (w == "Char") {
      c = Const::char_(character());
    } else if (w == "Str") {
      c = Const::str(text());
    } else if (w == "FunPtr") {
      c = Const::fun_ptr(text());
    } else if (w == "SizeOf") {
      c = Const::size_of(text());
    } else if (w == "GlobalPtr") {
      c = Const::global_ptr(text());
    } else {
      fail("unknown constant `" + std::string(w) + "`");
    }
    expect(")");
    return c;
  }

  // Parses inside out: the base is read completely before the field number or index local behind
  // it. In `Index(Local(LocalId(0)), LocalId(1))` the base is local 0 and the index is local 1.
  Place place() {
    std::string_view w = word();
    expect("(");
    Place p;
    if (w == "Local") {
      p = Place::of(local());
    } else if (w == "Field") {
      Place base = place();
      expect(", ");
      p = Place::field_of(std::move(base), unsigned_integer<uint32_t>());
    } else if (w == "Index") {
      Place base = place();
      expect(", ");
      p = Place::index_of(std::move(base), local());
    } else if (w == "Deref") {
      p = Place::deref(place());
    } else {
      fail("unknown place `" + std::string(w) + "`");
    }
    expect(")");
    return p;
  }

  // Without `Use(` the text has to be a constant, so any other start is reported as a missing
  // `Const(`. The type after the constant is mandatory.
  Operand operand() {
    if (accept("Use(")) {
      Place p = place();
      expect(")");
      return Operand::use(std::move(p));
    }
    expect("Const(");
    Const c = constant();
    expect(", ");
    IrType ty = type();
    expect(")");
    return Operand::constant(std::move(c), std::move(ty));
  }
  std::vector<Operand> operands() {
    return list([&] { return operand(); });
  }
  std::optional<Place> optional_place() {
    return optional([&] { return place(); });
  }

  // Reads a word and looks it up in a name table; `what` just names the kind of thing in the
  // message. The enumerator 0 returned for an unknown word is a filler and carries no meaning once
  // fail() has been called.
  template <class E, size_t N>
  E name_of(const std::string_view (&names)[N], std::string_view what) {
    std::string_view w = word();
    std::optional<E> e = by_name<E>(w, names);
    if (!e) {
      fail("unknown " + std::string(what) + " `" + std::string(w) + "`");
      return static_cast<E>(0);
    }
    return *e;
  }

  // Nop is the one instruction without braces, so it is matched before the record form. record()
  // gets the kind and reads just the fields; the braces around them are handled here.
  Inst inst() {
    if (accept("Nop")) return Inst::Nop{};
    std::string_view kind = word();
    expect(" { ");
    Inst out = record(kind);
    expect(" }");
    return out;
  }

  // Each form is recognised by its opening text, punctuation included, in line with
  // append_terminator(). An unknown start yields Unreachable as a filler together with the
  // failure.
  Terminator terminator() {
    if (accept("Unreachable")) return Terminator::Unreachable{};
    if (accept("Return(")) {
      std::optional<Operand> v = optional([&] { return operand(); });
      expect(")");
      return Terminator::Return{std::move(v)};
    }
    if (accept("Jump(")) {
      BlockId b = block();
      expect(")");
      return Terminator::Jump{b};
    }
    if (accept("Branch { ")) {
      field("cond", true);
      Operand cond = operand();
      field("then_bb");
      BlockId then_bb = block();
      field("else_bb");
      BlockId else_bb = block();
      expect(" }");
      return Terminator::Branch{std::move(cond), then_bb, else_bb};
    }
    if (accept("Switch { ")) {
      field("value", true);
      Operand value = operand();
      field("cases");
      auto cases = list([&] {
        expect("(");
        Int128 v = integer();
        expect(", ");
        BlockId b = block();
        expect(")");
        return std::pair<Int128, BlockId>{v, b};
      });
      field("default");
      BlockId default_bb = block();
      expect(" }");
      return Terminator::Switch{std::move(value), std::move(cases), default_bb};
    }
    if (accept("TailCall { ")) {
      field("callee", true);
      std::string callee = text();
      field("args");
      std::vector<Operand> args = operands();
      expect(" }");
      return Terminator::TailCall{std::move(callee), std::move(args)};
    }
    fail("unknown terminator");
    return Terminator::Unreachable{};
  }

  // The highest local id named so far, so undeclared locals can be made.
  std::optional<uint32_t> highest_local() const { return highest_; }

 private:
  void note(LocalId id) {
    if (!highest_ || id.index > *highest_) highest_ = id.index;
  }

  // The fields of one instruction record, in their dump order.
  Inst record(std::string_view kind) {
    // Fields are read into variables one after the other, and at most the last one is read inside
    // the returned expression. Keep it that way: two reading calls as arguments of one function
    // call could run in either order.
    if (kind == "Assign") {
      field("dest", true);
      Place dest = place();
      field("value");
      return Inst::Assign{std::move(dest), operand()};
    }
    if (kind == "InlineAsm") {
      field("dest", true);
      std::optional<Place> dest = optional_place();
      field("template");
      std::string tmpl = text();
      field("constraints");
      std::string constraints = text();
      field("args");
      std::vector<Operand> args = operands();
      field("ret_ty");
      return Inst::InlineAsm{std::move(dest), std::move(tmpl), std::move(constraints), std::move(args), type()};
    }
    if (kind == "BinOp") {
      field("dest", true);
      Place dest = place();
      field("op");
      IrBinOp op = name_of<IrBinOp>(kBinOpNames, "operation");
      field("lhs");
      Operand lhs = operand();
      field("rhs");
      return Inst::BinOp{std::move(dest), op, std::move(lhs), operand()};
    }
    if (kind == "UnaryOp") {
      field("dest", true);
      Place dest = place();
      field("op");
      IrUnOp op = name_of<IrUnOp>(kUnOpNames, "operation");
      field("operand");
      return Inst::UnaryOp{std::move(dest), op, operand()};
    }
    if (kind == "Call") {
      field("dest", true);
      std::optional<Place> dest = optional_place();
      field("callee");
      std::string callee = text();
      field("args");
      std::vector<Operand> args = operands();
      field("ret_ty");
      return Inst::Call{std::move(dest), std::move(callee), std::move(args), type()};
    }
    if (kind == "CallIndirect") {
      field("dest", true);
      std::optional<Place> dest = optional_place();
      field("callee");
      Place callee = place();
      field("args");
      std::vector<Operand> args = operands();
      field("ret_ty");
      return Inst::CallIndirect{std::move(dest), std::move(callee), std::move(args), type()};
    }
    // Both kinds have the same fields, so they are read once and the kind word decides at the end
    // which struct is built.
    if (kind == "Alloc" || kind == "StackAlloc") {
      field("dest", true);
      Place dest = place();
      field("ty");
      IrType ty = type();
      if (kind == "Alloc") return Inst::Alloc{std::move(dest), std::move(ty)};
      return Inst::StackAlloc{std::move(dest), std::move(ty)};
    }
    if (kind == "Store") {
      field("dest_ptr", true);
      Place dest = place();
      field("value");
      return Inst::Store{std::move(dest), operand()};
    }
    if (kind == "Load") {
      field("dest", true);
      Place dest = place();
      field("src_ptr");
      Place src = place();
      field("ty");
      return Inst::Load{std::move(dest), std::move(src), type()};
    }
    if (kind == "Gep") {
      field("dest", true);
      Place dest = place();
      field("base");
      Place base = place();
      field("index");
      Operand index = operand();
      field("elem_ty");
      return Inst::Gep{std::move(dest), std::move(base), std::move(index), type()};
    }
    if (kind == "GepField") {
      field("dest", true);
      Place dest = place();
      field("base");
      Place base = place();
      field("struct_name");
      std::string name = text();
      field("field_idx");
      uint32_t idx = unsigned_integer<uint32_t>();
      field("field_ty");
      return Inst::GepField{std::move(dest), std::move(base), std::move(name), idx, type()};
    }
    if (kind == "Cast") {
      field("dest", true);
      Place dest = place();
      field("value");
      Operand value = operand();
      field("ty");
      IrType ty = type();
      std::optional<CastOp> op;
      // The field is optional in the text, so its comma and name are probed with accept() instead
      // of field(), which would fail. Without it `op` stays empty, just as it was when dumped.
      if (accept(", op: ")) op = name_of<CastOp>(kCastOpNames, "conversion");
      return Inst::Cast{std::move(dest), std::move(value), std::move(ty), op};
    }
    if (kind == "Phi") {
      field("dest", true);
      Place dest = place();
      field("ty");
      IrType ty = type();
      field("incomings");
      auto incomings = list([&] {
        expect("(");
        BlockId b = block();
        expect(", ");
        Operand v = operand();
        expect(")");
        return std::pair<BlockId, Operand>{b, std::move(v)};
      });
      return Inst::Phi{std::move(dest), std::move(ty), std::move(incomings)};
    }
    if (kind == "Move") {
      field("dest", true);
      Place dest = place();
      field("src");
      return Inst::Move{std::move(dest), place()};
    }
    if (kind == "Drop") {
      field("place", true);
      Place p = place();
      std::optional<Release> release;
      // Matched with its leading comma and the nested opening in one piece; if it is absent, the
      // Drop has no release. The nested record is closed here, while the outer brace is left to
      // inst().
      if (accept(", release: Release { ")) {
        field("fn", true);
        std::string fn = text();
        // Returns a null pointer for an unknown name. The failure is recorded, the remaining
        // fields are still run through harmlessly, and the pointer is tested again before it is
        // used.
        const RuntimeFnInfo* f = find_runtime_fn(fn);
        if (!f) fail("`" + fn + "` is no runtime function");
        field("through_slot");
        bool through_slot = boolean();
        field("struct_drop");
        std::optional<std::string> struct_drop = optional([&] { return text(); });
        field("none");
        bool none = boolean();
        expect(" }");
        if (f) release = Release{f->fn, through_slot, std::move(struct_drop), none};
      }
      return Inst::Drop{std::move(p), std::move(release)};
    }
    if (kind == "GenCheck" || kind == "GenCapture") {
      field("saw_slot", true);
      LocalId saw = local();
      field("ref_slot");
      LocalId ref = local();
      field("ptr");
      Operand ptr = operand();
      // GenCapture ends after `ptr`, while GenCheck has one more field, `var`, so the shared part
      // is read first and the kinds separate here.
      if (kind == "GenCapture") return Inst::GenCapture{saw, ref, std::move(ptr)};
      field("var");
      return Inst::GenCheck{saw, ref, std::move(ptr), text()};
    }
    fail("unknown instruction `" + std::string(kind) + "`");
    return Inst::Nop{};
  }

  std::string_view text_;
  size_t pos_;
  // Set once by fail() and never cleared, so a reader that has failed stays failed; parsing again
  // needs a new ValueReader.
  std::optional<Failure> failure_;
  // Empty until a local is mentioned, which keeps "no locals" apart from "highest is local 0".
  std::optional<uint32_t> highest_;

 public:
  // `Local { ... }` of a detailed dump.
  Local local_decl() {
    // The caller has consumed `  Local { `, so reading starts at the first field name. The
    // declared id passes through local() and so counts towards the highest id as well.
    Local l;
    field("id", true);
    l.id = local();
    field("ty");
    l.ty = type();
    field("name");
    l.name = optional([&] { return text(); });
    field("is_var");
    l.is_var = unsigned_integer<uint8_t>();
    field("drop_kind");
    l.drop_kind = optional([&] { return name_of<DropKind>(kDropKindNames, "drop kind"); });
    expect(" }");
    return l;
  }
};

// A whole line holds one value: the reader must end exactly at its end.
template <class T, class F>
Result<T> read_one(std::string_view text, F&& each) {
  // Turns a ValueReader run into a Result. Text left over is a failure: for `Nop;` the value is
  // complete at offset 3, and the error reads `1:4: unexpected text after the value`. The line
  // number is fixed at 1, because the input is one value.
  ValueReader r(text);
  T value = each(r);
  if (!r.failed() && !r.at_end()) r.fail("unexpected text after the value");
  if (r.failed()) return err("1:" + std::to_string(r.failure().pos + 1) + ": " + r.failure().what);
  return value;
}

class ModuleReader {
 public:
  explicit ModuleReader(std::string_view text) : text_(text), module_("") {}

  Result<Module> run() {
    // Counts empty lines too, so reported numbers match the lines of the input although empty ones
    // are skipped.
    size_t line_no = 0;
    for (size_t pos = 0; pos < text_.size();) {
      size_t eol = text_.find('\n', pos);
      if (eol == std::string_view::npos) eol = text_.size();
      std::string_view line = text_.substr(pos, eol - pos);
      // May end up one past the end of the text when the last line has no newline; the loop
      // condition then stops before the position is used again.
      pos = eol + 1;
      ++line_no;
      if (line.empty()) continue;
      if (auto bad = read_line(line); bad) {
        return err(std::to_string(line_no) + ":" + std::to_string(bad->pos + 1) + ": " + bad->what);
      }
    }
    // The last body has no `fn` line after it to complete it, so it is added here. Without this
    // call it would be lost.
    finish_body();
    // A member is not moved implicitly on return, so the move is spelled out. It empties the
    // reader, which is therefore good for one run.
    return std::move(module_);
  }

 private:
  std::optional<Failure> read_line(std::string_view line) {
    // The order of these tests matters. Unindented module-level lines come first and are allowed
    // without a body. Then a body is required, then the special indented lines, and an instruction
    // last, because it shares the two-space indentation with all of them.
    if (line.starts_with("fn ")) return start_body(line);
    if (line.starts_with("Struct { ")) return read_struct(line);
    if (line.starts_with("Module { ")) return read_module_fields(line);
    if (line.starts_with("Global { ")) return read_global(line);
    if (line.starts_with("Extern { ")) return read_extern(line);
    if (!body_) return Failure{0, "expected `fn` before this line"};
    if (line.starts_with("  Local { ")) return read_local(line);
    if (line.starts_with("  Body { ")) return read_body_fields(line);
    if (line.starts_with("  Block { ")) return read_block(line);
    if (line.starts_with("  -> ")) {
      ValueReader r(line, 5);
      Terminator t = r.terminator();
      // The line is checked before current_block() is called, since that call may create a block.
      // The same order is kept for instructions below.
      if (auto bad = done(r)) return bad;
      current_block().terminator = std::move(t);
      // The block is complete; the next instruction, terminator or Block line starts another one.
      open_ = false;
      return std::nullopt;
    }
    if (!line.starts_with("  ")) return Failure{0, "expected an instruction, a terminator or `fn`"};
    ValueReader r(line, 2);
    Inst inst = r.inst();
    if (auto bad = done(r)) return bad;
    current_block().insts.push_back(std::move(inst));
    return std::nullopt;
  }

  // A value line is read to its end; what it names counts for the locals.
  std::optional<Failure> done(ValueReader& r) {
    if (!r.failed() && !r.at_end()) r.fail("unexpected text after the value");
    if (r.failed()) return r.failure();
    // Runs only for a line that was read without failure. Taking the maximum lets the locals be
    // named in any order across the lines of a body.
    if (auto h = r.highest_local()) highest_ = std::max(highest_.value_or(0), *h);
    return std::nullopt;
  }

  std::optional<Failure> start_body(std::string_view line) {
    // Must come before the parameters are read: it resets highest_, and done() then records the
    // parameters' ids for the new body. In the opposite order they would count for the previous
    // one.
    finish_body();
    constexpr std::string_view kParams = " params=";
    // Searches from the right, because the name is written unquoted and might itself contain `
    // params=`. The name lies between offset 3, behind `fn `, and this position.
    size_t at = line.rfind(kParams);
    if (at == std::string_view::npos || at < 3) return Failure{3, "expected ` params=` after the name"};
    ValueReader r(line, at + kParams.size());
    std::vector<LocalId> params = r.list([&] { return r.local(); });
    if (auto bad = done(r)) return bad;
    // Return type Void and the flag are defaults, since the `fn` line does not give them. A `Body`
    // line in a detailed dump replaces them along with the running id.
    body_.emplace(next_id_++, std::string(line.substr(3, at - 3)), IrType::void_(), false);
    body_->params = std::move(params);
    return std::nullopt;
  }

  std::optional<Failure> read_struct(std::string_view line) {
    // Starts at offset 9, right behind the `Struct { ` that read_line() has matched. The readers
    // below do the same, with 9 or 10 according to the length of their prefix.
    ValueReader r(line, 9);
    r.field("name", true);
    std::string name = r.text();
    r.field("fields");
    StructFields fields = r.list([&] {
      r.expect("(");
      std::string field = r.text();
      r.expect(", ");
      IrType ty = r.type();
      r.expect(")");
      return std::pair<std::string, IrType>{std::move(field), std::move(ty)};
    });
    r.expect(" }");
    if (auto bad = done(r)) return bad;
    module_.structs.insert(std::move(name), std::move(fields));
    return std::nullopt;
  }

  std::optional<Failure> read_module_fields(std::string_view line) {
    ValueReader r(line, 9);
    r.field("name", true);
    // Written straight into the module, even if a later field fails. That does no harm, because a
    // failure makes run() return the error instead of the module.
    module_.name = r.text();
    r.field("init_fn");
    module_.init_fn = r.optional([&] { return r.text(); });
    r.field("skip_struct_export");
    module_.skip_struct_export = r.boolean();
    r.field("import_height");
    module_.import_height = r.unsigned_integer<uint32_t>();
    r.expect(" }");
    return done(r);
  }

  std::optional<Failure> read_global(std::string_view line) {
    ValueReader r(line, 9);
    Global g;
    r.field("name", true);
    g.name = r.text();
    r.field("ty");
    g.ty = r.type();
    r.field("init");
    g.init = r.optional([&] { return r.text(); });
    r.field("linkage");
    std::string_view linkage = r.word();
    if (linkage == "Exported") {
      g.linkage = GlobalLinkage::Exported;
    } else if (linkage == "Imported") {
      g.linkage = GlobalLinkage::Imported;
    } else if (linkage != "Internal") {
      // Reached for a word that is none of the three linkages. For `Internal` nothing is assigned,
      // so the linkage keeps the value a new Global starts with.
      r.fail("unknown linkage `" + std::string(linkage) + "`");
    }
    r.field("module_name");
    g.module_name = r.optional([&] { return r.text(); });
    r.expect(" }");
    if (auto bad = done(r)) return bad;
    module_.globals.push_back(std::move(g));
    return std::nullopt;
  }

  std::optional<Failure> read_extern(std::string_view line) {
    ValueReader r(line, 9);
    ExternFn e;
    r.field("name", true);
    e.name = r.text();
    r.field("params");
    e.params = r.list([&] { return r.type(); });
    r.field("aux_text");
    e.aux_text = r.optional([&] { return r.text(); });
    r.field("ret");
    e.ret = r.type();
    r.field("variadic");
    e.variadic = r.boolean();
    r.field("aux_flag");
    e.aux_flag = r.boolean();
    r.expect(" }");
    if (auto bad = done(r)) return bad;
    module_.externs.push_back(std::move(e));
    return std::nullopt;
  }

  std::optional<Failure> read_local(std::string_view line) {
    ValueReader r(line, 10);
    Local l = r.local_decl();
    if (auto bad = done(r)) return bad;
    // The id has to equal the position in the list, so the first declaration must be LocalId(0),
    // the next LocalId(1). This rules out gaps and duplicates, and finish_body() relies on it when
    // it appends further locals by position.
    if (l.id.index != declared_.size()) return Failure{10, "locals are declared in id order from 0"};
    declared_.push_back(std::move(l));
    return std::nullopt;
  }

  std::optional<Failure> read_body_fields(std::string_view line) {
    ValueReader r(line, 9);
    // Fills the open body in place, replacing the defaults from start_body(). The locals in
    // `address_taken` count towards the highest id through done(), like those in any other line.
    Body& b = *body_;
    r.field("id", true);
    b.id = r.unsigned_integer<uint32_t>();
    r.field("ret");
    b.ret = r.type();
    r.field("is_async");
    b.is_async = r.boolean();
    r.field("exported");
    b.exported = r.boolean();
    r.field("linkonce");
    b.linkonce = r.boolean();
    // Read as 64-bit numbers because they are positions in the parameter list, not LocalIds, and
    // so must not raise the highest local id.
    auto positions = [&] { return r.list([&] { return r.unsigned_integer<uint64_t>(); }); };
    r.field("inout_param_positions");
    b.inout_param_positions = positions();
    r.field("sink_param_positions");
    b.sink_param_positions = positions();
    r.field("address_taken");
    b.address_taken = r.list([&] { return r.local(); });
    r.expect(" }");
    return done(r);
  }

  std::optional<Failure> read_block(std::string_view line) {
    ValueReader r(line, 10);
    r.field("label", true);
    std::string label = r.text();
    r.expect(" }");
    if (auto bad = done(r)) return bad;
    // A block that is still open has no terminator yet. Accepting the line would leave that block
    // unfinished and send the following instructions to the new one.
    if (open_) return Failure{2, "a block starts before the one above has its terminator"};
    BlockId id = body_->new_block("");
    // The label is assigned afterwards instead of being passed to new_block(), so the block
    // carries exactly the text of the line whatever new_block() makes of its argument.
    body_->block(id).label = std::move(label);
    open_ = true;
    return std::nullopt;
  }

  // The block the next line belongs to: the open one, or a new block that a
  // plain dump does not announce.
  Block& current_block() {
    // In a plain dump the first line after an arrow opens the next block, so two arrow lines in a
    // row give a block without instructions. The reference is good until the next block is added,
    // so the callers use it at once.
    if (!open_) {
      BlockId id = body_->new_block("bb");
      open_ = true;
      return body_->block(id);
    }
    return body_->blocks.back();
  }

  void finish_body() {
    // Does nothing without an open body, which is the case at the first `fn` line and for text
    // that has no functions.
    if (!body_) return;
    Body& b = *body_;
    b.locals = std::move(declared_);
    // A moved-from vector has no guaranteed content, so it is cleared to start the next body's
    // declarations from zero.
    declared_.clear();
    // Ids start at 0, so the count is one more than the highest id. A plain body that names locals
    // 0 to 2 and declares none gets three; declared locals are kept, and just the missing ones
    // behind them are added.
    uint32_t needed = highest_ ? *highest_ + 1 : 0;
    while (b.locals.size() < needed) {
      Local l;
      l.id = LocalId{static_cast<uint32_t>(b.locals.size())};
      b.locals.push_back(std::move(l));
    }
    b.next_local = static_cast<uint32_t>(b.locals.size());
    // The dump text does not list predecessors. They are computed here because by now the blocks
    // and terminators of the body have all been read.
    b.compute_preds();
    module_.functions.push_back(std::move(b));
    module_.next_fn_id = next_id_;
    // Also ends the body for read_line(): until the next `fn` line, an indented line is refused.
    body_.reset();
    highest_.reset();
    open_ = false;
  }

  std::string_view text_;
  Module module_;
  // The body being read; empty before the first `fn` line. It moves into the module when
  // finish_body() runs.
  std::optional<Body> body_;
  // Locals from `Local` lines, held here until the body is complete. It stays empty for a plain
  // dump.
  std::vector<Local> declared_;
  // Highest local id named in the current body's lines so far; finish_body() resets it.
  std::optional<uint32_t> highest_;
  uint32_t next_id_ = 0;
  // True from the start of a block until its terminator. current_block() uses it to choose between
  // the last block and a new one.
  bool open_ = false;
};

}  // namespace

// The text is read through views, so it has to stay alive for the duration of the call; names and
// texts are copied into the module as strings.
Result<Module> read_module(std::string_view text) { return ModuleReader(text).run(); }

Result<Inst> read_inst(std::string_view text) {
  return read_one<Inst>(text, [](ValueReader& r) { return r.inst(); });
}
Result<Terminator> read_terminator(std::string_view text) {
  return read_one<Terminator>(text, [](ValueReader& r) { return r.terminator(); });
}
Result<IrType> read_type(std::string_view text) {
  return read_one<IrType>(text, [](ValueReader& r) { return r.type(); });
}

}  // namespace vevez::ir
