// Enum values and `match` over plain values, strings, enums (with and
// without payloads), Results and any-values. Arms are tested in source order;
// an arm's guard is tested after its pattern, with its bindings in scope, and
// a failed guard goes on with the next arm.

#include <string>
#include <unordered_set>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/lower/type_map.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"

namespace vevez::ir {

namespace {

IrType enum_ptr() {
  static const IrType kType = enum_ptr_type();
  return kType;
}

Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

// The runtime's record maker and payload reader for a payload's carrier.
struct PayloadCarrier {
  RuntimeFn maker;
  RuntimeFn reader;
  IrType carried;
};

PayloadCarrier payload_carrier(const IrType& t) {
  if (t == IrType::str()) return {RuntimeFn::EnumS, RuntimeFn::EnumDataS, IrType::str()};
  switch (t.kind) {
    case IrTypeKind::I1:
    case IrTypeKind::I8:
    case IrTypeKind::I16:
    case IrTypeKind::I32:
    case IrTypeKind::U8:
    case IrTypeKind::U16:
    case IrTypeKind::U32: return {RuntimeFn::EnumI, RuntimeFn::EnumDataI, IrType::i32()};
    case IrTypeKind::I64:
    case IrTypeKind::U64: return {RuntimeFn::EnumL, RuntimeFn::EnumDataL, IrType::i64()};
    case IrTypeKind::I128:
    case IrTypeKind::U128: return {RuntimeFn::EnumW, RuntimeFn::EnumDataW, IrType::i128()};
    case IrTypeKind::F32:
    case IrTypeKind::F64: return {RuntimeFn::EnumD, RuntimeFn::EnumDataD, IrType::f64()};
    case IrTypeKind::Void:
    case IrTypeKind::Ptr:
    case IrTypeKind::Array:
    case IrTypeKind::Struct:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return {RuntimeFn::EnumP, RuntimeFn::EnumDataP, IrType::str()};
  }
  return {RuntimeFn::EnumP, RuntimeFn::EnumDataP, IrType::str()};
}

}  // namespace

std::pair<std::string, IrType> enum_payload_reader(const IrType& payload) {
  // A Json payload reads back as a Json handle, never as a text.
  if (is_json_type(payload)) return {std::string(runtime_name(RuntimeFn::EnumDataP)), payload};
  auto [maker, reader, carried] = payload_carrier(payload);
  return {std::string(runtime_name(reader)), carried};
}

std::optional<EnumVariantInfo> FnLowerer::find_enum_variant(const std::string& name, bool* has_payload) const {
  std::string enum_name;
  return find_enum_variant_in(name, has_payload, &enum_name);
}

std::optional<EnumVariantInfo> FnLowerer::find_enum_variant_in(const std::string& name, bool* has_payload,
                                                               std::string* enum_name,
                                                               const std::optional<std::string>& preferred) const {
  // "Enum.Variant" names its enum; a bare name is the scrutinee's enum's
  // variant when that enum has it, else looked up in the enums in
  // declaration order, so the first enum declaring it wins.
  if (preferred && name.find('.') == std::string::npos) {
    auto e = module_.enums.find(*preferred);
    if (e != module_.enums.end()) {
      auto v = e->second.variants.find(name);
      if (v != e->second.variants.end()) {
        *has_payload = e->second.has_payload;
        *enum_name = e->first;
        return v->second;
      }
    }
  }
  if (size_t dot = name.find('.'); dot != std::string::npos) {
    auto e = module_.enums.find(name.substr(0, dot));
    if (e == module_.enums.end()) return std::nullopt;
    auto v = e->second.variants.find(name.substr(dot + 1));
    if (v == e->second.variants.end()) return std::nullopt;
    *has_payload = e->second.has_payload;
    *enum_name = e->first;
    return v->second;
  }
  for (const std::string& en : module_.enum_order) {
    const EnumInfo& info = module_.enums.at(en);
    auto v = info.variants.find(name);
    if (v != info.variants.end()) {
      *has_payload = info.has_payload;
      *enum_name = en;
      return v->second;
    }
  }
  return std::nullopt;
}

IrType FnLowerer::enum_payload_type(const std::string& enum_name, const std::string& variant) const {
  auto e = module_.enum_payloads.find(enum_name);
  if (e == module_.enum_payloads.end()) return IrType::i32();
  auto v = e->second.find(variant);
  if (v == e->second.end()) return IrType::i32();
  return value_type(module_.resolve_named_type(v->second));
}

Operand FnLowerer::lower_enum_path(const EnumPathExpr& e, Span span) {
  (void)span;
  return lower_enum_construct(e.enum_name, e.variant, {});
}

Operand FnLowerer::lower_enum_construct(const std::string& enum_name, const std::string& variant,
                                        std::span<const Expr> args) {
  auto it = module_.enums.find(enum_name);
  if (it == module_.enums.end()) return Operand::constant(Const::int_(0), IrType::i32());
  auto v = it->second.variants.find(variant);
  uint64_t index = v == it->second.variants.end() ? 0 : v->second.index;
  uint8_t kind = v == it->second.variants.end() ? 0 : v->second.payload_kind;
  Operand idx = Operand::constant(Const::int_(static_cast<Int128>(index)), IrType::i32());
  if (!it->second.has_payload) return idx;
  LocalId t = new_temp(enum_ptr(), DropKind::EnumFree);
  if (kind == 0) {
    push(Inst::Call{Place::of(t), RuntimeFn::EnumUnit, {idx}, enum_ptr()});
  } else if (std::optional<std::string> box = module_.payload_box(enum_name, variant)) {
    // The record owns a heap box holding a copy of the payload, which a copy
    // of the record clones and its release drops.
    IrType bt = IrType::struct_(*box);
    LocalId h = new_temp(IrType::ptr(bt));
    push(Inst::Alloc{Place::of(h), bt});
    std::vector<std::pair<std::string_view, const Expr*>> written;
    if (!args.empty()) written.emplace_back(kBoxField, &args[0]);
    fill_struct(Place::of(h), *box, written);
    if (failed()) return void_value();
    push(Inst::Call{Place::of(t),
                    RuntimeFn::EnumBox,
                    {idx, Operand::use(h), fun_ptr("__vesk_clone_" + *box), fun_ptr(drop_fn_name(*box))},
                    enum_ptr()});
  } else {
    IrType payload = enum_payload_type(enum_name, variant);
    auto [maker, reader, carried] = payload_carrier(payload);
    Operand a = args.empty() ? zero_value(carried) : lower_sub(args[0]);
    if (args.empty() && carried == IrType::str()) a = Operand::constant(Const::str(""), IrType::str());
    a = coerce_to(std::move(a), payload);
    a = coerce_to(std::move(a), carried);
    // A Json payload is held by a reference of the record's own.
    if (is_json_type(payload)) maker = RuntimeFn::EnumJson;
    push(Inst::Call{Place::of(t), maker, {idx, std::move(a)}, enum_ptr()});
  }
  // The record knows how it prints, wherever it goes.
  push(Inst::Call{std::nullopt,
                  RuntimeFn::EnumNamed,
                  {Operand::use(t), fun_ptr(module_.want_enum_text(enum_name))},
                  IrType::void_()});
  return Operand::use(t);
}

void FnLowerer::lower_match_stmt(const MatchStmt& m) {
  BlockId after = new_block("match_after");
  lower_match(m.scrutinee, m.arms, after, nullptr);
}

Operand FnLowerer::lower_match_expr(const MatchExpr& m) {
  BlockId after = new_block("match_expr_after");
  MatchResult result;
  lower_match(*m.scrutinee, m.arms, after, &result);
  if (!result.slot) return void_value();
  // An any-valued match yields its record.
  if (is_any_type(result.ty)) return Operand::use(*result.slot);
  LocalId v = new_temp(result.ty);
  push(Inst::Load{Place::of(v), Place::of(*result.slot), result.ty});
  return Operand::use(v);
}

void FnLowerer::lower_match(const Expr& scrutinee, const std::vector<MatchArm>& arms, BlockId after,
                            MatchResult* result) {
  Operand s = lower_sub(scrutinee);
  IrType t = operand_type(s);
  const bool over_result = t == result_ptr_type();
  // What the Result carries: from the scrutinee's declared type, else the
  // enclosing function's declared Result.
  std::optional<IrType> result_payload;
  if (over_result) {
    result_payload = result_payload_of(scrutinee);
    if (!result_payload && ret_annotation_) result_payload = module_.result_payload_type(*ret_annotation_);
  }
  const bool over_any = is_any_type(t);
  const bool over_enum = t == enum_ptr();
  // The scrutinee's own enum decides between variants two enums share.
  const std::optional<std::string> scrutinee_enum = source_enum(scrutinee);
  // A record the statement's scrutinee made for itself (an element's copy, a
  // construction, a call's result) is released once the match is done; a
  // match expression may yield a payload the record lends, so it keeps it.
  std::optional<LocalId> own_record;
  if (over_enum && !result && s.is_use() && s.place().is_local()) {
    const Local& l = body_.local(s.place().local);
    if (!l.name && l.is_var == 0 && l.drop_kind == DropKind::EnumFree) own_record = s.place().local;
  }
  auto finish = [&] {
    set_current(after);
    if (!own_record || !is_open()) return;
    body_.local(*own_record).drop_kind.reset();
    push(Inst::Call{std::nullopt, RuntimeFn::EnumFree, {Operand::use(*own_record)}, IrType::void_()});
  };
  // The payload-carrying enum's tag, read once for every arm.
  std::optional<Operand> enum_tag;
  if (over_enum) {
    LocalId tag = new_temp(IrType::i32());
    push(Inst::Call{Place::of(tag), RuntimeFn::EnumTag, {s}, IrType::i32()});
    enum_tag = Operand::use(tag);
  }
  auto test_eq = [&](Operand lhs, Operand rhs) {
    LocalId c = new_temp(IrType::i1());
    push(Inst::BinOp{Place::of(c), IrBinOp::Eq, std::move(lhs), std::move(rhs)});
    return Operand::use(c);
  };

  // The variants of one enum that guard-free arms so far have taken: the arm
  // that takes the last of them is reached only by that variant, so it needs
  // no test, and no path leaves the match with no arm run (a value every arm
  // sets is then set after the match).
  std::string covered_enum;
  std::unordered_set<uint64_t> covered;
  auto completes = [&](const std::string& en, uint64_t index, bool guarded) {
    if (guarded) return false;
    if (covered_enum.empty()) covered_enum = en;
    if (covered_enum != en) return false;
    const bool fresh = covered.insert(index).second;
    return fresh && covered.size() == module_.enums.at(en).variants.size();
  };

  for (const MatchArm& arm : arms) {
    if (failed()) return;
    const Pattern& p = arm.pattern;
    std::optional<Operand> cond;
    // Binding: (name, how its value is made) applied in the arm block.
    std::optional<std::string> bind_name;
    std::function<Operand()> bind_value;
    // A struct payload, which binds a struct of the arm's own.
    std::optional<std::string> bind_struct;
    bool unconditional = false;

    if (p.is<WildcardPattern>()) {
      unconditional = true;
    } else if (const NamePattern* n = p.get_if<NamePattern>()) {
      bool has_payload = false;
      std::string en;
      if (std::optional<EnumVariantInfo> v = find_enum_variant_in(n->name, &has_payload, &en, scrutinee_enum)) {
        Operand tag = over_enum ? *enum_tag : s;
        cond = test_eq(tag, Operand::constant(Const::int_(static_cast<Int128>(v->index)), IrType::i32()));
        if (completes(en, v->index, static_cast<bool>(arm.guard))) {
          cond.reset();
          unconditional = true;
        }
      } else if (over_result && (n->name == "Ok" || n->name == "Err")) {
        LocalId r = new_temp(IrType::i32());
        push(Inst::Call{Place::of(r), RuntimeFn::IsOk, {s}, IrType::i32()});
        LocalId c = new_temp(IrType::i1());
        push(Inst::BinOp{Place::of(c), n->name == "Ok" ? IrBinOp::Ne : IrBinOp::Eq, Operand::use(r),
                         Operand::constant(Const::int_(0), IrType::i32())});
        cond = Operand::use(c);
      } else {
        // A bare name that is no variant matches anything and names the value.
        unconditional = true;
        bind_name = n->name;
        bind_value = [&s] { return s; };
      }
    } else if (const VariantPattern* vp = p.get_if<VariantPattern>()) {
      if (over_result && (vp->name == "Ok" || vp->name == "Err")) {
        const bool ok = vp->name == "Ok";
        LocalId r = new_temp(IrType::i32());
        push(Inst::Call{Place::of(r), RuntimeFn::IsOk, {s}, IrType::i32()});
        LocalId c = new_temp(IrType::i1());
        push(Inst::BinOp{Place::of(c), ok ? IrBinOp::Ne : IrBinOp::Eq, Operand::use(r),
                         Operand::constant(Const::int_(0), IrType::i32())});
        cond = Operand::use(c);
        if (vp->binding) {
          bind_name = *vp->binding;
          if (ok) {
            // The payload is read at the width of the Result's own payload type.
            IrType payload = result_payload.value_or(IrType::i32());
            bind_value = [this, &s, payload] { return unwrap_ok(s, payload); };
          } else {
            bind_value = [this, &s] { return unwrap_err(s); };
          }
        }
      } else {
        bool has_payload = false;
        std::string en;
        std::optional<EnumVariantInfo> v = find_enum_variant_in(vp->name, &has_payload, &en, scrutinee_enum);
        if (!v) {
          // The checker accepts no unknown variant; match nothing rather than everything.
          continue;
        }
        Operand tag = over_enum ? *enum_tag : s;
        cond = test_eq(tag, Operand::constant(Const::int_(static_cast<Int128>(v->index)), IrType::i32()));
        if (completes(en, v->index, static_cast<bool>(arm.guard))) {
          cond.reset();
          unconditional = true;
        }
        if (vp->binding && has_payload && v->payload_kind != 0 && over_enum) {
          bind_name = *vp->binding;
          std::string variant = vp->name.substr(vp->name.find('.') == std::string::npos ? 0 : vp->name.find('.') + 1);
          IrType payload = enum_payload_type(en, variant);
          if (std::optional<std::string> box = module_.payload_box(en, variant)) {
            // The payload lives in the record's box: a struct binds a copy of
            // its own, any other value is lent unless the arm writes it.
            std::unordered_set<std::string> written;
            collect_written_names(*arm.body, module_.params_of_callee(), written);
            if (arm.guard) collect_written_names(*arm.guard, module_.params_of_callee(), written);
            const bool copy = written.contains(*vp->binding);
            std::optional<BoxedValue> inner = boxed_value_of(*box);
            if (inner && inner->ty.is(IrTypeKind::Struct) && user_struct_of(inner->ty)) {
              bind_struct = inner->ty.name;
            }
            bind_value = [this, &s, box = *box, copy] { return boxed_payload(s, box, copy); };
          } else {
            bind_value = [this, &s, payload] {
              auto [maker, reader, carried] = payload_carrier(payload);
              // A Json payload reads back as a Json handle, never as a text.
              if (is_json_type(payload)) carried = payload;
              LocalId u = new_temp(carried);
              push(Inst::Call{Place::of(u), reader, {s}, carried});
              // A bound text is a copy of its own: the variable may be given a
              // new record (releasing this one) while the binding is read.
              if (payload == IrType::str()) return dup_string(Operand::use(u));
              return coerce_to(Operand::use(u), payload);
            };
          }
        }
      }
    } else if (const ValuePattern* vp = p.get_if<ValuePattern>()) {
      if (over_any && vp->value->is<NullExpr>()) {
        cond = test_eq(load_any_tag(s), Operand::constant(Const::int_(0), IrType::i32()));
      } else {
        Operand v = lower_sub(*vp->value);
        Operand lhs = s;
        if (over_any) lhs = unbox_any(s, operand_type(v));
        if (operand_type(lhs) == IrType::str()) {
          LocalId c = new_temp(IrType::i1());
          push(Inst::Call{Place::of(c), RuntimeFn::StrEq, {lhs, std::move(v)}, IrType::i1()});
          cond = Operand::use(c);
        } else {
          cond = test_eq(lhs, coerce_to(std::move(v), operand_type(lhs)));
        }
      }
    } else if (const TypedPattern* tp = p.get_if<TypedPattern>()) {
      // A typed pattern tests the type an any-value holds; on any other
      // scrutinee the arm can never be chosen.
      if (!over_any) continue;
      if (tp->ty.kind == TypeExprKind::Auto) {
        unconditional = true;
      } else {
        IrType bt = module_.written_ir_type(tp->ty);
        cond = test_eq(load_any_tag(s), Operand::constant(Const::int_(any_tag_code(bt)), IrType::i32()));
        if (tp->binding) {
          bind_name = *tp->binding;
          bind_value = [this, &s, bt] { return unbox_any(s, bt); };
        }
      }
      if (tp->ty.kind == TypeExprKind::Auto && tp->binding) {
        bind_name = *tp->binding;
        bind_value = [&s] { return s; };
      }
    }

    BlockId arm_bb = new_block("match_arm");
    std::optional<BlockId> next;
    const bool ends_match = unconditional && !arm.guard;
    if (!ends_match) next = new_block("match_next");
    if (cond) {
      terminate(Terminator::Branch{std::move(*cond), arm_bb, *next});
    } else {
      terminate(Terminator::Jump{arm_bb});
    }
    set_current(arm_bb);
    push_scope();
    if (bind_name) {
      Operand bv = bind_value();
      IrType bt = operand_type(bv);
      if (bind_struct) {
        // A struct of the arm's own, copied as a loop variable is.
        LocalId slot = declare_var(*bind_name, IrType::struct_(*bind_struct), 0);
        store_struct_loop_value(slot, bv, *bind_struct);
      } else if (is_any_type(bt)) {
        LocalId slot = declare_var(*bind_name, IrType::struct_(std::string(kAny)), 0);
        push(Inst::Call{std::nullopt, RuntimeFn::AnyAssign, {Operand::use(slot), std::move(bv)}, IrType::void_()});
      } else {
        LocalId slot = declare_var(*bind_name, bt, 0);
        // A bound Json payload is a variable like any other: it holds a
        // reference of its own, since the record keeps its own too.
        push(Inst::Store{Place::of(slot), own_json(std::move(bv))});
      }
    }
    if (arm.guard) {
      // The guard sees the arm's bindings; when it fails the next arm is tried.
      Operand g = coerce_to(lower_sub(*arm.guard), IrType::i1());
      BlockId body = new_block("match_body");
      terminate(Terminator::Branch{std::move(g), body, *next});
      set_current(body);
    }
    Operand value = lower_sub(*arm.body);
    if (result && is_open() && !failed()) store_match_value(*result, std::move(value));
    pop_scope();
    jump_if_open(after);
    if (!next) {
      finish();
      return;
    }
    set_current(*next);
  }
  jump_if_open(after);
  finish();
}

Operand FnLowerer::boxed_payload(const Operand& record, const std::string& box, bool copy) {
  std::optional<BoxedValue> inner = boxed_value_of(box);
  if (!inner) return void_value();
  IrType bp = IrType::ptr(IrType::struct_(box));
  LocalId p = new_temp(bp);
  push(Inst::Call{Place::of(p), RuntimeFn::EnumDataP, {record}, bp});
  LocalId f = new_temp(IrType::ptr(inner->ty));
  push(Inst::GepField{Place::of(f), Place::of(p), box, 0, inner->ty});
  // An embedded struct or any-value is read where it lies.
  if (inner->ty.is(IrTypeKind::Struct)) return Operand::use(f);
  LocalId v = new_temp(inner->ty);
  push(Inst::Load{Place::of(v), Place::of(f), inner->ty});
  if (!copy) return Operand::use(v);
  // A value the arm changes is a copy of its own.
  return owned_value_copy(Operand::use(v), inner->optional);
}

void FnLowerer::store_match_value(MatchResult& result, Operand value) {
  IrType vt = operand_type(value);
  if (vt.is(IrTypeKind::Void) || vt.is(IrTypeKind::Never)) return;
  if (!result.slot) {
    result.ty = is_any_type(vt) ? IrType::struct_(std::string(kAny)) : vt;
    if (result.ty.is(IrTypeKind::Struct) && !is_any_type(result.ty)) {
      unsupported("match expressions yielding structs");
      return;
    }
    LocalId slot = new_temp(IrType::ptr(result.ty));
    append_entry(Inst::StackAlloc{Place::of(slot), result.ty});
    result.slot = slot;
  }
  if (is_any_type(result.ty)) {
    push(Inst::Call{
        std::nullopt, RuntimeFn::AnyAssign, {Operand::use(*result.slot), box_any(std::move(value))}, IrType::void_()});
    return;
  }
  Operand c = coerce_to(std::move(value), result.ty);
  if (result.ty == IrType::str()) c = dup_string(std::move(c));
  push(Inst::Store{Place::of(*result.slot), std::move(c)});
}

}  // namespace vevez::ir
