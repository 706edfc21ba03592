// Typedefs of a preprocessed C header: a small reader of file-scope
// declarations, enough to know what each typedef name stands for.
#include "cli/tools/c_typedefs.h"

#include <cstddef>
#include <vector>

namespace vevez {
namespace {

bool is_ident_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Identifiers, numbers and single punctuation characters; strings and
// character literals are one token each, so that their contents never count.
std::vector<std::string_view> tokens_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    const size_t start = i;
    if (is_ident_char(c)) {
      while (i < text.size() && is_ident_char(text[i])) ++i;
    } else if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (i < text.size()) ++i;
    } else {
      ++i;
    }
    out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool is_ident(std::string_view t) { return !t.empty() && is_ident_start(t[0]); }

bool is_tag_keyword(std::string_view t) { return t == "struct" || t == "union" || t == "enum"; }

// Words that decorate a declaration without changing the type.
bool is_noise(std::string_view t) { return t == "__extension__" || t == "__inline" || t == "__inline__"; }
bool is_attribute(std::string_view t) {
  return t == "__attribute__" || t == "__attribute" || t == "__asm__" || t == "__asm" || t == "asm" ||
         t == "__declspec" || t == "_Alignas" || t == "alignas";
}

// The index just past the group that opens at `open` (its matching closer).
size_t past_group(const std::vector<std::string_view>& t, size_t open) {
  const std::string_view opener = t[open];
  const std::string_view closer = opener == "(" ? ")" : opener == "[" ? "]" : "}";
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i] == opener) ++depth;
    if (t[i] == closer && --depth == 0) return i + 1;
  }
  return t.size();
}

std::string joined(const std::vector<std::string_view>& t, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < t.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += t[i];
  }
  return out;
}

class TypedefReader {
 public:
  explicit TypedefReader(CTypedefs& out) : out_(out) {}

  // One file-scope declaration, `typedef` already taken off.
  void read(const std::vector<std::string_view>& raw) {
    std::vector<std::string_view> t = without_attributes(raw);
    // The specifiers: a struct, union or enum body becomes one name.
    std::vector<std::string> spec;
    size_t i = 0;
    while (i < t.size()) {
      if (is_tag_keyword(t[i])) {
        const bool is_enum = t[i] == "enum";
        std::string tag;
        size_t j = i + 1;
        if (j < t.size() && is_ident(t[j])) tag = std::string(t[j++]);
        if (j < t.size() && t[j] == "{") j = past_group(t, j);
        if (tag.empty()) tag = "__vesk_anonymous_" + std::to_string(++anonymous_);
        spec.push_back(is_enum ? "int" : std::string(t[i]) + " " + tag);
        i = j;
        continue;
      }
      if (!is_ident(t[i])) break;
      // The last identifier before a declarator's end is the declarator's name.
      // `name(params)` declares a function type; `(*name)` a pointer to one.
      const bool function_name = i + 2 < t.size() && t[i + 1] == "(" && t[i + 2] != "*";
      const bool last = i + 1 == t.size() || t[i + 1] == "," || t[i + 1] == "[" || function_name;
      if (last && !spec.empty()) break;
      spec.push_back(std::string(t[i]));
      ++i;
    }
    if (spec.empty()) return;
    std::string base;
    for (const std::string& s : spec) base += (base.empty() ? "" : " ") + s;
    // The declarators, at top-level commas.
    size_t start = i;
    for (size_t k = i; k <= t.size(); ++k) {
      if (k < t.size() && (t[k] == "(" || t[k] == "[")) {
        k = past_group(t, k) - 1;
        continue;
      }
      if (k == t.size() || t[k] == ",") {
        declarator(base, t, start, k);
        start = k + 1;
      }
    }
  }

 private:
  std::vector<std::string_view> without_attributes(const std::vector<std::string_view>& t) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < t.size(); ++i) {
      if (is_noise(t[i])) continue;
      if (is_attribute(t[i]) && i + 1 < t.size() && t[i + 1] == "(") {
        i = past_group(t, i + 1) - 1;
        continue;
      }
      out.push_back(t[i]);
    }
    return out;
  }

  void declarator(const std::string& base, const std::vector<std::string_view>& t, size_t from, size_t to) {
    if (from >= to) return;
    // `(*name)(params)`: a pointer to a function.
    if (t[from] == "(") {
      const size_t close = past_group(t, from);
      std::string name;
      size_t stars = 0;
      for (size_t k = from + 1; k + 1 < close; ++k) {
        if (t[k] == "*") ++stars;
        if (is_ident(t[k]) && t[k] != "const" && t[k] != "volatile" && t[k] != "__restrict") name = t[k];
      }
      if (name.empty() || stars == 0 || close >= to || t[close] != "(") return;
      define(name, base + " (" + std::string(stars, '*') + ")(" + joined(t, close + 1, past_group(t, close) - 1) + ")");
      return;
    }
    // `name(params)`: a function type.
    size_t name_at = to;
    for (size_t k = from; k < to; ++k) {
      if (t[k] == "(" || t[k] == "[") break;
      if (is_ident(t[k]) && t[k] != "const" && t[k] != "volatile" && t[k] != "restrict" && t[k] != "__restrict") {
        name_at = k;
      }
    }
    if (name_at == to) return;
    std::string rest;
    for (size_t k = from; k < to; ++k) {
      if (k == name_at) continue;
      rest += ' ';
      rest += t[k];
    }
    define(std::string(t[name_at]), base + rest);
  }

  void define(const std::string& name, std::string type) {
    // A repeated typedef must name the same type in C; the first one stands.
    out_.emplace(name, std::move(type));
  }

  CTypedefs& out_;
  size_t anonymous_ = 0;
};

constexpr int kMaxDepth = 32;

void expand_into(std::string& out, std::string_view type, const CTypedefs& typedefs, int depth) {
  const std::vector<std::string_view> t = tokens_of(type);
  std::vector<std::string> pieces;
  for (size_t i = 0; i < t.size(); ++i) {
    const bool after_tag = i > 0 && is_tag_keyword(t[i - 1]);
    auto it = is_ident(t[i]) && !after_tag && depth < kMaxDepth ? typedefs.find(std::string(t[i])) : typedefs.end();
    if (it == typedefs.end()) {
      pieces.emplace_back(t[i]);
      continue;
    }
    std::string inner;
    expand_into(inner, it->second, typedefs, depth + 1);
    const bool pointer = inner.find('*') != std::string::npos && inner.find('(') == std::string::npos;
    bool moved_const = false;
    if (pointer && !pieces.empty() && pieces.back() == "const") {
      // `const T` with T a pointer typedef is a constant pointer.
      pieces.pop_back();
      moved_const = true;
    }
    pieces.push_back(std::move(inner));
    if (moved_const) pieces.emplace_back("const");
  }
  for (const std::string& p : pieces) {
    if (!out.empty() && out.back() != ' ') out += ' ';
    out += p;
  }
}

}  // namespace

CTypedefs read_c_typedefs(std::string_view preprocessed) {
  CTypedefs out;
  TypedefReader reader(out);
  const std::vector<std::string_view> t = tokens_of(preprocessed);
  // File-scope declarations end at a `;` outside any group, or, for a
  // function definition, at the `}` that closes its body.
  size_t start = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "(" || t[i] == "[") {
      i = past_group(t, i) - 1;
      continue;
    }
    if (t[i] == "{") {
      const bool body = i > start && t[i - 1] == ")";
      i = past_group(t, i) - 1;
      if (body) start = i + 1;
      continue;
    }
    if (t[i] != ";") continue;
    size_t first = start;
    while (first < i && is_noise(t[first])) ++first;
    if (first < i && t[first] == "typedef") {
      reader.read(std::vector<std::string_view>(t.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                                                t.begin() + static_cast<std::ptrdiff_t>(i)));
    }
    start = i + 1;
  }
  return out;
}

std::string expand_c_typedefs(std::string_view type, const CTypedefs& typedefs) {
  std::string out;
  expand_into(out, type, typedefs, 0);
  return out;
}

}  // namespace vevez
