// Rust source text to tokens.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/error.hpp"
#include "syntax/expansion_context.hpp"
#include "syntax/token.hpp"

namespace flatcast_derive {

/// A byte range of the lexed text.
struct TextRange {
  uint32_t begin = 0;
  uint32_t end = 0;
};

/// Lexed source text with a span per token. Token spans are handles
/// `first_handle + k`, where `ranges[k]` is the byte range of that span (for
/// a group: its open and close delimiters get their own ranges, and its
/// group_span covers both; the two tokens of a lifetime share one span, as
/// do all tokens made of one doc comment).
struct LexedSource {
  TokenList tokens;
  std::vector<TextRange> ranges;
};

/// Lexes a whole source text the way the compiler does: identifiers
/// (Unicode, raw `r#`), lifetimes and labels as `'` (Joint) and an
/// identifier, every literal kind with suffixes, line and nested block
/// comments dropped, doc comments turned into `#[doc = "..."]` (or
/// `#![doc = ...]`) attributes, punctuation with Joint spacing when another
/// punctuation character follows at once, and delimiters matched into
/// groups. A byte order mark and a shebang line at the start are skipped.
/// Errors (an unterminated literal or comment, an unbalanced or mismatched
/// delimiter, an invalid escape, a character Rust does not accept) carry a
/// span whose range is the offending text; for an unclosed delimiter, the
/// innermost delimiter left open. The 2021 edition's rules apply: a prefix
/// such as `foo"x"` is an error, `##` two tokens. The text is copied into
/// the context's store once, and the tokens' texts are views of that copy.
Result<LexedSource> lex_source(ExpansionContext& cx, std::string_view text,
                               uint32_t first_handle);

/// Like lex_source, for a host that must place an error: the tokens and
/// ranges go to `out`, and when lexing fails `out.ranges` still holds the
/// range of every span handed out, those of the error included.
Status lex_source(ExpansionContext& cx, std::string_view text,
                  uint32_t first_handle, LexedSource& out);

/// Lexes text in which every token gets the same span: the contents of a
/// string literal re-read as a path or as predicates. Errors carry `span`;
/// the texts are kept as lex_source keeps them.
Result<TokenList> lex_with_span(ExpansionContext& cx, std::string_view text,
                                SourceSpan span);

/// Whether `text` is a valid identifier (Unicode XID, not a lone `_`),
/// optionally in raw form `r#name` (not for `_`, `crate`, `self`, `super`
/// and `Self`). Keywords are valid identifiers.
bool is_valid_identifier(std::string_view text);

/// Whether `text` is a keyword of the language in every edition (strict and
/// reserved keywords, `_` included; the list is keywords.def): a word that
/// is never a name. The words that only later editions reserve (`async`,
/// `await`, `dyn`, `try`, `gen`) are not: wherever they reach the derives,
/// the crate's edition lets them be names. Raw identifiers never are
/// keywords.
bool is_keyword(std::string_view text);

}  // namespace flatcast_derive
