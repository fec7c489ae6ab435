#include "bounds.hpp"

#include <string>
#include <utility>

#include "syntax/parser.hpp"
#include "syntax/quote.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kPerfectDeriveEnums =
    "perfect derive is not supported for enums";
constexpr std::string_view kPerfectDeriveUnions =
    "perfect derive is not supported for unions";

/// `⟨type⟩ : ⟨trait⟩` as one predicate; the colon at the call site.
///
/// The type is one the item parser accepted, so the tokens always form a
/// predicate of Rust's grammar. Where the predicate grammar is narrower than
/// the compiler's (a bare `dyn A + B` as the bounded type), the tokens are
/// kept as assembled: the compiler reads them, and the derive does not fail
/// on a valid field type.
BoundPredicate bound_on(const TokenList& type, const PathExpr& trait_path) {
  TokenList tokens = type;
  append_punctuation(tokens, ":");
  tokens.append(trait_path.tokens);
  {
    ParseCursor cursor(tokens);
    Result<BoundPredicate> parsed = parse_where_predicate(cursor);
    if (parsed.ok() && cursor.is_at_end()) return std::move(parsed).value();
  }
  return BoundPredicate{std::move(tokens)};
}

/// "name attribute must be `name(key = "example")`".
std::string usage_message(std::string_view name, std::string_view key,
                          std::string_view example) {
  std::string usage(name);
  usage += " attribute must be `";
  usage += name;
  usage += '(';
  usage += key;
  usage += " = \"";
  usage += example;
  usage += "\")`";
  return usage;
}

}  // namespace

void add_trait_marker(GenericParams& generics, const PathExpr& trait_path) {
  std::vector<BoundPredicate> predicates;
  for (const Token& param : list_type_parameters(generics)) {
    TokenList name;
    name.push(param);
    TokenList tokens = name;
    append_punctuation(tokens, ":");
    tokens.append(trait_path.tokens);
    predicates.push_back(predicate_from_tokens(tokens));
  }
  ensure_where_clause(generics);
  append_where_predicates(generics, std::move(predicates));
}

Status scan_helper_attributes(const std::vector<ItemAttribute>& attributes,
                              std::string_view name, std::string_view key,
                              std::string_view example,
                              std::string_view error_label,
                              FunctionRef<Status(const StringLiteral&)> parse) {
  const std::string usage = usage_message(name, key, example);
  for (const ItemAttribute& attribute : attributes) {
    if (!path_is_identifier(attribute.path, name)) continue;
    // `#[name]` and `#[name = ...]`.
    if (attribute.args_kind != ItemAttribute::ArgsKind::Delimited) {
      return error_at_node(attribute.path, usage);
    }
    // Anything but exactly one `key = value` is reported over the whole
    // contents; the parser's own message would only say which token broke
    // the pattern, and the usage message says what the pattern is.
    const TokenList contents = group_contents(attribute.args, 0);
    Result<KeyValue> pair = parse_key_value(contents);
    if (!pair) return error_at_node(contents, usage);
    if (!path_is_identifier(pair->key, key)) {
      return error_at_node(pair->key, usage);
    }
    // The value is taken as parsed: a string in parentheses is no string.
    std::optional<StringLiteral> literal = value_string_literal(pair->value);
    if (!literal) return error_at_node(pair->key, usage);
    Status parsed = parse(*literal);
    if (!parsed) {
      std::string message(error_label);
      message += ": ";
      message += parsed.error().message;
      return error_at_node(literal->tokens, message);
    }
  }
  return ok_status();
}

Status add_perfect_derive_bounds(
    DeriveItem& item, const PathExpr& trait_path,
    std::vector<std::vector<BoundPredicate>> attribute_predicates,
    std::optional<FieldList> fields) {
  std::vector<BoundPredicate> predicates;
  for (std::vector<BoundPredicate>& entry : attribute_predicates) {
    for (BoundPredicate& predicate : entry) {
      predicates.push_back(std::move(predicate));
    }
  }
  if (!fields) {
    switch (item.body.kind) {
      case ItemBody::Kind::Struct:
        fields = item.body.fields;
        break;
      case ItemBody::Kind::Enum:
        return error_at_node(trait_path, kPerfectDeriveEnums);
      case ItemBody::Kind::Union:
        return error_at_node(trait_path, kPerfectDeriveUnions);
    }
  }
  for (const FieldDef& field : fields->fields) {
    predicates.push_back(bound_on(field.type.tokens, trait_path));
  }
  ensure_where_clause(item.generics);
  append_where_predicates(item.generics, std::move(predicates));
  return ok_status();
}

}  // namespace flatcast_derive
