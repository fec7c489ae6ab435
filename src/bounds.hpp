// The bounds of the emitted impls: one bound per type parameter by default,
// or, for a rule set with an explicit-bounds attribute, the attribute's
// predicates and one bound per field ("perfect derive").
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/error.hpp"
#include "syntax/function_ref.hpp"
#include "syntax/parser.hpp"
#include "traits.hpp"

namespace flatcast_derive {

/// One bound `T : ⟨trait⟩` per type parameter, in declaration order, after
/// the item's own where predicates. Lifetime and const parameters get none;
/// a parameter that is already bounded gets the bound again.
void add_trait_marker(GenericParams& generics, const PathExpr& trait_path);

/// The shape checks of the helper-attribute scan, without its result type:
/// walks every `#[name(key = "...")]` attribute in source order and hands
/// each string literal to `parse`. The first malformed attribute ends the
/// walk with the usage message "name attribute must be
/// `name(key = "example")`" at the attribute's path, at the tokens inside its
/// group (the call site when there are none) or at the key; an error of
/// `parse` becomes "label: " and its message, at the string literal.
Status scan_helper_attributes(const std::vector<ItemAttribute>& attributes,
                              std::string_view name, std::string_view key,
                              std::string_view example,
                              std::string_view error_label,
                              FunctionRef<Status(const StringLiteral&)> parse);

/// Reads every `#[name(key = "...")]` attribute of the item, in source
/// order, parsing each string with `parse`: one entry per attribute. An
/// empty result means no such attribute; an entry may itself be empty. The
/// messages are those of scan_helper_attributes.
template <class T>
Result<std::vector<T>> find_and_parse_helper_attributes(
    ExpansionContext& cx, const std::vector<ItemAttribute>& attributes,
    std::string_view name, std::string_view key,
    Result<T> (*parse)(ExpansionContext&, const StringLiteral&),
    std::string_view example, std::string_view error_label) {
  std::vector<T> entries;
  FCD_TRY(scan_helper_attributes(attributes, name, key, example, error_label,
                                 [&](const StringLiteral& literal) -> Status {
                                   FCD_ASSIGN_OR_RETURN(T entry,
                                                        parse(cx, literal));
                                   entries.push_back(std::move(entry));
                                   return ok_status();
                                 }));
  return entries;
}

/// Perfect derive: the attributes' predicates in order, then one bound
/// `⟨field_type⟩ : ⟨trait⟩` per field. `fields` is what the rule set's
/// perfect_derive_fields gave; without it a struct uses all its fields and
/// an enum or union is an error at the trait path.
Status add_perfect_derive_bounds(
    DeriveItem& item, const PathExpr& trait_path,
    std::vector<std::vector<BoundPredicate>> attribute_predicates,
    std::optional<FieldList> fields);

/// The bounds step of the marker-derive flow for rule set R: the custom
/// bounds when R names an explicit-bounds attribute and the item carries at
/// least one, else one bound per type parameter.
template <Derivable R>
Status add_bounds(ExpansionContext& cx, DeriveItem& item,
                  const PathExpr& trait_path) {
  if (std::optional<ExplicitBoundsAttribute> bounds =
          R::explicit_bounds_attribute()) {
    FCD_ASSIGN_OR_RETURN(
        std::vector<std::vector<BoundPredicate>> attribute_predicates,
        find_and_parse_helper_attributes<std::vector<BoundPredicate>>(
            cx, item.attributes, bounds->attribute, bounds->key,
            parse_literal_as_predicates, "Type: Trait",
            "invalid where predicate"));
    if (!attribute_predicates.empty()) {
      return add_perfect_derive_bounds(item, trait_path,
                                       std::move(attribute_predicates),
                                       R::perfect_derive_fields(item.body));
    }
  }
  add_trait_marker(item.generics, trait_path);
  return ok_status();
}

}  // namespace flatcast_derive
