#include "jsx/rewrite.h"

#include "jsx/chars.h"
#include "jsx/scanners.h"
#include "support/text_list.h"

namespace vevez::jsx {
namespace {

// The bytes of the character that starts at text[i]: a whole UTF-8 sequence
// when one stands there, else the single byte.
size_t char_length(std::string_view text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (i + length > text.size()) return 1;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  std::optional<ExprToken> next() {
    const size_t n = text_.size(), start = pos_;
    if (start >= n) return std::nullopt;
    char b = text_[start];
    if (b == '"' || b == '\'') {
      // A literal's interpolations may hold literals of their own; an
      // unterminated literal runs to the end.
      pos_ = literal_end(text_, start);
      after_dot_ = false;
      return token(ExprTokenKind::StrLit, start);
    }
    if (b == '/' && start + 1 < n && text_[start + 1] == '/') {
      size_t feed = text_.find('\n', start);
      pos_ = feed == std::string_view::npos ? n : feed;
      return token(ExprTokenKind::Other, start);
    }
    if (is_ident_start(b)) return identifier();
    if (is_ascii_digit(b)) {
      while (pos_ < n && (is_ident_char(text_[pos_]) || text_[pos_] == '.')) ++pos_;
      after_dot_ = false;
      return token(ExprTokenKind::Other, start);
    }
    pos_ += char_length(text_, start);
    after_dot_ = b == '.';
    return token(ExprTokenKind::Other, start);
  }

 private:
  ExprToken token(ExprTokenKind kind, size_t start) const { return {kind, text_.substr(start, pos_ - start), {}}; }

  size_t ident_end(size_t from) const {
    while (from < text_.size() && is_ident_char(text_[from])) ++from;
    return from;
  }

  // A name followed by ":" (not "::") after a ",", a "{" or nothing is an
  // object literal's key.
  bool is_key(size_t start, size_t end) const {
    size_t after = end;
    while (after < text_.size() && is_scan_blank(text_[after])) ++after;
    if (after >= text_.size() || text_[after] != ':') return false;
    if (after + 1 < text_.size() && text_[after + 1] == ':') return false;
    size_t before = start;
    while (before > 0 && is_scan_blank(text_[before - 1])) --before;
    return before == 0 || text_[before - 1] == ',' || text_[before - 1] == '{';
  }

  ExprToken identifier() {
    const size_t start = pos_, end = ident_end(start);
    pos_ = end;
    const bool was_after_dot = after_dot_;
    after_dot_ = false;
    if (was_after_dot) return token(ExprTokenKind::Other, start);
    if (end + 1 < text_.size() && text_[end] == '.' && is_ident_start(text_[end + 1])) {
      size_t member_end = ident_end(end + 1);
      pos_ = member_end;
      return {ExprTokenKind::Member, text_.substr(start, end - start), text_.substr(end + 1, member_end - end - 1)};
    }
    return token(is_key(start, end) ? ExprTokenKind::Other : ExprTokenKind::Ident, start);
  }

  std::string_view text_;
  size_t pos_ = 0;
  bool after_dot_ = false;
};

// Walks a double-quoted literal: its text outside interpolations goes to
// `on_text` (with "${" and "}" around each interpolation), the tokens of each
// interpolation to `on_token`, and the literals inside those are walked the
// same way, depth first, down to kMaxInterpolationNesting literals; a deeper
// one goes to `on_text` whole. The open literals and interpolations are kept
// on a list rather than the call stack.
template <class OnToken, class OnText>
void walk_literal(std::string_view literal, OnToken on_token, OnText on_text) {
  struct Frame {
    bool is_literal;
    std::string_view text;  // a literal's text
    size_t at = 0;          // how far into it
    Tokenizer tokens;       // an interpolation's tokens
  };
  std::vector<Frame> frames;
  frames.push_back({true, literal, 0, Tokenizer({})});
  size_t literals = 1;
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (!top.is_literal) {
      auto token = top.tokens.next();
      if (!token) {
        frames.pop_back();
        on_text("}");
      } else if (token->kind == ExprTokenKind::StrLit && token->text[0] == '"') {
        if (literals == kMaxInterpolationNesting) {
          on_text(token->text);
        } else {
          frames.push_back({true, token->text, 0, Tokenizer({})});
          ++literals;
        }
      } else {
        on_token(*token);
      }
      continue;
    }
    std::string_view t = top.text;
    size_t j = top.at;
    while (j < t.size() && !(t[j] == '$' && j + 1 < t.size() && t[j + 1] == '{')) j += t[j] == '\\' ? 2 : 1;
    if (j >= t.size()) {
      on_text(t.substr(top.at));
      frames.pop_back();
      --literals;
      continue;
    }
    on_text(t.substr(top.at, j + 2 - top.at));
    // The expression ends at the "}" that closes the "{"; without one, at the
    // literal's last byte, which is then dropped.
    size_t expr = j + 2, k = expr, depth = 1;
    for (; k < t.size(); ++k) {
      if (t[k] == '{') ++depth;
      if (t[k] == '}' && --depth == 0) break;
    }
    std::string_view inside;
    if (k < t.size()) {
      inside = t.substr(expr, k - expr);
      top.at = k + 1;
    } else {
      inside = t.substr(expr, t.size() - 1 > expr ? t.size() - 1 - expr : 0);
      top.at = t.size();
    }
    frames.push_back({false, {}, 0, Tokenizer(inside)});
  }
}

void collect_from(std::vector<std::string>& names, const ExprToken& token) {
  if (token.kind == ExprTokenKind::Ident || token.kind == ExprTokenKind::Member) {
    append_unless_present(names, std::string(token.text));
  }
}

std::string renamed(const RenameScope& scope, std::string_view name) {
  auto found = scope.names.find(name);
  return found == scope.names.end() ? std::string(name) : found->second;
}

bool is_interpolated_literal(const ExprToken& token) {
  return token.kind == ExprTokenKind::StrLit && token.text[0] == '"';
}

}  // namespace

std::string map_tokens(std::string_view text, const TokenMapper& callback) {
  std::string out;
  out.reserve(text.size());
  Tokenizer tokens(text);
  while (auto token = tokens.next()) {
    if (auto piece = callback(*token)) out += *piece;
  }
  return out;
}

std::optional<std::string> collect_idents(std::vector<std::string>& names, const ExprToken& token) {
  if (is_interpolated_literal(token)) {
    walk_literal(token.text, [&](const ExprToken& inner) { collect_from(names, inner); }, [](std::string_view) {});
  } else {
    collect_from(names, token);
  }
  return std::nullopt;
}

std::optional<std::string> rename_ident(const RenameScope& scope, const ExprToken& token) {
  switch (token.kind) {
    case ExprTokenKind::Ident: return renamed(scope, token.text);
    case ExprTokenKind::Member: {
      if (!scope.members.empty()) {
        auto found = scope.members.find({std::string(token.text), std::string(token.member)});
        if (found != scope.members.end()) return found->second;
      }
      return renamed(scope, token.text) + "." + std::string(token.member);
    }
    case ExprTokenKind::StrLit: {
      if (!is_interpolated_literal(token) || token.text.find("${") == std::string_view::npos) {
        return std::string(token.text);
      }
      std::string out;
      walk_literal(
          token.text, [&](const ExprToken& inner) { out += *rename_ident(scope, inner); },
          [&](std::string_view text) { out += text; });
      return out;
    }
    case ExprTokenKind::Other: return std::string(token.text);
  }
  return std::string(token.text);
}

std::string rename_idents(std::string_view text, const RenameScope& scope) {
  if (scope.names.empty() && scope.members.empty()) return std::string(text);
  return map_tokens(text, [&scope](const ExprToken& token) { return rename_ident(scope, token); });
}

}  // namespace vevez::jsx
