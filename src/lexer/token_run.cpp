#include "lexer/token_run.h"

#include <sys/mman.h>

#include <memory>
#include <new>
#include <utility>

namespace zvr {

namespace {

constexpr size_t kPieceBytes = TokenRun::kPiece * sizeof(Token);

}  // namespace

TokenRun::TokenRun(TokenRun&& o) noexcept
    : pieces_(std::move(o.pieces_)), size_(std::exchange(o.size_, 0)), dropped_(std::exchange(o.dropped_, 0)) {
  o.pieces_.clear();
}

TokenRun& TokenRun::operator=(TokenRun&& o) noexcept {
  if (this != &o) {
    Clear();
    pieces_ = std::move(o.pieces_);
    o.pieces_.clear();
    size_ = std::exchange(o.size_, 0);
    dropped_ = std::exchange(o.dropped_, 0);
  }
  return *this;
}

// A mapping of its own: given back, its pages leave the process at once
// instead of staying in the heap. A script that fills one piece goes on
// to fill more: their pages are made in one call, not in a fault each.
void TokenRun::AddPiece() {
  if (onPieceFull && !pieces_.empty()) onPieceFull(Piece(pieces_.size() - 1));
  const int populate = pieces_.empty() ? 0 : MAP_POPULATE;
  void* p = ::mmap(nullptr, kPieceBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  pieces_.push_back(static_cast<Token*>(p));
}

void TokenRun::DropPiece(size_t p) {
  Token* piece = pieces_[p];
  if (!piece) return;
  size_t begin = p * kPiece;
  size_t count = size_ - begin < kPiece ? size_ - begin : kPiece;
  std::destroy_n(piece, count);
  ::munmap(piece, kPieceBytes);
  pieces_[p] = nullptr;
}

void TokenRun::DropBefore(size_t i) {
  for (; dropped_ < pieces_.size() && (dropped_ + 1) * kPiece <= i; ++dropped_) DropPiece(dropped_);
}

std::vector<Token> TokenRun::TakeAll() {
  std::vector<Token> all;
  all.reserve(size_);
  for (size_t i = 0; i < size_; ++i) all.push_back(std::move((*this)[i]));
  Clear();
  return all;
}

void TokenRun::Clear() {
  for (size_t p = dropped_; p < pieces_.size(); ++p) DropPiece(p);
  pieces_.clear();
  size_ = 0;
  dropped_ = 0;
}

}  // namespace zvr
