// Tokens: the values that cross between the compiler and the derives.
//
// A TokenList is flat: a delimited group is a GroupOpen token, the group's
// contents, and a GroupClose token. The open token records how far away its
// close token is, so a whole group is skipped in one step and a slice of a
// list stays valid when it is copied elsewhere. Being flat, a list is copied,
// printed and destroyed without recursion, however deeply its groups nest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace flatcast_derive {

/// The context of one expansion (syntax/expansion_context.hpp), which the
/// functions that make texts or join spans take.
class ExpansionContext;

/// A source location, as a handle that only the host can interpret.
/// Handle 0 is reserved for the call site of the derive use; the bridge maps
/// the host's own handles to 1.. and back.
struct SourceSpan {
  uint32_t handle = 0;

  static constexpr SourceSpan call_site() { return SourceSpan{}; }
  constexpr bool is_call_site() const { return handle == 0; }
  friend constexpr bool operator==(SourceSpan, SourceSpan) = default;
};

/// The span of the derive use. Every generated token carries it unless the
/// code that emits the token names another span.
constexpr SourceSpan call_site_span() { return SourceSpan::call_site(); }

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };

/// The characters of a delimiter: `(` `)`, `{` `}`, `[` `]`; 0 for the
/// invisible group, which has none.
constexpr char open_delimiter_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return '(';
    case Delimiter::Brace:
      return '{';
    case Delimiter::Bracket:
      return '[';
    case Delimiter::None:
      break;
  }
  return 0;
}
constexpr char close_delimiter_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ')';
    case Delimiter::Brace:
      return '}';
    case Delimiter::Bracket:
      return ']';
    case Delimiter::None:
      break;
  }
  return 0;
}
/// The delimiter that `c` opens or closes; None for any other character.
constexpr Delimiter delimiter_of_char(char c) {
  constexpr Delimiter kVisible[] = {Delimiter::Parenthesis, Delimiter::Brace,
                                    Delimiter::Bracket};
  for (Delimiter d : kVisible) {
    if (c == open_delimiter_char(d) || c == close_delimiter_char(d)) return d;
  }
  return Delimiter::None;
}

/// Joint: the punctuation is immediately followed by the next token, which
/// makes multi-character operators (`::`, `->`) and lifetimes (`'a`).
enum class Spacing : uint8_t { Alone, Joint };

enum class TokenKind : uint8_t {
  Identifier,
  Punctuation,
  Literal,
  GroupOpen,
  GroupClose,
};

/// The text of an identifier or literal token: a view of bytes that stay in
/// place, and unchanged, for as long as the token may be used.
///
/// A token is a plain value (copying one, or a whole list, copies bytes and
/// allocates nothing), so it cannot own its text. The bytes live in static
/// storage (a string literal of the code, the text of a template), in the
/// host's input buffer, or in the text store of the running expansion
/// (ExpansionContext::text), which keeps every text it stores until the
/// expansion ends. A string literal converts to a TokenText without a copy;
/// any other text is either copied into the store or, when its bytes are
/// known to stay, taken as it stands with `borrow`. Views of a token's text
/// therefore stay valid when the token is copied, moved or destroyed.
///
/// It reads like a `std::string_view` (comparisons, `size`, `substr`,
/// conversion), which is what the code that reads tokens expects.
#pragma pack(push, 4)
class TokenText {
 public:
  static constexpr size_t npos = std::string_view::npos;

  constexpr TokenText() = default;
  /// A string literal (or another character array in static storage: a
  /// constant evaluation admits no other), without a copy.
  template <size_t N>
  consteval TokenText(const char (&text)[N])  // NOLINT: implicit by design
      : data_(text), size_(literal_view(text).size()) {}
  TokenText(const TokenText&) = default;
  TokenText& operator=(const TokenText&) = default;

  /// `text` without a copy. Only for bytes that outlive every token of the
  /// running expansion: static storage, the expansion's input, or bytes its
  /// text store holds.
  static constexpr TokenText borrow(std::string_view text) {
    TokenText t;
    if (!text.empty()) {
      t.data_ = text.data();
      t.size_ = static_cast<uint32_t>(text.size());
    }
    return t;
  }

  constexpr const char* data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr size_t length() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr std::string_view view() const { return {data_, size_}; }
  constexpr operator std::string_view() const { return {data_, size_}; }
  std::string str() const { return std::string(data_, size_); }

  constexpr char operator[](size_t i) const { return data_[i]; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[size_ - 1]; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  constexpr std::string_view substr(size_t pos, size_t count = npos) const {
    return view().substr(pos, count);
  }
  constexpr bool starts_with(std::string_view s) const {
    return view().starts_with(s);
  }
  constexpr bool starts_with(char c) const { return view().starts_with(c); }
  constexpr bool ends_with(std::string_view s) const {
    return view().ends_with(s);
  }
  constexpr bool ends_with(char c) const { return view().ends_with(c); }
  constexpr size_t find(std::string_view s, size_t pos = 0) const {
    return view().find(s, pos);
  }
  constexpr size_t find(char c, size_t pos = 0) const {
    return view().find(c, pos);
  }

  // A string literal would convert both to a view and to a TokenText; its
  // own overloads take it as it is.
  friend constexpr bool operator==(const TokenText& a, const TokenText& b) {
    return a.view() == b.view();
  }
  friend constexpr bool operator==(const TokenText& a, std::string_view b) {
    return a.view() == b;
  }
  template <size_t N>
  friend constexpr bool operator==(const TokenText& a, const char (&b)[N]) {
    return a.view() == literal_view(b);
  }
  friend constexpr auto operator<=>(const TokenText& a, const TokenText& b) {
    return a.view() <=> b.view();
  }
  friend constexpr auto operator<=>(const TokenText& a, std::string_view b) {
    return a.view() <=> b;
  }
  template <size_t N>
  friend constexpr auto operator<=>(const TokenText& a, const char (&b)[N]) {
    return a.view() <=> literal_view(b);
  }
  /// Writes the text to any stream that takes a `std::string_view`, without
  /// this header depending on the streams.
  template <class Stream>
  requires requires(Stream& s, std::string_view v) { s << v; }
  friend Stream& operator<<(Stream& s, const TokenText& t) {
    s << t.view();
    return s;
  }
  friend std::string operator+(std::string a, const TokenText& b) {
    return a.append(b.data_, b.size_);
  }
  friend std::string operator+(const TokenText& a, std::string_view b) {
    std::string out(a.data_, a.size_);
    return out.append(b);
  }
  friend std::string operator+(const char* a, const TokenText& b) {
    std::string out(a);
    return out.append(b.data_, b.size_);
  }

 private:
  friend struct Token;

  // A character array's text: without its terminating NUL, if it has one.
  template <size_t N>
  static constexpr std::string_view literal_view(const char (&text)[N]) {
    return {text, text[N - 1] == '\0' ? N - 1 : N};
  }

  // Never null, so that the view of an empty text is a valid one. Aligned
  // to 4 only (the pack above), so that a Token takes 32 bytes.
  const char* data_ = "";
  uint32_t size_ = 0;
};
#pragma pack(pop)

/// One element of a flat TokenList. A plain value of 32 bytes: copying,
/// moving and destroying tokens is copying bytes.
struct Token {
  /// Identifier: its text without `r#`. Literal: its source text, exactly as
  /// written (`0x10u8`, `b'A'`, `r#"x"#`). Empty for every other kind.
  TokenText text;
  /// GroupOpen: the opening delimiter; GroupClose: the closing delimiter;
  /// otherwise the token itself.
  SourceSpan span;
  /// GroupOpen: the span of the whole group (the host's Group::span).
  SourceSpan group_span;
  /// GroupOpen: the distance to the matching GroupClose (close index =
  /// open index + extent). Zero for every other kind.
  uint32_t extent = 0;
  TokenKind kind = TokenKind::Punctuation;
  Delimiter delimiter = Delimiter::None;  // GroupOpen and GroupClose
  Spacing spacing = Spacing::Alone;       // Punctuation
  bool raw = false;                       // Identifier written `r#name`
  char punct = 0;                         // Punctuation

  bool is_identifier() const { return kind == TokenKind::Identifier; }
  bool is_identifier(std::string_view t) const {
    // The parser asks this of nearly every token it meets; the fields are
    // compared directly, so that unoptimised builds make no further calls.
    return kind == TokenKind::Identifier && !raw && text.size_ == t.size() &&
           (text.size_ == 0 ||
            std::memcmp(text.data_, t.data(), t.size()) == 0);
  }
  bool is_punct(char c) const {
    return kind == TokenKind::Punctuation && punct == c;
  }
  bool is_literal() const { return kind == TokenKind::Literal; }
  bool is_group_open() const { return kind == TokenKind::GroupOpen; }
  bool is_group_open(Delimiter d) const {
    return kind == TokenKind::GroupOpen && delimiter == d;
  }
  bool is_group_close() const { return kind == TokenKind::GroupClose; }
};

static_assert(std::is_trivially_copyable_v<Token>);
static_assert(sizeof(Token) == 32);

Token make_punct_token(char c, Spacing spacing, SourceSpan span);
/// A literal token from its source text.
Token make_literal_token(TokenText source_text, SourceSpan span);
/// An identifier token without validation; `raw` marks `r#name`.
Token make_identifier_token(TokenText text, bool raw, SourceSpan span);

/// A sequence of token trees in flat form (see the file comment).
///
/// Tokens are plain bytes, so the list keeps them in one malloc block of its
/// own that appends fill with `memcpy` and that grows with `realloc`;
/// nothing is constructed or destroyed token by token.
class TokenList {
 public:
  TokenList() = default;
  TokenList(const TokenList& other) { append_range(other.data_, other.size_); }
  TokenList(TokenList&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  TokenList& operator=(const TokenList& other) {
    if (this != &other) {
      size_ = 0;
      append_range(other.data_, other.size_);
    }
    return *this;
  }
  TokenList& operator=(TokenList&& other) noexcept {
    if (this != &other) {
      release();
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = 0;
      other.capacity_ = 0;
    }
    return *this;
  }
  ~TokenList() {
    if (data_ != nullptr) release();
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Token& operator[](size_t i) const { return data_[i]; }
  Token& operator[](size_t i) { return data_[i]; }
  const Token& front() const { return data_[0]; }
  const Token& back() const { return data_[size_ - 1]; }
  const Token* data() const { return data_; }
  Token* data() { return data_; }
  const Token* begin() const { return data_; }
  const Token* end() const { return data_ + size_; }
  /// Makes room for `n` tokens in all, exactly.
  void reserve(size_t n) {
    if (n > capacity_) reallocate(n);
  }
  size_t capacity() const { return capacity_; }
  /// Makes room for `n` more tokens, growing geometrically, so that a run of
  /// appends costs no more reallocation than pushing one token at a time.
  void reserve_more(size_t n) {
    if (capacity_ - size_ < n) grow(n);
  }
  void clear() { size_ = 0; }

  /// Index of the token tree after the one starting at `i` (skips a whole
  /// group when `i` is a GroupOpen).
  size_t next_tree(size_t i) const {
    return data_[i].kind == TokenKind::GroupOpen ? i + data_[i].extent + 1
                                                 : i + 1;
  }
  /// Index of the matching GroupClose of the GroupOpen at `i`.
  size_t group_close(size_t i) const { return i + data_[i].extent; }

  /// Appends one token. A GroupOpen or GroupClose must come through
  /// open_group/close_group or as part of a whole copied group.
  void push(const Token& token) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = token;
  }
  /// Appends a default token for the caller to fill in where it stands,
  /// which saves building the token elsewhere and moving it; the same rule
  /// as for push applies.
  Token& push_default() {
    if (size_ == capacity_) grow(1);
    Token* t = data_ + size_++;
    *t = Token{};
    return *t;
  }
  /// Appends the whole list (its groups stay intact); `other` may be this
  /// list.
  void append(const TokenList& other) {
    append_range(other.data_, other.size_);
  }
  /// The same for a list that is no longer needed: it takes over the
  /// other's block when this one is empty, and the other is left empty.
  void append(TokenList&& other);
  /// Appends the tokens [first, first + count) of a list; the range must
  /// consist of whole token trees and may lie in this list.
  void append_range(const Token* first, size_t count);

  /// Starts a group; returns the index of its GroupOpen for close_group.
  size_t open_group(Delimiter delimiter, SourceSpan open_span,
                    SourceSpan group_span) {
    Token& t = push_default();
    t.kind = TokenKind::GroupOpen;
    t.delimiter = delimiter;
    t.span = open_span;
    t.group_span = group_span;
    return size_ - 1;
  }
  void close_group(size_t open_index, SourceSpan close_span) {
    const Delimiter delimiter = data_[open_index].delimiter;
    data_[open_index].extent = static_cast<uint32_t>(size_ - open_index);
    Token& t = push_default();
    t.kind = TokenKind::GroupClose;
    t.delimiter = delimiter;
    t.span = close_span;
  }

  /// Copies the token trees in [first, last) into a new list.
  TokenList slice(size_t first, size_t last) const {
    TokenList out;
    out.append_range(data_ + first, last - first);
    return out;
  }

 private:
  /// Grows to hold at least `n` more tokens: double the capacity or more.
  void grow(size_t n);
  void reallocate(size_t capacity);
  void release();

  Token* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

/// Prints tokens as text: one space between tokens, none after Joint
/// punctuation; group delimiters print as `(`/`)`, `[`/`]`, `{`/`}`, and an
/// invisible group prints its contents alone. This is the notation in which
/// the expansion tests write expected output.
std::string print_tokens(const TokenList& tokens);
std::string print_tokens(const Token* first, size_t count);

/// Whether two lists hold the same tokens when spacing is ignored: `>>` and
/// `> >` are equal, and so are `&&` and `& &`. Spans play no part, and the
/// delimiters of invisible groups are passed over as print_tokens passes
/// them, so the comparison agrees with the printed texts but for spacing.
bool same_tokens_ignoring_spacing(const TokenList& a, const TokenList& b);

}  // namespace flatcast_derive
