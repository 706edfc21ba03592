// Needs: the module's struct table (read only).
// Leaves: each split slot replaced by zero-filled field slots; loads and stores
// through its field addresses naming those slots; its GepFields and Drop gone.
//
// A slot is split only when it occurs nowhere but in its allocation, in
// GepFields of its own struct and in its Drop, and each field address occurs
// nowhere but in its one definition, as a load's source and as a store's
// target. Any other occurrence could reach the struct's memory, which no longer
// exists after the split. A stack struct starts zero-filled, so the field
// slots start with a stored zero.

#include "opt/sroa.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/types.h"
#include "opt/walk.h"

namespace vevez::opt {
namespace {

using ir::Inst;
using ir::LocalId;

struct FieldPtr {
  LocalId slot;
  uint32_t field = 0;
};

ir::Operand zero_of(const ir::IrType& t) {
  if (t.kind == ir::IrTypeKind::I1) return ir::Operand::constant(ir::Const::bool_(false), t);
  if (ir::is_float_type(t)) return ir::Operand::constant(ir::Const::float_(0.0), t);
  return ir::Operand::constant(ir::Const::int_(0), t);
}

}  // namespace

bool sroa(ir::Body& body, const StructTable& structs) {
  if (structs.empty()) return false;
  // 1. Candidates: stack structs whose every field is a scalar.
  std::unordered_map<LocalId, std::string> candidates;
  std::unordered_set<LocalId> out;
  for (const ir::Block& block : body.blocks) {
    for (const Inst& inst : block.insts) {
      const auto* a = inst.get_if<Inst::StackAlloc>();
      if (!a || !a->dest.is_local() || a->ty.kind != ir::IrTypeKind::Struct) continue;
      const ir::StructFields* fields = structs.find(a->ty.name);
      bool scalar =
          fields && std::all_of(fields->begin(), fields->end(), [](const auto& f) { return is_scalar(f.second); });
      auto it = candidates.find(a->dest.local);
      if (!scalar || (it != candidates.end() && it->second != a->ty.name)) {
        out.insert(a->dest.local);
      } else {
        candidates.emplace(a->dest.local, a->ty.name);
      }
    }
  }
  for (LocalId p : body.params) out.insert(p);
  for (LocalId x : out) candidates.erase(x);
  if (candidates.empty()) return false;

  // 2. Field addresses: a GepField of the slot's own struct and a field it has.
  std::unordered_map<LocalId, FieldPtr> field_ptrs;
  std::unordered_set<LocalId> bad_ptrs;
  for (const ir::Block& block : body.blocks) {
    for (const Inst& inst : block.insts) {
      const auto* g = inst.get_if<Inst::GepField>();
      if (!g || !g->base.is_local() || !candidates.contains(g->base.local)) continue;
      const std::string& name = candidates.at(g->base.local);
      const ir::StructFields& fields = *structs.find(name);
      bool fits = g->struct_name == name && g->field_idx < fields.size() && g->dest.is_local() &&
                  fields[g->field_idx].second == g->field_ty;
      if (!fits) {
        out.insert(g->base.local);
        continue;
      }
      if (field_ptrs.contains(g->dest.local) || candidates.contains(g->dest.local)) bad_ptrs.insert(g->dest.local);
      field_ptrs[g->dest.local] = FieldPtr{g->base.local, g->field_idx};
    }
  }
  // A field address written anywhere else may point elsewhere too.
  DefCounts defs = count_defs(body);
  for (const auto& [d, fp] : field_ptrs) {
    if (defs[d.index] != 1) bad_ptrs.insert(d);
  }
  for (LocalId d : bad_ptrs) {
    out.insert(field_ptrs.at(d).slot);
    field_ptrs.erase(d);
  }

  // 3. Disqualification: every occurrence outside the allowed forms.
  auto refuse = [&](LocalId x) {
    if (candidates.contains(x)) out.insert(x);
    if (auto it = field_ptrs.find(x); it != field_ptrs.end()) out.insert(it->second.slot);
  };
  for (const ir::Block& block : body.blocks) {
    for (const Inst& inst : block.insts) {
      const auto* load = inst.get_if<Inst::Load>();
      bool alloc = inst.is<Inst::StackAlloc>();
      bool gep_field = inst.is<Inst::GepField>();
      for_each_local(inst, [&](LocalId x, LocalRole role) {
        bool slot = candidates.contains(x);
        bool ptr = field_ptrs.contains(x);
        if (!slot && !ptr) return;
        if (slot && ((role == LocalRole::Def && alloc) || role == LocalRole::FieldBase || role == LocalRole::Dropped))
          return;
        if (ptr && ((role == LocalRole::Def && gep_field) || role == LocalRole::StoreTarget)) return;
        if (ptr && role == LocalRole::LoadSource) {
          const FieldPtr& fp = field_ptrs.at(x);
          if (load->ty == (*structs.find(candidates.at(fp.slot)))[fp.field].second) return;
        }
        refuse(x);
      });
    }
    for_each_local(block.terminator, [&](LocalId x, LocalRole) { refuse(x); });
  }

  // 4. Selection, in local order so the numbering of the new slots is stable.
  std::vector<LocalId> split;
  for (const auto& [s, name] : candidates) {
    if (!out.contains(s)) split.push_back(s);
  }
  std::sort(split.begin(), split.end());

  // 5. Rewrite, one pass over the body for all split slots: each instruction
  // names at most one of them, so the order of the slots does not matter.
  std::unordered_map<LocalId, std::vector<LocalId>> field_slots;
  for (LocalId s : split) {
    std::vector<LocalId>& slots = field_slots[s];
    for (const auto& f : *structs.find(candidates.at(s))) {
      slots.push_back(body.new_local(ir::IrType::ptr(f.second), std::nullopt, 1));
    }
  }
  if (split.empty()) return false;
  auto field_slot_of = [&](const ir::Place& p) -> std::optional<LocalId> {
    if (!p.is_local()) return std::nullopt;
    auto it = field_ptrs.find(p.local);
    if (it == field_ptrs.end()) return std::nullopt;
    auto slots = field_slots.find(it->second.slot);
    if (slots == field_slots.end()) return std::nullopt;
    return slots->second[it->second.field];
  };
  auto is_split = [&](const ir::Place& p) { return p.is_local() && field_slots.contains(p.local); };
  for (ir::Block& block : body.blocks) {
    BlockRewrite rw(body, block.id);
    for (uint32_t i = 0; i < rw.old().size(); ++i) {
      Inst& inst = rw.old()[i];
      if (const auto* a = inst.get_if<Inst::StackAlloc>(); a && is_split(a->dest)) {
        const ir::StructFields& fields = *structs.find(candidates.at(a->dest.local));
        const std::vector<LocalId>& slots = field_slots.at(a->dest.local);
        for (size_t k = 0; k < fields.size(); ++k) {
          rw.add(Inst::StackAlloc{ir::Place::of(slots[k]), fields[k].second});
          rw.add(Inst::Store{ir::Place::of(slots[k]), zero_of(fields[k].second)});
        }
        continue;
      }
      if (const auto* g = inst.get_if<Inst::GepField>(); g && is_split(g->base)) continue;
      if (const auto* d = inst.get_if<Inst::Drop>(); d && is_split(d->place)) continue;
      if (auto* l = inst.get_if<Inst::Load>()) {
        if (auto f = field_slot_of(l->src_ptr)) l->src_ptr = ir::Place::of(*f);
      }
      if (auto* st = inst.get_if<Inst::Store>()) {
        if (auto f = field_slot_of(st->dest_ptr)) st->dest_ptr = ir::Place::of(*f);
      }
      rw.keep(std::move(inst), i);
    }
    rw.commit();
  }
  return true;
}

}  // namespace vevez::opt
