// Helpers shared by the parser tests: lexing source text, printing tokens in
// the notation of expected values, and mapping spans back to source text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "syntax/lexer.hpp"
#include "syntax/parser.hpp"

namespace flatcast_derive::parser_test {

/// Handles of lexed test sources start here; 0 stays the call site.
inline constexpr uint32_t kFirstHandle = 1;

/// Lexes `text`, its texts kept in `cx`; a lexer failure fails the test.
inline LexedSource lex(ExpansionContext& cx, std::string_view text) {
  Result<LexedSource> lexed = lex_source(cx, text, kFirstHandle);
  EXPECT_TRUE(lexed.ok()) << "lexing failed: " << lexed.error().message
                          << " in: " << text;
  if (!lexed.ok()) return {};
  return std::move(lexed).value();
}

/// `text` in print notation: how the lexer spaces it, so that expected
/// values can be written as ordinary Rust.
inline std::string printed(std::string_view text) {
  ExpansionContext cx;
  Result<TokenList> tokens = lex_with_span(cx, text, call_site_span());
  if (!tokens.ok()) return "<does not lex: " + std::string(text) + ">";
  return print_tokens(*tokens);
}

/// The source text that a span covers, or "<call site>".
inline std::string span_text(const LexedSource& lexed, std::string_view source,
                             SourceSpan span) {
  if (span.is_call_site()) return "<call site>";
  size_t index = span.handle - kFirstHandle;
  if (index >= lexed.ranges.size()) return "<foreign span>";
  TextRange range = lexed.ranges[index];
  return std::string(source.substr(range.begin, range.end - range.begin));
}

/// The byte offset at which a span begins, or -1 for the call site.
inline long span_offset(const LexedSource& lexed, SourceSpan span) {
  if (span.is_call_site()) return -1;
  size_t index = span.handle - kFirstHandle;
  if (index >= lexed.ranges.size()) return -2;
  return static_cast<long>(lexed.ranges[index].begin);
}

/// Where an error is expected: the text at its span and the occurrence of
/// that text in the source (0 for the first); empty text for the call site.
struct Position {
  std::string_view text;
  int occurrence = 0;
};

inline long expected_offset(std::string_view source, Position at) {
  if (at.text.empty()) return -1;
  size_t offset = source.find(at.text);
  for (int i = 0; i < at.occurrence && offset != std::string_view::npos; ++i) {
    offset = source.find(at.text, offset + 1);
  }
  return offset == std::string_view::npos ? -3 : static_cast<long>(offset);
}

/// Checks that every token of `tokens` is a token of `input` (found by its
/// span) with the same kind and text: the piece kept its spans.
inline void expect_tokens_from_input(const TokenList& tokens,
                                     const TokenList& input,
                                     std::string_view what) {
  // Several tokens may share a span (the quote and name of a lifetime).
  std::unordered_multimap<uint32_t, size_t> by_span;
  for (size_t i = 0; i < input.size(); ++i) {
    by_span.emplace(input[i].span.handle, i);
  }
  for (const Token& t : tokens) {
    auto [first, last] = by_span.equal_range(t.span.handle);
    bool found = false;
    for (auto it = first; it != last && !found; ++it) {
      const Token& source = input[it->second];
      found = t.kind == source.kind && t.text == source.text &&
              t.punct == source.punct && t.raw == source.raw;
    }
    EXPECT_TRUE(found) << what << ": token `" << print_tokens(&t, 1)
                       << "` is not the input token with its span";
  }
}

/// Checks that `tokens` is a contiguous run of `input`, token for token with
/// spans (the spacing of its last token aside, which spoke of the token after
/// the piece).
inline bool is_run_at(const TokenList& tokens, const TokenList& input,
                      size_t start) {
  if (start + tokens.size() > input.size()) return false;
  for (size_t j = 0; j < tokens.size(); ++j) {
    const Token& a = tokens[j];
    const Token& b = input[start + j];
    bool same = a.kind == b.kind && a.span == b.span && a.text == b.text &&
                a.punct == b.punct && a.raw == b.raw &&
                a.delimiter == b.delimiter && a.extent == b.extent &&
                (j + 1 == tokens.size() || a.spacing == b.spacing);
    if (!same) return false;
  }
  return true;
}

inline void expect_slice_of_input(const TokenList& tokens,
                                  const TokenList& input,
                                  std::string_view what) {
  if (tokens.empty()) return;
  // Tokens made from one doc comment share a span, so try every start.
  for (size_t start = 0; start < input.size(); ++start) {
    if (is_run_at(tokens, input, start)) return;
  }
  ADD_FAILURE() << what << " `" << print_tokens(tokens)
                << "` is not a run of the input with its spans";
}

/// Wraps tokens in an invisible group, as a macro's substitution does.
inline TokenList invisible(const TokenList& contents,
                           SourceSpan span = call_site_span()) {
  TokenList out;
  size_t open = out.open_group(Delimiter::None, span, span);
  out.append(contents);
  out.close_group(open, span);
  return out;
}

}  // namespace flatcast_derive::parser_test
