// Small pieces that several rule sets share.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

// The crate path is copied before it is extended, so the caller's list stays as it was: `::a` and
// `B` give `::a::B`.
PathExpr crate_trait_path(const TokenList& crate_path, TokenText name) {
  TokenList tokens = crate_path;
  append_punctuation(tokens, "::");
  append_identifier(tokens, name);
  return path_from_tokens(tokens);
}

// The test is on the kind of the field list, not its length, so a non-unit variant with an empty
// list still counts as having fields.
bool variant_has_fields(const EnumVariant& variant) {
  return variant.fields.kind != FieldList::Kind::Unit;
}

bool enum_has_fields(const ItemBody& body) {
  for (const EnumVariant& variant : body.variants) {
    if (variant_has_fields(variant)) return true;
  }
  return false;
}

Token generated_ident(ExpansionContext& cx, const Token& base,
                      std::string_view suffix, SourceSpan span) {
  std::string text(identifier_base_text(base));
  text += suffix;
  return make_identifier(cx, text, span);
}

namespace {

// Writes the terms of the half-open range [first, last), nesting runs in parentheses so that no
// single chain has more than `kMaxChainTerms` operands. The regrouping keeps the meaning only for
// an associative `op`. Were the bound 4, 20 terms would give `run` = 16: one group of 16, itself
// split into four groups of 4, then one group of 4.
void append_chain_run(TokenList& out, size_t first, size_t last,
                      std::string_view op,
                      FunctionRef<void(TokenList&, size_t)> write_term) {
  const size_t count = last - first;
  if (count <= kMaxChainTerms) {
    for (size_t index = first; index < last; ++index) {
      if (index != first) append_punctuation(out, op);
      write_term(out, index);
    }
    return;
  }
  // The smallest run, a power of the bound, of which at most the bound fill
  // the chain; each run is a chain of its own, one level further in.
  size_t run = kMaxChainTerms;
  while (count > kMaxChainTerms * run) run *= kMaxChainTerms;
  for (size_t start = first; start < last; start += run) {
    // The last run may be shorter than the others; the minimum keeps it from passing `last`.
    const size_t end = start + std::min(run, last - start);
    if (start != first) append_punctuation(out, op);
    quote<"($run)">(out, {{"run", [&](TokenList& inner) {
                             append_chain_run(inner, start, end, op,
                                              write_term);
                           }}});
  }
}

}  // namespace

// `write_term` is called once for each index from 0 up to `count`, in ascending order. A `count`
// of zero appends nothing, not even a neutral operand.
void append_operator_chain(TokenList& out, size_t count, std::string_view op,
                           FunctionRef<void(TokenList&, size_t)> write_term) {
  append_chain_run(out, 0, count, op, write_term);
}

// Replaces each `Self` by the item's name and type arguments, at any group depth: for `Foo` with
// `<T>`, `[Self; 2]` becomes `[Foo<T>; 2]`.
void append_outside_impl(TokenList& out, const TokenList& tokens,
                         const Token& item_ident, const TokenList& type_args) {
  const auto is_self = [](const Token& token) {
    return token.is_identifier("Self");
  };
  if (std::none_of(tokens.begin(), tokens.end(), is_self)) {
    out.append(tokens);
    return;
  }
  // The groups are opened and closed again around the replaced tokens, so
  // that their extents count what the replacements add.
  std::vector<size_t> open_groups;
  for (const Token& token : tokens) {
    switch (token.kind) {
      case TokenKind::GroupOpen:
        open_groups.push_back(
            out.open_group(token.delimiter, token.span, token.group_span));
        break;
      case TokenKind::GroupClose:
        // Closes the innermost open group, which requires `tokens` to be balanced.
        out.close_group(open_groups.back(), token.span);
        open_groups.pop_back();
        break;
      default:
        if (is_self(token)) {
          out.push(item_ident);
          out.append(type_args);
        } else {
          out.push(token);
        }
        break;
    }
  }
}

SplitGenerics split_generics_outside_impl(const DeriveItem& item) {
  SplitGenerics split = split_generics_for_impl(item.generics);
  SplitGenerics outside;
  append_outside_impl(outside.impl_params, split.impl_params, item.ident,
                      split.type_args);
  append_outside_impl(outside.where_clause, split.where_clause, item.ident,
                      split.type_args);
  // Moved only now, because both calls above still read the arguments.
  outside.type_args = std::move(split.type_args);
  return outside;
}

}  // namespace flatcast_derive
