#include "bridge/wire.hpp"

#include <cstring>
#include <string>

#include "flatcast_derive/abi.h"
#include "syntax/error.hpp"

namespace flatcast_derive {

namespace {

constexpr size_t kSpanSize = 4;
constexpr size_t kGroupRecordSize = 1 + 1 + 3 * kSpanSize;
constexpr size_t kPunctRecordSize = 1 + kSpanSize + 1 + 1;
constexpr size_t kIdentHeaderSize = 1 + kSpanSize + 1 + 4;
constexpr size_t kLiteralHeaderSize = 1 + kSpanSize + 4;

bool is_punct_char(uint8_t c) {
  switch (c) {
    case '=': case '<': case '>': case '!': case '~': case '+': case '-':
    case '*': case '/': case '%': case '^': case '&': case '|': case '@':
    case '.': case ',': case ';': case ':': case '#': case '$': case '?':
    case '\'':
      return true;
    default:
      return false;
  }
}

// The host's compiler has already checked identifiers against the Unicode
// rules; what matters here is that the text is one identifier-shaped word
// that prints back as itself. `$crate` reaches derives from declarative
// macros and is passed through.
bool is_identifier_shaped(std::string_view text, bool raw) {
  if (text.empty()) return false;
  if (!raw && text == "$crate") return true;
  if (text[0] >= '0' && text[0] <= '9') return false;
  for (unsigned char c : text) {
    if (c >= 0x80) continue;  // non-ASCII: validated as UTF-8 separately
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return !(raw && text == "_");
}

std::string hex_byte(uint8_t value) {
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

[[noreturn]] void fail_at(const std::string& what, size_t record) {
  WireReader::fail(what + " at byte " + std::to_string(record));
}

struct OpenGroup {
  size_t open_index;
  SourceSpan close_span;
};

// Token texts for a decoder that copies: each distinct text is stored in the
// running TokenTextScope once, however often it occurs, so that decoding a
// large output (a host reading back what the library sent) costs memory in
// proportion to its vocabulary rather than to its length.
class TextInterner {
 public:
  TokenText intern(std::string_view text) {
    if (text.empty()) return TokenText();
    if (2 * (count_ + 1) > slots_.size()) rehash();
    size_t mask = slots_.size() - 1;
    for (size_t i = hash(text) & mask;; i = (i + 1) & mask) {
      std::string_view& slot = slots_[i];
      if (slot.data() == nullptr) {
        slot = store_token_text(text);
        ++count_;
        return TokenText::borrow(slot);
      }
      if (slot == text) return TokenText::borrow(slot);
    }
  }

 private:
  static size_t hash(std::string_view text) {
    uint64_t h = 14695981039346656037u;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211u;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  void rehash() {
    std::vector<std::string_view> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, std::string_view());
    size_t mask = slots_.size() - 1;
    for (std::string_view text : old) {
      if (text.data() == nullptr) continue;
      size_t i = hash(text) & mask;
      while (slots_[i].data() != nullptr) i = (i + 1) & mask;
      slots_[i] = text;
    }
  }

  std::vector<std::string_view> slots_;
  size_t count_ = 0;
};

class WireWriter {
 public:
  explicit WireWriter(uint8_t* out) : out_(out) {}
  void u8(uint8_t v) { *out_++ = v; }
  void u32(uint32_t v) {
    out_[0] = static_cast<uint8_t>(v);
    out_[1] = static_cast<uint8_t>(v >> 8);
    out_[2] = static_cast<uint8_t>(v >> 16);
    out_[3] = static_cast<uint8_t>(v >> 24);
    out_ += 4;
  }
  void bytes(std::string_view text) {
    if (!text.empty()) std::memcpy(out_, text.data(), text.size());
    out_ += text.size();
  }

 private:
  uint8_t* out_;
};

uint8_t delimiter_code(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return FLATCAST_DELIMITER_PARENTHESIS;
    case Delimiter::Brace: return FLATCAST_DELIMITER_BRACE;
    case Delimiter::Bracket: return FLATCAST_DELIMITER_BRACKET;
    case Delimiter::None: return FLATCAST_DELIMITER_NONE;
  }
  unreachable();
}

Delimiter delimiter_from_code(uint8_t code) {
  switch (code) {
    case FLATCAST_DELIMITER_PARENTHESIS: return Delimiter::Parenthesis;
    case FLATCAST_DELIMITER_BRACE: return Delimiter::Brace;
    case FLATCAST_DELIMITER_BRACKET: return Delimiter::Bracket;
    default: return Delimiter::None;
  }
}

uint32_t text_length(std::string_view text) {
  if (text.size() > UINT32_MAX) panic("token text too long for the host");
  return static_cast<uint32_t>(text.size());
}

}  // namespace

SourceSpan span_from_host(uint32_t host_handle) {
  if (host_handle == FLATCAST_DERIVE_INVALID_SPAN) {
    panic("malformed expansion from the host: reserved span handle");
  }
  return SourceSpan{host_handle + 1};
}

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t min;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

namespace {

// Both decoders: `borrow` takes the texts as views of the buffer, otherwise
// they are copied into the running scope.
TokenList decode(const uint8_t* data, size_t length, bool borrow) {
  TokenList out;
  TextInterner interner;
  auto text_of = [&](std::string_view text) {
    return borrow ? TokenText::borrow(text) : interner.intern(text);
  };
  if (length == 0) return out;
  if (data == nullptr) WireReader::fail("null data with a nonzero length");
  // Every record takes at least one byte, which bounds the reservation.
  out.reserve(length / 8 + 1);
  WireReader in(data, length);
  std::vector<OpenGroup> open;
  while (!in.at_end()) {
    size_t record = in.position();
    uint8_t tag = in.u8();
    switch (tag) {
      case FLATCAST_WIRE_GROUP: {
        in.require(kGroupRecordSize - 1, record);
        uint8_t delimiter = in.u8();
        if (delimiter > FLATCAST_DELIMITER_NONE) {
          fail_at("invalid delimiter " + hex_byte(delimiter), record);
        }
        SourceSpan group_span = in.span(record);
        SourceSpan open_span = in.span(record);
        SourceSpan close_span = in.span(record);
        size_t index = out.open_group(delimiter_from_code(delimiter),
                                      open_span, group_span);
        open.push_back(OpenGroup{index, close_span});
        break;
      }
      case FLATCAST_WIRE_END: {
        if (open.empty()) fail_at("END closes no group", record);
        OpenGroup group = open.back();
        open.pop_back();
        if (out.size() - group.open_index > UINT32_MAX) {
          fail_at("group too large", record);
        }
        out.close_group(group.open_index, group.close_span);
        break;
      }
      case FLATCAST_WIRE_IDENT: {
        in.require(kIdentHeaderSize - 1, record);
        SourceSpan span = in.span(record);
        uint8_t raw = in.u8();
        if (raw > 1) fail_at("invalid raw flag " + hex_byte(raw), record);
        uint32_t size = in.u32();
        in.require(size, record);
        std::string_view text = in.text(size);
        if (!is_valid_utf8(text)) {
          fail_at("identifier is not valid UTF-8", record);
        }
        if (!is_identifier_shaped(text, raw != 0)) {
          fail_at("identifier text is no identifier", record);
        }
        out.push(make_identifier_token(text_of(text), raw != 0, span));
        break;
      }
      case FLATCAST_WIRE_PUNCT: {
        in.require(kPunctRecordSize - 1, record);
        SourceSpan span = in.span(record);
        uint8_t c = in.u8();
        if (!is_punct_char(c)) {
          fail_at("invalid punctuation character " + hex_byte(c), record);
        }
        uint8_t spacing = in.u8();
        if (spacing > 1) {
          fail_at("invalid spacing " + hex_byte(spacing), record);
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
        if (text.empty()) fail_at("empty literal", record);
        if (!is_valid_utf8(text)) {
          fail_at("literal is not valid UTF-8", record);
        }
        out.push(make_literal_token(text_of(text), span));
        break;
      }
      default:
        fail_at("unknown record tag " + hex_byte(tag), record);
    }
  }
  if (!open.empty()) {
    WireReader::fail(std::to_string(open.size()) +
                     " group(s) left open at the end");
  }
  return out;
}

}  // namespace

TokenList decode_wire_tokens(const uint8_t* data, size_t length) {
  return decode(data, length, /*borrow=*/false);
}

TokenList decode_wire_tokens_in_place(const uint8_t* data, size_t length) {
  return decode(data, length, /*borrow=*/true);
}

size_t wire_size(const TokenList& tokens) {
  size_t size = 0;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::GroupOpen: size += kGroupRecordSize; break;
      case TokenKind::GroupClose: size += 1; break;
      case TokenKind::Identifier: size += kIdentHeaderSize + t.text.size(); break;
      case TokenKind::Punctuation: size += kPunctRecordSize; break;
      case TokenKind::Literal: size += kLiteralHeaderSize + t.text.size(); break;
    }
  }
  return size;
}

void write_wire_tokens(const TokenList& tokens, uint32_t call_site,
                       uint8_t* out) {
  WireWriter w(out);
  size_t depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case TokenKind::GroupOpen: {
        size_t close = i + t.extent;
        if (t.extent == 0 || close >= tokens.size() ||
            tokens[close].kind != TokenKind::GroupClose) {
          panic("internal error: output group without its closing token");
        }
        ++depth;
        w.u8(FLATCAST_WIRE_GROUP);
        w.u8(delimiter_code(t.delimiter));
        w.u32(span_to_host(t.group_span, call_site));
        w.u32(span_to_host(t.span, call_site));
        w.u32(span_to_host(tokens[close].span, call_site));
        break;
      }
      case TokenKind::GroupClose:
        if (depth == 0) {
          panic("internal error: output group closed that was never opened");
        }
        --depth;
        w.u8(FLATCAST_WIRE_END);
        break;
      case TokenKind::Identifier:
        w.u8(FLATCAST_WIRE_IDENT);
        w.u32(span_to_host(t.span, call_site));
        w.u8(t.raw ? 1 : 0);
        w.u32(text_length(t.text));
        w.bytes(t.text);
        break;
      case TokenKind::Punctuation:
        w.u8(FLATCAST_WIRE_PUNCT);
        w.u32(span_to_host(t.span, call_site));
        w.u8(static_cast<uint8_t>(t.punct));
        w.u8(t.spacing == Spacing::Joint ? 1 : 0);
        break;
      case TokenKind::Literal:
        w.u8(FLATCAST_WIRE_LITERAL);
        w.u32(span_to_host(t.span, call_site));
        w.u32(text_length(t.text));
        w.bytes(t.text);
        break;
    }
  }
  if (depth != 0) panic("internal error: output group left open");
}

std::vector<uint8_t> encode_wire_tokens(const TokenList& tokens,
                                        uint32_t call_site) {
  std::vector<uint8_t> out(wire_size(tokens));
  write_wire_tokens(tokens, call_site, out.data());
  return out;
}

}  // namespace flatcast_derive
