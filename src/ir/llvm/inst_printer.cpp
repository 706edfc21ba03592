// One IR instruction as LLVM lines, with the generation protocol: stack
// structs behind a header, recorded and checked generations, and releases by
// drop kind.

#include "ir/llvm/function_printer.h"

#include <string_view>

#include "ir/forms.h"
#include "ir/llvm/line_buffer.h"
#include "ir/llvm/text.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir::llvm {

// Literal pieces carry their length: no strlen per piece.
using namespace std::literals;

namespace {

using std::to_string;

// The operand keeps its own type here: nothing is converted, so the type word and the value text
// agree.
std::string typed(const FunctionState& st, const Operand& op) {
  return llvm_type(llvm_operand_type(st.body, op)) + " " + operand_text(op, st.renames);
}

// An empty list gives an empty string, so a caller with an argument of its own in front must add
// the comma itself, as the CallIndirect case does.
std::string typed_args(const FunctionState& st, const std::vector<Operand>& args) {
  std::string out;
  for (const Operand& a : args) {
    if (!out.empty()) out += ", "sv;
    out += typed(st, a);
  }
  return out;
}

// A constant printed at `ty` (its float width, its bool form); a use by name.
std::string value_at(const FunctionState& st, const Operand& op, const IrType& ty) {
  // Only a scalar `ty` is imposed on a constant. With a type of another kind the operand's own
  // text is used.
  if (op.is_const() && is_scalar_type(ty)) return const_text(op.constant().value, ty, st.renames);
  return operand_text(op, st.renames);
}

// LLVM does not let a void call have a name, so `void_result` drops the destination even when the
// instruction carries one.
std::string dest_line(const std::optional<Place>& dest, const std::string& rhs, bool void_result) {
  if (!dest || void_result) return "  " + rhs + "\n";
  return "  " + place_value_name(*dest) + " = " + rhs + "\n";
}

// Reads the generation 16 bytes before ptr into %<word>n; a null pointer reads
// the module's zero header.
std::string generation_read(const std::string& ptr, const std::string& result, uint32_t n) {
  // All the temporaries share the number `n`, which the caller takes from the state's counter, so
  // two reads in one function never define the same name. For a null pointer the select gives the
  // null header plus 16, and the step back by 16 lands on that header's first word. The load
  // therefore never touches the address 16 below null.
  std::string k = to_string(n);
  return "  %__gz" + k + " = icmp eq ptr " + ptr + ", null\n" + "  %__gb" + k + " = select i1 %__gz" + k +
         ", ptr getelementptr inbounds ([32 x i8], ptr @__vesk_gen_nullhdr, i64 0, i64 16), ptr " + ptr + "\n" +
         "  %__gh" + k + " = getelementptr inbounds i8, ptr %__gb" + k + ", i64 -16\n" + "  " + result +
         " = load i64, ptr %__gh" + k + "\n";
}

// LLVM strings know only the backslash form with two hex digits. A newline (0x0A) becomes \0A and
// a double quote (0x22) becomes \22, high digit first; bytes outside the tested four pass through
// unchanged.
std::string escape_asm(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\n' || c == '"' || c == '\\') {
      out += '\\';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

// 128-bit integers ask for 16-byte alignment, which an array's elements (8
// bytes into their block, after the count) do not have: their loads and
// stores promise 8.
std::string_view wide_alignment(const IrType& t) {
  return t.kind == IrTypeKind::I128 || t.kind == IrTypeKind::U128 ? ", align 8"sv : ""sv;
}

// The opcode of an operation printed as `op ty lhs, rhs`; empty for those
// printed another way.
std::string_view plain_binop(IrBinOp op, bool fl, bool sg) {
  // `fl` is looked at before `sg`, so the signedness of a float type has no effect. The ordered
  // comparisons are false when either side is NaN. The bitwise and shift opcodes ignore `fl`.
  switch (op) {
    case IrBinOp::Add: return fl ? "fadd" : "add";
    case IrBinOp::Sub: return fl ? "fsub" : "sub";
    case IrBinOp::Mul: return fl ? "fmul" : "mul";
    case IrBinOp::Div: return fl ? "fdiv" : sg ? "sdiv" : "udiv";
    case IrBinOp::Rem: return fl ? "frem" : sg ? "srem" : "urem";
    case IrBinOp::Eq: return fl ? "fcmp oeq" : "icmp eq";
    case IrBinOp::Ne: return fl ? "fcmp une" : "icmp ne";  // NaN != x holds
    case IrBinOp::Lt: return fl ? "fcmp olt" : sg ? "icmp slt" : "icmp ult";
    case IrBinOp::Le: return fl ? "fcmp ole" : sg ? "icmp sle" : "icmp ule";
    case IrBinOp::Gt: return fl ? "fcmp ogt" : sg ? "icmp sgt" : "icmp ugt";
    case IrBinOp::Ge: return fl ? "fcmp oge" : sg ? "icmp sge" : "icmp uge";
    case IrBinOp::BitAnd: return "and";
    case IrBinOp::BitOr: return "or";
    case IrBinOp::BitXor: return "xor";
    case IrBinOp::Shl: return "shl";
    case IrBinOp::Shr: return sg ? "ashr" : "lshr";
    // The empty result sends put_binop on to its own switch, where Pow becomes a call or a widened
    // helper sequence and And and Or are printed at i1.
    case IrBinOp::Pow:
    case IrBinOp::And:
    case IrBinOp::Or: return {};
  }
  VEVEZ_UNREACHABLE("unknown binary operation");
}

// Whether an operand of type `expected` is printed as it is, with no
// conversion ahead of its line (as coerce_operand decides).
bool needs_no_conversion(const Body& body, const Operand& op, const IrType& expected) {
  // A constant has no type of its own in the output: put_unconverted prints it directly at the
  // expected type.
  if (!op.is_use()) return true;
  IrType scratch;
  const IrType& from = place_type_ref(body, op.place(), scratch);
  // Types that are not scalar count as needing nothing even when they differ, because conversions
  // are made only between scalars.
  return from == expected || !is_scalar_type(from) || !is_scalar_type(expected);
}
// `put_typed` into a line.
void put_typed_line(LineBuffer& line, const Body& body, const Operand& op, const RenameMap& renames) {
  IrType scratch;
  // A constant is printed at its own type, the one just written before it, so the two cannot
  // disagree.
  line.type(operand_type_ref(body, op, scratch)).put(' ');
  if (op.is_use()) {
    line.place(op.place());
  } else {
    line.constant(op.constant().value, op.constant().ty, renames);
  }
}

void put_unconverted(FunctionState& st, const Operand& op, const IrType& expected, LineBuffer& line) {
  // Valid only after needs_no_conversion has said yes for the same operand and type: a use is
  // printed by name whatever its type is.
  if (op.is_use()) {
    line.place(op.place());
    return;
  }
  const TypedConst& tc = op.constant();
  // The constant text `coerce_operand` gives, without its strings.
  if (!(tc.value.kind == ConstKind::Int && is_float_type(expected))) {
    line.constant(tc.value, is_scalar_type(expected) ? expected : tc.ty, st.renames);
    return;
  }
  // An integer constant in a float operation must be spelled as a float, since LLVM refuses an
  // integer literal at a float type. The integer 2 in a double addition is thus printed as the
  // double 2.
  line.float_value(static_cast<double>(tc.value.int_value), expected.kind == IrTypeKind::F32);
}

// Whether a shift count is a constant below the width, so the plain
// instruction is defined.
bool count_below_width(const Operand& count, uint32_t width) {
  if (!count.is_const() || count.constant().value.kind != ConstKind::Int) return false;
  Int128 n = count.constant().value.int_value;
  // The width is brought to the signed 128-bit type, so a negative count stays negative and fails
  // the first test. For a 32-bit value 31 passes, while 32 and -1 go to the guarded form.
  return n >= 0 && n < static_cast<Int128>(width);
}

// A shift whose count may reach the width. The count reads as unsigned (a
// negative one is large); from the width on, << and an unsigned >> give 0 and
// a signed >> fills with the sign bit, where LLVM's own result is undefined.
void put_guarded_shift(FunctionState& st, const Inst::BinOp& b, const IrType& t, std::string& out) {
  // Both operands are brought to the operation's type first. Their preludes hold the lines that
  // define `l.value` and `r.value`, so they must be appended before the comparison below.
  Coerced l = coerce_operand(st.body, b.lhs, t, st.renames, st.counter);
  Coerced r = coerce_operand(st.body, b.rhs, t, st.renames, st.counter);
  const std::string ty = llvm_type(t);
  const std::string width = to_string(int_bit_width(t));
  const std::string k = to_string(st.take());
  out.append(l.prelude).append(r.prelude);
  // The unsigned comparison also catches negative counts: at 32 bits, -1 reads as 4294967295,
  // which is above 32.
  out += "  %__shw" + k + " = icmp uge " + ty + " " + r.value + ", " + width + "\n";
  const std::string dest = place_value_name(b.dest);
  if (b.op == IrBinOp::Shr && is_signed_type(t)) {
    // A signed right shift caps its count at width - 1, which leaves nothing but copies of the
    // sign bit. At 32 bits a count of 40 becomes 31, so -8 gives -1 and 8 gives 0.
    out += "  %__shc" + k + " = select i1 %__shw" + k + ", " + ty + " " + to_string(int_bit_width(t) - 1) + ", " + ty +
           " " + r.value + "\n";
    out += "  " + dest + " = ashr " + ty + " " + l.value + ", %__shc" + k + "\n";
    return;
  }
  // The shift's value when the count is too large is poison, which the
  // select never picks.
  out +=
      "  %__shv" + k + " = " + (b.op == IrBinOp::Shl ? "shl " : "lshr ") + ty + " " + l.value + ", " + r.value + "\n";
  // The check chooses between 0 and the shifted value: 1 << 32 at 32 bits gives 0, and 1 << 4
  // gives 16.
  out += "  " + dest + " = select i1 %__shw" + k + ", " + ty + " 0, " + ty + " %__shv" + k + "\n";
}

void put_binop(FunctionState& st, const Inst::BinOp& b, std::string& out) {
  // One scratch for each operand, since both type references are alive during the same call.
  IrType lhs_scratch, rhs_scratch;
  // `t` is the type the operands meet at, not that of the result: a comparison of two i64 values
  // has t = i64 but yields an i1.
  IrType t =
      promote_types(operand_type_ref(st.body, b.lhs, lhs_scratch), operand_type_ref(st.body, b.rhs, rhs_scratch));
  // Shifts are sorted out before anything else. Past this point an integer shift has a constant
  // count below the width, so the bare opcode from plain_binop is defined for it.
  if ((b.op == IrBinOp::Shl || b.op == IrBinOp::Shr) && is_integer_type(t) &&
      !count_below_width(b.rhs, int_bit_width(t))) {
    put_guarded_shift(st, b, t, out);
    return;
  }
  // The common case, operands of the operation's own type, is written
  // straight into the output with no text of its own in between.
  if (std::string_view op = plain_binop(b.op, is_float_type(t), is_signed_type(t));
      !op.empty() && needs_no_conversion(st.body, b.lhs, t) && needs_no_conversion(st.body, b.rhs, t)) {
    LineBuffer line(out);
    line.put("  "sv).place(b.dest).put(" = "sv).put(op).put(' ').type(t).put(' ');
    put_unconverted(st, b.lhs, t, line);
    line.put(", "sv);
    put_unconverted(st, b.rhs, t, line);
    line.put('\n');
    return;
  }
  // Reached when an operand needs a conversion or the operation has no plain opcode.
  Coerced l = coerce_operand(st.body, b.lhs, t, st.renames, st.counter);
  Coerced r = coerce_operand(st.body, b.rhs, t, st.renames, st.counter);
  std::string ty = llvm_type(t);
  bool fl = is_float_type(t);
  bool sg = is_signed_type(t);
  // The same opcode table as above, now with converted operands, whose preludes must come before
  // the instruction that uses them.
  if (std::string_view op = plain_binop(b.op, fl, sg); !op.empty()) {
    out.append(l.prelude).append(r.prelude).append("  "sv);
    put_place(out, b.dest);
    out.append(" = "sv).append(op).append(" "sv).append(ty).append(" "sv).append(l.value).append(", "sv).append(
        r.value);
    out += '\n';
    return;
  }
  // Only Pow, And and Or get this far. `pre` collects whole lines that must come first, while
  // `rhs` holds just the right side of the last instruction, because the destination is put in
  // front of it after the switch.
  std::string dest = place_value_name(b.dest);
  std::string pre = l.prelude + r.prelude;
  std::string rhs;
  switch (b.op) {
    case IrBinOp::Add:
    case IrBinOp::Sub:
    case IrBinOp::Mul:
    case IrBinOp::Div:
    case IrBinOp::Rem:
    case IrBinOp::Eq:
    case IrBinOp::Ne:
    case IrBinOp::Lt:
    case IrBinOp::Le:
    case IrBinOp::Gt:
    case IrBinOp::Ge:
    case IrBinOp::BitAnd:
    case IrBinOp::BitOr:
    case IrBinOp::BitXor:
    case IrBinOp::Shl:
    case IrBinOp::Shr: VEVEZ_UNREACHABLE("a plain binary operation past its own printing");
    case IrBinOp::Pow: {
      if (t.kind == IrTypeKind::F32) {
        rhs = "call float @llvm.pow.f32(float " + l.value + ", float " + r.value + ")";
        break;
      }
      // A width of 0 marks a type that is not an integer. F32 has already been handled, so what
      // remains is computed as double.
      uint32_t w = int_bit_width(t);
      if (w == 0) {
        rhs = "call double @llvm.pow.f64(double " + l.value + ", double " + r.value + ")";
        break;
      }
      // Integer powers stay integers: computed at 64 (or 128) bits by the
      // prelude helper, which wraps the same way the narrower type does.
      uint32_t wide = w == 128 ? 128 : 64;
      std::string wt = "i" + to_string(wide);
      std::string fn = std::string("@__vesk_pow_") + (sg ? "i" : "u") + to_string(wide);
      // At full width the operands already have the helper's parameter type, so the call itself
      // defines the destination.
      if (w == wide) {
        rhs = "call " + wt + " " + fn + "(" + wt + " " + l.value + ", " + wt + " " + r.value + ")";
        break;
      }
      // A narrower power is widened, computed and cut back. For a signed 32-bit 3 to the power 4,
      // both operands are sign-extended to i64, @__vesk_pow_i64 gives 81, and the truncation
      // returns it to i32. The extension follows the signedness, so a negative base keeps its
      // value.
      std::string k = to_string(st.take());
      std::string ext = sg ? "sext" : "zext";
      pre += "  %__pwb" + k + " = " + ext + " " + ty + " " + l.value + " to " + wt + "\n";
      pre += "  %__pwe" + k + " = " + ext + " " + ty + " " + r.value + " to " + wt + "\n";
      pre += "  %__pwr" + k + " = call " + wt + " " + fn + "(" + wt + " %__pwb" + k + ", " + wt + " %__pwe" + k + ")\n";
      rhs = "trunc " + wt + " %__pwr" + k + " to " + ty;
      break;
    }
    // Both operands are values computed before this line, so nothing is skipped here:
    // short-circuit evaluation would have to come from the block structure. The type is fixed as
    // i1, whatever `t` is.
    case IrBinOp::And: rhs = "and i1 " + l.value + ", " + r.value; break;
    case IrBinOp::Or: rhs = "or i1 " + l.value + ", " + r.value; break;
  }
  out.append(pre).append("  "sv).append(dest).append(" = "sv).append(rhs).append("\n"sv);
}

// The operand is used at its own type with no conversion, and the result has that same type.
std::string unop_text(const FunctionState& st, const Inst::UnaryOp& u) {
  IrType t = llvm_operand_type(st.body, u.operand);
  std::string ty = llvm_type(t);
  std::string v = operand_text(u.operand, st.renames);
  std::string rhs;
  switch (u.op) {
    // Xor with -1 has every bit set on the right, so each bit flips: 5 becomes -6.
    case IrUnOp::BitNot: rhs = "xor " + ty + " " + v + ", -1"; break;
    // A logical not of a wider integer flips its 0/1 value.
    case IrUnOp::Not: rhs = "xor " + ty + " " + v + (t.kind == IrTypeKind::I1 ? ", true" : ", 1"); break;
    // Floats use fneg because 0 - x would turn 0.0 into 0.0 instead of -0.0. The integer form has
    // no overflow flag, so the smallest signed value wraps to itself.
    case IrUnOp::Neg: rhs = is_float_type(t) ? "fneg " + ty + " " + v : "sub " + ty + " 0, " + v; break;
  }
  return "  " + place_value_name(u.dest) + " = " + rhs + "\n";
}

// Appended in place: a release is placed for every owned value, and the
// strings of its pieces cost more than the line.
void write_drop(FunctionState& st, const Inst::Drop& d, std::string& out) {
  // The release form must be filled in before printing. This function only spells it out and makes
  // no choice of its own.
  VEVEZ_CHECK(d.release.has_value(), "a release printed before its form was chosen");
  const Release& r = *d.release;
  // A release of this form prints nothing and takes no number from the counter.
  if (r.none) return;
  char name[kPlaceTextMax];
  // write_place returns the end of what it wrote, so the difference is the length. `p` views the
  // local array and must not outlive this call.
  const std::string_view p(name, static_cast<size_t>(write_place(name, d.place) - name));
  const std::string_view fn = runtime_name(r.fn);
  std::string extra;
  // The drop function of the struct travels as a second pointer argument; its name goes through
  // the rename map like that of any other function.
  if (r.struct_drop) extra = ", ptr @" + symbol_name(st.renames, drop_fn_name(*r.struct_drop));
  LineBuffer line(out);
  // Here the place is the address of a slot that holds the pointer. The pointer is loaded into a
  // temporary first and the runtime function gets that, not the slot's address.
  if (r.through_slot) {
    uint32_t n = st.take();
    line.put("  %__dt"sv).number(n).put(" = load ptr, ptr "sv).put(p).put("\n  call void @"sv).put(fn);
    line.put("(ptr %__dt"sv).number(n).put(extra).put(")\n"sv);
    return;
  }
  // An array of structs released in place spends the number its slot form
  // would use, so the names of the function's later temporaries stay put.
  if (d.place.is_local() && st.body.local(d.place.local).drop_kind == DropKind::ArrayFreeStructs) (void)st.take();
  line.put("  call void @"sv).put(fn).put("(ptr "sv).put(p).put(extra).put(")\n"sv);
}

// Compares the generation saved in the slot with the one read now, and reports a mismatch to the
// runtime. The text ends the current block and leaves what follows in __cok<k>. A phi that names
// this block as a predecessor therefore cannot use the starting label, which is why the Phi case
// asks block_ref.
std::string gen_check_text(FunctionState& st, const Inst::GenCheck& g) {
  uint32_t n = st.take();
  std::string k = to_string(n);
  std::string ptr = operand_text(g.ptr, st.renames);
  std::string out = "  %__cs" + k + " = load i64, ptr %v" + to_string(g.saw_slot.index) + "\n";
  // The read shares this check's number. Its prefixes differ from the ones used here, so with n =
  // 7 the names %__gz7, %__cn7 and %__cs7 stand side by side.
  out += "  " + generation_read(ptr, "%__cn" + k, n);
  out += "  %__ce" + k + " = icmp eq i64 %__cs" + k + ", %__cn" + k + "\n";
  out += "  br i1 %__ce" + k + ", label %__cok" + k + ", label %__cbad" + k + "\n";
  out += "__cbad" + k + ":\n";
  // The arguments are the saved generation, the current one, and the names of the function and the
  // variable. The strings are referred to by id alone, so the module must define @str_ globals
  // under those same ids.
  out += "  call void @__vesk_gen_stale(i64 %__cs" + k + ", i64 %__cn" + k + ", ptr @str_" +
         to_string(string_constant_id(st.body.name)) + ", ptr @str_" + to_string(string_constant_id(g.var)) + ")\n";
  // An LLVM block cannot fall through into the next one, so the failing path needs its own branch.
  // If the call returns, execution goes on as after a successful check.
  out += "  br label %__cok" + k + "\n";
  out += "__cok" + k + ":\n";
  return out;
}

}  // namespace

std::string emit_inst(FunctionState& st, const Inst& inst) {
  std::string out;
  write_inst(st, inst, out);
  return out;
}

// The common instructions are appended piece by piece; the rarer ones build
// their text first.
void write_inst(FunctionState& st, const Inst& inst, std::string& out) {
  const Body& body = st.body;
  IrType scratch;
  // Each case returns by itself, so control past the switch means a kind that is not listed.
  switch (inst.kind()) {
    case InstKind::Assign: {
      const auto& a = inst.as<Inst::Assign>();
      IrType t = llvm_operand_type(body, a.value);
      // A void value cannot be an operand of select. The destination still gets a definition, an
      // unused i32 zero, so its name exists in the function.
      if (t.is(IrTypeKind::Void) || t.is(IrTypeKind::Never)) {
        out += "  "sv;
        put_place(out, a.dest);
        out += " = add i32 0, 0\n"sv;
        return;
      }
      // A scalar goes to its destination's type; the copy itself is a select
      // on a constant true, which is valid for every first-class type.
      std::string v = operand_text(a.value, st.renames);
      // Only a local has a declared type to convert to; with another destination the value keeps
      // its own type.
      if (a.dest.is_local()) {
        const IrType& dt = body.local(a.dest.local).ty;
        if (is_scalar_type(dt) && is_scalar_type(t)) {
          Coerced c = coerce_operand(body, a.value, dt, st.renames, st.counter);
          out += c.prelude;
          v = std::move(c.value);
          // The type must change together with the text: both arms of the select are printed with
          // `t`, and a converted value under its old type would not be accepted.
          t = dt;
        }
      }
      const std::string ty = llvm_type(t);
      out += "  "sv;
      put_place(out, a.dest);
      out.append(" = select i1 true, "sv).append(ty).append(" "sv).append(v).append(", "sv).append(ty).append(" "sv);
      out.append(v).append("\n"sv);
      return;
    }
    case InstKind::InlineAsm: {
      const auto& a = inst.as<Inst::InlineAsm>();
      // The `sideeffect` mark keeps LLVM from removing the statement when its result is unused.
      // Only the template is escaped; the constraints are pasted as they are and must already be
      // valid inside an LLVM string.
      std::string call = "call " + llvm_type(a.ret_ty) + " asm sideeffect inteldialect \"" +
                         escape_asm(a.template_text) + "\", \"" + a.constraints + "\"(" + typed_args(st, a.args) + ")";
      out += dest_line(a.dest, call, llvm_type(a.ret_ty) == "void");
      return;
    }
    case InstKind::BinOp: put_binop(st, inst.as<Inst::BinOp>(), out); return;
    case InstKind::UnaryOp: out += unop_text(st, inst.as<Inst::UnaryOp>()); return;
    case InstKind::Call: {
      const auto& c = inst.as<Inst::Call>();
      // This callee is not called at all: the read is written out inline. It needs a destination
      // and an argument, and without either one it is printed as an ordinary call.
      if (c.callee == RuntimeFn::GenOfInline && c.dest && !c.args.empty()) {
        out += generation_read(operand_text(c.args[0], st.renames), place_value_name(*c.dest), st.take());
        return;
      }
      const bool void_result = c.ret_ty.is(IrTypeKind::Void) || c.ret_ty.is(IrTypeKind::Never);
      LineBuffer line(out);
      line.put("  "sv);
      if (c.dest && !void_result) line.place(*c.dest).put(" = "sv);
      line.put("call "sv);
      // LLVM requires the whole function type at a variadic call, such as `i32 (ptr, ...)`, where
      // other calls need just the return type. The lookup uses the IR name, before any renaming.
      auto va = st.varargs.find(c.callee);
      if (va != st.varargs.end()) {
        line.put(va->second);
      } else {
        line.type(c.ret_ty);
      }
      line.put(" @"sv);
      // out() flushes the line first. Appending to the output behind the buffer's back would put
      // the symbol ahead of the text before it.
      put_symbol(line.out(), st.renames, c.callee);
      line.put('(');
      for (size_t i = 0; i < c.args.size(); ++i) {
        if (i > 0) line.put(", "sv);
        // Arguments are printed at their own types, so any conversion to the parameter types must
        // have been made by earlier instructions.
        put_typed_line(line, body, c.args[i], st.renames);
      }
      line.put(")\n"sv);
      return;
    }
    case InstKind::CallIndirect: {
      const auto& c = inst.as<Inst::CallIndirect>();
      std::string closure = place_value_name(c.callee);
      // The callee is a pointer to a closure whose first word is the code address. The closure is
      // also passed as the first argument, ahead of the declared ones.
      std::string args = "ptr " + closure;
      if (!c.args.empty()) args += ", " + typed_args(st, c.args);
      std::string fn = "%__cfn" + to_string(st.take());
      out += "  " + fn + " = load ptr, ptr " + closure + "\n";
      out +=
          dest_line(c.dest, "call " + llvm_type(c.ret_ty) + " " + fn + "(" + args + ")", llvm_type(c.ret_ty) == "void");
      return;
    }
    case InstKind::Alloc: {
      const auto& a = inst.as<Inst::Alloc>();
      std::string dest = place_value_name(a.dest);
      if (a.ty.kind == IrTypeKind::Struct) {
        std::string s = mangle_path(a.ty.name);
        std::string sz = "%__sz" + to_string(st.take());
        // The address of element 1 counted from null is the struct's size with padding, which
        // leaves the layout to LLVM. The size is then passed to the allocator that works with
        // generations.
        out += "  " + sz + " = ptrtoint ptr getelementptr (%" + s + ", ptr null, i32 1) to i64\n  " + dest +
               " = call ptr @__vesk_gen_alloc(i64 " + sz + ")\n";
        return;
      }
      // Types other than structs get no generation header. When size_of has no answer, 8 bytes are
      // asked for.
      out += "  " + dest + " = call ptr @malloc(i64 " + to_string(size_of(a.ty).value_or(8)) + ")\n";
      return;
    }
    case InstKind::StackAlloc: {
      const auto& a = inst.as<Inst::StackAlloc>();
      std::string dest = place_value_name(a.dest);
      if (a.ty.kind == IrTypeKind::Struct) {
        std::string s = mangle_path(a.ty.name);
        std::string k = to_string(st.take());
        std::string hdr = "%__hdr" + k, gc = "%__gc" + k, gn = "%__gn" + k;
        // The block is a generation word, a second word and then the struct. The destination
        // points 16 bytes in, which is where generation_read expects a pointer to be. With the
        // counter at 5, the new generation 6 goes to both the counter and the header, and the
        // struct itself starts zeroed.
        out += "  " + hdr + " = alloca { i64, i64, %" + s + " }\n" + "  " + gc +
               " = load i64, ptr @__vesk_gen_stack_counter\n" + "  " + gn + " = add i64 " + gc + ", 1\n" +
               "  store i64 " + gn + ", ptr @__vesk_gen_stack_counter\n" + "  store i64 " + gn + ", ptr " + hdr + "\n" +
               "  " + dest + " = getelementptr inbounds i8, ptr " + hdr + ", i64 16\n" + "  store %" + s +
               " zeroinitializer, ptr " + dest + "\n";
        return;
      }
      bool slot = a.ty.kind == IrTypeKind::Ptr || a.ty.kind == IrTypeKind::Array;
      LineBuffer line(out);
      // A pointer or array local that has a drop kind gets a pointer slot set to null, so a load
      // on a path that never stored to it reads null instead of an undefined value.
      if (slot && a.dest.is_local() && body.local(a.dest.local).drop_kind) {
        line.put("  "sv).put(dest).put(" = alloca ptr\n  store ptr null, ptr "sv).put(dest).put('\n');
        return;
      }
      line.put("  "sv).put(dest).put(" = alloca "sv).type(a.ty).put('\n');
      return;
    }
    case InstKind::Store: {
      const auto& s = inst.as<Inst::Store>();
      LineBuffer line(out);
      line.put("  store "sv);
      put_typed_line(line, body, s.value, st.renames);
      line.put(", ptr "sv).place(s.dest_ptr).put(wide_alignment(operand_type_ref(body, s.value, scratch))).put('\n');
      return;
    }
    case InstKind::Load: {
      const auto& l = inst.as<Inst::Load>();
      LineBuffer line(out);
      line.put("  "sv).place(l.dest).put(" = load "sv).type(l.ty).put(", ptr "sv).place(l.src_ptr);
      line.put(wide_alignment(l.ty)).put('\n');
      return;
    }
    case InstKind::Gep: {
      const auto& g = inst.as<Inst::Gep>();
      // The index is widened to i64 like every other address arithmetic.
      Coerced idx = coerce_operand(body, g.index, IrType::i64(), st.renames, st.counter);
      // The conversion goes to the output before the line buffer is opened, because buffered text
      // is handed over later and the index must be defined first.
      out += idx.prelude;
      LineBuffer line(out);
      // The index counts elements, not bytes: index 3 over i32 elements is 12 bytes past the base.
      line.put("  "sv).place(g.dest).put(" = getelementptr inbounds "sv).type(g.elem_ty).put(", ptr "sv);
      line.place(g.base).put(", i64 "sv).put(idx.value).put('\n');
      return;
    }
    case InstKind::GepField: {
      const auto& g = inst.as<Inst::GepField>();
      LineBuffer line(out);
      line.put("  "sv).place(g.dest).put(" = getelementptr inbounds %"sv);
      put_mangled(line.out(), g.struct_name);
      // The first zero stays at the struct the base points to and the second number picks the
      // field, so `field_idx` must be the position in the struct's LLVM definition.
      line.put(", ptr "sv).place(g.base).put(", i32 0, i32 "sv).number(g.field_idx).put('\n');
      return;
    }
    case InstKind::Cast: {
      const auto& c = inst.as<Inst::Cast>();
      const IrType& from = operand_type_ref(body, c.value, scratch);
      VEVEZ_CHECK(c.op.has_value(), "a cast printed before its form was chosen");
      out += "  "sv;
      put_place(out, c.dest);
      out += " = "sv;
      // conversion_text supplies the entire right side, so only the destination in front and the
      // newline behind are added here.
      if (*c.op == CastOp::FPToSI || *c.op == CastOp::FPToUI) {
        out += conversion_text(*c.op, from, c.ty, operand_text(c.value, st.renames));
        out += '\n';
        return;
      }
      // The remaining casts share the form `op from value to type`, with the source type taken
      // from the operand itself.
      out += cast_op_name(*c.op);
      out += ' ';
      put_type(out, from);
      out += ' ';
      put_operand(out, c.value, st.renames);
      out += " to "sv;
      put_type(out, c.ty);
      out += '\n';
      return;
    }
    case InstKind::Phi: {
      const auto& p = inst.as<Inst::Phi>();
      std::string incomings;
      // A phi states its type once for all incoming values, so constants are printed at that type
      // and not at their own.
      for (const auto& [block, value] : p.incomings) {
        if (!incomings.empty()) incomings += ", ";
        incomings += "[ " + value_at(st, value, p.ty) + ", %" + st.block_ref(block) + " ]";
      }
      out += "  " + place_value_name(p.dest) + " = phi " + llvm_type(p.ty) + " " + incomings + "\n";
      return;
    }
    // A move is printed as a plain load through the source. Nothing is written back, so the source
    // slot still holds the old value afterwards.
    case InstKind::Move: {
      const auto& m = inst.as<Inst::Move>();
      out += "  "sv;
      put_place(out, m.dest);
      out += " = load "sv;
      put_type(out, place_type_ref(body, m.src, scratch));
      out += ", ptr "sv;
      put_place(out, m.src);
      out += wide_alignment(place_type_ref(body, m.src, scratch));
      out += '\n';
      return;
    }
    case InstKind::Drop: write_drop(st, inst.as<Inst::Drop>(), out); return;
    case InstKind::GenCheck: out += gen_check_text(st, inst.as<Inst::GenCheck>()); return;
    case InstKind::GenCapture: {
      const auto& g = inst.as<Inst::GenCapture>();
      // Records the generation seen now; a later GenCheck on the same slot compares against it.
      uint32_t n = st.take();
      std::string k = to_string(n);
      out += generation_read(operand_text(g.ptr, st.renames), "%__pn" + k, n) + "  store i64 %__pn" + k + ", ptr %v" +
             to_string(g.saw_slot.index) + "\n";
      return;
    }
    case InstKind::Nop: return;
  }
  VEVEZ_UNREACHABLE("unknown instruction kind");
}

}  // namespace vevez::ir::llvm
