// The rule sets of Pod, AnyBitPattern and NoUninit: the three traits that
// make a type castable to or from bytes.
//
// The derives decide what they can from the item's declared layout and
// leave the rest to the compiler through the assertion items: every field
// type has the trait, and (for Pod and NoUninit) no byte is padding.
#include <utility>

#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kPodRepr =
    "Pod requires the type to be #[repr(C)] or #[repr(transparent)]";
constexpr std::string_view kPodGenerics =
    "Pod cannot be derived for non-transparent/non-packed types containing "
    "generic parameters because the padding requirements can't be verified "
    "for generic structs";
constexpr std::string_view kPodEnum = "Deriving Pod is not supported for enums";
constexpr std::string_view kPodUnion =
    "Deriving Pod is not supported for unions";

constexpr std::string_view kAnyBitPatternEnum =
    "Deriving AnyBitPattern is not supported for enums";

constexpr std::string_view kNoUninitStructRepr =
    "NoUninit requires the struct to be #[repr(C)] or #[repr(transparent)]";
constexpr std::string_view kNoUninitEnumWithFieldsRepr =
    "NoUninit requires an explicit repr annotation because `repr(Rust)` "
    "doesn't have a specified type layout";
constexpr std::string_view kNoUninitFieldlessEnumRepr =
    "NoUninit requires the enum to be #[repr(C)] or #[repr(Int)]";
constexpr std::string_view kNoUninitUnionCheck =
    "NoUninit can only be derived on enums and structs";
constexpr std::string_view kNoUninitGenerics =
    "NoUninit cannot be derived for non-transparent/non-packed types "
    "containing generic parameters because the padding requirements can't be "
    "verified for generic structs";
constexpr std::string_view kNoUninitUnion =
    "NoUninit cannot be derived for unions";

bool is_c_or_transparent(const Representation& repr) {
  return repr.kind.tag == ReprKind::C || repr.kind.tag == ReprKind::Transparent;
}

/// A transparent type has the layout of its one non-zero-sized field, and a
/// type packed to 1 has no room for padding; only then can padding be ruled
/// out without knowing the field types, which is why only such types may be
/// generic. Packing to any other value still leaves room for padding.
bool is_padding_exempt(const Representation& repr) {
  return repr.kind.tag == ReprKind::Transparent ||
         (repr.packed && *repr.packed == 1);
}

/// Rejects a generic item whose padding cannot be checked: the padding
/// assertion names the item without generic arguments. The error spans the
/// first generic parameter; lifetime and const parameters count too.
Status check_generics_allow_padding_check(const DeriveItem& item,
                                          const Representation& repr,
                                          std::string_view message) {
  if (is_padding_exempt(repr) || item.generics.params.empty()) {
    return ok_status();
  }
  return error_at_node(item.generics.params.front().param, message);
}

/// The assertions of a Pod or NoUninit struct: the padding assertion unless
/// the layout rules padding out, then the per-field checks.
Status struct_asserts(ExpansionContext& cx, const DeriveItem& item,
                      const Representation& repr, std::string_view trait_name,
                      const PathExpr& trait_path, TokenList& out) {
  if (!is_padding_exempt(repr)) {
    FCD_TRY(append_assert_no_padding(cx, out, item, nullptr, trait_name));
  }
  return append_fields_are_trait(out, item, nullptr, trait_path);
}

/// NoUninit for an enum with fields, as one anonymous constant. A variant
/// is its tag followed by its fields, so each variant's size must equal the
/// companion enum's size plus its fields' sizes, and each field must be
/// NoUninit.
///
/// A transparent enum has the layout of its single non-zero-sized field and
/// no tag at all, so there is neither a companion enum nor a padding
/// assertion: the per-field checks of its variants are the whole proof.
Status enum_with_fields_asserts(ExpansionContext& cx, const DeriveItem& item,
                                const Representation& repr,
                                const PathExpr& trait_path, TokenList& out) {
  const bool has_tag = repr.kind.tag != ReprKind::Transparent;
  TokenList contents;
  if (has_tag) {
    FCD_ASSIGN_OR_RETURN(contents, generate_enum_discriminant(cx, item));
  }
  for (const EnumVariant& variant : item.body.variants) {
    if (has_tag) {
      FCD_TRY(
          append_assert_no_padding(cx, contents, item, &variant, "NoUninit"));
    }
    FCD_TRY(append_fields_are_trait(contents, item, &variant, trait_path));
  }
  quote<"const _: () = { $contents };">(out, {{"contents", contents}});
  return ok_status();
}

}  // namespace

// ---------------------------------------------------------------------------
// Pod

Status Pod::check_attributes(const ItemBody&,
                             const std::vector<ItemAttribute>& attributes) {
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(attributes));
  // The body is left to `asserts`: an enum or union with a fitting layout is
  // rejected there, after the generic-parameter rule.
  if (!is_c_or_transparent(repr)) {
    return error_at_span(call_site_span(), kPodRepr);
  }
  return ok_status();
}

Status Pod::asserts(ExpansionContext& cx, const DeriveItem& item,
                    const TokenList&, const PathExpr& trait_path,
                    TokenList& out) {
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(item.attributes));
  FCD_TRY(check_generics_allow_padding_check(item, repr, kPodGenerics));
  switch (item.body.kind) {
    case ItemBody::Kind::Enum:
      return error_at_span(call_site_span(), kPodEnum);
    case ItemBody::Kind::Union:
      return error_at_span(call_site_span(), kPodUnion);
    case ItemBody::Kind::Struct:
      break;
  }
  return struct_asserts(cx, item, repr, "Pod", trait_path, out);
}

// ---------------------------------------------------------------------------
// AnyBitPattern

Status AnyBitPattern::asserts(ExpansionContext&, const DeriveItem& item,
                              const TokenList&, const PathExpr& trait_path,
                              TokenList& out) {
  // Padding may hold any bits, so neither the layout nor the generic
  // parameters matter. A union's bytes are not checked field by field: the
  // language sets no validity rule for a union's value as a whole.
  switch (item.body.kind) {
    case ItemBody::Kind::Enum:
      return error_at_span(call_site_span(), kAnyBitPatternEnum);
    case ItemBody::Kind::Union:
      return ok_status();
    case ItemBody::Kind::Struct:
      break;
  }
  return append_fields_are_trait(out, item, nullptr, trait_path);
}

std::optional<TokenList> AnyBitPattern::implied_trait(
    const TokenList& crate_path) {
  TokenList implied = crate_path;
  append_punctuation(implied, "::");
  append_identifier(implied, "Zeroable");
  return implied;
}

// ---------------------------------------------------------------------------
// NoUninit

Status NoUninit::check_attributes(
    const ItemBody& body, const std::vector<ItemAttribute>& attributes) {
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(attributes));
  switch (body.kind) {
    case ItemBody::Kind::Struct:
      // A packed struct is accepted whatever its kind: whether it has
      // padding is for the padding assertion to prove, and the order of its
      // fields does not matter to this trait.
      if (is_c_or_transparent(repr) || repr.packed) return ok_status();
      return error_at_span(call_site_span(), kNoUninitStructRepr);
    case ItemBody::Kind::Enum:
      if (enum_has_fields(body)) {
        if (repr.kind.tag != ReprKind::Rust) return ok_status();
        return error_at_span(call_site_span(), kNoUninitEnumWithFieldsRepr);
      }
      // A fieldless enum is its tag alone; `repr(C, u8)` is refused here
      // although an enum with fields accepts it.
      if (repr.kind.tag == ReprKind::C || repr.kind.tag == ReprKind::Int) {
        return ok_status();
      }
      return error_at_span(call_site_span(), kNoUninitFieldlessEnumRepr);
    case ItemBody::Kind::Union:
      return error_at_span(call_site_span(), kNoUninitUnionCheck);
  }
  unreachable();
}

Status NoUninit::asserts(ExpansionContext& cx, const DeriveItem& item,
                         const TokenList&, const PathExpr& trait_path,
                         TokenList& out) {
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(item.attributes));
  FCD_TRY(check_generics_allow_padding_check(item, repr, kNoUninitGenerics));
  switch (item.body.kind) {
    case ItemBody::Kind::Struct:
      return struct_asserts(cx, item, repr, "NoUninit", trait_path, out);
    case ItemBody::Kind::Enum:
      // A fieldless enum with an integer or C layout is its tag: every bit
      // of it is initialised.
      if (!enum_has_fields(item.body)) return ok_status();
      return enum_with_fields_asserts(cx, item, repr, trait_path, out);
    case ItemBody::Kind::Union:
      return error_at_span(call_site_span(), kNoUninitUnion);
  }
  unreachable();
}

}  // namespace flatcast_derive
