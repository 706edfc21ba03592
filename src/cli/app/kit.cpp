/*
 * Small helpers the app commands share: reading arguments, splitting source-like text, forming
 * table names and handling project paths. They keep no state between calls, and those that can
 * fail hand back the system's message as error text. Paths are compared by their components
 * without asking the file system, while write_new_file and list_vesk_files do touch the disk.
 */
#include "cli/app/kit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "cli/color.h"
#include "project/manifest.h"
#include "support/file.h"
#include "support/unicode.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez::app {

// Outside a project the working directory itself serves as the root, so the only error is a
// working directory that cannot be read.
Result<fs::path> current_project_root() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return err(os_text(ec));
  return find_project_root(cwd).value_or(cwd);
}

// Finds the first argument that is neither a flag nor the value of one: "--count 5 users" gives
// "users".
std::optional<std::string> first_positional(const Args& args) {
  bool skip = false;
  for (const std::string& arg : args) {
    if (skip) {
      skip = false;
      continue;
    }
    // These flags take their value from the next argument. Another flag of that kind must be
    // listed here, or its value would be returned as the positional. The `--count=5` form needs no
    // skip, being one argument.
    if (arg == "--from" || arg == "--model" || arg == "--count") {
      skip = true;
      continue;
    }
    if (arg.empty() || arg[0] != '-') return arg;
  }
  return std::nullopt;
}

// Accepts "--from x" and "--from=x"; the first occurrence decides. A flag at the very end has no
// value and gives none, while "--from=" gives an empty text.
std::optional<std::string> flag_value(const Args& args, std::string_view flag) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == flag) {
      if (i + 1 == args.size()) return std::nullopt;
      return args[i + 1];
    }
    // The character after the flag must be "=", so a longer flag that merely starts the same is
    // not mistaken for it.
    if (arg.size() > flag.size() && arg.starts_with(flag) && arg[flag.size()] == '=') {
      return std::string(arg.substr(flag.size() + 1));
    }
  }
  return std::nullopt;
}

// Joins the letters of single-dash arguments: "-mc --force -s" gives "mcs".
std::string short_flags(const Args& args) {
  std::string letters;
  for (const std::string& arg : args) {
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') letters += arg.substr(1);
  }
  return letters;
}

bool list_contains(const Args& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Splits at commas outside brackets and double quotes, trimming each piece: `a, f(b, c), "x,y"`
// gives three pieces. An empty piece between two commas is kept, but an empty last one is dropped,
// so a trailing comma adds nothing.
std::vector<std::string> split_args(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  long depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      piece += c;
      if (c == '"') {
        in_string = false;
      } else if (c == '\\') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. With nothing after the backslash the loop stops and the text so far is still the
        // last piece.
        if (i + 1 == text.size()) break;
        piece += text[++i];
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        piece += c;
        break;
      case '(':
      case '[':
      case '{':
        ++depth;
        piece += c;
        break;
      case ')':
      case ']':
      case '}':
        --depth;
        piece += c;
        break;
      case ',':
        if (depth != 0) {
          piece += c;
        } else {
          pieces.emplace_back(trim_white_space(piece));
          piece.clear();
        }
        break;
      default: piece += c;
    }
  }
  std::string_view last = trim_white_space(piece);
  if (!last.empty()) pieces.emplace_back(last);
  return pieces;
}

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '_'; }

}  // namespace

// ASCII letters, digits and "_" only. sql_type_to_kind relies on this to keep quotes and
// interpolation marks out of the program it generates.
bool is_identifier(std::string_view text) {
  if (text.empty() || is_ascii_digit(text[0])) return false;
  return std::all_of(text.begin(), text.end(), is_word_char);
}

// Goes by the ending alone: "box" gives "boxes", "branch" gives "branches", "category" gives
// "categories" and "day" gives "days".
std::string plural_table(std::string_view word) {
  std::string w(word);
  if (w.empty()) return "s";
  if (w.ends_with('x') || w.ends_with('s')) return w + "es";
  if (w == "y") return "ies";
  if (w.ends_with("ch") || w.ends_with("sh")) return w + "es";
  if (w.ends_with('y') && !w.ends_with("ay") && !w.ends_with("ey") && !w.ends_with("oy")) {
    w.pop_back();
    return w + "ies";
  }
  return w + "s";
}

// Each upper-case letter is lowered and, unless it comes first, gets "_" before it; then the whole
// is made plural. "BlogPost" becomes "blog_post" and then "blog_posts"; a run of capitals is split
// letter by letter.
std::string table_name_for(std::string_view model) {
  std::string snake;
  for (size_t i = 0; i < model.size();) {
    const size_t start = i;
    const char32_t c = utf8::decode_next(model, i);
    // An ill-formed byte decodes as U+FFFD, which has no case: copied as is.
    if (!unicode::is_upper_case(c)) {
      snake.append(model.substr(start, i - start));
      continue;
    }
    if (start != 0) snake += '_';
    std::u32string lower;
    unicode::append_lower(lower, c);
    for (char32_t l : lower) utf8::append(snake, l);
  }
  return plural_table(snake);
}

// Removes the outer quotes only; escapes inside stay as written.
std::optional<std::string> unquote_literal(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::nullopt;
  return std::string(t.substr(1, t.size() - 2));
}

std::string os_text(const std::error_code& error) { return error.message(); }

Status make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return err(os_text(ec));
  return ok_status();
}

void print_out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed at once, since stdout is normally held back in a buffer when it is not a terminal.
  std::fflush(stdout);
}

// The "../../" makes the result fit an importing file two directories below the root; `file` must
// lie under `root`. With root /p, /p/app/models/user.vesk becomes "../../app/models/user".
std::string build_import_path(const fs::path& root, const fs::path& file) {
  std::string path = relative_to_root(file, root).replace_extension().string();
  std::replace(path.begin(), path.end(), '\\', '/');
  return "../../" + path;
}

fs::path relative_to_root(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r) {
    // A trailing separator of the root is an empty last component.
    if (r->empty() && std::next(r) == root.end()) break;
    // Whole components must match, so /srv/application is not under /srv/app. A path outside the
    // root comes back unchanged, as does the root itself.
    if (p == path.end() || *p != *r) return path;
    ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest.empty() ? path : rest;
}

void sort_paths(std::vector<fs::path>& paths) {
  // path::compare goes component by component, each compared like memcmp.
  std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
}

// Looks at this directory only, not below it. A directory that does not exist gives an empty list,
// not an error.
Result<std::vector<fs::path>> list_vesk_files(const fs::path& dir) {
  std::vector<fs::path> paths;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return paths;
  fs::directory_iterator it(dir, ec);
  if (ec) return err(os_text(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return err(os_text(ec));
    if (it->path().extension() == ".vesk") paths.push_back(it->path());
  }
  // Directory order is unspecified, so sorting gives callers the same order on each run.
  sort_paths(paths);
  return paths;
}

// A stem that is not valid UTF-8 gives an empty text, which callers must expect.
std::string stem_text(const fs::path& path) {
  std::string stem = path.stem().string();
  return utf8::is_valid(stem) ? stem : std::string();
}

Status write_new_file(const fs::path& path, std::string_view content, std::string_view label, const fs::path& root) {
  const std::string already = "already exists: " + path.string();
  struct stat st{};
  // lstat does not follow links, so a dangling symbolic link also counts as existing. Looking
  // before make_dirs means a refused write leaves no new directories behind.
  if (::lstat(path.c_str(), &st) == 0) return err(already);
  if (path.has_parent_path()) {
    if (auto made = make_dirs(path.parent_path()); !made) return made;
  }
  // The exclusive create also refuses whatever appeared since the look.
  if (auto written = file::create_new(path.string(), content, 0666); !written) {
    if (written.error() == std::errc::file_exists) return err(already);
    return err(os_text(written.error()));
  }
  print_out(paint_green(label) + " wrote " + relative_to_root(path, root).string() + "\n");
  return ok_status();
}

}  // namespace vevez::app
