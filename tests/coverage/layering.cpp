// Fails when a source file includes a header of a folder that its own folder
// may not use, by the table in src/layers.txt. The unit tests of a folder
// (tests/unit/<folder>, with "_" for "/": ir_lower tests ir/lower) follow that
// folder's rules, and may include the files of their own test folder by bare
// name.
//
// Usage: layering <src folder> <unit tests folder>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rule {
  bool any = false;
  std::vector<std::string> uses;
};
using Layers = std::map<std::string, Rule>;

std::optional<Layers> read_layers(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Layers layers;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) return std::nullopt;
    Rule rule;
    std::istringstream words(line.substr(colon + 1));
    for (std::string w; words >> w;) {
      if (w == "*") {
        rule.any = true;
      } else {
        rule.uses.push_back(w);
      }
    }
    layers[line.substr(0, colon)] = rule;
  }
  return layers;
}

// The longest listed folder that holds `relative` (a path under src/), if any.
std::optional<std::string> folder_of(const Layers& layers, const std::string& relative) {
  std::optional<std::string> best;
  for (const auto& [folder, rule] : layers) {
    if (relative.starts_with(folder + "/") && (!best || folder.size() > best->size())) best = folder;
  }
  return best;
}

bool may_use(const Layers& layers, const std::string& from, const std::string& to) {
  if (from == to) return true;
  const Rule& rule = layers.at(from);
  return rule.any || std::find(rule.uses.begin(), rule.uses.end(), to) != rule.uses.end();
}

// The quoted includes of a file, with their line numbers.
std::vector<std::pair<int, std::string>> quoted_includes(const fs::path& path) {
  std::vector<std::pair<int, std::string>> out;
  std::ifstream in(path);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 8, "#include") != 0) continue;
    size_t open = line.find('"', i);
    if (open == std::string::npos) continue;
    size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    out.emplace_back(number, line.substr(open + 1, close - open - 1));
  }
  return out;
}

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".def" || ext == ".inc";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: layering <src folder> <unit tests folder>\n");
    return 2;
  }
  const fs::path src = argv[1], unit = argv[2];
  std::optional<Layers> layers = read_layers(src / "layers.txt");
  if (!layers) {
    std::fprintf(stderr, "cannot read %s\n", (src / "layers.txt").c_str());
    return 2;
  }

  int faults = 0, files = 0;
  auto report = [&](const fs::path& file, int line, const std::string& text) {
    std::printf("%s:%d: %s\n", file.c_str(), line, text.c_str());
    ++faults;
  };
  // `relative` places the file in a folder: its path under src/, or for a
  // unit test the path its folder's sources have.
  auto check_file = [&](const fs::path& file, const std::string& relative, bool is_test) {
    std::optional<std::string> from = folder_of(*layers, relative);
    if (!from) {
      if (relative.find('/') != std::string::npos) report(file, 0, "its folder is not listed in src/layers.txt");
      return;
    }
    ++files;
    for (const auto& [line, header] : quoted_includes(file)) {
      if (header.find('/') == std::string::npos) {
        // A bare name is a file of the same folder (a test's own helpers).
        if (!is_test && !fs::exists(file.parent_path() / header)) report(file, line, "\"" + header + "\" is not here");
        continue;
      }
      std::optional<std::string> to = folder_of(*layers, header);
      if (!to) {
        report(file, line, "\"" + header + "\" is in no folder of src/layers.txt");
      } else if (!may_use(*layers, *from, *to)) {
        report(file, line, *from + " may not use " + *to + " (\"" + header + "\"); see src/layers.txt");
      }
    }
  };

  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || !is_source(entry.path())) continue;
    check_file(entry.path(), fs::relative(entry.path(), src).generic_string(), false);
  }
  for (const auto& entry : fs::recursive_directory_iterator(unit)) {
    if (!entry.is_regular_file() || !is_source(entry.path())) continue;
    std::string relative = fs::relative(entry.path(), unit).generic_string();
    const size_t first = relative.find('/');
    std::replace(relative.begin(), relative.begin() + static_cast<std::ptrdiff_t>(std::min(first, relative.size())),
                 '_', '/');
    check_file(entry.path(), relative, true);
  }
  if (files == 0) {
    std::fprintf(stderr, "no source files found under %s\n", src.c_str());
    return 2;
  }
  std::printf("%d files checked, %d includes out of their layer\n", files, faults);
  return faults == 0 ? 0 : 1;
}
