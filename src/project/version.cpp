/*
 * Parses versions and version requirements, orders versions, and picks the highest candidate that
 * meets a set of requirements. A requirement becomes a list of comparators, each an operator, a
 * zero-filled version and the number of parts that were written; VersionReq::matches needs all of
 * them to hold. Caret and tilde comparators are tested as a range from their version up to a bound
 * worked out by the next_ helpers. Pre-releases pass an extra gate in matches before the
 * comparators are tried.
 */
#include "project/version.h"

#include <limits>

#include "support/text_list.h"
#include "support/white_space.h"

namespace vevez {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Gives at least one piece, even for empty text, and keeps empty pieces: "1..2" gives "1", "" and
// "2". The version parser relies on this to report an empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == npos ? npos : at - start));
    if (at == npos) return pieces;
    start = at + 1;
  }
}

// ASCII digits only, within 64 bits.
std::optional<uint64_t> read_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. With 1844674407370955161 read so far, a
    // next digit of 5 gives exactly kMax and passes; for a 6 the limit drops to
    // 1844674407370955160 and the number is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Numbers compare by value and sort below text, so "9" comes before "10" and "10" before "rc".
// "07" and "7" are equivalent though spelled differently, hence a weak ordering. Digits beyond 64
// bits fail read_number and count as text.
std::weak_ordering compare_identifiers(const std::string& a, const std::string& b) {
  std::optional<uint64_t> na = read_number(a), nb = read_number(b);
  if (na && nb) return *na <=> *nb;
  if (na) return std::weak_ordering::less;
  if (nb) return std::weak_ordering::greater;
  int c = a.compare(b);
  return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

bool same_numbers(const Version& a, const Version& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
}

Version release(uint64_t major, uint64_t minor, uint64_t patch) { return Version{major, minor, patch, {}}; }

// The release a caret or tilde range stops below; none when the next number
// would not fit, and the range has no end.
std::optional<Version> next_major(const Version& v) {
  if (v.major == kMax) return std::nullopt;
  return release(v.major + 1, 0, 0);
}
// A number at its maximum carries into the next one up instead of wrapping to 0, which would put
// the bound below the start of the range.
std::optional<Version> next_minor(const Version& v) {
  if (v.minor == kMax) return next_major(v);
  return release(v.major, v.minor + 1, 0);
}
std::optional<Version> next_patch(const Version& v) {
  if (v.patch == kMax) return next_minor(v);
  return release(v.major, v.minor, v.patch + 1);
}

// The leftmost nonzero number may not change: ^1.2.3 stops below 2.0.0, ^0.2.3 below 0.3.0 and
// ^0.0.3 below 0.0.4. With zeros, the written parts decide: ^0 stops below 1.0.0 and ^0.0 below
// 0.1.0.
std::optional<Version> caret_bound(const Comparator& c) {
  const Version& v = c.version;
  if (v.major != 0 || c.parts == 1) return next_major(v);
  if (v.minor != 0 || c.parts == 2) return next_minor(v);
  return next_patch(v);
}

// The start is included and the bound is not; without a bound the range is open upwards.
bool within(const Version& v, const Version& from, const std::optional<Version>& below) {
  return v >= from && (!below || v < *below);
}

bool holds(const Comparator& c, const Version& v) {
  switch (c.op) {
    case ReqOp::Exact:
      // Parts left out match anything: =1.2 accepts 1.2.9, while =1.2.0 accepts just those numbers
      // with the same pre-release.
      if (c.parts == 1) return v.major == c.version.major;
      if (c.parts == 2) return v.major == c.version.major && v.minor == c.version.minor;
      return same_numbers(v, c.version) && v.pre == c.version.pre;
    case ReqOp::Greater: return v > c.version;
    case ReqOp::GreaterEq: return v >= c.version;
    case ReqOp::Less: return v < c.version;
    case ReqOp::LessEq: return v <= c.version;
    case ReqOp::Caret: return within(v, c.version, caret_bound(c));
    // ~1 stops below 2.0.0; ~1.2 and ~1.2.3 both stop below 1.3.0.
    case ReqOp::Tilde: return within(v, c.version, c.parts == 1 ? next_major(c.version) : next_minor(c.version));
  }
  return false;
}

// The operator at the front of a comparator, and how many bytes it takes.
std::pair<ReqOp, size_t> read_operator(std::string_view piece) {
  // The two-byte operators go first, or ">=1.0" would read as '>' with "=1.0" left as the version.
  if (piece.starts_with(">=")) return {ReqOp::GreaterEq, 2};
  if (piece.starts_with("<=")) return {ReqOp::LessEq, 2};
  if (!piece.empty()) {
    switch (piece.front()) {
      case '<': return {ReqOp::Less, 1};
      case '=': return {ReqOp::Exact, 1};
      case '>': return {ReqOp::Greater, 1};
      case '^': return {ReqOp::Caret, 1};
      case '~': return {ReqOp::Tilde, 1};
      default: break;
    }
  }
  // Without an operator a version means a caret range, so "1.2" behaves as "^1.2". Zero bytes are
  // taken.
  return {ReqOp::Caret, 0};
}

// Version::parse fills missing numbers with 0, so this count is what tells "1.2" from "1.2.0"
// afterwards. The pre-release is cut first because its dots are not version parts: "1.2-rc.1"
// counts 2.
int written_parts(std::string_view rest) {
  while (rest.starts_with('v')) rest.remove_prefix(1);
  rest = rest.substr(0, rest.find('-'));
  int parts = 0;
  for (std::string_view piece : split(rest, '.')) parts += piece.empty() ? 0 : 1;
  return parts;
}

}  // namespace

// Takes the next piece off the front, so successive calls read major, minor and patch. A missing
// piece is 0, making "1.2" read as 1.2.0, but a piece that is present and empty, as in "1..2", is
// an error.
Result<uint64_t> parse_version_number(std::vector<std::string_view>& pieces, std::string_view text,
                                      std::string_view part) {
  if (pieces.empty()) return uint64_t{0};
  std::string_view piece = pieces.front();
  pieces.erase(pieces.begin());
  if (piece.empty()) return err(std::string(text) + ": empty " + std::string(part));
  if (auto value = read_number(piece)) return *value;
  return err(std::string(text) + ": " + std::string(part) + " `" + std::string(piece) + "` is not a number");
}

Result<Version> Version::parse(std::string_view text) {
  std::string_view rest = trim_white_space(text);
  if (rest.starts_with('v')) rest.remove_prefix(1);
  // Build metadata goes before the search for '-', so the dash in "1.0.0+a-b" does not start a
  // pre-release.
  rest = rest.substr(0, rest.find('+'));
  size_t dash = rest.find('-');
  std::string_view core = rest.substr(0, dash);
  std::string_view pre = dash == npos ? std::string_view() : rest.substr(dash + 1);

  std::vector<std::string_view> pieces = split(core, '.');
  Version v;
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    auto number = parse_version_number(pieces, text, names[i]);
    if (!number) return err(std::move(number).error());
    *parts[i] = *number;
  }
  // parse_version_number removes what it reads, so anything left is a fourth part.
  if (!pieces.empty()) return err(std::string(text) + ": too many parts for a version");
  if (!pre.empty()) {
    for (std::string_view id : split(pre, '.')) v.pre.emplace_back(id);
  }
  return v;
}

std::weak_ordering Version::compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // The operands are swapped on purpose: for 1.0.0 against 1.0.0-rc.1 this compares 2 with 0 and
  // gives greater. Two releases compare 0 with 0 and are equivalent.
  if (a.pre.empty() || b.pre.empty()) return b.pre.size() <=> a.pre.size();  // a release is above its pre-releases
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    if (auto c = compare_identifiers(a.pre[i], b.pre[i]); c != 0) return c;
  }
  // When all shared identifiers match, the longer list is higher: 1.0.0-rc is below 1.0.0-rc.1.
  return a.pre.size() <=> b.pre.size();
}

std::string Version::display() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre, ".");
  return out;
}

Result<VersionReq> VersionReq::parse(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  VersionReq req;
  // These forms leave the comparator list empty, which matches reads as any release.
  if (trimmed == "latest" || trimmed == "*" || trimmed.empty()) {
    req.text = "*";
    return req;
  }
  for (std::string_view raw : split(trimmed, ',')) {
    std::string_view piece = trim_white_space(raw);
    // Empty pieces are skipped, so a trailing comma is accepted.
    if (piece.empty()) continue;
    auto [op, length] = read_operator(piece);
    std::string_view rest = trim_white_space(piece.substr(length));
    auto version = Version::parse(rest);
    if (!version) return err(std::move(version).error());
    req.comparators.push_back(Comparator{op, std::move(*version), written_parts(rest)});
  }
  req.text = std::string(trimmed);
  return req;
}

bool VersionReq::matches(const Version& v) const {
  if (comparators.empty()) return v.pre.empty();
  if (!v.pre.empty()) {
    // A pre-release is only for a requirement that names it, numbers and all.
    bool named = false;
    // ^1.2.3-rc.1 lets in 1.2.3-rc.2 but not 1.3.0-rc.1, although both lie in its range. One
    // naming comparator is enough here; the loop below still requires every comparator to hold.
    for (const auto& c : comparators) named = named || (!c.version.pre.empty() && same_numbers(c.version, v));
    if (!named) return false;
  }
  for (const auto& c : comparators) {
    if (!holds(c, v)) return false;
  }
  return true;
}

// With no requirements every candidate is accepted, pre-releases included.
std::optional<TaggedVersion> highest_matching_version(const std::vector<TaggedVersion>& candidates,
                                                      const std::vector<VersionReq>& requirements) {
  const TaggedVersion* best = nullptr;
  for (const auto& candidate : candidates) {
    bool accepted = true;
    for (const auto& req : requirements) accepted = accepted && req.matches(candidate.version);
    // With >=, the later of two equivalent candidates wins, so the order of the input decides
    // ties.
    if (accepted && (best == nullptr || candidate.version >= best->version)) best = &candidate;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace vevez
