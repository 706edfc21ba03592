#pragma once
// Reads the IR dump text back (ir/dump.h writes it): a module, a body, or one
// instruction, terminator or type. What a plain dump leaves out comes back as
// the IR would hold it before anyone filled it in: a local the text names but
// does not declare is an unnamed Void temporary, a block is labelled by its
// id. The detailed dump declares its locals, block labels and struct layouts,
// so what the reader gives back is the module a pass can be run on.

#include <string>
#include <string_view>

#include "ir/inst.h"
#include "ir/ir_type.h"
#include "ir/module.h"
#include "support/result.h"

namespace vevez::ir {

// Errors name the line and column: "3:14: expected `,` in BinOp".
Result<Module> read_module(std::string_view text);
Result<Inst> read_inst(std::string_view text);
Result<Terminator> read_terminator(std::string_view text);
Result<IrType> read_type(std::string_view text);

}  // namespace vevez::ir
