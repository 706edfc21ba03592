#pragma once
// The one text form of every IR value, as written to an IR dump file: one line
// per body header, instruction and terminator, no line breaks inside a value.
//
//   fn add params=[LocalId(0), LocalId(1)]
//     BinOp { dest: Local(LocalId(2)), op: Add, lhs: Use(Local(LocalId(0))), rhs: Use(Local(LocalId(1))) }
//     -> Return(Some(Use(Local(LocalId(2)))))

#include <cstdint>
#include <string>
#include <string_view>

#include "ir/body.h"
#include "ir/ids.h"
#include "ir/inst.h"
#include "ir/ir_type.h"
#include "ir/module.h"
#include "ir/value.h"

namespace vevez::ir {

// How much a dump shows. Plain is the IR dump file's form. Detailed adds the
// lines that make it a module again when read back (ir/dump_reader.h): the
// struct layouts first, then under each "fn" line the body's own fields and
// its locals, and a line naming each block before its instructions:
//
//   Struct { name: "P", fields: [("x", I32)] }
//   fn main params=[]
//     Body { ret: Void, is_async: false, exported: false, linkonce: false, ... }
//     Local { id: LocalId(0), ty: I32, name: Some("x"), is_var: 1, drop_kind: None }
//     Block { label: "entry_0" }
//     StackAlloc { dest: Local(LocalId(0)), ty: I32 }
//     -> Return(None)
enum class DumpDetail : uint8_t { Plain, Detailed };

std::string dump_module(const Module& module, DumpDetail detail = DumpDetail::Plain);
// The lines of one body: its "fn" line, then every block's instructions and terminator.
std::string dump_body(const Body& body, DumpDetail detail = DumpDetail::Plain);

std::string dump(const Inst& inst);
std::string dump(const Terminator& terminator);
std::string dump(const Operand& operand);
std::string dump(const Place& place);
std::string dump(const Const& value);
std::string dump(const IrType& type);
std::string dump(LocalId id);
std::string dump(BlockId id);
std::string dump(IrBinOp op);
std::string dump(IrUnOp op);

// The variant names, which are also their dump names.
std::string_view binop_name(IrBinOp op);
std::string_view unop_name(IrUnOp op);
std::string_view inst_kind_name(InstKind kind);
std::string_view terminator_kind_name(TerminatorKind kind);
std::string_view const_kind_name(ConstKind kind);
std::string_view ir_type_kind_name(IrTypeKind kind);
std::string_view place_kind_name(PlaceKind kind);

// Decimal, with a leading minus sign when negative; the most negative value included.
std::string int128_to_string(Int128 value);
// The shortest decimal that reads back to the same double, at least one
// fractional digit, exponent form from 1e16 up and below 1e-4: 1.0, 1e16, 2.5e-7.
// Special values: NaN, inf, -inf, -0.0.
std::string float_to_string(double value);
// Text in double quotes with \" \\ \t \r \n \0 escapes, other non-printable
// characters as \u{hex}; a byte that is not part of valid UTF-8 as \x{hex}.
std::string quote_text(std::string_view text);
// A code point in single quotes, escaped like text but with \' instead of \".
std::string quote_char(uint32_t code_point);

}  // namespace vevez::ir
