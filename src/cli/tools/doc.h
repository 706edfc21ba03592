#pragma once
// `vevez doc`: one Markdown page per module for what it exports (functions,
// external functions, structs with their fields, enums) with their doc comments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/ast.h"
#include "support/result.h"

namespace vevez {

// The arguments after `doc`: "-o <dir>" (default docs/api) and source paths
// (default every std/*.vesk). Success carries the exit status (0).
Result<int> doc_command(const std::vector<std::string>& args);

// A type as the pages print it: the canonical spelling ("i32" prints "int").
std::string doc_type_text(const TypeExpr& type);
// "{mode}{type} {name}", the mode being "", "inout " or "sink ".
std::string doc_param_text(const Param& param);

// The page of one module, or nothing when it exports nothing the pages show.
std::optional<std::string> doc_page(std::string_view module_name, const Program& program);

// The file stem of a path, "module" when it has none or it is not UTF-8.
std::string doc_module_name(std::string_view path);

}  // namespace vevez
