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
constexpr std::string_view kOnlyFieldless = "Only fieldless enums are supported";
constexpr std::string_view kNotContiguous =
    "Contiguous requires the enum discriminants to be contiguous";

/// The smallest and largest discriminant, and how many variants there are.
struct DiscriminantRange {
  i128 min = static_cast<i128>(~u128{0} >> 1);  // 2^127 - 1
  i128 max = -static_cast<i128>(~u128{0} >> 1) - 1;  // -2^127
  u128 count = 0;
};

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

/// The values form one unbroken range when its width equals the number of
/// variants less one. Both sides wrap at 2^128, so an enum without variants
/// (width 1 from the start values, count - 1 wrapping to 2^128 - 1) fails.
/// Repeated values are not looked for: the compiler rejects them itself.
bool is_contiguous(const DiscriminantRange& range) {
  const u128 width = static_cast<u128>(range.max) - static_cast<u128>(range.min);
  return width == range.count - 1;
}

}  // namespace

Result<TraitImplItems> Contiguous::trait_impl(const DeriveItem& item,
                                              const TokenList&) {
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
  if (!is_contiguous(range)) {
    return error_at_span(call_site_span(), kNotContiguous);
  }

  // The range's bounds point at the item, so an out-of-range constant is
  // reported there rather than at the derive.
  const SourceSpan item_span = span_of_tokens(item);
  const TokenList min = make_integer_literal(decimal_text(range.min), item_span);
  const TokenList max = make_integer_literal(decimal_text(range.max), item_span);
  TokenList integer;
  append_integer_repr(integer, repr.kind.integer);

  TraitImplItems items;
  quote<"type Int = $int; "
        "#[allow(clippy::missing_docs_in_private_items)] "
        "const MIN_VALUE: $int = $min; "
        "#[allow(clippy::missing_docs_in_private_items)] "
        "const MAX_VALUE: $int = $max; "
        "#[inline] fn from_integer(value: Self::Int) -> Option<Self> { "
        "#[allow(clippy::manual_range_contains)] "
        "if Self::MIN_VALUE <= value && value <= Self::MAX_VALUE { "
        "Some(unsafe { ::core::mem::transmute(value) }) "
        "} else { None } "
        "} "
        "#[inline] fn into_integer(self) -> Self::Int { self as $int }">(
      items.impl_body, {{"int", integer}, {"min", min}, {"max", max}});
  return items;
}

}  // namespace flatcast_derive
