/*
 * Stores the types, names and calls a check records and decodes them again from the one fact word
 * each expression carries. A zero word means nothing was recorded, so stored numbers are one
 * higher than the index they stand for. What the rest of the word means depends on the
 * expression's kind: a call's leads to an entry in calls_, while a name's or a literal's carries a
 * type index and some high bits. Types are interned in one table, and a call fact's decl is a
 * position in the declaration tables that take_declarations hands over once the check is done.
 */
#include "semantic/facts.h"

#include <functional>
#include <utility>

namespace vevez {

namespace {

constexpr uint32_t kEmpty = UINT32_MAX;

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ULL; }

uint64_t hash_type(const Type& t) {
  uint64_t h = mix(0xcbf29ce484222325ULL, t.kind());
  if (!t.name().empty()) h = mix(h, std::hash<std::string_view>{}(t.name()));
  for (const Type& part : t.parts()) h = mix(h, hash_type(part));
  return h;
}

// The fact word of an identifier: the referent above the type's number.
constexpr uint32_t kReferentShift = 28;
// Local (1) with type index 5 gives 0x10000006: the shift reads back 1, the mask 6, and less one
// that is index 5.
constexpr uint32_t kTypeMask = (1u << kReferentShift) - 1;
// The fact word of a literal whose type its place gave it.
constexpr uint32_t kPlacedBit = 1u << 31;

}  // namespace

TypeTable::TypeTable() {
  for (int k = 0; k < Type::kKindCount; ++k) {
    const auto kind = static_cast<Type::Kind>(k);
    // Kinds with parts never appear bare; their slot holds <unknown> so the
    // numbering stays the kind's.
    const bool bare = kind != Type::Optional && kind != Type::Array && kind != Type::Map && kind != Type::Ptr &&
                      kind != Type::Flux && kind != Type::Fun && kind != Type::Result && kind != Type::Named &&
                      kind != Type::Param && kind != Type::Task && kind != Type::Channel;
    types_.emplace_back(bare ? kind : Type::Unknown);
    // Keeps hashes_ parallel to types_; these entries are never put into slots_, so the value is
    // not read.
    hashes_.push_back(0);
  }
  // The size must stay a power of two, since probing wraps with size - 1 as a mask.
  slots_.assign(64, kEmpty);
}

void TypeTable::grow() {
  slots_.assign(slots_.size() * 2, kEmpty);
  const size_t mask = slots_.size() - 1;
  // Starts past the plain kinds, which intern answers without a lookup. The entries are already
  // distinct, so a free slot is enough and no types are compared.
  for (uint32_t i = Type::kKindCount; i < types_.size(); ++i) {
    size_t at = hashes_[i] & mask;
    while (slots_[at] != kEmpty) at = (at + 1) & mask;
    slots_[at] = i;
  }
}

TypeId TypeTable::intern_compound(const Type& t) {
  const uint64_t h = hash_type(t);
  const size_t mask = slots_.size() - 1;
  size_t at = h & mask;
  for (; slots_[at] != kEmpty; at = (at + 1) & mask) {
    const uint32_t i = slots_[at];
    // The stored hash spares most deep comparisons; equality still decides, as different types may
    // share a hash.
    if (hashes_[i] == h && types_[i] == t) return TypeId{i};
  }
  const auto id = static_cast<uint32_t>(types_.size());
  types_.push_back(t);
  hashes_.push_back(h);
  slots_[at] = id;
  // At most half the slots stay filled, so a probe always meets a free one. With 64 slots the 33rd
  // compound type (66 > 64) doubles them.
  if (2 * (types_.size() - Type::kKindCount) > slots_.size()) grow();
  return TypeId{id};
}

TypeId CheckFacts::type_id_of(const Expr& e) const {
  if (e.fact == 0) return TypeId{};
  switch (e.kind()) {
    case ExprKind::Call: {
      const CallFact* call = call_of(e);
      return call ? call->type : TypeId{};
    }
    case ExprKind::Ident: {
      const uint32_t index = (e.fact & kTypeMask) - 1;
      // If the masked bits are zero, the subtraction wraps to UINT32_MAX and the bound check
      // yields <unknown>.
      return index < types_.size() ? TypeId{index} : TypeId{};
    }
    default: {
      const uint32_t index = (e.fact & ~kPlacedBit) - 1;
      return index < types_.size() ? TypeId{index} : TypeId{};
    }
  }
}

NameReferent CheckFacts::referent_of(const Expr& e) const {
  if (e.fact == 0 || !e.is<IdentExpr>()) return NameReferent::Unresolved;
  return static_cast<NameReferent>(e.fact >> kReferentShift);
}

const Type* CheckFacts::placed_type_of(const Expr& e) const {
  // Calls go first because their word is a position in calls_, where the top bit is no placed
  // mark.
  if (const CallFact* call = call_of(e)) return call->placed ? &types_[call->type] : nullptr;
  if ((e.fact & kPlacedBit) == 0 || (!e.is<ArrayLitExpr>() && !e.is<MapLitExpr>())) return nullptr;
  return &types_[type_id_of(e)];
}

void CheckFacts::record_placed_type(const Expr& e, const Type& t) {
  if (e.is<CallExpr>()) {
    if (e.fact == 0 || e.fact - 1 >= calls_.size()) return;
    CallFact& call = calls_[e.fact - 1];
    call.type = intern(t);
    call.placed = true;
    return;
  }
  if (!e.is<ArrayLitExpr>() && !e.is<MapLitExpr>()) return;
  e.fact = (intern(t).index + 1) | kPlacedBit;
}

// The pointer is into a vector, so a later record_call may invalidate it.
const CallFact* CheckFacts::call_of(const Expr& e) const {
  if (e.fact == 0 || !e.is<CallExpr>() || e.fact - 1 >= calls_.size()) return nullptr;
  return &calls_[e.fact - 1];
}

const FunSig* CheckFacts::callee_of(const Expr& call) const {
  const CallFact* fact = call_of(call);
  if (!fact || fact->decl == CallFact::kNone) return nullptr;
  if (fact->callee == Callee::Function || fact->callee == Callee::Generic) return &function_at(fact->decl);
  if (fact->callee != Callee::Method || fact->decl >= structs_.size()) return nullptr;
  const FieldExpr* member = call.as<CallExpr>().callee->get_if<FieldExpr>();
  // A method's decl gives just its struct; the method itself is found by the member name written
  // in the call.
  return member ? structs_.at_position(fact->decl).second.methods.find(member->name) : nullptr;
}

std::span<const TypeId> CheckFacts::bindings(const CallFact& call) const {
  if (call.bindings == CallFact::kNone) return {};
  return std::span<const TypeId>(binding_list_).subspan(call.bindings, call.binding_count);
}

void CheckFacts::mirror_as_local(const Expr& name, const Expr& original) const {
  const TypeId id = type_id_of(original);
  const bool known = original.fact != 0 && id.index < kTypeMask;
  name.fact = known ? (static_cast<uint32_t>(NameReferent::Local) << kReferentShift) | (id.index + 1) : 0;
}

void CheckFacts::mirror_call(const Expr& call, const Expr& original) const {
  // Both calls then share one CallFact, so placing a type on either shows in both.
  call.fact = call_of(original) ? original.fact : 0;
}

void CheckFacts::record_name(const Expr& ident, const Type& t, NameReferent referent) {
  const uint32_t index = intern(t).index;
  // A table this large cannot be told apart in the word: the name reads as unchecked.
  if (index >= kTypeMask) {
    ident.fact = 0;
    return;
  }
  ident.fact = (static_cast<uint32_t>(referent) << kReferentShift) | (index + 1);
}

void CheckFacts::record_call(const Expr& call, CallFact fact, std::span<const Type> bindings) {
  if (!bindings.empty()) {
    // The call's bindings form one unbroken run, so a start and a count are enough to find them.
    fact.bindings = static_cast<uint32_t>(binding_list_.size());
    fact.binding_count = static_cast<uint32_t>(bindings.size());
    for (const Type& b : bindings) binding_list_.push_back(intern(b));
  }
  calls_.push_back(fact);
  // Taken after the push, the size is already the new entry's index plus one.
  call.fact = static_cast<uint32_t>(calls_.size());
}

const FunSig* CheckFacts::function(std::string_view name) const {
  if (const FunSig* own = functions_.find(name)) return own;
  return builtin_functions().find(name);
}

const FunSig& CheckFacts::function_at(uint32_t decl) const {
  const OrderedMap<FunSig>& builtins = builtin_functions();
  // Positions count the builtins first: with 48 of them, decl 50 is position 2 in functions_.
  return decl < builtins.size() ? builtins.at_position(decl).second
                                : functions_.at_position(decl - builtins.size()).second;
}

void CheckFacts::take_declarations(OrderedMap<FunSig> functions, OrderedMap<StructInfo> structs,
                                   OrderedMap<EnumInfo> enums, OrderedMap<Symbol> module_vars) {
  // Recorded decl positions index these tables, so their order must be the one the positions were
  // taken from.
  functions_ = std::move(functions);
  structs_ = std::move(structs);
  enums_ = std::move(enums);
  module_vars_ = std::move(module_vars);
  calls_.shrink_to_fit();
  binding_list_.shrink_to_fit();
}

}  // namespace vevez
