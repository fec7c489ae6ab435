/*
 * Builds errors from a message and a first and last span, renders one as a
 * `::core::compile_error!` invocation, and throws Panic for internal states that must not occur.
 */
#include "syntax/error.hpp"

#include "syntax/literal.hpp"

namespace flatcast_derive {

DeriveError error_at_span(SourceSpan span, std::string_view message) {
  return DeriveError{std::string(message), span, span};
}

DeriveError error_at_node(const TokenList& tokens, std::string_view message) {
  // An empty list has no front or back token to take a span from.
  if (tokens.empty()) return error_at_span(call_site_span(), message);
  // The last token of a list is a group's close when the list ends with a
  // group; the error then ends at that closing delimiter.
  return DeriveError{std::string(message), tokens.front().span,
                     tokens.back().span};
}

// The path and `!` carry the first span, the group and message the last, so the invocation
// stretches over the whole faulty range.
TokenList render_compile_error(ExpansionContext& cx, const DeriveError& error) {
  TokenList out;
  // Joint spacing makes the two colons read as one `::`.
  out.push(make_punct_token(':', Spacing::Joint, error.first));
  out.push(make_punct_token(':', Spacing::Alone, error.first));
  out.push(make_identifier_token("core", false, error.first));
  out.push(make_punct_token(':', Spacing::Joint, error.first));
  out.push(make_punct_token(':', Spacing::Alone, error.first));
  out.push(make_identifier_token("compile_error", false, error.first));
  out.push(make_punct_token('!', Spacing::Alone, error.first));
  // With braces the invocation stands as an item without a trailing semicolon.
  size_t open = out.open_group(Delimiter::Brace, error.last, error.last);
  out.push(make_string_literal_token(cx, error.message, error.last));
  out.close_group(open, error.last);
  return out;
}

// Control leaves by exception, so nothing after a call runs.
void panic(std::string_view message) { throw Panic{std::string(message)}; }

void unreachable() { panic("internal error: entered unreachable code"); }

namespace result_detail {

void value_of_failed_result() {
  panic("internal error: value of a failed Result");
}

void error_of_successful_result() {
  panic("internal error: error of a successful Result");
}

}  // namespace result_detail

}  // namespace flatcast_derive
