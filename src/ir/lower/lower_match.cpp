// Match statements over scalars, strings and enums without payloads, and the
// values of such enums.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/types.h"

namespace vevez::ir {

std::optional<EnumVariantInfo> FnLowerer::find_enum_variant(const std::string& name, bool* has_payload) const {
  // "Enum.Variant" names its enum; a bare name is looked up in every enum.
  if (size_t dot = name.find('.'); dot != std::string::npos) {
    auto e = module_.enums.find(name.substr(0, dot));
    if (e == module_.enums.end()) return std::nullopt;
    auto v = e->second.variants.find(name.substr(dot + 1));
    if (v == e->second.variants.end()) return std::nullopt;
    *has_payload = e->second.has_payload;
    return v->second;
  }
  for (const auto& [enum_name, info] : module_.enums) {
    auto v = info.variants.find(name);
    if (v != info.variants.end()) {
      *has_payload = info.has_payload;
      return v->second;
    }
  }
  return std::nullopt;
}

Operand FnLowerer::lower_enum_path(const EnumPathExpr& e, Span span) {
  auto it = module_.enums.find(e.enum_name);
  if (it == module_.enums.end()) return Operand::constant(Const::int_(0), IrType::i32());
  if (it->second.has_payload) return unsupported("values of enums with payloads", span);
  auto v = it->second.variants.find(e.variant);
  uint64_t index = v == it->second.variants.end() ? 0 : v->second.index;
  return Operand::constant(Const::int_(static_cast<Int128>(index)), IrType::i32());
}

void FnLowerer::lower_match_stmt(const MatchStmt& m) {
  BlockId after = new_block("match_after");
  Operand s = lower_sub(m.scrutinee);
  IrType t = operand_type(s);
  if (!is_scalar_type(t) && t != IrType::str()) {
    unsupported("match over values of this type", m.scrutinee.span);
    return;
  }
  for (const MatchArm& arm : m.arms) {
    if (failed()) return;
    const Pattern& p = arm.pattern;
    std::optional<Operand> cond;
    std::optional<std::string> binding;
    bool ends_match = false;
    if (p.is<WildcardPattern>()) {
      ends_match = !arm.guard;
    } else if (const NamePattern* n = p.get_if<NamePattern>()) {
      bool has_payload = false;
      if (std::optional<EnumVariantInfo> v = find_enum_variant(n->name, &has_payload)) {
        if (has_payload) {
          unsupported("match over enums with payloads", m.scrutinee.span);
          return;
        }
        LocalId c = new_temp(IrType::i1());
        push(Inst::BinOp{Place::of(c), IrBinOp::Eq, s,
                         Operand::constant(Const::int_(static_cast<Int128>(v->index)), IrType::i32())});
        cond = Operand::use(c);
      } else {
        // A bare name that is no variant matches anything and names the value.
        binding = n->name;
        ends_match = !arm.guard;
      }
    } else if (const VariantPattern* vp = p.get_if<VariantPattern>()) {
      bool has_payload = false;
      std::optional<EnumVariantInfo> v = find_enum_variant(vp->name, &has_payload);
      if (!v || has_payload || vp->binding) {
        unsupported("variant patterns other than those of enums without payloads", m.scrutinee.span);
        return;
      }
      LocalId c = new_temp(IrType::i1());
      push(Inst::BinOp{Place::of(c), IrBinOp::Eq, s,
                       Operand::constant(Const::int_(static_cast<Int128>(v->index)), IrType::i32())});
      cond = Operand::use(c);
    } else if (const ValuePattern* vp = p.get_if<ValuePattern>()) {
      Operand v = lower_sub(*vp->value);
      LocalId c = new_temp(IrType::i1());
      if (t == IrType::str()) {
        push(Inst::Call{Place::of(c), "__vesk_str_eq", {s, std::move(v)}, IrType::i1()});
      } else {
        push(Inst::BinOp{Place::of(c), IrBinOp::Eq, s, std::move(v)});
      }
      cond = Operand::use(c);
    } else if (p.is<TypedPattern>()) {
      // Typed patterns test the type held by an any value; on any other
      // scrutinee the arm can never be chosen.
      continue;
    }

    BlockId arm_bb = new_block("match_arm");
    BlockId next = new_block("match_next");
    if (cond) {
      terminate(Terminator::Branch{std::move(*cond), arm_bb, next});
    } else {
      terminate(Terminator::Jump{arm_bb});
    }
    set_current(arm_bb);
    push_scope();
    if (binding) {
      LocalId slot = declare_var(*binding, t, 0);
      push(Inst::Store{Place::of(slot), s});
    }
    if (arm.guard) {
      // The guard is tested after the pattern, with its bindings in scope.
      Operand g = coerce_to(lower_sub(*arm.guard), IrType::i1());
      BlockId body = new_block("match_body");
      terminate(Terminator::Branch{std::move(g), body, next});
      set_current(body);
    }
    (void)lower_sub(*arm.body);
    pop_scope();
    jump_if_open(after);
    set_current(next);
    if (ends_match) break;
  }
  // "match_next" of an arm that ends the match is reached by nothing; it still
  // leads to the end so that no block is left open.
  jump_if_open(after);
  set_current(after);
}

}  // namespace vevez::ir
