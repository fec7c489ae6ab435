// Fuzz target: the lexer and the parser on arbitrary text.
//
// The text is lexed; its tokens must print and lex back as themselves. The
// tokens are then parsed as a derive item and as each piece the grammar
// offers, and every piece of a parsed item is taken through the operations
// the derives use on it (attribute arguments, string literals read as paths
// and predicates, integer literals, generics split for an impl). Every error
// must carry spans of the input or the call site.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "syntax/error.hpp"
#include "syntax/lexer.hpp"
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"

using namespace flatcast_derive;
using namespace flatcast_derive::fuzz;

namespace {

// Lexed with handles from 1, so that 0 stays the call site.
size_t g_span_count = 0;

void check_error(const DeriveError& error) {
  if (error.message.empty()) fuzz_fail("an error without a message");
  if (error.first.handle > g_span_count || error.last.handle > g_span_count) {
    fuzz_fail("an error at a span the input does not have", error.message);
  }
}

template <class T>
void check_result(const Result<T>& result) {
  if (!result.ok()) check_error(result.error());
}

void check_string_literal(const StringLiteral& literal) {
  ExpansionContext cx;
  check_result(parse_literal_as_path(cx, literal));
  check_result(parse_literal_as_predicates(cx, literal));
}

void check_literal_token(const Token& token) {
  classify_literal(token.text);
  literal_suffix(token.text);
  scan_literal(token.text);
  byte_literal_value(token.text);
  if (std::optional<StringLiteral> s = string_literal_from_token(token)) {
    check_string_literal(*s);
    // The value written back as a literal reads as the same value.
    ExpansionContext cx;
    Token again = make_string_literal_token(cx, s->value, call_site_span());
    std::optional<std::string> value = string_literal_value(again.text);
    if (!value || *value != s->value) {
      fuzz_fail("a string value does not survive being written", token.text);
    }
  }
}

void check_value(const ValueExpr& value) {
  if (std::optional<StringLiteral> s = value_string_literal(value)) {
    check_string_literal(*s);
  }
  ParseCursor cursor(value.tokens);
  Result<IntegerLiteral> integer = cursor.take_integer_literal();
  if (integer) {
    check_result(evaluate_integer_literal(*integer, IntegerTarget::U32));
    Result<i128> wide = evaluate_integer_literal(*integer, IntegerTarget::I128);
    check_result(wide);
    if (wide) decimal_text(*wide);
  } else {
    check_error(integer.error());
  }
}

// Reads the arguments of an attribute the ways the derives do.
void check_attribute(const ItemAttribute& attribute) {
  check_result(parse_nested_items(attribute, [](NestedItem& item) -> Status {
    if (!item.cursor->peek_punct('=')) return ok_status();
    FCD_ASSIGN_OR_RETURN(ValueExpr value, nested_item_value(item));
    check_value(value);
    return ok_status();
  }));
  check_result(
      parse_attribute_arguments(attribute, [](ParseCursor& c) -> Status {
        while (!c.is_at_end()) {
          FCD_TRY(parse_type(c));
          c.skip_optional_comma();
        }
        return ok_status();
      }));
  check_result(
      parse_attribute_arguments(attribute, [](ParseCursor& c) -> Status {
        FCD_ASSIGN_OR_RETURN(ValueExpr value, parse_expression(c));
        check_value(value);
        return ok_status();
      }));
  if (attribute.args_kind == ItemAttribute::ArgsKind::Delimited) {
    TokenList inside = group_contents(attribute.args, 0);
    check_result(parse_type_tokens(inside));
    Result<KeyValue> pair = parse_key_value(inside);
    check_result(pair);
    if (pair) check_value(pair->value);
  }
}

void check_fields(const FieldList& fields) {
  for (const FieldDef& field : fields.fields) {
    for (const ItemAttribute& a : field.attributes) check_attribute(a);
    // A parsed type parses again as itself.
    Result<TypeExpr> again = parse_type_tokens(field.type.tokens);
    if (!again || token_text(again->tokens) != token_text(field.type.tokens)) {
      fuzz_fail("a field type does not parse again as itself",
                print_tokens(field.type.tokens));
    }
  }
}

void check_item(DeriveItem& item) {
  for (const ItemAttribute& a : item.attributes) check_attribute(a);
  check_fields(item.body.fields);
  for (const EnumVariant& variant : item.body.variants) {
    for (const ItemAttribute& a : variant.attributes) check_attribute(a);
    check_fields(variant.fields);
    if (variant.discriminant) check_value(*variant.discriminant);
  }
  list_type_parameters(item.generics);
  SplitGenerics split = split_generics_for_impl(item.generics);
  for (const TokenList* part :
       {&split.impl_params, &split.type_args, &split.where_clause}) {
    std::string fault = token_fault(*part);
    if (!fault.empty())
      fuzz_fail("split generics: " + fault, print_tokens(*part));
  }
  // The derives append bounds to the where clause and print it again.
  std::vector<BoundPredicate> added;
  for (const Token& param : list_type_parameters(item.generics)) {
    TokenList bound;
    bound.push(param);
    bound.push(make_punct_token(':', Spacing::Alone, call_site_span()));
    bound.push(make_identifier_token("Copy", false, call_site_span()));
    added.push_back(predicate_from_tokens(bound));
  }
  ensure_where_clause(item.generics);
  append_where_predicates(item.generics, std::move(added));
  TokenList where = where_clause_tokens(item.generics.where_clause);
  std::string fault = token_fault(where);
  if (!fault.empty()) fuzz_fail("where clause: " + fault, print_tokens(where));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The texts of this run's tokens, freed when it ends.
  ExpansionContext cx;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_result(lex_with_span(cx, text, call_site_span()));
  Result<LexedSource> lexed = lex_source(cx, text, 1);
  if (!lexed) {
    // The error's span is one of those handed out, and its range lies in
    // the text.
    LexedSource partial;
    Status status = lex_source(cx, text, 1, partial);
    if (status.ok()) fuzz_fail("lexing failed once and passed once");
    for (SourceSpan s : {status.error().first, status.error().last}) {
      if (s.handle == 0 || s.handle > partial.ranges.size()) {
        fuzz_fail("a lexer error at a span it never handed out",
                  status.error().message);
      }
      const TextRange& r = partial.ranges[s.handle - 1];
      if (r.begin > r.end || r.end > size)
        fuzz_fail("a lexer range off the text");
    }
    return 0;
  }
  const TokenList& tokens = lexed->tokens;
  g_span_count = lexed->ranges.size();
  for (const TextRange& r : lexed->ranges) {
    if (r.begin > r.end || r.end > size)
      fuzz_fail("a token range off the text");
  }
  for (const Token& t : tokens) {
    if (t.span.handle == 0 || t.span.handle > g_span_count) {
      fuzz_fail("a token without a span of its own");
    }
    if (t.is_literal()) check_literal_token(t);
  }
  // The printed tokens lex back as themselves.
  std::string fault = token_fault(tokens);
  if (!fault.empty()) fuzz_fail("lexed input: " + fault, print_tokens(tokens));

  Result<DeriveItem> item = parse_derive_item(tokens);
  check_result(item);
  if (item) {
    if (token_text(item->tokens) != token_text(tokens)) {
      fuzz_fail("a parsed item does not keep its tokens");
    }
    check_item(*item);
  }
  check_result(parse_type_tokens(tokens));
  check_result(parse_key_value(tokens));
  {
    ParseCursor c(tokens);
    check_result(parse_outer_attributes(c));
    check_result(parse_visibility(c));
    check_result(parse_path(c));
  }
  {
    ParseCursor c(tokens);
    Result<ValueExpr> value = parse_expression(c);
    check_result(value);
    if (value) check_value(*value);
  }
  {
    ParseCursor c(tokens);
    check_result(parse_where_predicate(c));
  }
  return 0;
}
