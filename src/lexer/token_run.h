// Tokens in pieces, for the one pass from the lexer to the parser: each
// piece is its own mapping, so the parser gives the system back the
// pieces it is done with while the tree grows, and a big script never
// holds all its tokens and all its nodes at once.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <span>
#include <vector>

#include "lexer/token.h"

namespace zvr {

class TokenRun {
 public:
  // Tokens per piece: 72 pages of records.
  static constexpr size_t kPiece = 4096;

  TokenRun() = default;
  TokenRun(TokenRun&& o) noexcept;
  TokenRun& operator=(TokenRun&& o) noexcept;
  TokenRun(const TokenRun&) = delete;
  TokenRun& operator=(const TokenRun&) = delete;
  ~TokenRun() { Clear(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Token `i`, in a piece not given back.
  Token& operator[](size_t i) { return pieces_[i / kPiece][i % kPiece]; }
  const Token& operator[](size_t i) const { return pieces_[i / kPiece][i % kPiece]; }
  Token& back() { return (*this)[size_ - 1]; }
  // The tokens piece by piece, for passes over all of them (before any
  // piece is given back).
  size_t PieceCount() const { return pieces_.size(); }
  std::span<Token> Piece(size_t p) { return {pieces_[p], PieceSize(p)}; }
  std::span<const Token> Piece(size_t p) const { return {pieces_[p], PieceSize(p)}; }
  // A new default token at the end (throws std::bad_alloc when the system
  // has no room for a new piece).
  Token& emplace_back() {
    if (size_ == pieces_.size() * kPiece) AddPiece();
    Token* t = new (&pieces_[size_ / kPiece][size_ % kPiece]) Token();
    ++size_;
    return *t;
  }

  // While set, called with each full piece as the next one is begun. The
  // lexer only adds tokens at the end, so that piece's tokens are final:
  // a writer may lay them out while the lexer goes on.
  std::function<void(std::span<Token>)> onPieceFull;

  // Gives back every piece that lies wholly before token `i`: none of
  // those tokens may be read again.
  void DropBefore(size_t i);
  // All the tokens as one list, from a run nothing was given back from;
  // the run is left empty.
  std::vector<Token> TakeAll();

 private:
  size_t PieceSize(size_t p) const { return size_ - p * kPiece < kPiece ? size_ - p * kPiece : kPiece; }
  void AddPiece();
  void Clear();
  void DropPiece(size_t p);
  std::vector<Token*> pieces_;  // nullptr once given back
  size_t size_ = 0;
  size_t dropped_ = 0;  // the pieces before this one are given back
};

}  // namespace zvr
