// Outer attributes, and the operations that read an attribute's arguments:
// argument lists, nested `key = value` items, string values re-read as paths
// or predicates, and types given as tokens.
#include <string>
#include <utility>

#include "syntax/lexer.hpp"
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/parser_internal.hpp"

namespace flatcast_derive {

namespace parser_detail {

namespace {

// Attributes are read in two stages: parse_outer_attributes cuts each one into a path, a form of
// arguments and the argument tokens, and later calls open those stored tokens again to parse what
// is inside. The stored arguments begin with the `=` or the opening delimiter, and the later calls
// rely on this for error positions and for entering the group at index 0. Single pairs, string
// values and types go through separate entry points that build a fresh cursor over a whole list
// and refuse leftovers. Failures travel back as results, except in path_from_tokens and
// predicate_from_tokens, which panic.
std::string usage_form(const ItemAttribute& attribute) {
  return "#[" + path_text(attribute.path.tokens) + "(...)]";
}

// The errors of an attribute that has no argument group: `#[name]` points
// at the path, `#[name = ...]` at the `=`.
DeriveError missing_arguments_error(const ItemAttribute& attribute) {
  // For the `=` form the first stored argument token is the `=` itself, so its span is where the
  // error belongs.
  if (attribute.args_kind == ItemAttribute::ArgsKind::NameValue &&
      !attribute.args.empty()) {
    return error_at_span(
        attribute.args.front().span,
        std::string(kParenthesesInstead) + usage_form(attribute));
  }
  return error_at_node(attribute.path, std::string(kArgumentsInParentheses) +
                                           usage_form(attribute));
}

// The path of a nested item or key: an optional leading `::`, then
// identifiers, keywords included, joined by `::`.
Status consume_meta_path(ParseCursor& cursor) {
  cursor.take_operator("::");
  // peek needs a token to be there, so the end is checked first, both here and after each later
  // `::`.
  if (cursor.is_at_end()) return cursor.error_at_cursor(kExpectedNested);
  const Token& first = cursor.peek();
  if (first.is_literal())
    return cursor.error_at_next(kUnexpectedLiteralInNested);
  if (!first.is_identifier()) {
    return cursor.error_at_next(kUnexpectedTokenInNested);
  }
  cursor.skip_tree();
  // For `a::b = 1` this takes `::` and `b`, then stops before the `=`, which is left for the
  // caller. `a::` with nothing after it is an error, not the path `a`.
  while (cursor.take_operator("::")) {
    if (cursor.is_at_end()) return cursor.error_at_cursor(kExpectedIdent);
    if (!cursor.peek().is_identifier())
      return cursor.error_at_next(kExpectedIdent);
    cursor.skip_tree();
  }
  return ok_status();
}

// The contents of `#[...]`: a path, then nothing, `= value` or one
// delimited group.
Status parse_attribute_body(ParseCursor& cursor, ItemAttribute& attribute) {
  size_t start = cursor.position();
  // Only `unsafe` directly before parentheses takes this branch. The path is then the one token
  // `unsafe`, and `(no_mangle)` is kept as ordinary delimited arguments without a look inside.
  if (cursor.peek_identifier("unsafe") && cursor.peek_nth(1) != nullptr &&
      cursor.peek_nth(1)->is_group_open(Delimiter::Parenthesis)) {
    cursor.skip_tree();  // `#[unsafe(no_mangle)]`
  } else {
    FCD_TRY(consume_simple_path(cursor));
  }
  attribute.path.tokens = piece_tokens(cursor, start);
  if (cursor.is_at_end()) {
    attribute.args_kind = ItemAttribute::ArgsKind::None;
    return ok_status();
  }
  // Noted before the `=` or the group is taken, so that the stored arguments include it.
  size_t args_start = cursor.position();
  if (take_single_punct(cursor, '=')) {
    FCD_TRY(consume_expression(cursor));
    attribute.args_kind = ItemAttribute::ArgsKind::NameValue;
  } else if (cursor.peek().is_group_open() &&
             cursor.peek().delimiter != Delimiter::None) {
    // The group is stepped over whole. What it holds is checked only when
    // parse_attribute_arguments or parse_nested_items reads it.
    cursor.skip_tree();
    attribute.args_kind = ItemAttribute::ArgsKind::Delimited;
  } else {
    return expected_error(cursor, "`(`, `[`, `{`, `=` or `]`");
  }
  attribute.args = piece_tokens(cursor, args_start);
  // One argument form is all that may follow the path: `#[a(b) c]` fails at `c`.
  if (!cursor.is_at_end()) {
    return cursor.error_at_next(std::string(kUnexpectedToken) +
                                ", expected `]`");
  }
  return ok_status();
}

}  // namespace

// Steps over attributes without keeping them or looking inside the brackets, unlike
// parse_outer_attributes. Having no attribute at all is a success.
Status consume_attributes(ParseCursor& cursor, bool allow_inner) {
  while (cursor.peek_punct('#')) {
    const Token* next = cursor.peek_nth(1);
    bool inner = next != nullptr && next->is_punct('!');
    // Tested while `#` is still unread, so the error points at the `#` and not at the `!`.
    if (inner && !allow_inner) return cursor.error_at_next(kInnerAttribute);
    cursor.take_punct('#');
    if (inner) cursor.take_punct('!');
    if (!cursor.peek_group(Delimiter::Bracket)) {
      return expected_error(cursor, "`[`");
    }
    cursor.skip_tree();
  }
  return ok_status();
}

Status consume_simple_path(ParseCursor& cursor) {
  // The function passes itself on as the parser for the contents, so a fragment is held to the
  // same grammar as a path written out.
  if (cursor.peek_group(Delimiter::None)) {
    // A `path` fragment: `#[$p(...)]`, `pub(in $p)`.
    return consume_fragment(cursor, "end of path", consume_simple_path);
  }
  bool leading = cursor.take_operator("::");
  // After a leading `::` even the first segment is held to the rule for later ones, so it does not
  // get the wider choice of path starts.
  bool first = !leading;
  while (true) {
    if (cursor.is_at_end()) return expected_error(cursor, "identifier");
    const Token& t = cursor.peek();
    bool allowed = first ? is_path_start_token(t)
                         : is_name_token(t) || t.is_identifier("super");
    if (!allowed) return expected_error(cursor, "identifier");
    cursor.skip_tree();
    first = false;
    // The path ends at the first token that is not `::`. After a `::` the loop runs again, so a
    // trailing `::` fails for want of an identifier.
    if (!cursor.take_operator("::")) return ok_status();
  }
}

// Joins the tokens without spaces, so `::`, `a`, `::` and a raw `type` give `::a::r#type`. The
// text is used in error messages to show the attribute as the user wrote it.
std::string path_text(const TokenList& tokens) {
  std::string text;
  for (const Token& t : tokens) {
    if (t.is_identifier()) {
      if (t.raw) text += "r#";
      text += t.text;
    } else if (t.kind == TokenKind::Punctuation) {
      text += t.punct;
    } else if (t.delimiter == Delimiter::None) {
      continue;  // a `path` fragment's group
    } else {
      text += print_tokens(&t, 1);
    }
  }
  return text;
}

}  // namespace parser_detail

// ---------------------------------------------------------------------------
// Outer attributes

Result<std::vector<ItemAttribute>> parse_outer_attributes(ParseCursor& cursor) {
  using namespace parser_detail;
  std::vector<ItemAttribute> attributes;
  while (cursor.peek_punct('#')) {
    // Taken before the `#`, so the attribute's own token list covers `#[...]` in full while its
    // path and arguments cover only their parts.
    size_t start = cursor.position();
    const Token* next = cursor.peek_nth(1);
    if (next != nullptr && next->is_punct('!')) {
      return cursor.error_at_next(kInnerAttribute);
    }
    cursor.take_punct('#');
    if (!cursor.peek_group(Delimiter::Bracket)) {
      return expected_error(cursor, "`[`");
    }
    // Entering the group moves `cursor` past the closing bracket at once. The body is then read
    // through a separate cursor, and `cursor` already stands at the next attribute or the item.
    FCD_ASSIGN_OR_RETURN(ParseCursor group,
                         cursor.enter_group(Delimiter::Bracket, "`[`"));
    // A `meta` fragment substituted by a macro arrives in invisible groups.
    ParseCursor body = ParseState::take_rest_unwrapped(group);
    ItemAttribute attribute;
    // A malformed attribute ends the whole call, and the attributes collected before it are not
    // returned.
    FCD_TRY(parse_attribute_body(body, attribute));
    attribute.tokens = piece_tokens(cursor, start);
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

// ---------------------------------------------------------------------------
// Attribute arguments

Status parse_attribute_arguments(const ItemAttribute& attribute,
                                 FunctionRef<Status(ParseCursor&)> parse) {
  using namespace parser_detail;
  if (attribute.args_kind != ItemAttribute::ArgsKind::Delimited ||
      attribute.args.empty()) {
    return missing_arguments_error(attribute);
  }
  // Brackets and braces are also stored as delimited arguments, so they have to be turned away
  // here. parse_nested_items accepts them.
  if (!attribute.args.front().is_group_open(Delimiter::Parenthesis)) {
    return error_at_span(
        attribute.args.front().span,
        std::string(kParenthesesInstead) + usage_form(attribute));
  }
  // Must outlive every cursor made below, because each one writes its leftover here when it is
  // destroyed.
  ParseState state;
  Status result = [&]() {
    ParseCursor cursor = ParseState::group_cursor(attribute.args, 0, &state);
    return parse(cursor);
  }();  // the cursor is gone here, so its own leftover is noted too
  // An error from `parse` comes before any leftover, since stopping early leaves tokens unread as
  // a matter of course.
  FCD_TRY(result);
  // If `parse` takes only `a` from `(a b)`, the leftover is `b` and the message names `)` as
  // expected.
  if (state.leftover != ParseState::kNone) {
    std::string message(kUnexpectedToken);
    // A zero character means there is no delimiter to name, and the message then stays without its
    // second half.
    if (char close = close_delimiter_char(state.delimiter)) {
      message += ", expected `";
      message += close;
      message += '`';
    }
    return error_at_span(state.span, message);
  }
  return ok_status();
}

Status parse_nested_items(const ItemAttribute& attribute,
                          FunctionRef<Status(NestedItem&)> handler) {
  using namespace parser_detail;
  if (attribute.args_kind != ItemAttribute::ArgsKind::Delimited ||
      attribute.args.empty()) {
    return missing_arguments_error(attribute);
  }
  // No leftover state is passed. The comma checks below find unread tokens instead, right after
  // the item they follow.
  ParseCursor cursor = ParseState::group_cursor(attribute.args, 0, nullptr);
  while (!cursor.is_at_end()) {
    // An item that a macro substituted (`$m:meta`) is read inside its
    // invisible group.
    FCD_TRY(cursor.parse_piece([&](ParseCursor& at) -> Status {
      size_t start = at.position();
      FCD_TRY(consume_meta_path(at));
      // The item points at a cursor that lives only for this call, so a handler must not keep the
      // pointer.
      NestedItem item{PathExpr{piece_tokens(at, start)}, &at};
      FCD_TRY(handler(item));
      // The comma is only looked at here and is taken by the outer loop. Inside a substituted
      // group it would count as a leftover, because parse_piece wants the contents used up.
      if (at.is_at_end() || at.peek_punct(',')) return ok_status();
      return at.error_at_next(kExpectedComma);
    }));
    if (cursor.is_at_end()) break;
    // An item written out has already passed the same test inside the callback, so this one
    // matters for a token that follows a substituted group. A trailing comma is fine: the loop
    // condition then ends the list.
    if (!cursor.take_punct(',')) return cursor.error_at_next(kExpectedComma);
  }
  return ok_status();
}

Result<ValueExpr> nested_item_value(NestedItem& item) {
  using namespace parser_detail;
  ParseCursor& cursor = *item.cursor;
  // For a bare `name` item the next token is a comma or nothing, so the error points there or at
  // the end of the list.
  if (!take_single_punct(cursor, '=')) return cursor.error_at_next(kExpectedEq);
  return parse_expression(cursor);
}

Result<KeyValue> parse_key_value(const TokenList& tokens) {
  using namespace parser_detail;
  ParseCursor cursor(tokens);
  KeyValue pair;
  // A pair that a macro substituted (`$m:meta`) is read inside its
  // invisible group; its value is taken as it stands.
  FCD_TRY(cursor.parse_piece([&](ParseCursor& at) -> Status {
    size_t start = at.position();
    FCD_TRY(consume_meta_path(at));
    pair.key.tokens = piece_tokens(at, start);
    // Only peeked, because the `=` token is copied into the pair before it is taken.
    if (!peek_single_punct(at, '=')) return at.error_at_cursor(kExpectedEq);
    pair.eq = at.peek();
    at.take_punct('=');
    FCD_ASSIGN_OR_RETURN(pair.value, parse_expression(at));
    return ok_status();
  }));
  // In `a = 1, b` the comma is already too much, since this reads one pair and not a list.
  if (!cursor.is_at_end()) {
    return cursor.error_at_next(kTokenAfterValue);
  }
  return pair;
}

std::optional<StringLiteral> value_string_literal(const ValueExpr& value) {
  // A literal wrapped in further tokens, such as a group around it, has more than one token and
  // gives nothing.
  if (value.kind != ValueKind::StringLiteral || value.tokens.size() != 1) {
    return std::nullopt;
  }
  return string_literal_from_token(value.tokens.front());
}

Result<PathExpr> parse_literal_as_path(ExpansionContext& cx,
                                       const StringLiteral& literal) {
  using namespace parser_detail;
  FCD_ASSIGN_OR_RETURN(TokenList tokens,
                       lex_with_span(cx, literal.value, literal.span));
  // The literal's span also serves as the end span, so a value that breaks off, like `a::`, is
  // reported at the literal and not at the call site.
  ParseCursor cursor(tokens, literal.span);
  FCD_TRY(consume_path(cursor, PathStyle::Type));
  if (!cursor.is_at_end()) {
    return cursor.error_at_next(kTokenAfterPath);
  }
  return PathExpr{piece_tokens(cursor, 0)};
}

Result<std::vector<BoundPredicate>> parse_literal_as_predicates(
    ExpansionContext& cx, const StringLiteral& literal) {
  using namespace parser_detail;
  FCD_ASSIGN_OR_RETURN(TokenList tokens,
                       lex_with_span(cx, literal.value, literal.span));
  ParseCursor cursor(tokens, literal.span);
  std::vector<BoundPredicate> predicates;
  while (!cursor.is_at_end()) {
    FCD_ASSIGN_OR_RETURN(BoundPredicate predicate,
                         parse_where_predicate(cursor));
    predicates.push_back(std::move(predicate));
    // Leaving here accepts a list without a final comma, and the loop condition accepts one with
    // it: `T: A, U: B` and `T: A, U: B,` both give two predicates.
    if (cursor.is_at_end()) break;
    if (!cursor.take_punct(',')) return cursor.error_at_next(kExpectedComma);
  }
  // Checked last, so a syntax error inside the string is reported ahead of the suffix.
  if (!literal.suffix.empty()) {
    return error_at_span(literal.span, std::string(kUnexpectedSuffix) +
                                           literal.suffix +
                                           std::string(kOnStringLiteral));
  }
  return predicates;
}

Result<TypeExpr> parse_type_tokens(const TokenList& tokens) {
  using namespace parser_detail;
  ParseCursor cursor(tokens);
  FCD_TRY(consume_type(cursor, true));
  if (!cursor.is_at_end()) {
    return cursor.error_at_next(kTokenAfterType);
  }
  // The cursor is at the end here, so the piece from position 0 is the whole list.
  return TypeExpr{piece_tokens(cursor, 0)};
}

TokenList group_contents(const TokenList& tokens, size_t open_index) {
  // An index past the end, or one that is not an opening token, gives an empty list, which callers
  // cannot tell from an empty group.
  if (open_index >= tokens.size() || !tokens[open_index].is_group_open()) {
    return {};
  }
  // For `( a , b )` opened at 0 and closed at 4, the slice from 1 to 4 holds `a , b` without
  // either delimiter.
  return tokens.slice(open_index + 1, tokens.group_close(open_index));
}

PathExpr path_from_tokens(const TokenList& tokens) {
  using namespace parser_detail;
  // The lambda gives the early returns a Result to go to, as the function itself returns a bare
  // path.
  Result<PathExpr> path = [&]() -> Result<PathExpr> {
    ParseCursor cursor = ParseState::assembled_cursor(tokens);
    FCD_TRY(consume_path(cursor, PathStyle::Type));
    if (!cursor.is_at_end()) {
      return cursor.error_at_next(kTokenAfterPath);
    }
    return PathExpr{piece_tokens(cursor, 0)};
  }();
  // Must come before the value is moved out, since a failed result holds an error and no path.
  if (!path.ok()) panic(path.error().message);
  return std::move(path).value();
}

BoundPredicate predicate_from_tokens(const TokenList& tokens) {
  using namespace parser_detail;
  Result<BoundPredicate> predicate = [&]() -> Result<BoundPredicate> {
    ParseCursor cursor = ParseState::assembled_cursor(tokens);
    FCD_ASSIGN_OR_RETURN(BoundPredicate parsed, parse_where_predicate(cursor));
    // Exactly one predicate is accepted, so even a trailing comma leads to the panic below.
    if (!cursor.is_at_end()) {
      return cursor.error_at_next(kTokenAfterPredicate);
    }
    return parsed;
  }();
  if (!predicate.ok()) panic(predicate.error().message);
  return std::move(predicate).value();
}

}  // namespace flatcast_derive
