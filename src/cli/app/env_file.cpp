/*
 * Looks up settings in the process environment and .env, and creates, checks and stores the
 * application key. Lookups go to the environment first and fall back to the file. key_generate
 * draws a key with generate_app_key, lets with_app_key work out the whole new text in memory, and
 * only then writes the file. check_app_key tests the form that generate_app_key produces, so the
 * prefix and the length must agree between them.
 */
#include "cli/app/env_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "project/manifest.h"
#include "support/base64.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez::app {

namespace {

constexpr std::string_view kKeyPrefix = "base64:";
constexpr std::string_view kMissingKey =
    "APP_KEY is missing in .env -- the app will not run without one: vevez key:generate";
constexpr std::string_view kMalformedKey =
    "APP_KEY in .env is malformed (it is `base64:` and 32 bytes) -- vevez key:generate writes a good one";

// The lines of a text split at "\n", a "\r" before it dropped; a last line
// without a line break counts, an empty text has none.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view strip_quotes(std::string_view value) {
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return value;
}

// An empty value or one that is not valid UTF-8 counts as unset, which lets the caller fall back
// to .env. The name is copied because getenv needs a terminated string.
std::optional<std::string> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0' || !utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

// The first matching line decides, even when its value is empty. A line `NAME = "a b" # note` is
// cut at "#", trimmed, split at "=", and yields `a b`.
std::optional<std::string> read_env_file(const fs::path& dir, std::string_view name) {
  auto text = file::read((dir / ".env").string());
  if (!text) return std::nullopt;
  for (std::string_view line : lines_of(*text)) {
    line = trim_white_space(line.substr(0, line.find('#')));
    // Splitting at the first "=" keeps later ones in the value, which a key ending in "=" depends
    // on.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim_white_space(line.substr(0, eq)) != name) continue;
    return std::string(strip_quotes(trim_white_space(line.substr(eq + 1))));
  }
  return std::nullopt;
}

std::optional<std::string> setting(const fs::path& root, std::string_view name) {
  if (auto value = environment(name)) return value;
  return read_env_file(root, name);
}

bool app_key_well_formed(std::string_view key) {
  if (!key.starts_with(kKeyPrefix)) return false;
  std::string_view body = trim_white_space(key.substr(kKeyPrefix.size()));
  // 32 bytes are ten groups of three and two bytes over: 40 characters, then a last group of four
  // ending in one "=", 44 in all.
  if (body.size() != 44 || body.back() != '=') return false;
  return std::all_of(body.begin(), body.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  });
}

Status check_app_key() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return err(os_text(ec));
  auto root = find_project_root(cwd);
  // Outside a project there is nothing to guard, and a project with neither .env nor .env.example
  // is taken as one that uses no key. Both cases pass.
  if (!root) return ok_status();
  if (!fs::exists(*root / ".env.example", ec) && !fs::exists(*root / ".env", ec)) return ok_status();
  std::optional<std::string> key = environment("APP_KEY");
  if (!key) key = read_env_file(*root, "APP_KEY");
  // A line `APP_KEY=` with nothing after it is reported as missing, not as malformed.
  if (!key || key->empty()) return err(std::string(kMissingKey));
  if (!app_key_well_formed(*key)) return err(std::string(kMalformedKey));
  return ok_status();
}

Result<std::string> generate_app_key() {
  file::Fd fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return err("no random source: " + os_text({errno, std::generic_category()}));
  unsigned char bytes[32];
  size_t got = 0;
  // One read may return fewer bytes than asked for, so it repeats until the buffer is full. An
  // interrupted read is retried; an end of file becomes an error, as going on would loop forever.
  while (got < sizeof bytes) {
    ssize_t n = ::read(fd.get(), bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err("no random source: " + os_text({errno, std::generic_category()}));
    if (n == 0) return err("no random source: " + os_text(std::make_error_code(std::errc::io_error)));
    got += static_cast<size_t>(n);
  }
  return std::string(kKeyPrefix) + base64_encode(std::string_view(reinterpret_cast<const char*>(bytes), got));
}

// Rebuilds the text line by line, ending each with "\n", so "\r\n" endings become "\n" and a last
// line without a break gains one. For "A=1\nAPP_KEY=old" the result is "A=1\nAPP_KEY=new\n" and
// `replaced` is true; for an empty text it is the key line alone.
std::string with_app_key(std::string_view env_text, std::string_view key, bool& replaced) {
  const std::string key_line = "APP_KEY=" + std::string(key);
  replaced = false;
  std::string out;
  for (std::string_view line : lines_of(env_text)) {
    // Leading white space is ignored for the match, and a replaced line loses it. A line starting
    // with "#" does not match and is kept.
    std::string_view body = line.substr(skip_white_space(line, 0));
    if (body.starts_with("APP_KEY=")) {
      out += key_line;
      replaced = true;
    } else {
      out += line;
    }
    out += '\n';
  }
  if (!replaced) out += key_line + "\n";
  return out;
}

Status key_generate(const Args& args) {
  const bool show = list_contains(args, "--show");
  auto key = generate_app_key();
  if (!key) return err(std::move(key).error());
  // With --show the key is only printed; .env is neither read nor written.
  if (show) {
    print_out(*key + "\n");
    return ok_status();
  }
  const std::string path = ".env";
  auto old = file::read(path);
  // Only a file that does not exist may be treated as empty text and created new.
  const bool missing = !old && old.error() == std::errc::no_such_file_or_directory;
  // Any other failure to read would lose the file's other settings.
  if (!old && !missing) return err("cannot read .env: " + os_text(old.error()));
  bool replaced = false;
  // `old` holds text only when the read succeeded, so it is dereferenced on that path alone.
  const std::string text = with_app_key(missing ? std::string_view() : std::string_view(*old), *key, replaced);
  Result<Unit, std::error_code> written = Unit{};
  if (missing) {
    // It holds the key and the database passwords: readable by its owner only.
    written = file::create_new(path, text, 0600);
    if (!written && written.error() == std::errc::file_exists) written = file::replace(path, text);
  } else {
    written = file::replace(path, text);
  }
  if (!written) return err("cannot write .env: " + os_text(written.error()));
  print_out(replaced ? "APP_KEY replaced in .env -- what was encrypted with the old key will no longer open\n"
                     : "APP_KEY written to .env\n");
  return ok_status();
}

}  // namespace vevez::app
