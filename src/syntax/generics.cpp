// The impl-header forms of an item's generics, where-clause editing, and
// small helpers over syntax pieces.
#include <utility>

#include "syntax/expansion_context.hpp"
#include "syntax/parser.hpp"

namespace flatcast_derive {

namespace {

// The split forms put other tokens after each `<` and `,` than the item
// did, so their spacing must not join them to what follows.
Token with_alone_spacing(Token token) {
  token.spacing = Spacing::Alone;
  return token;
}

Token comma_after_param(const GenericParams::Entry& entry) {
  if (entry.comma) return with_alone_spacing(*entry.comma);
  return make_punct_token(',', Spacing::Alone, call_site_span());
}

}  // namespace

std::vector<Token> list_type_parameters(const GenericParams& generics) {
  std::vector<Token> names;
  for (const GenericParams::Entry& entry : generics.params) {
    if (entry.param.kind == GenericParam::Kind::Type &&
        !entry.param.name.empty()) {
      names.push_back(entry.param.name.front());
    }
  }
  return names;
}

SplitGenerics split_generics_for_impl(const GenericParams& generics) {
  SplitGenerics split;
  if (!generics.params.empty()) {
    // `>` then `=` would read `>=`.
    Token open = generics.open
                     ? with_alone_spacing(*generics.open)
                     : make_punct_token('<', Spacing::Alone, call_site_span());
    Token close = generics.close
                      ? with_alone_spacing(*generics.close)
                      : make_punct_token('>', Spacing::Alone, call_site_span());
    split.impl_params.push(open);
    split.type_args.push(open);
    for (size_t i = 0; i < generics.params.size(); ++i) {
      const GenericParams::Entry& entry = generics.params[i];
      if (i > 0) {
        Token comma = comma_after_param(generics.params[i - 1]);
        split.impl_params.push(comma);
        split.type_args.push(std::move(comma));
      }
      split.impl_params.append(entry.param.declaration);
      split.type_args.append(entry.param.name);
    }
    split.impl_params.push(close);
    split.type_args.push(std::move(close));
  }
  split.where_clause = where_clause_tokens(generics.where_clause);
  return split;
}

void ensure_where_clause(GenericParams& generics) {
  if (generics.where_clause) return;
  WhereClause clause;
  clause.keyword = make_identifier_token("where", false, call_site_span());
  generics.where_clause = std::move(clause);
}

void append_where_predicates(GenericParams& generics,
                             std::vector<BoundPredicate> predicates) {
  if (predicates.empty()) return;
  ensure_where_clause(generics);
  std::vector<WherePredicate>& list = generics.where_clause->predicates;
  list.reserve(list.size() + predicates.size());
  for (BoundPredicate& predicate : predicates) {
    // A comma the clause already ends with separates the new predicate;
    // otherwise one is added at the call site.
    if (!list.empty() && !list.back().comma) {
      list.back().comma =
          make_punct_token(',', Spacing::Alone, call_site_span());
    }
    list.push_back(WherePredicate{std::move(predicate), std::nullopt});
  }
}

TokenList where_clause_tokens(const std::optional<WhereClause>& clause) {
  TokenList out;
  if (!clause || clause->predicates.empty()) return out;
  out.push(clause->keyword);
  for (const WherePredicate& entry : clause->predicates) {
    out.append(entry.predicate.tokens);
    if (entry.comma) out.push(*entry.comma);
  }
  return out;
}

SourceSpan span_of_tokens(const ExpansionContext& cx, const TokenList& tokens) {
  if (tokens.empty()) return call_site_span();
  // A leading group gives its opening delimiter and a trailing group its
  // closing one: the spans that GroupOpen and GroupClose carry.
  return cx.join_spans(tokens.front().span, tokens.back().span);
}

std::string token_text(const TokenList& tokens) { return print_tokens(tokens); }

bool path_is_identifier(const PathExpr& path, std::string_view text) {
  // A `path` fragment keeps the invisible groups around it.
  const TokenList& tokens = path.tokens;
  size_t first = 0;
  size_t last = tokens.size();
  while (last - first > 2 && tokens[first].is_group_open(Delimiter::None) &&
         tokens.group_close(first) == last - 1) {
    ++first;
    --last;
  }
  return last - first == 1 && tokens[first].is_identifier(text);
}

}  // namespace flatcast_derive
