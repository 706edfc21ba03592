#include "ir/passes/drop_overwrites.h"

#include <vector>

#include "ir/passes/drop_shapes.h"
#include "ir/passes/local_table.h"
#include "ir/types.h"
#include "ir/value_boxes.h"

namespace vevez::ir::passes {
namespace {

// An address into a container: the container's local and which part.
struct Part {
  LocalId base;
  bool field = false;
  uint32_t field_idx = 0;
  std::optional<Operand> index;
  IrType ty;
  friend bool operator==(const Part& a, const Part& b) {
    return a.base == b.base && a.field == b.field && a.field_idx == b.field_idx && a.index == b.index;
  }
};

class Overwrites {
 public:
  explicit Overwrites(Body& body) : body_(body) {
    // The receiver and inout struct parameters point at the caller's
    // struct, whose fields hold values already. Not the runtime's generated
    // functions: a copy's destination may be fresh, uninitialised memory.
    if (!body.name.starts_with("__vesk_")) {
      auto existing = [&](LocalId p) {
        const Local& l = body.local(p);
        if (l.ty.kind == IrTypeKind::Ptr && detail::is_user_struct(l.ty.pointee()) &&
            l.ty.pointee().name != "VeskAny") {
          struct_slots_.insert(p);
        }
      };
      for (LocalId p : body.params) {
        if (body.local(p).name == "self") existing(p);
      }
      for (uint64_t k : body.inout_param_positions) {
        if (k < body.params.size()) existing(body.params[k]);
      }
    }
    for (const Block& b : body.blocks) {
      for (const Inst& inst : b.insts) {
        if (const auto* a = inst.get_if<Inst::StackAlloc>(); a && a->dest.is_local()) {
          struct_slots_.insert(a->dest.local);
        } else if (auto l = detail::local_load(inst)) {
          loaded_from_[l->first] = l->second;
        } else if (const auto* g = inst.get_if<Inst::GepField>(); g && g->dest.is_local() && g->base.is_local()) {
          parts_[g->dest.local] = Part{g->base.local, true, g->field_idx, std::nullopt, g->field_ty};
        } else if (const auto* e = inst.get_if<Inst::Gep>(); e && e->dest.is_local() && e->base.is_local()) {
          parts_[e->dest.local] = Part{e->base.local, false, 0, e->index, e->elem_ty};
        } else if (const auto* c = inst.get_if<Inst::Call>(); c && c->dest && c->dest->is_local()) {
          // One shared list, not a vector per call: most calls are never asked about.
          auto [it, fresh] = call_args_.try_emplace(c->dest->local, ArgRange{});
          const auto start = static_cast<uint32_t>(arg_locals_.size());
          if (!fresh) {
            // A second call into the same local adds its arguments to the first's.
            for (uint32_t k = 0; k < it->second.count; ++k) arg_locals_.push_back(arg_locals_[it->second.first + k]);
          }
          for (const Operand& a : c->args) {
            if (auto x = detail::use_local(a)) arg_locals_.push_back(*x);
          }
          it->second = ArgRange{start, static_cast<uint32_t>(arg_locals_.size()) - start};
        }
      }
    }
  }

  uint32_t run() {
    uint32_t placed = 0;
    if (parts_.empty()) return placed;
    for (Block& b : body_.blocks) {
      std::vector<detail::Insertion> inserted;
      for (uint32_t i = 0; i < b.insts.size(); ++i) {
        // The lowering releases some parts itself right before the store.
        if (const auto* c = b.insts[i].get_if<Inst::Call>(); c && is_release(c->callee)) {
          for (const Operand& a : c->args) {
            if (auto x = detail::use_local(a)) released_.push_back(*x);
          }
        }
        if (auto s = detail::local_store(b.insts[i]); s && releases_old(s->first, s->second) && !released(s->first)) {
          const Part& part = parts_.at(s->first);
          LocalId old = body_.new_local(part.ty, std::nullopt, 0);
          body_.local(old).drop_kind = field_kind(part);
          inserted.push_back({i, Inst::Load{Place::of(old), Place::of(s->first), part.ty}});
          inserted.push_back({i, detail::release_value(body_, old)});
          ++placed;
        }
      }
      detail::insert_all(body_, b, std::move(inserted));
    }
    return placed;
  }

 private:
  static bool is_release(std::string_view callee) {
    for (uint8_t k = 0; k < kNoDropKind; ++k) {
      if (callee == release_function(static_cast<DropKind>(k))) return true;
    }
    return false;
  }
  // An array field of enum records, any-value rows or struct rows is its
  // struct's own, elements included (the struct's copy duplicates them deeply).
  static std::optional<DropKind> field_kind(const Part& part) {
    if (part.field && (detail::owned_elements_release(part.ty) || detail::struct_rows_element(part.ty))) {
      return DropKind::ArrayFreeStructs;
    }
    return sink_param_kind(part.ty);
  }
  bool released(LocalId p) const {
    for (LocalId x : released_) {
      if (same_part_read(p, x)) return true;
    }
    return false;
  }

  bool releases_old(LocalId p, LocalId v) const {
    auto it = parts_.find(p);
    if (it == parts_.end()) return false;
    const Part& part = it->second;
    // Only what a struct's copy duplicates and its drop releases (strings and
    // arrays of strings or scalars) is owned by each copy alone; a map or a
    // nested pointer field is shared between copies. An array owns its
    // string elements.
    std::optional<DropKind> kind = field_kind(part);
    const bool owned_field = kind == DropKind::Free || kind == DropKind::ArrayFreeData ||
                             kind == DropKind::ArrayFreePtr || kind == DropKind::ArrayFreeStructs;
    // An array of structs (an unsized Array) owns its structs as well.
    const bool held = part.ty.kind == IrTypeKind::Ptr || (part.field && part.ty.kind == IrTypeKind::Array &&
                                                          !part.ty.len && kind == DropKind::ArrayFreeStructs);
    // A row of an array of scalar or string arrays is the outer array's own:
    // its release frees every row.
    // So is a row of rows (`int[][]` in `int[][][]`), released through its box.
    const bool owned_element =
        kind == DropKind::Free ||
        ((kind == DropKind::ArrayFreeData || kind == DropKind::ArrayFreePtr) && owns_rows(part.base, *kind)) ||
        (is_nested_rows(part.ty) && owns_rows(part.base, DropKind::ArrayFreeStructs));
    if (!held || !(part.field ? owned_field : owned_element)) return false;
    // Only parts of containers that exist already: a struct on the stack
    // (zeroed when made) or a struct or array read from a variable. Fresh
    // literals are filled from uninitialised memory.
    const bool existing = part.field ? (struct_slots_.contains(part.base) || loaded_from_.contains(part.base))
                                     : loaded_from_.contains(part.base);
    if (!existing) return false;
    return !same_part_read(p, v) && !grown_from(p, v);
  }

  // Whether the array is read from a variable released with its rows of that kind.
  bool owns_rows(LocalId array, DropKind row) const {
    auto l = loaded_from_.find(array);
    if (l == loaded_from_.end()) return false;
    const DropKind outer = row == DropKind::ArrayFreeStructs ? DropKind::ArrayFreeStructs
                           : row == DropKind::ArrayFreePtr   ? DropKind::ArrayFreeNestedPtr
                                                             : DropKind::ArrayFreeNested;
    if (body_.local(l->second).drop_kind == outer) return true;
    // A struct's field of rows of rows (`int[][][]`) is the struct's own,
    // released through its boxes with the struct.
    auto f = parts_.find(l->second);
    return outer == DropKind::ArrayFreeStructs && f != parts_.end() && f->second.field &&
           f->second.ty.kind == IrTypeKind::Ptr && is_nested_rows(f->second.ty.pointee());
  }

  bool same_part_read(LocalId p, LocalId x) const {
    auto l = loaded_from_.find(x);
    if (l == loaded_from_.end()) return false;
    if (l->second == p) return true;
    auto a = parts_.find(l->second);
    return a != parts_.end() && a->second == parts_.at(p);
  }

  // v = f(old value of the part): a grown array replaces the old one.
  bool grown_from(LocalId p, LocalId v) const {
    auto c = call_args_.find(v);
    if (c == call_args_.end()) return false;
    for (uint32_t k = 0; k < c->second.count; ++k) {
      if (same_part_read(p, arg_locals_[c->second.first + k])) return true;
    }
    return false;
  }

  Body& body_;
  std::vector<LocalId> released_;
  LocalSet struct_slots_;
  LocalMap<LocalId> loaded_from_;
  LocalMap<Part> parts_;
  // The locals passed to the call that defines each local, as a range of arg_locals_.
  struct ArgRange {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  LocalMap<ArgRange> call_args_;
  std::vector<LocalId> arg_locals_;
};

}  // namespace

uint32_t release_overwritten_parts(Body& body) {
  // Only a store of a local into an element or field address that holds a
  // pointer (or, for a field, an array of structs) can release an old value,
  // as `releases_old` asks: a body without such a store needs none of the
  // tables.
  LocalSet held_parts;
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      if (const auto* g = inst.get_if<Inst::GepField>(); g && g->dest.is_local() && g->base.is_local()) {
        const IrType& t = g->field_ty;
        if (t.kind == IrTypeKind::Ptr || (t.kind == IrTypeKind::Array && !t.len)) held_parts.insert(g->dest.local);
      } else if (const auto* e = inst.get_if<Inst::Gep>(); e && e->dest.is_local() && e->base.is_local()) {
        if (e->elem_ty.kind == IrTypeKind::Ptr) held_parts.insert(e->dest.local);
      }
    }
  }
  if (held_parts.empty()) return 0;
  bool stores = false;
  for (const Block& b : body.blocks) {
    for (const Inst& inst : b.insts) {
      if (auto s = detail::local_store(inst); s && held_parts.contains(s->first)) stores = true;
    }
  }
  if (!stores) return 0;
  return Overwrites(body).run();
}

}  // namespace vevez::ir::passes
