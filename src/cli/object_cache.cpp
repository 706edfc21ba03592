#include "cli/object_cache.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/build_files.h"
#include "support/file.h"
#include "support/sha256.h"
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

void say_cached(bool verbose, const std::string& path) {
  if (verbose) std::fprintf(stderr, "[vevez] cached: %s\n", path.c_str());
}

std::string digest_path(const std::string& object) { return object + ".sha256"; }

// Whether the entry is whole: its bytes hash to the digest recorded beside it.
// Entries are read where they are, never through a link.
bool entry_is_sound(const std::string& object) {
  auto recorded = file::read_no_follow(digest_path(object));
  if (!recorded) return false;
  auto bytes = file::read_no_follow(object);
  if (!bytes || bytes->empty()) return false;
  return *recorded == sha256_hex(*bytes) + "\n";
}

// The bytes of every listed file, each with its name, so a change to any of
// them, or a file appearing or going, changes the key.
std::string dependency_content(const std::vector<std::string>& paths) {
  std::string content;
  for (const std::string& path : paths) {
    content += path;
    content += '\0';
    if (auto bytes = file::read(path)) {
      content += std::to_string(bytes->size());
      content += ':';
      content += *bytes;
    } else {
      content += '?';
    }
    content += '\0';
  }
  return content;
}

// Makes room for a new entry at `path`: anything there that is not a regular
// file (a link, a directory, a fifo, a device) goes, so the entry is written
// in its place instead of through it, or never at all.
std::error_code clear_entry(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  std::error_code ec;
  if (S_ISDIR(st.st_mode)) {
    fs::remove_all(path, ec);  // links inside are removed, never followed
  } else {
    fs::remove(path, ec);
  }
  return ec;
}

// Renames a staged file onto its entry once the entry's place is clear.
Result<Unit, std::error_code> commit_entry(StagedOutput& staged) {
  if (std::error_code ec = clear_entry(staged.target())) return Err{ec};
  return staged.commit();
}

// A small entry file (a digest, a list of dependencies), renamed into place
// like the objects.
Result<Unit, std::error_code> write_entry(const std::string& path, std::string_view text) {
  if (std::error_code ec = clear_entry(path)) return Err{ec};
  return file::replace_unfollowed(path, text);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    if (end > 0) lines.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  return lines;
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

std::string cache_key(std::string_view key_text, std::string_view content) {
  Sha256 hasher;
  hasher.update(std::to_string(key_text.size()));
  hasher.update(":");
  hasher.update(key_text);
  hasher.update(content);
  return to_hex(hasher.finish());
}

std::string tool_identity(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) real = path;
  struct stat st;
  if (::stat(real.c_str(), &st) != 0) return real.string();
  return real.string() + "@" + std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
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

Result<CachedObject, CompileError> cached_object(const std::string& cache_dir, const std::string& name, bool verbose,
                                                 const CompileStep& compile) {
  const std::string cached = (fs::path(cache_dir) / (name + ".o")).string();
  if (entry_is_sound(cached)) {
    say_cached(verbose, cached);
    return CachedObject{cached, false};
  }
  auto staged = StagedOutput::reserve(cached, 0666);
  if (!staged) return Err{CompileError::io("cannot write " + cached + ": " + staged.error().message())};
  auto compiled = compile(staged->path());
  if (!compiled) return Err{std::move(compiled).error()};
  auto bytes = file::read(staged->path());
  if (!bytes) return Err{CompileError::io("cannot read " + staged->path() + ": " + bytes.error().message())};
  // The object goes into place first: a reader that finds it before its
  // digest takes it for damaged and builds it again, never links half of it.
  auto moved = commit_entry(*staged);
  if (!moved) return Err{CompileError::io("cannot write " + cached + ": " + moved.error().message())};
  if (auto recorded = write_entry(digest_path(cached), sha256_hex(*bytes) + "\n"); !recorded) {
    return Err{CompileError::io("cannot write " + digest_path(cached) + ": " + recorded.error().message())};
  }
  return CachedObject{cached, false};
}

Result<CachedObject, CompileError> cached_compile(const std::string& source, std::string_view key_text,
                                                  const std::optional<std::string>& cache_dir, bool verbose,
                                                  const CCompileStep& compile) {
  std::string stem = stem_of(source);
  if (!cache_dir) {
    auto made = file::create_temp_files("__link_" + stem + "_", {".o"});
    if (!made) return Err{CompileError::from_io(made.error(), file::temp_dir())};
    TempFiles guard;
    guard.add(made->front());
    auto compiled = compile(made->front(), std::nullopt);
    if (!compiled) return Err{std::move(compiled).error()};
    guard.release();  // kept: the caller removes it after the link
    return CachedObject{made->front(), true};
  }
  auto text = file::read(source);
  if (!text) return Err{CompileError::io(source + ": " + text.error().message())};
  // The source's place goes into the key with its bytes: the same bytes in
  // another folder include that folder's headers, which the list recorded for
  // this one does not name.
  std::error_code place_ec;
  fs::path place = fs::absolute(source, place_ec);
  const std::string where = place_ec ? source : place.lexically_normal().string();
  const std::string source_key = cache_key(key_text, where + '\0' + *text);
  const std::string deps_file = (fs::path(*cache_dir) / (stem + "-" + source_key + ".deps")).string();
  auto object_name = [&](const std::vector<std::string>& deps) {
    return stem + "-" + cache_key(key_text, source_key + '\0' + dependency_content(deps));
  };

  // What the last compile of these bytes read, when known, names the entry.
  if (auto listed = file::read_no_follow(deps_file)) {
    std::vector<std::string> deps = split_lines(*listed);
    const std::string cached = (fs::path(*cache_dir) / (object_name(deps) + ".o")).string();
    if (entry_is_sound(cached)) {
      say_cached(verbose, cached);
      return CachedObject{cached, false};
    }
  }

  // A miss: compile once into a staged object with its dependency list, then
  // file it under the key those dependencies give.
  auto made = file::create_temp_files("vesk_" + stem + "_", {".o", ".d"});
  if (!made) return Err{CompileError::from_io(made.error(), file::temp_dir())};
  TempFiles scratch;
  for (const std::string& path : *made) scratch.add(path);
  const std::string& object = (*made)[0];
  const std::string& depfile = (*made)[1];
  auto compiled = compile(object, depfile);
  if (!compiled) return Err{std::move(compiled).error()};
  auto listed = file::read(depfile);
  if (!listed) return Err{CompileError::io("cannot read " + depfile + ": " + listed.error().message())};
  std::vector<std::string> deps;
  bool listable = true;
  for (const std::string& dep : parse_depfile(*listed)) {
    std::error_code ec;
    fs::path absolute = fs::absolute(dep, ec);
    std::string path = ec ? dep : absolute.lexically_normal().string();
    if (path.find('\n') != std::string::npos) listable = false;
    deps.push_back(std::move(path));
  }
  auto bytes = file::read(object);
  if (!bytes) return Err{CompileError::io("cannot read " + object + ": " + bytes.error().message())};
  auto entry =
      cached_object(*cache_dir, object_name(deps), false, [&](const std::string& out) -> Result<Unit, CompileError> {
        if (auto written = file::write(out, *bytes); !written) {
          return Err{CompileError::io("cannot write " + out + ": " + written.error().message())};
        }
        return Unit{};
      });
  if (!entry) return entry;
  // A list that cannot be written one path a line is left out: the source is
  // then compiled every time, never matched to the wrong object.
  if (listable) {
    std::string lines;
    for (const std::string& dep : deps) lines += dep + "\n";
    if (auto written = write_entry(deps_file, lines); !written) {
      return Err{CompileError::io("cannot write " + deps_file + ": " + written.error().message())};
    }
  }
  return entry;
}

std::vector<std::string> parse_depfile(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool after_colon = false;
  auto end_word = [&] {
    if (!in_word) return;
    // The targets end with the word that ends in a colon ("x.o:" or a lone ":").
    if (!after_colon && !word.empty() && word.back() == ':') {
      after_colon = true;
    } else if (after_colon) {
      words.push_back(word);
    }
    word.clear();
    in_word = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() &&
        (text[i + 1] == '\n' || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n'))) {
      end_word();
      i += text[i + 1] == '\r' ? 2 : 1;
      continue;
    }
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '#')) {
      word += text[++i];
      in_word = true;
      continue;
    }
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '$') {
      word += '$';
      ++i;
      in_word = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      end_word();
      continue;
    }
    if (c == '\n') {
      end_word();
      // Another rule begins (the -MP form gives every header one of its own).
      after_colon = false;
      continue;
    }
    word += c;
    in_word = true;
  }
  end_word();
  return words;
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
