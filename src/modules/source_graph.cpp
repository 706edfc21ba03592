#include "modules/source_graph.h"

#include <system_error>
#include <utility>

#include "project/imports.h"
#include "support/file.h"

namespace vevez::modules {

namespace fs = std::filesystem;

std::string module_identity(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path.native() : canonical.native();
}

fs::path module_dir(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

const std::string& SourceNode::text() const {
  static const std::string kNone;
  return parsed ? parsed->text : kNone;
}

class SourceGraph::Loader {
 public:
  Loader(SourceGraph& graph, const LoadOptions& options) : graph_(graph), options_(options) {}

  // Reads the file into the node it becomes, or finds the node it already is.
  NodeId reach(const fs::path& path, uint32_t level) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    std::string identity = ec ? path.native() : canonical.native();
    if (auto it = graph_.by_identity_.find(identity); it != graph_.by_identity_.end()) return it->second;
    const NodeId id = static_cast<NodeId>(graph_.nodes_.size());
    graph_.by_identity_.emplace(identity, id);
    SourceNode& node = graph_.nodes_.emplace_back();
    node.id = id;
    node.path = path;
    node.identity = std::move(identity);
    node.canonical = !ec;
    node.dir = module_dir(path);
    levels_.push_back(level);
    read(node);
    return id;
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

  // Every node's items, breadth first: their edges and the nodes they reach.
  void walk() {
    for (NodeId id = 0; id < graph_.nodes_.size(); ++id) {
      if (id == kEntry && !graph_.nodes_[id].parsed && !entry_dir_) continue;
      if (options_.depth && levels_[id] >= *options_.depth) continue;
      link_items(id);
    }
  }

 private:
  void read(SourceNode& node) {
    node.is_file = file::is_file(node.path);
    Result<ParsedFile> parsed = options_.read ? options_.read(node.path) : parse_file(node.path);
    if (!parsed) {
      node.read_error = std::move(parsed).error();
    } else {
      node.parsed = std::make_unique<ParsedFile>(std::move(parsed).value());
      node.program = &node.parsed->program;
    }
    if (options_.on_read) options_.on_read(node);
  }

  void link_items(NodeId id) {
    if (!graph_.nodes_[id].program) return;
    const Program& program = *graph_.nodes_[id].program;
    const fs::path dir = graph_.nodes_[id].dir;
    const uint32_t level = levels_[id];
    for (const Item& item : program.items) {
      const ItemData* data = &item.data;
      bool exported = false;
      while (const ExportDecl* e = data->get_if<ExportDecl>()) {
        data = e->item.get();
        exported = true;
      }
      if (const ImportDecl* import = data->get_if<ImportDecl>()) {
        ImportEdge edge;
        edge.specifier = import->form == ImportForm::Name ? import->name : import->path;
        edge.exported = exported;
        edge.refused = import_refused(edge.specifier);
        if (!edge.refused) {
          edge.resolved = resolve_import(edge.specifier, dir);
          // Reaching a node may grow the list: no reference into it is held.
          edge.target = reach(edge.resolved, level + 1);
        }
        SourceNode& node = graph_.nodes_[id];
        node.references.push_back({Reference::Kind::Import, static_cast<uint32_t>(node.imports.size())});
        node.imports.push_back(std::move(edge));
      } else if (const LinkDecl* link = data->get_if<LinkDecl>()) {
        fs::path written(link->path);
        SourceNode& node = graph_.nodes_[id];
        node.references.push_back({Reference::Kind::Link, static_cast<uint32_t>(node.links.size())});
        node.links.push_back(LinkItem{written.is_absolute() ? written : dir / written, link->path});
      }
    }
  }

  SourceGraph& graph_;
  const LoadOptions& options_;
  std::vector<uint32_t> levels_;
  std::optional<fs::path> entry_dir_;
};

SourceGraph SourceGraph::load(const fs::path& entry, const LoadOptions& options) {
  SourceGraph graph;
  Loader loader(graph, options);
  loader.reach(entry, 0);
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
