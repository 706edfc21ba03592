/*
 * Builds the objects of imported modules by following the graph's build steps in order and
 * gathering objects, LLVM text and link items in one result. A link step is checked against its
 * dependency's rules, then either prepared or passed on as it is; a module step is tested for
 * errors, optimised, taken out of the graph, printed and compiled, through the object cache when
 * there is one. The first failure ends the walk, and the result's temporaries go with it. Unused
 * declarations are removed before compiling because the printed text is part of the cache key.
 */
#include "cli/imported_modules.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "cli/graph_reports.h"
#include "cli/link_inputs.h"
#include "cli/link_policy.h"
#include "cli/object_cache.h"
#include "ir/forms.h"
#include "ir/llvm/printer.h"
#include "support/check.h"
#include "support/file.h"

namespace vevez {
namespace {

// Imported modules' initialisers run before the program's (65535), and one
// of a module before its importers' (lower priorities run first): a module
// sits above everything it imports.
int imported_init_priority(uint32_t import_height) {
  // A module that imports nothing gets 64535 and one of height 3 gets 64538. The cap at 999 gives
  // at most 65534, which stays below the program's 65535; heights from 999 up share that value.
  return 64535 + static_cast<int>(std::min<uint32_t>(import_height, 999));
}

class Walk {
 public:
  Walk(const Toolchain& tools, build::ModuleGraph& graph, const ImportBuildOptions& options)
      : tools_(tools), graph_(graph), options_(options) {}

  Result<ModuleObjects, CompileError> run() {
    // Needed before the first link step, since visit_link asks folders_ whether the item is
    // allowed.
    folders_ = DependencyFolders::of_project(graph_.source(graph_.entry()).path.native());
    for (const build::BuildStep& step : graph_.build_steps()) {
      if (step.kind == build::BuildStep::Kind::Link) {
        if (auto linked = visit_link(step); !linked) return Err{std::move(linked).error()};
        continue;
      }
      if (auto built = build_module(step); !built) return Err{std::move(built).error()};
    }
    return std::move(result_);
  }

 private:
  Result<Unit, CompileError> visit_link(const build::BuildStep& step) {
    const std::string path = step.link->path.native();
    // A dependency's items answer to the rules of its manifest's [link].
    if (auto allowed = folders_.check_link_item(graph_.source(step.node).path, step.link->written, path); !allowed) {
      return Err{CompileError::message(allowed.error())};
    }
    // Set before the early return, so a C++ source is noted whether it is compiled here or left
    // for the final link.
    if (is_cpp_source(path)) result_.cpp = true;
    if (!options_.prepare_links) {
      result_.link_sources.push_back(path);
      return Unit{};
    }
    LinkSourceOptions link_options;
    link_options.level = options_.level;
    link_options.verbose = options_.verbose;
    link_options.sanitize = options_.sanitize;
    link_options.cache_dir = options_.cache_dir;
    auto prepared = prepare_link_input(tools_, path, link_options);
    if (!prepared) return Err{std::move(prepared).error()};
    // Preparing an input may yield no object, and then there is nothing to add to the link.
    if (!prepared->object) return Unit{};
    result_.objects.push_back(*prepared->object);
    // Only an object made for this build is registered for removal; a cached one or the user's own
    // file must survive it.
    if (prepared->temporary) result_.temporaries.add(*prepared->object);
    return Unit{};
  }

  // Prints the module the graph lowered and released, and compiles it.
  Result<Unit, CompileError> build_module(const build::BuildStep& step) {
    // Errors from the earlier stages stop the module before any pass works on its IR.
    if (std::optional<CompileError> error = imported_module_error(graph_, step)) return Err{std::move(*error)};
    graph_.optimize(step.node, options_.level);
    // Asked again because the state may have changed during optimisation: a fault recorded there
    // is reported as an error and does not reach the check below.
    if (std::optional<CompileError> error = imported_module_error(graph_, step)) return Err{std::move(*error)};
    // Moves the module out of the graph, so everything that needs it there, such as optimize, has
    // to come first.
    std::optional<ir::Module> module = graph_.take_module(step.node);
    VEVEZ_CHECK(module.has_value(), "an imported module without errors is lowered");
    // The forms the LLVM text needs, chosen now that no pass changes the IR.
    ir::choose_forms(*module);
    ir::llvm::PrintOptions print_options;
    print_options.target = options_.target;
    print_options.init_priority = imported_init_priority(module->import_height);
    // The trimmed text is what gets compiled, keyed in the cache and added to the result, so all
    // three agree.
    std::string text = drop_unused_declarations(ir::llvm::print_module(*module, print_options));
    auto object = compile_object(graph_.module_name(step.node), text);
    if (!object) return Err{std::move(object).error()};
    result_.text += '\n';
    result_.text += text;
    result_.objects.push_back(object->path);
    if (object->temporary) result_.temporaries.add(object->path);
    return Unit{};
  }
  Result<CachedObject, CompileError> compile_object(const std::string& name, const std::string& text) {
    // Writes the text to a temporary .ll file and runs the caller's compile step on it. The file
    // lasts only as long as this call, whether it succeeds or fails.
    auto compile = [&](const std::string& object) -> Result<Unit, CompileError> {
      auto made = file::create_temp_files("vesk_" + name + "_", {".ll"});
      if (!made) return Err{CompileError::from_io(made.error(), file::temp_dir())};
      TempFiles ll;
      ll.add(made->front());
      if (auto written = file::write(made->front(), text); !written) {
        return Err{CompileError::io(made->front() + ": " + written.error().message())};
      }
      return options_.compile(made->front(), object);
    };
    if (options_.cache_dir) {
      // The key covers both the options and the full text, so a change in either leads to another
      // object.
      std::string key = cache_key(import_cache_key_text(options_), text);
      return cached_object(*options_.cache_dir, name + "-ir-" + key, options_.verbose, compile);
    }
    auto made = file::create_temp_files("vesk_" + name + "_", {".o"});
    if (!made) return Err{CompileError::from_io(made.error(), file::temp_dir())};
    TempFiles guard;
    guard.add(made->front());
    if (auto compiled = compile(made->front()); !compiled) return Err{std::move(compiled).error()};
    // Until here a failed compile removes the object. Now the caller takes it over: the true below
    // marks it temporary, and build_module adds it to the result's temporaries.
    guard.release();
    return CachedObject{made->front(), true};
  }

  const Toolchain& tools_;
  build::ModuleGraph& graph_;
  const ImportBuildOptions& options_;
  ModuleObjects result_;
  DependencyFolders folders_;
};

bool symbol_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '-';
}

// The symbol after an '@' at `at`: a plain name, or a quoted one with its quotes.
std::string_view symbol_at(std::string_view text, size_t at) {
  size_t start = at + 1;
  if (start < text.size() && text[start] == '"') {
    size_t close = text.find('"', start + 1);
    // The quotes stay part of the symbol, so a quoted name in a declaration matches only the same
    // quoted spelling elsewhere. Without a closing quote, the rest of the text is taken.
    return close == std::string_view::npos ? text.substr(start) : text.substr(start, close + 1 - start);
  }
  size_t end = start;
  while (end < text.size() && symbol_char(text[end])) ++end;
  // For "@puts(ptr" this gives "puts", as the parenthesis is not a symbol character.
  return text.substr(start, end - start);
}

std::string debug_option(const std::optional<std::string>& value) {
  // An absent value gives None and "x" gives Some("x"), so the key tells the two cases apart.
  return value ? "Some(\"" + *value + "\")" : std::string("None");
}

}  // namespace

std::string drop_unused_declarations(std::string_view text) {
  // Works in two passes, since a symbol may be used after the line that declares it. The views
  // point into the text given, which must stay alive until the result is built.
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    // Each line keeps its newline, so joining the kept lines gives back the input exactly, apart
    // from the dropped ones.
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  std::unordered_set<std::string_view> named;
  for (std::string_view line : lines) {
    // Declarations do not count as uses, or each one would keep itself. A text with declarations
    // of @a and @b and a call to @a loses only the line of @b.
    if (line.starts_with("declare ")) continue;
    for (size_t at = line.find('@'); at != std::string_view::npos; at = line.find('@', at + 1)) {
      named.insert(symbol_at(line, at));
    }
  }
  std::string out;
  out.reserve(text.size());
  for (std::string_view line : lines) {
    if (line.starts_with("declare ")) {
      size_t at = line.find('@');
      // A declare line with no symbol in it cannot be judged and is kept.
      if (at != std::string_view::npos && !named.contains(symbol_at(line, at))) continue;
    }
    out += line;
  }
  return out;
}

std::string import_cache_key_text(const ImportBuildOptions& options) {
  // At level 2 without a target the text starts with "import|O2|None|". Anything else that changes
  // the object but not the LLVM text must be added here, or the cache would serve a stale object.
  return "import|O" + std::to_string(options.level) + "|" + debug_option(options.target) + "|" +
         debug_list(options.sanitize) + "|" + options.tool_identity;
}

Result<ModuleObjects, CompileError> build_imported_modules(const Toolchain& tools, build::ModuleGraph& graph,
                                                           const ImportBuildOptions& options) {
  VEVEZ_CHECK(static_cast<bool>(options.compile), "imported modules need a compile step");
  return Walk(tools, graph, options).run();
}

}  // namespace vevez
