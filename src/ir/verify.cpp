#include "ir/verify.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "ir/dump.h"
#include "ir/operands.h"

namespace vevez::ir {

namespace {

constexpr size_t kMaxProblems = 20;

// Where a problem was found: the instruction at `index`, the terminator when
// `index` is absent, the body as a whole when `block` is invalid.
struct Where {
  BlockId block;
  std::optional<uint32_t> index;
};

class Problems {
 public:
  explicit Problems(std::vector<std::string>& out) : out_(out) {}
  void add(std::string line) {
    if (out_.size() < kMaxProblems) out_.push_back(std::move(line));
    ++count_;
  }
  size_t count() const { return count_; }

 private:
  std::vector<std::string>& out_;
  size_t count_ = 0;
};

std::string ids_text(std::vector<BlockId> ids) {
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += dump(ids[i]);
  }
  return out + "]";
}

class BodyVerifier {
 public:
  BodyVerifier(const Body& body, const Module* module, const VerifyOptions& options, Problems& problems)
      : body_(body), module_(module), options_(options), problems_(problems) {}

  void run() {
    check_ids();
    check_body_lists();
    compute_preds();
    is_param_.assign(body_.locals.size(), false);
    for (LocalId p : body_.params) {
      if (exists(p)) is_param_[p.index] = true;
    }
    defs_.assign(body_.locals.size(), 0);
    first_def_.assign(body_.locals.size(), Where{});
    first_read_.assign(body_.locals.size(), std::nullopt);
    for (const Block& b : body_.blocks) check_block(b);
    check_definitions();
  }

 private:
  bool exists(LocalId id) const { return id.index < body_.locals.size(); }
  bool exists(BlockId id) const { return id.index < body_.blocks.size(); }

  std::string location(const Where& w) const {
    std::string out = "body `" + body_.name + "`";
    if (!exists(w.block)) return out;
    const Block& b = body_.blocks[w.block.index];
    out += ", block " + b.label;
    if (w.index) {
      out += ", inst " + std::to_string(*w.index);
    } else {
      out += ", terminator";
    }
    return out;
  }
  std::string subject(const Where& w) const {
    if (!exists(w.block)) return "";
    const Block& b = body_.blocks[w.block.index];
    if (w.index) return *w.index < b.insts.size() ? dump(b.insts[*w.index]) : "";
    return dump(b.terminator);
  }
  void report(const Where& w, const std::string& what) {
    std::string line = location(w) + ": " + what;
    std::string s = subject(w);
    if (!s.empty()) line += ": " + s;
    problems_.add(std::move(line));
  }
  void report_body(const std::string& what) { report(Where{}, what); }

  // Block k has id k and local k has id k; new ids come from counters equal to the sizes.
  void check_ids() {
    for (size_t k = 0; k < body_.blocks.size(); ++k) {
      if (body_.blocks[k].id.index != k)
        report_body("block " + std::to_string(k) + " (" + body_.blocks[k].label + ") has id " +
                    dump(body_.blocks[k].id));
    }
    for (size_t k = 0; k < body_.locals.size(); ++k) {
      if (body_.locals[k].id.index != k)
        report_body("local " + std::to_string(k) + " has id " + dump(body_.locals[k].id));
    }
    if (body_.next_block != body_.blocks.size())
      report_body("next_block is " + std::to_string(body_.next_block) + " for " + std::to_string(body_.blocks.size()) +
                  " blocks");
    if (body_.next_local != body_.locals.size())
      report_body("next_local is " + std::to_string(body_.next_local) + " for " + std::to_string(body_.locals.size()) +
                  " locals");
  }

  // Parameters, address-taken locals, parameter positions and span keys name what exists.
  void check_body_lists() {
    std::unordered_set<uint32_t> seen;
    for (LocalId p : body_.params) {
      if (!exists(p)) {
        report_body("parameter " + dump(p) + " does not exist");
      } else if (!seen.insert(p.index).second) {
        report_body("parameter " + dump(p) + " is listed twice");
      }
    }
    for (LocalId l : body_.address_taken) {
      if (!exists(l)) report_body("address-taken " + dump(l) + " does not exist");
    }
    for (uint64_t pos : body_.inout_param_positions) {
      if (pos >= body_.params.size()) report_body("inout position " + std::to_string(pos) + " is past the parameters");
    }
    for (uint64_t pos : body_.sink_param_positions) {
      if (pos >= body_.params.size()) report_body("sink position " + std::to_string(pos) + " is past the parameters");
    }
    for (const auto& [key, span] : body_.spans) {
      if (!exists(key.block)) report_body("a span is recorded for missing block " + dump(key.block));
    }
  }

  // Predecessor edges from the terminators, without touching the body's own lists;
  // targets out of range are reported with their terminator and left out here.
  void compute_preds() {
    preds_.assign(body_.blocks.size(), {});
    for (const Block& b : body_.blocks) {
      for (BlockId s : b.terminator.successors()) {
        if (exists(s)) preds_[s.index].push_back(b.id);
      }
    }
  }

  void check_block(const Block& b) {
    BlockId id{static_cast<uint32_t>(&b - body_.blocks.data())};
    bool past_phis = false;
    for (uint32_t i = 0; i < b.insts.size(); ++i) {
      Where w{id, i};
      const Inst& inst = b.insts[i];
      check_locals(w, inst);
      if (const auto* phi = inst.get_if<Inst::Phi>()) {
        // Phis stand first in their block; Nops left by passes do not count.
        if (past_phis) report(w, "phi after a non-phi instruction");
        check_phi(w, *phi, id);
      } else if (!inst.is<Inst::Nop>()) {
        past_phis = true;
      }
      if (const auto* gep = inst.get_if<Inst::GepField>()) check_gep_field(w, *gep);
    }
    check_terminator(b, id);
  }

  void check_locals(const Where& w, const Inst& inst) {
    for_each_local(inst, [&](LocalId l, LocalRole role) { note_local(w, l, role); });
  }

  // A plain local in a destination is a definition; every other occurrence
  // reads it.
  void note_local(const Where& w, LocalId l, LocalRole role) {
    if (!exists(l)) {
      report(w, dump(l) + " does not exist");
      return;
    }
    if (role == LocalRole::Def) {
      if (defs_[l.index]++ == 0) first_def_[l.index] = w;
      // A temporary is defined once: its second definition is the fault.
      if (defs_[l.index] == 2 && is_temp(l))
        report(w, "temporary " + dump(l) + " is defined again (first at " + location(first_def_[l.index]) + ")");
    } else if (!first_read_[l.index]) {
      first_read_[l.index] = w;
    }
  }

  // Unnamed, is_var 0 and not a parameter: what the lowering defines exactly once.
  bool is_temp(LocalId l) const {
    const Local& local = body_.locals[l.index];
    return !local.name && local.is_var == 0 && !is_param_[l.index];
  }

  // A temporary that is read has a definition somewhere in the body.
  void check_definitions() {
    for (uint32_t k = 0; k < body_.locals.size(); ++k) {
      LocalId l{k};
      if (defs_[k] == 0 && first_read_[k] && is_temp(l))
        report(*first_read_[k], "temporary " + dump(l) + " is never defined");
    }
  }

  // Incoming blocks exist and match the block's predecessor edges one for one.
  void check_phi(const Where& w, const Inst::Phi& phi, BlockId block) {
    std::vector<BlockId> incoming;
    for (const auto& [from, value] : phi.incomings) {
      if (!exists(from)) report(w, "incoming block " + dump(from) + " does not exist");
      incoming.push_back(from);
    }
    if (!options_.phi_incomings_match_preds) return;
    std::vector<BlockId> preds = preds_[block.index];
    std::sort(incoming.begin(), incoming.end());
    std::sort(preds.begin(), preds.end());
    if (incoming != preds)
      report(w, "phi incomings " + ids_text(incoming) + " do not match the predecessor edges " + ids_text(preds));
  }

  // A GepField into a struct the module knows selects one of its fields.
  void check_gep_field(const Where& w, const Inst::GepField& gep) {
    if (!module_) return;
    const StructFields* fields = module_->structs.find(gep.struct_name);
    if (fields && gep.field_idx >= fields->size())
      report(w, "field " + std::to_string(gep.field_idx) + " of `" + gep.struct_name + "`, which has " +
                    std::to_string(fields->size()) + " fields");
  }

  void check_terminator(const Block& b, BlockId id) {
    Where w{id, std::nullopt};
    const Terminator& t = b.terminator;
    for_each_local(t, [&](LocalId l, LocalRole role) { note_local(w, l, role); });
    for (BlockId s : t.successors()) {
      if (!exists(s)) report(w, "target " + dump(s) + " does not exist");
    }
    if (t.is_open()) {
      // Only an empty dead block may stay open: anything else falls off its end.
      if (!b.insts.empty()) report(w, "block with instructions has no terminator");
      if (!preds_[id.index].empty())
        report(w, "block reached from " + ids_text(preds_[id.index]) + " has no terminator");
    }
    if (const auto* r = std::get_if<Terminator::Return>(&t.data)) check_return(w, *r);
    if (const auto* br = std::get_if<Terminator::Branch>(&t.data); br && options_.branch_conditions_i1) {
      std::optional<IrType> ty = known_type(br->cond);
      if (ty && !ty->is(IrTypeKind::I1)) report(w, "branch condition of type " + dump(*ty));
    }
  }

  // A Void or Never body returns nothing (or a Void-typed value).
  void check_return(const Where& w, const Terminator::Return& r) {
    if (!r.value || !(body_.ret.is(IrTypeKind::Void) || body_.ret.is(IrTypeKind::Never))) return;
    std::optional<IrType> ty = known_type(*r.value);
    if (ty && !ty->is(IrTypeKind::Void))
      report(w, "a " + dump(body_.ret) + " body returns a value of type " + dump(*ty));
  }

  // The type of a constant or of a plain local; other places are not typed here.
  std::optional<IrType> known_type(const Operand& o) const {
    if (o.is_const()) return o.constant().ty;
    const Place& p = o.place();
    if (p.is_local() && exists(p.local)) return body_.locals[p.local.index].ty;
    return std::nullopt;
  }

  const Body& body_;
  const Module* module_;
  const VerifyOptions& options_;
  Problems& problems_;
  std::vector<std::vector<BlockId>> preds_;
  std::vector<bool> is_param_;
  std::vector<uint32_t> defs_;
  std::vector<Where> first_def_;
  std::vector<std::optional<Where>> first_read_;
};

Result<Unit> finish(const std::vector<std::string>& lines, const Problems& problems) {
  if (problems.count() == 0) return Unit{};
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  if (problems.count() > lines.size())
    text += "\n... and " + std::to_string(problems.count() - lines.size()) + " more problems";
  return err(std::move(text));
}

}  // namespace

Result<Unit> verify_body(const Body& body, const Module* module, const VerifyOptions& options) {
  std::vector<std::string> lines;
  Problems problems(lines);
  BodyVerifier(body, module, options, problems).run();
  return finish(lines, problems);
}

Result<Unit> verify_module(const Module& module, const VerifyOptions& options) {
  std::vector<std::string> lines;
  Problems problems(lines);
  for (const Body& body : module.functions) BodyVerifier(body, &module, options, problems).run();
  // The initialiser the printer registers is one of the module's functions.
  if (module.init_fn && !module.find_function(*module.init_fn))
    problems.add("module `" + module.name + "`: init_fn `" + *module.init_fn + "` is not a function of the module");
  return finish(lines, problems);
}

}  // namespace vevez::ir
