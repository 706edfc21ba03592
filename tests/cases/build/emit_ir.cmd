args: emit-ir {file}
file: emit_ir.ll
