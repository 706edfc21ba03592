// Fails when a diagnostic code that the checker raises (the error kinds of its
// code table, and the two unused-name warnings) appears in no expected standard
// error of the end-to-end cases: each one must have a case that shows it.
//
// Usage: checker_codes <cases folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "semantic/semantic_error.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: checker_codes <cases folder>\n");
    return 2;
  }

  using Tag = vevez::SemanticErrorKind::Tag;
  std::vector<std::string> wanted;
  for (int i = 0; i < vevez::SemanticErrorKind::kCount; ++i) {
    auto tag = static_cast<Tag>(i);
    // In the table, but no check raises it: missing returns are not analysed.
    if (tag == Tag::MissingReturn) continue;
    wanted.push_back("error[" + std::string(vevez::semantic_error_code(tag)) + "]");
  }
  wanted.push_back("warning[W0201]");
  wanted.push_back("warning[W0202]");

  std::string all;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(argv[1], ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".stderr") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    all += text.str();
    all += '\n';
  }
  if (ec) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[1], ec.message().c_str());
    return 2;
  }

  int missing = 0;
  for (const std::string& code : wanted) {
    if (all.find(code) != std::string::npos) continue;
    std::fprintf(stderr, "no end-to-end case shows %s\n", code.c_str());
    ++missing;
  }
  std::printf("%zu passed, %d failed\n", wanted.size() - missing, missing);
  return missing == 0 ? 0 : 1;
}
