// The rule set of Zeroable: the `repr` rule for enums, the fields that perfect
// derive bounds, and the per-field checks. An enum's zero value is its
// variant whose discriminant is 0, so that variant's fields are the ones
// that must be zeroable.
#include "traits.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kEnumNeedsRepr =
    "Zeroable requires the enum to be an explicit #[repr(Int)] and/or "
    "#[repr(C)]";
constexpr std::string_view kNoZeroVariant = "No variant's discriminant is 0";

}  // namespace

std::optional<FieldList> Zeroable::perfect_derive_fields(const ItemBody& body) {
  switch (body.kind) {
    case ItemBody::Kind::Struct:
      return body.fields;
    case ItemBody::Kind::Enum: {
      // A discriminant that cannot be evaluated counts as no zero variant
      // here; the bounds step then reports that perfect derive cannot serve
      // this enum.
      Result<const EnumVariant*> zero = get_zero_variant(body.variants);
      if (!zero.ok() || *zero == nullptr) return std::nullopt;
      return (*zero)->fields;
    }
    case ItemBody::Kind::Union:
      return std::nullopt;
  }
  return std::nullopt;
}

Status Zeroable::check_attributes(
    const ItemBody& body, const std::vector<ItemAttribute>& attributes) {
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(attributes));
  if (body.kind != ItemBody::Kind::Enum) return ok_status();
  switch (repr.kind.tag) {
    case ReprKind::C:
    case ReprKind::Int:
    case ReprKind::CWithDiscriminant:
      return ok_status();
    case ReprKind::Rust:
    case ReprKind::Transparent:
      break;
  }
  return error_at_span(call_site_span(), kEnumNeedsRepr);
}

Status Zeroable::asserts(ExpansionContext&, const DeriveItem& item,
                         const TokenList&, const PathExpr& trait_path,
                         TokenList& out) {
  switch (item.body.kind) {
    case ItemBody::Kind::Struct:
      return append_fields_are_trait(out, item, nullptr, trait_path);
    case ItemBody::Kind::Enum: {
      FCD_ASSIGN_OR_RETURN(const EnumVariant* zero,
                           get_zero_variant(item.body.variants));
      if (zero == nullptr)
        return error_at_span(call_site_span(), kNoZeroVariant);
      return append_fields_are_trait(out, item, zero, trait_path);
    }
    case ItemBody::Kind::Union:
      // A union's fields get no check: which field is read is the user's
      // unsafe choice.
      return ok_status();
  }
  unreachable();
}

}  // namespace flatcast_derive
