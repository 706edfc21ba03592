#include "parser/front_end.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/parser.h"
#include "support/file.h"
#include "support/parallel.h"
#include "support/printable.h"
#include "support/utf8.h"

namespace vevez {

ParsedFile parse_text(std::string text) {
  ParsedFile parsed;
  parsed.text = std::move(text);
  // Lexed as the parser reads, so only a window of tokens is ever alive.
  Lexer lexer(parsed.text);
  parsed.program = Parser(lexer).parse_program();
  parsed.lex_errors = std::move(lexer).take_errors();
  parsed.parse_errors = std::move(parsed.program.errors);
  parsed.program.errors.clear();
  return parsed;
}

Result<ParsedFile> parse_file(const std::filesystem::path& path) { return parse_file(path, 1); }

Result<ParsedFile> parse_file(const std::filesystem::path& path, size_t threads) {
  auto read = file::read_text(path);
  if (!read) return err(file::describe(read.error(), printable(path.native())));
  return parse_text(std::move(read).value(), threads);
}

namespace {

// Words that begin an item at the start of a line. No continuation of an
// item that ends on the line before can begin with one of them, so a line
// starting so is where the item loop stands between items, unless the piece
// before it ends inside something (a block, a string, a comment), which its
// own parse then reports.
constexpr std::string_view kItemStarts[] = {"fun ",   "struct ", "export ", "enum ", "impl ",   "trait ", "test ",
                                            "async ", "asm ",    "extern ", "///",   "import ", "link "};

bool begins_item(std::string_view text, size_t at) {
  for (std::string_view word : kItemStarts) {
    if (text.substr(at, word.size()) == word) return true;
  }
  return false;
}

// Byte offsets where the pieces begin: 0, then the first item start at or
// after each even share of the text.
std::vector<size_t> piece_starts(std::string_view text, size_t pieces) {
  std::vector<size_t> starts{0};
  for (size_t k = 1; k < pieces; ++k) {
    size_t at = std::max(text.size() * k / pieces, starts.back() + 1);
    while (true) {
      at = text.find('\n', at);
      if (at == std::string_view::npos) return starts;
      ++at;
      if (begins_item(text, at)) break;
    }
    starts.push_back(at);
  }
  return starts;
}

// Characters (code points, as the lexer counts them) in a run of bytes: the
// bytes that do not continue a sequence.
uint64_t count_chars(std::string_view bytes) {
  uint64_t n = 0;
  for (char c : bytes) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

struct Piece {
  Program program;
  std::vector<LexError> lex_errors;
  bool ended_in_comment = false;
};

}  // namespace

ParsedFile parse_text(std::string text, size_t threads, size_t piece_bytes) {
  piece_bytes = std::max<size_t>(piece_bytes, 1);
  if (threads <= 1 || text.size() < 2 * piece_bytes) return parse_text(std::move(text));
  const std::vector<size_t> starts = piece_starts(text, std::min(threads * 4, text.size() / piece_bytes));
  if (starts.size() < 2) return parse_text(std::move(text));
  const std::string_view whole = text;
  const auto piece_text = [&](size_t k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : whole.size();
    return whole.substr(starts[k], end - starts[k]);
  };
  std::vector<uint64_t> bases(starts.size(), 0);
  if (!utf8::is_ascii(whole)) {
    std::vector<uint64_t> chars(starts.size(), 0);
    parallel_for(starts.size(), threads, [&](size_t k) { chars[k] = count_chars(piece_text(k)); });
    for (size_t k = 1; k < starts.size(); ++k) bases[k] = bases[k - 1] + chars[k - 1];
  } else {
    for (size_t k = 0; k < starts.size(); ++k) bases[k] = starts[k];
  }
  std::vector<Piece> pieces(starts.size());
  parallel_for(starts.size(), threads, [&](size_t k) {
    Lexer lexer(piece_text(k), bases[k]);
    pieces[k].program = Parser(lexer).parse_program();
    pieces[k].lex_errors = std::move(lexer).take_errors();
    pieces[k].ended_in_comment = lexer.ended_in_comment();
  });
  for (size_t k = 0; k < pieces.size(); ++k) {
    const bool last = k + 1 == pieces.size();
    if (!pieces[k].lex_errors.empty() || !pieces[k].program.errors.empty() || (!last && pieces[k].ended_in_comment)) {
      return parse_text(std::move(text));
    }
  }
  ParsedFile parsed;
  size_t items = 0;
  for (const Piece& piece : pieces) items += piece.program.items.size();
  parsed.program.items.reserve(items);
  for (Piece& piece : pieces) {
    for (Item& item : piece.program.items) parsed.program.items.push_back(std::move(item));
  }
  parsed.program.span = Span::merge(pieces.front().program.span, pieces.back().program.span);
  parsed.text = std::move(text);
  return parsed;
}

}  // namespace vevez
