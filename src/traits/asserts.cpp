// The assertion generators: per-field trait checks and the padding assertion.
//
// Neither generator looks at a type. Each writes an item that the compiler
// can only accept when the property holds, so the proof happens when the
// user's crate is compiled, with every type resolved.
#include "syntax/expansion_context.hpp"
#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kEnumWithoutVariant =
    "deriving this trait is not supported for enums";

/// The fields the assertions are about: a struct's or a union's own fields,
/// or, for an enum, those of the variant being checked (a variant given for
/// a struct or union is ignored).
Result<const FieldList*> select_fields(const DeriveItem& item,
                                       const EnumVariant* variant) {
  switch (item.body.kind) {
    case ItemBody::Kind::Struct:
    case ItemBody::Kind::Union:
      return &item.body.fields;
    case ItemBody::Kind::Enum:
      if (variant == nullptr) {
        return error_at_span(call_site_span(), kEnumWithoutVariant);
      }
      return &variant->fields;
  }
  unreachable();
}

}  // namespace

Result<TokenList> generate_fields_are_trait(const DeriveItem& item,
                                            const EnumVariant* variant,
                                            const PathExpr& trait_path) {
  TokenList out;
  FCD_TRY(append_fields_are_trait(out, item, variant, trait_path));
  return out;
}

Status append_fields_are_trait(TokenList& out, const DeriveItem& item,
                               const EnumVariant* variant,
                               const PathExpr& trait_path) {
  FCD_ASSIGN_OR_RETURN(const FieldList* fields, select_fields(item, variant));
  if (fields->fields.empty()) return ok_status();
  // Each check is a generic function carrying the item's parameters and
  // bounds, so that a field type naming a parameter is checked under the
  // same assumptions the impl makes. The closure around it is type-checked
  // but never called, and keeps `check` out of the user's namespace.
  //
  // `Self` names nothing in a free function: where a field type names it
  // (or a bound does, as the field bounds of a custom-bound Zeroable do),
  // the item's own type stands in its place.
  const SplitGenerics split = split_generics_outside_impl(item);
  for (const FieldDef& field : fields->fields) {
    quote<
        "const _: fn() = || { "
        "#[allow(clippy::missing_const_for_fn)] #[doc(hidden)] "
        "fn check $impl_params () $where { "
        "fn assert_impl<T: $trait>() {} "
        "assert_impl::<$field_type>(); "
        "} };">(out, {{"impl_params", split.impl_params},
                      {"where", split.where_clause},
                      {"trait", trait_path},
                      {"field_type", [&](TokenList& type) {
                         append_outside_impl(type, field.type.tokens,
                                             item.ident, split.type_args);
                       }}});
  }
  return ok_status();
}

Result<TokenList> generate_assert_no_padding(ExpansionContext& cx,
                                             const DeriveItem& item,
                                             const EnumVariant* variant,
                                             std::string_view trait_name) {
  TokenList out;
  FCD_TRY(append_assert_no_padding(cx, out, item, variant, trait_name));
  return out;
}

Status append_assert_no_padding(ExpansionContext& cx, TokenList& out,
                                const DeriveItem& item,
                                const EnumVariant* variant,
                                std::string_view trait_name) {
  FCD_ASSIGN_OR_RETURN(const FieldList* fields, select_fields(item, variant));
  for (char c : trait_name) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '_';
    if (!word) unreachable();
  }

  // The message as a string literal's source text. A trait name is a plain
  // word, so nothing in it needs escaping and the text is written as is.
  std::string text = "\"derive(";
  text += trait_name;
  text += ") was applied to a type with padding\"";
  const Token message = make_literal_token(cx.text(text), call_site_span());

  // An enum variant is laid out as its tag followed by its fields; the
  // companion enum has exactly the tag's size. The sum is written in place,
  // as a chain that stays shallow however many fields the item has. The
  // item has no generic parameters here, so a `Self` in a field type
  // becomes the bare identifier.
  const bool has_tag = item.body.kind == ItemBody::Kind::Enum;
  const size_t term_count = fields->fields.size() + (has_tag ? 1 : 0);
  const TokenList no_type_args;
  auto write_sum = [&](TokenList& sum) {
    if (term_count == 0) {
      append_literal_text(sum, "0");
      return;
    }
    append_operator_chain(
        sum, term_count, "+", [&](TokenList& out_term, size_t index) {
          if (has_tag && index == 0) {
            quote<"::core::mem::size_of::<$term>()">(
                out_term, {{"term", discriminant_enum_ident(cx, item)}});
            return;
          }
          const FieldDef& field = fields->fields[index - (has_tag ? 1 : 0)];
          quote<"::core::mem::size_of::<$term>()">(
              out_term, {{"term", [&](TokenList& type) {
                            append_outside_impl(type, field.type.tokens,
                                                item.ident, no_type_args);
                          }}});
        });
  };
  quote<
      "const _: () = { "
      "::core::assert!(::core::mem::size_of::<$ident>() == ($sum), "
      "$message,); "
      "};">(out,
            {{"ident", item.ident}, {"sum", write_sum}, {"message", message}});
  return ok_status();
}

}  // namespace flatcast_derive
