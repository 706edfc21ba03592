/*
 * Splits a Markdown guide into fenced blocks, then walks them in order and writes each complete
 * program as a group of case files sharing one stem. A program takes the output block right after
 * it and an optional stderr block after that, so the walk moves past both. Modules are written
 * under their own names into the same folder as the cases. The first problem ends the work, and
 * files written before it stay in the folder.
 */
#include "guide_cases.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace vevez::e2e {
namespace {

struct Block {
  size_t line = 0;   // of the opening fence, counted from 1
  std::string info;  // the fence's words after ```
  std::string text;
};

struct Parsed {
  std::vector<Block> blocks;
  // When set, blocks holds just what was closed before the problem.
  std::optional<std::string> problem;
};

// Fenced blocks in order; only ``` fences at the start of a line count, as the
// guide writes them.
Parsed read_blocks(const std::string& path, std::istream& in) {
  Parsed p;
  std::optional<Block> open;
  size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!line.starts_with("```")) {
      if (open) open->text += line + "\n";
      continue;
    }
    if (open) {
      if (line != "```") {
        p.problem =
            path + ":" + std::to_string(n) + ": a fence inside the block opened at line " + std::to_string(open->line);
        return p;
      }
      p.blocks.push_back(std::move(*open));
      open.reset();
      continue;
    }
    // Keeps the whole info string, so "```output exit=3" gives "output exit=3".
    open = Block{n, line.substr(3), ""};
  }
  if (open) p.problem = path + ":" + std::to_string(open->line) + ": the block is never closed";
  return p;
}

bool write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::optional<std::string> module_name(const Block& b) {
  const std::string mark = "// file: ";
  if (!b.text.starts_with(mark)) return std::nullopt;
  // read_blocks ends each line of text with a newline, so find succeeds. For "// file: util.vesk"
  // the newline is at 18 and the mark is 9 long, which leaves the 9 characters of the name.
  std::string name = b.text.substr(mark.size(), b.text.find('\n') - mark.size());
  return name;
}

}  // namespace

std::variant<size_t, std::string> write_guide_cases(const fs::path& guide, const fs::path& area) {
  std::ifstream in(guide, std::ios::binary);
  const std::string path = guide.filename().string();
  if (!in) return path + ": cannot be read";
  Parsed parsed = read_blocks(path, in);
  if (parsed.problem) return *parsed.problem;
  const auto& blocks = parsed.blocks;
  auto where = [&](const Block& b) { return path + ":" + std::to_string(b.line) + ": "; };
  size_t programs = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    // Programs consume their own output and stderr blocks below, so one met here has no program
    // before it.
    if (b.info.starts_with("output") || b.info == "stderr") {
      return where(b) + "an ```" + b.info + " block that follows no program";
    }
    if (b.info != "vesk") continue;
    if (auto name = module_name(b)) {
      // Case stems are "l" plus a line number, so a module starting with 'l' could overwrite a
      // case's source.
      if (name->find('/') != std::string::npos || !name->ends_with(".vesk") || name->starts_with("l")) {
        return where(b) + "a module is named by a plain NAME.vesk not starting with 'l'";
      }
      if (!write(area / *name, b.text)) return where(b) + "cannot write " + *name;
      continue;
    }
    if (b.text.find("fun main(") == std::string::npos) continue;
    if (i + 1 >= blocks.size() || !blocks[i + 1].info.starts_with("output")) {
      return where(b) + "a complete program needs an ```output block after it";
    }
    const Block& out = blocks[++i];
    std::string status;
    if (out.info != "output") {
      if (!out.info.starts_with("output exit=")) return where(out) + "expected ```output or ```output exit=N";
      // The runner compares the status with a trailing newline, so "output exit=3" becomes "3\n".
      status = out.info.substr(std::string("output exit=").size()) + "\n";
    }
    std::string stem = "l" + std::to_string(b.line);
    bool ok = write(area / (stem + ".vesk"), b.text) &&
              write(area / (stem + ".cmd"), "args: run {file} -o {out}/prog\n") &&
              write(area / (stem + ".stdout"), out.text);
    if (!status.empty()) ok = ok && write(area / (stem + ".status"), status);
    if (i + 1 < blocks.size() && blocks[i + 1].info == "stderr") {
      ok = ok && write(area / (stem + ".stderr"), blocks[++i].text);
    }
    if (!ok) return where(b) + "cannot write the case " + stem;
    ++programs;
  }
  return programs;
}

}  // namespace vevez::e2e
