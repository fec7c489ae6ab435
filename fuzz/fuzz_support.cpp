/*
 * Plays the compiler host for the fuzz targets and judges what the library answers. A run copies
 * the wire tokens' result into an answer, which is then checked by kind: output tokens are
 * decoded, their spans and texts verified, and the whole printed and lexed again, while a panic
 * must carry a documented text. The span table links the two halves, because handles given out
 * during a run must still be known when its output is checked. A failed check ends the process
 * through `fuzz_fail`.
 */
#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "bridge/wire.hpp"
#include "host.hpp"
#include "syntax/error.hpp"
#include "syntax/lexer.hpp"
#include "syntax/literal.hpp"

namespace flatcast_derive::fuzz {

namespace {

// An identifier the adapter can build: proc_macro's Ident::new takes any
// identifier, keywords and `_` included; Ident::new_raw takes what may be
// written `r#name`.
bool adapter_accepts_identifier(const Token& t) {
  // A raw token's text lacks the `r#`, so it is put back before the check.
  if (t.raw) return is_valid_identifier("r#" + t.text);
  return t.text == "_" || t.text == "$crate" || is_valid_identifier(t.text);
}

// A literal the adapter can build from its text: exactly one literal token.
bool adapter_accepts_literal(std::string_view text) {
  // Comparing the text as well as the count refuses input from which the lexer dropped something
  // around the literal, such as a space.
  ExpansionContext cx;
  Result<TokenList> lexed = lex_with_span(cx, text, call_site_span());
  return lexed.ok() && lexed->size() == 1 && (*lexed)[0].is_literal() &&
         (*lexed)[0].text == text;
}

bool has_invisible_group(const TokenList& tokens) {
  for (const Token& t : tokens) {
    if (t.is_group_open(Delimiter::None)) return true;
  }
  return false;
}

// The lexer marks punctuation Joint only when punctuation follows at once;
// other spacing cannot survive printing, so it is not compared.
bool spacing_is_printable(const TokenList& tokens, size_t i) {
  return i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::Punctuation;
}

}  // namespace

// Takes views, which need not end in a null byte, hence the explicit lengths in the formats. It
// aborts so that the fuzzer records the current input as a crash, and callers rely on it not
// returning.
void fuzz_fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n",
               static_cast<int>(what.size()), what.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()),
                 detail.data());
  }
  std::abort();
}

// The three handles after the input's own are the call, def and mixed sites. With 5 input handles
// they are 5, 6 and 7, and the first joined span gets 8.
HostSpans::HostSpans(uint32_t input_count)
    : call_site_(input_count), count_(input_count + 3) {}

// A static function, since the C interface passes the host only as an untyped pointer. It returns
// 1 with `out` set, or 0 with `out` untouched when this host cannot join.
int HostSpans::join(void* host, uint32_t first, uint32_t last, uint32_t* out) {
  auto* self = static_cast<HostSpans*>(host);
  if (!self->is_known(first) || !self->is_known(last)) {
    fuzz_fail("the library asked to join a span the host never gave");
  }
  if (!self->can_join) return 0;
  // Joining a span with itself gives the same handle, so no new one is used up.
  if (first == last) {
    *out = first;
    return 1;
  }
  *out = self->count_++;
  return 1;
}

// Pass the same `spans` to the later check: joins made during the run add handles to it that the
// output may carry. The comparison of two runs needs a fresh table for each, or their joined
// handles would differ.
Answer run_row(const FlatcastDeriveEntry& entry,
               const std::vector<uint8_t>& wire, HostSpans& spans) {
  FlatcastExpansion expansion{};
  expansion.input = wire.data();
  expansion.input_length = wire.size();
  expansion.call_site = spans.call_site();
  expansion.def_site = spans.call_site() + 1;
  expansion.mixed_site = spans.call_site() + 2;
  expansion.host = &spans;
  expansion.join_spans = spans.can_join ? &HostSpans::join : nullptr;
  FlatcastResult* result = entry.run(&expansion);
  if (result == nullptr) fuzz_fail("a run function returned null");
  Answer answer;
  answer.kind = result->kind;
  if (result->length != 0) {
    if (result->data == nullptr) fuzz_fail("a result without data");
    // The bytes are copied here because the result is freed before the answer is returned.
    answer.bytes.assign(result->data, result->data + result->length);
  }
  flatcast_derive_free_result(result);
  if (answer.kind > FLATCAST_RESULT_PANIC_WITHOUT_TEXT) {
    fuzz_fail("unknown result kind");
  }
  return answer;
}

std::vector<uint8_t> encode_host(const TokenList& tokens) {
  return host::encode_host_tokens(tokens);
}

// The match is on the whole text, so a longer message that merely contains these words is refused.
bool is_documented_panic(std::string_view text) {
  return text == "internal error: entered unreachable code";
}

// The comparison is one-sided: a call-site span in `a` is first mapped to `call_site_in_b`, while
// spans in `b` are taken as they are.
bool same_tokens(const TokenList& a, const TokenList& b, bool compare_spans,
                 SourceSpan call_site_in_b) {
  if (a.size() != b.size()) return false;
  auto mapped = [&](SourceSpan s) {
    return s.is_call_site() ? call_site_in_b : s;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    const Token& x = a[i];
    const Token& y = b[i];
    if (x.kind != y.kind || x.text != y.text || x.raw != y.raw ||
        x.extent != y.extent) {
      return false;
    }
    if ((x.is_group_open() || x.is_group_close()) &&
        x.delimiter != y.delimiter) {
      return false;
    }
    if (x.kind == TokenKind::Punctuation &&
        (x.punct != y.punct || x.spacing != y.spacing)) {
      return false;
    }
    if (compare_spans) {
      if (mapped(x.span) != y.span) return false;
      if (x.is_group_open() && mapped(x.group_span) != y.group_span) {
        return false;
      }
    }
  }
  return true;
}

// Returns an empty string when nothing is wrong. Single tokens are checked first, then the whole
// list by printing it and lexing it back.
std::string token_fault(const TokenList& tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == TokenKind::Identifier && !adapter_accepts_identifier(t)) {
      return "invalid identifier `" + std::string(t.raw ? "r#" : "") + t.text +
             "`";
    }
    if (t.kind == TokenKind::Literal && !adapter_accepts_literal(t.text)) {
      return "invalid literal `" + t.text + "`";
    }
    if (t.is_punct('\'')) {
      bool lifetime = t.spacing == Spacing::Joint && i + 1 < tokens.size() &&
                      tokens[i + 1].is_identifier();
      if (!lifetime) return "a `'` that starts no lifetime";
    }
  }
  // A group without delimiters has no written form to read back, so such a list skips the round
  // trip and passes on the token checks alone.
  if (has_invisible_group(tokens)) return {};
  // A space first: `#!` at the very start of a text would be a shebang.
  std::string printed = " " + print_tokens(tokens);
  ExpansionContext cx;
  Result<LexedSource> relexed = lex_source(cx, printed, 0);
  if (!relexed) {
    return "the printed tokens do not lex: " + relexed.error().message;
  }
  const TokenList& again = relexed->tokens;
  bool same = again.size() == tokens.size();
  // `same` starts false when the sizes differ, which keeps the loop from indexing past the end of
  // `again`.
  for (size_t i = 0; same && i < tokens.size(); ++i) {
    const Token& x = tokens[i];
    const Token& y = again[i];
    same = x.kind == y.kind && x.text == y.text && x.raw == y.raw &&
           x.extent == y.extent &&
           (!(x.is_group_open() || x.is_group_close()) ||
            x.delimiter == y.delimiter) &&
           (x.kind != TokenKind::Punctuation ||
            (x.punct == y.punct &&
             (!spacing_is_printable(tokens, i) || x.spacing == y.spacing)));
  }
  if (!same) return "the printed tokens read back as other tokens";
  return {};
}

// The caller supplies `cx` because it holds the texts of the returned tokens and so must outlive
// them.
TokenList check_output_tokens(ExpansionContext& cx, const Answer& answer,
                              const HostSpans& spans) {
  std::string error;
  std::optional<TokenList> decoded = host::decode_output(
      cx, answer.bytes.data(), answer.bytes.size(), spans.call_site(), error);
  if (!decoded) fuzz_fail("the library's output does not decode", error);
  TokenList tokens = std::move(*decoded);
  // Spans are checked before the token texts, and an opening group carries a second span that
  // needs its own check.
  for (const Token& t : tokens) {
    if (!spans.is_known(t.span.handle) ||
        (t.is_group_open() && !spans.is_known(t.group_span.handle))) {
      fuzz_fail("the output carries a span the host never gave",
                print_tokens(tokens));
    }
  }
  std::string fault = token_fault(tokens);
  if (!fault.empty()) fuzz_fail(fault, print_tokens(tokens));
  // An output that begins as a compile error is exactly one. Elsewhere the
  // words may stand in the output as tokens copied from the item.
  bool begins_as_error = tokens.size() >= 6 && tokens[0].is_punct(':') &&
                         tokens[1].is_punct(':') &&
                         tokens[2].is_identifier("core") &&
                         tokens[3].is_punct(':') && tokens[4].is_punct(':') &&
                         tokens[5].is_identifier("compile_error");
  if (begins_as_error) {
    // The ten tokens spell `::core::compile_error!{"..."}`, with each `::` counted as two.
    bool one_error =
        tokens.size() == 10 && tokens[0].is_punct(':') &&
        tokens[1].is_punct(':') && tokens[2].is_identifier("core") &&
        tokens[3].is_punct(':') && tokens[4].is_punct(':') &&
        tokens[5].is_identifier("compile_error") && tokens[6].is_punct('!') &&
        tokens[7].is_group_open(Delimiter::Brace) && tokens[8].is_literal() &&
        tokens[9].is_group_close();
    // Stays empty both for a wrong shape and for a literal that gives no string value, so one test
    // covers the two.
    std::optional<std::string> message;
    if (one_error) message = string_literal_value(tokens[8].text);
    if (!message) {
      fuzz_fail("a compile error that is not the whole output",
                print_tokens(tokens));
    }
    if (message->empty()) fuzz_fail("a compile error without a message");
  }
  return tokens;
}

// Expects an answer from `run_row`, which has already refused unknown kinds; the switch has no
// default for them. Returning means the answer passed.
void check_answer(const Answer& answer, const HostSpans& spans,
                  std::string_view entry_name, const uint8_t* input,
                  size_t input_size) {
  switch (answer.kind) {
    case FLATCAST_RESULT_TOKENS: {
      ExpansionContext cx;
      check_output_tokens(cx, answer, spans);
      return;
    }
    case FLATCAST_RESULT_PANIC_WITHOUT_TEXT:
      fuzz_fail("a panic without text", entry_name);
    case FLATCAST_RESULT_PANIC:
      break;
  }
  std::string text(answer.text());
  if (!is_documented_panic(text)) {
    fuzz_fail("a panic that is no documented one: " + text, entry_name);
  }
  // Reached documented panics are kept for the report, once per derive.
  static std::set<std::string> seen;
  // The key joins derive and text, so the same panic from two derives is reported twice, but a
  // repeat from one derive returns early.
  std::string key = std::string(entry_name) + ": " + text;
  if (!seen.insert(key).second) return;
  std::fprintf(stderr, "documented panic reached: %s\n", key.c_str());
  if (const char* dir = std::getenv("FLATCAST_FUZZ_PANIC_DIR")) {
    // The set's size, taken after the insertion, numbers the files from 1 within this process. If
    // the file cannot be opened, the input is skipped and the run goes on.
    std::string path = std::string(dir) + "/panic-" + std::string(entry_name) +
                       "-" + std::to_string(seen.size()) + ".rs";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(input, 1, input_size, f);
      std::fclose(f);
    }
  }
}

}  // namespace flatcast_derive::fuzz
