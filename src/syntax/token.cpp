/*
 * Builds single tokens and does the heavier work of the flat list: growing its block, bulk
 * appends, printing and comparing. Appends obtain room first, through grow and then reallocate,
 * and raise the size only after the tokens are in place, so a failed allocation leaves the stored
 * tokens as they were. Growth may move the block, which invalidates pointers and references into
 * the list.
 */
#include "syntax/token.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace flatcast_derive {

// ---------------------------------------------------------------------------
// Tokens and lists

Token make_punct_token(char c, Spacing spacing, SourceSpan span) {
  Token t;
  t.kind = TokenKind::Punctuation;
  t.punct = c;
  t.spacing = spacing;
  t.span = span;
  return t;
}

Token make_literal_token(TokenText source_text, SourceSpan span) {
  Token t;
  t.kind = TokenKind::Literal;
  t.text = source_text;
  t.span = span;
  return t;
}

Token make_identifier_token(TokenText text, bool raw, SourceSpan span) {
  Token t;
  t.kind = TokenKind::Identifier;
  t.text = text;
  t.raw = raw;
  t.span = span;
  return t;
}

void TokenList::reallocate(size_t capacity) {
  // Rejects a capacity whose byte count would wrap around and yield a block far too small.
  if (capacity > SIZE_MAX / sizeof(Token)) throw std::bad_alloc();
  // Tokens are trivially copyable: moving their bytes moves them.
  void* memory =
      std::realloc(static_cast<void*>(data_), capacity * sizeof(Token));
  // A failed realloc leaves the old block allocated and data_ still points to it, so the list
  // stays usable after the throw.
  if (memory == nullptr) throw std::bad_alloc();
  data_ = static_cast<Token*>(memory);
  capacity_ = capacity;
}

void TokenList::grow(size_t n) {
  // The subtraction cannot wrap, because size_ never exceeds a capacity that reallocate has
  // accepted; the check keeps size_ + n from overflowing.
  if (n > SIZE_MAX / sizeof(Token) - size_) throw std::bad_alloc();
  const size_t needed = size_ + n;
  size_t capacity = capacity_ < 8 ? 8 : 2 * capacity_;
  // Doubling may not be enough for a bulk append: with 8 tokens in a block of 8 and 20 more to
  // come, 16 is raised to 28.
  if (capacity < needed) capacity = needed;
  reallocate(capacity);
}

void TokenList::release() {
  std::free(static_cast<void*>(data_));
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void TokenList::append(TokenList&& other) {
  // Self-append must return here, since the last line of this function would otherwise empty the
  // list.
  if (&other == this) {
    append_range(data_, size_);
    return;
  }
  // The blocks are exchanged only if the other is at least as large, so room reserved here is not
  // lost: an empty list with capacity 100 copies from one with capacity 8.
  if (size_ == 0 && other.capacity_ >= capacity_) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  } else {
    append_range(other.data_, other.size_);
  }
  other.size_ = 0;
}

void TokenList::append_range(const Token* first, size_t count) {
  // Returning early also keeps null pointers away from memcpy when both lists are empty.
  if (count == 0) return;
  // A range of this list itself (appending a list to itself, or splicing a
  // slice of the output into the output) moves when the block grows; it is
  // found again by its offset.
  const auto begin = reinterpret_cast<uintptr_t>(data_);
  const auto end = begin + size_ * sizeof(Token);
  // Addresses are compared as integers because ordering pointers into unrelated arrays is
  // unspecified in C++.
  const auto at = reinterpret_cast<uintptr_t>(first);
  if (data_ != nullptr && at >= begin && at < end) {
    const size_t offset = static_cast<size_t>(first - data_);
    reserve_more(count);
    first = data_ + offset;
  } else {
    reserve_more(count);
  }
  // A source range inside this list ends at or before size_, where the destination starts, so the
  // two do not overlap.
  std::memcpy(static_cast<void*>(data_ + size_), first, count * sizeof(Token));
  size_ += count;
}

std::string print_tokens(const Token* first, size_t count) {
  std::string out;
  bool space_before = false;
  for (size_t i = 0; i < count; ++i) {
    const Token& t = first[i];
    if ((t.kind == TokenKind::GroupOpen || t.kind == TokenKind::GroupClose) &&
        t.delimiter == Delimiter::None) {
      continue;  // an invisible group prints its contents alone
    }
    if (space_before) out += ' ';
    space_before = true;
    switch (t.kind) {
      case TokenKind::Identifier:
        if (t.raw) out += "r#";
        out += t.text;
        break;
      case TokenKind::Literal:
        out += t.text;
        break;
      case TokenKind::Punctuation:
        out += t.punct;
        // With a Joint first colon, the tokens a, :, :, b print as "a :: b".
        if (t.spacing == Spacing::Joint) space_before = false;
        break;
      case TokenKind::GroupOpen:
        out += open_delimiter_char(t.delimiter);
        break;
      case TokenKind::GroupClose:
        out += close_delimiter_char(t.delimiter);
        break;
    }
  }
  return out;
}

std::string print_tokens(const TokenList& tokens) {
  return print_tokens(tokens.data(), tokens.size());
}

namespace {

bool is_invisible_delimiter(const Token& t) {
  return (t.kind == TokenKind::GroupOpen || t.kind == TokenKind::GroupClose) &&
         t.delimiter == Delimiter::None;
}

/// The same token but for its spacing and span.
bool same_token_ignoring_spacing(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Identifier:
      return a.raw == b.raw && a.text == b.text;
    case TokenKind::Literal:
      return a.text == b.text;
    case TokenKind::Punctuation:
      return a.punct == b.punct;
    case TokenKind::GroupOpen:
    case TokenKind::GroupClose:
      return a.delimiter == b.delimiter;
  }
  return false;
}

}  // namespace

bool same_tokens_ignoring_spacing(const TokenList& a, const TokenList& b) {
  size_t i = 0;
  size_t j = 0;
  while (true) {
    while (i < a.size() && is_invisible_delimiter(a[i])) ++i;
    while (j < b.size() && is_invisible_delimiter(b[j])) ++j;
    // Trailing invisible delimiters were skipped just above, so they cannot make one list look
    // longer than the other.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (!same_token_ignoring_spacing(a[i], b[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace flatcast_derive
