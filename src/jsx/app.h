#pragma once
// An app of the dialect as one generated program: the layout and the pages
// loaded with everything they import, page components named after their
// routes, the router or the single page chosen, and the program written.
// Also the three readers of the project manifest the callers use.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/app_load.h"
#include "jsx/emit_ctx.h"
#include "support/result.h"

namespace vevez::jsx {

struct PageSpec {
  std::string route;  // "/" or "/" + the page's directory under the app
  std::string path;
  std::string source;
};

struct LayoutSpec {
  std::string path;
  std::string source;
};

struct AppSpec {
  std::vector<PageSpec> pages;  // "/" first, then byte order of the routes
  std::string out_dir;
  NamePairs colors;
  std::string window_key;  // empty: the window geometry is not remembered
  std::optional<LayoutSpec> layout;
  bool dev = false;
  std::string work_dir;  // see AppLoad; empty: the process's working directory
};

struct AppProgram {
  std::string text;
  std::vector<std::string> warnings;
};

// The program of the app, reading imported files through `read`; writes
// nothing. The error is the whole message.
Result<AppProgram> build_app(const AppSpec& spec, const ReadFile& read);

// "Page__root" for "/", else "Page__" + route_ident of the route without
// its leading and trailing "/".
std::string page_component_name(std::string_view route);
// One "_" for every code point that is no ASCII letter or digit.
void route_ident(std::string_view text, std::string& out);

// The (name, value) pairs of the manifest's `[ui.colors]` section whose
// values begin with "#", in order.
NamePairs read_ui_colors(std::string_view manifest);
// The colours of the nearest readable "vesk.toml" at or above the file's
// directory (that manifest ends the search); none found: empty.
NamePairs find_manifest_colors(const std::string& path, const ReadFile& read);
// The `[package]` name when `[window]` has `remember = true` ("app" for an
// empty name), else empty.
std::string window_key(std::string_view manifest);

}  // namespace vevez::jsx
