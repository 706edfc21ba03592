#pragma once
// The parser's tokens: pulled from a lexer (or a ready list) as the cursor and
// the lookaheads reach them, and released chunk by chunk once the parser is
// past them, so that a large file never has all its tokens alive beside the
// tree it becomes.
//
// Positions are absolute token indexes. A token keeps its address until it is
// released: chunks are allocated once at their full size and never grow.

#include <cstdint>
#include <vector>

#include "lexer/lexer.h"
#include "lexer/token.h"
#include "support/check.h"

namespace vevez {

class TokenWindow {
 public:
  // Pulls from the lexer, which must outlive the window.
  explicit TokenWindow(Lexer& lexer) : lexer_(&lexer) {}
  // Takes a ready list; one that does not end with Eof gets one.
  explicit TokenWindow(std::vector<Token> tokens) : list_(std::move(tokens)) {}

  TokenWindow(TokenWindow&&) noexcept = default;
  TokenWindow& operator=(TokenWindow&&) noexcept = default;
  TokenWindow(const TokenWindow&) = delete;
  TokenWindow& operator=(const TokenWindow&) = delete;

  // Is there a token at i? Reads on as far as i; never past the first Eof.
  bool has(uint64_t i) { return i < end_ || fill(i); }
  // The token at i, which has(i) answered and which is not yet released.
  const Token& operator[](uint64_t i) const {
    VEVEZ_CHECK(i < end_ && (i >> kShift) >= first_chunk_, "a token outside the window");
    return chunks_[i >> kShift][i & kMask];
  }
  // Every token up to the Eof read; their number.
  uint64_t read_all() {
    while (!done_) pull();
    return end_;
  }
  // The first index not yet released.
  uint64_t first_kept() const { return first_chunk_ << kShift; }
  // A guess at the number of tokens, to size the parser's lists.
  uint64_t expected_count() const { return lexer_ ? lexer_->source_bytes() / 4 : list_.size(); }

  // Frees the chunks whose every token lies before i. Nothing before i may be
  // asked for again.
  void release_before(uint64_t i);
  void release_all() { release_before(read_all()); }

 private:
  // 4096 tokens a chunk: small beside a large file, large beside the lookaheads.
  static constexpr unsigned kShift = 12;
  static constexpr uint64_t kChunk = uint64_t{1} << kShift;
  static constexpr uint64_t kMask = kChunk - 1;

  bool fill(uint64_t i) {
    while (i >= end_ && !done_) pull();
    return i < end_;
  }
  // Reads one more token. The lexer's path is the hot one and stays inline.
  void pull() {
    if (!lexer_) return pull_from_list();
    if ((end_ & kMask) == 0) start_chunk();
    done_ = lexer_->next_into(chunks_.back());
    ++end_;
  }
  void pull_from_list();
  void push(Token&& token) {
    // Every chunk but the last is full, so a token at a chunk boundary starts one.
    if ((end_ & kMask) == 0) start_chunk();
    chunks_.back().push_back(std::move(token));
    ++end_;
  }
  void start_chunk();

  Lexer* lexer_ = nullptr;
  std::vector<Token> list_;
  uint64_t list_next_ = 0;
  // By absolute chunk number; released ones are empty.
  std::vector<std::vector<Token>> chunks_;
  uint64_t first_chunk_ = 0;
  // A released chunk kept for the next one, so its memory is reused.
  std::vector<Token> spare_;
  uint64_t end_ = 0;  // tokens read so far
  bool done_ = false;
};

}  // namespace vevez
