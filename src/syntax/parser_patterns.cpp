// Patterns: bindings, literals and ranges, tuples, slices, struct and
// tuple-struct patterns, references, alternatives.
#include <string_view>

#include "syntax/parser.hpp"
#include "syntax/parser_internal.hpp"

namespace flatcast_derive {
namespace parser_detail {
namespace {

// Tells an open `..` from one with an end without moving the cursor. In `[a, .., b]` the token
// after `..` is a comma, so it is a rest pattern; in `..5` the literal makes it a range.
bool can_start_range_end(const ParseCursor& cursor) {
  if (cursor.is_at_end()) return false;
  const Token& t = cursor.peek();
  if (t.is_literal() || t.is_group_open(Delimiter::None)) return true;
  if (peek_single_punct(cursor, '-')) {
    const Token* next = cursor.peek_nth(1);
    return next != nullptr && next->is_literal();
  }
  return is_path_start_token(t) || cursor.peek_operator("::") ||
         t.is_punct('<');
}

// Accepts the same starts as can_start_range_end, but reports an error for anything else, since
// `..=` and `...` come here without that test.
Status consume_range_end(ParseCursor& cursor) {
  if (cursor.is_at_end()) return expected_error(cursor, "range end");
  const Token& t = cursor.peek();
  if (t.is_literal() || t.is_group_open(Delimiter::None)) {
    cursor.skip_tree();
    return ok_status();
  }
  if (peek_single_punct(cursor, '-')) {
    const Token* next = cursor.peek_nth(1);
    if (next == nullptr || !next->is_literal()) {
      return expected_error(cursor, "range end");
    }
    // The count covers the `-` and the literal after it, so `-5` is taken as a whole.
    take_punctuation(cursor, 2);
    return ok_status();
  }
  if (t.is_punct('<')) {
    return consume_qualified_path(cursor, PathStyle::Expression);
  }
  return consume_path(cursor, PathStyle::Expression);
}

// Comma-separated patterns inside a group: tuples, slices, tuple structs.
Status consume_pattern_list(ParseCursor& cursor, Delimiter d,
                            std::string_view closing) {
  FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_group(d, "pattern"));
  while (!inner.is_at_end()) {
    FCD_TRY(consume_pattern(inner, true));
    // A missing comma leaves the loop, and expect_group_end then reports the leftover: in `(a b)`
    // the error falls on `b`. A trailing comma ends through the loop condition.
    if (!inner.take_punct(',')) break;
  }
  return expect_group_end(inner, closing);
}

// `S { a, ref mut b, c: pattern, 0: pattern, .. }`.
Status consume_struct_pattern(ParseCursor& cursor) {
  FCD_ASSIGN_OR_RETURN(ParseCursor inner,
                       cursor.enter_group(Delimiter::Brace, "`{`"));
  while (!inner.is_at_end()) {
    FCD_TRY(consume_attributes(inner, false));
    // `..` has to come last. The loop is left without taking a comma, so `S { .., a }` fails at
    // the group's end.
    if (peek_glued_operator(inner) == "..") {
      take_punctuation(inner, 2);
      break;
    }
    inner.take_keyword("box");
    if (inner.take_keyword("ref")) {
      inner.take_keyword("mut");
    } else {
      inner.take_keyword("mut");
    }
    // A literal is allowed here for tuple indices such as `0: pattern`.
    if (inner.is_at_end() ||
        !(is_name_token(inner.peek()) || inner.peek().is_literal())) {
      return expected_error(inner, "identifier");
    }
    inner.skip_tree();
    // Without a `:` the name is the shorthand that binds the field of that name, and nothing more
    // is read for it.
    if (take_single_punct(inner, ':')) FCD_TRY(consume_pattern(inner, true));
    if (!inner.take_punct(',')) break;
  }
  return expect_group_end(inner, kCommaOrBrace);
}

// Whether fields follow the next token tree: `(..)` or `{..}`. A substituted
// fragment is a pattern of its own, but before fields it is a `path`
// fragment naming a tuple struct or a struct.
bool peek_fields_after(const ParseCursor& cursor) {
  const Token* after = cursor.peek_nth(1);
  return after != nullptr && (after->is_group_open(Delimiter::Parenthesis) ||
                              after->is_group_open(Delimiter::Brace));
}

// `name @ subpattern` after a binding name.
Status consume_binding_rest(ParseCursor& cursor) {
  // The subpattern is read without alternatives, so in `x @ 1 | 2` the `|` is left for
  // consume_pattern and `x @ 1` is the first alternative.
  if (take_single_punct(cursor, '@')) {
    return consume_pattern_no_alternatives(cursor);
  }
  return ok_status();
}

// One pattern without `|` or a range; `*range_end_allowed` says whether a
// range operator may follow it (literals and paths).
Status consume_pattern_primary(ParseCursor& cursor, bool* range_end_allowed) {
  // References and `box` recurse straight into this function without passing through
  // consume_pattern, so it needs a depth guard of its own.
  FCD_DEPTH_GUARD(cursor);
  *range_end_allowed = false;
  if (cursor.is_at_end()) return expected_error(cursor, "pattern");
  const Token& t = cursor.peek();
  if (t.is_literal()) {
    cursor.skip_tree();
    *range_end_allowed = true;
    return ok_status();
  }
  if (peek_single_punct(cursor, '-')) {
    const Token* next = cursor.peek_nth(1);
    if (next == nullptr || !next->is_literal()) {
      return expected_error(cursor, "pattern");
    }
    take_punctuation(cursor, 2);
    *range_end_allowed = true;
    return ok_status();
  }
  if (t.is_punct('&')) {
    // One `&` is taken per call, so `&&x` is handled as two nested references. The inner range
    // flag is dropped: after `&1` a following `..=` is not read as part of the pattern.
    cursor.take_punct('&');
    cursor.take_keyword("mut");
    bool ignored = false;
    return consume_pattern_primary(cursor, &ignored);
  }
  if (t.is_group_open(Delimiter::Parenthesis)) {
    return consume_pattern_list(cursor, Delimiter::Parenthesis,
                                kCommaOrParenthesis);
  }
  if (t.is_group_open(Delimiter::Bracket)) {
    return consume_pattern_list(cursor, Delimiter::Bracket, kCommaOrBracket);
  }
  // An invisible group without fields after it must hold one whole pattern, and a range may follow
  // since it may stand for a literal or path. When fields do follow, it drops through to the path
  // code below.
  if (t.is_group_open(Delimiter::None) && !peek_fields_after(cursor)) {
    FCD_ASSIGN_OR_RETURN(ParseCursor inner,
                         cursor.enter_group(Delimiter::None, "pattern"));
    FCD_TRY(consume_pattern(inner, true));
    *range_end_allowed = true;
    return expect_group_end(inner, "end of pattern");
  }
  if (t.is_identifier("_")) {
    cursor.skip_tree();
    return ok_status();
  }
  if (t.is_identifier("true") || t.is_identifier("false")) {
    cursor.skip_tree();
    return ok_status();
  }
  if (t.is_identifier("box")) {
    cursor.skip_tree();
    bool ignored = false;
    return consume_pattern_primary(cursor, &ignored);
  }
  if (t.is_identifier("ref") || t.is_identifier("mut")) {
    if (cursor.take_keyword("ref"))
      cursor.take_keyword("mut");
    else
      cursor.take_keyword("mut");
    FCD_TRY(cursor.take_identifier());
    return consume_binding_rest(cursor);
  }
  // Starting `has_arguments` as true for a qualified path keeps `<T>::X` from being read as a
  // macro name further down.
  bool qualified = t.is_punct('<');
  if (!qualified && !is_path_start_token(t) && !cursor.peek_operator("::") &&
      !t.is_group_open(Delimiter::None)) {
    return expected_error(cursor, "pattern");
  }
  size_t start = cursor.position();
  bool has_arguments = qualified;
  if (qualified) {
    FCD_TRY(consume_qualified_path(cursor, PathStyle::Expression));
  } else {
    FCD_TRY(consume_path(cursor, PathStyle::Expression, &has_arguments));
  }
  // Exactly one token was taken and it is a name, so this may be a binding. `a::b` takes more
  // tokens and never gets an `@` subpattern. Without `@` a lone name goes on, as it may also start
  // `m!(..)`, `S(..)` or `S { .. }`.
  if (cursor.position() == start + 1 && is_name_token(cursor.list()[start])) {
    if (peek_single_punct(cursor, '@')) return consume_binding_rest(cursor);
  }
  if (!has_arguments && peek_single_punct(cursor, '!')) {
    const Token* group = cursor.peek_nth(1);
    // The `!` makes a macro call only when a visible group follows; both are then taken together
    // as two trees.
    if (group != nullptr && group->is_group_open() &&
        group->delimiter != Delimiter::None) {
      take_punctuation(cursor, 2);
      return ok_status();
    }
  }
  if (cursor.peek_group(Delimiter::Parenthesis)) {
    return consume_pattern_list(cursor, Delimiter::Parenthesis,
                                kCommaOrParenthesis);
  }
  if (cursor.peek_group(Delimiter::Brace))
    return consume_struct_pattern(cursor);
  *range_end_allowed = true;
  // A bare path may name a constant, so it can start a range such as `MIN..=MAX`.
  return ok_status();
}

}  // namespace

Status consume_pattern_no_alternatives(ParseCursor& cursor) {
  std::string_view op = peek_glued_operator(cursor);
  if (op == "..=" || op == "...") {
    // An inclusive range has to have an end, so consume_range_end is called without looking ahead;
    // `..=` alone is an error.
    take_punctuation(cursor, 3);
    return consume_range_end(cursor);
  }
  if (op == "..") {
    take_punctuation(cursor, 2);  // a rest pattern, or a range without start
    if (can_start_range_end(cursor)) return consume_range_end(cursor);
    return ok_status();
  }
  bool range_end_allowed = false;
  FCD_TRY(consume_pattern_primary(cursor, &range_end_allowed));
  // Leaves a range operator untouched after tuples, bindings with modifiers, `_` and the like, for
  // the caller to reject or use.
  if (!range_end_allowed) return ok_status();
  // Read again because the primary pattern has moved the cursor since the first look.
  op = peek_glued_operator(cursor);
  if (op == "..=" || op == "...") {
    take_punctuation(cursor, 3);
    return consume_range_end(cursor);
  }
  if (op == "..") {
    take_punctuation(cursor, 2);
    // With no end in sight the range stays open, so `1..` is complete as it stands.
    if (can_start_range_end(cursor)) return consume_range_end(cursor);
  }
  return ok_status();
}

Status consume_pattern(ParseCursor& cursor, bool top_alternatives) {
  FCD_DEPTH_GUARD(cursor);
  // A leading `|` is optional, so `| A | B` equals `A | B`. When top_alternatives is false,
  // neither this one nor later ones are taken, and a `|` remains for the caller.
  if (top_alternatives) take_single_punct(cursor, '|');
  FCD_TRY(consume_pattern_no_alternatives(cursor));
  if (!top_alternatives) return ok_status();
  while (take_single_punct(cursor, '|')) {
    FCD_TRY(consume_pattern_no_alternatives(cursor));
  }
  return ok_status();
}

}  // namespace parser_detail
}  // namespace flatcast_derive
