// Speed of the package manager's value code.
//   vevez_bench_pkg tree DIR [--runs R]
//   vevez_bench_pkg versions [--tags N] [--runs R]
// `tree` hashes the package tree under DIR (bench/pkg.sh makes one of 10,000
// files and 200 MB) and reports MB/s over the files' bytes. `versions` picks
// the highest of N tags (releases, pre-releases and tags that are no version,
// as `git tag` lists them) under five requirements, parsing the tags each time
// as the installer does. Figures: the first run, then the median and the
// spread of R more.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "project/tree_hash.h"
#include "project/version.h"
#include "timing.h"

namespace {

using vevez::bench::Timing;

Timing measure(int runs, const std::function<bool()>& run) {
  return vevez::bench::measure("vevez_bench_pkg", runs, run);
}

// `bytes` 0: no throughput column.
void report(const char* name, size_t bytes, const Timing& t) {
  auto rate = [bytes](double s) {
    char text[32] = "";
    if (bytes && s > 0) std::snprintf(text, sizeof text, "  %7.1f MB/s", static_cast<double>(bytes) / 1e6 / s);
    return std::string(text);
  };
  std::printf("%s\n  first run:          %8.3f ms%s\n", name, t.first * 1e3, rate(t.first).c_str());
  std::printf("  median of %2zu runs:  %8.3f ms%s  (spread %.3f-%.3f ms)\n", t.later.size(), t.median() * 1e3,
              rate(t.median()).c_str(), t.best() * 1e3, t.worst() * 1e3);
}

size_t tree_bytes(const std::filesystem::path& dir) {
  std::vector<vevez::TreeFile> files;
  if (!vevez::walk_package_files(dir, files).ok()) return 0;
  size_t total = 0;
  for (const vevez::TreeFile& f : files) total += std::filesystem::file_size(f.full);
  std::printf("%zu files, %.1f MB\n", files.size(), static_cast<double>(total) / 1e6);
  return total;
}

// Tags as a long-lived package collects them: releases over many minors and
// patches, some pre-releases, and a few tags that name no version.
std::vector<std::string> make_tags(size_t n) {
  std::vector<std::string> tags;
  for (size_t i = 0; tags.size() < n; ++i) {
    size_t major = i / 1000, minor = i / 40 % 25, patch = i % 40;
    std::string core = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (i % 10 == 3) {
      tags.push_back("v" + core + "-rc." + std::to_string(i % 7));
    } else if (i % 97 == 5) {
      tags.push_back("release-" + std::to_string(i));
    } else {
      tags.push_back(i % 2 ? "v" + core : core);
    }
  }
  return tags;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode;
  std::string dir;
  int runs = 10;
  size_t n_tags = 10000;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--tags") && i + 1 < argc) {
      n_tags = static_cast<size_t>(std::atoll(argv[++i]));
    } else if (mode.empty()) {
      mode = argv[i];
    } else {
      dir = argv[i];
    }
  }
  if (mode == "tree" && !dir.empty()) {
    size_t bytes = tree_bytes(dir);
    report("tree_hash", bytes, measure(runs, [&dir] { return vevez::tree_hash(dir).ok(); }));
    return 0;
  }
  if (mode == "versions") {
    std::vector<std::string> tags = make_tags(n_tags);
    std::vector<vevez::VersionReq> reqs;
    for (const char* text : {">=1.0.0", "<9.20.0", "^9", "~9.3", ">9.3.0"}) {
      auto req = vevez::VersionReq::parse(text);
      if (!req.ok()) {
        std::fprintf(stderr, "vevez_bench_pkg: %s\n", req.error().c_str());
        return 1;
      }
      reqs.push_back(*req);
    }
    auto parse_all = [&tags] {
      std::vector<vevez::TaggedVersion> candidates;
      for (const std::string& tag : tags) {
        if (auto v = vevez::Version::parse(tag); v.ok()) candidates.push_back({*v, tag});
      }
      return candidates;
    };
    auto highest_is_expected = [&reqs](const std::vector<vevez::TaggedVersion>& candidates) {
      auto best = vevez::highest_matching_version(candidates, reqs);
      return best && best->tag == "v9.3.39";
    };
    std::vector<vevez::TaggedVersion> parsed = parse_all();
    std::printf("%zu tags (%zu versions), %zu requirements\n", tags.size(), parsed.size(), reqs.size());
    report("highest_matching_version", 0, measure(runs, [&] { return highest_is_expected(parsed); }));
    report("parsing the tags, then highest_matching_version", 0,
           measure(runs, [&] { return highest_is_expected(parse_all()); }));
    return 0;
  }
  std::fprintf(stderr, "usage: vevez_bench_pkg tree DIR [--runs R] | versions [--tags N] [--runs R]\n");
  return 2;
}
