// The order of values inside generated functions: what a struct's order
// function does for each field, and the value order functions
// "__vesk_order.<key>" (the addresses of two values of one type -> negative,
// zero or positive) that arrays of any element type are compared with.
// Numbers compare by value, strings by their bytes, structs by their fields
// in declaration order, arrays element by element (a prefix first), optional
// values with null first. Maps, functions, any-values, enum records and the
// runtime's handles have no order.

#include "ir/lower/value_order.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ir/lower/type_map.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"

namespace vevez::ir {

namespace {

bool is_program_struct(const std::string& n) {
  return (n.size() < 2 || !n.starts_with("__")) && n != kAny && !n.starts_with(kBoxPrefix);
}

bool is_plain_scalar(const IrType& f) { return is_scalar_type(f) || f.is(IrTypeKind::I1); }

Operand int_const(Int128 v, IrType t) { return Operand::constant(Const::int_(v), std::move(t)); }

Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

// The box a value of type f is (or points to), if it is one.
const IrType* box_of(const IrType& f) {
  const IrType* s = f.is(IrTypeKind::Struct) ? &f : nullptr;
  if (f.is(IrTypeKind::Ptr) && f.pointee().is(IrTypeKind::Struct)) s = &f.pointee();
  return s && boxed_value_of(s->name) ? s : nullptr;
}

// Any array that is not of scalars: an array of structs, or a pointer to elements.
bool is_other_array(const IrType& f) {
  if (f.is(IrTypeKind::Array)) return true;
  return f.is(IrTypeKind::Ptr) && !f.pointee().is(IrTypeKind::Void) && !f.pointee().is(IrTypeKind::Struct) &&
         !f.pointee().is(IrTypeKind::Fun) && f != IrType::str();
}

uint64_t element_size(const IrType& elem) { return is_scalar_type(elem) ? size_of(elem).value_or(8) : 8; }

}  // namespace

LocalId OrderSteps::temp(IrType t) { return b.new_local(std::move(t), std::nullopt, 0); }

LocalId OrderSteps::load(LocalId p, const IrType& t) {
  LocalId v = temp(t);
  b.append_inst(current, Inst::Load{Place::of(v), Place::of(p), t});
  return v;
}

void OrderSteps::compare(Operand x, Operand y) {
  LocalId lt = temp(IrType::i1());
  b.append_inst(current, Inst::BinOp{Place::of(lt), IrBinOp::Lt, x, y});
  BlockId not_less = b.new_block("order_not_less");
  b.set_terminator(current, Terminator::Branch{Operand::use(lt), less, not_less});
  current = not_less;
  LocalId gt = temp(IrType::i1());
  b.append_inst(current, Inst::BinOp{Place::of(gt), IrBinOp::Gt, std::move(x), std::move(y)});
  BlockId next = b.new_block("order_next");
  b.set_terminator(current, Terminator::Branch{Operand::use(gt), greater, next});
  current = next;
}

void OrderSteps::by_answer(SharedText callee, std::vector<Operand> args) {
  LocalId c = temp(IrType::i32());
  b.append_inst(current, Inst::Call{Place::of(c), std::move(callee), std::move(args), IrType::i32()});
  compare(Operand::use(c), int_const(0, IrType::i32()));
}

OrderSteps OrderSteps::start(Body& b) {
  BlockId entry = b.new_block("entry");
  BlockId less = b.new_block("order_less");
  b.set_terminator(less, Terminator::Return{int_const(-1, IrType::i32())});
  BlockId greater = b.new_block("order_greater");
  b.set_terminator(greater, Terminator::Return{int_const(1, IrType::i32())});
  return OrderSteps{b, entry, less, greater};
}

void OrderSteps::finish() {
  b.set_terminator(current, Terminator::Return{int_const(0, IrType::i32())});
  b.compute_preds();
}

bool ModuleLowerer::has_order(const IrType& f, bool optional, std::vector<std::string>& seen) const {
  if (const IrType* box = box_of(f)) {
    std::optional<BoxedValue> inner = boxed_value_of(box->name);
    return has_order(inner->ty, inner->optional, seen);
  }
  if (f.is(IrTypeKind::Struct)) return is_program_struct(f.name) && !struct_order_refusal(f.name, "", seen);
  if (optional && f.is(IrTypeKind::Ptr) && is_scalar_type(f.pointee())) return true;
  if (is_plain_scalar(f) || f == IrType::str()) return true;
  if (f.is(IrTypeKind::Ptr) && f.pointee().is(IrTypeKind::Struct)) {
    return is_program_struct(f.pointee().name) && !struct_order_refusal(f.pointee().name, "", seen);
  }
  if (scalar_array_shape(f)) return true;
  return is_other_array(f) && has_order(element_type_of(f), false, seen);
}

void append_value_order(ModuleLowerer& m, OrderSteps& o, const IrType& f, bool optional, LocalId pa, LocalId pb) {
  if (const IrType* box = box_of(f)) {
    // A box compares by the value it holds.
    std::optional<BoxedValue> inner = boxed_value_of(box->name);
    m.ensure_box(box->name);
    LocalId ba = f.is(IrTypeKind::Ptr) ? o.load(pa, f) : pa;
    LocalId bb = f.is(IrTypeKind::Ptr) ? o.load(pb, f) : pb;
    LocalId fa = o.temp(IrType::ptr(inner->ty));
    o.b.append_inst(o.current, Inst::GepField{Place::of(fa), Place::of(ba), box->name, 0, inner->ty});
    LocalId fb = o.temp(IrType::ptr(inner->ty));
    o.b.append_inst(o.current, Inst::GepField{Place::of(fb), Place::of(bb), box->name, 0, inner->ty});
    append_value_order(m, o, inner->ty, inner->optional, fa, fb);
    return;
  }
  if (f.is(IrTypeKind::Struct)) {
    // An embedded struct: pa and pb are its addresses.
    m.want_order_fn(f.name);
    o.by_answer(struct_order_fn_name(f.name), {Operand::use(pa), Operand::use(pb)});
    return;
  }
  if (optional && f.is(IrTypeKind::Ptr) && is_scalar_type(f.pointee())) {
    // An optional scalar's cell: null first, else the scalars.
    LocalId ca = o.load(pa, f);
    LocalId cb = o.load(pb, f);
    o.by_answer(RuntimeFn::RefOrder,
                {Operand::use(ca), Operand::use(cb), fun_ptr(m.want_value_order(f.pointee(), false))});
    return;
  }
  LocalId va = o.load(pa, f);
  LocalId vb = o.load(pb, f);
  if (f == IrType::str()) {
    // By the bytes, null first.
    o.by_answer(RuntimeFn::StrOrder, {Operand::use(va), Operand::use(vb)});
  } else if (is_plain_scalar(f)) {
    if (f.is(IrTypeKind::I1)) {
      // false before true, which a signed compare of one bit would turn round.
      LocalId wa = o.temp(IrType::i32());
      o.b.append_inst(o.current, Inst::Cast{Place::of(wa), Operand::use(va), IrType::i32()});
      LocalId wb = o.temp(IrType::i32());
      o.b.append_inst(o.current, Inst::Cast{Place::of(wb), Operand::use(vb), IrType::i32()});
      va = wa;
      vb = wb;
    }
    o.compare(Operand::use(va), Operand::use(vb));
  } else if (f.is(IrTypeKind::Ptr) && f.pointee().is(IrTypeKind::Struct)) {
    // A struct reference (an optional struct, an element of a struct array).
    m.want_order_fn(f.pointee().name);
    o.by_answer(RuntimeFn::RefOrder,
                {Operand::use(va), Operand::use(vb), fun_ptr(struct_order_fn_name(f.pointee().name))});
  } else if (auto shape = scalar_array_shape(f)) {
    o.by_answer(RuntimeFn::ArrayOrder, {Operand::use(va), Operand::use(vb), int_const(shape->first, IrType::i32()),
                                        int_const(shape->second, IrType::i32())});
  } else {
    // Any other array: each element through its type's order function.
    IrType elem = element_type_of(f);
    o.by_answer(RuntimeFn::ArrayWithOrder,
                {Operand::use(va), Operand::use(vb), int_const(static_cast<Int128>(element_size(elem)), IrType::i64()),
                 fun_ptr(m.want_value_order(elem, false))});
  }
}

std::string ModuleLowerer::want_value_order(const IrType& t, bool optional) {
  std::string key = box_key(t, optional);
  value_orders_wanted.try_emplace(key, BoxedValue{t, optional});
  return "__vesk_order." + key;
}

void ModuleLowerer::want_order_fn(const std::string& n) {
  if (module.structs.contains(n)) order_fns_wanted.insert(n);
}

void ModuleLowerer::synthesize_orders(uint32_t& id) {
  // Making one body may ask for more: the lists are walked until they stop growing.
  std::set<std::string> made_structs;
  std::set<std::string> made_values;
  for (bool grew = true; grew;) {
    grew = false;
    std::vector<std::string> structs;
    for (const std::string& n : order_fns_wanted) {
      if (!made_structs.contains(n)) structs.push_back(n);
    }
    for (const std::string& n : structs) {
      made_structs.insert(n);
      grew = true;
      module.functions.push_back(struct_order_body(id++, n));
    }
    std::vector<std::pair<std::string, BoxedValue>> values;
    for (const auto& [key, value] : value_orders_wanted) {
      if (!made_values.contains(key)) values.emplace_back(key, value);
    }
    for (auto& [key, value] : values) {
      made_values.insert(key);
      grew = true;
      Body b(id++, "__vesk_order." + key, IrType::i32(), false);
      IrType vp = IrType::ptr(value.ty);
      LocalId a = b.new_local(vp, "a", 0);
      LocalId c = b.new_local(vp, "b", 0);
      b.params.push_back(a);
      b.params.push_back(c);
      OrderSteps o = OrderSteps::start(b);
      append_value_order(*this, o, value.ty, value.optional, a, c);
      o.finish();
      module.functions.push_back(std::move(b));
    }
  }
}

}  // namespace vevez::ir
