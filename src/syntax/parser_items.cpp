// The derive input: attributes, visibility, struct/enum/union with their
// generic parameters, where clauses, fields and variants.
#include <utility>

#include "syntax/parser.hpp"
#include "syntax/parser_internal.hpp"

namespace flatcast_derive {

namespace parser_detail {

namespace {

// `pub(crate)`, `pub(self)`, `pub(super)` or `pub(in path)`: whether the
// parenthesised group after `pub` restricts the visibility. Any other group
// is left alone, since `struct S(pub (u8, u16));` is a tuple field's type.
Result<bool> peek_visibility_restriction(const ParseCursor& cursor) {
  // With no parenthesised group next, as in `pub x: u8`, the visibility is plain `pub`. All
  // further reading happens on a fork, so the caller's cursor stays before the group and the
  // caller skips it only when the answer is true.
  if (!cursor.peek_group(Delimiter::Parenthesis)) return false;
  ParseCursor look = cursor.fork();
  FCD_ASSIGN_OR_RETURN(ParseCursor inner, look.enter_parentheses());
  // The keyword has to fill the group. In `struct S(pub (crate::A, u8));` the keyword `crate`
  // matches but tokens remain, so the answer is false and the group is later parsed as the field's
  // type.
  if (inner.take_keyword("crate") || inner.take_keyword("self") ||
      inner.take_keyword("super")) {
    return inner.is_at_end();
  }
  // No type begins with the keyword `in`, so once it is taken the group can only be a restriction.
  // From here on a malformed path is reported as an error instead of being answered with false.
  if (!inner.take_keyword("in")) return false;
  FCD_TRY(consume_simple_path(inner));
  if (!inner.is_at_end()) return expected_error(inner, "`)`");
  return true;
}

// An invisible group holding a visibility or nothing: a `vis` fragment that
// a macro substituted.
bool peek_substituted_visibility(const ParseCursor& cursor) {
  if (!cursor.peek_group(Delimiter::None)) return false;
  ParseCursor look = cursor.fork();
  Result<ParseCursor> inner = look.enter_group(Delimiter::None, "");
  if (!inner.ok()) return false;
  // An empty group is a `vis` fragment that matched nothing. It still has to be stepped over, or
  // the token after it would not be reached.
  if (inner->is_at_end()) return true;
  // This recurses into parse_visibility, whose depth guard limits how deeply such groups may nest.
  // Success alone proves nothing, because parse_visibility also succeeds without taking a token: a
  // group holding `u8` ends up as false and is left to be parsed as a type.
  Result<Visibility> visibility = parse_visibility(*inner);
  return visibility.ok() && !visibility->tokens.empty() && inner->is_at_end();
}

// Records a parameter twice: `declaration` stops before the default and `tokens` runs to the end.
// For `T: Clone = u8` the name is `T`, the declaration is `T: Clone`, and the tokens are the whole
// text.
Status parse_generic_param(ParseCursor& cursor, GenericParam& param) {
  size_t start = cursor.position();
  FCD_TRY(consume_attributes(cursor, false));
  // Taken after the attributes so that they stay out of the name. The const branch moves it once
  // more, past `const`, so `const N: usize` is named `N`.
  size_t name_start = cursor.position();
  size_t declaration_end = 0;
  if (peek_lifetime(cursor)) {
    param.kind = GenericParam::Kind::Lifetime;
    FCD_TRY(consume_lifetime(cursor));
    param.name = cursor.tokens_since(name_start);
    if (take_single_punct(cursor, ':'))
      FCD_TRY(consume_lifetime_bounds(cursor));
    declaration_end = cursor.position();
  } else if (cursor.take_keyword("const")) {
    param.kind = GenericParam::Kind::Const;
    name_start = cursor.position();
    FCD_TRY(cursor.take_identifier());
    param.name = cursor.tokens_since(name_start);
    if (!take_single_punct(cursor, ':')) return expected_error(cursor, "`:`");
    FCD_TRY(consume_type(cursor, true));
    declaration_end = cursor.position();
    // The default is consumed only after declaration_end is fixed, which is what keeps `= 4` out
    // of the declaration of `const N: usize = 4`.
    if (take_single_punct(cursor, '=')) FCD_TRY(consume_const_argument(cursor));
  } else {
    param.kind = GenericParam::Kind::Type;
    if (cursor.is_at_end() || !cursor.peek().is_identifier()) {
      return expected_error(cursor, "generic parameter");
    }
    FCD_TRY(cursor.take_identifier());
    param.name = cursor.tokens_since(name_start);
    if (take_single_punct(cursor, ':')) FCD_TRY(consume_bounds(cursor, true));
    declaration_end = cursor.position();
    if (take_single_punct(cursor, '=')) FCD_TRY(consume_type(cursor, true));
  }
  // Both pieces begin at `start`, so attributes on the parameter belong to each of them.
  param.declaration = piece_tokens(cursor.list(), start, declaration_end);
  param.tokens = piece_tokens(cursor, start);
  return ok_status();
}

Status parse_generic_params(ParseCursor& cursor, GenericParams& generics) {
  // An item without `<` is not an error: `generics` is left as it was, with no brackets and no
  // parameters recorded.
  if (!cursor.peek_punct('<')) return ok_status();
  generics.open = cursor.peek();
  cursor.take_punct('<');
  while (true) {
    // Testing for `>` at the top of the loop covers both an empty list `<>` and a trailing comma
    // as in `<T,>`.
    if (cursor.peek_punct('>')) {
      Token close = cursor.peek();
      // The stored copy is marked Alone so that it does not stay glued to the punctuation that
      // happened to follow it in the input.
      close.spacing = Spacing::Alone;
      generics.close = std::move(close);
      cursor.take_punct('>');
      return ok_status();
    }
    GenericParams::Entry entry;
    FCD_TRY(parse_generic_param(cursor, entry.param));
    if (cursor.peek_punct(',')) {
      entry.comma = cursor.peek();
      entry.comma->spacing = Spacing::Alone;
      // A closing `>` is only peeked at here and taken at the top of the loop. A last parameter
      // without a trailing comma therefore keeps `comma` unset.
      cursor.take_punct(',');
    } else if (!cursor.peek_punct('>')) {
      return expected_error(cursor, kCommaOrAngle);
    }
    generics.params.push_back(std::move(entry));
  }
}

// The cursor must stand on `where`; parse_optional_where checks that before calling.
Result<WhereClause> parse_where_clause(ParseCursor& cursor) {
  WhereClause clause;
  clause.keyword = cursor.peek();
  cursor.take_keyword("where");
  // The loop ends without an error at a token that cannot start a predicate, such as `{` or `;`.
  // So `where {` gives a clause with a keyword and no predicates, and `where T: A, {` ends after
  // its trailing comma.
  while (can_start_where_predicate(cursor)) {
    WherePredicate entry;
    FCD_ASSIGN_OR_RETURN(entry.predicate, parse_where_predicate(cursor));
    bool more = cursor.peek_punct(',');
    if (more) {
      // Other tokens may follow this comma once predicates are appended.
      entry.comma = cursor.peek();
      entry.comma->spacing = Spacing::Alone;
      cursor.take_punct(',');
    }
    clause.predicates.push_back(std::move(entry));
    if (!more) break;
  }
  return clause;
}

Status parse_optional_where(ParseCursor& cursor, GenericParams& generics) {
  if (!cursor.peek_identifier("where")) return ok_status();
  FCD_ASSIGN_OR_RETURN(generics.where_clause, parse_where_clause(cursor));
  return ok_status();
}

// One field: attributes, visibility, `name:` for named fields, the type.
Result<FieldDef> parse_field(ParseCursor& cursor, bool named) {
  FieldDef field;
  size_t start = cursor.position();
  FCD_ASSIGN_OR_RETURN(field.attributes, parse_outer_attributes(cursor));
  FCD_ASSIGN_OR_RETURN(field.visibility, parse_visibility(cursor));
  if (named) {
    FCD_ASSIGN_OR_RETURN(field.name, cursor.take_identifier());
    if (!take_single_punct(cursor, ':')) {
      return cursor.error_at_cursor("expected `:`");
    }
  }
  // The piece saved below ends with the type. The separating comma is left for parse_fields and is
  // not part of the field's tokens.
  FCD_ASSIGN_OR_RETURN(field.type, parse_type(cursor));
  field.tokens = piece_tokens(cursor, start);
  return field;
}

// `{ a: A, b: B }` or `(A, B)`, from its group.
Result<FieldList> parse_fields(ParseCursor& cursor) {
  FieldList list;
  // Anything but a brace group is treated as a tuple list, and enter_group then reports the
  // missing `(`. An empty `{}` still counts as Named and an empty `()` as Unnamed.
  bool named = cursor.peek_group(Delimiter::Brace);
  list.kind = named ? FieldList::Kind::Named : FieldList::Kind::Unnamed;
  size_t start = cursor.position();
  {
    FCD_ASSIGN_OR_RETURN(
        ParseCursor inner,
        cursor.enter_group(named ? Delimiter::Brace : Delimiter::Parenthesis,
                           named ? "`{`" : "`(`"));
    while (!inner.is_at_end()) {
      FCD_ASSIGN_OR_RETURN(FieldDef field, parse_field(inner, named));
      list.fields.push_back(std::move(field));
      // The last field may end the group directly or after one comma: `(A, B)` leaves here, while
      // `(A, B,)` leaves through the loop condition.
      if (inner.is_at_end()) break;
      FCD_TRY(inner.expect_punct(','));
    }
  }
  list.tokens = cursor.tokens_since(start);
  return list;
}

Result<EnumVariant> parse_variant(ParseCursor& cursor) {
  EnumVariant variant;
  size_t start = cursor.position();
  FCD_ASSIGN_OR_RETURN(variant.attributes, parse_outer_attributes(cursor));
  // A visibility on a variant is accepted by the grammar and means nothing.
  FCD_TRY(parse_visibility(cursor));
  FCD_ASSIGN_OR_RETURN(variant.ident, cursor.take_identifier());
  // A variant with neither group, like `A` or `A = 3`, keeps the default value of `fields`.
  if (cursor.peek_group(Delimiter::Brace) ||
      cursor.peek_group(Delimiter::Parenthesis)) {
    FCD_ASSIGN_OR_RETURN(variant.fields, parse_fields(cursor));
  }
  // This test follows the fields, so `A(u8) = 3` is accepted as well as `A = 3`.
  if (peek_single_punct(cursor, '=')) {
    variant.eq = cursor.peek();
    cursor.take_punct('=');
    FCD_ASSIGN_OR_RETURN(variant.discriminant, parse_expression(cursor));
  }
  variant.tokens = piece_tokens(cursor, start);
  return variant;
}

Status parse_variants(ParseCursor& cursor, ItemBody& body) {
  if (!cursor.peek_group(Delimiter::Brace))
    return expected_error(cursor, "`{`");
  size_t start = cursor.position();
  {
    FCD_ASSIGN_OR_RETURN(ParseCursor inner,
                         cursor.enter_group(Delimiter::Brace, "`{`"));
    while (!inner.is_at_end()) {
      FCD_ASSIGN_OR_RETURN(EnumVariant variant, parse_variant(inner));
      body.variants.push_back(std::move(variant));
      if (inner.is_at_end()) break;
      FCD_TRY(inner.expect_punct(','));
    }
  }
  body.variants_group = cursor.tokens_since(start);
  return ok_status();
}

// A struct's body and where clause: `{ ... }` after the where clause,
// `( ... )` before it and then `;`, or `;` alone after it.
Status parse_struct_body(ParseCursor& cursor, DeriveItem& item) {
  // The tuple form is tested first because its where clause comes after the fields, as in `struct
  // S<T>(T) where T: Copy;`, and because it needs a final `;` that the brace form does not have.
  if (cursor.peek_group(Delimiter::Parenthesis)) {
    FCD_ASSIGN_OR_RETURN(item.body.fields, parse_fields(cursor));
    FCD_TRY(parse_optional_where(cursor, item.generics));
    return cursor.expect_punct(';');
  }
  // Has to be read before the clause is consumed. It selects the error text: after a where clause
  // only `{` or `;` can follow, so `where` and `(` are no longer offered.
  bool has_where = cursor.peek_identifier("where");
  FCD_TRY(parse_optional_where(cursor, item.generics));
  if (cursor.peek_group(Delimiter::Brace)) {
    FCD_ASSIGN_OR_RETURN(item.body.fields, parse_fields(cursor));
    return ok_status();
  }
  if (cursor.take_punct(';')) return ok_status();  // a unit struct
  return expected_error(cursor,
                        has_where ? "`{` or `;`" : "`where`, `{`, `(` or `;`");
}

}  // namespace

}  // namespace parser_detail

// A missing visibility is a success with an empty token piece, and the cursor does not move.
// Callers can thus call this wherever a visibility may stand.
Result<Visibility> parse_visibility(ParseCursor& cursor) {
  using namespace parser_detail;
  FCD_DEPTH_GUARD(cursor);
  size_t start = cursor.position();
  if (peek_substituted_visibility(cursor)) {
    cursor.skip_tree();
  } else if (cursor.take_keyword("pub")) {
    FCD_ASSIGN_OR_RETURN(bool restricted, peek_visibility_restriction(cursor));
    if (restricted) cursor.skip_tree();
  } else if (cursor.peek_identifier("crate") &&
             !(cursor.peek_nth(1) != nullptr &&
               cursor.peek_nth(1)->is_punct(':'))) {
    cursor.skip_tree();  // the obsolete `crate` visibility
  }
  return Visibility{piece_tokens(cursor, start)};
}

Result<DeriveItem> parse_derive_item(const TokenList& input) {
  using namespace parser_detail;
  DeriveItem item;
  item.tokens = input;
  ParseCursor whole(input);
  // An item that a macro passed on as an `item` fragment keeps its
  // invisible group.
  ParseCursor cursor = ParseState::take_rest_unwrapped(whole);
  FCD_ASSIGN_OR_RETURN(item.attributes, parse_outer_attributes(cursor));
  FCD_ASSIGN_OR_RETURN(item.visibility, parse_visibility(cursor));

  // Only `union` needs this second token, because `union` is an ordinary identifier in other
  // places. It counts as the item keyword only when a name follows, as in `union U`.
  const Token* after = cursor.peek_nth(1);
  if (cursor.peek_identifier("struct")) {
    item.body.kind = ItemBody::Kind::Struct;
  } else if (cursor.peek_identifier("enum")) {
    item.body.kind = ItemBody::Kind::Enum;
  } else if (cursor.peek_identifier("union") && after != nullptr &&
             after->is_identifier()) {
    item.body.kind = ItemBody::Kind::Union;
  } else {
    return cursor.error_at_cursor(kExpectedItemKeyword);
  }
  item.keyword = cursor.peek();
  cursor.skip_tree();
  FCD_ASSIGN_OR_RETURN(item.ident, cursor.take_identifier());
  FCD_TRY(parse_generic_params(cursor, item.generics));

  // The place of the where clause depends on the kind: enums and unions have it before the braces,
  // while for structs parse_struct_body decides by the form of the body.
  switch (item.body.kind) {
    case ItemBody::Kind::Struct:
      FCD_TRY(parse_struct_body(cursor, item));
      break;
    case ItemBody::Kind::Enum:
      FCD_TRY(parse_optional_where(cursor, item.generics));
      FCD_TRY(parse_variants(cursor, item.body));
      break;
    case ItemBody::Kind::Union:
      FCD_TRY(parse_optional_where(cursor, item.generics));
      // parse_fields would also accept parentheses, so without this check `union U(A)` would pass
      // as a union with unnamed fields.
      if (!cursor.peek_group(Delimiter::Brace)) {
        return expected_error(cursor, "`{`");
      }
      FCD_ASSIGN_OR_RETURN(item.body.fields, parse_fields(cursor));
      break;
  }
  // The input must hold exactly one item; tokens left after its body are an error, not ignored.
  if (!cursor.is_at_end()) return cursor.error_at_next(kTokenAfterItem);
  return item;
}

}  // namespace flatcast_derive
