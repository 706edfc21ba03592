// libFuzzer entry: the manifest reader on arbitrary bytes, and the [link]
// lists it yields through the rules a dependency's lists go through (the
// flag and library allow-list, package names, the folder test), must never
// crash, hang or trip a sanitizer; a flag the allow-list admits must still be
// one of the forms it promises, and a rewritten folder must lie inside the
// dependency.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/link_policy.h"
#include "project/manifest.h"

namespace {

// A folder of the fuzzing process's own that none of the paths may leave.
const std::filesystem::path kDependency = "/nonexistent-vesk-fuzz/deps/native";

bool admitted_form(const std::string& flag) {
  std::string_view f = flag;
  for (std::string_view refused : {"@", "--", "-Wl,", "-Wa,", "-Wp,", "-X", "-B", "-f plugin", "-fplugin",
                                   "-fpass-plugin", "-fuse-ld", "-ftime-trace", "-o", "-M"}) {
    if (f.starts_with(refused)) return false;
  }
  return f.starts_with("-");
}

void check(const std::string& item, bool as_lib) {
  auto admitted = as_lib ? vevez::dependency_lib(item, kDependency) : vevez::dependency_flag(item, kDependency);
  if (!admitted) return;
  const std::string& out = *admitted;
  if (as_lib && !out.starts_with("-")) return;  // a plain library name
  if (!admitted_form(out)) std::abort();
  if (out.starts_with("-I") || out.starts_with("-L")) {
    if (!vevez::inside_folder(out.substr(2), kDependency)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = vevez::parse_manifest(text);
  if (!manifest) return 0;
  const vevez::LinkSettings& link = manifest->link;
  for (const std::string& flag : link.flags) check(flag, false);
  for (const std::string& lib : link.libs) check(lib, true);
  for (const std::string& package : link.pkg_config) (void)vevez::plain_package_name(package);
  for (const auto* paths : {&link.objects, &link.include}) {
    for (const std::string& path : *paths) (void)vevez::inside_folder(kDependency / path, kDependency);
  }
  return 0;
}
