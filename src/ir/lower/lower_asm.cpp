// Functions with an assembly body: one Intel-syntax inline-assembly
// instruction whose operands are the parameters (and the result first, when
// there is one), with the registers the text names or implies as clobbers.

#include <string>
#include <vector>

#include "ir/lower/asm_text.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

// Only ASCII letters and the underscore count, whatever the locale; digits may follow but not
// start a name.
bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// Keeps the list free of duplicates, in the order of first use. The stack and base pointers are
// left out even when the text names them.
void add_clobber(const std::string& reg, std::vector<std::string>& out) {
  if (reg == "rsp" || reg == "rbp") return;
  for (const std::string& r : out) {
    if (r == reg) return;
  }
  out.push_back(reg);
}

// The 64-bit register a register name belongs to, or empty.
std::string register_of(const std::string& w) {
  static const char* const kBases[] = {"a",  "b",  "c",   "d",   "si",  "di",  "bp",  "sp",
                                       "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
  for (const char* base_c : kBases) {
    std::string base = base_c;
    std::vector<std::string> aliases;
    std::string full;
    // Each base spells its aliases by its shape: "a" gives rax, eax, ax, al and ah, "si" gives
    // rsi, esi, si and sil, and "r8" gives r8, r8d, r8w and r8b. The word must already be in lower
    // case.
    if (base.size() == 1) {
      aliases = {"r" + base + "x", "e" + base + "x", base + "x", base + "l", base + "h"};
      full = "r" + base + "x";
    } else if (base[0] == 'r') {
      aliases = {base, base + "d", base + "w", base + "b"};
      full = base;
    } else {
      aliases = {"r" + base, "e" + base, base, base + "l"};
      full = "r" + base;
    }
    for (const std::string& a : aliases) {
      if (a == w) return full;
    }
  }
  return "";
}

}  // namespace

// Turns names in the text into operand numbers. The result takes number 0 when there is one and
// moves the parameters up by one: with parameters a and b, `mov result, b` becomes `mov $0, $2`.
// The numbers must agree with the order in asm_constraints.
std::string asm_template(const std::string& body, const std::vector<std::string>& params, bool returns) {
  // Literal dollar signs are doubled before any name is replaced; doing it afterwards would also
  // double those of the operand numbers.
  std::string dollars;
  for (char c : body) {
    if (c == '$')
      dollars += "$$";
    else
      dollars += c;
  }
  std::string out;
  for (size_t i = 0; i < dollars.size();) {
    if (!ident_start(dollars[i])) {
      out += dollars[i++];
      continue;
    }
    // Whole words are compared, so a parameter `a` leaves `rax` alone.
    size_t j = i;
    while (j < dollars.size() && ident_char(dollars[j])) ++j;
    std::string word = dollars.substr(i, j - i);
    i = j;
    if (returns && word == "result") {
      out += "$0";
      continue;
    }
    bool replaced = false;
    for (size_t k = 0; k < params.size(); ++k) {
      if (params[k] == word) {
        out += "$" + std::to_string(returns ? k + 1 : k);
        replaced = true;
        break;
      }
    }
    if (!replaced) out += word;
  }
  return out;
}

// Collects registers from the words of each line, whether the text reads or writes them, and adds
// those that some instructions change without naming them.
std::vector<std::string> asm_clobbers(const std::string& body) {
  std::vector<std::string> out;
  size_t start = 0;
  // The bound includes the end of the text: an empty body, or one ending in a line break, gives
  // one last empty line and then leaves at the break below.
  while (start <= body.size()) {
    size_t nl = body.find('\n', start);
    std::string line = body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Registers mentioned in a comment are not clobbers.
    if (size_t c = line.find("//"); c != std::string::npos) line.resize(c);
    for (size_t i = 0; i < line.size();) {
      if (!ident_char(line[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < line.size() && ident_char(line[j])) ++j;
      std::string w = line.substr(i, j - i);
      i = j;
      for (char& ch : w) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
      std::string rest = w.size() > 3 ? w.substr(3) : "";
      // The tests run from left to right so that std::stoi sees one or two digits and cannot
      // throw. "ymm7" passes with 7, while "xmm32" is out of range.
      bool vector = w.size() > 3 && (w.starts_with("xmm") || w.starts_with("ymm") || w.starts_with("zmm")) &&
                    rest.size() <= 2 && rest.find_first_not_of("0123456789") == std::string::npos &&
                    std::stoi(rest) <= 31;
      if (vector) {
        // The wider registers contain the xmm one of the same number, so ymm7 and zmm7 are both
        // listed as xmm7.
        add_clobber("xmm" + std::to_string(std::stoi(rest)), out);
      } else if (std::string r = register_of(w); !r.empty()) {
        add_clobber(r, out);
      }
      // These use rdx and rax implicitly. The two-operand imul does not, so for it the list is
      // merely wider than needed.
      if (w == "mul" || w == "div" || w == "imul" || w == "idiv" || w == "rdtsc") {
        add_clobber("rax", out), add_clobber("rdx", out);
      } else if (w == "cpuid") {
        for (const char* r : {"rax", "rbx", "rcx", "rdx"}) add_clobber(r, out);
      } else if (w == "rdtscp") {
        for (const char* r : {"rax", "rdx", "rcx"}) add_clobber(r, out);
      } else if (w == "syscall" || w == "sysenter") {
        // The processor itself overwrites these two on syscall, with the return address and the
        // flags.
        add_clobber("rcx", out), add_clobber("r11", out);
      }
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// The output is early-clobber ("=&r"): the template may write it before it
// has read every input, so it must not share a register with one.
std::string asm_constraints(size_t params, bool returns, const std::vector<std::string>& clobbers) {
  // Output, inputs and clobbers must stand in this order, as operands are numbered by position. A
  // result, two parameters and rax start the string as `=&r,r,r,~{rax}`.
  std::vector<std::string> parts;
  if (returns) parts.emplace_back("=&r");
  for (size_t k = 0; k < params; ++k) parts.emplace_back("r");
  for (const std::string& c : clobbers) parts.push_back("~{" + c + "}");
  // Added for every function, so flags and memory count as changed whatever the text does.
  for (const char* c : {"~{dirflag}", "~{fpsr}", "~{flags}", "~{memory}"}) parts.emplace_back(c);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ",";
    out += parts[i];
  }
  return out;
}

// Builds a body with a single block: the assembly instruction and a return. The source must have
// an assembly body and a parameter list.
void ModuleLowerer::lower_asm_function(const FnSource& source, const IrType& declared) {
  refuse_if_shared();
  const std::string& text = **source.asm_body;
  uint32_t id = module.next_fn_id++;
  Body body(id, fn_symbol(source.name), declared, false);
  std::vector<std::string> names;
  std::vector<Operand> args;
  for (const Param& p : *source.params) {
    IrType t = resolved_annotation_type(p.ty);
    // Each operand is constrained to a general register, which suits integers and pointers but not
    // floats or structs.
    if (p.mode == ParamMode::Inout || !(is_integer_type(t) || t.is(IrTypeKind::Ptr))) {
      fail("assembly functions take integer and pointer parameters only", source.span);
      return;
    }
    LocalId l = body.new_local(t, p.name, 1);
    // Parameters, names and operands grow together, so a name's index is also its operand's
    // position.
    body.params.push_back(l);
    names.push_back(p.name);
    args.push_back(Operand::use(l));
  }
  bool returns = !declared.is(IrTypeKind::Void);
  if (returns && !(is_integer_type(declared) || declared.is(IrTypeKind::Ptr))) {
    fail("assembly functions return an integer or a pointer only", source.span);
    return;
  }
  BlockId entry = body.new_block("entry");
  std::string constraints = asm_constraints(names.size(), returns, asm_clobbers(text));
  std::string tmpl = asm_template(text, names, returns);
  if (returns) {
    LocalId r = body.new_local(declared, std::nullopt, 0);
    body.append_inst(entry, Inst::InlineAsm{Place::of(r), tmpl, constraints, std::move(args), declared});
    body.set_terminator(entry, Terminator::Return{Operand::use(r)});
  } else {
    body.append_inst(entry, Inst::InlineAsm{std::nullopt, tmpl, constraints, std::move(args), declared});
    body.set_terminator(entry, Terminator::Return{std::nullopt});
  }
  body.compute_preds();
  // Set before the body is moved into the module. The failures above return earlier, so a refused
  // function adds neither a body nor a return type.
  body.exported = exported_fns.contains(source.name);
  module.functions.push_back(std::move(body));
  fn_ret_types[source.name] = declared;
}

}  // namespace vevez::ir
