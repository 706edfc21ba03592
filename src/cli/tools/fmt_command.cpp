#include "cli/tools/fmt_command.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "cli/color.h"
#include "cli/tools/format.h"
#include "support/file.h"
#include "support/utf8.h"

namespace vevez {
namespace {

void print(std::FILE* stream, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

// An I/O error always names its file; with several files a failed format
// does too. At most `limit` messages of one file are shown (0: all).
class Reporter {
 public:
  Reporter(bool several, uint32_t limit) : several_(several), limit_(limit) {}

  void io_error(const std::string& path, std::string_view text) const {
    print(stderr, error_label() + ": I/O error: " + path + ": " + std::string(text) + "\n");
  }

  void format_failed(const std::string& path, const std::vector<std::string>& messages) const {
    std::string text = error_label() + " fmt failed";
    if (several_) text += " for " + path;
    text += ":\n";
    size_t shown = limit_ == 0 ? messages.size() : std::min<size_t>(messages.size(), limit_);
    for (size_t i = 0; i < shown; ++i) text += "  " + messages[i] + "\n";
    if (shown < messages.size()) text += "  " + std::to_string(messages.size() - shown) + " more errors not shown\n";
    print(stderr, text);
  }

 private:
  bool several_;
  uint32_t limit_;
};

// Formats one file; false when it was reported as failed.
bool fmt_one(const std::string& path, bool write, bool verbose, const Reporter& report) {
  auto read = file::read(path);
  if (!read) {
    report.io_error(path, read.error().message());
    return false;
  }
  // Rewriting bytes that are not text would damage them.
  if (!utf8::is_valid(*read)) {
    report.io_error(path, "stream did not contain valid UTF-8");
    return false;
  }
  auto formatted = format_source(*read);
  if (!formatted) {
    report.format_failed(path, formatted.error());
    return false;
  }
  if (!write) {
    print(stdout, *formatted);
    return true;
  }
  // An unchanged file is not rewritten, so its time stamp says nothing happened.
  if (*formatted != *read) {
    // The file keeps its mode, owner and hard links.
    if (auto written = file::rewrite(path, *formatted); !written) {
      print(stderr, error_label() + ": failed to write " + path + ": " + written.error() + "\n");
      return false;
    }
  }
  if (verbose) print(stderr, paint_green("[vevez]") + " formatted " + path + "\n");
  return true;
}

}  // namespace

int fmt_files(const std::vector<std::string>& files, bool write, bool verbose, uint32_t error_limit) {
  const Reporter report(files.size() > 1, error_limit);
  bool all_ok = true;
  for (const auto& path : files) {
    if (!fmt_one(path, write, verbose, report)) all_ok = false;
  }
  std::fflush(stdout);
  return all_ok ? 0 : 1;
}

}  // namespace vevez
