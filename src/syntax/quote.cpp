#include "syntax/quote.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include "syntax/error.hpp"
#include "syntax/expansion_context.hpp"
#include "syntax/lexer.hpp"
#include "syntax/literal.hpp"
#include "syntax/punctuation.hpp"

namespace flatcast_derive {

namespace {

// Tokens come from the library's own code here, so every rejection is an
// internal error; the messages name the text that was rejected.
[[noreturn]] void reject_own_text(std::string_view what,
                                  std::string_view text) {
  std::string message = "internal error: `";
  message += text;
  message += "` is not ";
  message += what;
  panic(message);
}

// Rejects text that is neither a valid identifier nor `_` (an identifier
// token of the language, `const _: () = ...`, though no valid name); gives
// whether it is a raw identifier.
bool check_identifier_text(std::string_view text) {
  if (text != "_" && !is_valid_identifier(text)) {
    reject_own_text("a valid identifier", text);
  }
  return text.starts_with("r#");
}

}  // namespace

Token make_identifier(TokenText text, SourceSpan span) {
  const bool raw = check_identifier_text(text);
  return make_identifier_token(raw ? TokenText::borrow(text.substr(2)) : text,
                               raw, span);
}

Token make_identifier(ExpansionContext& cx, std::string_view text,
                      SourceSpan span) {
  const bool raw = check_identifier_text(text);
  return make_identifier_token(cx.text(raw ? text.substr(2) : text), raw, span);
}

void append_identifier(TokenList& out, TokenText text, SourceSpan span) {
  out.push(make_identifier(text, span));
}

void append_punctuation(TokenList& out, std::string_view op, SourceSpan span) {
  if (op.empty()) reject_own_text("punctuation", op);
  for (char c : op) {
    if (!is_punctuation_char(c)) reject_own_text("punctuation", op);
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

void append_lifetime(TokenList& out, TokenText name, SourceSpan span) {
  if (name != "_" && !is_valid_identifier(name)) {
    reject_own_text("a lifetime name", name);
  }
  out.push(make_punct_token('\'', Spacing::Joint, span));
  out.push(make_identifier(name, span));
}

void append_string_literal(ExpansionContext& cx, TokenList& out,
                           std::string_view value, SourceSpan span) {
  out.push(make_string_literal_token(cx, value, span));
}

void append_literal_text(TokenList& out, TokenText source_text,
                         SourceSpan span) {
  const ScannedLiteral scanned = scan_literal(source_text);
  if (!scanned.fault.empty()) {
    panic("internal error: literal `" + source_text +
          "` does not lex: " + scanned.fault);
  }
  if (scanned.kind == LiteralKind::Invalid || scanned.end == 0 ||
      scanned.end != source_text.size()) {
    reject_own_text("one literal", source_text);
  }
  out.push(make_literal_token(source_text, span));
}

void append_tokens(TokenList& out, const TokenList& tokens) {
  out.append(tokens);
}

TokenList make_integer_literal(ExpansionContext& cx,
                               std::string_view decimal_text, SourceSpan span) {
  const bool negative = decimal_text.starts_with('-');
  const std::string_view digits =
      negative ? decimal_text.substr(1) : decimal_text;
  if (digits.empty()) reject_own_text("a decimal integer", decimal_text);
  for (char c : digits) {
    if (c < '0' || c > '9') reject_own_text("a decimal integer", decimal_text);
  }
  TokenList out;
  if (negative) out.push(make_punct_token('-', Spacing::Alone, span));
  out.push(make_literal_token(cx.text(digits), span));
  return out;
}

std::string identifier_text(const Token& ident) {
  if (!ident.raw) return ident.text.str();
  return "r#" + ident.text;
}

std::string_view identifier_base_text(const Token& ident) { return ident.text; }

namespace template_detail {

namespace {

// Whether `p` points into the tokens of `list`.
bool points_into(const Token* p, const TokenList& list) {
  const auto begin = reinterpret_cast<uintptr_t>(list.data());
  const auto end = begin + list.size() * sizeof(Token);
  const auto at = reinterpret_cast<uintptr_t>(p);
  return at >= begin && at < end;
}

}  // namespace

void emit(TokenList& out, const TemplateView& compiled,
          std::initializer_list<Splice> splices) {
  // The binding of each splice site, in the order of the sites. Bindings to
  // tokens of the output itself are kept by their offset in it, since the
  // output's block may move as it grows.
  const Splice* bound[kMaxTemplateSplices];
  size_t offset[kMaxTemplateSplices];
  bool in_output[kMaxTemplateSplices];
  size_t known = compiled.token_count;
  const Splice* const bindings = splices.begin();
  const size_t binding_count = splices.size();
  const char* const text = compiled.text.data();
  for (size_t i = 0; i < compiled.splice_count; ++i) {
    const SpliceSite& site = compiled.splices[i];
    const char* const name_text = text + site.name_begin;
    const size_t name_size = site.name_length;
    // Compared by size and first character before the whole name.
    const Splice* splice = nullptr;
    for (size_t b = 0; b < binding_count; ++b) {
      const Splice& candidate = bindings[b];
      if (candidate.name_size_ == name_size &&
          candidate.name_[0] == name_text[0] &&
          std::memcmp(candidate.name_, name_text, name_size) == 0) {
        splice = &candidate;
        break;
      }
    }
    const std::string_view name(name_text, name_size);
    if (splice == nullptr) {
      panic("internal error: template splice `$" + std::string(name) +
            "` is not bound");
    }
    // A single bound token must be a whole tree: half a group would leave
    // the output's extents wrong.
    if (splice->count_ == 1 &&
        (splice->first_->kind == TokenKind::GroupOpen ||
         splice->first_->kind == TokenKind::GroupClose)) {
      panic("internal error: template splice `$" + std::string(name) +
            "` is bound to half a group");
    }
    bound[i] = splice;
    in_output[i] = splice->count_ != 0 && points_into(splice->first_, out);
    if (in_output[i]) {
      offset[i] = static_cast<size_t>(splice->first_ - out.data());
    }
    known += splice->count_;
  }
  out.reserve_more(known);

  // Runs of the template's own tokens, each followed by a splice; before[i]
  // counts the tokens spliced ahead of site i.
  size_t before[kMaxTemplateSplices + 1];
  const Token* const own = compiled.tokens;
  const size_t start = out.size();
  size_t copied = 0;
  size_t spliced = 0;
  for (size_t i = 0; i < compiled.splice_count; ++i) {
    const size_t position = compiled.splices[i].position;
    out.append_range(own + copied, position - copied);
    copied = position;
    before[i] = spliced;
    const Splice& splice = *bound[i];
    const size_t size_before = out.size();
    if (splice.write_ != nullptr) {
      splice.write_(splice.writer_, out);
    } else {
      out.append_range(in_output[i] ? out.data() + offset[i] : splice.first_,
                       splice.count_);
    }
    spliced += out.size() - size_before;
  }
  before[compiled.splice_count] = spliced;
  out.append_range(own + copied, compiled.token_count - copied);

  // A group's extent grows by the tokens spliced inside it; the splices
  // before its GroupOpen move it.
  for (size_t g = 0; g < compiled.group_count; ++g) {
    const SplicedGroup& group = compiled.groups[g];
    Token& open = out[start + group.open + before[group.first_splice]];
    open.extent += static_cast<uint32_t>(before[group.end_splice] -
                                         before[group.first_splice]);
  }
}

}  // namespace template_detail

}  // namespace flatcast_derive
