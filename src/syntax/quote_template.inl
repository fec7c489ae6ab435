// The template compiler behind quote<"...">: a small lexer that runs during
// constant evaluation and turns the template text into Pieces, and from
// them the tokens and tables that emitting copies.
//
// It is included at the end of quote.hpp and needs nothing else but the
// language's tables of punctuation and integer types. Every function here is
// evaluated by the C++ compiler only; a malformed template reaches
// `malformed_template`, which is not constexpr, so compilation stops at the
// template with the message in the compiler's note.
#pragma once

#include "syntax/punctuation.hpp"

namespace flatcast_derive::template_detail {

/// Never defined and never constexpr: a call stops constant evaluation, and
/// the compiler quotes the call with its message.
void malformed_template(const char* message);

constexpr bool is_template_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

constexpr bool is_ident_continue(char c) {
  return is_ident_start(c) || (c >= '0' && c <= '9');
}

constexpr bool is_digit_of_base(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base;
  if (base != 16) return false;
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// The punctuation characters of the language but `$` (it marks a splice)
/// and `'` (it starts a lifetime or a character literal).
constexpr bool is_template_punct_char(char c) {
  return c != '$' && c != '\'' && is_punctuation_char(c);
}

/// The two-character operators that a template joins: the first character
/// is Joint, the second Alone.
constexpr bool is_joined_pair(char a, char b) {
  return (a == ':' && b == ':') || (a == '-' && b == '>') ||
         (a == '=' && b == '>') || (a == '=' && b == '=') ||
         (a == '&' && b == '&') || (a == '|' && b == '|') ||
         (a == '<' && b == '=') || (a == '>' && b == '=');
}

/// Whether `r#name` is a raw identifier: for every name but the keywords
/// that keywords.def marks.
constexpr bool template_name_can_be_raw(std::string_view name) {
  struct Keyword {
    std::string_view text;
    bool can_be_raw;
  };
  constexpr Keyword keywords[] = {
#define FCD_KEYWORD(text, can_be_raw, edition) {text, can_be_raw},
#include "syntax/keywords.def"
#undef FCD_KEYWORD
  };
  for (const Keyword& keyword : keywords) {
    if (keyword.text == name) return keyword.can_be_raw;
  }
  return true;
}

/// Whether `s` names an integer type, the suffixes an integer literal takes.
constexpr bool is_integer_suffix(std::string_view s) {
  constexpr std::string_view suffixes[] = {
#define FCD_INTEGER_TYPE(member, name) name,
#include "syntax/integer_types.def"
#undef FCD_INTEGER_TYPE
  };
  for (std::string_view suffix : suffixes) {
    if (s == suffix) return true;
  }
  return false;
}

/// Reads the pieces of a template one after another.
class TemplateLexer {
 public:
  constexpr explicit TemplateLexer(std::string_view text) : text_(text) {
    if (text.size() > 0xFFFF) malformed_template("template text too long");
  }

  /// Reads the next piece; false at the end of the text, once every group
  /// has been found closed.
  constexpr bool next(Piece& piece) {
    while (pos_ < text_.size() && is_template_space(text_[pos_])) {
      ++pos_;
      second_of_pair_ = false;
    }
    if (pos_ == text_.size()) {
      if (depth_ != 0) malformed_template("unclosed delimiter in template");
      return false;
    }
    const size_t start = pos_;
    const char c = text_[pos_];
    const bool second_of_pair = second_of_pair_;
    second_of_pair_ = false;
    piece = Piece{};
    piece.begin = static_cast<uint16_t>(start);
    piece.length = 1;

    switch (c) {
      case '(':
      case '[':
      case '{':
        if (depth_ == kMaxTemplateDepth) {
          malformed_template("groups nested too deep in template");
        }
        piece.kind = PieceKind::GroupOpen;
        piece.delimiter = delimiter_of_char(c);
        open_[depth_++] = piece.delimiter;
        ++pos_;
        return true;
      case ')':
      case ']':
      case '}':
        piece.kind = PieceKind::GroupClose;
        piece.delimiter = delimiter_of_char(c);
        if (depth_ == 0) malformed_template("unopened delimiter in template");
        if (open_[--depth_] != piece.delimiter) {
          malformed_template("mismatched closing delimiter in template");
        }
        ++pos_;
        return true;
      case '$':
        lex_splice(piece);
        return true;
      case '"':
        lex_string();
        return finish(piece, PieceKind::Literal, start);
      case '\'':
        lex_quote(piece);
        return true;
      default:
        break;
    }
    if (c >= '0' && c <= '9') {
      lex_integer();
      return finish(piece, PieceKind::Literal, start);
    }
    if (is_ident_start(c)) {
      lex_identifier(piece);
      return true;
    }
    if (!is_template_punct_char(c))
      malformed_template("unexpected character in template");
    if (c == '/' && (peek(1) == '/' || peek(1) == '*')) {
      malformed_template("comments are not allowed in templates");
    }
    ++pos_;
    piece.kind = PieceKind::Punctuation;
    // `:::` is `::` and a lone `:`: the second character of a pair never
    // starts another one.
    if (!second_of_pair && pos_ < text_.size() &&
        is_joined_pair(c, text_[pos_])) {
      piece.spacing = Spacing::Joint;
      second_of_pair_ = true;
    }
    return true;
  }

 private:
  /// The character `n` places after the current one, or 0 past the end.
  constexpr char peek(size_t n) const {
    return pos_ + n < text_.size() ? text_[pos_ + n] : 0;
  }

  constexpr bool finish(Piece& piece, PieceKind kind, size_t start) {
    piece.kind = kind;
    piece.length = static_cast<uint16_t>(pos_ - start);
    return true;
  }

  constexpr void lex_splice(Piece& piece) {
    ++pos_;
    if (!is_ident_start(peek(0))) {
      malformed_template("`$` must be followed by a splice name");
    }
    const size_t name = pos_;
    while (is_ident_continue(peek(0))) ++pos_;
    piece.kind = PieceKind::Splice;
    piece.begin = static_cast<uint16_t>(name);
    piece.length = static_cast<uint16_t>(pos_ - name);
  }

  constexpr void lex_identifier(Piece& piece) {
    size_t start = pos_;
    while (is_ident_continue(peek(0))) ++pos_;
    const bool is_r = pos_ - start == 1 && text_[start] == 'r';
    if (is_r && peek(0) == '#' && is_ident_start(peek(1))) {
      ++pos_;
      start = pos_;
      while (is_ident_continue(peek(0))) ++pos_;
      const std::string_view name = text_.substr(start, pos_ - start);
      if (!template_name_can_be_raw(name)) {
        malformed_template("this keyword cannot be a raw identifier");
      }
      piece.raw = true;
    } else if (peek(0) == '"' || peek(0) == '\'' || peek(0) == '#') {
      // `b"x"`, `r#"x"#`, `c"x"`, `b'x'` and other prefixes: a template
      // writes plain string, character and integer literals only.
      malformed_template("prefixed literal or reserved prefix in template");
    }
    piece.kind = PieceKind::Identifier;
    piece.begin = static_cast<uint16_t>(start);
    piece.length = static_cast<uint16_t>(pos_ - start);
  }

  /// An escape after a backslash: `\n \r \t \\ \0 \' \"`, `\x` with two hex
  /// digits up to 7F, `\u{...}` with one to six hex digits.
  constexpr void lex_escape() {
    ++pos_;  // the backslash
    const char c = peek(0);
    ++pos_;
    switch (c) {
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '0':
      case '\'':
      case '"':
        return;
      case 'x': {
        const char high = peek(0);
        const char low = peek(1);
        if (!(high >= '0' && high <= '7') || !is_digit_of_base(low, 16)) {
          malformed_template("invalid `\\x` escape in template literal");
        }
        pos_ += 2;
        return;
      }
      case 'u': {
        if (peek(0) != '{') malformed_template("invalid `\\u` escape");
        ++pos_;
        size_t digits = 0;
        unsigned long value = 0;
        while (is_digit_of_base(peek(0), 16)) {
          const char d = peek(0);
          value = value * 16 + static_cast<unsigned long>(d <= '9' ? d - '0'
                                                          : d <= 'F'
                                                              ? d - 'A' + 10
                                                              : d - 'a' + 10);
          ++digits;
          ++pos_;
          if (digits > 6) malformed_template("invalid `\\u` escape");
        }
        if (digits == 0 || peek(0) != '}' || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF)) {
          malformed_template("invalid `\\u` escape");
        }
        ++pos_;
        return;
      }
      default:
        malformed_template("unknown escape in template literal");
    }
  }

  constexpr void lex_string() {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ == text_.size()) malformed_template("unterminated string");
      const char c = peek(0);
      if (c == '"') break;
      if (c == '\\' && peek(1) == '\n') {
        pos_ += 2;  // line continuation
      } else if (c == '\\') {
        lex_escape();
      } else {
        ++pos_;
      }
    }
    ++pos_;  // the closing quote
    if (is_ident_continue(peek(0))) {
      malformed_template("suffix after a string literal in template");
    }
  }

  /// `'` starts a character literal (`'a'`, `'\n'`) or, before an
  /// identifier, a lifetime (`'_`, `'static`), which is a Joint `'` and the
  /// identifier as the next piece.
  constexpr void lex_quote(Piece& piece) {
    const size_t start = pos_;
    if (peek(1) == '\\') {
      ++pos_;
      lex_escape();
    } else if (peek(1) != 0 && peek(2) == '\'' && peek(1) != '\'' &&
               static_cast<unsigned char>(peek(1)) < 0x80) {
      pos_ += 2;
    } else if (is_ident_start(peek(1))) {
      ++pos_;
      piece.kind = PieceKind::Punctuation;
      piece.spacing = Spacing::Joint;
      return;
    } else {
      malformed_template("`'` must start a lifetime or a character literal");
    }
    if (peek(0) != '\'') malformed_template("unterminated character literal");
    ++pos_;
    if (is_ident_continue(peek(0))) {
      malformed_template("suffix after a character literal in template");
    }
    finish(piece, PieceKind::Literal, start);
  }

  /// A decimal, `0x`, `0o` or `0b` integer with underscores and an optional
  /// integer-type suffix. Floats are not written in templates.
  constexpr void lex_integer() {
    int base = 10;
    if (peek(0) == '0' &&
        (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
      base = peek(1) == 'x' ? 16 : peek(1) == 'o' ? 8 : 2;
      pos_ += 2;
    }
    size_t digits = 0;
    while (is_digit_of_base(peek(0), base) || peek(0) == '_') {
      if (peek(0) != '_') ++digits;
      ++pos_;
    }
    if (digits == 0) malformed_template("integer literal without digits");
    const size_t suffix = pos_;
    while (is_ident_continue(peek(0))) ++pos_;
    if (pos_ != suffix &&
        !is_integer_suffix(text_.substr(suffix, pos_ - suffix))) {
      malformed_template("invalid integer literal in template");
    }
    if (peek(0) == '.' && peek(1) >= '0' && peek(1) <= '9') {
      malformed_template("float literals are not allowed in templates");
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  Delimiter open_[kMaxTemplateDepth] = {};
  bool second_of_pair_ = false;
};

consteval size_t count_pieces(std::string_view text) {
  TemplateLexer lexer(text);
  Piece piece;
  size_t count = 0;
  while (lexer.next(piece)) ++count;
  return count;
}

consteval TemplateCounts count_template(std::string_view text) {
  TemplateLexer lexer(text);
  Piece piece;
  TemplateCounts counts;
  // Whether each open group has seen a splice yet.
  bool spliced[kMaxTemplateDepth] = {};
  size_t depth = 0;
  while (lexer.next(piece)) {
    switch (piece.kind) {
      case PieceKind::Splice:
        if (++counts.splices > kMaxTemplateSplices) {
          malformed_template("too many splices in template");
        }
        for (size_t i = 0; i < depth; ++i) {
          if (!spliced[i]) {
            spliced[i] = true;
            ++counts.groups;
          }
        }
        continue;
      case PieceKind::GroupOpen:
        spliced[depth++] = false;
        break;
      case PieceKind::GroupClose:
        --depth;
        break;
      default:
        break;
    }
    ++counts.tokens;
  }
  return counts;
}

template <TemplateCounts Counts>
consteval CompiledTemplate<Counts.tokens, Counts.splices, Counts.groups>
compile_template(std::string_view text) {
  CompiledTemplate<Counts.tokens, Counts.splices, Counts.groups> compiled;
  TemplateLexer lexer(text);
  Piece piece;
  size_t tokens = 0;
  size_t splices = 0;
  size_t groups = 0;
  // The open groups: their GroupOpen's index and the splice count when
  // they opened.
  size_t open[kMaxTemplateDepth] = {};
  size_t splices_at_open[kMaxTemplateDepth] = {};
  size_t depth = 0;
  while (lexer.next(piece)) {
    const std::string_view piece_text = text.substr(piece.begin, piece.length);
    if (piece.kind == PieceKind::Splice) {
      SpliceSite& site = compiled.splices[splices++];
      site.position = static_cast<uint32_t>(tokens);
      site.name_begin = piece.begin;
      site.name_length = piece.length;
      continue;
    }
    Token& t = compiled.tokens[tokens];
    t.span = call_site_span();
    switch (piece.kind) {
      case PieceKind::Identifier:
        t.kind = TokenKind::Identifier;
        t.raw = piece.raw;
        t.text = TokenText::borrow(piece_text);
        break;
      case PieceKind::Punctuation:
        t.kind = TokenKind::Punctuation;
        t.punct = piece_text[0];
        t.spacing = piece.spacing;
        break;
      case PieceKind::Literal:
        t.kind = TokenKind::Literal;
        t.text = TokenText::borrow(piece_text);
        break;
      case PieceKind::GroupOpen:
        t.kind = TokenKind::GroupOpen;
        t.delimiter = piece.delimiter;
        t.group_span = call_site_span();
        open[depth] = tokens;
        splices_at_open[depth] = splices;
        ++depth;
        break;
      case PieceKind::GroupClose: {
        --depth;
        t.kind = TokenKind::GroupClose;
        t.delimiter = piece.delimiter;
        compiled.tokens[open[depth]].extent =
            static_cast<uint32_t>(tokens - open[depth]);
        if (splices != splices_at_open[depth]) {
          SplicedGroup& group = compiled.groups[groups++];
          group.open = static_cast<uint32_t>(open[depth]);
          group.first_splice = static_cast<uint16_t>(splices_at_open[depth]);
          group.end_splice = static_cast<uint16_t>(splices);
        }
        break;
      }
      case PieceKind::Splice:
        break;
    }
    ++tokens;
  }
  return compiled;
}

}  // namespace flatcast_derive::template_detail
