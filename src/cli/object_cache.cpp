#include "cli/object_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/build_files.h"
#include "support/file.h"
#include "support/utf8.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

std::string stem_of(const std::string& path) { return fs::path(path).stem().string(); }

// The name of a `#include "name"` line, or nothing.
std::optional<std::string_view> quoted_include(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  line.remove_prefix(start);
  constexpr std::string_view kPrefix = "#include \"";
  if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  line.remove_prefix(kPrefix.size());
  size_t end = line.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  return line.substr(0, end);
}

}  // namespace

std::optional<std::string> object_cache_dir() {
  if (env_text("VESK_NO_OBJ_CACHE")) return std::nullopt;
  fs::path dir;
  if (auto xdg = env_text("XDG_CACHE_HOME"); xdg && !xdg->empty()) {
    dir = fs::path(*xdg) / "vesk" / "obj";
  } else if (auto home = env_text("HOME"); home && !home->empty()) {
    dir = fs::path(*home) / ".cache" / "vesk" / "obj";
  } else {
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
  return dir.string();
}

uint64_t fnv1a64(std::string_view bytes, uint64_t hash) {
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string hex16(uint64_t value) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
  return buf;
}

std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

Result<std::string, std::string> c_source_content(const std::string& source) {
  auto text = file::read(source);
  if (!text) return Err{source + ": " + text.error().message()};
  std::string content = *text;
  if (!utf8::is_valid(*text)) return content;
  fs::path dir = fs::path(source).parent_path();
  if (dir.empty()) dir = ".";
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    auto name = quoted_include(line);
    if (!name) continue;
    if (auto header = file::read((dir / std::string(*name)).string())) content += *header;
  }
  return content;
}

Result<CachedObject, CompileError> cached_compile(const std::string& source, std::string_view key_text,
                                                  const std::optional<std::string>& cache_dir, bool verbose,
                                                  const CompileStep& compile) {
  std::string stem = stem_of(source);
  if (!cache_dir) {
    auto made = file::create_temp_files("__link_" + stem + "_", {".o"});
    if (!made) return Err{CompileError::from_io(made.error())};
    TempFiles guard;
    guard.add(made->front());
    auto compiled = compile(made->front());
    if (!compiled) return Err{std::move(compiled).error()};
    guard.release();  // kept: the caller removes it after the link
    return CachedObject{made->front(), true};
  }
  auto content = c_source_content(source);
  if (!content) return Err{CompileError::io(content.error())};
  uint64_t key = fnv1a64(*content, fnv1a64(key_text));
  std::string base = (fs::path(*cache_dir) / (stem + "-" + hex16(key))).string();
  std::string cached = base + ".o";
  std::error_code ec;
  if (fs::exists(cached, ec)) {
    if (verbose) std::fprintf(stderr, "[vevez] cached: %s\n", cached.c_str());
    return CachedObject{cached, false};
  }
  auto staged = StagedOutput::reserve(cached, 0666);
  if (!staged) return Err{CompileError::io("cannot write " + cached + ": " + staged.error().message())};
  auto compiled = compile(staged->path());
  if (!compiled) return Err{std::move(compiled).error()};
  auto moved = staged->commit();
  if (!moved) return Err{CompileError::io("cannot write " + cached + ": " + moved.error().message())};
  return CachedObject{cached, false};
}

bool lies_under(const std::string& path, const std::string& dir) {
  auto parts = [](const std::string& text) {
    std::vector<std::string> out;
    for (const auto& part : fs::path(text).lexically_normal()) {
      if (!part.empty()) out.push_back(part.string());
    }
    return out;
  };
  std::vector<std::string> p = parts(path), d = parts(dir);
  if (d.empty() || p.size() < d.size()) return false;
  for (size_t i = 0; i < d.size(); ++i) {
    if (p[i] != d[i]) return false;
  }
  return true;
}

}  // namespace vevez
