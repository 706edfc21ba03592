#pragma once
// The names the package commands show of the public code host and registry:
// settings, kept in one place.

#include <string>
#include <string_view>

namespace vevez::pkg {

// The registry used when VESK_REGISTRY is not set.
inline constexpr std::string_view kDefaultRegistryUrl = "https://github.com/vesk-lang/registry.git";

// The code host, as messages name it, and its host name.
inline constexpr std::string_view kCodeHostName = "GitHub";
inline constexpr std::string_view kCodeHostDomain = "github.com";
// `vevez add gh:owner/repo` stands for the repository under this base URL.
inline constexpr std::string_view kCodeHostShorthand = "gh:";
inline constexpr std::string_view kCodeHostBaseUrl = "https://github.com/";

// The owner and package the usage texts and help messages show.
inline constexpr std::string_view kExampleOwner = "tools";
inline constexpr std::string_view kExamplePackage = "json";

// A plain name that the alias file does not know.
inline std::string not_a_package_name_message(std::string_view name) {
  std::string n(name), owner(kExampleOwner);
  return "`" + n + "` is not a package name.\n  Registry names have an owner, like `" + owner + "/" + n +
         "` -- a flat namespace is where typosquatting comes from.\n  For a repository directly: vevez add " +
         std::string(kCodeHostDomain) + "/" + owner + "/" + n;
}

// A registry name without an entry; `registry` is the index URL as shown.
inline std::string not_in_registry_message(std::string_view name, std::string_view registry) {
  std::string n(name);
  return "`" + n + "` is not in the registry.\n  If it lives on " + std::string(kCodeHostName) + " anyway: vevez add " +
         std::string(kCodeHostDomain) + "/" + n + "\n  To add it to the index: open a pull request at " +
         std::string(registry);
}

}  // namespace vevez::pkg
