#include "modules/source_graph.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "project/imports.h"
#include "support/file.h"
#include "support/parallel.h"

namespace vevez::modules {

namespace fs = std::filesystem;

std::string module_identity(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path.native() : canonical.native();
}

namespace {

// Canonical paths of the files one module imports. A file that is no link
// is its directory's canonical path and its name, and a module's imports
// mostly share a few directories: each directory is resolved once, and a
// file costs one status call instead of one per component of its path.
class CanonicalPaths {
 public:
  std::optional<fs::path> of(const fs::path& path) {
    const fs::path name = path.filename();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return std::nullopt;
    if (name.empty() || name == "." || name == ".." || fs::is_symlink(status)) return whole(path);
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    auto [at, fresh] = dirs_.try_emplace(dir.native());
    if (fresh) at->second = whole(dir);
    if (!at->second) return std::nullopt;
    return *at->second / name;
  }

 private:
  static std::optional<fs::path> whole(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return canonical;
  }
  std::unordered_map<std::string, std::optional<fs::path>> dirs_;
};

}  // namespace

fs::path module_dir(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

const std::string& SourceNode::text() const {
  static const std::string kNone;
  return parsed ? parsed->text : kNone;
}

class SourceGraph::Loader {
 public:
  Loader(SourceGraph& graph, const LoadOptions& options)
      : graph_(graph), options_(options), threads_(std::max<size_t>(options.threads, 1)) {}

  // The entry of load: read like any module.
  void start(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    create(path, ec ? path.native() : canonical.native(), !ec, 0);
    read_from(kEntry);
  }

  // The entry of load_program: the caller's tree. Without a path it has no
  // identity, and no import can name it.
  void adopt(const Program& program, const std::optional<fs::path>& path, const std::optional<fs::path>& dir) {
    SourceNode& node = graph_.nodes_.emplace_back();
    node.id = kEntry;
    if (path) {
      std::error_code ec;
      fs::path canonical = fs::canonical(*path, ec);
      node.path = *path;
      node.identity = ec ? path->native() : canonical.native();
      node.canonical = !ec;
      node.is_file = file::is_file(*path);
      graph_.by_identity_.emplace(node.identity, kEntry);
    }
    node.program = &program;
    levels_.push_back(0);
    entry_dir_ = dir;
    if (dir) node.dir = *dir;
  }

  // Breadth first, a level at a time: the items of the level's nodes are
  // resolved on every thread, the modules they name become nodes in item
  // order, and the new nodes are read and parsed on every thread.
  void walk() {
    for (size_t begin = 0; begin < graph_.nodes_.size();) {
      const size_t end = graph_.nodes_.size();
      std::vector<std::vector<Found>> found(end - begin);
      parallel_for(end - begin, threads_, [&](size_t i) { scan(static_cast<NodeId>(begin + i), found[i]); });
      for (size_t i = 0; i < found.size(); ++i) attach(static_cast<NodeId>(begin + i), found[i]);
      read_from(static_cast<NodeId>(end));
      begin = end;
    }
  }

 private:
  // One import or link item of a node, resolved.
  struct Found {
    Reference::Kind kind;
    ImportEdge edge;
    std::string identity;
    bool canonical = false;
    LinkItem link;
  };

  NodeId create(const fs::path& path, std::string identity, bool canonical, uint32_t level) {
    const NodeId id = static_cast<NodeId>(graph_.nodes_.size());
    graph_.by_identity_.emplace(identity, id);
    SourceNode& node = graph_.nodes_.emplace_back();
    node.id = id;
    node.path = path;
    node.identity = std::move(identity);
    node.canonical = canonical;
    node.dir = module_dir(path);
    levels_.push_back(level);
    return id;
  }

  // Reads the nodes from `first` on, every thread taking files (or, for one
  // file alone, pieces of it), and then tells of each in order.
  void read_from(NodeId first) {
    const size_t count = graph_.nodes_.size() - first;
    if (count == 1) {
      read(graph_.nodes_[first], threads_);
    } else {
      parallel_for(count, threads_, [&](size_t i) { read(graph_.nodes_[first + i], 1); });
    }
    if (!options_.on_read) return;
    for (size_t i = 0; i < count; ++i) options_.on_read(graph_.nodes_[first + i]);
  }

  void read(SourceNode& node, size_t threads) {
    node.is_file = file::is_file(node.path);
    Result<ParsedFile> parsed = options_.read ? options_.read(node.path) : parse_file(node.path, threads);
    if (!parsed) {
      node.read_error = std::move(parsed).error();
    } else {
      node.parsed = std::make_unique<ParsedFile>(std::move(parsed).value());
      node.program = &node.parsed->program;
    }
  }

  // The node's import and link items, resolved; nothing in the graph changes.
  void scan(NodeId id, std::vector<Found>& found) const {
    const SourceNode& node = graph_.nodes_[id];
    if (id == kEntry && !node.parsed && !entry_dir_) return;
    if (options_.depth && levels_[id] >= *options_.depth) return;
    if (!node.program) return;
    CanonicalPaths canonical_paths;
    for (const Item& item : node.program->items) {
      const ItemData* data = &item.data;
      bool exported = false;
      while (const ExportDecl* e = data->get_if<ExportDecl>()) {
        data = e->item.get();
        exported = true;
      }
      if (const ImportDecl* import = data->get_if<ImportDecl>()) {
        Found f{Reference::Kind::Import, {}, {}, false, {}};
        f.edge.specifier = import->form == ImportForm::Name ? import->name : import->path;
        f.edge.exported = exported;
        f.edge.refused = import_refused(f.edge.specifier);
        if (!f.edge.refused) {
          f.edge.resolved = resolve_import(f.edge.specifier, node.dir);
          std::optional<fs::path> canonical = canonical_paths.of(f.edge.resolved);
          f.identity = canonical ? canonical->native() : f.edge.resolved.native();
          f.canonical = canonical.has_value();
        }
        found.push_back(std::move(f));
      } else if (const LinkDecl* link = data->get_if<LinkDecl>()) {
        fs::path written(link->path);
        found.push_back(Found{
            Reference::Kind::Link, {}, {}, false, {written.is_absolute() ? written : node.dir / written, link->path}});
      }
    }
  }

  // The node's edges, each to the node its file already is or a new one.
  void attach(NodeId id, std::vector<Found>& found) {
    const uint32_t level = levels_[id];
    for (Found& f : found) {
      if (f.kind == Reference::Kind::Link) {
        SourceNode& node = graph_.nodes_[id];
        node.references.push_back({Reference::Kind::Link, static_cast<uint32_t>(node.links.size())});
        node.links.push_back(std::move(f.link));
        continue;
      }
      if (!f.edge.refused) {
        auto it = graph_.by_identity_.find(f.identity);
        f.edge.target = it != graph_.by_identity_.end()
                            ? it->second
                            : create(f.edge.resolved, std::move(f.identity), f.canonical, level + 1);
      }
      // Creating a node may grow the list: the reference is taken afterwards.
      SourceNode& node = graph_.nodes_[id];
      node.references.push_back({Reference::Kind::Import, static_cast<uint32_t>(node.imports.size())});
      node.imports.push_back(std::move(f.edge));
    }
  }

  SourceGraph& graph_;
  const LoadOptions& options_;
  const size_t threads_;
  std::vector<uint32_t> levels_;
  std::optional<fs::path> entry_dir_;
};

SourceGraph SourceGraph::load(const fs::path& entry, const LoadOptions& options) {
  SourceGraph graph;
  Loader loader(graph, options);
  loader.start(entry);
  loader.walk();
  return graph;
}

SourceGraph SourceGraph::load_program(const Program& entry, const std::optional<fs::path>& path,
                                      const std::optional<fs::path>& dir, const LoadOptions& options) {
  SourceGraph graph;
  Loader loader(graph, options);
  loader.adopt(entry, path, dir);
  loader.walk();
  return graph;
}

std::optional<NodeId> SourceGraph::find(const std::string& identity) const {
  auto it = by_identity_.find(identity);
  if (it == by_identity_.end()) return std::nullopt;
  return it->second;
}

void SourceGraph::release_tree(NodeId id) {
  SourceNode& node = nodes_[id];
  if (!node.parsed) return;
  node.parsed->program = Program{};
  node.program = nullptr;
}

std::vector<Program> SourceGraph::take_trees() {
  std::vector<Program> trees;
  for (SourceNode& node : nodes_) {
    if (!node.parsed || !node.program) continue;
    trees.push_back(std::move(node.parsed->program));
    node.program = nullptr;
  }
  return trees;
}

}  // namespace vevez::modules
