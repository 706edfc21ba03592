/*
 * Turns IR values into their dump text by appending to one shared std::string. Small append_*
 * functions write the leaves, and larger ones nest them: a module writes its bodies, a body its
 * instructions and terminators, and those their operands, places, types and constants. Record
 * keeps the punctuation of `Name { a: x }` forms uniform, with fields appearing in the order they
 * are called. The public functions at the end wrap these writers and return the finished string.
 * ValueReader in dump_reader.cpp parses this text strictly by position, so a changed name,
 * separator or field order has to change there too.
 */
#include "ir/dump.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "ir/dump_names.h"
#include "ir/runtime_fns.h"
#include "support/check.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace vevez::ir {

namespace {

using namespace dump_names;

// Lowercase hexadecimal without prefix or padding: 0x1B gives `1b`. A 32-bit value needs at most 8
// digits, so 16 characters always suffice and the result code is not looked at.
void append_hex(std::string& out, uint32_t value) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// One code point inside quotes; `quote` is the quote character that needs a backslash.
void append_escaped(std::string& out, uint32_t c, char quote) {
  switch (c) {
    case '\\': out += "\\\\"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\0': out += "\\0"; return;
    default: break;
  }
  // Just the quote in use is escaped: `'` stays bare inside a double-quoted text, and `"` stays
  // bare inside a character constant.
  if (c == static_cast<unsigned char>(quote)) {
    out += '\\';
    out += quote;
    return;
  }
  bool scalar = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
  if (!scalar || !unicode::is_printable(static_cast<char32_t>(c))) {
    out += "\\u{";
    append_hex(out, c);
    out += '}';
    return;
  }
  // Scalar values only reach here: the rest were escaped above.
  utf8::append(out, static_cast<char32_t>(c));
}

// Decodes one well-formed UTF-8 sequence at text[i]; its length, or 0 when the
// bytes there are not one (overlong forms, surrogates and values past U+10FFFF included).
size_t decode_one(std::string_view text, size_t i, uint32_t& c) {
  // The caller guarantees i < text.size(). On a return of 0, `c` may hold a half-built value and
  // must not be used. Example: C3 A9 starts with c = 3, then (3 << 6) | 0x29 gives 0xE9 with
  // length 2.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  size_t len = 0;
  // The smallest code point that needs this many bytes. C0 80 decodes to 0, which is below 0x80,
  // and so is refused as overlong.
  uint32_t min = 0;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Tested before the loop reads further bytes, so a sequence cut off at the end of the text is
  // refused without reading past it.
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // The lead byte test lets F4 to F7 through with values above U+10FFFF, and three bytes can spell
  // a surrogate, so both ranges are checked on the finished value.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

void append_text(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    size_t len = decode_one(text, i, c);
    if (len == 0) {
      // Not text: the byte itself, so nothing is lost.
      out += "\\x{";
      append_hex(out, static_cast<unsigned char>(text[i]));
      out += '}';
      // Advances by one byte, not by the length the lead byte announced, so a valid character
      // right after a bad byte is still decoded. E2 82 at the end of a text becomes
      // `\x{e2}\x{82}`.
      ++i;
      continue;
    }
    append_escaped(out, c, '"');
    i += len;
  }
  out += '"';
}

// Digits are collected from the lowest up and then written backwards: -120 fills the buffer with
// 0, 2, 1 and comes out as `-120`. The largest magnitude, 2^127, has 39 digits, so the 40
// characters hold every value.
void append_int128(std::string& out, Int128 value) {
  // The magnitude in unsigned form, so the most negative value needs no special case.
  unsigned __int128 magnitude =
      value < 0 ? ~static_cast<unsigned __int128>(value) + 1 : static_cast<unsigned __int128>(value);
  char digits[40];
  size_t n = 0;
  // A do-while, so that zero still produces one digit.
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out += '-';
  while (n > 0) out += digits[--n];
}

// Chooses between plain and exponent form by magnitude, then adjusts what std::to_chars gives.
// Called without a precision, to_chars picks the fewest digits that read back to the same double.
void append_float(std::string& out, double value) {
  // NaN and the infinities are handled first, since the range comparisons and the digit handling
  // below are meant for finite numbers. The sign of a NaN is not written.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  double magnitude = std::fabs(value);
  // Zero is excluded from the small range, so it takes the fixed form: 0.0 gives `0` and then
  // `0.0`, and -0.0 keeps its sign as `-0.0`.
  if (magnitude >= 1e16 || (magnitude != 0 && magnitude < 1e-4)) {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    VEVEZ_CHECK(r.ec == std::errc(), "a double always fits 64 characters");
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    size_t e = text.find('e');
    VEVEZ_CHECK(e != std::string_view::npos, "scientific form has an exponent");
    // The mantissa is copied as it is, so a whole one gets no fraction: 1e16 is `1e+16` from
    // to_chars and ends as `1e16`, while 2.5e-07 ends as `2.5e-7`.
    out.append(text.substr(0, e));
    out += 'e';
    // "e+16" becomes "e16", "e-07" becomes "e-7".
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    out += std::to_string(exponent);
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  VEVEZ_CHECK(r.ec == std::errc(), "a double below 1e16 always fits 64 characters");
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  out.append(text);
  // Marks a whole number as a float: 3 becomes `3.0`. Without this the digits would look the same
  // as those of an integer constant.
  if (text.find('.') == std::string_view::npos) out += ".0";
}

// Declared ahead because Record's helpers call these three, while the definitions of append_type
// and the instruction writers in turn use Record.
void append_type(std::string& out, const IrType& t);
void append_place(std::string& out, const Place& p);
void append_operand(std::string& out, const Operand& o);

void append_local(std::string& out, LocalId id) {
  out += "LocalId(";
  out += std::to_string(id.index);
  out += ')';
}
void append_block(std::string& out, BlockId id) {
  out += "BlockId(";
  out += std::to_string(id.index);
  out += ')';
}

// Writes `[a, b]`, or `[]` for an empty vector. `each` receives an element and must append it to
// the same string itself; its return value is ignored.
template <class T, class F>
void append_list(std::string& out, const std::vector<T>& items, F&& each) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    each(items[i]);
  }
  out += ']';
}

// Writes `None` or `Some(x)`. As with append_list(), `each` appends to the same string and runs
// just when there is a value.
template <class T, class F>
void append_optional(std::string& out, const std::optional<T>& value, F&& each) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  each(*value);
  out += ')';
}

// Name { a: x, b: y }: fields are written through field(), closed by end().
class Record {
 public:
  // The opening text is written on construction, so a Record must be created exactly where its
  // text belongs. There is no destructor that closes it: each user has to call end(), after the
  // last field and before writing anything that follows.
  Record(std::string& out, std::string_view name) : out_(out) {
    out_ += name;
    out_ += " { ";
  }
  // Writes the separator and `name: `, then hands back the output string for the value. Nothing
  // else may be written between this call and the value. The first field gets no comma because the
  // constructor has already left `{ ` behind.
  std::string& field(std::string_view name) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    return out_;
  }
  void end() { out_ += " }"; }

  void type(std::string_view name, const IrType& t) { append_type(field(name), t); }
  void place(std::string_view name, const Place& p) { append_place(field(name), p); }
  void operand(std::string_view name, const Operand& o) { append_operand(field(name), o); }
  void text(std::string_view name, std::string_view t) { append_text(field(name), t); }
  void local(std::string_view name, LocalId id) { append_local(field(name), id); }
  void block(std::string_view name, BlockId id) { append_block(field(name), id); }
  // For words that need no quotes: variant names, numbers, `true`, `false` and `None`. Free text
  // goes through text() instead, so that a comma or brace inside it cannot be taken for
  // punctuation.
  void bare(std::string_view name, std::string_view word) { field(name) += word; }
  void optional_place(std::string_view name, const std::optional<Place>& p) {
    append_optional(field(name), p, [&](const Place& x) { append_place(out_, x); });
  }
  void operands(std::string_view name, const std::vector<Operand>& list) {
    append_list(field(name), list, [&](const Operand& x) { append_operand(out_, x); });
  }

 private:
  // A reference to the caller's string, so nested Records and direct appends all extend the same
  // text in call order. The string must outlive the Record.
  std::string& out_;
  bool first_ = true;
};

// Recursive over pointee, element, parameter and return types. A struct is written by name alone,
// as in `Ptr(Struct("P"))`, so a struct that points to itself does not lead to endless nesting;
// its layout appears in the module's Struct lines.
void append_type(std::string& out, const IrType& t) {
  switch (t.kind) {
    case IrTypeKind::I1:
    case IrTypeKind::I8:
    case IrTypeKind::I16:
    case IrTypeKind::I32:
    case IrTypeKind::I64:
    case IrTypeKind::I128:
    case IrTypeKind::U8:
    case IrTypeKind::U16:
    case IrTypeKind::U32:
    case IrTypeKind::U64:
    case IrTypeKind::U128:
    case IrTypeKind::F32:
    case IrTypeKind::F64:
    case IrTypeKind::Void:
    case IrTypeKind::Never: out += ir_type_kind_name(t.kind); return;
    case IrTypeKind::Ptr:
      out += "Ptr(";
      append_type(out, t.pointee());
      out += ')';
      return;
    case IrTypeKind::Array: {
      Record r(out, "Array");
      r.type("elem", t.elem());
      // An array without a length is written `len: None`, so the field is present in both cases
      // and the reader can expect it unconditionally.
      if (t.len) {
        r.field("len") += "Some(" + std::to_string(*t.len) + ")";
      } else {
        r.bare("len", "None");
      }
      r.end();
      return;
    }
    case IrTypeKind::Struct:
      out += "Struct(";
      append_text(out, t.name);
      out += ')';
      return;
    case IrTypeKind::Fun: {
      Record r(out, "Fun");
      append_list(r.field("params"), t.params.vec(), [&](const IrType& p) { append_type(out, p); });
      r.type("ret", t.ret());
      r.end();
      return;
    }
  }
  // Each case above returns, so this is reached just for a kind value outside the listed
  // enumerators. There is no default label, which lets the compiler warn when a new kind is added
  // without a case.
  VEVEZ_UNREACHABLE("IrType kind out of range");
}

// Constants with a payload are written `Kind(payload)`, while Null and Undef are bare words. The
// type is not part of this text; append_operand() adds it.
void append_const(std::string& out, const Const& c) {
  auto wrapped = [&](std::string_view name, auto&& body) {
    out += name;
    out += '(';
    body();
    out += ')';
  };
  switch (c.kind) {
    case ConstKind::Int: wrapped("Int", [&] { append_int128(out, c.int_value); }); return;
    case ConstKind::Float: wrapped("Float", [&] { append_float(out, c.float_value); }); return;
    case ConstKind::Bool: wrapped("Bool", [&] { out += c.bool_value ? "true" : "false"; }); return;
    case ConstKind::Char: wrapped("Char", [&] { out += quote_char(c.char_value); }); return;
    case ConstKind::Str: wrapped("Str", [&] { append_text(out, c.text); }); return;
    // FunPtr, SizeOf and GlobalPtr keep their name in the same `text` member as Str, so the kind
    // word in front is what tells them apart when read back.
    case ConstKind::FunPtr: wrapped("FunPtr", [&] { append_text(out, c.text); }); return;
    case ConstKind::SizeOf: wrapped("SizeOf", [&] { append_text(out, c.text); }); return;
    case ConstKind::GlobalPtr: wrapped("GlobalPtr", [&] { append_text(out, c.text); }); return;
    case ConstKind::Null: out += "Null"; return;
    case ConstKind::Undef: out += "Undef"; return;
  }
  VEVEZ_UNREACHABLE("Const kind out of range");
}

// Writes the outermost step first and recurses towards the base: field 1 behind a pointer in local
// 0 is `Field(Deref(Local(LocalId(0))), 1)`.
void append_place(std::string& out, const Place& p) {
  switch (p.kind) {
    case PlaceKind::Local:
      out += "Local(";
      append_local(out, p.local);
      out += ')';
      return;
    case PlaceKind::Field:
      out += "Field(";
      append_place(out, p.base());
      out += ", ";
      out += std::to_string(p.field);
      out += ')';
      return;
    // For Index, `p.local` is the local holding the index, not the base as in the Local case. An
    // index is therefore always a local here, never a constant.
    case PlaceKind::Index:
      out += "Index(";
      append_place(out, p.base());
      out += ", ";
      append_local(out, p.local);
      out += ')';
      return;
    case PlaceKind::Deref:
      out += "Deref(";
      append_place(out, p.base());
      out += ')';
      return;
  }
  VEVEZ_UNREACHABLE("Place kind out of range");
}

// A constant carries its type next to its value, because the value alone does not give a width:
// `Const(Int(1), I32)` and `Const(Int(1), I64)` differ in the type alone. A place is written
// without its type.
void append_operand(std::string& out, const Operand& o) {
  if (o.is_use()) {
    out += "Use(";
    append_place(out, o.place());
    out += ')';
    return;
  }
  out += "Const(";
  append_const(out, o.constant().value);
  out += ", ";
  append_type(out, o.constant().ty);
  out += ')';
}

// One overload per alternative of the variant, so a new instruction struct without an overload
// does not compile. The field order in each overload is the order ValueReader::record() expects;
// both must be changed together.
void append_inst(std::string& out, const Inst& inst) {
  struct Visitor {
    std::string& out;
    void operator()(const Inst::Assign& i) const {
      Record r(out, "Assign");
      r.place("dest", i.dest);
      r.operand("value", i.value);
      r.end();
    }
    void operator()(const Inst::InlineAsm& i) const {
      Record r(out, "InlineAsm");
      // Unlike in most records, the destination may be absent and is then written as `dest: None`,
      // as in Call and CallIndirect.
      r.optional_place("dest", i.dest);
      r.text("template", i.template_text);
      r.text("constraints", i.constraints);
      r.operands("args", i.args);
      r.type("ret_ty", i.ret_ty);
      r.end();
    }
    void operator()(const Inst::BinOp& i) const {
      Record r(out, "BinOp");
      r.place("dest", i.dest);
      r.bare("op", binop_name(i.op));
      r.operand("lhs", i.lhs);
      r.operand("rhs", i.rhs);
      r.end();
    }
    void operator()(const Inst::UnaryOp& i) const {
      Record r(out, "UnaryOp");
      r.place("dest", i.dest);
      r.bare("op", unop_name(i.op));
      r.operand("operand", i.operand);
      r.end();
    }
    void operator()(const Inst::Call& i) const {
      Record r(out, "Call");
      r.optional_place("dest", i.dest);
      r.text("callee", i.callee);
      r.operands("args", i.args);
      r.type("ret_ty", i.ret_ty);
      r.end();
    }
    void operator()(const Inst::CallIndirect& i) const {
      Record r(out, "CallIndirect");
      r.optional_place("dest", i.dest);
      r.place("callee", i.callee);
      r.operands("args", i.args);
      r.type("ret_ty", i.ret_ty);
      r.end();
    }
    void operator()(const Inst::Alloc& i) const {
      Record r(out, "Alloc");
      r.place("dest", i.dest);
      r.type("ty", i.ty);
      r.end();
    }
    void operator()(const Inst::StackAlloc& i) const {
      Record r(out, "StackAlloc");
      r.place("dest", i.dest);
      r.type("ty", i.ty);
      r.end();
    }
    void operator()(const Inst::Store& i) const {
      Record r(out, "Store");
      r.place("dest_ptr", i.dest_ptr);
      r.operand("value", i.value);
      r.end();
    }
    void operator()(const Inst::Load& i) const {
      Record r(out, "Load");
      r.place("dest", i.dest);
      r.place("src_ptr", i.src_ptr);
      r.type("ty", i.ty);
      r.end();
    }
    void operator()(const Inst::Gep& i) const {
      Record r(out, "Gep");
      r.place("dest", i.dest);
      r.place("base", i.base);
      r.operand("index", i.index);
      r.type("elem_ty", i.elem_ty);
      r.end();
    }
    void operator()(const Inst::GepField& i) const {
      Record r(out, "GepField");
      r.place("dest", i.dest);
      r.place("base", i.base);
      r.text("struct_name", i.struct_name);
      r.bare("field_idx", std::to_string(i.field_idx));
      r.type("field_ty", i.field_ty);
      r.end();
    }
    void operator()(const Inst::Cast& i) const {
      Record r(out, "Cast");
      r.place("dest", i.dest);
      r.operand("value", i.value);
      r.type("ty", i.ty);
      // Only once chosen (before printing): the lowering's and the passes'
      // dumps have no form yet.
      if (i.op) r.bare("op", kCastOpNames[static_cast<size_t>(*i.op)]);
      r.end();
    }
    void operator()(const Inst::Phi& i) const {
      Record r(out, "Phi");
      r.place("dest", i.dest);
      r.type("ty", i.ty);
      // Each incoming is a pair of predecessor block and value: `(BlockId(0), Const(Int(1),
      // I32))`. The lambda's `out` is the visitor's member, the same string `r` writes to, so the
      // pair lands right after `incomings: `.
      append_list(r.field("incomings"), i.incomings, [&](const std::pair<BlockId, Operand>& in) {
        out += '(';
        append_block(out, in.first);
        out += ", ";
        append_operand(out, in.second);
        out += ')';
      });
      r.end();
    }
    void operator()(const Inst::Move& i) const {
      Record r(out, "Move");
      r.place("dest", i.dest);
      r.place("src", i.src);
      r.end();
    }
    void operator()(const Inst::Drop& i) const {
      Record r(out, "Drop");
      r.place("place", i.place);
      // The whole field is left out when there is no release, rather than written as `None`. The
      // reader probes for `, release: Release { ` to tell the two forms apart.
      if (i.release) {
        std::string& f = r.field("release");
        // A record nested inside a field of `r`: both write to the same string, so `rel` has to be
        // ended before `r`.
        Record rel(f, "Release");
        // Stored as the runtime function's name, which the reader turns back into the enumerator
        // with find_runtime_fn().
        rel.text("fn", runtime_name(i.release->fn));
        rel.bare("through_slot", i.release->through_slot ? "true" : "false");
        append_optional(rel.field("struct_drop"), i.release->struct_drop,
                        [&](const std::string& s) { append_text(out, s); });
        rel.bare("none", i.release->none ? "true" : "false");
        rel.end();
      }
      r.end();
    }
    void operator()(const Inst::GenCheck& i) const {
      Record r(out, "GenCheck");
      r.local("saw_slot", i.saw_slot);
      r.local("ref_slot", i.ref_slot);
      r.operand("ptr", i.ptr);
      r.text("var", i.var);
      r.end();
    }
    void operator()(const Inst::GenCapture& i) const {
      Record r(out, "GenCapture");
      r.local("saw_slot", i.saw_slot);
      r.local("ref_slot", i.ref_slot);
      r.operand("ptr", i.ptr);
      r.end();
    }
    void operator()(const Inst::Nop&) const { out += "Nop"; }
  };
  std::visit(Visitor{out}, inst.data);
}

// Terminators use the same scheme as append_inst(), except that Return and Jump have unnamed
// contents: `Return(None)`, `Jump(BlockId(2))`. ValueReader::terminator() mirrors these forms.
void append_terminator(std::string& out, const Terminator& term) {
  struct Visitor {
    std::string& out;
    void operator()(const Terminator::Return& t) const {
      out += "Return(";
      append_optional(out, t.value, [&](const Operand& o) { append_operand(out, o); });
      out += ')';
    }
    void operator()(const Terminator::Jump& t) const {
      out += "Jump(";
      append_block(out, t.target);
      out += ')';
    }
    void operator()(const Terminator::Branch& t) const {
      Record r(out, "Branch");
      r.operand("cond", t.cond);
      r.block("then_bb", t.then_bb);
      r.block("else_bb", t.else_bb);
      r.end();
    }
    void operator()(const Terminator::Switch& t) const {
      Record r(out, "Switch");
      r.operand("value", t.value);
      // Case values are written as bare 128-bit decimals without a type: `(7, BlockId(2))`. The
      // fallback block is a separate `default` field after the list.
      append_list(r.field("cases"), t.cases, [&](const std::pair<Int128, BlockId>& c) {
        out += '(';
        append_int128(out, c.first);
        out += ", ";
        append_block(out, c.second);
        out += ')';
      });
      r.block("default", t.default_bb);
      r.end();
    }
    void operator()(const Terminator::TailCall& t) const {
      Record r(out, "TailCall");
      r.text("callee", t.callee);
      r.operands("args", t.args);
      r.end();
    }
    void operator()(const Terminator::Unreachable&) const { out += "Unreachable"; }
  };
  std::visit(Visitor{out}, term.data);
}

// The body's own fields and its locals, as the detailed dump shows them.
void append_body_fields(std::string& out, const Body& body) {
  // Writes to `out` directly. That works after a plain r.field() call because field() has already
  // put `name: ` into the same string.
  auto positions = [&](const std::vector<uint64_t>& list) {
    append_list(out, list, [&](uint64_t p) { out += std::to_string(p); });
  };
  out += "  ";
  Record r(out, "Body");
  r.bare("id", std::to_string(body.id));
  r.type("ret", body.ret);
  r.bare("is_async", body.is_async ? "true" : "false");
  r.bare("exported", body.exported ? "true" : "false");
  r.bare("linkonce", body.linkonce ? "true" : "false");
  r.field("inout_param_positions");
  positions(body.inout_param_positions);
  r.field("sink_param_positions");
  positions(body.sink_param_positions);
  append_list(r.field("address_taken"), body.address_taken, [&](LocalId id) { append_local(out, id); });
  r.end();
  out += '\n';
  for (const Local& l : body.locals) {
    out += "  ";
    Record lr(out, "Local");
    lr.local("id", l.id);
    lr.type("ty", l.ty);
    append_optional(lr.field("name"), l.name, [&](const std::string& n) { append_text(out, n); });
    // Written as a number and not as true or false, matching the reader, which parses it as an
    // 8-bit unsigned integer.
    lr.bare("is_var", std::to_string(l.is_var));
    append_optional(lr.field("drop_kind"), l.drop_kind,
                    [&](DropKind k) { out += kDropKindNames[static_cast<size_t>(k)]; });
    lr.end();
    out += '\n';
  }
}

// Writes the `fn` line, the extra lines if asked for, then the blocks in their stored order. Block
// ids are not written, so the reader numbers blocks by their position in the text.
void append_body(std::string& out, const Body& body, DumpDetail detail) {
  const bool detailed = detail == DumpDetail::Detailed;
  out += "fn ";
  // The name is written raw, without quotes or escapes. The reader therefore searches for the last
  // ` params=` on the line to find where the name ends.
  out += body.name;
  out += " params=";
  append_list(out, body.params, [&](LocalId id) { append_local(out, id); });
  out += '\n';
  if (detailed) append_body_fields(out, body);
  for (const Block& block : body.blocks) {
    if (detailed) {
      out += "  ";
      Record r(out, "Block");
      r.text("label", block.label);
      r.end();
      out += '\n';
    }
    for (const Inst& inst : block.insts) {
      out += "  ";
      append_inst(out, inst);
      out += '\n';
    }
    // Written for each block, even one without instructions. In a plain dump this arrow line is
    // the sole mark of where one block ends and the next begins.
    out += "  -> ";
    append_terminator(out, block.terminator);
    out += '\n';
  }
}

// Gives the append-style writers a form that returns a string; `write` receives an empty string
// and fills it.
template <class F>
std::string build(F&& write) {
  std::string out;
  write(out);
  return out;
}

}  // namespace

// The plain form consists of the bodies alone. The detailed form puts the module's own line,
// structs, globals and externs in front, none of them indented, which is how the reader separates
// them from the lines inside a body.
std::string dump_module(const Module& module, DumpDetail detail) {
  std::string out;
  if (detail == DumpDetail::Detailed) {
    {
      Record r(out, "Module");
      r.text("name", module.name);
      append_optional(r.field("init_fn"), module.init_fn, [&](const std::string& n) { append_text(out, n); });
      r.bare("skip_struct_export", module.skip_struct_export ? "true" : "false");
      r.bare("import_height", std::to_string(module.import_height));
      r.end();
      out += '\n';
    }
    for (const auto& [name, fields] : module.structs) {
      Record r(out, "Struct");
      r.text("name", name);
      append_list(r.field("fields"), fields, [&](const std::pair<std::string, IrType>& f) {
        out += '(';
        append_text(out, f.first);
        out += ", ";
        append_type(out, f.second);
        out += ')';
      });
      r.end();
      out += '\n';
    }
    for (const Global& g : module.globals) {
      Record r(out, "Global");
      r.text("name", g.name);
      r.type("ty", g.ty);
      append_optional(r.field("init"), g.init, [&](const std::string& t) { append_text(out, t); });
      // A chain without a check: any linkage other than Internal and Exported is written as
      // `Imported`. A new enumerator needs its own branch here and in ModuleReader::read_global().
      r.bare("linkage", g.linkage == GlobalLinkage::Internal   ? "Internal"
                        : g.linkage == GlobalLinkage::Exported ? "Exported"
                                                               : "Imported");
      append_optional(r.field("module_name"), g.module_name, [&](const std::string& t) { append_text(out, t); });
      r.end();
      out += '\n';
    }
    for (const ExternFn& e : module.externs) {
      Record r(out, "Extern");
      r.text("name", e.name);
      append_list(r.field("params"), e.params, [&](const IrType& t) { append_type(out, t); });
      append_optional(r.field("aux_text"), e.aux_text, [&](const std::string& t) { append_text(out, t); });
      r.type("ret", e.ret);
      r.bare("variadic", e.variadic ? "true" : "false");
      r.bare("aux_flag", e.aux_flag ? "true" : "false");
      r.end();
      out += '\n';
    }
  }
  for (const Body& body : module.functions) append_body(out, body, detail);
  return out;
}

std::string dump_body(const Body& body, DumpDetail detail) {
  // The text is what dump_module() writes for this body, so joining the results for a module's
  // functions gives its plain dump.
  return build([&](std::string& out) { append_body(out, body, detail); });
}

std::string dump(const Inst& inst) {
  return build([&](std::string& out) { append_inst(out, inst); });
}
std::string dump(const Terminator& terminator) {
  return build([&](std::string& out) { append_terminator(out, terminator); });
}
std::string dump(const Operand& operand) {
  return build([&](std::string& out) { append_operand(out, operand); });
}
std::string dump(const Place& place) {
  return build([&](std::string& out) { append_place(out, place); });
}
std::string dump(const Const& value) {
  return build([&](std::string& out) { append_const(out, value); });
}
std::string dump(const IrType& type) {
  return build([&](std::string& out) { append_type(out, type); });
}
std::string dump(LocalId id) {
  return build([&](std::string& out) { append_local(out, id); });
}
std::string dump(BlockId id) {
  return build([&](std::string& out) { append_block(out, id); });
}
std::string dump(IrBinOp op) { return std::string(binop_name(op)); }
std::string dump(IrUnOp op) { return std::string(unop_name(op)); }

// These lookups index a table by enumerator value without a range check, so the argument must be a
// declared enumerator and each table must stay in enumerator order. The views point at string
// literals and remain valid for the whole run.
std::string_view binop_name(IrBinOp op) { return kBinOpNames[static_cast<size_t>(op)]; }
std::string_view unop_name(IrUnOp op) { return kUnOpNames[static_cast<size_t>(op)]; }
std::string_view inst_kind_name(InstKind kind) { return kInstKindNames[static_cast<size_t>(kind)]; }
std::string_view terminator_kind_name(TerminatorKind kind) { return kTerminatorKindNames[static_cast<size_t>(kind)]; }
std::string_view const_kind_name(ConstKind kind) { return kConstKindNames[static_cast<size_t>(kind)]; }
std::string_view ir_type_kind_name(IrTypeKind kind) { return kIrTypeKindNames[static_cast<size_t>(kind)]; }
std::string_view place_kind_name(PlaceKind kind) { return kPlaceKindNames[static_cast<size_t>(kind)]; }

std::string int128_to_string(Int128 value) {
  return build([&](std::string& out) { append_int128(out, value); });
}
std::string float_to_string(double value) {
  return build([&](std::string& out) { append_float(out, value); });
}
std::string quote_text(std::string_view text) {
  return build([&](std::string& out) { append_text(out, text); });
}
std::string quote_char(uint32_t code_point) {
  // Built by hand rather than through append_text(), because the argument is a number that need
  // not be encodable as UTF-8. A single quote gives `'\''`, a double quote gives `'"'`.
  std::string out = "'";
  append_escaped(out, code_point, '\'');
  out += '\'';
  return out;
}

}  // namespace vevez::ir
