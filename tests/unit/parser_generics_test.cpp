// The impl-header forms of generics, where-clause editing, spans of pieces,
// and parsing the library's own paths and predicates.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser_test_support.hpp"
#include "syntax/parser.hpp"

namespace flatcast_derive {
namespace {

using parser_test::lex;
using parser_test::printed;

// The check is EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
// be used in a function that returns one. A failed parse is recorded and the caller goes on with
// empty generics.
GenericParams generics_of(ExpansionContext& cx, std::string_view item_source) {
  Result<DeriveItem> item = parse_derive_item(lex(cx, item_source).tokens);
  EXPECT_TRUE(item.ok()) << item.error().message;
  return item.ok() ? item->generics : GenericParams{};
}

// Each text must be exactly one predicate, since predicate_from_tokens throws Panic on anything
// else.
std::vector<BoundPredicate> predicates_of(
    ExpansionContext& cx, const std::vector<std::string_view>& texts) {
  std::vector<BoundPredicate> out;
  for (std::string_view text : texts) {
    out.push_back(predicate_from_tokens(lex(cx, text).tokens));
  }
  return out;
}

TEST(ParserGenerics, SplitFormsOfMixedParameters) {
  ExpansionContext cx;
  struct SplitCase {
    std::string_view item;
    std::string_view impl_params;
    std::string_view type_args;
    std::string_view where_clause = "";
  };
  // Parameters keep their bounds and const types but lose defaults: `A: Clone = u8` becomes `A:
  // Clone`, and just `A` as an argument. Empty lists vanish altogether, so `struct S<>` gives no
  // `<>` and a bare `where` gives no clause. The trailing comma in `<T = i32,>` is dropped.
  const SplitCase cases[] = {
      {"struct S;", "", ""},
      {"struct S<>;", "", ""},
      {"struct S<'a, A, const N: usize, B>(&'a A, B);",
       "<'a, A, const N: usize, B>", "<'a, A, N, B>"},
      {"struct S<'a: 'static, A: Clone = u8, const N: usize = 3, B: ?Sized "
       "= dyn Tr>(&'a A, Box<B>) where A: Copy;",
       "<'a: 'static, A: Clone, const N: usize, B: ?Sized>", "<'a, A, N, B>",
       "where A: Copy"},
      {"struct S<T = i32,>(T) where;", "<T>", "<T>"},
      {"struct S<const N: i8 = -1, const M: bool = { true }>;",
       "<const N: i8, const M: bool>", "<N, M>"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.item);
    SplitGenerics split = split_generics_for_impl(generics_of(cx, c.item));
    EXPECT_EQ(print_tokens(split.impl_params), printed(c.impl_params));
    EXPECT_EQ(print_tokens(split.type_args), printed(c.type_args));
    EXPECT_EQ(print_tokens(split.where_clause), printed(c.where_clause));
  }
}

TEST(ParserGenerics, TypeParametersInDeclarationOrder) {
  ExpansionContext cx;
  GenericParams generics =
      generics_of(cx, "struct S<'a, A, const N: usize, B: Tr>(&'a A, B);");
  // The lifetime `'a` and the const parameter `N` are skipped, which leaves `A` and `B` in the
  // order they were declared.
  std::vector<std::string> names;
  for (const Token& t : list_type_parameters(generics))
    names.push_back(t.text.str());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(
      list_type_parameters(generics_of(cx, "struct S<'a>(&'a u8);")).empty());
}

// Predicates follow the item's own with one `,` between each two; a comma
// the clause already ends with is the separator; none follows the last.
TEST(ParserGenerics, AppendWherePredicatesCommaRules) {
  ExpansionContext cx;
  struct AppendCase {
    std::string_view item;
    std::vector<std::string_view> added;
    std::string_view where_clause;
  };
  // In the fourth row the clause's own comma separates `T: Clone` from `T: A`, one new comma goes
  // before `T: B`, and nothing follows it. When there is nothing to add, a trailing comma stays
  // where it was, as in the fifth row.
  const AppendCase cases[] = {
      {"struct S<T>(T);", {"T: A"}, "where T: A"},
      {"struct S<T>(T);", {"T: A", "T: B", "T: C"}, "where T: A, T: B, T: C"},
      {"struct S<T>(T) where T: Clone;", {"T: A"}, "where T: Clone, T: A"},
      {"struct S<T>(T) where T: Clone,;",
       {"T: A", "T: B"},
       "where T: Clone, T: A, T: B"},
      {"struct S<T>(T) where T: Clone,;", {}, "where T: Clone,"},
      {"struct S<T>(T) where;", {"T: A"}, "where T: A"},
      {"struct S;", {}, ""},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.item);
    GenericParams generics = generics_of(cx, c.item);
    // Some items have no where clause, so one is created before anything is appended. If it stays
    // empty, as for `struct S;`, it prints as nothing.
    ensure_where_clause(generics);
    append_where_predicates(generics, predicates_of(cx, c.added));
    EXPECT_EQ(print_tokens(where_clause_tokens(generics.where_clause)),
              printed(c.where_clause));
    EXPECT_EQ(print_tokens(split_generics_for_impl(generics).where_clause),
              printed(c.where_clause));
  }
}

// The item's tokens keep their spans; the added `where` and commas carry
// the call site.
TEST(ParserGenerics, AppendedTokensAndTheirSpans) {
  ExpansionContext cx;
  // The lexed source is kept by name because the predicate's tokens are compared with it near the
  // end of this block.
  LexedSource own = lex(cx, "struct S<T>(T) where T: Clone,;");
  Result<DeriveItem> item = parse_derive_item(own.tokens);
  ASSERT_TRUE(item.ok());
  // A copy, so that `item` keeps its clause unchanged for the last check of this test.
  GenericParams generics = item->generics;
  // Taken before the append, to show that the existing comma is reused and not replaced by a new
  // one.
  SourceSpan own_comma = generics.where_clause->predicates[0].comma->span;
  append_where_predicates(generics, predicates_of(cx, {"T: A", "T: B"}));
  const std::vector<WherePredicate>& list = generics.where_clause->predicates;
  // Fatal, because the lines below index up to `list[2]`.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].comma->span, own_comma);
  ASSERT_TRUE(list[1].comma);
  EXPECT_TRUE(list[1].comma->span.is_call_site());
  EXPECT_FALSE(list[2].comma);
  parser_test::expect_tokens_from_input(list[0].predicate.tokens, own.tokens,
                                        "own predicate");

  GenericParams fresh = generics_of(cx, "struct S<T>(T);");
  EXPECT_FALSE(fresh.where_clause);
  ensure_where_clause(fresh);
  ASSERT_TRUE(fresh.where_clause);
  EXPECT_TRUE(fresh.where_clause->keyword.is_identifier("where"));
  EXPECT_TRUE(fresh.where_clause->keyword.span.is_call_site());
  // The clause now exists and has its keyword, yet it yields no tokens until it holds a predicate;
  // otherwise a lone `where` would be printed.
  EXPECT_TRUE(where_clause_tokens(fresh.where_clause).empty());

  // An existing clause is kept as it is.
  GenericParams kept = item->generics;
  ensure_where_clause(kept);
  EXPECT_EQ(kept.where_clause->keyword.span,
            item->generics.where_clause->keyword.span);
}

// The closing `>` of a split form never glues to what follows it.
TEST(ParserGenerics, SplitFormsEndAlone) {
  ExpansionContext cx;
  GenericParams generics = generics_of(cx, "struct S<T: Tr<u8>>;");
  SplitGenerics split = split_generics_for_impl(generics);
  // Guards the calls to `back()` below, which need a list that is not empty.
  ASSERT_FALSE(split.impl_params.empty());
  EXPECT_EQ(split.impl_params.back().spacing, Spacing::Alone);
  EXPECT_EQ(split.type_args.back().spacing, Spacing::Alone);
  // `Tr<u8>` ends with a `>` that was Joint in the item.
  EXPECT_EQ(print_tokens(generics.params[0].param.declaration),
            "T : Tr < u8 >");
}

// --- Spans of pieces

struct RecordingJoiner {
  // Packs both handles into one number so that a test can see which spans were joined and in which
  // order: 3 and 7 give 3007. Returning true reports that `out` was filled.
  static bool join(void*, SourceSpan first, SourceSpan last, SourceSpan* out) {
    *out = SourceSpan{first.handle * 1000 + last.handle};
    return true;
  }
};

TEST(ParserSpans, SpanOfTokensJoinsFirstAndLast) {
  ExpansionContext plain;
  LexedSource lexed = lex(plain, "a (b) c");
  const TokenList& t = lexed.tokens;
  EXPECT_TRUE(span_of_tokens(plain, TokenList{}).is_call_site());
  // Without a host that joins, the first span.
  EXPECT_EQ(span_of_tokens(plain, t), t.front().span);

  // From here on joins go through the recording function, while `plain` above has no joiner and
  // falls back to the first span.
  const ExpansionContext cx(SpanJoiner{nullptr, &RecordingJoiner::join});
  TokenList one = t.slice(0, 1);
  // A single token keeps its own span. Joining it with itself would turn a handle of 3 into 3003.
  EXPECT_EQ(span_of_tokens(cx, one), one.front().span);
  // The lexed tokens are `a`, `(`, `b`, `)`, `c`, and the end of a slice is exclusive, so 1 to 4
  // covers the group with both delimiters.
  TokenList group = t.slice(1, 4);  // `(b)`: open to close delimiter
  EXPECT_EQ(span_of_tokens(cx, group).handle,
            group.front().span.handle * 1000 + group.back().span.handle);
  EXPECT_TRUE(group.back().is_group_close());
  EXPECT_EQ(span_of_tokens(cx, t).handle,
            t.front().span.handle * 1000 + t.back().span.handle);
  // A parsed piece is measured by the tokens it holds: this one ends at `t[3]`, the `)`, and
  // leaves out `c`.
  TypeExpr piece{t.slice(0, 4)};
  EXPECT_EQ(span_of_tokens(cx, piece).handle,
            t.front().span.handle * 1000 + t[3].span.handle);
}

// --- Paths and predicates the library assembles itself

TEST(ParserOwnTokens, PathsAndPredicatesOrPanic) {
  ExpansionContext cx;
  for (std::string_view path :
       {"::flatcast::Pod", "other::path::Zeroable",
        "::flatcast::TransparentWrapper<Vec<u8>>", "Pod"}) {
    SCOPED_TRACE(path);
    PathExpr parsed = path_from_tokens(lex(cx, path).tokens);
    EXPECT_EQ(print_tokens(parsed.tokens), printed(path));
  }
  for (std::string_view predicate :
       {"T : ::flatcast::Zeroable", "PhantomData<T> : ::flatcast::Zeroable",
        "[u8; N] : a::B<u8>", "'a : 'b"}) {
    SCOPED_TRACE(predicate);
    BoundPredicate parsed = predicate_from_tokens(lex(cx, predicate).tokens);
    EXPECT_EQ(print_tokens(parsed.tokens), printed(predicate));
  }
  // The rejected texts are an empty list, a separator alone, two paths in a row and a path that
  // breaks off after `::`.
  for (std::string_view bad : {"", "::", "a b", "a::"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(path_from_tokens(lex(cx, bad).tokens), Panic);
  }
  try {
    predicate_from_tokens(lex(cx, "T").tokens);
    // Reached only if nothing was thrown. Without it the test would pass in silence when the lone
    // `T` is accepted.
    ADD_FAILURE() << "no panic";
  } catch (const Panic& p) {
    EXPECT_EQ(p.message, "unexpected end of input, expected `:`");
  }
  EXPECT_THROW(predicate_from_tokens(lex(cx, "T: A, U: B").tokens), Panic);
}

TEST(ParserOwnTokens, PathIsIdentifier) {
  ExpansionContext cx;
  struct IdentCase {
    std::string_view path;
    bool is_repr;
  };
  // A match needs one plain segment: no raw prefix, no leading `::`, no further segments, no
  // generic arguments, and the same letter case.
  const IdentCase cases[] = {{"repr", true},        {"r#repr", false},
                             {"core::repr", false}, {"::repr", false},
                             {"repr<u8>", false},   {"Repr", false}};
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(
        path_is_identifier(path_from_tokens(lex(cx, c.path).tokens), "repr"),
        c.is_repr);
  }
}

}  // namespace
}  // namespace flatcast_derive
