#pragma once
// The emitter's shared state: one context per generated program, into whose
// sections and sets every writer appends, and one scope per component,
// through which writers rename embedded code and decide what is state.
// Writers append whole lines indented four spaces per depth and return the
// first error, which ends the whole program.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jsx/module.h"
#include "jsx/rewrite.h"
#include "support/result.h"

namespace vevez::jsx {

// A writer's failure: the message and the markup line it belongs to (0 when
// none is known).
struct EmitError {
  std::string message;
  size_t line = 0;
  friend bool operator==(const EmitError&, const EmitError&) = default;
};
template <class T>
using EmitResult = Result<T, EmitError>;
using EmitStatus = EmitResult<Unit>;

inline Err<EmitError> emit_error(std::string message, size_t line = 0) {
  return Err<EmitError>{EmitError{std::move(message), line}};
}

using NamePairs = std::vector<std::pair<std::string, std::string>>;

struct ComponentEntry {
  std::string fun_name;
  std::vector<ComponentParam> params;
  friend bool operator==(const ComponentEntry&, const ComponentEntry&) = default;
};

// Some writers' texts name these fields differently; those names follow
// each field. The sets iterate in byte order (std::string compares as
// unsigned bytes), which the program's import line relies on.
struct EmitCtx {
  std::string module_decls;     // decls: hoisted state, bound widgets, regions and their watches
  std::string component_decls;  // component_code: the component functions
  NamePairs routes;             // (route, page component); empty for one page without a layout
  std::vector<std::string> warnings;
  std::vector<std::string> color_names;  // colors: the names of the app's custom colours
  NamePairs dev_state;                   // (emitted name, type) saved across a reload
  std::map<std::string, ComponentEntry> components;
  std::map<std::string, std::string, std::less<>> module_state;  // module_vars
  std::map<std::string, NamePairs, std::less<>> struct_fields;   // structs: name -> (field, type)
  std::set<std::string, std::less<>> ui_names;                   // the std:ui names the program calls
  uint64_t counter = 0;                                          // the last number handed out
  std::set<std::string, std::less<>> import_lines;               // imports
  std::set<std::string, std::less<>> runtime_helpers;            // helpers: only "image_src" means anything

  // The empty context of one program (what the texts call `EmitCtx::new`).
  static EmitCtx create() { return EmitCtx{}; }
};

struct StateEntry {
  std::string emitted;  // the module-level name
  std::string type;
  friend bool operator==(const StateEntry&, const StateEntry&) = default;
};

// Writers that change the scope (a loop item, a handler parameter, a region)
// work on a copy, so nothing they add reaches the enclosing scope.
struct ComponentScope {
  std::vector<std::string> controllers;  // versioned: emitted names with a "__v" counter
  std::string file;                      // named in marker lines; none are written when empty
  std::map<std::string, StateEntry, std::less<>> state;
  RenameScope rename;  // renames
  // locals: names that shadow state. The module-level variables of a page's
  // own code are state, not locals (one summary lists them here), so a
  // label that reads one is bound and watched.
  std::map<std::string, std::string, std::less<>> local_types;
  bool in_region = false;  // is_static: inside a rebuilt region
};

// "__" + prefix + the next value of the program's one counter (1 first).
std::string fresh_name(EmitCtx& ctx, std::string_view prefix);
// Records a std:ui name the generated code calls (note_ui_name); the
// program's own runtime names, which begin with "__", are never recorded.
void note_user_ident(EmitCtx& ctx, std::string_view name);

// The indentation of a line at depth d: four spaces per level.
std::string pad(size_t depth);

// The text as the inside of a generated string literal that reads back as
// exactly that text: backslashes doubled, double quotes escaped, line feeds
// and carriage returns as \n and \r, and a "$" that could start an
// interpolation (before "{", or last, where the next piece may begin with
// "{") written as the interpolation of the literal "$". Tabs and every other
// character stay as they are.
std::string escape_quotes(std::string_view text);

// Renames through the scope: a plain copy when both of its maps are empty.
std::string rename_through(const ComponentScope& scope, std::string_view text);

}  // namespace vevez::jsx
