#include "syntax/quote.hpp"

#include <cstdint>
#include <string>

#include "syntax/error.hpp"
#include "syntax/lexer.hpp"
#include "syntax/literal.hpp"

namespace flatcast_derive {

namespace {

// Tokens come from the library's own code here, so every rejection is an
// internal error; the messages name the text that was rejected.
[[noreturn]] void reject(std::string_view what, std::string_view text) {
  std::string message = "internal error: `";
  message += text;
  message += "` is not ";
  message += what;
  panic(message);
}

bool is_punctuation_char(char c) {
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

}  // namespace

Token make_identifier(std::string_view text, SourceSpan span) {
  // `_` is an identifier token of the language (`const _: () = ...`), though
  // no valid name.
  if (text != "_" && !is_valid_identifier(text)) {
    reject("a valid identifier", text);
  }
  const bool raw = text.starts_with("r#");
  return make_identifier_token(raw ? text.substr(2) : text, raw, span);
}

void append_identifier(TokenList& out, std::string_view text,
                       SourceSpan span) {
  out.push(make_identifier(text, span));
}

void append_punctuation(TokenList& out, std::string_view op,
                        SourceSpan span) {
  if (op.empty()) reject("punctuation", op);
  for (char c : op) {
    if (!is_punctuation_char(c)) reject("punctuation", op);
  }
  for (size_t i = 0; i < op.size(); ++i) {
    const Spacing spacing = i + 1 < op.size() ? Spacing::Joint : Spacing::Alone;
    out.push(make_punct_token(op[i], spacing, span));
  }
}

void append_group(TokenList& out, Delimiter delimiter,
                  const TokenList& contents, SourceSpan span) {
  const size_t open = out.open_group(delimiter, span, span);
  out.append(contents);
  out.close_group(open, span);
}

void append_lifetime(TokenList& out, std::string_view name, SourceSpan span) {
  if (name != "_" && !is_valid_identifier(name)) {
    reject("a lifetime name", name);
  }
  out.push(make_punct_token('\'', Spacing::Joint, span));
  out.push(make_identifier(name, span));
}

void append_string_literal(TokenList& out, std::string_view value,
                           SourceSpan span) {
  out.push(make_string_literal_token(value, span));
}

void append_literal_text(TokenList& out, std::string_view source_text,
                         SourceSpan span) {
  Result<TokenList> lexed = lex_with_span(source_text, span);
  if (!lexed.ok()) {
    panic("internal error: literal `" + std::string(source_text) +
          "` does not lex: " + lexed.error().message);
  }
  if (lexed->size() != 1 || !(*lexed)[0].is_literal()) {
    reject("one literal", source_text);
  }
  out.push(std::move((*lexed)[0]));
}

void append_tokens(TokenList& out, const TokenList& tokens) {
  out.append(tokens);
}

TokenList make_integer_literal(std::string_view decimal_text,
                               SourceSpan span) {
  const bool negative = decimal_text.starts_with('-');
  const std::string_view digits =
      negative ? decimal_text.substr(1) : decimal_text;
  if (digits.empty()) reject("a decimal integer", decimal_text);
  for (char c : digits) {
    if (c < '0' || c > '9') reject("a decimal integer", decimal_text);
  }
  TokenList out;
  if (negative) out.push(make_punct_token('-', Spacing::Alone, span));
  out.push(make_literal_token(digits, span));
  return out;
}

std::string identifier_text(const Token& ident) {
  if (!ident.raw) return ident.text.str();
  return "r#" + ident.text;
}

std::string_view identifier_base_text(const Token& ident) {
  return ident.text;
}

namespace template_detail {

namespace {

const Splice* find_splice(std::initializer_list<Splice> splices,
                          std::string_view name) {
  for (const Splice& splice : splices) {
    if (splice.name() == name) return &splice;
  }
  return nullptr;
}

// Whether `p` points into the tokens of `list`.
bool points_into(const Token* p, const TokenList& list) {
  const auto begin = reinterpret_cast<uintptr_t>(list.data());
  const auto end = begin + list.size() * sizeof(Token);
  const auto at = reinterpret_cast<uintptr_t>(p);
  return at >= begin && at < end;
}

}  // namespace

void emit(TokenList& out, std::string_view text, const Piece* pieces,
          size_t count, std::initializer_list<Splice> splices) {
  const SourceSpan span = call_site_span();
  // Tokens bound from the output itself would dangle once the output grows,
  // so such splices read from a copy of the output as it was.
  const Token* const out_data = out.data();
  TokenList snapshot;
  for (const Splice& splice : splices) {
    if (splice.count() != 0 && points_into(splice.first(), out)) {
      snapshot = out;
      break;
    }
  }
  // Room for the whole template at once: its own tokens and every splice,
  // so that the output is not moved as it grows.
  size_t needed = count;
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].kind != PieceKind::Splice) continue;
    const Splice* splice =
        find_splice(splices, text.substr(pieces[i].begin, pieces[i].length));
    if (splice != nullptr) needed += splice->count();
  }
  out.reserve_more(needed);
  // The open groups of the template itself; spliced groups arrive whole.
  // The template compiler bounds the nesting to the stack's size.
  size_t open[kMaxTemplateDepth];
  size_t depth = 0;
  for (size_t i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    const std::string_view piece_text = text.substr(piece.begin, piece.length);
    switch (piece.kind) {
      case PieceKind::Identifier: {
        // Built where it stands rather than moved in: the same token as
        // make_identifier_token gives.
        Token& t = out.push_default();
        t.kind = TokenKind::Identifier;
        t.raw = piece.raw;
        t.span = span;
        t.text = TokenText::borrow(piece_text);
        break;
      }
      case PieceKind::Punctuation: {
        Token& t = out.push_default();
        t.kind = TokenKind::Punctuation;
        t.punct = piece_text[0];
        t.spacing = piece.spacing;
        t.span = span;
        break;
      }
      case PieceKind::Literal: {
        Token& t = out.push_default();
        t.kind = TokenKind::Literal;
        t.span = span;
        t.text = TokenText::borrow(piece_text);
        break;
      }
      case PieceKind::GroupOpen:
        if (depth == kMaxTemplateDepth) unreachable();
        open[depth++] = out.open_group(piece.delimiter, span, span);
        break;
      case PieceKind::GroupClose:
        if (depth == 0) unreachable();
        out.close_group(open[--depth], span);
        break;
      case PieceKind::Splice: {
        const Splice* splice = find_splice(splices, piece_text);
        if (splice == nullptr) {
          panic("internal error: template splice `$" +
                std::string(piece_text) + "` is not bound");
        }
        // A single bound token must be a whole tree: half a group would
        // leave the output's extents wrong.
        if (splice->count() == 1 && (splice->first()->is_group_open() ||
                                     splice->first()->is_group_close())) {
          panic("internal error: template splice `$" +
                std::string(piece_text) + "` is bound to half a group");
        }
        const Token* first = splice->first();
        if (!snapshot.empty() && splice->count() != 0) {
          const auto offset = reinterpret_cast<uintptr_t>(first) -
                              reinterpret_cast<uintptr_t>(out_data);
          if (offset < snapshot.size() * sizeof(Token)) {
            first = snapshot.data() + offset / sizeof(Token);
          }
        }
        out.append_range(first, splice->count());
        break;
      }
    }
  }
  if (depth != 0) unreachable();
}

}  // namespace template_detail

}  // namespace flatcast_derive
