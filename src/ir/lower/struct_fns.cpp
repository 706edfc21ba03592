// The generated functions of every struct: drop releases what the fields own,
// copy fills one struct from another with copies of it, clone makes a heap
// copy. The record of any-values gets its three only when something calls them.

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ir/lower/map_kinds.h"
#include "ir/lower/module_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"
#include "support/check.h"
#include "support/parallel.h"

namespace vevez::ir {

namespace {

bool is_user_struct_name(const std::string& n) { return n.size() < 2 || !n.starts_with("__"); }

Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

Operand size_const(const IrType& elem) {
  return Operand::constant(Const::int_(static_cast<int64_t>(size_of(elem).value_or(8))), IrType::i64());
}

// A map field is the struct's own: the literal moved it in, so a drop
// releases it and a copy gets a map of its own. Any-valued and boxed maps
// copy their records; maps of structs are handled with map_structs.
std::optional<RuntimeFn> own_map_fn(const IrType& f, bool release) {
  if (!f.is(IrTypeKind::Ptr) || !f.pointee().is(IrTypeKind::Struct)) return std::nullopt;
  if (f.pointee().name == kMapSS) return release ? RuntimeFn::MapSsFree : RuntimeFn::MapSsDup;
  if (f.pointee().name == kMapSI) return release ? RuntimeFn::MapSiFree : RuntimeFn::MapSiDup;
  if (boxed_map_value(f)) return release ? RuntimeFn::MapSpFree : RuntimeFn::MapAnyDup;
  return std::nullopt;
}

// The program struct each field's map holds (empty for the other fields): a
// copy clones every value with that struct's clone, and the release drops
// them with the drop the map was made with.
std::vector<std::string> map_structs(const OrderedMap<StructFields>& structs, const StructFields& fields) {
  std::vector<std::string> out(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const IrType& f = fields[i].second;
    std::optional<std::string> v = map_value_type_name(f);
    if (!v || boxed_map_value(f) || !structs.contains(*v) || !is_user_struct_name(*v) || *v == kAny) continue;
    out[i] = *v;
  }
  return out;
}

// Arrays whose elements are runtime objects of their own (enum records,
// any-value rows): each copy of the struct owns its array and its elements,
// so a copy duplicates them deeply and a drop releases them one by one.
std::optional<RuntimeFn> owned_elements_fn(const IrType& f, bool release) {
  if (!f.is(IrTypeKind::Ptr)) return std::nullopt;
  const IrType& e = f.pointee();
  // Arrays of closures hold a reference per element.
  if (e == closure_ptr_type()) return release ? RuntimeFn::ArrayFreeClosures : RuntimeFn::ArrayDupClosures;
  if (e.is(IrTypeKind::Ptr) && e.pointee().is(IrTypeKind::Struct) && e.pointee().name == kEnum) {
    return release ? RuntimeFn::ArrayFreeEnums : RuntimeFn::ArrayDupEnums;
  }
  if (e.is(IrTypeKind::Array) && !e.len && e.elem().is(IrTypeKind::Struct) && e.elem().name == kAny) {
    return release ? RuntimeFn::AnyArrayFreeNested : RuntimeFn::AnyArrayDupNested;
  }
  return std::nullopt;
}

// The struct of a field of type `S[][]`: each copy owns its rows and their
// structs, released and duplicated with S's drop and clone functions.
std::optional<std::string> rows_struct(const IrType& f) {
  if (!f.is(IrTypeKind::Ptr) || !f.pointee().is(IrTypeKind::Array) || f.pointee().len) return std::nullopt;
  const IrType& e = f.pointee().elem();
  if (!e.is(IrTypeKind::Struct) || e.name == kAny || !is_user_struct_name(e.name)) return std::nullopt;
  return e.name;
}

// A Json field holds a reference of its own: a drop gives it back and a copy
// takes another, so both copies see the same node.
bool is_json_field(const IrType& f) {
  return f.is(IrTypeKind::Ptr) && f.pointee().is(IrTypeKind::Struct) && f.pointee().name == kJson;
}

// A field of an enum with payloads owns its record: a drop releases it and a
// copy gets a record of its own.
bool is_enum_field(const IrType& f) {
  return f.is(IrTypeKind::Ptr) && f.pointee().is(IrTypeKind::Struct) && f.pointee().name == kEnum;
}

// A handle of the runtime held by a field: its release and the call that
// makes a copy of it (another reference, or a new result).
std::optional<std::pair<std::string_view, std::string_view>> handle_fns(const IrType& f) {
  if (!f.is(IrTypeKind::Ptr) || !f.pointee().is(IrTypeKind::Struct)) return std::nullopt;
  const std::string& n = f.pointee().name;
  if (n == kTask) return std::make_pair(runtime_name(RuntimeFn::ThreadFree), runtime_name(RuntimeFn::ThreadRetain));
  if (n == kChan) return std::make_pair(runtime_name(RuntimeFn::ChanFree), runtime_name(RuntimeFn::ChanRetain));
  if (n == kProc) return std::make_pair(runtime_name(RuntimeFn::ProcFree), runtime_name(RuntimeFn::ProcRetain));
  if (n == kResult) return std::make_pair(runtime_name(RuntimeFn::ResultFree), runtime_name(RuntimeFn::ResultDup));
  return std::nullopt;
}

// An array of handles, each element released and copied through its box.
std::optional<std::string> boxed_elements(const IrType& f) {
  if (!f.is(IrTypeKind::Ptr) || !is_boxed_element(f.pointee())) return std::nullopt;
  return box_struct_name(f.pointee(), false);
}

// The pointee kinds a pointer field shares rather than owns.
bool is_shared_pointee(const IrType& p) {
  return p.is(IrTypeKind::Void) || (p.is(IrTypeKind::Ptr) && p != IrType::str()) || p.is(IrTypeKind::Struct) ||
         p.is(IrTypeKind::Fun);
}

uint32_t next_synth_id(const Module& m) {
  uint32_t id = 0;
  bool any = false;
  for (const Body& b : m.functions) {
    if (!any || b.id >= id) id = b.id + 1;
    any = true;
  }
  // The module counter may already be past the bodies (a placeholder id).
  return std::max(id, m.next_fn_id);
}

LocalId add_param(Body& b, std::string name, IrType ty) {
  LocalId id = b.new_local(std::move(ty), std::move(name), 0);
  b.params.push_back(id);
  b.address_taken.push_back(id);
  return id;
}

// The fields declared as optional scalars: their value is the address of a
// cell that is never written through, which may be a frame's or lie inside
// another struct, so copies share it and drops leave it. (They share the IR
// type of an array of that scalar.)
std::vector<bool> shared_cells(const StructDecl* decl, const StructFields& fields) {
  std::vector<bool> cells(fields.size(), false);
  if (!decl) return cells;
  for (size_t i = 0; i < fields.size() && i < decl->fields.size(); ++i) {
    const IrType& f = fields[i].second;
    // An optional string has the IR type of a string, and is owned as one.
    cells[i] = decl->fields[i].name == fields[i].first && decl->fields[i].ty.kind == TypeExprKind::Optional &&
               f.is(IrTypeKind::Ptr) && f != IrType::str() && is_scalar_type(f.pointee());
  }
  return cells;
}

// The struct of each field declared as an optional struct (empty for the
// others): the field owns a heap copy, released and cloned with the struct.
std::vector<std::string> owned_structs(const StructDecl* decl, const StructFields& fields) {
  std::vector<std::string> owned(fields.size());
  if (!decl) return owned;
  for (size_t i = 0; i < fields.size() && i < decl->fields.size(); ++i) {
    const IrType& f = fields[i].second;
    if (decl->fields[i].name != fields[i].first || decl->fields[i].ty.kind != TypeExprKind::Optional) continue;
    if (!f.is(IrTypeKind::Ptr) || !f.pointee().is(IrTypeKind::Struct)) continue;
    const std::string& s = f.pointee().name;
    if (is_user_struct_name(s) && s != kAny) owned[i] = s;
  }
  return owned;
}

// Fields declared as arrays of arrays of scalars or of strings (`int[][]`,
// `string[][]`): each copy owns its rows. A raw pointer to pointers has the
// same IR type and stays shared, hence the declaration decides.
enum class NestedRows : uint8_t { None, Scalars, Strings };

std::vector<NestedRows> nested_rows(const StructDecl* decl, const StructFields& fields) {
  std::vector<NestedRows> rows(fields.size(), NestedRows::None);
  if (!decl) return rows;
  for (size_t i = 0; i < fields.size() && i < decl->fields.size(); ++i) {
    const TypeExpr& te = decl->fields[i].ty;
    const IrType& f = fields[i].second;
    if (decl->fields[i].name != fields[i].first || te.kind != TypeExprKind::Array ||
        te.inner().kind != TypeExprKind::Array || !f.is(IrTypeKind::Ptr)) {
      continue;
    }
    const IrType& row = f.pointee();
    if (!row.is(IrTypeKind::Ptr) || row == IrType::str()) continue;
    if (row.pointee() == IrType::str()) {
      rows[i] = NestedRows::Strings;
    } else if (is_scalar_type(row.pointee())) {
      rows[i] = NestedRows::Scalars;
    }
  }
  return rows;
}

Body drop_body(uint32_t id, const std::string& n, const StructFields& fields, const std::vector<bool>& cells,
               const std::vector<std::string>& owned, const std::vector<std::string>& maps,
               const std::vector<NestedRows>& rows) {
  Body b(id, drop_fn_name(n), IrType::void_(), false);
  IrType sp = IrType::ptr(IrType::struct_(n));
  // One shared name for every field address, rather than a copy each.
  const SharedText struct_name(n);
  LocalId self = add_param(b, "self", sp);
  BlockId entry = b.new_block("entry");
  for (size_t i = 0; i < fields.size(); ++i) {
    const IrType& f = fields[i].second;
    if (cells[i]) continue;
    SharedText release;
    std::vector<Operand> extra;
    if (f.is(IrTypeKind::Struct)) {
      if (!is_user_struct_name(f.name)) continue;
      LocalId p = b.new_local(IrType::ptr(f), std::nullopt, 0);
      b.append_inst(entry, Inst::GepField{Place::of(p), Place::of(self), struct_name, static_cast<uint32_t>(i), f});
      b.append_inst(entry, Inst::Call{std::nullopt, drop_fn_name(f.name), {Operand::use(p)}, IrType::void_()});
      continue;
    }
    if (f.is(IrTypeKind::Array)) {
      if (!f.elem().is(IrTypeKind::Struct) || f.elem().name.empty() || !is_user_struct_name(f.elem().name)) continue;
      release = RuntimeFn::ArrayFreeStructs;
      extra.push_back(fun_ptr(drop_fn_name(f.elem().name)));
    } else if (!f.is(IrTypeKind::Ptr)) {
      // Scalars own nothing (every kind below is a pointer).
      continue;
    } else if (!owned[i].empty()) {
      release = RuntimeFn::OptRelease;
      extra.push_back(fun_ptr(drop_fn_name(owned[i])));
    } else if (f == IrType::str()) {
      release = RuntimeFn::CFree;
    } else if (f == IrType::ptr(IrType::str())) {
      release = RuntimeFn::ArrayFreePtr;
    } else if (f == closure_ptr_type()) {
      release = RuntimeFn::ClosureRelease;
    } else if (is_json_field(f)) {
      release = RuntimeFn::JsonFree;
    } else if (is_enum_field(f)) {
      release = RuntimeFn::EnumFree;
    } else if (auto h = handle_fns(f)) {
      release = h->first;
    } else if (std::optional<std::string> box = boxed_elements(f)) {
      release = RuntimeFn::ArrayFreeBoxed;
      extra.push_back(fun_ptr(drop_fn_name(*box)));
    } else if (std::optional<RuntimeFn> m = own_map_fn(f, true)) {
      release = *m;
    } else if (!maps[i].empty()) {
      release = RuntimeFn::MapSpFree;
    } else if (std::optional<RuntimeFn> e = owned_elements_fn(f, true)) {
      release = *e;
    } else if (std::optional<std::string> row = rows_struct(f)) {
      release = RuntimeFn::ArrayFreeRows;
      extra.push_back(fun_ptr(drop_fn_name(*row)));
    } else if (rows[i] != NestedRows::None) {
      release = rows[i] == NestedRows::Strings ? RuntimeFn::ArrayFreeNestedPtr : RuntimeFn::ArrayFreeNested;
    } else if (f.is(IrTypeKind::Ptr) && !is_shared_pointee(f.pointee())) {
      release = RuntimeFn::ArrayFreeData;
    } else {
      continue;
    }
    LocalId p = b.new_local(IrType::ptr(f), std::nullopt, 0);
    b.append_inst(entry, Inst::GepField{Place::of(p), Place::of(self), struct_name, static_cast<uint32_t>(i), f});
    LocalId v = b.new_local(f, std::nullopt, 0);
    b.append_inst(entry, Inst::Load{Place::of(v), Place::of(p), f});
    std::vector<Operand> args{Operand::use(v)};
    for (Operand& x : extra) args.push_back(std::move(x));
    b.append_inst(entry, Inst::Call{std::nullopt, release, std::move(args), IrType::void_()});
    // A released field reads as null afterwards.
    b.append_inst(entry, Inst::Store{Place::of(p), Operand::constant(Const::null(), f)});
  }
  b.set_terminator(entry, Terminator::Return{std::nullopt});
  b.compute_preds();
  return b;
}

Body copy_body(uint32_t id, const std::string& n, const StructFields& fields, const std::vector<bool>& cells,
               const std::vector<std::string>& owned, const std::vector<std::string>& maps,
               const std::vector<NestedRows>& rows) {
  Body b(id, "__vesk_copy_" + n, IrType::void_(), false);
  IrType sp = IrType::ptr(IrType::struct_(n));
  const SharedText struct_name(n);
  b.params.reserve(2);
  b.address_taken.reserve(2);
  LocalId dst = add_param(b, "dst", sp);
  LocalId src = add_param(b, "src", sp);
  BlockId entry = b.new_block("entry");
  // At most four locals and five instructions a field: sized once.
  b.locals.reserve(b.locals.size() + 4 * fields.size());
  b.block(entry).insts.reserve(5 * fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const IrType& f = fields[i].second;
    uint32_t idx = static_cast<uint32_t>(i);
    LocalId s = b.new_local(IrType::ptr(f), std::nullopt, 0);
    b.append_inst(entry, Inst::GepField{Place::of(s), Place::of(src), struct_name, idx, f});
    LocalId d = b.new_local(IrType::ptr(f), std::nullopt, 0);
    b.append_inst(entry, Inst::GepField{Place::of(d), Place::of(dst), struct_name, idx, f});
    if (f.is(IrTypeKind::Struct) && is_user_struct_name(f.name)) {
      b.append_inst(
          entry,
          Inst::Call{std::nullopt, "__vesk_copy_" + f.name, {Operand::use(d), Operand::use(s)}, IrType::void_()});
      continue;
    }
    LocalId v = b.new_local(f, std::nullopt, 0);
    b.append_inst(entry, Inst::Load{Place::of(v), Place::of(s), f});
    SharedText dup;
    std::vector<Operand> extra;
    if (cells[i]) {
      // A shared cell: stored as it is.
    } else if (!owned[i].empty()) {
      dup = RuntimeFn::OptClone;
      extra.push_back(fun_ptr("__vesk_clone_" + owned[i]));
    } else if (f.is(IrTypeKind::Array)) {
      if (f.elem().is(IrTypeKind::Struct) && is_user_struct_name(f.elem().name)) {
        dup = RuntimeFn::ArrayDupStructs;
        extra.push_back(fun_ptr("__vesk_clone_" + f.elem().name));
      } else {
        dup = RuntimeFn::ArrayDupData;
        extra.push_back(Operand::constant(Const::int_(8), IrType::i64()));
      }
    } else if (!f.is(IrTypeKind::Ptr)) {
      // A scalar is stored as it is (every kind below is a pointer).
    } else if (f == IrType::str()) {
      dup = RuntimeFn::StrDup;
    } else if (f == IrType::ptr(IrType::str())) {
      dup = RuntimeFn::ArrayDupPtr;
    } else if (f == closure_ptr_type()) {
      dup = RuntimeFn::ClosureRetain;
    } else if (is_json_field(f)) {
      dup = RuntimeFn::JsonRetain;
    } else if (is_enum_field(f)) {
      dup = RuntimeFn::EnumDup;
    } else if (auto h = handle_fns(f)) {
      dup = h->second;
    } else if (std::optional<std::string> box = boxed_elements(f)) {
      dup = RuntimeFn::ArrayDupBoxed;
      extra.push_back(fun_ptr("__vesk_copy_" + *box));
    } else if (std::optional<RuntimeFn> m = own_map_fn(f, false)) {
      dup = *m;
    } else if (!maps[i].empty()) {
      dup = RuntimeFn::MapSpDupWith;
      extra.push_back(fun_ptr("__vesk_clone_" + maps[i]));
    } else if (std::optional<RuntimeFn> e = owned_elements_fn(f, false)) {
      dup = *e;
    } else if (std::optional<std::string> row = rows_struct(f)) {
      dup = RuntimeFn::ArrayDupRows;
      extra.push_back(fun_ptr("__vesk_clone_" + *row));
    } else if (rows[i] == NestedRows::Strings) {
      dup = RuntimeFn::ArrayDupNestedPtr;
    } else if (rows[i] == NestedRows::Scalars) {
      dup = RuntimeFn::ArrayDupNested;
      extra.push_back(size_const(f.pointee().pointee()));
    } else if (f.is(IrTypeKind::Ptr) && !is_shared_pointee(f.pointee())) {
      dup = RuntimeFn::ArrayDupData;
      extra.push_back(size_const(f.pointee()));
    }
    if (dup.empty()) {
      b.append_inst(entry, Inst::Store{Place::of(d), Operand::use(v)});
      continue;
    }
    LocalId c = b.new_local(f, std::nullopt, 0);
    std::vector<Operand> args{Operand::use(v)};
    for (Operand& x : extra) args.push_back(std::move(x));
    b.append_inst(entry, Inst::Call{Place::of(c), dup, std::move(args), f});
    b.append_inst(entry, Inst::Store{Place::of(d), Operand::use(c)});
  }
  b.set_terminator(entry, Terminator::Return{std::nullopt});
  b.compute_preds();
  return b;
}

Body clone_body(uint32_t id, const std::string& n) {
  IrType sp = IrType::ptr(IrType::struct_(n));
  Body b(id, "__vesk_clone_" + n, sp, false);
  LocalId src = add_param(b, "src", sp);
  BlockId entry = b.new_block("entry");
  LocalId r = b.new_local(sp, std::nullopt, 0);
  b.append_inst(entry, Inst::Alloc{Place::of(r), IrType::struct_(n)});
  b.append_inst(entry,
                Inst::Call{std::nullopt, "__vesk_copy_" + n, {Operand::use(r), Operand::use(src)}, IrType::void_()});
  b.set_terminator(entry, Terminator::Return{Operand::use(r)});
  b.compute_preds();
  return b;
}

}  // namespace

void ModuleLowerer::read_body_boxes() {
  // A place (a variable's slot, the address of a field or an element) shares
  // the IR type of an array of what it holds: a place is asked for the arrays
  // it holds, every other local for itself. The bodies are read on the
  // threads, and their boxes kept in body order.
  const size_t first = body_boxes.size();
  body_boxes.resize(module.functions.size());
  parallel_for(module.functions.size() - first, threads, [&](size_t k) {
    const Body& b = module.functions[first + k];
    std::vector<std::string>& boxes = body_boxes[first + k];
    std::vector<bool> slots(b.locals.size(), false);
    for (const Block& block : b.blocks) {
      for (const Inst& inst : block.insts) {
        const Place* dest = nullptr;
        if (const auto* a = inst.get_if<Inst::StackAlloc>()) dest = &a->dest;
        if (const auto* g = inst.get_if<Inst::Gep>()) dest = &g->dest;
        if (const auto* g = inst.get_if<Inst::GepField>()) dest = &g->dest;
        if (dest && dest->is_local() && dest->local.index < slots.size()) slots[dest->local.index] = true;
      }
    }
    for (const Local& l : b.locals) {
      if (l.id.index < slots.size() && slots[l.id.index]) {
        if (l.ty.is(IrTypeKind::Ptr))
          if (std::optional<std::string> box = boxed_elements(l.ty.pointee())) boxes.push_back(std::move(*box));
      } else if (std::optional<std::string> box = boxed_elements(l.ty)) {
        boxes.push_back(std::move(*box));
      }
    }
  });
}

void ModuleLowerer::synthesize_drop_clone() {
  // The boxes through which arrays of handles release and copy their
  // elements: those of fields and of the locals that hold such arrays.
  auto want_box = [&](const IrType& t) {
    const IrType* a = &t;
    if (a->is(IrTypeKind::Ptr) && a->pointee().is(IrTypeKind::Ptr)) a = &a->pointee();
    if (std::optional<std::string> b = boxed_elements(*a)) ensure_box(*b);
    if (std::optional<std::string> b = boxed_elements(t)) ensure_box(*b);
  };
  read_body_boxes();
  for (const std::vector<std::string>& names : body_boxes) {
    for (const std::string& name : names) ensure_box(name);
  }
  for (bool grew = true; grew;) {
    grew = false;
    std::vector<IrType> field_types;
    for (const auto& entry : module.structs) {
      for (const auto& f : entry.second) field_types.push_back(f.second);
    }
    const size_t before = module.structs.size();
    for (const IrType& f : field_types) want_box(f);
    grew = module.structs.size() != before;
  }
  std::vector<std::string> names;
  for (const auto& entry : module.structs) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  // Ids follow every body so far, taken once: a scan per synthesized body
  // made this quadratic in structs times functions.
  uint32_t synth_id = next_synth_id(module);
  // The bodies made here are each struct's own and never another struct's
  // drop function: the module's bodies are indexed once, before the first
  // check, rather than again after every struct.
  std::vector<const std::string*> made;
  bool indexed = false;
  for (const std::string& n : names) {
    const bool exists = indexed ? function_names.contains(drop_fn_name(n)) : has_function(drop_fn_name(n));
    indexed = true;
    if (!exists) made.push_back(&n);
  }
  // Each struct's three bodies read only the tables: they are made on the
  // threads and placed in name order, their ids fixed by that order, a batch
  // of structs at a time, each batch told to on_bodies once placed.
  // Growing the list as they come moved every body already in it several times over.
  module.functions.reserve(module.functions.size() + 3 * made.size());
  constexpr size_t kStructsPerBatch = 1024;
  std::vector<std::optional<Body>> bodies;
  for (size_t from = 0; from < made.size(); from += kStructsPerBatch) {
    const size_t count = std::min(kStructsPerBatch, made.size() - from);
    bodies.clear();
    bodies.resize(3 * count);
    parallel_for(count, threads, [&](size_t j) {
      const size_t k = from + j;
      const std::string& n = *made[k];
      const StructFields none;
      const StructFields* found = module.structs.find(n);
      const StructFields& fields = found ? *found : none;
      auto decl = struct_decls.find(n);
      std::vector<bool> cells = shared_cells(decl == struct_decls.end() ? nullptr : decl->second, fields);
      std::vector<std::string> owned = owned_structs(decl == struct_decls.end() ? nullptr : decl->second, fields);
      std::vector<std::string> maps = map_structs(module.structs, fields);
      std::vector<NestedRows> rows = nested_rows(decl == struct_decls.end() ? nullptr : decl->second, fields);
      const uint32_t id = synth_id + static_cast<uint32_t>(3 * k);
      bodies[3 * j].emplace(drop_body(id, n, fields, cells, owned, maps, rows));
      bodies[3 * j + 1].emplace(copy_body(id + 1, n, fields, cells, owned, maps, rows));
      bodies[3 * j + 2].emplace(clone_body(id + 2, n));
    });
    for (std::optional<Body>& body : bodies) module.functions.push_back(std::move(*body));
    tell_bodies(false);
  }
  synth_id += static_cast<uint32_t>(3 * made.size());
  module.next_fn_id = std::max(module.next_fn_id, synth_id);
}

}  // namespace vevez::ir
