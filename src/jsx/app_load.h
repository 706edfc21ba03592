#pragma once
// The module loader of an app: each `.vjsx` file parsed once, its page
// metadata merged, its `.vjsx` imports followed, its other imports kept for
// the generated program (relative paths rewritten for the directory it is
// written to) and the structs of its `.vesk` imports read.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/module.h"
#include "support/result.h"

namespace vevez::jsx {

// The text of a file, or none when it cannot be read (the reason is not
// reported). Tests serve files from memory.
using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;

// How many `.vjsx` files deep imports may chain (each loads the next one
// inside it): far more than any app, and well inside the stack.
inline constexpr size_t kMaxImportDepth = 200;

struct AppLoad {
  PageMetadata metadata;  // merged so far; the file loaded last decides each field
  std::string out_dir;    // where the generated program goes
  // The absolute directory relative paths are taken from, for rewriting
  // kept imports; empty: the process's working directory.
  std::string work_dir;
  ReadFile read;
  std::set<std::string, std::less<>> loaded;                // normalised paths
  std::map<std::string, std::string, std::less<>> origins;  // component -> file
  std::vector<JsxComponent> components;
  std::vector<std::string> imports;  // each text once, first-seen order
  std::vector<std::string> code;
  std::map<std::string, NamePairs, std::less<>> struct_fields;
  size_t depth = 0;  // the `.vjsx` imports being loaded, one inside the other
};

// Loads one file; gives the name of its default component (after it took
// `default_name`) or none. The error is the whole message.
Result<std::optional<std::string>> load_module(AppLoad& load, const std::string& path, std::string_view source,
                                               const std::optional<std::string>& default_name);

// The path of `module` (normalised) from `out_dir`: "../" per component of
// the output directory past the shared ones, or "./", then the module's
// remaining components. Both are taken as absolute, normalised paths (a
// relative one joined to `work_dir`), so any spelling of the output
// directory gives a path that resolves.
std::string path_from_dir(std::string_view module, std::string_view out_dir, std::string_view work_dir);

}  // namespace vevez::jsx
