/*
 * Decides from the text alone what a dependency argument means. `classify_source` first sets local
 * paths apart, then splits off the text after the last `@`, which `classify_pin` reads, and lets
 * `looks_like_git` choose between repository and registry. `normalize_git_url` and
 * `package_name_from_url` work on text whose pin has already been removed.
 */
#include "cli/pkg/add_sources.h"

#include <algorithm>

#include "cli/pkg/settings.h"
#include "project/version.h"
#include "support/white_space.h"

namespace vevez::pkg {
namespace {

constexpr size_t npos = std::string_view::npos;

std::string_view without_trailing(std::string_view text, std::string_view suffix) {
  while (!suffix.empty() && text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return text;
}

// Whether the text is a whole version: major, minor and patch all written.
bool is_full_version(std::string_view text) {
  if (!Version::parse(text)) return false;
  std::string_view core = trim_white_space(text);
  // The build and pre-release parts may hold dots of their own, so they are cut before counting:
  // `v1.2.3-rc.1+b.5` becomes `1.2.3-rc.1`, then `1.2.3`, which has the two dots required.
  if (core.starts_with('v')) core.remove_prefix(1);
  core = core.substr(0, core.find('+'));
  core = core.substr(0, core.find('-'));
  return std::count(core.begin(), core.end(), '.') == 2;
}

bool looks_like_git(std::string_view text) {
  // Without this, the slash at the end of `owner/pkg/` would count as a second one and make a
  // registry name look like a repository.
  text = without_trailing(text, "/");
  if (text.find("://") != npos || text.starts_with("git@") || text.starts_with(kCodeHostShorthand)) return true;
  std::string_view host = text.substr(0, text.find('/'));
  // A dot in the first piece marks a host, as in `host.tld/pkg`. `owner/pkg` has neither that nor
  // two slashes and goes to the registry.
  return host.find('.') != npos || std::count(text.begin(), text.end(), '/') >= 2;
}

std::string pad(std::string_view text, size_t width) {
  std::string out(text);
  // Text as wide as the column or wider still gets one space, so the note after it does not run
  // into it.
  out.append(out.size() < width ? width - out.size() : 1, ' ');
  return out;
}

}  // namespace

std::pair<std::vector<std::string>, std::vector<std::string>> partition_flags(const std::vector<std::string>& args) {
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  // A lone `-` counts as a flag. Empty arguments stay with the sources, where `pkg_add` refuses
  // them with a message.
  for (const auto& a : args) (!a.empty() && a.front() == '-' ? out.first : out.second).push_back(a);
  return out;
}

std::string package_name_from_url(std::string_view source) {
  // The slash must go first to uncover the suffix: `host:owner/pkg.git/` becomes
  // `host:owner/pkg.git`, then `host:owner/pkg`, and the cut leaves `pkg`. The colon is a
  // separator too, for `git@host:pkg`.
  std::string_view text = without_trailing(without_trailing(source, "/"), ".git");
  size_t cut = text.find_last_of("/:");
  std::string_view name = cut == npos ? text : text.substr(cut + 1);
  return name.empty() ? "pkg" : std::string(name);
}

Result<std::string> normalize_git_url(std::string_view source) {
  std::string_view text = without_trailing(trim_white_space(source), "/");
  for (std::string_view scheme : {"https://", "http://", "git://", "ssh://", "file://", "git@"}) {
    if (text.starts_with(scheme)) return std::string(text);
  }
  if (text.starts_with(kCodeHostShorthand)) {
    return std::string(kCodeHostBaseUrl) + std::string(text.substr(kCodeHostShorthand.size()));
  }
  // A local path is not a host: it gets no scheme.
  if (!text.starts_with('/') && text.find('.') != npos && text.find('/') != npos) return "https://" + std::string(text);
  // Text such as `a/b/c` also ends here: its two slashes make it a repository for
  // `looks_like_git`, but without a dot no host can be read from it.
  std::string owner(kExampleOwner), package(kExamplePackage), host(kCodeHostDomain);
  std::string registry_name = owner + "/" + package;
  return err("don't know where to find `" + std::string(source) + "`. What works:\n    vevez add " +
             pad(registry_name, 36) + "a registry name\n    vevez add " + registry_name + "@^1.2\n    vevez add " +
             pad(host + "/" + registry_name, 36) + "a repository, directly\n    vevez add https://" + host + "/" +
             registry_name + "@v1.2.3\n    vevez add ../my-lib");
}

DepRef classify_pin(std::string_view suffix) {
  std::string_view text = trim_white_space(suffix);
  // Trimming serves the tests below; the pin keeps the suffix as written.
  std::string stored(suffix);
  if (text == "latest" || text == "*" || (!text.empty() && std::string_view("=^~<>").find(text.front()) != npos)) {
    return DepRef{DepRef::Kind::Version, stored};
  }
  // This must come before the whole-version test, which accepts a leading `v`: `v1.2.3` is a tag
  // while `1.2.3` is a version. `1.2` and `main` fall through to the last line and are tags.
  if (text.starts_with('v')) return DepRef{DepRef::Kind::Tag, stored};
  if (VersionReq::parse(text) && is_full_version(text)) return DepRef{DepRef::Kind::Version, stored};
  return DepRef{DepRef::Kind::Tag, stored};
}

AddSource classify_source(std::string_view source) {
  if (source.front() == '.' || source.front() == '/' || source.front() == '~') {
    return AddSource{AddSource::Kind::Local, std::string(source), std::nullopt};
  }
  std::string_view text = source;
  std::optional<DepRef> pin;
  size_t at = source.rfind('@');
  // An `@` with a slash or colon after it belongs to the address: `git@host:owner/pkg` has no pin,
  // while `git@host:owner/pkg@v1` is split at its last `@`. One at the very start is not a
  // separator either, as nothing would be left before it.
  if (at != npos && at != 0 && source.find_first_of("/:", at + 1) == npos) {
    text = source.substr(0, at);
    pin = classify_pin(source.substr(at + 1));
  }
  AddSource::Kind kind = looks_like_git(text) ? AddSource::Kind::Git : AddSource::Kind::Registry;
  return AddSource{kind, std::string(text), std::move(pin)};
}

std::string add_usage() {
  std::string owner(kExampleOwner), package(kExamplePackage), host(kCodeHostDomain);
  std::string name = owner + "/" + package;
  std::string out = "vevez add \u2014 add a dependency and install it\n\n";
  const std::pair<std::string, const char*> examples[] = {
      {name, "from the registry"},
      {name + "@^1.2", "the highest tag that fits"},
      {name + "@v1.2.3", "that tag"},
      {host + "/" + name, "that repository, directly"},
      {"https://" + host + "/" + name + "@~1.0", "any git URL"},
      {"../my-lib", "a directory on this machine"},
  };
  for (const auto& [example, note] : examples) out += "  vevez add " + pad(example, 27) + note + "\n";
  out +=
      "\nAdds it to vesk.toml, vendors it under deps/, and writes vesk.lock.\n"
      "Find something with: vevez search <term>\n\n"
      "Import it with:\n"
      "  import { thing } from \"pkg:name\"\n";
  return out;
}

}  // namespace vevez::pkg
