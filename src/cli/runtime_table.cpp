#include "cli/runtime_files.h"
#include "ir/runtime_fns.h"

namespace vevez {

// Which runtime file defines which functions, from the runtime table: a
// program links a file when it calls one of its names; the order is the order
// objects are linked in.
const std::vector<RuntimeFile>& runtime_files() {
  static const std::vector<RuntimeFile> table = [] {
    std::vector<RuntimeFile> files(ir::kRuntimeFileCount);
    for (size_t k = 0; k < files.size(); ++k) files[k].path = ir::runtime_file_path(static_cast<ir::RuntimeHome>(k));
    for (const ir::RuntimeFnInfo& f : ir::runtime_fns()) {
      if (ir::is_runtime_file(f.home)) files[static_cast<size_t>(f.home)].names.push_back(f.name);
    }
    for (const ir::RuntimeData& d : ir::runtime_data()) files[static_cast<size_t>(d.home)].names.push_back(d.name);
    return files;
  }();
  return table;
}

const std::vector<RuntimeDependency>& runtime_dependencies() {
  static const std::vector<RuntimeDependency> pairs = [] {
    std::vector<RuntimeDependency> out;
    for (const ir::RuntimeNeeds& n : ir::runtime_needs()) {
      out.push_back({ir::runtime_file_path(n.home), ir::runtime_file_path(n.other)});
    }
    return out;
  }();
  return pairs;
}

}  // namespace vevez
