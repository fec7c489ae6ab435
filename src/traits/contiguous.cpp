// The rule set of Contiguous: a fieldless enum with one integer `repr` type
// whose discriminants fill one range without gaps. All checks run while the
// impl's items are built, since the items need the range they establish.
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kNeedsIntRepr =
    "Contiguous requires the enum to be #[repr(Int)]";
constexpr std::string_view kOnlyEnums =
    "deriving this trait is only supported for enums";
constexpr std::string_view kOnlyFieldless =
    "Only fieldless enums are supported";
constexpr std::string_view kNotContiguous =
    "Contiguous requires the enum discriminants to be contiguous";

}  // namespace

Result<TokenList> Contiguous::trait_impl(ExpansionContext& cx,
                                         const DeriveItem& item,
                                         const TokenList&, TokenList&) {
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(item.attributes));
  if (repr.kind.tag != ReprKind::Int) {
    return error_at_span(call_site_span(), kNeedsIntRepr);
  }
  if (item.body.kind != ItemBody::Kind::Enum) {
    return error_at_span(call_site_span(), kOnlyEnums);
  }
  // Fields are looked at before any discriminant is evaluated, so this error
  // wins over a bad discriminant elsewhere in the enum.
  if (enum_has_fields(item.body)) return error_at_node(item, kOnlyFieldless);

  FCD_ASSIGN_OR_RETURN(DiscriminantRange range,
                       get_discriminant_range(item.body.variants));
  if (!range.is_contiguous()) {
    return error_at_span(call_site_span(), kNotContiguous);
  }

  // The range's bounds point at the item, so an out-of-range constant is
  // reported there rather than at the derive.
  const SourceSpan item_span = span_of_tokens(cx, item);
  const TokenList min =
      make_integer_literal(cx, decimal_text(range.min), item_span);
  const TokenList max =
      make_integer_literal(cx, decimal_text(range.max), item_span);
  TokenList integer;
  append_integer_repr(integer, repr.kind.integer);

  TokenList body;
  quote<
      "type Int = $int; "
      "#[allow(clippy::missing_docs_in_private_items)] "
      "const MIN_VALUE: $int = $min; "
      "#[allow(clippy::missing_docs_in_private_items)] "
      "const MAX_VALUE: $int = $max; "
      "#[inline] fn from_integer(value: Self::Int) "
      "-> ::core::option::Option<Self> { "
      "#[allow(clippy::manual_range_contains)] "
      "if Self::MIN_VALUE <= value && value <= Self::MAX_VALUE { "
      "::core::option::Option::Some("
      "unsafe { ::core::mem::transmute(value) }) "
      "} else { ::core::option::Option::None } "
      "} "
      "#[inline] fn into_integer(self) -> Self::Int { self as $int }">(
      body, {{"int", integer}, {"min", min}, {"max", max}});
  return body;
}

}  // namespace flatcast_derive
