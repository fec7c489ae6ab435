// Types, paths, generic arguments, bounds and where predicates.
#include <string_view>

#include "syntax/parser.hpp"
#include "syntax/parser_internal.hpp"

namespace flatcast_derive {
namespace parser_detail {
namespace {

// Whether the token `n` trees ahead is a lone `:` (not the start of `::`).
bool single_colon_at(const ParseCursor& cursor, size_t n) {
  const Token* colon = cursor.peek_nth(n);
  if (colon == nullptr || !colon->is_punct(':')) return false;
  if (colon->spacing != Spacing::Joint) return true;
  const Token* next = cursor.peek_nth(n + 1);
  return next == nullptr || !next->is_punct(':');
}

// `-` directly followed by a literal: a negative const argument.
bool peek_negative_literal(const ParseCursor& cursor) {
  if (!peek_single_punct(cursor, '-')) return false;
  ParseCursor look = cursor.fork();
  look.take_punct('-');
  return peek_literal(look);
}

// Whether a `<` that follows a type-position path opens its generic
// arguments: `<` and `<<` do, `<=` does not.
bool peek_generic_open(const ParseCursor& cursor) {
  if (!cursor.peek_punct('<')) return false;
  std::string_view op = peek_glued_operator(cursor);
  return op != "<=" && op != "<<=";
}

// `::<` of a turbofish, or `::` before the `<` of a type path.
bool peek_turbofish(const ParseCursor& cursor) {
  if (!cursor.peek_operator("::")) return false;
  const Token* open = cursor.peek_nth(2);
  return open != nullptr && open->is_punct('<');
}

Status consume_bound(ParseCursor& cursor);

// Whether a `dyn` at the cursor begins a trait object. Before the end, or
// before punctuation other than the `?`, `~` or lifetime that may begin a
// bound, it is the name of a type (one that the crate's edition lets be
// called `dyn`); `::` and `<` continue such a name as a path.
bool peek_dyn_trait_object(const ParseCursor& cursor) {
  if (!cursor.peek_identifier("dyn")) return false;
  const Token* next = cursor.peek_nth(1);
  if (next == nullptr) return false;
  if (next->kind != TokenKind::Punctuation) return true;
  return next->punct == '?' || next->punct == '~' ||
         (next->punct == '\'' && next->spacing == Spacing::Joint);
}

// The name of a path segment. The first segment (without a leading `::`)
// may be `self`, `Self`, `super` or `crate`; `super` may also follow
// `self` or `super`.
Status consume_segment_name(ParseCursor& cursor, bool first, bool after_prefix,
                            bool* is_prefix) {
  if (cursor.is_at_end()) return expected_error(cursor, "identifier");
  const Token& t = cursor.peek();
  bool allowed = is_name_token(t) || (first && is_path_start_token(t)) ||
                 (after_prefix && t.is_identifier("super"));
  if (!allowed) return expected_error(cursor, "identifier");
  *is_prefix = t.is_identifier("self") || t.is_identifier("super");
  cursor.skip_tree();
  return ok_status();
}

// `(A, B) -> C` after a segment of a type-position path.
Status consume_parenthesized_arguments(ParseCursor& cursor) {
  FCD_ASSIGN_OR_RETURN(ParseCursor inner,
                       cursor.enter_group(Delimiter::Parenthesis, "`(`"));
  while (!inner.is_at_end()) {
    FCD_TRY(consume_type(inner, true));
    if (!inner.take_punct(',')) break;
  }
  FCD_TRY(expect_group_end(inner, kCommaOrParenthesis));
  if (cursor.take_operator("->")) FCD_TRY(consume_type(cursor, false));
  return ok_status();
}

// The generic arguments of the segment just taken, if any.
Status consume_segment_arguments(ParseCursor& cursor, PathStyle style,
                                 bool* has_arguments) {
  if (peek_turbofish(cursor)) {
    cursor.take_operator("::");
  } else if (style == PathStyle::Type && peek_generic_open(cursor)) {
    // `Vec<u8>`: no turbofish needed in a type.
  } else if (style == PathStyle::Type &&
             cursor.peek_group(Delimiter::Parenthesis)) {
    if (has_arguments != nullptr) *has_arguments = true;
    return consume_parenthesized_arguments(cursor);
  } else {
    return ok_status();
  }
  if (has_arguments != nullptr) *has_arguments = true;
  return consume_generic_args(cursor);
}

// The rest of a path whose current segment name has been taken (and, when
// `arguments_taken`, its generic arguments too).
Status consume_path_rest(ParseCursor& cursor, PathStyle style,
                         bool arguments_taken, bool after_prefix,
                         bool* has_arguments) {
  while (true) {
    if (!arguments_taken) {
      FCD_TRY(consume_segment_arguments(cursor, style, has_arguments));
    }
    arguments_taken = false;
    if (!cursor.peek_operator("::")) return ok_status();
    cursor.take_operator("::");
    FCD_TRY(consume_segment_name(cursor, false, after_prefix, &after_prefix));
  }
}

// What may follow a path in type position: a macro call `m!(...)` when the
// path has no generic arguments, or `+` and more bounds of a bare trait
// object where `+` is allowed.
Status consume_path_type_suffix(ParseCursor& cursor, bool allow_plus,
                                bool has_arguments) {
  if (!has_arguments && peek_single_punct(cursor, '!')) {
    const Token* group = cursor.peek_nth(1);
    if (group != nullptr && group->is_group_open() &&
        group->delimiter != Delimiter::None) {
      cursor.take_punct('!');
      cursor.skip_tree();
      return ok_status();
    }
  }
  if (allow_plus && take_single_punct(cursor, '+')) {
    return consume_bounds(cursor, true);
  }
  return ok_status();
}

// `unsafe extern "C" fn(A, name: B, ...) -> R`, after any `for<...>`.
Status consume_fn_pointer(ParseCursor& cursor) {
  cursor.take_keyword("unsafe");
  if (cursor.take_keyword("extern") && peek_literal(cursor)) {
    FCD_TRY(consume_literal(cursor));  // the ABI string
  }
  if (!cursor.take_keyword("fn")) return expected_error(cursor, "`fn`");
  if (!cursor.peek_group(Delimiter::Parenthesis)) {
    return expected_error(cursor, "`(`");
  }
  FCD_ASSIGN_OR_RETURN(ParseCursor params,
                       cursor.enter_group(Delimiter::Parenthesis, "`(`"));
  while (!params.is_at_end()) {
    FCD_TRY(consume_attributes(params, false));
    if (params.is_at_end()) return expected_error(params, "type");
    const Token& first = params.peek();
    if ((is_name_token(first) || first.is_identifier("_")) &&
        single_colon_at(params, 1)) {
      params.skip_tree();
      params.take_punct(':');
    }
    if (params.take_operator("...")) {
      // A variadic ends the list.
      params.take_punct(',');
      break;
    }
    FCD_TRY(consume_type(params, true));
    if (!params.take_punct(',')) break;
  }
  FCD_TRY(expect_group_end(params, kCommaOrParenthesis));
  if (cursor.take_operator("->")) FCD_TRY(consume_type(cursor, false));
  return ok_status();
}

// `()`, `(T)`, a tuple, `[T]`, `[T; N]`, or a type in an invisible group.
Status consume_group_type(ParseCursor& cursor) {
  Delimiter d = cursor.peek().delimiter;
  FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_group(d, "type"));
  if (d == Delimiter::None) {
    FCD_TRY(consume_type(inner, true));
    return expect_group_end(inner, "end of type");
  }
  if (d == Delimiter::Bracket) {
    // `[T]` or `[T; N]` with any constant expression.
    FCD_TRY(consume_type(inner, true));
    if (take_single_punct(inner, ';')) {
      FCD_TRY(consume_expression(inner));
      return expect_group_end(inner, "`]`");
    }
    return expect_group_end(inner, "`;` or `]`");
  }
  while (!inner.is_at_end()) {
    FCD_TRY(consume_type(inner, true));
    if (!inner.take_punct(',')) break;
  }
  return expect_group_end(inner, kCommaOrParenthesis);
}

// `use<'a, T>`: the generic parameters that an `impl Trait` captures.
Status consume_precise_capture(ParseCursor& cursor) {
  cursor.take_keyword("use");
  if (!cursor.take_punct('<')) return expected_error(cursor, "`<`");
  while (!cursor.take_punct('>')) {
    if (peek_lifetime(cursor)) {
      FCD_TRY(consume_lifetime(cursor));
    } else if (!cursor.is_at_end() && (is_name_token(cursor.peek()) ||
                                       cursor.peek_identifier("Self"))) {
      cursor.skip_tree();
    } else {
      return expected_error(cursor, "lifetime or type parameter");
    }
    if (!cursor.take_punct(',') && !cursor.peek_punct('>')) {
      return expected_error(cursor, kCommaOrAngle);
    }
  }
  return ok_status();
}

// A parenthesised bound `(Trait)`, or bounds in an invisible group.
Status consume_group_bound(ParseCursor& cursor) {
  Delimiter d = cursor.peek().delimiter;
  FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_group(d, "bound"));
  if (d == Delimiter::None) {
    FCD_TRY(consume_bounds(inner, true));
    return expect_group_end(inner, "`+`");
  }
  FCD_TRY(consume_bound(inner));
  return expect_group_end(inner, "`)`");
}

// One bound: a lifetime, a trait with its modifiers, a parenthesised bound,
// or `use<...>` precise capturing.
Status consume_bound(ParseCursor& cursor) {
  FCD_DEPTH_GUARD(cursor);
  if (peek_lifetime(cursor)) return consume_lifetime(cursor);
  if (cursor.peek_group(Delimiter::Parenthesis) ||
      cursor.peek_group(Delimiter::None)) {
    return consume_group_bound(cursor);
  }
  if (cursor.peek_identifier("use")) return consume_precise_capture(cursor);
  if (cursor.peek_identifier("for")) FCD_TRY(consume_for_binder(cursor));
  if (cursor.take_punct('~')) {
    if (!cursor.take_keyword("const")) return expected_error(cursor, "`const`");
  } else {
    cursor.take_keyword("const");
  }
  // `async Fn()`; before anything but a name, `async` is itself the name
  // of a trait.
  const Token* after_async = cursor.peek_nth(1);
  if (cursor.peek_identifier("async") && after_async != nullptr &&
      after_async->is_identifier()) {
    cursor.skip_tree();
  }
  cursor.take_punct('?');
  if (cursor.peek_identifier("for")) FCD_TRY(consume_for_binder(cursor));
  if (cursor.is_at_end() ||
      !(is_path_start_token(cursor.peek()) || cursor.peek_operator("::") ||
        cursor.peek_group(Delimiter::None))) {
    return expected_error(cursor, "trait bound");
  }
  return consume_path(cursor, PathStyle::Type);
}

}  // namespace

bool can_start_type(const ParseCursor& cursor) {
  if (cursor.is_at_end()) return false;
  const Token& t = cursor.peek();
  switch (t.kind) {
    case TokenKind::GroupOpen:
      return t.delimiter != Delimiter::Brace;
    case TokenKind::Punctuation:
      return t.punct == '!' || t.punct == '&' || t.punct == '*' ||
             t.punct == '<' || cursor.peek_operator("::");
    case TokenKind::Identifier:
      if (is_path_start_token(t)) return true;
      return t.is_identifier("_") || t.is_identifier("fn") ||
             t.is_identifier("unsafe") || t.is_identifier("extern") ||
             t.is_identifier("for") || t.is_identifier("dyn") ||
             t.is_identifier("impl");
    default:
      return false;
  }
}

bool can_start_bound(const ParseCursor& cursor) {
  if (cursor.is_at_end()) return false;
  const Token& t = cursor.peek();
  if (peek_lifetime(cursor)) return true;
  if (t.is_group_open(Delimiter::Parenthesis) ||
      t.is_group_open(Delimiter::None)) {
    return true;
  }
  if (t.is_punct('?') || t.is_punct('~') || cursor.peek_operator("::")) {
    return true;
  }
  return is_path_start_token(t) || t.is_identifier("for") ||
         t.is_identifier("const") || t.is_identifier("async") ||
         t.is_identifier("use");
}

Status consume_type(ParseCursor& cursor, bool allow_plus) {
  FCD_DEPTH_GUARD(cursor);
  if (cursor.is_at_end()) return expected_error(cursor, "type");
  const Token& t = cursor.peek();
  switch (t.kind) {
    case TokenKind::GroupOpen:
      if (t.delimiter == Delimiter::Brace) break;
      return consume_group_type(cursor);
    case TokenKind::Punctuation:
      if (cursor.peek_operator("::")) {
        bool has_arguments = false;
        FCD_TRY(consume_path(cursor, PathStyle::Type, &has_arguments));
        return consume_path_type_suffix(cursor, allow_plus, has_arguments);
      }
      switch (t.punct) {
        case '!':
          cursor.take_punct('!');
          return ok_status();
        case '&':
          cursor.take_punct('&');
          if (peek_lifetime(cursor)) FCD_TRY(consume_lifetime(cursor));
          cursor.take_keyword("mut");
          return consume_type(cursor, false);
        case '*':
          cursor.take_punct('*');
          if (!cursor.take_keyword("const") && !cursor.take_keyword("mut")) {
            return expected_error(cursor, "`const` or `mut`");
          }
          return consume_type(cursor, false);
        case '<':
          return consume_qualified_path(cursor, PathStyle::Type);
        default:
          break;
      }
      break;
    case TokenKind::Identifier: {
      if (t.is_identifier("_")) {
        cursor.skip_tree();
        return ok_status();
      }
      if (t.is_identifier("fn") || t.is_identifier("unsafe") ||
          t.is_identifier("extern")) {
        return consume_fn_pointer(cursor);
      }
      if (t.is_identifier("for")) {
        FCD_TRY(consume_for_binder(cursor));
        if (cursor.peek_identifier("fn") || cursor.peek_identifier("unsafe") ||
            cursor.peek_identifier("extern")) {
          return consume_fn_pointer(cursor);
        }
        // A higher-ranked trait object without `dyn`.
        FCD_TRY(consume_path(cursor, PathStyle::Type));
        return consume_path_type_suffix(cursor, allow_plus, true);
      }
      if (peek_dyn_trait_object(cursor) || t.is_identifier("impl")) {
        cursor.skip_tree();
        if (!can_start_bound(cursor)) {
          return expected_error(cursor, "trait bound");
        }
        return consume_bounds(cursor, allow_plus);
      }
      if (!is_path_start_token(t)) break;
      bool has_arguments = false;
      FCD_TRY(consume_path(cursor, PathStyle::Type, &has_arguments));
      return consume_path_type_suffix(cursor, allow_plus, has_arguments);
    }
    default:
      break;
  }
  return expected_error(cursor, "type");
}

Status consume_path(ParseCursor& cursor, PathStyle style, bool* has_arguments) {
  if (cursor.peek_group(Delimiter::None)) {
    // A `path` fragment, or a `ty` that is a path: the whole path.
    return consume_fragment(cursor, "end of path", [&](ParseCursor& inner) {
      return consume_path(inner, style, has_arguments);
    });
  }
  bool leading = cursor.take_operator("::");
  bool is_prefix = false;
  FCD_TRY(consume_segment_name(cursor, !leading, false, &is_prefix));
  return consume_path_rest(cursor, style, false, is_prefix, has_arguments);
}

Status consume_qualified_path(ParseCursor& cursor, PathStyle style) {
  if (!cursor.take_punct('<')) return expected_error(cursor, "`<`");
  FCD_TRY(consume_type(cursor, true));
  if (cursor.take_keyword("as")) {
    FCD_TRY(consume_path(cursor, PathStyle::Type));
  }
  if (!cursor.take_punct('>')) return expected_error(cursor, "`>`");
  if (!cursor.take_operator("::")) return expected_error(cursor, "`::`");
  bool is_prefix = false;
  FCD_TRY(consume_segment_name(cursor, false, false, &is_prefix));
  return consume_path_rest(cursor, style, false, false, nullptr);
}

namespace {

// One generic argument: a lifetime, a const argument, an associated item's
// binding or bound, or a type.
Status consume_generic_arg(ParseCursor& cursor) {
  if (cursor.is_at_end()) return expected_error(cursor, "type");
  const Token& t = cursor.peek();
  if (peek_lifetime(cursor)) return consume_lifetime(cursor);
  if (t.is_group_open(Delimiter::None)) {
    // A substituted fragment: a type, or a literal, expression or block
    // as a const argument.
    return consume_fragment(cursor, "end of type", consume_generic_arg);
  }
  if (t.is_group_open(Delimiter::Brace) || t.is_literal() ||
      peek_negative_literal(cursor) || t.is_identifier("true") ||
      t.is_identifier("false")) {
    return consume_const_argument(cursor);
  }
  if (!is_name_token(t) || peek_dyn_trait_object(cursor)) {
    return consume_type(cursor, true);
  }
  // `Item = T`, `Item<'a> = T` and `Item: Bound` name an associated item;
  // anything else that starts with a name is a type path.
  cursor.skip_tree();
  bool has_arguments = false;
  if (peek_generic_open(cursor)) {
    has_arguments = true;
    FCD_TRY(consume_generic_args(cursor));
  }
  if (take_single_punct(cursor, '=')) {
    if (cursor.peek_group(Delimiter::Brace) || peek_literal(cursor) ||
        peek_negative_literal(cursor)) {
      return consume_const_argument(cursor);
    }
    return consume_type(cursor, true);
  }
  if (take_single_punct(cursor, ':')) return consume_bounds(cursor, true);
  FCD_TRY(consume_path_rest(cursor, PathStyle::Type, has_arguments, false,
                            &has_arguments));
  return consume_path_type_suffix(cursor, true, has_arguments);
}

}  // namespace

Status consume_generic_args(ParseCursor& cursor) {
  FCD_DEPTH_GUARD(cursor);
  if (!cursor.take_punct('<')) return expected_error(cursor, "`<`");
  while (true) {
    // A `>` closes the list whatever follows it: `Vec<u8>=` or `>>`.
    if (cursor.take_punct('>')) return ok_status();
    if (cursor.is_at_end()) return expected_error(cursor, "`>`");
    FCD_TRY(consume_generic_arg(cursor));
    if (cursor.take_punct(',')) continue;
    if (cursor.peek_punct('>')) continue;
    return expected_error(cursor, kCommaOrAngle);
  }
}

Status consume_bounds(ParseCursor& cursor, bool allow_plus) {
  while (can_start_bound(cursor)) {
    FCD_TRY(consume_bound(cursor));
    if (!allow_plus || !take_single_punct(cursor, '+')) break;
  }
  return ok_status();
}

Status consume_for_binder(ParseCursor& cursor) {
  if (!cursor.take_keyword("for")) return expected_error(cursor, "`for`");
  if (!cursor.take_punct('<')) return expected_error(cursor, "`<`");
  while (!cursor.take_punct('>')) {
    FCD_TRY(consume_lifetime(cursor));
    if (!cursor.take_punct(',') && !cursor.peek_punct('>')) {
      return expected_error(cursor, kCommaOrAngle);
    }
  }
  return ok_status();
}

Status consume_const_argument(ParseCursor& cursor) {
  if (peek_block(cursor)) return consume_block(cursor);
  if (peek_literal(cursor)) return consume_literal(cursor);
  if (cursor.peek_identifier("true") || cursor.peek_identifier("false") ||
      cursor.peek_group(Delimiter::None)) {
    cursor.skip_tree();  // a substituted expression stands for itself
    return ok_status();
  }
  if (peek_negative_literal(cursor)) {
    cursor.take_punct('-');
    return consume_literal(cursor);
  }
  if (!cursor.is_at_end() &&
      (is_path_start_token(cursor.peek()) || cursor.peek_operator("::"))) {
    return consume_path(cursor, PathStyle::Expression);
  }
  return expected_error(cursor, "constant");
}

Status consume_lifetime_bounds(ParseCursor& cursor) {
  while (peek_lifetime(cursor)) {
    FCD_TRY(consume_lifetime(cursor));
    if (!take_single_punct(cursor, '+')) break;
  }
  return ok_status();
}

bool can_start_where_predicate(const ParseCursor& cursor) {
  return peek_lifetime(cursor) || can_start_type(cursor);
}

Status consume_where_predicate(ParseCursor& cursor) {
  if (peek_lifetime(cursor)) {
    FCD_TRY(consume_lifetime(cursor));
    if (!take_single_punct(cursor, ':')) return expected_error(cursor, "`:`");
    return consume_lifetime_bounds(cursor);
  }
  if (cursor.peek_identifier("for")) {
    // `for<'a> F: Fn(&'a u8)`: the binder stands before the bounded type.
    const Token* after = cursor.peek_nth(1);
    if (after != nullptr && after->is_punct('<')) {
      FCD_TRY(consume_for_binder(cursor));
    }
  }
  FCD_TRY(consume_type(cursor, false));
  if (!take_single_punct(cursor, ':')) return expected_error(cursor, "`:`");
  return consume_bounds(cursor, true);
}

}  // namespace parser_detail

// ---------------------------------------------------------------------------
// Public pieces

Result<TypeExpr> parse_type(ParseCursor& cursor) {
  size_t start = cursor.position();
  FCD_TRY(parser_detail::consume_type(cursor, true));
  return TypeExpr{parser_detail::piece_tokens(cursor, start)};
}

Result<PathExpr> parse_path(ParseCursor& cursor) {
  size_t start = cursor.position();
  FCD_TRY(parser_detail::consume_path(cursor, parser_detail::PathStyle::Type));
  return PathExpr{parser_detail::piece_tokens(cursor, start)};
}

Result<BoundPredicate> parse_where_predicate(ParseCursor& cursor) {
  size_t start = cursor.position();
  FCD_TRY(parser_detail::consume_where_predicate(cursor));
  return BoundPredicate{parser_detail::piece_tokens(cursor, start)};
}

}  // namespace flatcast_derive
