// Enum discriminants: their values, the zero variant, the tag type and the
// companion enum that has the size of the tag.
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kNotAnInteger = "Not an integer expression";

/// The variant attributes that the companion enum keeps: documentation, and
/// the lint levels, which may concern the discriminant expression itself
/// (`#[allow(overflowing_literals)] A = 0xFF`).
constexpr std::string_view kCompanionVariantAttributes[] = {
    "doc", "allow", "warn", "deny", "forbid", "expect"};

bool is_companion_variant_attribute(const ItemAttribute& attribute) {
  for (std::string_view name : kCompanionVariantAttributes) {
    if (path_is_identifier(attribute.path, name)) return true;
  }
  return false;
}

IntegerLiteral integer_literal_of(const ValueExpr& expr) {
  const Token& token = expr.tokens.front();
  IntegerLiteral literal;
  const std::string_view suffix = literal_suffix(token.text);
  literal.digits = token.text.substr(0, token.text.size() - suffix.size());
  literal.suffix = suffix;
  literal.span = token.span;
  literal.tokens = expr.tokens;
  return literal;
}

i128 wrapping_negate(i128 value) {
  return static_cast<i128>(u128{0} - static_cast<u128>(value));
}

}  // namespace

Result<i128> parse_int_expr(const ValueExpr& expr) {
  // Minus signs nest; walking them in a loop keeps a long chain of them from
  // costing stack.
  const ValueExpr* operand = &expr;
  bool negate = false;
  while (operand->kind == ValueKind::Negation) {
    if (operand->operand.empty()) unreachable();
    negate = !negate;
    operand = &operand->operand.front();
  }
  i128 value = 0;
  switch (operand->kind) {
    case ValueKind::IntegerLiteral: {
      FCD_ASSIGN_OR_RETURN(
          value, evaluate_integer_literal(integer_literal_of(*operand),
                                          IntegerTarget::I128));
      break;
    }
    case ValueKind::ByteLiteral: {
      std::optional<uint8_t> byte =
          byte_literal_value(operand->tokens.front().text);
      if (!byte) return error_at_span(call_site_span(), kNotAnInteger);
      value = *byte;
      break;
    }
    default:
      return error_at_span(call_site_span(), kNotAnInteger);
  }
  return negate ? wrapping_negate(value) : value;
}

std::optional<Result<VariantDiscriminantIterator::Step>>
VariantDiscriminantIterator::next() {
  if (index_ == variants_->size()) return std::nullopt;
  const EnumVariant& variant = (*variants_)[index_++];
  i128 value;
  if (variant.discriminant) {
    Result<i128> explicit_value = parse_int_expr(*variant.discriminant);
    if (!explicit_value) {
      return Result<Step>(std::move(explicit_value).error());
    }
    value = *explicit_value;
  } else {
    value = static_cast<i128>(static_cast<u128>(previous_) + 1);
  }
  previous_ = value;
  return Result<Step>(Step{&variant, value});
}

Result<const EnumVariant*> get_zero_variant(
    const std::vector<EnumVariant>& variants) {
  VariantDiscriminantIterator iterator(variants);
  while (auto step = iterator.next()) {
    if (!*step) return std::move(*step).error();
    if ((*step)->value == 0) return (*step)->variant;
  }
  return static_cast<const EnumVariant*>(nullptr);
}

Result<DiscriminantRange> get_discriminant_range(
    const std::vector<EnumVariant>& variants) {
  DiscriminantRange range;
  VariantDiscriminantIterator iterator(variants);
  while (auto step = iterator.next()) {
    if (!*step) return std::move(*step).error();
    const i128 value = (*step)->value;
    if (value < range.min) range.min = value;
    if (value > range.max) range.max = value;
    ++range.count;
  }
  return range;
}

Token discriminant_enum_ident(ExpansionContext& cx, const DeriveItem& item) {
  return generated_ident(cx, item.ident, "Discriminant", item.ident.span);
}

Result<EnumDiscriminant> get_enum_discriminant(ExpansionContext& cx,
                                               const DeriveItem& item,
                                               const TokenList& crate_path) {
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(item.attributes));
  EnumDiscriminant result;
  switch (repr.kind.tag) {
    case ReprKind::Int:
    case ReprKind::CWithDiscriminant:
      append_integer_repr(result.tag_type, repr.kind.integer);
      return result;
    case ReprKind::C: {
      if (item.body.kind != ItemBody::Kind::Enum) unreachable();
      // The tag of a C-layout enum is as wide as the enum itself when every
      // variant is a unit variant, else as wide as its fieldless copy.
      TokenList size_type;
      if (enum_has_fields(item.body)) {
        FCD_ASSIGN_OR_RETURN(result.extra_items,
                             generate_enum_discriminant(cx, item));
        size_type.push(discriminant_enum_ident(cx, item));
      } else {
        size_type.push(item.ident);
      }
      quote<
          "<[::core::primitive::u8; ::core::mem::size_of::<$size_type>()] "
          "as $crate::derive::EnumTagIntegerBytes>::Integer">(
          result.tag_type, {{"size_type", size_type}, {"crate", crate_path}});
      return result;
    }
    case ReprKind::Rust:
    case ReprKind::Transparent:
      break;
  }
  unreachable();
}

Result<TokenList> generate_enum_discriminant(ExpansionContext& cx,
                                             const DeriveItem& item) {
  if (item.body.kind != ItemBody::Kind::Enum) unreachable();
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(item.attributes));
  Representation layout;
  switch (repr.kind.tag) {
    case ReprKind::Int:
    case ReprKind::CWithDiscriminant:
      layout.kind = ReprKind{ReprKind::Int, repr.kind.integer};
      break;
    case ReprKind::C:
      layout.kind = ReprKind{ReprKind::C};
      break;
    case ReprKind::Rust:
    case ReprKind::Transparent:
      unreachable();
  }
  TokenList repr_attribute;
  append_representation(cx, repr_attribute, layout);

  TokenList variants;
  for (const EnumVariant& variant : item.body.variants) {
    // Only documentation and lint levels are copied. Any other attribute
    // may be a helper of another derive on the item (`#[default]`,
    // `#[serde(...)]`), which is not in scope on the companion enum and
    // would fail its compilation; none of them changes a discriminant.
    for (const ItemAttribute& attribute : variant.attributes) {
      if (is_companion_variant_attribute(attribute)) {
        append_syntax(variants, attribute);
      }
    }
    variants.push(variant.ident);
    if (variant.eq && variant.discriminant) {
      variants.push(*variant.eq);
      append_syntax(variants, *variant.discriminant);
    }
    append_punctuation(variants, ",");
  }
  TokenList out;
  quote<"$repr_attribute #[allow(dead_code)] enum $name { $variants }">(
      out, {{"repr_attribute", repr_attribute},
            {"name", discriminant_enum_ident(cx, item)},
            {"variants", variants}});
  return out;
}

}  // namespace flatcast_derive
