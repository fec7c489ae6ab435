// The rule set of TransparentWrapper and its wrapped-type attribute.
//
// The derive names the wrapped type in the trait path, so it is found first,
// from a `#[transparent(Type)]` attribute or from the struct's single field.
// The struct's other fields are left to the compiler: a transparent helper
// struct that puts one byte beside them accepts them only when each is
// zero-sized with alignment 1, and a never-called function requires each to
// be Zeroable.
#include <string>

#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kOnlyStructs =
    "deriving this trait is only supported for structs";
constexpr std::string_view kNoWrappedType =
    "when deriving TransparentWrapper for a struct with more than one field, "
    "you need to specify the transparent field using #[transparent(T)]";
constexpr std::string_view kNeedsTransparentRepr =
    "TransparentWrapper requires the struct to be #[repr(transparent)]";
constexpr std::string_view kSecondWrappedField =
    "TransparentWrapper must have one field of the wrapped type. The type "
    "given in `#[transparent(Type)]` must match tokenwise with the type in the "
    "struct definition, not just be the same type. You may be able to use a "
    "type alias to work around this limitation.";
constexpr std::string_view kNoWrappedField =
    "TransparentWrapper must have one field of the wrapped type";

bool is_wrapped_type_attribute(const ItemAttribute& attribute) {
  return attribute.args_kind == ItemAttribute::ArgsKind::Delimited &&
         path_is_identifier(attribute.path, kTransparentAttributeName);
}

/// The struct's wrapped type; the errors are those of `ident`, which meets
/// them first.
Result<TypeExpr> find_wrapped_type(const DeriveItem& item) {
  if (item.body.kind != ItemBody::Kind::Struct) {
    return error_at_span(call_site_span(), kOnlyStructs);
  }
  std::optional<TypeExpr> wrapped =
      get_wrapped_type(item.attributes, item.body.fields);
  if (!wrapped) return error_at_span(call_site_span(), kNoWrappedType);
  return std::move(*wrapped);
}

}  // namespace

std::optional<TypeExpr> get_wrapped_type_from_stream(const TokenList& tokens) {
  // A group that makes up the whole argument is looked through, however
  // deeply such groups nest. Narrowing a range of indices instead of copying
  // each group's contents keeps this linear in the argument's length.
  size_t first = 0;
  size_t last = tokens.size();
  while (first < last && tokens[first].is_group_open()) {
    if (tokens.next_tree(first) != last) return std::nullopt;
    ++first;
    --last;
  }
  Result<TypeExpr> type = parse_type_tokens(tokens.slice(first, last));
  if (!type) return std::nullopt;
  return std::move(type).value();
}

std::optional<TypeExpr> get_wrapped_type(
    const std::vector<ItemAttribute>& attributes, const FieldList& fields) {
  for (const ItemAttribute& attribute : attributes) {
    if (!is_wrapped_type_attribute(attribute)) continue;
    if (std::optional<TypeExpr> type =
            get_wrapped_type_from_stream(group_contents(attribute.args, 0))) {
      return type;
    }
  }
  if (fields.fields.size() == 1) return fields.fields.front().type;
  return std::nullopt;
}

Result<PathExpr> TransparentWrapper::ident(const DeriveItem& item,
                                           const TokenList& crate_path) {
  FCD_ASSIGN_OR_RETURN(TypeExpr wrapped, find_wrapped_type(item));
  TokenList tokens;
  quote<"$crate::TransparentWrapper<$wrapped>">(
      tokens, {{"crate", crate_path}, {"wrapped", wrapped}});
  return path_from_tokens(tokens);
}

Status TransparentWrapper::check_attributes(
    const ItemBody&, const std::vector<ItemAttribute>& attributes) {
  FCD_ASSIGN_OR_RETURN(Representation repr, get_repr(attributes));
  if (repr.kind.tag != ReprKind::Transparent) {
    return error_at_span(call_site_span(), kNeedsTransparentRepr);
  }
  return ok_status();
}

Status TransparentWrapper::asserts(ExpansionContext&, const DeriveItem& item,
                                   const TokenList& crate_path, const PathExpr&,
                                   TokenList& out) {
  // The helper items below are items of their own, in which `Self` does not
  // name the struct: where a field type or a bound names it, the struct's
  // own type stands in its place.
  const SplitGenerics split = split_generics_outside_impl(item);
  if (item.body.kind != ItemBody::Kind::Struct) {
    return error_at_span(call_site_span(), kOnlyStructs);
  }
  // `ident` has already reported a struct without a wrapped type.
  const std::optional<TypeExpr> wrapped =
      get_wrapped_type(item.attributes, item.body.fields);
  if (!wrapped) unreachable();
  // Fields match the wrapped type by their tokens alone: the types are not
  // resolved here, so `u8` and `::core::primitive::u8` differ. How operator
  // characters are joined plays no part: `Vec<Vec<u8>>` is also written
  // `Vec<Vec<u8> >`, and `&&T` is `& &T`.
  const auto write_type = [&](const FieldDef& field) {
    return [&](TokenList& out_type) {
      append_outside_impl(out_type, field.type.tokens, item.ident,
                          split.type_args);
    };
  };
  const FieldDef* wrapped_field = nullptr;
  TokenList other_types;  // comma-separated, for the helper struct's tuple
  TokenList zeroable_checks;
  for (const FieldDef& field : item.body.fields.fields) {
    if (!same_tokens_ignoring_spacing(field.type.tokens, wrapped->tokens)) {
      if (!other_types.empty()) append_punctuation(other_types, ",");
      write_type(field)(other_types);
      quote<"assert_zeroable::<$other>();">(zeroable_checks,
                                            {{"other", write_type(field)}});
    } else if (wrapped_field == nullptr) {
      wrapped_field = &field;
    } else {
      return error_at_span(call_site_span(), kSecondWrappedField);
    }
  }
  if (wrapped_field == nullptr) {
    return error_at_span(call_site_span(), kNoWrappedField);
  }

  // The helper struct pairs one byte with the wrapped field's type behind
  // PhantomData, so it names every parameter the wrapped field does while
  // staying one byte long: `repr(transparent)` then admits the other fields
  // only if each is zero-sized with alignment 1.
  quote<
      "const _: () = { "
      "#[repr(transparent)] #[allow(clippy::multiple_bound_locations)] "
      "struct AssertWrappedIsWrapped $impl_params "
      "((u8, ::core::marker::PhantomData<$field_type>), $other_types) "
      "$where; "
      "fn assert_zeroable<Z: $crate::Zeroable>() {} "
      "#[allow(clippy::multiple_bound_locations)] "
      "fn check $impl_params () $where { $zeroable_checks } "
      "};">(out, {{"impl_params", split.impl_params},
                  {"field_type", write_type(*wrapped_field)},
                  {"other_types", other_types},
                  {"where", split.where_clause},
                  {"crate", crate_path},
                  {"zeroable_checks", zeroable_checks}});
  return ok_status();
}

}  // namespace flatcast_derive
