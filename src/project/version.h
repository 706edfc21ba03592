#pragma once
// Package versions (named by git tags) and the requirements a dependency
// states over them. Versions order by Semantic Versioning precedence; partial
// versions are completed with zeros; build metadata is dropped on reading.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace vevez {

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre;  // empty for a release; an identifier may be empty

  // "v1.2", "1.2.3-rc.1+build" ... or the first problem as a text naming the input.
  static Result<Version> parse(std::string_view text);
  // Precedence: numeric pre-release identifiers by value, so 1.0.0-01 and
  // 1.0.0-1 are equal here (an exact requirement still tells them apart).
  static std::weak_ordering compare(const Version& a, const Version& b);
  std::string display() const;

  friend std::weak_ordering operator<=>(const Version& a, const Version& b) { return compare(a, b); }
  friend bool operator==(const Version& a, const Version& b) { return compare(a, b) == 0; }
};

// One piece of a version's core: `pieces` holds what is left of them; an
// exhausted list reads as 0. `text` and `part` only word the messages.
Result<uint64_t> parse_version_number(std::vector<std::string_view>& pieces, std::string_view text,
                                      std::string_view part);

enum class ReqOp : uint8_t { Exact, Greater, GreaterEq, Less, LessEq, Caret, Tilde };

struct Comparator {
  ReqOp op = ReqOp::Caret;
  Version version;  // completed with zeros
  int parts = 0;    // how many of major, minor and patch were written
};

struct VersionReq {
  std::vector<Comparator> comparators;  // all must hold; none accepts every release
  std::string text;                     // as written, trimmed; "*" for the accept-all forms

  static Result<VersionReq> parse(std::string_view text);
  bool matches(const Version& version) const;
  const std::string& display() const { return text; }
};

// A version a mirror offers, with its tag as git listed it.
struct TaggedVersion {
  Version version;
  std::string tag;
};

// The greatest candidate every requirement accepts; of equal ones the later in
// the list. None when nothing is left.
std::optional<TaggedVersion> highest_matching_version(const std::vector<TaggedVersion>& candidates,
                                                      const std::vector<VersionReq>& requirements);

}  // namespace vevez
