/*
 * Prints a body as LLVM text, either a `declare` or a full `define`. FunctionState first scans the
 * whole body, because a return has to know the struct slots of the frame and a label may be needed
 * before its block is printed. write_function then appends the signature and the blocks in order:
 * label, instructions, an extra label where a generation check splits the block, terminator.
 */
#include "ir/llvm/function_printer.h"

#include <string_view>

#include "ir/llvm/line_buffer.h"
#include "ir/llvm/text.h"
#include "support/check.h"

namespace vevez::ir::llvm {

// Literal pieces carry their length: no strlen per piece.
using namespace std::literals;

// Collects the locals that hold a stack struct and the blocks with at least one GenCheck. Splits
// are kept twice: by label for block_ref, by position for the printing loop.
FunctionState::FunctionState(const Body& body_, const RenameMap& renames_, const VarargsMap& varargs_)
    : body(body_), renames(renames_), varargs(varargs_), split_blocks(body_.blocks.size(), false) {
  for (size_t k = 0; k < body.blocks.size(); ++k) {
    const Block& b = body.blocks[k];
    for (const Inst& inst : b.insts) {
      if (const auto* sa = inst.get_if<Inst::StackAlloc>()) {
        if (sa->ty.kind == IrTypeKind::Struct && sa->dest.is_local()) header_slots.push_back(sa->dest.local);
      } else if (inst.is<Inst::GenCheck>()) {
        split_labels.insert(b.label);
        split_blocks[k] = true;
      }
    }
  }
  // Two blocks with one label split together, as the label set has it.
  if (!split_labels.empty()) {
    // block_ref decides by label alone, so the positional flags are rebuilt from the labels to
    // give the same answer.
    for (size_t k = 0; k < body.blocks.size(); ++k) split_blocks[k] = split_labels.contains(body.blocks[k].label);
  }
}

// Gives the label from which control leaves a block, the one an LLVM phi has to name as
// predecessor. If b3 holds a GenCheck, its terminator is printed under `b3__x`, so that is the
// answer, while branches into the block still use `b3`. An id that no block carries yields
// `entry`.
std::string FunctionState::block_ref(BlockId id) const {
  for (const Block& b : body.blocks) {
    if (b.id == id) return split_labels.contains(b.label) ? b.label + "__x" : b.label;
  }
  return "entry";
}

// Zeroes the i64 that lies 16 bytes before each stack struct, which has to happen ahead of the
// `ret`, while the frame still exists. For slot 5 and a 3 from take(), `%__end3` is the address
// `%v5` minus 16. The number keeps the names apart, since LLVM allows one definition per name and
// each return writes its own clears.
std::string generation_epilogue(FunctionState& state) {
  std::string out;
  for (LocalId slot : state.header_slots) {
    std::string end = "%__end" + std::to_string(state.take());
    out += "  " + end + " = getelementptr inbounds i8, ptr %v" + std::to_string(slot.index) + ", i64 -16\n";
    out += "  store i64 0, ptr " + end + "\n";
  }
  return out;
}

namespace {

// Relies on block k having id k, so the id indexes the list directly once the range check has
// passed.
const std::string& label_at(const Body& body, BlockId id) {
  VEVEZ_CHECK(id.index < body.blocks.size(), "branch target outside the body");
  return body.blocks[id.index].label;
}

std::string typed_args(const FunctionState& st, const std::vector<Operand>& args) {
  std::string out;
  for (const Operand& a : args) {
    if (!out.empty()) out += ", "sv;
    out += llvm_type(llvm_operand_type(st.body, a)) + " " + operand_text(a, st.renames);
  }
  return out;
}

// `main` hands its arguments to the runtime and answers the system with an
// i32, 0 when its own result is void.
struct MainShape {
  bool is_main = false;
  bool takes_args = false;
  // Also set for a Never result. The signature then says i32, so a return must be `ret i32 0`.
  bool void_result = false;
};

// The header clears come first, as nothing may follow `ret` in a block. The main test precedes the
// value test, so a value returned from a void main gives way to 0.
std::string return_line(FunctionState& st, const MainShape& main, const std::optional<Operand>& value) {
  std::string out = generation_epilogue(st);
  if (main.void_result) return out + "  ret i32 0\n";
  // A value returned from a void function has nowhere to go.
  if (!value || llvm_type(st.body.ret) == "void") return out + "  ret void\n";
  return out + "  ret " + llvm_type(llvm_operand_type(st.body, *value)) + " " + operand_text(*value, st.renames) + "\n";
}

std::string terminator_text(FunctionState& st, const MainShape& main, const Terminator& term) {
  const Body& body = st.body;
  switch (term.kind()) {
    case TerminatorKind::Return: return return_line(st, main, term.as<Terminator::Return>().value);
    case TerminatorKind::Jump: return "  br label %" + label_at(body, term.as<Terminator::Jump>().target) + "\n";
    case TerminatorKind::Branch: {
      const auto& br = term.as<Terminator::Branch>();
      return "  br i1 " + operand_text(br.cond, st.renames) + ", label %" + label_at(body, br.then_bb) + ", label %" +
             label_at(body, br.else_bb) + "\n";
    }
    case TerminatorKind::Switch: {
      const auto& sw = term.as<Terminator::Switch>();
      // LLVM wants the case constants in the type of the switched value, so one type serves the
      // header and the cases, giving lines such as `i32 7, label %b2`.
      IrType ty = llvm_operand_type(body, sw.value);
      std::string t = llvm_type(ty);
      std::string out = "  switch " + t + " " + operand_text(sw.value, st.renames) + ", label %" +
                        label_at(body, sw.default_bb) + " [\n";
      for (const auto& [value, target] : sw.cases) {
        out += "    " + t + " " + const_text(Const::int_(value), ty, st.renames) + ", label %" +
               label_at(body, target) + "\n";
      }
      return out + "  ]\n";
    }
    case TerminatorKind::TailCall: {
      const auto& tc = term.as<Terminator::TailCall>();
      std::string call = "call void @" + symbol_name(st.renames, tc.callee) + "(" + typed_args(st, tc.args) + ")\n";
      // With stack headers to clear the call is no longer in tail position:
      // the callee may still use this frame's structs.
      if (st.header_slots.empty() && !main.void_result) return "  tail " + call + "  ret void\n";
      // return_line places the header clears after the call; for a void main without stack structs
      // it adds just `ret i32 0`.
      return "  " + call + return_line(st, main, std::nullopt);
    }
    // A block that was never given a terminator prints this way too, since a Terminator starts out
    // as Unreachable.
    case TerminatorKind::Unreachable: return "  unreachable\n";
  }
  VEVEZ_UNREACHABLE("unknown terminator kind");
}

// Jumps and branches are most of the terminators: appended in place.
void write_terminator(std::string& out, FunctionState& st, const MainShape& main, const Terminator& term) {
  switch (term.kind()) {
    case TerminatorKind::Jump: {
      LineBuffer line(out);
      line.put("  br label %"sv).put(label_at(st.body, term.as<Terminator::Jump>().target)).put('\n');
      return;
    }
    case TerminatorKind::Branch: {
      const auto& br = term.as<Terminator::Branch>();
      LineBuffer line(out);
      line.put("  br i1 "sv);
      if (br.cond.is_use()) {
        line.place(br.cond.place());
      } else {
        line.constant(br.cond.constant().value, br.cond.constant().ty, st.renames);
      }
      line.put(", label %"sv).put(label_at(st.body, br.then_bb));
      line.put(", label %"sv).put(label_at(st.body, br.else_bb)).put('\n');
      return;
    }
    case TerminatorKind::Return: {
      // As `return_line` writes it.
      if (!st.header_slots.empty()) out += generation_epilogue(st);
      const auto& value = term.as<Terminator::Return>().value;
      if (main.void_result) {
        out += "  ret i32 0\n"sv;
      } else if (!value || st.body.ret.is(IrTypeKind::Void) || st.body.ret.is(IrTypeKind::Never)) {
        out += "  ret void\n"sv;
      } else {
        LineBuffer line(out);
        IrType scratch;
        line.put("  ret "sv).type(operand_type_ref(st.body, *value, scratch)).put(' ');
        if (value->is_use()) {
          line.place(value->place());
        } else {
          line.constant(value->constant().value, value->constant().ty, st.renames);
        }
        line.put('\n');
      }
      return;
    }
    case TerminatorKind::Switch:
    case TerminatorKind::TailCall:
    case TerminatorKind::Unreachable: out += terminator_text(st, main, term); return;
  }
  VEVEZ_UNREACHABLE("unknown terminator kind");
}

// linkonce wins over exported. The words end in a space and the exported case is empty, so the
// result fits directly before the return type, as in `define internal i64 @f`.
std::string_view linkage(const Body& body) {
  if (body.linkonce) return "linkonce_odr ";
  if (body.exported) return "";
  return "internal ";
}

}  // namespace

std::string emit_function(const Body& body, const RenameMap& renames, const VarargsMap& varargs) {
  std::string out;
  write_function(out, body, renames, varargs);
  return out;
}

void write_function(std::string& out, const Body& body, const RenameMap& renames, const VarargsMap& varargs) {
  FunctionState st(body, renames, varargs);
  MainShape main;
  main.is_main = body.name == "main";
  main.takes_args = main.is_main && body.params.empty();
  main.void_result = main.is_main && (body.ret.is(IrTypeKind::Void) || body.ret.is(IrTypeKind::Never));

  std::string params;
  if (main.takes_args) {
    params = "i32 %__argc, ptr %__argv";
  } else {
    for (LocalId p : body.params) {
      VEVEZ_CHECK(p.index < body.locals.size(), "parameter local outside the body");
      if (!params.empty()) params += ", ";
      params += llvm_type(body.local(p).ty) + " %v" + std::to_string(p.index);
    }
  }
  std::string ret = main.void_result ? "i32" : llvm_type(body.ret);
  std::string symbol = symbol_name(renames, body.name);
  // A body without blocks becomes a declaration, with no linkage word and no braces.
  if (body.blocks.empty()) {
    out += "declare " + ret + " @" + symbol + "(" + params + ")\n";
    return;
  }

  out += "define " + std::string(linkage(body)) + ret + " @" + symbol + "(" + params + ") {\n";
  bool first = true;
  for (size_t k = 0; k < body.blocks.size(); ++k) {
    const Block& b = body.blocks[k];
    LineBuffer(out).put(b.label).put(":\n"sv);
    // Goes at the top of the first block, so the runtime has the arguments before main's own
    // instructions run.
    if (first && main.takes_args) out += "  call void @__vesk_set_args(i32 %__argc, ptr %__argv)\n"sv;
    first = false;
    for (const Inst& inst : b.insts) write_inst(st, inst, out);
    // The terminator must land in the second half: for b3 this ends the first half with `br label
    // %b3__x` and opens `b3__x:`, the label block_ref reports.
    if (st.split_blocks[k]) out += "  br label %" + b.label + "__x\n" + b.label + "__x:\n";
    write_terminator(out, st, main, b.terminator);
  }
  out += "}\n"sv;
}

}  // namespace vevez::ir::llvm
