// Channel methods by element type. A channel carries 64-bit words: integers
// widened, doubles as their bits, strings as copies the channel owns until a
// receiver takes them, 128-bit integers and structs in blocks of their own.
// The element type is the checker's: the variable's written `Channel<T>`,
// else that of the first value sent through the variable; a channel whose
// type is not known carries integers.

#include <string>

#include "ir/lower/closure_capture.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

bool is_wide(const IrType& t) { return t.is(IrTypeKind::I128) || t.is(IrTypeKind::U128); }

// The types a channel word can carry whole.
bool fits_a_word(const IrType& t) {
  return t == IrType::str() || is_float_type(t) || (is_integer_type(t) && !is_wide(t));
}

Operand fn_ptr(std::string_view name) {
  return Operand::constant(Const::fun_ptr(std::string(name)), IrType::ptr(IrType::void_()));
}

// A value the channel holds by a copy of its own (an array, a map, a
// function value, a task, a result or an enum record): made on send, handed
// to the receiver, released with the channel when nobody takes it. None for
// a value the channel cannot hold so (a struct's copy needs its drop).
struct ChannelHold {
  CaptureRule rule;
  DropKind drop;
};

std::optional<ChannelHold> channel_hold(const IrType& t) {
  if (fits_a_word(t) || is_json_type(t) || !t.is(IrTypeKind::Ptr)) return std::nullopt;
  CaptureRule rule = capture_rule(t, false);
  if (!rule.supported || rule.copy.empty() || rule.release.empty() || !rule.struct_fns.empty()) return std::nullopt;
  std::optional<DropKind> drop;
  if (t == IrType::ptr(IrType::struct_(std::string(kTask)))) {
    drop = DropKind::ThreadFree;
  } else {
    drop = sink_param_kind(t);
  }
  if (!drop) return std::nullopt;
  return ChannelHold{std::move(rule), *drop};
}

}  // namespace

std::optional<Operand> FnLowerer::lower_chan_method(const std::string& name, const Operand& chan, const CallExpr& e) {
  size_t argc = e.args.size();
  // The element type the checker knows for the channel here: written, or
  // taken from the first value sent through the variable.
  std::optional<IrType> elem;
  const Type& channel = module_.facts.type_of(*e.callee->as<FieldExpr>().object);
  if (channel.is(Type::Channel) && !channel.inner().is_unknown()) elem = module_.resolved_type(channel.inner());
  if (name == "send" && argc == 1) {
    Operand r = chan;
    Operand v = lower_sub(e.args[0]);
    if (failed()) return void_value();
    if (elem) v = coerce_to(std::move(v), *elem);
    IrType vt = operand_type(v);
    if (std::optional<std::string> s = user_struct_of(vt); s && v.is_use()) {
      // The channel owns a copy of its own, made outside the generation
      // heap so that the channel can free it alone.
      IrType pt = IrType::ptr(IrType::struct_(*s));
      LocalId copy = new_temp(pt);
      push(Inst::Call{Place::of(copy), RuntimeFn::CMalloc, {Operand::constant(Const::size_of(*s), IrType::i64())}, pt});
      emit_struct_copy(Place::of(copy), v, *s);
      push(Inst::Call{
          std::nullopt,
          RuntimeFn::ChanSendStruct,
          {std::move(r), Operand::use(copy), Operand::constant(Const::fun_ptr(drop_fn_name(*s)), IrType::str())},
          IrType::void_()});
      return Operand::constant(Const::int_(0), IrType::i32());
    }
    if (is_json_type(vt)) {
      // The channel takes a reference of its own; the sender keeps its handle.
      push(Inst::Call{
          std::nullopt,
          RuntimeFn::ChanSendHeld,
          {std::move(r), std::move(v), Operand::constant(Const::fun_ptr(RuntimeFn::JsonRetain), IrType::str()),
           Operand::constant(Const::fun_ptr(RuntimeFn::JsonFree), IrType::str())},
          IrType::void_()});
      return Operand::constant(Const::int_(0), IrType::i32());
    }
    if (is_wide(vt)) {
      // A 128-bit value travels in a block of its own, as a struct does.
      IrType pt = IrType::ptr(vt);
      LocalId cell = new_temp(pt);
      push(Inst::Call{Place::of(cell), RuntimeFn::CMalloc, {Operand::constant(Const::int_(16), IrType::i64())}, pt});
      push(Inst::Store{Place::of(cell), std::move(v)});
      push(Inst::Call{std::nullopt,
                      RuntimeFn::ChanSendStruct,
                      {std::move(r), Operand::use(cell), Operand::constant(Const::null(), IrType::str())},
                      IrType::void_()});
      return Operand::constant(Const::int_(0), IrType::i32());
    }
    if (std::optional<ChannelHold> hold = channel_hold(vt)) {
      if (hold->rule.sized_copy) {
        // Copied here; the channel takes the copy over.
        LocalId copy = new_temp(vt);
        push(Inst::Call{Place::of(copy),
                        hold->rule.copy,
                        {std::move(v), Operand::constant(Const::int_(hold->rule.elem_size), IrType::i64())},
                        vt});
        push(Inst::Call{std::nullopt,
                        RuntimeFn::ChanSendOwned,
                        {std::move(r), Operand::use(copy), fn_ptr(hold->rule.release)},
                        IrType::void_()});
      } else {
        push(Inst::Call{std::nullopt,
                        RuntimeFn::ChanSendHeld,
                        {std::move(r), std::move(v), fn_ptr(hold->rule.copy), fn_ptr(hold->rule.release)},
                        IrType::void_()});
      }
      return Operand::constant(Const::int_(0), IrType::i32());
    }
    if (!fits_a_word(vt)) return unsupported("channel values of this type", e.args[0].span);
    if (vt == IrType::str()) {
      push(Inst::Call{std::nullopt, RuntimeFn::ChanSendStr, {std::move(r), std::move(v)}, IrType::void_()});
    } else if (is_float_type(vt)) {
      v = coerce_to(std::move(v), IrType::f64());
      push(Inst::Call{std::nullopt, RuntimeFn::ChanSendF64, {std::move(r), std::move(v)}, IrType::void_()});
    } else {
      v = coerce_to(std::move(v), IrType::i64());
      push(Inst::Call{std::nullopt, RuntimeFn::ChanSend, {std::move(r), std::move(v)}, IrType::void_()});
    }
    return Operand::constant(Const::int_(0), IrType::i32());
  }
  if (name == "recv" && argc == 0) {
    std::optional<std::string> s = elem ? user_struct_of(*elem) : std::nullopt;
    if (s) {
      // As a call returning a struct: one slot per receive site, whose
      // previous struct is released before the next one moves in.
      Operand r = chan;
      IrType pt = IrType::ptr(IrType::struct_(*s));
      LocalId dst = new_temp(pt);
      append_entry(Inst::StackAlloc{Place::of(dst), IrType::struct_(*s)});
      emit_drop_call(Place::of(dst), *s);
      push(Inst::Call{std::nullopt,
                      RuntimeFn::ChanRecvStruct,
                      {std::move(r), Operand::use(dst), Operand::constant(Const::size_of(*s), IrType::i64())},
                      IrType::void_()});
      return Operand::use(dst);
    }
    if (elem && is_json_type(*elem)) {
      // The receiver is handed the channel's reference.
      LocalId t = new_temp(*elem, DropKind::JsonFree);
      push(Inst::Call{Place::of(t), RuntimeFn::ChanRecvHeld, {chan}, *elem});
      return Operand::use(t);
    }
    if (std::optional<ChannelHold> hold = elem ? channel_hold(*elem) : std::nullopt) {
      // The receiver is handed the channel's copy.
      LocalId t = new_temp(*elem, hold->drop);
      push(Inst::Call{Place::of(t), RuntimeFn::ChanRecvHeld, {chan}, *elem});
      return Operand::use(t);
    }
    if (elem && is_wide(*elem)) {
      // Its block is copied out and freed; a closed, drained channel gives 0.
      LocalId dst = new_temp(IrType::ptr(*elem));
      append_entry(Inst::StackAlloc{Place::of(dst), *elem});
      // A scalar slot holds nothing until stored to; the receive writes it.
      push(Inst::Store{Place::of(dst), Operand::constant(Const::int_(0), *elem)});
      push(Inst::Call{std::nullopt,
                      RuntimeFn::ChanRecvStruct,
                      {chan, Operand::use(dst), Operand::constant(Const::int_(16), IrType::i64())},
                      IrType::void_()});
      LocalId t = new_temp(*elem);
      push(Inst::Load{Place::of(t), Place::of(dst), *elem});
      return Operand::use(t);
    }
    if (elem && !fits_a_word(*elem)) return unsupported("channel values of this type", e.callee->span);
    Operand r = chan;
    if (elem && *elem == IrType::str()) {
      // The receiver owns the string it gets.
      LocalId t = new_temp(IrType::str(), DropKind::Free);
      push(Inst::Call{Place::of(t), RuntimeFn::ChanRecvStr, {std::move(r)}, IrType::str()});
      return Operand::use(t);
    }
    if (elem && is_float_type(*elem)) {
      LocalId t = new_temp(IrType::f64());
      push(Inst::Call{Place::of(t), RuntimeFn::ChanRecvF64, {std::move(r)}, IrType::f64()});
      return coerce_to(Operand::use(t), *elem);
    }
    LocalId t = new_temp(IrType::i64());
    push(Inst::Call{Place::of(t), RuntimeFn::ChanRecv, {std::move(r)}, IrType::i64()});
    return elem ? coerce_to(Operand::use(t), *elem) : Operand::use(t);
  }
  if (name == "len" && argc == 0) {
    Operand r = chan;
    LocalId t = new_temp(IrType::i64());
    push(Inst::Call{Place::of(t), RuntimeFn::ChanLen, {std::move(r)}, IrType::i64()});
    return Operand::use(t);
  }
  if (name == "close" && argc == 0) {
    Operand r = chan;
    push(Inst::Call{std::nullopt, RuntimeFn::ChanClose, {std::move(r)}, IrType::void_()});
    return Operand::constant(Const::int_(0), IrType::i32());
  }
  return std::nullopt;
}

}  // namespace vevez::ir
