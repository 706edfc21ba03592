// libFuzzer entry: the front end on arbitrary bytes must never crash, hang or
// trip a sanitizer, or overflow the stack it runs on here, a bounded one
// (the driver's own is larger still).
//
// One input is a small project: up to four files separated by the line
// "@@@", written into a temporary tree before each run:
//   main.vesk             the program checked, importing what it likes
//   m.vesk                beside it (`import "m"`)
//   vesk.toml             the manifest of the tree (read for `pkg:` imports)
//   deps/p/src/lib.vesk   a package (`import "pkg:p"`)
// An input without the separator is the program alone. The program is lexed,
// parsed and checked as the driver does it, imports resolved from the tree,
// and every diagnostic is rendered as the driver would print it.
//
// The program itself is checked from memory; its file only has to exist, as
// the identity an import of it is refused by. The other files are written only
// when an input changes them, so most runs touch no file at all.
#include <pthread.h>
#include <stdlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/diag.h"
#include "lexer/lexer.h"
#include "parser/front_end.h"
#include "parser/parser.h"
#include "project/manifest.h"
#include "semantic/checker.h"
#include "support/file.h"
#include "support/utf8.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "\n@@@\n";
constexpr const char* kFiles[] = {"main.vesk", "m.vesk", "vesk.toml", "deps/p/src/lib.vesk"};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);
// Ample for the deepest trees the parser accepts, in this build too (whose
// frames are the sanitizer's); a recursion the parser's bounds do not hold
// overflows it all the same.
constexpr size_t kStack = size_t{64} << 20;

std::vector<std::string_view> split_files(std::string_view text) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < kFileCount) {
    size_t at = text.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(text);
  parts.resize(kFileCount);
  return parts;
}

fs::path make_tree() {
  std::string pattern = (fs::temp_directory_path() / "vevez-fuzz-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  std::error_code ec;
  fs::create_directories(fs::path(pattern) / "deps/p/src", ec);
  for (const char* name : kFiles) (void)vevez::file::write((fs::path(pattern) / name).native(), "");
  return fs::path(pattern);
}

const fs::path& tree_root();

void remove_tree() {
  std::error_code ec;
  fs::remove_all(tree_root(), ec);
}

// The tree lives as long as the process; each run rewrites its files. It is
// removed at exit, before the path itself is destroyed (registered after it).
const fs::path& tree_root() {
  static const fs::path root = make_tree();
  static const bool removed_at_exit = std::atexit(remove_tree) == 0;
  (void)removed_at_exit;
  return root;
}

struct Sink {
  size_t bytes = 0;
  vevez::DiagnosticSink fn() {
    return [this](std::string text) { bytes += text.size(); };
  }
};

// A source that is not UTF-8 is refused before the lexer in the driver, so
// those bytes only go through the stages, with nothing rendered.
void check_tree(const std::vector<std::string_view>& files, std::vector<std::string>& written) {
  const fs::path& root = tree_root();
  for (size_t i = 1; i < kFileCount; ++i) {
    if (files[i] == written[i]) continue;
    (void)vevez::file::write((root / kFiles[i]).native(), files[i]);
    written[i] = files[i];
  }

  // The manifest as `pkg:` resolution reads it, and its errors as texts.
  if (auto manifest = vevez::parse_manifest(files[2]); !manifest) (void)manifest.error().size();

  std::string source(files[0]);
  if (!vevez::utf8::is_valid(source)) {
    vevez::LexOutput out = vevez::lex(source);
    for (const auto& t : out.tokens) (void)t.kind.debug_text();
    for (const auto& e : out.errors) (void)e.format_with_code();
    vevez::Program program = vevez::Parser(std::move(out.tokens)).parse_program();
    for (const auto& e : program.errors) (void)e.format_with_code();
    (void)vevez::check_program(program, vevez::CheckOptions{});
    return;
  }

  const fs::path main_path = root / kFiles[0];
  const std::string file_name = main_path.native();
  Sink sink;
  vevez::ParsedFile parsed = vevez::parse_text(std::move(source));
  vevez::render_lex_errors(parsed.lex_errors, file_name, parsed.text, sink.fn());
  vevez::render_parse_errors(parsed.parse_errors, file_name, parsed.text, sink.fn());
  // The tree must survive a deep copy, as the checker's generic instances do.
  for (const vevez::Item& item : parsed.program.items) {
    if (const auto* f = item.get_if<vevez::FunDecl>()) (void)vevez::clone(f->body);
  }
  vevez::CheckOptions options;
  options.import_dir = root;
  options.source_path = main_path;
  vevez::CheckResult checked = vevez::check_program(parsed.program, options);
  vevez::render_semantic_errors(checked.errors, file_name, parsed.text, sink.fn());
  vevez::render_warnings(checked.warnings, file_name, parsed.text, sink.fn());
}

// One worker thread with the large stack runs every input: a thread per
// input would pay for its stack (and the sanitizer's shadow of it) each time.
class Worker {
 public:
  Worker() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kStack) != 0 ||
        pthread_create(&thread_, &attr, loop, this) != 0) {
      std::perror("pthread_create");
      std::abort();
    }
    pthread_attr_destroy(&attr);
  }

  void run(std::vector<std::string_view> files) {
    std::unique_lock lock(mutex_);
    files_ = std::move(files);
    pending_ = true;
    wake_.notify_all();
    wake_.wait(lock, [this] { return !pending_; });
  }

 private:
  static void* loop(void* self) {
    auto* w = static_cast<Worker*>(self);
    std::unique_lock lock(w->mutex_);
    for (;;) {
      w->wake_.wait(lock, [w] { return w->pending_; });
      check_tree(w->files_, w->written_);
      w->pending_ = false;
      w->wake_.notify_all();
    }
  }

  pthread_t thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string_view> files_;
  // What the tree's files hold now: all empty when it is made.
  std::vector<std::string> written_ = std::vector<std::string>(kFileCount);
  bool pending_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Worker* worker = new Worker;  // lives as long as the process
  worker->run(split_files(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
