// The rule set of CheckedBitPattern: which items it accepts, the per-field
// checks of a struct, and the validity tests of structs and fieldless enums.
// Enums with fields are in checked_enum.cpp; the template pieces that both
// share (the doc attribute, the Debug block, the field call) are here.
#include "traits/checked.hpp"

#include <string>
#include <utility>
#include <vector>

#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kStructRepr =
    "CheckedBitPattern derive requires the struct to be #[repr(C)] or "
    "#[repr(transparent)]";
constexpr std::string_view kEnumWithFieldsRepr =
    "CheckedBitPattern requires an explicit repr annotation because "
    "`repr(Rust)` doesn't have a specified type layout";
constexpr std::string_view kFieldlessEnumRepr =
    "CheckedBitPattern requires the enum to be #[repr(C)] or #[repr(Int)]";
constexpr std::string_view kUnion =
    "CheckedBitPattern can only be derived on enums and structs";
constexpr std::string_view kGenerics =
    "CheckedBitPattern cannot be derived for structs containing generic "
    "parameters";
constexpr std::string_view kInternal =
    "Internal error in CheckedBitPattern derive";

constexpr std::string_view kBitPatternDoc =
    " `flatcast`-generated type for internal purposes only.";

/// The name of a struct's field in its bit-pattern type: a named field keeps
/// its own identifier; a positional one becomes `field` and its index, at
/// the span of the struct's identifier.
Token bit_pattern_field_name(ExpansionContext& cx, const FieldDef& field,
                             size_t index, const Token& item_ident) {
  if (field.name) return *field.name;
  return make_identifier(cx, "field" + std::to_string(index), item_ident.span);
}

}  // namespace

// ---------------------------------------------------------------------------
// Template pieces shared with the enum generators

void append_bit_pattern_doc(ExpansionContext& cx, TokenList& out) {
  TokenList doc;
  append_string_literal(cx, doc, kBitPatternDoc);
  quote<"#[doc = $doc]">(out, {{"doc", doc}});
}

void append_crate_path_attributes(TokenList& out, const DeriveItem& item) {
  for (const ItemAttribute& attribute : item.attributes) {
    if (!path_is_identifier(attribute.path, kCrateAttributeName)) continue;
    // Only an attribute with a `crate` key changes the path; the crate path
    // has already read every one of them without an error.
    bool names_path = false;
    const Status read =
        parse_nested_items(attribute, [&](NestedItem& nested) -> Status {
          if (!path_is_identifier(nested.path, kCrateAttributeKey)) {
            return ok_status();
          }
          names_path = true;
          FCD_TRY(nested_item_value(nested));
          return ok_status();
        });
    if (names_path || !read.ok()) append_syntax(out, attribute);
  }
}

void append_debug_block(TokenList& out, const Token& type_name,
                        const TokenList& body) {
  append_debug_block(out, type_name, [&](TokenList& o) { o.append(body); });
}

void append_debug_block(TokenList& out, const Token& type_name,
                        FunctionRef<void(TokenList&)> write_body) {
  quote<
      "#[allow(unexpected_cfgs)] const _: () = { "
      "#[cfg(not(target_arch = \"spirv\"))] "
      "impl ::core::fmt::Debug for $type { "
      "fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) "
      "-> ::core::fmt::Result { "
      "let mut debug_struct = ::core::fmt::Formatter::debug_struct(f, "
      "::core::stringify!($type)); "
      "$body } } };">(out, {{"type", type_name}, {"body", write_body}});
}

// ---------------------------------------------------------------------------
// The rule set

Status CheckedBitPattern::check_attributes(
    const ItemBody& body, const std::vector<ItemAttribute>& attributes) {
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(attributes));
  const ReprKind::Tag kind = repr.kind.tag;
  switch (body.kind) {
    case ItemBody::Kind::Struct:
      if (kind == ReprKind::C || kind == ReprKind::Transparent) {
        return ok_status();
      }
      return error_at_span(call_site_span(), kStructRepr);
    case ItemBody::Kind::Enum:
      if (enum_has_fields(body)) {
        if (kind != ReprKind::Rust) return ok_status();
        return error_at_span(call_site_span(), kEnumWithFieldsRepr);
      }
      if (kind == ReprKind::C || kind == ReprKind::Int) return ok_status();
      return error_at_span(call_site_span(), kFieldlessEnumRepr);
    case ItemBody::Kind::Union:
      break;
  }
  return error_at_span(call_site_span(), kUnion);
}

Status CheckedBitPattern::asserts(ExpansionContext&, const DeriveItem& item,
                                  const TokenList&, const PathExpr& trait_path,
                                  TokenList& out) {
  // Lifetime and const parameters count too: the generated bit-pattern types
  // have no generic parameters to carry them.
  if (!item.generics.params.empty()) {
    return error_at_span(call_site_span(), kGenerics);
  }
  switch (item.body.kind) {
    case ItemBody::Kind::Struct: {
      return append_fields_are_trait(out, item, nullptr, trait_path);
    }
    case ItemBody::Kind::Enum:
      return ok_status();
    case ItemBody::Kind::Union:
      break;
  }
  return error_at_span(call_site_span(), kInternal);
}

Result<TokenList> CheckedBitPattern::trait_impl(ExpansionContext& cx,
                                                const DeriveItem& item,
                                                const TokenList& crate_path,
                                                TokenList& before_impl) {
  switch (item.body.kind) {
    case ItemBody::Kind::Struct:
      return generate_checked_bit_pattern_struct(cx, item, crate_path,
                                                 before_impl);
    case ItemBody::Kind::Enum:
      return enum_has_fields(item.body)
                 ? generate_checked_bit_pattern_enum_with_fields(
                       cx, item, crate_path, before_impl)
                 : generate_checked_bit_pattern_enum_without_fields(
                       cx, item, crate_path, before_impl);
    case ItemBody::Kind::Union:
      break;
  }
  return error_at_span(call_site_span(), kInternal);
}

// ---------------------------------------------------------------------------
// Structs

Result<TokenList> generate_checked_bit_pattern_struct(
    ExpansionContext& cx, const DeriveItem& item, const TokenList& crate_path,
    TokenList& before_impl) {
  const Token bits = generated_ident(cx, item.ident, "Bits", item.ident.span);
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(item.attributes));

  // The bit-pattern type's fields, the Debug body and the validity checks
  // each walk the fields, writing in place. A field is read through a copy
  // (`&{ … }`) so that a packed struct never takes a reference to an
  // unaligned field.
  const std::vector<FieldDef>& defs = item.body.fields.fields;
  std::vector<Token> names;
  names.reserve(defs.size());
  for (size_t index = 0; index < defs.size(); ++index) {
    names.push_back(bit_pattern_field_name(cx, defs[index], index, item.ident));
  }

  // The bit-pattern type is a type of its own, in which `Self` would name
  // it rather than the item; the item has no generic parameters here.
  const TokenList no_type_args;
  append_bit_pattern_doc(cx, before_impl);
  append_representation(cx, before_impl, repr);
  quote<
      "#[derive(::core::clone::Clone, ::core::marker::Copy, "
      "$crate::AnyBitPattern)] "
      "$crate_attributes "
      "#[allow(missing_docs)] "
      "pub struct $bits { $fields }">(
      before_impl,
      {{"crate", crate_path},
       {"crate_attributes",
        [&](TokenList& out) { append_crate_path_attributes(out, item); }},
       {"bits", bits},
       {"fields", [&](TokenList& out) {
          for (size_t index = 0; index < defs.size(); ++index) {
            quote<"$name: <$field_type as $crate::CheckedBitPattern>::Bits,">(
                out, {{"name", names[index]},
                      {"field_type",
                       [&](TokenList& type) {
                         append_outside_impl(type, defs[index].type.tokens,
                                             item.ident, no_type_args);
                       }},
                      {"crate", crate_path}});
          }
        }}});
  append_debug_block(before_impl, bits, [&](TokenList& out) {
    for (const Token& name : names) {
      append_field_call<"::core::stringify!($name)", "&{ self.$name }">(
          out, {{"name", name}});
    }
    quote<"::core::fmt::DebugStruct::finish(&mut debug_struct)">(out);
  });

  // The checks form one `&&` chain ending in `true`, kept shallow for a
  // struct of many fields.
  auto write_field_checks = [&](TokenList& out) {
    append_operator_chain(out, defs.size(), "&&",
                          [&](TokenList& check, size_t index) {
                            quote<
                                "<$field_type as $crate::CheckedBitPattern>::"
                                "is_valid_bit_pattern(&{ bits.$name })">(
                                check, {{"name", names[index]},
                                        {"field_type", defs[index].type},
                                        {"crate", crate_path}});
                          });
    if (!defs.empty()) append_punctuation(out, "&&");
  };
  TokenList impl_body;
  quote<
      "type Bits = $bits; "
      "#[inline] #[allow(clippy::double_comparisons, unused)] "
      "fn is_valid_bit_pattern(bits: &$bits) -> bool "
      "{ $field_checks true }">(
      impl_body, {{"bits", bits}, {"field_checks", write_field_checks}});
  return impl_body;
}

// ---------------------------------------------------------------------------
// Fieldless enums

Result<TokenList> generate_checked_bit_pattern_enum_without_fields(
    ExpansionContext& cx, const DeriveItem& item, const TokenList& crate_path,
    TokenList& before_impl) {
  const SourceSpan item_span = span_of_tokens(cx, item);
  const std::vector<EnumVariant>& variants = item.body.variants;

  FCD_ASSIGN_OR_RETURN(DiscriminantRange range,
                       get_discriminant_range(variants));

  TokenList test;
  if (range.count == 0) {
    quote<"false">(test);
  } else if (range.is_contiguous()) {
    // The values fill the range from min to max (for distinct values; a
    // repeated value is counted like any other, and the compiler rejects
    // such an enum in any case).
    const TokenList min_literal =
        make_integer_literal(cx, decimal_text(range.min), item_span);
    const TokenList max_literal =
        make_integer_literal(cx, decimal_text(range.max), item_span);
    quote<"*bits >= $min && *bits <= $max">(
        test, {{"min", min_literal}, {"max", max_literal}});
  } else {
    TokenList alternatives;
    VariantDiscriminantIterator iterator(variants);
    while (auto step = iterator.next()) {
      if (!*step) return std::move(*step).error();
      if (!alternatives.empty()) append_punctuation(alternatives, "|");
      alternatives.append(
          make_integer_literal(cx, decimal_text((*step)->value), item_span));
    }
    quote<"::core::matches!(*bits, $alternatives)">(
        test, {{"alternatives", alternatives}});
  }

  FCD_ASSIGN_OR_RETURN(EnumDiscriminant discriminant,
                       get_enum_discriminant(cx, item, crate_path));
  before_impl.append(std::move(discriminant.extra_items));
  TokenList impl_body;
  quote<
      "type Bits = $int; "
      "#[inline] #[allow(clippy::double_comparisons)] "
      "fn is_valid_bit_pattern(bits: &Self::Bits) -> bool { $test }">(
      impl_body, {{"int", discriminant.tag_type}, {"test", test}});
  return impl_body;
}

}  // namespace flatcast_derive
