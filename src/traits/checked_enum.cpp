// CheckedBitPattern for enums with fields, in the three layouts such an enum
// can have:
//
//   transparent  one tuple struct of the single variant's fields, whose own
//                CheckedBitPattern impl the enum takes over;
//   C            a struct of the tag and a union of per-variant types;
//   integer      a union of the tag and per-variant types, each per-variant
//                struct beginning with the tag.
//
// The per-variant structs derive CheckedBitPattern themselves, so the
// compiler runs the struct derive on each of them; the C and integer layouts
// name the bit-pattern types those nested derives produce
// (`⟨Item⟩Variant⟨Variant⟩Bits`).
#include <string>

#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"
#include "traits/checked.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kTransparentVariants =
    "enums with more than one variant cannot be transparent";

/// The names and literals generated for one variant.
struct VariantNames {
  const EnumVariant* variant;
  Token variant_struct;  // ⟨Item⟩Variant⟨Variant⟩, at the variant's span
  Token variant_bits;    // the nested derive's bit-pattern type of it
  TokenList tag_value;   // the discriminant, at the variant's span
};

/// The types of a variant's fields, in order and comma-separated, with
/// no comma after the last; names, attributes and visibilities are dropped.
/// They stand in a generated struct, where `Self` would name that struct: a
/// `Self` becomes the enum's identifier (the enum has no generic parameters
/// here).
TokenList variant_field_types(const DeriveItem& item,
                              const EnumVariant& variant) {
  const TokenList no_type_args;
  TokenList types;
  for (const FieldDef& field : variant.fields.fields) {
    if (!types.empty()) append_punctuation(types, ",");
    append_outside_impl(types, field.type.tokens, item.ident, no_type_args);
  }
  return types;
}

/// Names every variant and evaluates its discriminant, in declaration order;
/// the first discriminant that does not evaluate is the error.
Result<std::vector<VariantNames>> name_variants(
    ExpansionContext& cx, const DeriveItem& item,
    const std::vector<EnumVariant>& variants, SourceSpan item_span) {
  std::vector<VariantNames> names;
  names.reserve(variants.size());
  const std::string prefix =
      std::string(identifier_base_text(item.ident)) + "Variant";
  VariantDiscriminantIterator iterator(variants);
  while (auto step = iterator.next()) {
    if (!*step) return std::move(*step).error();
    const EnumVariant& variant = *(*step)->variant;
    const SourceSpan variant_span = span_of_tokens(cx, variant);
    const std::string struct_text =
        prefix + std::string(identifier_base_text(variant.ident));
    names.push_back(VariantNames{
        .variant = &variant,
        .variant_struct = make_identifier(cx, struct_text, variant_span),
        .variant_bits = make_identifier(cx, struct_text + "Bits", item_span),
        .tag_value = make_integer_literal(cx, decimal_text((*step)->value),
                                          variant_span),
    });
  }
  return names;
}

/// The item's representation with its kind made `C`; `packed` and `align`
/// stay, an integer type of the kind is dropped.
TokenList repr_c_attribute(ExpansionContext& cx, Representation repr) {
  repr.kind = ReprKind{ReprKind::C};
  TokenList out;
  append_representation(cx, out, repr);
  return out;
}

/// `⟨variant⟩: ⟨variant_bits⟩,` for each variant.
TokenList union_fields(const std::vector<VariantNames>& names) {
  TokenList fields;
  for (const VariantNames& named : names) {
    quote<"$variant: $variant_bits,">(fields,
                                      {{"variant", named.variant->ident},
                                       {"variant_bits", named.variant_bits}});
  }
  return fields;
}

/// One match arm per variant, written by `Arm`: the variant's tag value and
/// the test of its payload, which the two layouts read from different places.
template <template_detail::TemplateText Arm>
TokenList validity_arms(const std::vector<VariantNames>& names,
                        const TokenList& crate_path) {
  TokenList arms;
  for (const VariantNames& named : names) {
    quote<Arm>(arms, {{"tag_value", named.tag_value},
                      {"variant", named.variant->ident},
                      {"variant_struct", named.variant_struct},
                      {"crate", crate_path}});
  }
  return arms;
}

TokenList generate_transparent(ExpansionContext& cx, const DeriveItem& item,
                               const TokenList& crate_path,
                               SourceSpan item_span, TokenList& before) {
  const std::vector<EnumVariant>& variants = item.body.variants;
  const Token bits = generated_ident(cx, item.ident, "Bits", item_span);
  const TokenList field_types = variant_field_types(item, variants.front());
  TokenList crate_attributes;
  append_crate_path_attributes(crate_attributes, item);

  append_bit_pattern_doc(cx, before);
  quote<
      "#[derive(::core::clone::Clone, ::core::marker::Copy, "
      "$crate::CheckedBitPattern)] "
      "$crate_attributes "
      "#[repr(C)] "
      "$vis struct $bits($field_types);">(
      before, {{"crate", crate_path},
               {"crate_attributes", crate_attributes},
               {"vis", item.visibility},
               {"bits", bits},
               {"field_types", field_types}});

  TokenList impl_body;
  quote<
      "type Bits = <$bits as $crate::CheckedBitPattern>::Bits; "
      "#[inline] #[allow(clippy::double_comparisons)] "
      "fn is_valid_bit_pattern(bits: &Self::Bits) -> bool { "
      "<$bits as $crate::CheckedBitPattern>::is_valid_bit_pattern(bits) }">(
      impl_body, {{"crate", crate_path}, {"bits", bits}});
  return impl_body;
}

Result<TokenList> generate_c_layout(ExpansionContext& cx,
                                    const DeriveItem& item,
                                    const TokenList& crate_path,
                                    const Representation& repr,
                                    SourceSpan item_span, TokenList& before) {
  const std::vector<EnumVariant>& variants = item.body.variants;
  FCD_ASSIGN_OR_RETURN(EnumDiscriminant discriminant,
                       get_enum_discriminant(cx, item, crate_path));
  const TokenList repr_c = repr_c_attribute(cx, repr);
  const Token bits = generated_ident(cx, item.ident, "Bits", item_span);
  const Token variants_ident =
      generated_ident(cx, item.ident, "Variants", item_span);

  FCD_ASSIGN_OR_RETURN(std::vector<VariantNames> names,
                       name_variants(cx, item, variants, item_span));
  TokenList crate_attributes;
  append_crate_path_attributes(crate_attributes, item);
  const TokenList arms = validity_arms<
      "$tag_value => { "
      "let payload = unsafe { &bits.payload.$variant }; "
      "<$variant_struct as $crate::CheckedBitPattern>::"
      "is_valid_bit_pattern(payload) }">(names, crate_path);

  before.append(std::move(discriminant.extra_items));

  append_bit_pattern_doc(cx, before);
  quote<
      "#[derive(::core::clone::Clone, ::core::marker::Copy, "
      "$crate::AnyBitPattern)] "
      "$crate_attributes "
      "$repr_c "
      "$vis struct $bits { tag: $tag, payload: $variants, }">(
      before, {{"crate", crate_path},
               {"crate_attributes", crate_attributes},
               {"repr_c", repr_c},
               {"vis", item.visibility},
               {"bits", bits},
               {"tag", discriminant.tag_type},
               {"variants", variants_ident}});
  append_debug_block(before, bits, [](TokenList& out) {
    append_field_call<"\"tag\"", "&self.tag">(out);
    append_field_call<"\"payload\"", "&self.payload">(out);
    quote<"::core::fmt::DebugStruct::finish(&mut debug_struct)">(out);
  });

  quote<
      "#[derive(::core::clone::Clone, ::core::marker::Copy, "
      "$crate::AnyBitPattern)] "
      "$crate_attributes "
      "#[repr(C)] "
      "#[allow(non_snake_case)] "
      "#[allow(missing_docs)] "
      "$vis union $variants { $union_fields }">(
      before, {{"crate", crate_path},
               {"crate_attributes", crate_attributes},
               {"vis", item.visibility},
               {"variants", variants_ident},
               {"union_fields", union_fields(names)}});
  TokenList variants_debug;
  quote<"::core::fmt::DebugStruct::finish_non_exhaustive(&mut debug_struct)">(
      variants_debug);
  append_debug_block(before, variants_ident, variants_debug);

  for (const VariantNames& named : names) {
    quote<
        "#[derive(::core::clone::Clone, ::core::marker::Copy, "
        "$crate::CheckedBitPattern)] "
        "$crate_attributes "
        "#[repr(C)] "
        "#[allow(missing_docs)] "
        "$vis struct $variant_struct($field_types);">(
        before, {{"crate", crate_path},
                 {"crate_attributes", crate_attributes},
                 {"vis", item.visibility},
                 {"variant_struct", named.variant_struct},
                 {"field_types", variant_field_types(item, *named.variant)}});
  }

  TokenList impl_body;
  quote<
      "type Bits = $bits; "
      "#[inline] #[allow(clippy::double_comparisons)] "
      "fn is_valid_bit_pattern(bits: &Self::Bits) -> bool { "
      "match bits.tag { $arms _ => false, } }">(
      impl_body, {{"bits", bits}, {"arms", arms}});
  return impl_body;
}

Result<TokenList> generate_integer_layout(
    ExpansionContext& cx, const DeriveItem& item, const TokenList& crate_path,
    const Representation& repr, SourceSpan item_span, TokenList& before) {
  const std::vector<EnumVariant>& variants = item.body.variants;
  const TokenList repr_c = repr_c_attribute(cx, repr);
  TokenList int_type;
  append_integer_repr(int_type, repr.kind.integer);
  const Token bits = generated_ident(cx, item.ident, "Bits", item_span);

  FCD_ASSIGN_OR_RETURN(std::vector<VariantNames> names,
                       name_variants(cx, item, variants, item_span));
  TokenList crate_attributes;
  append_crate_path_attributes(crate_attributes, item);
  const TokenList arms = validity_arms<
      "$tag_value => { "
      "let payload = unsafe { &bits.$variant }; "
      "<$variant_struct as $crate::CheckedBitPattern>::"
      "is_valid_bit_pattern(payload) }">(names, crate_path);

  append_bit_pattern_doc(cx, before);
  quote<
      "#[derive(::core::clone::Clone, ::core::marker::Copy, "
      "$crate::AnyBitPattern)] "
      "$crate_attributes "
      "$repr_c "
      "#[allow(non_snake_case)] "
      "$vis union $bits { __tag: $int, $union_fields }">(
      before, {{"crate", crate_path},
               {"crate_attributes", crate_attributes},
               {"repr_c", repr_c},
               {"vis", item.visibility},
               {"bits", bits},
               {"int", int_type},
               {"union_fields", union_fields(names)}});
  append_debug_block(before, bits, [](TokenList& out) {
    append_field_call<"\"tag\"", "unsafe { &self.__tag }">(out);
    quote<"::core::fmt::DebugStruct::finish_non_exhaustive(&mut debug_struct)">(
        out);
  });

  // Each per-variant struct begins with the tag; the comma after it is
  // always written, so a variant without fields gives `(⟨int⟩,)`.
  for (const VariantNames& named : names) {
    quote<
        "#[derive(::core::clone::Clone, ::core::marker::Copy, "
        "$crate::CheckedBitPattern)] "
        "$crate_attributes "
        "#[repr(C)] "
        "#[allow(missing_docs)] "
        "$vis struct $variant_struct($int, $field_types);">(
        before, {{"crate", crate_path},
                 {"crate_attributes", crate_attributes},
                 {"vis", item.visibility},
                 {"variant_struct", named.variant_struct},
                 {"int", int_type},
                 {"field_types", variant_field_types(item, *named.variant)}});
  }

  TokenList impl_body;
  quote<
      "type Bits = $bits; "
      "#[inline] #[allow(clippy::double_comparisons)] "
      "fn is_valid_bit_pattern(bits: &Self::Bits) -> bool { "
      "match unsafe { bits.__tag } { $arms _ => false, } }">(
      impl_body, {{"bits", bits}, {"arms", arms}});
  return impl_body;
}

}  // namespace

Result<TokenList> generate_checked_bit_pattern_enum_with_fields(
    ExpansionContext& cx, const DeriveItem& item, const TokenList& crate_path,
    TokenList& before_impl) {
  const std::vector<EnumVariant>& variants = item.body.variants;
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(item.attributes));
  const SourceSpan item_span = span_of_tokens(cx, item);
  switch (repr.kind.tag) {
    case ReprKind::Rust:
      break;
    case ReprKind::Transparent:
      if (variants.size() != 1) {
        return error_at_span(call_site_span(), kTransparentVariants);
      }
      return generate_transparent(cx, item, crate_path, item_span, before_impl);
    case ReprKind::C:
    case ReprKind::CWithDiscriminant:
      return generate_c_layout(cx, item, crate_path, repr, item_span,
                               before_impl);
    case ReprKind::Int:
      return generate_integer_layout(cx, item, crate_path, repr, item_span,
                                     before_impl);
  }
  unreachable();
}

}  // namespace flatcast_derive
