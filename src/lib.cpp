// The nine derive entries: the entry frame they share, the marker-derive flow
// of the seven marker traits, the crate path, the bounds of the emitted
// impls, and the byte-wise ByteEq and ByteHash.
#include "lib.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bounds.hpp"
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

namespace {

// ---------------------------------------------------------------------------
// The crate path

constexpr std::string_view kCrateValueNotString =
    "Expected flatcast `crate` attribute to be a string: `crate = \"...\"`";
constexpr std::string_view kCrateUnexpectedSuffix = "Unexpected suffix `";
constexpr std::string_view kCrateOnStringLiteral = "` on string literal";
constexpr std::string_view kFailedToParsePath = "Failed to parse path: ";

/// The path under which emitted code reaches the runtime library:
/// `::flatcast`, or the path of the last `crate` key of the item's
/// `flatcast` attributes.
Result<TokenList> flatcast_crate_name(ExpansionContext& cx,
                                      const DeriveItem& item) {
  TokenList crate_path;
  append_punctuation(crate_path, "::");
  append_identifier(crate_path, "flatcast");
  for (const ItemAttribute& attribute : item.attributes) {
    if (!path_is_identifier(attribute.path, kCrateAttributeName)) continue;
    FCD_TRY(parse_nested_items(attribute, [&](NestedItem& nested) -> Status {
      if (!path_is_identifier(nested.path, kCrateAttributeKey)) {
        return ok_status();
      }
      FCD_ASSIGN_OR_RETURN(ValueExpr value, nested_item_value(nested));
      // A string substituted by a declarative macro arrives wrapped in
      // invisible groups.
      const ValueExpr* inner = &value;
      while (inner->kind == ValueKind::InvisibleGroup &&
             !inner->operand.empty()) {
        inner = &inner->operand.front();
      }
      std::optional<StringLiteral> literal = value_string_literal(*inner);
      if (!literal)
        return error_at_span(call_site_span(), kCrateValueNotString);
      if (!literal->suffix.empty()) {
        return error_at_span(call_site_span(),
                             std::string(kCrateUnexpectedSuffix) +
                                 literal->suffix +
                                 std::string(kCrateOnStringLiteral));
      }
      // The parser's own message is dropped: the string itself tells the
      // user more than where in it the path went wrong.
      Result<PathExpr> path = parse_literal_as_path(cx, *literal);
      if (!path) {
        return error_at_span(call_site_span(),
                             std::string(kFailedToParsePath) +
                                 rust_debug_string(literal->value));
      }
      crate_path = std::move(path).value().tokens;
      return ok_status();
    }));
  }
  return crate_path;
}

// ---------------------------------------------------------------------------
// The marker-derive flow

// The derives write some 10 to 25 tokens per token of input, and at least a
// few hundred.
constexpr size_t kOutputReserveMinimum = 2048;
constexpr size_t kOutputTokensPerInputToken = 16;

/// The shared flow of the seven marker derives, for rule set R: the
/// assertions, the items the trait adds before its impl, the `unsafe impl`,
/// and the implied impl. The first error is the whole result.
template <Derivable R>
Result<TokenList> expand_marker_derive(ExpansionContext& cx, DeriveItem item) {
  FCD_ASSIGN_OR_RETURN(TokenList crate_path, flatcast_crate_name(cx, item));
  FCD_ASSIGN_OR_RETURN(PathExpr trait_path, R::ident(item, crate_path));
  // The where clause as written, for a rule set whose impl must not carry
  // the added bounds; taken before they are added.
  const TokenList own_where = where_clause_tokens(item.generics.where_clause);
  // The bounds go into the item itself, so that the checks, the assertions
  // and the trait's items below all see them.
  FCD_TRY(add_bounds<R>(cx, item, trait_path));
  const SplitGenerics split = split_generics_for_impl(item.generics);
  FCD_TRY(R::check_attributes(item.body, item.attributes));
  // One list takes the whole expansion: the assertions, then the items
  // before the impl, written in place. Its first block is sized for what a
  // derive usually writes per input token, so that it seldom grows.
  TokenList output;
  output.reserve(kOutputReserveMinimum +
                 kOutputTokensPerInputToken * item.tokens.size());
  FCD_TRY(R::asserts(cx, item, crate_path, trait_path, output));
  FCD_ASSIGN_OR_RETURN(TokenList impl_body,
                       R::trait_impl(cx, item, crate_path, output));

  quote<
      "unsafe impl $impl_params $trait for $ident $type_args $where "
      "{ $body }">(
      output, {{"impl_params", split.impl_params},
               {"trait", trait_path},
               {"ident", item.ident},
               {"type_args", split.type_args},
               {"where", R::uses_generated_where_clause() ? split.where_clause
                                                          : own_where},
               {"body", impl_body}});
  if (std::optional<TokenList> implied = R::implied_trait(crate_path)) {
    quote<
        "unsafe impl $impl_params $implied for $ident $type_args $where "
        "{ }">(output, {{"impl_params", split.impl_params},
                        {"implied", *implied},
                        {"ident", item.ident},
                        {"type_args", split.type_args},
                        {"where", split.where_clause}});
  }
  return output;
}

// ---------------------------------------------------------------------------
// ByteEq and ByteHash

// Both compare or hash the value's bytes through the runtime library's byte
// views; the item's generics go into the headers unchanged, and whatever the
// type must meet is left to the bounds of those functions.

/// The type parameter of the hashing methods: `H`, unless the item has a
/// generic parameter of that name, which the methods' own parameter must not
/// repeat; then the first of `H1`, `H2`, … that the item does not use.
Token hasher_parameter(ExpansionContext& cx, const GenericParams& generics) {
  std::unordered_set<std::string_view> taken;
  for (const GenericParams::Entry& entry : generics.params) {
    if (entry.param.kind == GenericParam::Kind::Lifetime) continue;
    // `r#H` names the same parameter as `H`.
    taken.insert(entry.param.name.front().text.view());
  }
  std::string name = "H";
  for (size_t suffix = 1; taken.contains(name); ++suffix) {
    name = "H" + std::to_string(suffix);
  }
  return make_identifier(cx, name, call_site_span());
}

/// The impls of `Text` for the item: its generics split as for any impl,
/// the runtime library's path as `$crate`, and the hashing methods' type
/// parameter as `$hasher`.
template <template_detail::TemplateText Text>
Result<TokenList> expand_byte_impls(ExpansionContext& cx,
                                    const DeriveItem& item) {
  FCD_ASSIGN_OR_RETURN(TokenList crate_path, flatcast_crate_name(cx, item));
  const SplitGenerics split = split_generics_for_impl(item.generics);
  const Token hasher = hasher_parameter(cx, item.generics);
  TokenList output;
  quote<Text>(output, {{"impl_params", split.impl_params},
                       {"ident", item.ident},
                       {"type_args", split.type_args},
                       {"where", split.where_clause},
                       {"crate", crate_path},
                       {"hasher", hasher}});
  return output;
}

/// `PartialEq` and `Eq` by the bytes of the two values.
Result<TokenList> expand_byte_eq(ExpansionContext& cx, DeriveItem item) {
  return expand_byte_impls<
      "impl $impl_params ::core::cmp::PartialEq for $ident $type_args $where "
      "{ #[inline] #[must_use] fn eq(&self, other: &Self) -> bool "
      "{ $crate::bytes_of(self) == $crate::bytes_of(other) } } "
      "impl $impl_params ::core::cmp::Eq for $ident $type_args $where { }">(
      cx, item);
}

/// `Hash` by the value's bytes; a slice of values is hashed as the bytes of
/// all its elements in one call.
Result<TokenList> expand_byte_hash(ExpansionContext& cx, DeriveItem item) {
  return expand_byte_impls<
      "impl $impl_params ::core::hash::Hash for $ident $type_args $where { "
      "#[inline] fn hash<$hasher: ::core::hash::Hasher>(&self, "
      "state: &mut $hasher) "
      "{ ::core::hash::Hash::hash_slice($crate::bytes_of(self), state) } "
      "#[inline] fn hash_slice<$hasher: ::core::hash::Hasher>(data: &[Self], "
      "state: &mut $hasher) { ::core::hash::Hash::hash_slice("
      "$crate::cast_slice::<_, u8>(data), state) } }">(cx, item);
}

// ---------------------------------------------------------------------------
// The entry frame

/// Parses the input and runs the generator; a failed parse, or the
/// generator's first error, becomes the whole output as a compile error.
TokenList run_entry(ExpansionContext& cx, const TokenList& input,
                    Result<TokenList> (*generate)(ExpansionContext&,
                                                  DeriveItem)) {
  Result<DeriveItem> item = parse_derive_item(input);
  if (!item) return render_compile_error(cx, item.error());
  Result<TokenList> output = generate(cx, std::move(item).value());
  if (!output) return render_compile_error(cx, output.error());
  return std::move(output).value();
}

}  // namespace

TokenList derive_pod(ExpansionContext& cx, const TokenList& input) {
  return run_entry(cx, input, expand_marker_derive<Pod>);
}
TokenList derive_anybitpattern(ExpansionContext& cx, const TokenList& input) {
  return run_entry(cx, input, expand_marker_derive<AnyBitPattern>);
}
TokenList derive_zeroable(ExpansionContext& cx, const TokenList& input) {
  return run_entry(cx, input, expand_marker_derive<Zeroable>);
}
TokenList derive_no_uninit(ExpansionContext& cx, const TokenList& input) {
  return run_entry(cx, input, expand_marker_derive<NoUninit>);
}
TokenList derive_maybe_pod(ExpansionContext& cx, const TokenList& input) {
  return run_entry(cx, input, expand_marker_derive<CheckedBitPattern>);
}
TokenList derive_transparent(ExpansionContext& cx, const TokenList& input) {
  return run_entry(cx, input, expand_marker_derive<TransparentWrapper>);
}
TokenList derive_contiguous(ExpansionContext& cx, const TokenList& input) {
  return run_entry(cx, input, expand_marker_derive<Contiguous>);
}
TokenList derive_byte_eq(ExpansionContext& cx, const TokenList& input) {
  return run_entry(cx, input, expand_byte_eq);
}
TokenList derive_byte_hash(ExpansionContext& cx, const TokenList& input) {
  return run_entry(cx, input, expand_byte_hash);
}

}  // namespace flatcast_derive
