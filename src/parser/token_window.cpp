#include "parser/token_window.h"

#include <utility>

namespace vevez {

void TokenWindow::pull_from_list() {
  if (list_next_ < list_.size()) {
    Token& token = list_[list_next_++];
    done_ = token.kind.is(TokenKind::Eof);
    push(std::move(token));
  } else {
    // A list without its Eof: one at the end of the last token.
    const uint64_t at = end_ == 0 ? 0 : (*this)[end_ - 1].span.end;
    done_ = true;
    push(Token{TokenKind::Eof, Span{at, at}});
  }
  if (done_) {
    list_.clear();
    list_.shrink_to_fit();
  }
}

void TokenWindow::start_chunk() {
  VEVEZ_CHECK((end_ >> kShift) == chunks_.size(), "a chunk started before the last one is full");
  std::vector<Token> fresh = std::move(spare_);
  spare_ = {};
  if (fresh.capacity() < kChunk) fresh.reserve(kChunk);
  chunks_.push_back(std::move(fresh));
}

void TokenWindow::release_before(uint64_t i) {
  // The chunk holding the last token read stays, so the window never empties.
  const uint64_t last_needed = (i < end_ ? i : (end_ == 0 ? 0 : end_ - 1)) >> kShift;
  while (first_chunk_ < last_needed) {
    std::vector<Token>& chunk = chunks_[first_chunk_];
    chunk.clear();
    if (spare_.capacity() == 0) {
      spare_ = std::move(chunk);
    } else {
      chunk.shrink_to_fit();
    }
    chunk = {};
    ++first_chunk_;
  }
}

}  // namespace vevez
