#include "syntax/lexer.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "syntax/literal.hpp"
#include "syntax/punctuation.hpp"
#include "syntax/unicode_tables.hpp"

namespace flatcast_derive {

namespace {

// ---------------------------------------------------------------------------
// Messages

constexpr std::string_view kUnexpectedClose = "unexpected closing delimiter: `";
constexpr std::string_view kMismatchedClose = "mismatched closing delimiter: `";
constexpr std::string_view kUnclosedDelimiter =
    "this file contains an unclosed delimiter";
constexpr std::string_view kUnterminatedBlockComment =
    "unterminated block comment";
constexpr std::string_view kUnterminatedBlockDoc =
    "unterminated block doc-comment";
constexpr std::string_view kBareCrDoc = "bare CR not allowed in doc-comment";
constexpr std::string_view kBareCrBlockDoc =
    "bare CR not allowed in block doc-comment";
constexpr std::string_view kLifetimeNumber =
    "lifetimes cannot start with a number";
constexpr std::string_view kInvalidUtf8 = "source text is not valid UTF-8";
constexpr std::string_view kTooLarge = "source text is too large";

// ---------------------------------------------------------------------------
// Keywords

struct KeywordEntry {
  std::string_view text;
  bool can_be_raw;
  int edition;  // the first edition that reserves the word
};

// The first edition; a word it reserves is a keyword in every edition.
constexpr int kFirstEdition = 2015;

constexpr KeywordEntry kKeywords[] = {
#define FCD_KEYWORD(text, can_be_raw, edition) {text, can_be_raw, edition},
#include "syntax/keywords.def"
#undef FCD_KEYWORD
};

constexpr bool keywords_sorted() {
  for (size_t i = 1; i < std::size(kKeywords); ++i) {
    if (!(kKeywords[i - 1].text < kKeywords[i].text)) return false;
  }
  return true;
}
static_assert(keywords_sorted(), "keywords.def must be sorted");

// Every keyword fits in eight bytes, so a keyword is also a 64-bit number
// (its bytes, the first lowest, zero-filled), and looking one up compares
// numbers rather than strings: this runs for nearly every identifier the
// parser meets.
constexpr size_t kLongestKeyword = 8;

constexpr uint64_t packed_text(std::string_view text) {
  const char* const data = text.data();
  const size_t size = text.size();
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    value |= static_cast<uint64_t>(static_cast<unsigned char>(data[i]))
             << (8 * i);
  }
  return value;
}

struct PackedKeyword {
  uint64_t key = 0;
  const KeywordEntry* entry = nullptr;
};

struct PackedKeywords {
  PackedKeyword entries[std::size(kKeywords)];
};

// The keywords by packed value, sorted for a binary search.
constexpr PackedKeywords pack_keywords() {
  PackedKeywords packed;
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    PackedKeyword entry{packed_text(kKeywords[i].text), &kKeywords[i]};
    size_t j = i;
    while (j > 0 && packed.entries[j - 1].key > entry.key) {
      packed.entries[j] = packed.entries[j - 1];
      --j;
    }
    packed.entries[j] = entry;
  }
  return packed;
}

constexpr bool keywords_fit_packing() {
  for (const KeywordEntry& keyword : kKeywords) {
    if (keyword.text.empty() || keyword.text.size() > kLongestKeyword) {
      return false;
    }
  }
  return true;
}
static_assert(keywords_fit_packing(), "a keyword is longer than 8 bytes");

constexpr PackedKeywords kPackedKeywords = pack_keywords();

const KeywordEntry* find_keyword(std::string_view text) {
  if (text.empty() || text.size() > kLongestKeyword) return nullptr;
  const uint64_t key = packed_text(text);
  size_t low = 0;
  size_t high = std::size(kPackedKeywords.entries);
  while (low < high) {
    const size_t mid = (low + high) / 2;
    const uint64_t at = kPackedKeywords.entries[mid].key;
    if (at == key) return kPackedKeywords.entries[mid].entry;
    if (at < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return nullptr;
}

// Whether `r#name` is a valid raw identifier: every name but `_`, `crate`,
// `self`, `super` and `Self`.
bool can_be_raw(std::string_view name) {
  const KeywordEntry* keyword = find_keyword(name);
  return keyword == nullptr || keyword->can_be_raw;
}

// ---------------------------------------------------------------------------
// Characters

// Pattern_White_Space, the whitespace of Rust source.
bool is_pattern_whitespace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// The characters that make punctuation tokens in source text: all but `'`,
// which begins a lifetime or a character literal there.
bool is_source_punct_char(char c) {
  return c != '\'' && is_punctuation_char(c);
}

bool is_open_delimiter_char(char c) {
  const Delimiter d = delimiter_of_char(c);
  return d != Delimiter::None && c == open_delimiter_char(d);
}
bool is_close_delimiter_char(char c) {
  const Delimiter d = delimiter_of_char(c);
  return d != Delimiter::None && c == close_delimiter_char(d);
}

// Where the block comment that opens at `pos` ends (after its `*/`), nested
// comments included; `terminated` tells whether it was closed at all.
size_t block_comment_end(std::string_view text, size_t pos, bool& terminated) {
  int64_t depth = 1;
  pos += 2;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '/' && pos < text.size() && text[pos] == '*') {
      ++pos;
      ++depth;
    } else if (c == '*' && pos < text.size() && text[pos] == '/') {
      ++pos;
      if (--depth == 0) {
        terminated = true;
        return pos;
      }
    }
  }
  terminated = false;
  return pos;
}

// Whether a `#!` at the start of a file is a shebang line: it is unless the
// next token after it, past whitespace and plain comments, is `[` (an inner
// attribute).
bool starts_with_shebang(std::string_view text) {
  if (text.substr(0, 2) != "#!") return false;
  size_t pos = 2;
  while (pos < text.size()) {
    DecodedChar c = decode_utf8(text, pos);
    if (c.length == 0) return true;
    if (is_pattern_whitespace(c.value)) {
      pos += c.length;
      continue;
    }
    std::string_view rest = text.substr(pos);
    if (rest.substr(0, 2) == "//" &&
        !(rest.substr(0, 3) == "//!" ||
          (rest.substr(0, 3) == "///" && rest.substr(0, 4) != "////"))) {
      size_t line_end = text.find('\n', pos);
      pos = line_end == std::string_view::npos ? text.size() : line_end;
      continue;
    }
    if (rest.substr(0, 2) == "/*" &&
        !(rest.substr(0, 3) == "/*!" ||
          (rest.substr(0, 3) == "/**" && rest.substr(0, 4) != "/***" &&
           rest.substr(0, 4) != "/**/"))) {
      bool terminated = false;
      pos = block_comment_end(text, pos, terminated);
      continue;
    }
    return text[pos] != '[';
  }
  return true;
}

// ---------------------------------------------------------------------------
// The lexer

struct OpenDelimiter {
  size_t token_index;  // of its GroupOpen in the list
  size_t begin;        // byte offset of the opening delimiter
  size_t group_range;  // index of the whole group's range (lex_source)
  char open;
};

class Lexer {
 public:
  // Lexing with a span per token: ranges go to `ranges`, handles start at
  // `first_handle`.
  Lexer(ExpansionContext& cx, std::string_view text, uint32_t first_handle,
        std::vector<TextRange>* ranges)
      : cx_(cx), text_(text), first_handle_(first_handle), ranges_(ranges) {}
  // Lexing with one span for everything.
  Lexer(ExpansionContext& cx, std::string_view text, SourceSpan span)
      : cx_(cx), text_(text), fixed_span_(span) {}

  Status run(TokenList& tokens, bool skip_file_prefix) {
    tokens_ = &tokens;
    // Offsets, group extents and span handles are 32-bit. Every byte makes at
    // most two spans (a group makes three of its two delimiters), so with
    // this limit all of them fit.
    const uint64_t max_handles = 2 * uint64_t{text_.size()} + 2;
    if (text_.size() >= (size_t{1} << 31) ||
        (ranges_ != nullptr && uint64_t{first_handle_} + max_handles >
                                   std::numeric_limits<uint32_t>::max())) {
      return error(kTooLarge, 0, 0);
    }
    // About one token in five bytes of typical source; growing past the
    // estimate is amortised as usual.
    tokens.reserve(text_.size() / 5 + 8);
    if (ranges_ != nullptr) ranges_->reserve(text_.size() / 5 + 8);
    size_t invalid = first_invalid_utf8(text_);
    if (invalid != std::string_view::npos) {
      return error(kInvalidUtf8, invalid, invalid + 1);
    }
    // The tokens' texts are views of the text, so the text goes into the
    // context's store once and every token borrows from that copy.
    text_ = cx_.text(text_);
    if (skip_file_prefix) {
      if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
      if (starts_with_shebang(text_.substr(pos_))) {
        size_t line_end = text_.find('\n', pos_);
        pos_ = line_end == std::string_view::npos ? text_.size() : line_end;
      }
    }
    while (pos_ < text_.size()) FCD_TRY(next());
    if (!open_groups_.empty()) {
      const OpenDelimiter& group = open_groups_.back();
      return error(kUnclosedDelimiter, group.begin, group.begin + 1);
    }
    return ok_status();
  }

 private:
  // --- spans

  SourceSpan span(size_t begin, size_t end) {
    if (ranges_ == nullptr) return fixed_span_;
    ranges_->push_back(
        TextRange{static_cast<uint32_t>(begin), static_cast<uint32_t>(end)});
    return SourceSpan{first_handle_ +
                      static_cast<uint32_t>(ranges_->size() - 1)};
  }

  DeriveError error(std::string_view message, size_t begin, size_t end) {
    SourceSpan s = span(begin, end);
    return DeriveError{std::string(message), s, s};
  }

  // --- characters

  DecodedChar char_at(size_t pos) const {
    if (pos >= text_.size()) return {kNoCodePoint, 0};
    return decode_utf8(text_, pos);  // valid: the text was checked
  }

  char byte_at(size_t pos) const {
    return pos < text_.size() ? text_[pos] : '\0';
  }

  size_t eat_identifier_continue(size_t pos) const {
    for (;;) {
      DecodedChar c = char_at(pos);
      if (!is_identifier_continue(c.value)) return pos;
      pos += c.length;
    }
  }

  // Whether a punctuation token begins at `pos`: what makes the punctuation
  // before it Joint. A comment is whitespace, and a quote begins a lifetime
  // or a character literal.
  bool punct_starts_at(size_t pos) const {
    const char c = byte_at(pos);
    if (!is_source_punct_char(c)) return false;
    if (c == '/' && (byte_at(pos + 1) == '/' || byte_at(pos + 1) == '*')) {
      return false;
    }
    return true;
  }

  // --- tokens

  void push_punct(char c, Spacing spacing, SourceSpan s) {
    tokens_->push(make_punct_token(c, spacing, s));
  }

  Status next() {
    const size_t start = pos_;
    DecodedChar c = char_at(pos_);
    if (is_pattern_whitespace(c.value)) {
      pos_ += c.length;
      return ok_status();
    }
    const char b = text_[pos_];
    if (b == '/' && byte_at(pos_ + 1) == '/') return line_comment();
    if (b == '/' && byte_at(pos_ + 1) == '*') return block_comment();
    if (b == '\'') return quote();
    if (b == '"' || (b >= '0' && b <= '9')) return literal();
    if (is_identifier_start(c.value)) return identifier();
    if (is_open_delimiter_char(b)) {
      SourceSpan open = span(start, start + 1);
      SourceSpan group = open;
      size_t group_range = 0;
      if (ranges_ != nullptr) {
        group = span(start, start + 1);
        group_range = ranges_->size() - 1;
      }
      size_t index = tokens_->open_group(delimiter_of_char(b), open, group);
      open_groups_.push_back(OpenDelimiter{index, start, group_range, b});
      ++pos_;
      return ok_status();
    }
    if (is_close_delimiter_char(b)) return close_group(b);
    if (is_source_punct_char(b)) {
      ++pos_;
      Spacing spacing = punct_starts_at(pos_) ? Spacing::Joint : Spacing::Alone;
      push_punct(b, spacing, span(start, pos_));
      return ok_status();
    }
    return error("unknown start of token: " + shown_char(c.value), start,
                 start + c.length);
  }

  Status close_group(char close) {
    const size_t start = pos_;
    ++pos_;
    if (open_groups_.empty()) {
      return error(std::string(kUnexpectedClose) + close + "`", start, pos_);
    }
    const OpenDelimiter group = open_groups_.back();
    if (delimiter_of_char(group.open) != delimiter_of_char(close)) {
      return error(std::string(kMismatchedClose) + close + "`", start, pos_);
    }
    open_groups_.pop_back();
    SourceSpan s = span(start, pos_);
    if (ranges_ != nullptr) {
      (*ranges_)[group.group_range].end = static_cast<uint32_t>(pos_);
    }
    tokens_->close_group(group.token_index, s);
    return ok_status();
  }

  Status identifier() {
    const size_t start = pos_;
    const char b = text_[pos_];
    if (b == 'b' || b == 'c' || b == 'r') {
      // A literal with a prefix (`b'a'`, `br"x"`, `c"x"`, `r#"x"#`)?
      ScannedLiteral scanned = scan_literal(text_.substr(pos_));
      if (scanned.end > 0) return literal_token(scanned);
    }
    if (b == 'r' && byte_at(pos_ + 1) == '#') {
      // `r#name`; the literal scan has taken `r#"` and `r##`.
      const size_t name_begin = pos_ + 2;
      pos_ = eat_identifier_continue(name_begin + char_at(name_begin).length);
      std::string_view name = text_.substr(name_begin, pos_ - name_begin);
      if (!can_be_raw(name)) {
        return error("`" + std::string(name) + "` cannot be a raw identifier",
                     start, pos_);
      }
      tokens_->push(make_identifier_token(TokenText::borrow(name), true,
                                          span(start, pos_)));
      return ok_status();
    }
    pos_ = eat_identifier_continue(pos_ + char_at(pos_).length);
    std::string_view name = text_.substr(start, pos_ - start);
    const char after = byte_at(pos_);
    if (after == '#' || after == '"' || after == '\'') {
      // Reserved for prefixed literals and identifiers.
      return error("prefix `" + std::string(name) + "` is unknown", start,
                   pos_);
    }
    tokens_->push(make_identifier_token(TokenText::borrow(name), false,
                                        span(start, pos_)));
    return ok_status();
  }

  Status literal() { return literal_token(scan_literal(text_.substr(pos_))); }

  Status literal_token(const ScannedLiteral& scanned) {
    const size_t start = pos_;
    if (!scanned.fault.empty()) {
      return error(scanned.fault, start + scanned.fault_begin,
                   start + scanned.fault_end);
    }
    pos_ += scanned.end;
    tokens_->push(
        make_literal_token(TokenText::borrow(text_.substr(start, scanned.end)),
                           span(start, pos_)));
    return ok_status();
  }

  // A quote begins a lifetime or label (`'a`, `'r#a`), or a character
  // literal (`'a'`, `'\n'`).
  Status quote() {
    const size_t start = pos_;
    DecodedChar first = char_at(start + 1);
    DecodedChar second = char_at(start + 1 + first.length);
    const bool first_is_digit = first.value >= '0' && first.value <= '9';
    const bool can_be_lifetime =
        second.value != '\'' &&
        (is_identifier_start(first.value) || first_is_digit);
    if (!can_be_lifetime) return literal();

    if (first.value == 'r' && second.value == '#' &&
        is_identifier_start(char_at(start + 3).value)) {
      const size_t name_begin = start + 3;
      pos_ = eat_identifier_continue(name_begin + char_at(name_begin).length);
      std::string_view name = text_.substr(name_begin, pos_ - name_begin);
      if (!can_be_raw(name)) {
        return error("`" + std::string(name) + "` cannot be a raw lifetime",
                     start, pos_);
      }
      push_lifetime(name, true, start);
      return ok_status();
    }

    size_t end = eat_identifier_continue(start + 1 + first.length);
    if (byte_at(end) == '\'') return literal();  // `'ab'`: a bad character
    if (first_is_digit) return error(kLifetimeNumber, start, end);
    pos_ = end;
    push_lifetime(text_.substr(start + 1, end - start - 1), false, start);
    return ok_status();
  }

  // A lifetime as the compiler hands it to macros: a Joint `'` and the
  // identifier, both spanning the whole lifetime.
  void push_lifetime(std::string_view name, bool raw, size_t start) {
    SourceSpan s = span(start, pos_);
    push_punct('\'', Spacing::Joint, s);
    tokens_->push(make_identifier_token(TokenText::borrow(name), raw, s));
  }

  Status line_comment() {
    const size_t start = pos_;
    size_t line_end = text_.find('\n', pos_);
    if (line_end == std::string_view::npos) line_end = text_.size();
    pos_ = line_end;
    const char third = byte_at(start + 2);
    const bool inner = third == '!';
    const bool outer = third == '/' && byte_at(start + 3) != '/';
    if (!inner && !outer) return ok_status();
    size_t content_end = line_end;
    // The CR of a CR LF line ending belongs to the line break.
    if (content_end > start + 3 && text_[content_end - 1] == '\r' &&
        content_end < text_.size()) {
      --content_end;
    }
    std::string_view content = text_.substr(start + 3, content_end - start - 3);
    size_t cr = content.find('\r');
    if (cr != std::string_view::npos) {
      return error(kBareCrDoc, start + 3 + cr, start + 4 + cr);
    }
    push_doc_attribute(inner, std::string(content), start, line_end);
    return ok_status();
  }

  Status block_comment() {
    const size_t start = pos_;
    const char third = byte_at(start + 2);
    const bool inner = third == '!';
    // `/**/` and `/***…` are plain comments.
    const bool outer =
        third == '*' && byte_at(start + 3) != '*' && byte_at(start + 3) != '/';
    bool terminated = false;
    pos_ = block_comment_end(text_, start, terminated);
    if (!terminated) {
      return error(
          inner || outer ? kUnterminatedBlockDoc : kUnterminatedBlockComment,
          start, pos_);
    }
    if (!inner && !outer) return ok_status();
    std::string_view content = text_.substr(start + 3, pos_ - start - 5);
    std::string value;
    value.reserve(content.size());
    for (size_t i = 0; i < content.size(); ++i) {
      if (content[i] == '\r') {
        if (i + 1 < content.size() && content[i + 1] == '\n') continue;
        return error(kBareCrBlockDoc, start + 3 + i, start + 4 + i);
      }
      value += content[i];
    }
    push_doc_attribute(inner, value, start, pos_);
    return ok_status();
  }

  // A doc comment as the attribute the compiler makes of it:
  // `# [doc = "text"]`, or `# ! [doc = "text"]` for an inner one. Every
  // token carries the comment's span.
  void push_doc_attribute(bool inner, const std::string& text, size_t begin,
                          size_t end) {
    SourceSpan s = span(begin, end);
    push_punct('#', Spacing::Alone, s);
    if (inner) push_punct('!', Spacing::Alone, s);
    size_t open = tokens_->open_group(Delimiter::Bracket, s, s);
    tokens_->push(make_identifier_token("doc", false, s));
    push_punct('=', Spacing::Alone, s);
    tokens_->push(
        make_literal_token(cx_.text(doc_comment_literal_text(text)), s));
    tokens_->close_group(open, s);
  }

  ExpansionContext& cx_;
  std::string_view text_;
  size_t pos_ = 0;
  uint32_t first_handle_ = 0;
  std::vector<TextRange>* ranges_ = nullptr;
  SourceSpan fixed_span_;
  TokenList* tokens_ = nullptr;
  std::vector<OpenDelimiter> open_groups_;
};

}  // namespace

Status lex_source(ExpansionContext& cx, std::string_view text,
                  uint32_t first_handle, LexedSource& out) {
  out.tokens.clear();
  out.ranges.clear();
  return Lexer(cx, text, first_handle, &out.ranges)
      .run(out.tokens, /*skip_file_prefix=*/true);
}

Result<LexedSource> lex_source(ExpansionContext& cx, std::string_view text,
                               uint32_t first_handle) {
  LexedSource out;
  FCD_TRY(lex_source(cx, text, first_handle, out));
  return out;
}

Result<TokenList> lex_with_span(ExpansionContext& cx, std::string_view text,
                                SourceSpan span) {
  TokenList tokens;
  FCD_TRY(Lexer(cx, text, span).run(tokens, /*skip_file_prefix=*/false));
  return tokens;
}

bool is_valid_identifier(std::string_view text) {
  bool raw = false;
  if (text.substr(0, 2) == "r#") {
    raw = true;
    text.remove_prefix(2);
  }
  if (text.empty() || text == "_") return false;
  if (first_invalid_utf8(text) != std::string_view::npos) return false;
  for (size_t pos = 0; pos < text.size();) {
    DecodedChar c = decode_utf8(text, pos);
    if (!(pos == 0 ? is_identifier_start(c.value)
                   : is_identifier_continue(c.value))) {
      return false;
    }
    pos += c.length;
  }
  return !raw || can_be_raw(text);
}

bool is_keyword(std::string_view text) {
  const KeywordEntry* keyword = find_keyword(text);
  return keyword != nullptr && keyword->edition == kFirstEdition;
}

}  // namespace flatcast_derive
