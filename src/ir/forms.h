#pragma once
// The forms the LLVM text needs that the IR leaves open until printing: the
// conversion each Cast makes and the release each Drop calls. They are chosen
// here, from the types and drop kinds the body holds, after the passes and
// before the printer, which writes what is recorded and chooses nothing.

#include "ir/body.h"
#include "ir/inst.h"
#include "ir/module.h"

namespace vevez::ir {

// The conversion from a value of one type to another: every pair of scalar
// types gets the one that converts the value; equal LLVM types a bitcast.
CastOp cast_op(const IrType& from, const IrType& to);
std::string_view cast_op_name(CastOp op);

// The release of the value a Drop of `place` names.
Release choose_release(const Body& body, const Place& place);

// The type of the value a place holds as the LLVM text sees it: a local's
// own type, a field or element read through its address.
IrType held_type(const Body& body, const Place& place);

// Records the forms of every Cast and Drop of the body, or of every body.
void choose_forms(Body& body);
void choose_forms(Module& module);

}  // namespace vevez::ir
