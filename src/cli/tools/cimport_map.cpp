// C types as gcc prints them, and their vesk counterparts.
#include <array>

#include "cli/tools/cimport.h"

namespace vevez {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Qualifiers and tags that say nothing about a value's layout here.
bool is_dropped_word(std::string_view w) {
  return w == "volatile" || w == "restrict" || w == "__restrict" || w == "__restrict__" || w == "register" ||
         w == "struct" || w == "union";
}

struct Parsed {
  std::vector<std::string_view> words;  // qualifiers dropped
  int pointer_depth = 0;
  bool const_pointee = false;  // `const` before the first `*`
};

Parsed parse(std::string_view text) {
  Parsed p;
  bool after_star = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (c == '*') {
      after_star = true;
      ++p.pointer_depth;
      ++i;
      continue;
    }
    if (c == '[') {
      // An array parameter is a pointer to its first element.
      size_t close = text.find(']', i);
      i = close == std::string_view::npos ? text.size() : close + 1;
      ++p.pointer_depth;
      continue;
    }
    size_t start = i;
    while (i < text.size() && !is_blank(text[i]) && text[i] != '*' && text[i] != '[') ++i;
    std::string_view w = text.substr(start, i - start);
    if (w == "const") {
      if (!after_star) p.const_pointee = true;
      continue;
    }
    if (is_dropped_word(w)) continue;
    p.words.push_back(w);
  }
  return p;
}

// The leading scalar words, the rest (a parameter's name) left out.
std::vector<std::string_view> scalar_base(const std::vector<std::string_view>& words) {
  std::vector<std::string_view> base;
  for (auto w : words) {
    if (!is_c_scalar_type(w)) break;
    base.push_back(w);
  }
  return base;
}

// Integer keywords in any order gcc or a header writes them ("long unsigned
// int", "short unsigned int"): the vesk type of the same width and signedness.
std::optional<std::string> integer_type(const std::vector<std::string_view>& base) {
  int longs = 0, shorts = 0, chars = 0, ints = 0, signeds = 0, unsigneds = 0;
  for (auto w : base) {
    if (w == "long")
      ++longs;
    else if (w == "short")
      ++shorts;
    else if (w == "char")
      ++chars;
    else if (w == "int")
      ++ints;
    else if (w == "signed")
      ++signeds;
    else if (w == "unsigned")
      ++unsigneds;
    else
      return std::nullopt;
  }
  if (ints > 1 || signeds + unsigneds > 1 || shorts > 1 || chars > 1 || longs > 2) return std::nullopt;
  if (chars + shorts + (longs > 0 ? 1 : 0) > 1) return std::nullopt;
  if (chars == 1 && ints == 1) return std::nullopt;
  const bool is_unsigned = unsigneds == 1;
  // Plain char is signed on x86-64; vesk's own char is a 32-bit code point.
  if (chars == 1) return is_unsigned ? "byte" : "i8";
  if (shorts == 1) return is_unsigned ? "short" : "i16";
  if (longs > 0) return is_unsigned ? "ulong" : "long";
  return is_unsigned ? "uint" : "int";
}

std::optional<std::string> scalar_type(const std::vector<std::string_view>& base) {
  if (base.size() == 1) {
    struct Named {
      std::string_view c, vesk;
    };
    static constexpr Named kNamed[] = {
        {"void", "void"},       {"bool", "bool"},      {"_Bool", "bool"},    {"float", "float"},
        {"double", "double"},   {"int8_t", "i8"},      {"uint8_t", "byte"},  {"int16_t", "i16"},
        {"uint16_t", "short"},  {"int32_t", "int"},    {"uint32_t", "uint"}, {"int64_t", "long"},
        {"uint64_t", "ulong"},  {"size_t", "ulong"},   {"ssize_t", "long"},  {"intptr_t", "long"},
        {"uintptr_t", "ulong"}, {"ptrdiff_t", "long"},
    };
    for (const auto& n : kNamed) {
      if (base[0] == n.c) return std::string(n.vesk);
    }
  }
  return integer_type(base);
}

std::string where_text(CPosition where) { return where == CPosition::Parameter ? "parameter" : "return"; }

}  // namespace

bool is_c_scalar_type(std::string_view w) {
  static constexpr std::array<std::string_view, 24> kWords = {
      "int",      "void",     "char",    "long",     "bool",     "short",    "float",     "_Bool",
      "double",   "signed",   "size_t",  "int8_t",   "ssize_t",  "int16_t",  "int32_t",   "int64_t",
      "unsigned", "intptr_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "ptrdiff_t", "uintptr_t"};
  for (auto k : kWords) {
    if (k == w) return true;
  }
  return false;
}

Result<std::string> map_c_type(std::string_view c_type, CPosition where) {
  const std::string_view text = trim(c_type);
  const auto none = [&]() { return err(where_text(where) + " type `" + std::string(text) + "`"); };
  const Parsed p = parse(text);
  const std::vector<std::string_view> base = scalar_base(p.words);
  if (p.pointer_depth >= 2) return none();
  if (p.pointer_depth == 1) {
    const bool is_char = base.size() == 1 && base[0] == "char";
    const bool is_signed_char = base.size() == 2 && base[0] == "signed" && base[1] == "char";
    if (is_char || is_signed_char) {
      // Only text C reads and leaves alone can travel as a vesk string.
      if (where == CPosition::Parameter && p.const_pointee) return std::string("string");
      return std::string("ptr<i8>");
    }
    if (base.size() == 1 && base[0] == "void") return std::string("ptr<void>");
    if (base.size() == 1 && base[0] == "int") return std::string("ptr<int>");
    if (base.size() == 1 && base[0] == "double") return std::string("ptr<double>");
    // An opaque handle: passed back to C, never dereferenced.
    return std::string("long");
  }
  if (base.size() == 2 && base[0] == "long" && base[1] == "double") {
    return err(where_text(where) + " type `long double` (wider than any vesk float)");
  }
  // A type name that is not scalar (a struct or typedef passed by value).
  if (base.empty() || base.size() + 1 < p.words.size()) return none();
  if (base.size() < p.words.size() && where == CPosition::Return) return none();
  if (auto t = scalar_type(base)) return *t;
  return none();
}

std::optional<std::string> map_c_prototype(std::string_view c_type) {
  auto t = map_c_type(c_type, CPosition::Parameter);
  if (!t) return std::nullopt;
  return *t;
}

std::vector<std::string> split_c_params(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  for (char c : text) {
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(std::move(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!trim(current).empty()) out.push_back(std::move(current));
  return out;
}

}  // namespace vevez
