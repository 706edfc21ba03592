// Turns the complete programs of a Markdown guide into end-to-end cases, so
// that an example that stops compiling or prints something else fails the
// suite like any other case.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace vevez::e2e {

// Reads `guide` and writes into the empty folder `area`, for every ```vesk
// block that holds `fun main(`, the case `l<line>` (its source, a `run`
// directive and the expected output of the ```output block that must follow
// it: ```output exit=N for a status, then an optional ```stderr block).
// A ```vesk block whose first line is `// file: NAME.vesk` is a module the
// programs import, written under that name. Returns the number of programs,
// or the first problem as "<guide>:<line>: <what>".
std::variant<size_t, std::string> write_guide_cases(const std::filesystem::path& guide,
                                                    const std::filesystem::path& area);

}  // namespace vevez::e2e
