// The pieces of CheckedBitPattern's rule set that its two sources share:
// checked.cpp (the rule set, structs and fieldless enums) and
// checked_enum.cpp (enums with fields). Nothing else includes it.
#pragma once

#include "syntax/function_ref.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

/// `#[doc = " `flatcast`-generated type for internal purposes only."]`
void append_bit_pattern_doc(ExpansionContext& cx, TokenList& out);
/// The item's crate-path attributes that hold a `crate` key
/// (`#[flatcast(crate = "...")]`), as written and in order, for a generated
/// type that derives a trait of the runtime library: the derive that the
/// compiler runs on that type reads the same crate path from them. Nothing
/// for an item whose crate path is the default.
void append_crate_path_attributes(TokenList& out, const DeriveItem& item);
/// The `Debug` impl of a generated type, inside an anonymous constant that
/// allows `unexpected_cfgs`; `body` follows the `let debug_struct` statement.
void append_debug_block(TokenList& out, const Token& type_name,
                        const TokenList& body);
/// The same with a body that `write_body` appends where it stands.
void append_debug_block(TokenList& out, const Token& type_name,
                        FunctionRef<void(TokenList&)> write_body);

/// `::core::fmt::DebugStruct::field(&mut debug_struct, Label, Value);` in
/// the body of a Debug block, where Label and Value are templates whose
/// splices `splices` binds. The call is joined into one template when the
/// library is compiled, so it costs no more than written out in full.
template <template_detail::TemplateText Label,
          template_detail::TemplateText Value>
void append_field_call(TokenList& out,
                       std::initializer_list<Splice> splices = {}) {
  quote<template_detail::join_templates<
      "::core::fmt::DebugStruct::field(&mut debug_struct, ", Label, ", ", Value,
      ");">()>(out, splices);
}

/// The generators of CheckedBitPattern's items, one per kind of item, each
/// in the shape of `trait_impl`: the items before the impl are appended to
/// `before_impl`, and the result is the impl's body.
Result<TokenList> generate_checked_bit_pattern_struct(
    ExpansionContext& cx, const DeriveItem& item, const TokenList& crate_path,
    TokenList& before_impl);
Result<TokenList> generate_checked_bit_pattern_enum_without_fields(
    ExpansionContext& cx, const DeriveItem& item, const TokenList& crate_path,
    TokenList& before_impl);
Result<TokenList> generate_checked_bit_pattern_enum_with_fields(
    ExpansionContext& cx, const DeriveItem& item, const TokenList& crate_path,
    TokenList& before_impl);

}  // namespace flatcast_derive
