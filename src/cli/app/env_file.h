#pragma once
// The project's settings file `.env` (NAME=value lines) and the application
// key kept in it: looking a setting up, guarding the commands that start an
// app, making a key and writing it with `key:generate`.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/app/kit.h"
#include "support/result.h"

namespace vevez::app {

// The value of the first `name=` line of `dir`/.env, cut at "#", trimmed,
// double quotes around it removed; none for a missing or unreadable file.
std::optional<std::string> read_env_file(const fs::path& dir, std::string_view name);
// A setting the process environment gives (set and not empty), else the
// project's .env.
std::optional<std::string> setting(const fs::path& root, std::string_view name);

// "base64:" and 44 Base64 characters ending in "=" (not decoded).
bool app_key_well_formed(std::string_view key);
// Stops a project with .env or .env.example but no well-formed APP_KEY.
Status check_app_key();
// "base64:" and the Base64 text of 32 bytes of /dev/urandom.
Result<std::string> generate_app_key();

// The text of .env with every APP_KEY line replaced by `key` (or the line
// appended); `replaced` tells which. Lines that are not UTF-8 stay as they were.
std::string with_app_key(std::string_view env_text, std::string_view key, bool& replaced);
// `key:generate [--show]`.
Status key_generate(const Args& args);

}  // namespace vevez::app
