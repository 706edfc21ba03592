#pragma once
// The files of a program: the entry file and every module it imports,
// directly or through one another, each read, lexed and parsed exactly once.
// A file is a node, known by one identity (its canonical path, or the path as
// resolved when there is none); an import item is an edge to the node its
// specifier resolves to. Later phases (the checker, the lowering, the build)
// read the trees from here instead of loading files of their own.
//
// Nodes are numbered in the order they are found: the entry is 0, then each
// node's imports in item order, breadth first. Every walk a phase makes over
// the graph follows the edges in item order, so its order is fixed by the
// sources alone.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "parser/ast.h"
#include "parser/front_end.h"
#include "support/result.h"

namespace vevez::modules {

using NodeId = uint32_t;

// The identity of a source file: its canonical absolute path, or the path
// unchanged when that cannot be formed (no such file). Two spellings of one
// file (a link, "a/../b") are one module.
std::string module_identity(const std::filesystem::path& path);

// The directory a file's imports and `link` items resolve against: its
// parent as written, "." for a bare file name.
std::filesystem::path module_dir(const std::filesystem::path& path);

// One import item of a program.
struct ImportEdge {
  // The module's specifier as written.
  std::string specifier;
  // The item is `export import ...`.
  bool exported = false;
  // The specifier names no module at all (see import_refused): nothing was
  // resolved or read, and target is empty.
  bool refused = false;
  // What resolve_import gave against the importer's directory.
  std::filesystem::path resolved;
  std::optional<NodeId> target;
};

// A `link` item: the file named, absolute or joined to the importer's directory.
struct LinkItem {
  std::filesystem::path path;  // resolved against the module's directory
  std::string written;         // as the item writes it
};

// An import or a `link` item, in the order of the program's items.
struct Reference {
  enum class Kind : uint8_t { Import, Link };
  Kind kind;
  uint32_t index;  // into imports or links
};

struct SourceNode {
  NodeId id = 0;
  // The path the file was first reached by (the entry's path as given).
  std::filesystem::path path;
  std::string identity;
  // Whether the identity is a canonical path: the file existed when it was looked up.
  bool canonical = false;
  // Whether a regular file (or a directory) is there, links followed.
  bool is_file = false;
  std::filesystem::path dir;
  // Set when the file could not be read (the system's text, or "stream did not
  // contain valid UTF-8"); the node then has no program and no edges.
  std::optional<std::string> read_error;
  // The text and the tree, with their errors; none with a read error and for
  // the caller's entry of load_program. The tree is there even when there
  // are errors: what parsed is still declared to importers.
  std::unique_ptr<ParsedFile> parsed;
  // The tree every phase reads: parsed's, or the caller's entry; null with a
  // read error and once released.
  const Program* program = nullptr;
  std::vector<ImportEdge> imports;
  std::vector<LinkItem> links;
  std::vector<Reference> references;

  bool readable() const { return !read_error.has_value(); }
  const std::string& text() const;
  bool has_front_end_errors() const { return parsed && (!parsed->lex_errors.empty() || !parsed->parse_errors.empty()); }
};

// Reads one source file. The default is parse_file; tests count calls.
using SourceReader = std::function<Result<ParsedFile>(const std::filesystem::path&)>;

struct LoadOptions {
  SourceReader read;
  // Told of each file the graph reads, once it is parsed (the entry's too).
  std::function<void(const SourceNode&)> on_read;
  // Follow imports this many levels from the entry; none for all. The
  // checker alone needs only the entry's own imports.
  std::optional<uint32_t> depth;
  // Files are resolved, read and parsed on up to this many threads; `read`
  // must then be safe to call from several at once. The graph is the same
  // whatever the number.
  size_t threads = 1;
};

class SourceGraph {
 public:
  // Reads the entry file and every module it reaches.
  static SourceGraph load(const std::filesystem::path& entry, const LoadOptions& options = {});
  // The same for an entry already parsed, which must outlive the graph. Its
  // imports resolve against `dir`; without one nothing is imported. `path`
  // gives the entry its identity, so that an import of it is no second module.
  static SourceGraph load_program(const Program& entry, const std::optional<std::filesystem::path>& path,
                                  const std::optional<std::filesystem::path>& dir, const LoadOptions& options = {});

  static constexpr NodeId kEntry = 0;
  size_t size() const { return nodes_.size(); }
  const SourceNode& node(NodeId id) const { return nodes_[id]; }
  const SourceNode& entry() const { return nodes_[kEntry]; }
  const std::vector<SourceNode>& nodes() const { return nodes_; }
  // The node of that identity, if the graph holds it.
  std::optional<NodeId> find(const std::string& identity) const;

  // Frees a node's tree once no phase reads it any more; its text (for
  // diagnostics), edges, links and errors stay. The entry of load_program is
  // the caller's and is left alone.
  void release_tree(NodeId id);
  // Hands the trees over (a driver that exits soon keeps them instead of
  // freeing them node by node); the nodes keep no tree afterwards.
  std::vector<Program> take_trees();

 private:
  SourceGraph() = default;
  class Loader;

  std::vector<SourceNode> nodes_;
  std::unordered_map<std::string, NodeId> by_identity_;
};

}  // namespace vevez::modules
