// The grammar around items: rejected items with their messages and
// positions, types, where expressions end and what form they take, and the
// nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser_test_support.hpp"
#include "syntax/parser.hpp"

namespace flatcast_derive {
namespace {

using parser_test::expected_offset;
using parser_test::lex;
using parser_test::Position;
using parser_test::printed;
using parser_test::span_offset;

// A rejected source with its exact message and place. The number in a Position counts earlier
// occurrences of the text, starting at 0, and it counts characters and not tokens: in `pub(in a
// b)` the path's `b` is number 1, because `pub` already contains one.
struct RejectCase {
  std::string_view source;
  std::string_view message;
  Position at;  // empty text: the call site
};

TEST(ParserRejections, MalformedItems) {
  ExpansionContext cx;
  // Where the input runs out decides the position. At the end of the whole source there is no
  // token left to point at, so the error sits at the call site; inside a group it points at the
  // closing delimiter, as `#[]` does at its `]`. The unfinished `let` in a block is likewise
  // reported at the first `}`.
  const RejectCase cases[] = {
      {"", "unexpected end of input, expected `struct`, `enum` or `union`", {}},
      {"fn f() {}", "expected `struct`, `enum` or `union`", {"fn"}},
      {"impl X {}", "expected `struct`, `enum` or `union`", {"impl"}},
      {"pub { }", "expected `struct`, `enum` or `union`", {"{"}},
      {"union { a: u8 }", "expected `struct`, `enum` or `union`", {"union"}},
      {"struct", "unexpected end of input, expected identifier", {}},
      {"struct fn;", "expected identifier, found keyword `fn`", {"fn"}},
      {"struct S { a: u8 } x", "unexpected token after item", {"x"}},
      {"struct S;;", "unexpected token after item", {";", 1}},
      {"#![inner] struct S;",
       "an inner attribute is not permitted in this context",
       {"#"}},
      {"struct S { #![inner] a: u8 }",
       "an inner attribute is not permitted in this context",
       {"#"}},
      {"# struct S;", "expected `[`, found keyword `struct`", {"struct"}},
      {"#[] struct S;", "unexpected end of input, expected identifier", {"]"}},
      {"#[a b] struct S;",
       "expected `(`, `[`, `{`, `=` or `]`, found `b`",
       {"b"}},
      {"#[a = 1 2] struct S;", "unexpected token, expected `]`", {"2"}},
      {"#[a(x) y] struct S;", "unexpected token, expected `]`", {"y"}},
      {"pub(in) struct S;",
       "unexpected end of input, expected identifier",
       {")"}},
      {"pub(in a b) struct S;", "expected `)`, found `b`", {"b", 1}},
      {"struct S = 1;", "expected `where`, `{`, `(` or `;`, found `=`", {"="}},
      {"struct S where T: Copy [u8];", "expected `{` or `;`, found `[`", {"["}},
      {"struct S(u8) where T: Copy",
       "unexpected end of input, expected `;`",
       {}},
      {"struct S(u8) { }", "expected `;`", {"{"}},
      {"struct S { a u8 }", "expected `:`", {"u8"}},
      {"struct S { a::b: u8 }", "expected `:`", {":"}},
      {"struct S { a: ; }", "expected type, found `;`", {";"}},
      {"struct S { a: u8 b: u8 }", "expected `,`", {"b"}},
      {"struct S { fn: u8 }",
       "expected identifier, found keyword `fn`",
       {"fn"}},
      {"struct S { pub(crate) }",
       "unexpected end of input, expected identifier",
       {"}"}},
      {"struct S(u8 u16);", "expected `,`", {"u16"}},
      {"struct S<T { }", "expected `,` or `>`, found `{`", {"{"}},
      {"struct S<1>;", "expected generic parameter, found `1`", {"1"}},
      {"struct S<const N>;", "expected `:`, found `>`", {">"}},
      {"struct S<T = >;", "expected type, found `>`", {">"}},
      {"struct S where 'a { }", "expected `:`, found `{`", {"{"}},
      {"struct S where T { }", "expected `:`, found `{`", {"{"}},
      {"enum E;", "expected `{`, found `;`", {";"}},
      {"enum E { A = }", "unexpected end of input, expected expression", {"}"}},
      {"enum E { A = 1 2 }", "expected `,`", {"2"}},
      {"enum E { A B }", "expected `,`", {"B"}},
      {"enum E { A = 1 < 2 < 3 }",
       "comparison operators cannot be chained",
       {"<", 1}},
      {"enum E { A = struct }",
       "expected expression, found keyword `struct`",
       {"struct"}},
      {"enum E { A = (1 2) }", "expected `,` or `)`, found `2`", {"2"}},
      {"enum E { A = { let x = 1 } }",
       "unexpected end of input, expected `;`",
       {"}", 0}},
      {"enum E { A = { 1 2 } }", "expected `;`", {"2"}},
      {"enum E { A = if x 1 }", "expected `{`, found `1`", {"1"}},
      {"enum E { A = match x { _ 1 } }", "expected `=>`, found `1`", {"1"}},
      {"enum E { A = match x { _ => 1 _ => 2 } }", "expected `,`", {"_", 1}},
      {"enum E { A = f::<u8; 1>() }", "expected `,` or `>`, found `;`", {";"}},
      {"union U(u8);", "expected `{`, found `(`", {"("}},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.source);
    // Both the parse and the position check use this object: the error's span is turned back into
    // an offset in the source through it.
    LexedSource lexed = lex(cx, c.source);
    Result<DeriveItem> item = parse_derive_item(lexed.tokens);
    // Fatal, because the next lines read `item.error()`, which is meaningful only for a failed
    // result.
    ASSERT_FALSE(item.ok());
    EXPECT_EQ(item.error().message, c.message);
    // Compares where the error starts. The message alone would not tell which of two equal tokens
    // is meant, as with the second `;` of `struct S;;`.
    EXPECT_EQ(span_offset(lexed, item.error().first),
              expected_offset(c.source, c.at));
  }
}

// Types in field position that the parser must reject, and where it says so.
TEST(ParserRejections, MalformedTypes) {
  ExpansionContext cx;
  // These types are parsed alone, with no field or item around them. A source that breaks off,
  // such as `Fn(u8) ->`, therefore ends at the call site, while `[u8; ]` still has its `]` to
  // point at. Tokens left over after a complete type are an error too, as in `T: Copy`.
  const RejectCase cases[] = {
      {"Vec<u8", "unexpected end of input, expected `,` or `>`", {}},
      {"&'a mut", "unexpected end of input, expected type", {}},
      {"*u8", "expected `const` or `mut`, found `u8`", {"u8"}},
      {"[u8; ]", "unexpected end of input, expected expression", {"]"}},
      {"[u8, u16]", "expected `;` or `]`, found `,`", {","}},
      {"(u8 u16)", "expected `,` or `)`, found `u16`", {"u16"}},
      {"dyn 1", "expected trait bound, found `1`", {"1"}},
      {"fn u8", "expected `(`, found `u8`", {"u8"}},
      {"unsafe u8", "expected `fn`, found `u8`", {"u8"}},
      {"<T as Tr>", "unexpected end of input, expected `::`", {}},
      {"<T as Tr>::", "unexpected end of input, expected identifier", {}},
      {"std::fn", "expected identifier, found keyword `fn`", {"fn"}},
      {"a::self", "expected identifier, found keyword `self`", {"self"}},
      {"::crate::a", "expected identifier, found keyword `crate`", {"crate"}},
      {"Fn(u8) ->", "unexpected end of input, expected type", {}},
      {"for<T> fn()", "expected lifetime, found `T`", {"T"}},
      {"T: Copy", "unexpected token after the type", {":"}},
      {"?Sized", "expected type, found `?`", {"?"}},
      {"'a", "expected type, found `'`", {"'"}},
      {"{ u8 }", "expected type, found `{`", {"{"}},
      {"struct", "expected type, found keyword `struct`", {"struct"}},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.source);
    LexedSource lexed = lex(cx, c.source);
    // parse_type_tokens takes the whole list as one type, in contrast to parse_expression below,
    // which stops at a comma and leaves the rest to its caller.
    Result<TypeExpr> type = parse_type_tokens(lexed.tokens);
    ASSERT_FALSE(type.ok());
    EXPECT_EQ(type.error().message, c.message);
    EXPECT_EQ(span_offset(lexed, type.error().first),
              expected_offset(c.source, c.at));
  }
}

TEST(ParserTypes, EveryFormIsOneType) {
  ExpansionContext cx;
  // Besides the usual forms the list has bounds without `dyn`, such as `Trait + Send`, macro calls
  // with each of the three delimiters, and array lengths that hold a block or a `match`.
  const std::string_view types[] = {
      "!",
      "_",
      "()",
      "(u8,)",
      "[u8]",
      "&'static str",
      "&&mut u8",
      "*const *mut u8",
      "unsafe extern \"C\" fn(u8, ...) -> i32",
      "extern \"C\" fn(#[attr] x: u8, args: ...)",
      "for<'a> fn(&'a u8) -> &'a u8",
      "impl Iterator<Item = u8> + Send + use<'a, T, Self>",
      "dyn for<'a> Fn(&'a u8) -> u8 + 'static",
      "dyn (Fn(u8)) + ?Sized",
      "<T as Iterator>::Item",
      "<T>::X",
      "<<T as A>::B as C>::D<u8>",
      "Vec<<T as Tr>::A>",
      "Foo<{ N + 1 }, -1, 'a, true, \"s\", 'c'>",
      "m!(x)",
      "m![x]",
      "m! { x }",
      "Box<dyn Fn(u8) -> Box<dyn Fn(u8) -> u8 + Send>>",
      "Option<fn() -> !>",
      "Trait + Send",
      "Fn(u8) -> u8 + Send",
      "for<'a> Trait<'a> + Send",
      "Iter<Item: Copy + 'static, Other<u8> = u16>",
      "T::Assoc<'a, N = 3>",
      "[u8; { const N: usize = 2; N }]",
      "[u8; match X { _ => 4 }]",
      "[[u8; 2]; 1 << 4]",
      "Vec<Vec<Vec<u8>>>",
      "HashMap<K, V, S>",
      "Self",
      "crate::a::B",
      "super::super::C",
      "self::D",
  };
  for (std::string_view type : types) {
    SCOPED_TRACE(type);
    TokenList tokens = lex(cx, type).tokens;
    Result<TypeExpr> parsed = parse_type_tokens(tokens);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    // The type must hold the full input. A parser that stopped early or lost a token, such as a
    // trailing comma in `(u8,)`, would fail here although it reported success.
    EXPECT_EQ(print_tokens(parsed->tokens), print_tokens(tokens));
  }
}

// `>` closes generic arguments whatever it is glued to: `>>`, `>=`, `>>=`.
TEST(ParserTypes, ClosingAngleBracketsSplitFromWhatFollows) {
  ExpansionContext cx;
  struct SplitCase {
    std::string_view source;
    std::string_view impl_params;
  };
  // In the first row the characters `>>=` do three jobs: the first `>` closes `Vec<u8>`, the
  // second closes `Into<...>`, and `=` starts the default. The default then goes, and the blank
  // before the last `>` of the expected text keeps the bound's own `>` apart from the one that
  // closes the list.
  const SplitCase cases[] = {
      {"struct S<T: Into<Vec<u8>>=Vec<u8>>(T);", "<T: Into<Vec<u8>> >"},
      {"struct S<T=Vec<u8>, U=Vec<Vec<T>>>(T, U);", "<T, U>"},
      {"struct S<const N: usize = {1}, T: A<B<C>>= D>(T);",
       "<const N: usize, T: A<B<C>> >"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.source);
    Result<DeriveItem> item = parse_derive_item(lex(cx, c.source).tokens);
    ASSERT_TRUE(item.ok()) << item.error().message;
    // The defaults are not part of this form, so a `>` given to the wrong side would show up as a
    // changed bound or as leftovers of the default.
    EXPECT_EQ(print_tokens(split_generics_for_impl(item->generics).impl_params),
              printed(c.impl_params));
  }
}

// --- Expressions

struct ExpressionCase {
  std::string_view source;  // an expression, then `, rest`
  std::string_view taken;   // what the expression parser takes
  ValueKind kind = ValueKind::Other;
};

TEST(ParserExpressions, EndAtTheTopLevelComma) {
  ExpansionContext cx;
  // The hard part is telling which commas belong to the expression. In `f::<u8, u16>()` the `::`
  // makes `<` open arguments, so the comma is inside; in `a < b, c > d` the `<` is a comparison
  // and the expression ends after `b`. Commas between the bars of a closure, as in `|a, b| a + b`,
  // are inside as well.
  const ExpressionCase cases[] = {
      {"f::<u8, u16>(), x", "f::<u8, u16>()"},
      {"<T as Tr>::f::<A, B>(1, 2), x", "<T as Tr>::f::<A, B>(1, 2)"},
      {"Vec::<u8>::new().len(), x", "Vec::<u8>::new().len()"},
      {"x.map::<u8, _>(|a, b| a + b)?.0.1, x",
       "x.map::<u8, _>(|a, b| a + b)?.0.1"},
      {"|a, b| a + b, x", "|a, b| a + b"},
      {"|(a, b): (u8, u8), &c| -> u8 { a }, x",
       "|(a, b): (u8, u8), &c| -> u8 { a }"},
      {"move || 1, x", "move || 1"},
      {"async move { 1 }.await, x", "async move { 1 }.await"},
      {"a < b, c > d", "a < b"},
      {"a<-1, x", "a<-1"},
      {"a >= b && c <= d || !e, x", "a >= b && c <= d || !e"},
      {"a >>= 1, x", "a >>= 1"},
      {"x = y = 1, z", "x = y = 1"},
      {"1 << 2 >> 3 | 4 ^ 5 & 6 % 7, x", "1 << 2 >> 3 | 4 ^ 5 & 6 % 7"},
      {"a..b, x", "a..b"},
      {"..=b, x", "..=b"},
      {"a.., x", "a.."},
      {".., x", ".."},
      {"S { a: 1, b, ..s }, x", "S { a: 1, b, ..s }"},
      {"[1; N], x", "[1; N]"},
      {"(1, 2), x", "(1, 2)"},
      {"if let Some(x) = y && z { 1 } else { 2 }, x",
       "if let Some(x) = y && z { 1 } else { 2 }"},
      {"match x { S { a, .. } | T(a, _) if a > 0 => a, _ => 0 }, x",
       "match x { S { a, .. } | T(a, _) if a > 0 => a, _ => 0 }"},
      {"for (i, _) in v.iter().enumerate() { s += i; }, x",
       "for (i, _) in v.iter().enumerate() { s += i; }"},
      {"while x < 10 { x += 1 }, x", "while x < 10 { x += 1 }"},
      {"'outer: loop { break 'outer 1; }, x",
       "'outer: loop { break 'outer 1; }"},
      {"return 1, x", "return 1"},
      {"break, x", "break"},
      {"m!{ a, b }, x", "m!{ a, b }"},
      {"vec![1, 2](3), x", "vec![1, 2](3)"},
      {"&mut *x as *mut u8 as usize, x", "&mut *x as *mut u8 as usize"},
      {"&raw const x, y", "&raw const x"},
      {"x as Vec<u8>, y", "x as Vec<u8>"},
      {"{ let v: Vec<u8> = Vec::new(); v.len() }, x",
       "{ let v: Vec<u8> = Vec::new(); v.len() }"},
      {"{ struct S { a: u8 } impl S {} const X: S = S { a: 1 }; X.a }, x",
       "{ struct S { a: u8 } impl S {} const X: S = S { a: 1 }; X.a }"},
      {"unsafe { core::mem::transmute::<u32, i32>(1) }, x",
       "unsafe { core::mem::transmute::<u32, i32>(1) }"},
      {"const { 1 + 1 }, x", "const { 1 + 1 }"},
  };
  for (const ExpressionCase& c : cases) {
    SCOPED_TRACE(c.source);
    TokenList tokens = lex(cx, c.source).tokens;
    // The cursor is kept after the parse because its position is half of what is tested.
    ParseCursor cursor(tokens);
    Result<ValueExpr> value = parse_expression(cursor);
    ASSERT_TRUE(value.ok()) << value.error().message;
    EXPECT_EQ(print_tokens(value->tokens), printed(c.taken));
    // The comma must be left for the caller, which needs it to separate list entries. Together
    // with the line above, this shows that the expression ended neither too early nor too late.
    EXPECT_TRUE(cursor.peek_punct(','));
  }
}

// The top form of an expression and, for a negation or an invisible group,
// the chain of operands below it with their own tokens.
TEST(ParserExpressions, TopFormAndOperands) {
  ExpansionContext cx;
  struct FormCase {
    std::string_view source;
    // The length matters as well: `- - -7` has four entries, three negations and then the literal.
    std::vector<ValueKind> chain;  // the top form, then each operand
    // Entry `i - 1` belongs to `chain[i]`, since the top form's tokens are the whole source. The
    // list may be shorter than the chain, and levels without an entry are checked for their kind
    // alone.
    std::vector<std::string_view> operand_tokens = {};
  };
  using K = ValueKind;
  // The top form is the operation applied last. `-1 + 2` is a sum and `-1 as u8` a cast, so both
  // are Other, while `-x.y()` negates the result of the call and stays a Negation with `x.y()` as
  // its operand. Parentheses are not looked through: `(1)` is Other and not an integer literal.
  const FormCase cases[] = {
      {"7", {K::IntegerLiteral}},
      {"0x10u8", {K::IntegerLiteral}},
      {"b'A'", {K::ByteLiteral}},
      {"\"s\"", {K::StringLiteral}},
      {"r##\"s\"##", {K::StringLiteral}},
      {"b\"s\"", {K::Other}},
      {"c\"s\"", {K::Other}},
      {"'a'", {K::Other}},
      {"1.0", {K::Other}},
      {"true", {K::Other}},
      {"N", {K::Other}},
      {"(1)", {K::Other}},
      {"1 + 1", {K::Other}},
      {"-1 + 2", {K::Other}},
      {"-1 as u8", {K::Other}},
      {"!1", {K::Other}},
      {"*x", {K::Other}},
      {"-1", {K::Negation, K::IntegerLiteral}, {"1"}},
      {"-b'a'", {K::Negation, K::ByteLiteral}, {"b'a'"}},
      {"- - -7",
       {K::Negation, K::Negation, K::Negation, K::IntegerLiteral},
       {"- - 7", "- 7", "7"}},
      {"-(1)", {K::Negation, K::Other}, {"(1)"}},
      {"-x.y()", {K::Negation, K::Other}, {"x.y()"}},
      {"-!1", {K::Negation, K::Other}, {"!1"}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.source);
    TokenList tokens = lex(cx, c.source).tokens;
    ParseCursor cursor(tokens);
    Result<ValueExpr> value = parse_expression(cursor);
    ASSERT_TRUE(value.ok()) << value.error().message;
    // No comma follows in these sources, so a complete parse must use up the input.
    EXPECT_TRUE(cursor.is_at_end());
    EXPECT_EQ(print_tokens(value->tokens), print_tokens(tokens));
    // Walks down one operand per round. For `-1` it stands on the Negation, then on the
    // IntegerLiteral, and is null after the second round.
    const ValueExpr* level = &*value;
    for (size_t i = 0; i < c.chain.size(); ++i) {
      // Stops the test before the null pointer is read, when the real chain ends sooner than the
      // table says.
      ASSERT_NE(level, nullptr) << "chain too short at " << i;
      EXPECT_EQ(level->kind, c.chain[i]) << "at " << i;
      // Round 0 is skipped because the tokens of the whole expression were compared just before
      // the loop.
      if (i > 0 && i - 1 < c.operand_tokens.size()) {
        EXPECT_EQ(print_tokens(level->tokens),
                  printed(c.operand_tokens[i - 1]));
      }
      // Null marks the end of the chain, which the checks at the top of the next round and after
      // the loop rely on.
      level = level->operand.empty() ? nullptr : &level->operand[0];
    }
    // Catches the opposite case: after the last expected form there must be no further operand.
    EXPECT_EQ(level, nullptr) << "chain too long";
  }
}

TEST(ParserExpressions, InvisibleGroupsAroundOperands) {
  ExpansionContext cx;
  // `-$e` with `$e` = `-1`, and `$e + 1`.
  TokenList negated;
  // Source text has no way to write an invisible group, so the list is put together by hand: a `-`
  // token and then the wrapped `-1`.
  negated.push(make_punct_token('-', Spacing::Alone, call_site_span()));
  negated.append(parser_test::invisible(lex(cx, "-1").tokens));
  ParseCursor cursor(negated);
  Result<ValueExpr> value = parse_expression(cursor);
  ASSERT_TRUE(value.ok()) << value.error().message;
  ASSERT_EQ(value->kind, ValueKind::Negation);
  // The two minus signs do not cancel and the group is not unwrapped. The levels are Negation,
  // InvisibleGroup, Negation, IntegerLiteral.
  const ValueExpr& group = value->operand.at(0);
  EXPECT_EQ(group.kind, ValueKind::InvisibleGroup);
  EXPECT_EQ(group.operand.at(0).kind, ValueKind::Negation);
  EXPECT_EQ(group.operand.at(0).operand.at(0).kind, ValueKind::IntegerLiteral);

  // Here the group is just the left operand of a sum. The form must be that of the sum, Other
  // without operands, and not InvisibleGroup merely because the first token opens such a group.
  TokenList sum = parser_test::invisible(lex(cx, "1").tokens);
  sum.append(lex(cx, "+ 1").tokens);
  ParseCursor sum_cursor(sum);
  Result<ValueExpr> added = parse_expression(sum_cursor);
  ASSERT_TRUE(added.ok()) << added.error().message;
  EXPECT_EQ(added->kind, ValueKind::Other);
  EXPECT_TRUE(added->operand.empty());
}

// --- The nesting limit

TokenList nested_groups(ExpansionContext& cx, Delimiter delimiter, size_t depth,
                        std::string_view inner) {
  TokenList out;
  // Keeps the opening positions so that the groups can be closed from the inside out. Loops build
  // the nesting, so the depth is a problem for the parser under test and not for this helper.
  std::vector<size_t> open;
  for (size_t i = 0; i < depth; ++i) {
    open.push_back(
        out.open_group(delimiter, call_site_span(), call_site_span()));
  }
  out.append(lex(cx, inner).tokens);
  while (!open.empty()) {
    out.close_group(open.back(), call_site_span());
    open.pop_back();
  }
  return out;
}

TokenList repeated(ExpansionContext& cx, std::string_view prefix, size_t count,
                   std::string_view middle, std::string_view suffix = "") {
  // The unit is lexed once and appended `count` times: `A<` twice, then `u8`, then `>` twice reads
  // as `A<A<u8>>`. An empty suffix adds nothing, which suits prefix operators such as `-` or `&`.
  TokenList unit = lex(cx, prefix).tokens;
  TokenList closing = lex(cx, suffix).tokens;
  TokenList out;
  for (size_t i = 0; i < count; ++i) out.append(unit);
  out.append(lex(cx, middle).tokens);
  for (size_t i = 0; i < count; ++i) out.append(closing);
  return out;
}

// Parses one expression from the front and returns its result. Whether tokens are left over is not
// part of the answer, since the nesting tests ask only about success or the error.
Result<ValueExpr> expression_of(const TokenList& tokens) {
  ParseCursor cursor(tokens);
  return parse_expression(cursor);
}

TEST(ParserNesting, FarBeyondRealCodeIsAnErrorNotACrash) {
  ExpansionContext cx;
  // Far above the depths that the last test of this file requires to work. Recursion this deep
  // without a limit could use up the call stack, which would end the whole test program and not
  // just fail one check.
  constexpr size_t kDeep = 100000;
  Result<TypeExpr> parentheses =
      parse_type_tokens(nested_groups(cx, Delimiter::Parenthesis, kDeep, "u8"));
  ASSERT_FALSE(parentheses.ok());
  EXPECT_EQ(parentheses.error().message, "nesting too deep");

  // The nesting here comes from angle brackets, which are punctuation and not token groups, so a
  // limit on group depth alone would not catch it. The same goes for the `&` and `-` chains that
  // follow.
  Result<TypeExpr> generics =
      parse_type_tokens(repeated(cx, "A<", kDeep, "u8", ">"));
  ASSERT_FALSE(generics.ok());
  EXPECT_EQ(generics.error().message, "nesting too deep");

  Result<TypeExpr> references =
      parse_type_tokens(repeated(cx, "&", kDeep, "u8"));
  ASSERT_FALSE(references.ok());
  EXPECT_EQ(references.error().message, "nesting too deep");

  Result<ValueExpr> minus = expression_of(repeated(cx, "-", kDeep, "1"));
  ASSERT_FALSE(minus.ok());
  EXPECT_EQ(minus.error().message, "nesting too deep");

  // The four delimiters are different constructs to the expression parser: a parenthesised value,
  // an array, a block and a substituted fragment. Each needs the limit on its own path.
  for (Delimiter d : {Delimiter::Parenthesis, Delimiter::Bracket,
                      Delimiter::Brace, Delimiter::None}) {
    Result<ValueExpr> groups = expression_of(nested_groups(cx, d, kDeep, "1"));
    ASSERT_FALSE(groups.ok());
    EXPECT_EQ(groups.error().message, "nesting too deep");
  }
  // In these forms the right-hand side is again an expression, so repeating the prefix nests
  // without any bracket: `x = x = 1` is an assignment inside an assignment.
  for (std::string_view unit : {"x = ", "|a| ", "!", "&mut ", "return "}) {
    SCOPED_TRACE(unit);
    Result<ValueExpr> nested = expression_of(repeated(cx, unit, kDeep, "1"));
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error().message, "nesting too deep");
  }

  // Through an item: a field type and a discriminant.
  TokenList deep_item = lex(cx, "enum E").tokens;
  // The brace is opened and closed by hand so that the deep part can be inserted between. The
  // result reads `enum E { A = - - ... 1 }`.
  size_t body = deep_item.open_group(Delimiter::Brace, call_site_span(),
                                     call_site_span());
  deep_item.append(lex(cx, "A =").tokens);
  deep_item.append(repeated(cx, "-", kDeep, "1"));
  deep_item.close_group(body, call_site_span());
  Result<DeriveItem> parsed = parse_derive_item(deep_item);
  ASSERT_FALSE(parsed.ok());
  // The limit's message must arrive unchanged through the variant and the item, not replaced by an
  // error about the enum's body.
  EXPECT_EQ(parsed.error().message, "nesting too deep");
}

// A long flat expression or list is no nesting at all.
TEST(ParserNesting, LongFlatInputIsFine) {
  ExpansionContext cx;
  // One operand followed by 20000 more at the same level. Were each operator counted as a level,
  // this would hit the limit that the test above expects.
  TokenList sum = lex(cx, "1").tokens;
  for (int i = 0; i < 20000; ++i) sum.append(lex(cx, "+ 1").tokens);
  EXPECT_TRUE(expression_of(sum).ok());

  // An `else if` chain can be read as an `if` nested in each `else`, which would make this 20001
  // levels deep. It has to count as flat.
  TokenList chain = lex(cx, "if a {}").tokens;
  for (int i = 0; i < 20000; ++i) chain.append(lex(cx, "else if a {}").tokens);
  EXPECT_TRUE(expression_of(chain).ok());
}

// Nesting as deep as real code goes is accepted.
TEST(ParserNesting, RealisticDepthIsAccepted) {
  ExpansionContext cx;
  // These depths are floors for the limit, one for each form, and they differ: 200 minus signs,
  // 100 levels in types, 60 parentheses and 40 blocks in expressions. Lowering the limit, or
  // charging more levels for one construct, can make a line here fail.
  EXPECT_TRUE(
      parse_type_tokens(nested_groups(cx, Delimiter::Parenthesis, 100, "u8"))
          .ok());
  EXPECT_TRUE(parse_type_tokens(repeated(cx, "Vec<", 100, "u8", ">")).ok());
  EXPECT_TRUE(
      expression_of(nested_groups(cx, Delimiter::Parenthesis, 60, "1")).ok());
  EXPECT_TRUE(expression_of(nested_groups(cx, Delimiter::Brace, 40, "1")).ok());
  EXPECT_TRUE(expression_of(repeated(cx, "-", 200, "1")).ok());
}

}  // namespace
}  // namespace flatcast_derive
