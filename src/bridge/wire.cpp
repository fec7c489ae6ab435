#include "bridge/wire.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "flatcast_derive/abi.h"
#include "syntax/error.hpp"
#include "syntax/literal.hpp"
#include "syntax/punctuation.hpp"
#include "syntax/unicode_tables.hpp"

namespace flatcast_derive {

namespace {

constexpr size_t kSpanSize = 4;
constexpr size_t kGroupRecordSize = 1 + 1 + 3 * kSpanSize;
constexpr size_t kPunctRecordSize = 1 + kSpanSize + 1 + 1;
constexpr size_t kIdentHeaderSize = 1 + kSpanSize + 1 + 4;
constexpr size_t kLiteralHeaderSize = 1 + kSpanSize + 4;

// The host's compiler has already checked identifiers against the Unicode
// rules; what matters here is that the text is one identifier-shaped word
// that prints back as itself. `$crate` reaches derives from declarative
// macros and is passed through.
bool is_identifier_shaped(std::string_view text, bool raw) {
  const size_t size = text.size();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  if (size == 0) return false;
  if (s[0] == '$') return !raw && size == 6 && std::memcmp(s, "$crate", 6) == 0;
  if (s[0] >= '0' && s[0] <= '9') return false;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = s[i];
    if (c >= 0x80) continue;  // non-ASCII: validated as UTF-8 separately
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return !(raw && size == 1 && s[0] == '_');
}

std::string wire_hex_byte(uint8_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "0x";
  out += kDigits[value >> 4];
  out += kDigits[value & 15];
  return out;
}

class WireReader {
 public:
  WireReader(const uint8_t* data, size_t length)
      : data_(data), length_(length) {}

  bool at_end() const { return pos_ == length_; }
  size_t position() const { return pos_; }

  // Fails unless `count` more bytes are available for the record that
  // starts at `record`.
  void require(size_t count, size_t record) const {
    if (length_ - pos_ < count) {
      fail("record at byte " + std::to_string(record) + " is truncated");
    }
  }
  uint8_t u8() { return data_[pos_++]; }
  uint32_t u32() {
    uint32_t v = static_cast<uint32_t>(data_[pos_]) |
                 static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
                 static_cast<uint32_t>(data_[pos_ + 2]) << 16 |
                 static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  SourceSpan span(size_t record) {
    uint32_t handle = u32();
    if (handle == FLATCAST_DERIVE_INVALID_SPAN) {
      fail("reserved span handle in the record at byte " +
           std::to_string(record));
    }
    return SourceSpan{handle + 1};
  }
  std::string_view text(size_t length) {
    std::string_view t(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return t;
  }

  [[noreturn]] static void fail(const std::string& what) {
    panic("malformed token buffer from the host: " + what);
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t pos_ = 0;
};

[[noreturn]] void fail_at_record(const std::string& what, size_t record) {
  WireReader::fail(what + " at byte " + std::to_string(record));
}

struct OpenWireGroup {
  size_t open_index;
  SourceSpan close_span;
};

Delimiter delimiter_from_code(uint8_t code) {
  switch (code) {
    case FLATCAST_DELIMITER_PARENTHESIS:
      return Delimiter::Parenthesis;
    case FLATCAST_DELIMITER_BRACE:
      return Delimiter::Brace;
    case FLATCAST_DELIMITER_BRACKET:
      return Delimiter::Bracket;
    default:
      return Delimiter::None;
  }
}

}  // namespace

SourceSpan span_from_host(uint32_t host_handle) {
  if (host_handle == FLATCAST_DERIVE_INVALID_SPAN) {
    panic("malformed expansion from the host: reserved span handle");
  }
  return SourceSpan{host_handle + 1};
}

TokenList decode_wire_tokens_in_place(const uint8_t* data, size_t length) {
  TokenList out;
  if (length == 0) return out;
  if (data == nullptr) WireReader::fail("null data with a nonzero length");
  // Every record takes at least one byte, which bounds the reservation.
  out.reserve(length / 8 + 1);
  WireReader in(data, length);
  std::vector<OpenWireGroup> open;
  while (!in.at_end()) {
    size_t record = in.position();
    uint8_t tag = in.u8();
    switch (tag) {
      case FLATCAST_WIRE_GROUP: {
        in.require(kGroupRecordSize - 1, record);
        uint8_t delimiter = in.u8();
        if (delimiter > FLATCAST_DELIMITER_NONE) {
          fail_at_record("invalid delimiter " + wire_hex_byte(delimiter),
                         record);
        }
        SourceSpan group_span = in.span(record);
        SourceSpan open_span = in.span(record);
        SourceSpan close_span = in.span(record);
        size_t index = out.open_group(delimiter_from_code(delimiter), open_span,
                                      group_span);
        open.push_back(OpenWireGroup{index, close_span});
        break;
      }
      case FLATCAST_WIRE_END: {
        if (open.empty()) fail_at_record("END closes no group", record);
        OpenWireGroup group = open.back();
        open.pop_back();
        if (out.size() - group.open_index > UINT32_MAX) {
          fail_at_record("group too large", record);
        }
        out.close_group(group.open_index, group.close_span);
        break;
      }
      case FLATCAST_WIRE_IDENT: {
        in.require(kIdentHeaderSize - 1, record);
        SourceSpan span = in.span(record);
        uint8_t raw = in.u8();
        if (raw > 1)
          fail_at_record("invalid raw flag " + wire_hex_byte(raw), record);
        uint32_t size = in.u32();
        in.require(size, record);
        std::string_view text = in.text(size);
        if (first_invalid_utf8(text) != std::string_view::npos) {
          fail_at_record("identifier is not valid UTF-8", record);
        }
        if (!is_identifier_shaped(text, raw != 0)) {
          fail_at_record("identifier text is no identifier", record);
        }
        out.push(
            make_identifier_token(TokenText::borrow(text), raw != 0, span));
        break;
      }
      case FLATCAST_WIRE_PUNCT: {
        in.require(kPunctRecordSize - 1, record);
        SourceSpan span = in.span(record);
        uint8_t c = in.u8();
        if (!is_punctuation_char(static_cast<char>(c))) {
          fail_at_record("invalid punctuation character " + wire_hex_byte(c),
                         record);
        }
        uint8_t spacing = in.u8();
        if (spacing > 1) {
          fail_at_record("invalid spacing " + wire_hex_byte(spacing), record);
        }
        out.push(make_punct_token(static_cast<char>(c),
                                  spacing ? Spacing::Joint : Spacing::Alone,
                                  span));
        break;
      }
      case FLATCAST_WIRE_LITERAL: {
        in.require(kLiteralHeaderSize - 1, record);
        SourceSpan span = in.span(record);
        uint32_t size = in.u32();
        in.require(size, record);
        std::string_view text = in.text(size);
        if (text.empty()) fail_at_record("empty literal", record);
        if (first_invalid_utf8(text) != std::string_view::npos) {
          fail_at_record("literal is not valid UTF-8", record);
        }
        out.push(make_literal_token(TokenText::borrow(text), span));
        break;
      }
      case FLATCAST_WIRE_TEXT:
        fail_at_record("output-only text record", record);
      default:
        fail_at_record("unknown record tag " + wire_hex_byte(tag), record);
    }
  }
  if (!open.empty()) {
    WireReader::fail(std::to_string(open.size()) +
                     " group(s) left open at the end");
  }
  return out;
}

namespace {

// ---------------------------------------------------------------------------
// Text runs: which generated tokens can be written as source text
// (abi.h gives the form), and writing them.

// Byte classes of the text form, in a table so that the checks below cost
// a few instructions per byte without optimisation too.
enum : uint8_t {
  kTextWordStart = 1,  // [A-Za-z_]
  kTextWord = 2,       // [A-Za-z0-9_]
  kTextDigit = 4,      // [0-9]
};

struct TextClasses {
  uint8_t of[256] = {};
  constexpr TextClasses() {
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      const bool digit = c >= '0' && c <= '9';
      if (letter || c == '_') of[c] = kTextWordStart | kTextWord;
      if (digit) of[c] = kTextWord | kTextDigit;
    }
  }
};
constexpr TextClasses kTextClasses;

// Whether `size` bytes at `s` are one class-`first` byte, then word bytes:
// an identifier (`kTextWordStart`) or an integer (`kTextDigit`).
bool is_text_word(const char* s, size_t size, uint8_t first) {
  const auto* b = reinterpret_cast<const unsigned char*>(s);
  if (size == 0 || (kTextClasses.of[b[0]] & first) == 0) return false;
  for (size_t i = 1; i < size; ++i) {
    if ((kTextClasses.of[b[i]] & kTextWord) == 0) return false;
  }
  return true;
}

// Whether the string literal `text` (quotes included) is one whose body
// every lexer reads the same: no bare carriage return, and only the escapes
// \n \r \t \\ \0 \' \" (others are rare in generated code and go out as
// records).
bool is_plain_string_literal(const char* text, size_t size) {
  if (size < 2 || text[0] != '"' || text[size - 1] != '"') return false;
  const char* const end = text + size - 1;
  for (const char* c = text + 1; c < end; ++c) {
    if (*c == '"' || *c == '\r') return false;
    if (*c != '\\') continue;
    if (++c == end) return false;
    switch (*c) {
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '0':
      case '\'':
      case '"':
        break;
      default:
        return false;
    }
  }
  return true;
}

// A literal that the text form holds and that lexes cleanly: a plain
// string (above), or a number of word characters only (`0`, `0x10u8`,
// `1e3`) that the lexer reads whole and without fault.
bool is_text_literal(const char* text, size_t size) {
  if (size != 0 && text[0] == '"') return is_plain_string_literal(text, size);
  if (!is_text_word(text, size, kTextDigit)) return false;
  // Plain decimal digits, the common case, need no scan.
  const char* c = text;
  while (c < text + size && *c >= '0' && *c <= '9') ++c;
  if (c == text + size) return true;
  const ScannedLiteral scanned = scan_literal(std::string_view(text, size));
  return scanned.fault.empty() && scanned.end == size &&
         (scanned.kind == LiteralKind::Integer ||
          scanned.kind == LiteralKind::Float);
}

// Two punctuation characters that must not meet in a text: a comment, a
// frontmatter fence, a shebang.
bool is_text_breaking_pair(char a, char b) {
  return (a == '/' && (b == '/' || b == '*')) || (a == '-' && b == '-') ||
         (a == '#' && b == '!');
}

// Counts, for every position k, the tokens from k to the end that cannot go
// into a TEXT record where they stand: `outside[k]`, for k up to `count`.
// A leaf token at k goes into a text when outside[k] == outside[k + 1], a
// whole group opened at k when outside[k] == outside[close + 1]. Walks
// backwards, so that a Joint punctuation character sees whether the one
// after it goes into the text too; a group's delimiters count for
// themselves, its contents are in its range.
void count_tokens_outside_text(const Token* first, size_t count,
                               uint32_t* outside) {
  // Running count, and whether the token after the current one goes into
  // the text as a leaf: locals, so that the loop stays short unoptimised.
  uint32_t outside_count = 0;
  bool next_in_text = false;
  outside[count] = 0;
  for (size_t k = count; k-- > 0;) {
    const Token& t = first[k];
    bool in_text = t.span.handle == 0;
    if (!in_text) {
      // Not generated: never in a text.
    } else if (t.kind == TokenKind::Punctuation) {
      if (t.spacing == Spacing::Alone) {
        // An Alone quote would start a character literal.
        in_text = t.punct != '\'';
      } else {
        // Joint: the next token must go into the same text, and be the
        // identifier of a lifetime or punctuation it may touch.
        const Token* next = k + 1 < count ? &first[k + 1] : nullptr;
        in_text = next_in_text && next != nullptr &&
                  (t.punct == '\''
                       ? next->kind == TokenKind::Identifier
                       : next->kind == TokenKind::Punctuation &&
                             next->punct != '\'' &&
                             !is_text_breaking_pair(t.punct, next->punct));
      }
    } else if (t.kind == TokenKind::Identifier) {
      in_text =
          !t.raw && is_text_word(t.text.data(), t.text.size(), kTextWordStart);
    } else if (t.kind == TokenKind::Literal) {
      in_text = is_text_literal(t.text.data(), t.text.size());
    } else {
      in_text = t.delimiter != Delimiter::None &&
                (t.kind == TokenKind::GroupClose || t.group_span.handle == 0);
    }
    if (!in_text) ++outside_count;
    outside[k] = outside_count;
    next_in_text = in_text;
  }
}

// The tables indexed by a Delimiter's value: the delimiter characters here,
// looked up per token of a text run without a call (an invisible group
// never stands in one), and the wire codes below.
static_assert(static_cast<int>(Delimiter::Parenthesis) == 0 &&
              static_cast<int>(Delimiter::Brace) == 1 &&
              static_cast<int>(Delimiter::Bracket) == 2 &&
              static_cast<int>(Delimiter::None) == 3);
constexpr char kOpenChars[] = {open_delimiter_char(Delimiter::Parenthesis),
                               open_delimiter_char(Delimiter::Brace),
                               open_delimiter_char(Delimiter::Bracket), ' '};
constexpr char kCloseChars[] = {close_delimiter_char(Delimiter::Parenthesis),
                                close_delimiter_char(Delimiter::Brace),
                                close_delimiter_char(Delimiter::Bracket), ' '};

// Writes the records of a token list into a malloc block that grows when a
// record would not fit. The loop works on raw pointers
// and writes each record's fields in place, so that it stays short without
// optimisation too.
class RecordWriter {
 public:
  // Into a new block, after `offset` bytes; `estimate` is its first size.
  RecordWriter(size_t offset, size_t estimate) {
    block_bytes_ = offset + estimate;
    block_ = std::malloc(block_bytes_);
    if (block_ == nullptr) throw std::bad_alloc();
    offset_ = offset;
    at_ = static_cast<uint8_t*>(block_) + offset;
    limit_ = static_cast<uint8_t*>(block_) + block_bytes_;
  }
  ~RecordWriter() { std::free(block_); }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  void write(const TokenList& tokens, uint32_t call_site);

  // Hands the block over to the caller.
  WireBlock release() {
    WireBlock out{
        block_, block_bytes_, offset_,
        static_cast<size_t>(at_ - static_cast<uint8_t*>(block_)) - offset_};
    block_ = nullptr;
    return out;
  }

 private:
  uint8_t* write_text(const Token* t, const Token* last, uint8_t* at);
  uint8_t* end_text(uint8_t* at, size_t record);

  // Makes room for `needed` more bytes.
  void reserve(size_t needed) {
    if (static_cast<size_t>(limit_ - at_) >= needed) return;
    uint8_t* const base = static_cast<uint8_t*>(block_);
    const size_t used = static_cast<size_t>(at_ - base);
    if (needed > SIZE_MAX / 4 - used) throw std::bad_alloc();
    size_t bytes =
        2 * block_bytes_ > used + needed ? 2 * block_bytes_ : used + needed;
    void* grown = std::realloc(block_, bytes);
    if (grown == nullptr) throw std::bad_alloc();
    block_ = grown;
    block_bytes_ = bytes;
    at_ = static_cast<uint8_t*>(block_) + used;
    limit_ = static_cast<uint8_t*>(block_) + bytes;
  }

  uint8_t* at_;
  uint8_t* limit_;
  void* block_ = nullptr;
  size_t block_bytes_ = 0;
  size_t offset_ = 0;
};

// The records' fixed fields are stored with memcpy of fixed sizes, which
// compilers turn into single stores (on a big-endian host the u32 fields are
// written byte by byte instead).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define FCD_PUT_U32(at, value)      \
  do {                              \
    const uint32_t fcd_v = (value); \
    std::memcpy((at), &fcd_v, 4);   \
  } while (0)
#else
#define FCD_PUT_U32(at, value)                   \
  do {                                           \
    const uint32_t fcd_v = (value);              \
    (at)[0] = static_cast<uint8_t>(fcd_v);       \
    (at)[1] = static_cast<uint8_t>(fcd_v >> 8);  \
    (at)[2] = static_cast<uint8_t>(fcd_v >> 16); \
    (at)[3] = static_cast<uint8_t>(fcd_v >> 24); \
  } while (0)
#endif

// The wire code of each Delimiter, by its value.
constexpr uint8_t kDelimiterCodes[] = {
    FLATCAST_DELIMITER_PARENTHESIS, FLATCAST_DELIMITER_BRACE,
    FLATCAST_DELIMITER_BRACKET, FLATCAST_DELIMITER_NONE};

constexpr size_t kTextHeaderSize = 1 + 4;

// Writes the text of the token trees [t, last], all of them in a text: each
// token followed by a space but Joint punctuation, which the next one
// touches.
uint8_t* RecordWriter::write_text(const Token* t, const Token* last,
                                  uint8_t* at) {
  // Room for a short token and its space is made per token, a longer text
  // checks for its own.
  constexpr size_t kShortText = 64;
  uint8_t* limit = limit_;
  for (; t <= last; ++t) {
    if (static_cast<size_t>(limit - at) < kShortText) {
      at_ = at;
      reserve(kShortText);
      at = at_;
      limit = limit_;
    }
    switch (t->kind) {
      case TokenKind::GroupOpen:
        *at++ = static_cast<uint8_t>(
            kOpenChars[static_cast<uint8_t>(t->delimiter) & 3]);
        break;
      case TokenKind::GroupClose:
        *at++ = static_cast<uint8_t>(
            kCloseChars[static_cast<uint8_t>(t->delimiter) & 3]);
        break;
      case TokenKind::Punctuation:
        *at++ = static_cast<uint8_t>(t->punct);
        if (t->spacing == Spacing::Joint) continue;
        break;
      case TokenKind::Identifier:
      case TokenKind::Literal: {
        // TokenText sizes are 32 bits: the sum cannot overflow.
        const size_t size = t->text.size();
        if (size + 1 >= kShortText &&
            static_cast<size_t>(limit - at) < size + 1) {
          at_ = at;
          reserve(size + 1);
          at = at_;
          limit = limit_;
        }
        std::memcpy(at, t->text.data(), size);
        at += size;
        break;
      }
    }
    *at++ = ' ';
  }
  return at;
}

// The index of the close token of the group opened at `i`.
size_t last_token_of_tree(const Token* first, size_t count, size_t i) {
  const size_t end = i + first[i].extent;
  if (first[i].extent == 0 || end >= count ||
      first[end].kind != TokenKind::GroupClose) {
    panic("internal error: output group without its closing token");
  }
  return end;
}

void RecordWriter::write(const TokenList& tokens, uint32_t call_site) {
  const Token* const first = tokens.data();
  const size_t count = tokens.size();
  // Every entry is written before it is read.
  const std::unique_ptr<uint32_t[]> outside(new uint32_t[count + 1]);
  count_tokens_outside_text(first, count, outside.get());
  const uint32_t* const out_of_text = outside.get();
  // The largest record without text; a text record checks its own size.
  constexpr size_t kLargestFixed = kGroupRecordSize;
  // Locals, not members: the stores through `at` could otherwise alias
  // them and force a reload per token.
  uint8_t* at = at_;
  uint8_t* limit = limit_;
  // The open TEXT record's start, as an offset (the block may move).
  size_t text_record = SIZE_MAX;
  size_t depth = 0;
  for (size_t i = 0; i < count; ++i) {
    const Token& t = first[i];
    size_t end = t.kind == TokenKind::GroupOpen
                     ? last_token_of_tree(first, count, i)
                     : i;
    // A close token met here ends a group written as records.
    if (t.kind != TokenKind::GroupClose &&
        out_of_text[i] == out_of_text[end + 1]) {
      // This token tree and the ones after it that go into the text too,
      // written at once.
      for (size_t next = end + 1;
           next < count && first[next].kind != TokenKind::GroupClose;) {
        const size_t next_end = first[next].kind == TokenKind::GroupOpen
                                    ? last_token_of_tree(first, count, next)
                                    : next;
        if (out_of_text[next] != out_of_text[next_end + 1]) break;
        end = next_end;
        next = next_end + 1;
      }
      if (text_record == SIZE_MAX) {
        if (static_cast<size_t>(limit - at) < kTextHeaderSize) {
          at_ = at;
          reserve(kTextHeaderSize);
          at = at_;
        }
        text_record = static_cast<size_t>(at - static_cast<uint8_t*>(block_));
        at[0] = FLATCAST_WIRE_TEXT;
        at += kTextHeaderSize;
      }
      at = write_text(&t, &first[end], at);
      limit = limit_;
      i = end;
      continue;
    }
    if (text_record != SIZE_MAX) {
      at = end_text(at, text_record);
      text_record = SIZE_MAX;
    }
    if (static_cast<size_t>(limit - at) < kLargestFixed) {
      at_ = at;
      reserve(kLargestFixed);
      at = at_;
      limit = limit_;
    }
    const uint32_t span = t.span.handle == 0 ? call_site : t.span.handle - 1;
    switch (t.kind) {
      case TokenKind::GroupOpen: {
        ++depth;
        const uint32_t group =
            t.group_span.handle == 0 ? call_site : t.group_span.handle - 1;
        const uint32_t close_span = first[end].span.handle == 0
                                        ? call_site
                                        : first[end].span.handle - 1;
        at[0] = FLATCAST_WIRE_GROUP;
        at[1] = kDelimiterCodes[static_cast<uint8_t>(t.delimiter) & 3];
        FCD_PUT_U32(at + 2, group);
        FCD_PUT_U32(at + 6, span);
        FCD_PUT_U32(at + 10, close_span);
        at += kGroupRecordSize;
        break;
      }
      case TokenKind::GroupClose:
        if (depth == 0) {
          panic("internal error: output group closed that was never opened");
        }
        --depth;
        *at++ = FLATCAST_WIRE_END;
        break;
      case TokenKind::Punctuation:
        at[0] = FLATCAST_WIRE_PUNCT;
        FCD_PUT_U32(at + 1, span);
        at[5] = static_cast<uint8_t>(t.punct);
        at[6] = t.spacing == Spacing::Joint ? 1 : 0;
        at += kPunctRecordSize;
        break;
      case TokenKind::Identifier:
      case TokenKind::Literal: {
        // A TokenText's size is 32 bits, so it always fits the record.
        const size_t size = t.text.size();
        const bool ident = t.kind == TokenKind::Identifier;
        const size_t header = ident ? kIdentHeaderSize : kLiteralHeaderSize;
        if (static_cast<size_t>(limit - at) < header + size) {
          at_ = at;
          reserve(header + size);
          at = at_;
          limit = limit_;
        }
        at[0] = ident ? FLATCAST_WIRE_IDENT : FLATCAST_WIRE_LITERAL;
        FCD_PUT_U32(at + 1, span);
        if (ident) at[5] = t.raw ? 1 : 0;
        FCD_PUT_U32(at + header - 4, static_cast<uint32_t>(size));
        at += header;
        if (size != 0) std::memcpy(at, t.text.data(), size);
        at += size;
        break;
      }
    }
  }
  if (text_record != SIZE_MAX) at = end_text(at, text_record);
  at_ = at;
  if (depth != 0) panic("internal error: output group left open");
}

// Writes the length of the TEXT record at `record`, which ends at `at`.
uint8_t* RecordWriter::end_text(uint8_t* at, size_t record) {
  uint8_t* const start = static_cast<uint8_t*>(block_) + record;
  const size_t length = static_cast<size_t>(at - start) - kTextHeaderSize;
  if (length > UINT32_MAX) panic("internal error: output text too long");
  FCD_PUT_U32(start + 1, static_cast<uint32_t>(length));
  return at;
}

#undef FCD_PUT_U32

}  // namespace

WireBlock encode_wire_tokens_to_block(const TokenList& tokens,
                                      uint32_t call_site, size_t offset) {
  // Most records take 7 to 14 bytes, most tokens of a text 2 to 8; an
  // output of short names needs at most one doubling from this.
  if (tokens.size() > SIZE_MAX / 16) throw std::bad_alloc();
  RecordWriter writer(offset, 64 + 6 * tokens.size());
  writer.write(tokens, call_site);
  return writer.release();
}

}  // namespace flatcast_derive
