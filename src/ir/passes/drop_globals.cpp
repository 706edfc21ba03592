#include "ir/passes/drop_globals.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/operands.h"
#include "ir/passes/drop_shapes.h"
#include "ir/runtime_fns.h"

namespace vevez::ir::passes {
namespace {

// Calls that run no code of the program, so they cannot replace a module
// variable while a text read from it is still to be used.
bool runs_no_program_code(std::string_view callee) {
  if (const RuntimeFnInfo* f = find_runtime_fn(callee)) {
    return f->home != RuntimeHome::CLibrary || f->has(runtime_effect::NoProgramCode);
  }
  return callee.starts_with("__vesk_");
}

// Calls that read a text argument and keep nothing that points into it.
bool only_reads(std::string_view callee) {
  return runs_no_program_code(callee) && detail::keeps_nothing(callee) && !detail::reads_into(callee);
}

// A runtime call handed a function or a closure may run program code.
bool calls_back(const Body& body, const Inst::Call& c) {
  for (const Operand& a : c.args) {
    if (a.is_const() && a.constant().value.kind == ConstKind::FunPtr) return true;
    auto x = detail::use_local(a);
    const Local* l = x ? detail::find_local(body, *x) : nullptr;
    if (l && l->ty.kind == IrTypeKind::Ptr && l->ty.pointee().kind == IrTypeKind::Struct &&
        l->ty.pointee().name == "__Closure") {
      return true;
    }
  }
  return false;
}

// The runtime's thread starts, and the generated bodies they run.
bool starts_thread(const Inst::Call& c) {
  if (const RuntimeFnInfo* f = find_runtime_fn(c.callee)) return f->has(runtime_effect::StartsThread);
  return c.callee.starts_with("__vesk_spawn") || c.callee.starts_with("__vesk_par");
}

uint32_t occurrences(const Body& body, LocalId x) {
  uint32_t n = 0;
  auto count = [&](LocalId y, LocalRole role) {
    if (y == x && role != LocalRole::Def) ++n;
  };
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) for_each_local(inst, count);
    for_each_local(b.terminator, count);
  }
  return n;
}

class GlobalReleases {
 public:
  // program_threads: some module of the program starts threads, so this
  // module's code may run beside code of another thread even when it starts
  // none itself.
  GlobalReleases(Module& module, bool program_threads) : module_(module) {
    for (const Global& g : module.globals) {
      if (g.ty != IrType::str()) continue;
      safe_.insert(g.name);
      if (g.linkage != GlobalLinkage::Internal) shared_.insert(g.name);
    }
    concurrent_ = !safe_.empty() && (program_threads || starts_threads(module));
  }

  // Gives every read of a string module variable that is not used up at
  // once a text of its own, so that the variable stays the only owner of
  // what it holds. A variable other modules see is copied whatever this
  // module does with it, since they free its replaced texts on that rule.
  uint32_t copy_reads() {
    if (safe_.empty()) return 0;
    collecting_ = true;
    for (Body& body : module_.functions) {
      find_slots(body);
      check_body(body);
    }
    uint32_t placed = 0;
    for (Body& body : module_.functions) {
      auto it = copies_.find(body.name);
      if (it == copies_.end()) continue;
      std::unordered_map<uint32_t, std::vector<detail::Insertion>> by_block;
      for (const PendingCopy& p : it->second) {
        const bool needed = shared_.contains(p.name) || safe_.contains(p.name);
        if (!needed) continue;
        Inst& read = body.blocks[p.block].insts[p.at];
        const LocalId held = read.as<Inst::Load>().dest.local;
        if (locked(p.name)) {
          // Read and copied in one step under the runtime's lock, so that a
          // thread replacing the text cannot free it in between.
          const Place slot = read.as<Inst::Load>().src_ptr;
          body.local(held).drop_kind = DropKind::Free;
          read = Inst::Call{Place::of(held), kLockedCopy, {Operand::use(slot.local)}, IrType::str()};
          ++placed;
          continue;
        }
        // The load now fills a scratch local; the name its readers use holds
        // the copy, which the temporaries' release frees after them.
        LocalId raw = body.new_local(IrType::str(), std::nullopt, 0);
        body.blocks[p.block].insts[p.at].as<Inst::Load>().dest = Place::of(raw);
        body.local(held).drop_kind = DropKind::Free;
        by_block[p.block].push_back(
            {p.at + 1, Inst::Call{Place::of(held), RuntimeFn::StrDup, {Operand::use(raw)}, IrType::str()}});
        ++placed;
      }
      for (auto& [block, inserted] : by_block) detail::insert_all(body, body.blocks[block], std::move(inserted));
    }
    return placed;
  }

  uint32_t run() {
    if (safe_.empty()) return 0;
    collecting_ = false;
    for (Body& body : module_.functions) {
      find_slots(body);
      check_body(body);
    }
    uint32_t placed = 0;
    for (Body& body : module_.functions) placed += rewrite(body);
    return placed;
  }

 private:
  // The locals holding a module variable's address, taken in each function.
  void find_slots(const Body& body) {
    auto& slots = slots_[body.name];
    for (const Block& b : body.blocks) {
      for (const Inst& inst : b.insts) {
        const auto* a = inst.get_if<Inst::Assign>();
        if (!a || !a->dest.is_local() || !a->value.is_const()) continue;
        const Const& c = a->value.constant().value;
        if (c.kind == ConstKind::GlobalPtr && safe_.contains(c.text)) slots.emplace(a->dest.local, c.text);
      }
    }
  }

  void check_body(const Body& body) {
    const auto& slots = slots_[body.name];
    if (slots.empty()) return;
    std::unordered_map<LocalId, uint32_t> defs;
    std::unordered_map<LocalId, std::string> fresh;
    for (const Block& b : body.blocks) {
      for (const Inst& inst : b.insts) {
        if (const auto* c = inst.get_if<Inst::Call>(); c && c->dest && c->dest->is_local()) {
          // New texts of their own: the string functions and interpolations.
          if (c->callee.starts_with("__vesk_str_") || c->callee == RuntimeFn::Interp) {
            fresh.emplace(c->dest->local, c->callee);
          }
        }
        for_each_local(inst, [&](LocalId y, LocalRole role) {
          if (role == LocalRole::Def || role == LocalRole::DefInner) ++defs[y];
        });
      }
    }
    for (const Block& b : body.blocks) {
      for (uint32_t i = 0; i < b.insts.size(); ++i) {
        const Inst& inst = b.insts[i];
        for_each_local(inst, [&](LocalId y, LocalRole role) {
          auto it = slots.find(y);
          if (it == slots.end()) return;
          const std::string& name = it->second;
          switch (role) {
            case LocalRole::Def:
              if (defs[y] != 1) safe_.erase(name);
              return;
            case LocalRole::StoreTarget: {
              auto v = detail::use_local(inst.as<Inst::Store>().value);
              // Only a new text of its own may be freed later; a literal or
              // a borrowed text may not.
              if (!v || !fresh.contains(*v) || defs[*v] != 1 || occurrences(body, *v) != 1) safe_.erase(name);
              return;
            }
            case LocalRole::LoadSource:
              // A text read outside the lock may be freed by another thread.
              if (!locked(name) && read_used_up(body, b, i)) return;
              if (collecting_ && copyable(body, inst, defs)) {
                copies_[body.name].push_back({static_cast<uint32_t>(&b - body.blocks.data()), i, name});
                return;
              }
              safe_.erase(name);
              return;
            case LocalRole::Read:
              if (is_locked_copy(inst)) return;
              safe_.erase(name);
              return;
            case LocalRole::DefInner:
            case LocalRole::FieldBase:
            case LocalRole::Dropped: safe_.erase(name); return;
          }
        });
      }
      for_terminator(b, slots);
    }
  }

  void for_terminator(const Block& b, const std::unordered_map<LocalId, std::string>& slots) {
    for_each_local(b.terminator, [&](LocalId y, LocalRole) {
      if (auto it = slots.find(y); it != slots.end()) safe_.erase(it->second);
    });
  }

  // The text loaded at position i is read only by calls of the same block
  // that keep nothing of it, and no program code runs before its last read.
  bool read_used_up(const Body& body, const Block& b, uint32_t i) const {
    const auto& load = b.insts[i].as<Inst::Load>();
    if (!load.dest.is_local()) return false;
    const LocalId t = load.dest.local;
    uint32_t left = occurrences(body, t);
    for (uint32_t j = i + 1; j < b.insts.size() && left > 0; ++j) {
      const Inst& inst = b.insts[j];
      uint32_t here = 0;
      for_each_local(inst, [&](LocalId y, LocalRole) {
        if (y == t) ++here;
      });
      const auto* c = inst.get_if<Inst::Call>();
      if (inst.get_if<Inst::CallIndirect>() || inst.get_if<Inst::InlineAsm>()) return false;
      if (c && (!runs_no_program_code(c->callee) || calls_back(body, *c))) return false;
      if (here == 0) continue;
      if (!c || !only_reads(c->callee)) return false;
      left -= std::min(left, here);
    }
    return left == 0;
  }

  // A read into a temporary of its own, which a copy may stand for.
  static bool copyable(const Body& body, const Inst& inst, const std::unordered_map<LocalId, uint32_t>& defs) {
    const auto& load = inst.as<Inst::Load>();
    if (!load.dest.is_local()) return false;
    auto d = defs.find(load.dest.local);
    const Local* l = detail::find_local(body, load.dest.local);
    return d != defs.end() && d->second == 1 && l && l->ty == IrType::str() && !l->drop_kind && !l->name && !l->is_var;
  }

  uint32_t rewrite(Body& body) {
    const auto& slots = slots_[body.name];
    uint32_t placed = 0;
    for (Block& b : body.blocks) {
      std::vector<detail::Insertion> inserted;
      for (uint32_t i = 0; i < b.insts.size(); ++i) {
        auto s = detail::local_store(b.insts[i]);
        if (!s) continue;
        auto it = slots.find(s->first);
        if (it == slots.end() || !safe_.contains(it->second)) continue;
        if (locked(it->second)) {
          // Swapped under the runtime's lock; the old text is freed at once,
          // since every reader copies under the same lock.
          Operand text = b.insts[i].as<Inst::Store>().value;
          b.insts[i] = Inst::Call{
              std::nullopt, RuntimeFn::GlobalStrSet, {Operand::use(s->first), std::move(text)}, IrType::void_()};
          ++placed;
          continue;
        }
        // Another module may start threads this one cannot see: the runtime
        // keeps the old text once any thread has started.
        LocalId old = body.new_local(IrType::str(), std::nullopt, 0);
        inserted.push_back({i, Inst::Load{Place::of(old), Place::of(s->first), IrType::str()}});
        inserted.push_back(
            {i, Inst::Call{std::nullopt, RuntimeFn::GlobalStrRelease, {Operand::use(old)}, IrType::void_()}});
        ++placed;
      }
      detail::insert_all(body, b, std::move(inserted));
    }
    return placed;
  }

  struct PendingCopy {
    uint32_t block;
    uint32_t at;
    std::string name;
  };

  // Reads and writes of the variable go through the runtime's lock: threads
  // of this module may run beside, or other modules (which may start
  // threads) read and write it too.
  bool locked(const std::string& name) const { return concurrent_ || shared_.contains(name); }
  static bool is_locked_copy(const Inst& inst) {
    const auto* c = inst.get_if<Inst::Call>();
    return c && c->callee == kLockedCopy;
  }
  static constexpr RuntimeFn kLockedCopy = RuntimeFn::GlobalStrCopy;

  Module& module_;
  bool collecting_ = false;
  bool concurrent_ = false;
  std::unordered_set<std::string> safe_;
  std::unordered_set<std::string> shared_;
  std::unordered_map<std::string, std::vector<PendingCopy>> copies_;
  std::unordered_map<std::string, std::unordered_map<LocalId, std::string>> slots_;
};

}  // namespace

bool starts_threads(const Module& module) {
  for (const Body& body : module.functions) {
    for (const Block& b : body.blocks) {
      for (const Inst& inst : b.insts) {
        const auto* c = inst.get_if<Inst::Call>();
        if (c && starts_thread(*c)) return true;
      }
    }
  }
  return false;
}

uint32_t copy_held_global_reads(Module& module, bool program_threads) {
  return GlobalReleases(module, program_threads).copy_reads();
}

uint32_t release_replaced_globals(Module& module, bool program_threads) {
  return GlobalReleases(module, program_threads).run();
}

}  // namespace vevez::ir::passes
