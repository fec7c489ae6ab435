// Fragments that a declarative macro substituted into an item reach the
// derives inside invisible groups. Sources here write such a group as
// `$( ... )`; the tests turn each into an invisible group before parsing, so
// `&$('a) u8` is what `&$lt u8` becomes with `$lt:lifetime` bound to `'a`.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lib.hpp"
#include "parser_test_support.hpp"
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "traits.hpp"

namespace flatcast_derive {
namespace {

using parser_test::expect_slice_of_input;
using parser_test::lex;

// Copies `tokens` with their groups. `open` appends what goes before the
// group that opens at an index and gives the delimiter of its copy; `leaf`
// appends each other token, or what stands for it.
template <class Open, class Leaf>
TokenList copy_tokens(const TokenList& tokens, Open&& open, Leaf&& leaf) {
  // The copy runs in one loop with an explicit stack instead of recursion, so a list nested 100000
  // groups deep costs heap and not call stack. Groups in `tokens` must be balanced, because each
  // close token takes the entry at the back of that stack.
  TokenList out;
  // What open_group returned for the groups still open, innermost last; close_group needs it to
  // pair the delimiters. The input index `i` cannot serve for this, since the callbacks add and
  // drop tokens and positions in the copy shift.
  std::vector<size_t> groups;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.is_group_open()) {
      // `open` has to run before open_group: what it appends, such as the `$` that `shown` puts
      // back, must stand in front of the new group.
      Delimiter d = open(out, i);
      groups.push_back(out.open_group(d, t.span, t.group_span));
    } else if (t.is_group_close()) {
      // The close token does not reach `leaf`, and close_group is given no delimiter. The choice
      // `open` made for the opening end therefore decides the whole group.
      out.close_group(groups.back(), t.span);
      groups.pop_back();
    } else {
      leaf(out, i);
    }
  }
  return out;
}

// `$` before a parenthesised group makes that group invisible. The
// punctuation before such a group is made Alone, as the compiler hands it.
TokenList with_fragments(const TokenList& tokens) {
  // True for a `$` whose next token opens a parenthesised group. The bounds test comes before the
  // look at `i + 1`, so a `$` at the very end of the list is an ordinary token.
  auto marks = [&](size_t i) {
    return tokens[i].is_punct('$') && i + 1 < tokens.size() &&
           tokens[i + 1].is_group_open(Delimiter::Parenthesis);
  };
  // In `&$('a) u8` the `&` is copied, the `$` is dropped, the parentheses become an invisible
  // group around `'a`, and `u8` is copied. Nested marks need no extra care: in `$($(3))` the inner
  // `$` is met as a leaf inside the outer group, which gives two invisible groups.
  return copy_tokens(
      tokens,
      [&](TokenList&, size_t i) {
        // `i` is the opening delimiter, so its mark is the token before it. The `i > 0` test
        // guards a list that begins with a group, where `i - 1` would wrap around.
        return i > 0 && marks(i - 1) ? Delimiter::None : tokens[i].delimiter;
      },
      [&](TokenList& out, size_t i) {
        // A marked `$` is never pushed; the only trace it can leave is the spacing of the token
        // before it.
        if (!marks(i)) {
          out.push(tokens[i]);
        } else if (!out.empty() && out.back().kind == TokenKind::Punctuation) {
          // With the `$` gone, the last token in `out` now stands directly before an invisible
          // group. In `Lit<-$(3)>` this is the `-`, whatever spacing it had when the `$` still
          // followed it.
          out[out.size() - 1].spacing = Spacing::Alone;
        }
      });
}

// Tokens printed with each invisible group shown as `$( ... )` again.
std::string shown(const TokenList& tokens) {
  // This reverses with_fragments for printing. Invisible groups become visible in the text, so a
  // comparison notices when the parser has dropped a group, added one or moved its edge.
  return print_tokens(copy_tokens(
      tokens,
      [&](TokenList& out, size_t i) {
        const Token& t = tokens[i];
        // Groups with a visible delimiter are copied as they are; only `None` falls through to the
        // two lines that write the `$` and the parentheses.
        if (t.delimiter != Delimiter::None) return t.delimiter;
        out.push(make_punct_token('$', Spacing::Alone, t.span));
        return Delimiter::Parenthesis;
      },
      [&](TokenList& out, size_t i) { out.push(tokens[i]); }));
}

// `text` as `shown` prints it.
std::string shown(std::string_view text) {
  // Expected texts take the same road as the tested pieces: lexed, marked, then printed back. Both
  // sides of a comparison thus get their blanks from one printer, and the way a case is spaced in
  // the source does not decide the result.
  ExpansionContext cx;
  return shown(with_fragments(lex(cx, text).tokens));
}

// The pieces of an item that hold what it was parsed from: attributes,
// visibility, generic parameters, where predicates, fields, and variants
// with their discriminants.
std::vector<TokenList> pieces_of(const DeriveItem& item) {
  // The order in which pieces are pushed is part of the contract with the cases below, because
  // their `pieces` are compared as a whole list.
  std::vector<TokenList> pieces;
  for (const ItemAttribute& a : item.attributes) pieces.push_back(a.tokens);
  // An item without a visibility adds no piece, so its case does not have to list an empty text.
  if (!item.visibility.tokens.empty()) {
    pieces.push_back(item.visibility.tokens);
  }
  // A parameter's tokens include its bounds and default: `const N: usize = { $(let x = 3); x }` is
  // one piece, although the impl header later leaves the default out.
  for (const GenericParams::Entry& e : item.generics.params) {
    pieces.push_back(e.param.tokens);
  }
  if (item.generics.where_clause) {
    for (const WherePredicate& p : item.generics.where_clause->predicates) {
      pieces.push_back(p.predicate.tokens);
    }
  }
  // A field is one piece with its own visibility in front, as in `pub(in $(self::m)) a: u8`. The
  // visibility pushed above is the item's.
  for (const FieldDef& f : item.body.fields.fields) pieces.push_back(f.tokens);
  for (const EnumVariant& v : item.body.variants) {
    pieces.push_back(v.tokens);
    // The variant's tokens already contain the discriminant, so its text appears twice: `B = $(3)`
    // gives the piece `B = $(3)` and then `$(3)`.
    if (v.discriminant) pieces.push_back(v.discriminant->tokens);
  }
  return pieces;
}

// One row of the table. The designated initializers in the test must name the members in the order
// in which they are declared here.
struct FragmentCase {
  std::string_view name;
  std::string_view source;
  /// The pieces of pieces_of, each as written.
  std::vector<std::string_view> pieces;
  /// The impl header's parameters and arguments, when they hold one.
  std::string_view impl_params = "";
  // Left empty, this and `impl_params` are still compared, so a case without generic parameters
  // checks that the split yields no tokens for either.
  std::string_view type_args = "";
};

// Each source is parsed once and checked three ways: the printed pieces, the pieces against the
// input list, and the two bracketed forms that an impl header would use.
TEST(ParserFragments, EveryPositionParsesAndPrintsBack) {
  ExpansionContext cx;
  // The bracketed forms differ in what they keep. For `'b: $('a)` the parameters keep the bound
  // and the arguments have just `'b`; for a const parameter with a default they are `<const N:
  // usize>` and `<N>`. A parameter that is itself a fragment, `$('a)`, keeps its invisible group
  // in both.
  const FragmentCase cases[] = {
      {.name = "lifetime as a parameter and after `&`",
       .source = "struct P<$('a), T> { a: &$('a) T, b: &$('a) mut T }",
       .pieces = {"$('a)", "T", "a: &$('a) T", "b: &$('a) mut T"},
       .impl_params = "<$('a), T>",
       .type_args = "<$('a), T>"},
      {.name = "lifetime as a generic argument and in bounds",
       .source = "struct P<'a, 'b: $('a)> where $('a): 'b, 'b: $('a) "
                 "{ c: Cell<$('a)>, d: Box<dyn Tr + $('b)> }",
       .pieces = {"'a", "'b: $('a)", "$('a): 'b", "'b: $('a)", "c: Cell<$('a)>",
                  "d: Box<dyn Tr + $('b)>"},
       .impl_params = "<'a, 'b: $('a)>",
       .type_args = "<'a, 'b>"},
      {.name = "lifetime in a binder, passed on by two macros",
       .source = "struct P<T> where for<$($('a))> T: Fn(&$($('a)) u8) "
                 "{ f: for<$('b)> fn(&$('b) u8), t: T }",
       .pieces = {"T", "for<$($('a))> T: Fn(&$($('a)) u8)",
                  "f: for<$('b)> fn(&$('b) u8)", "t: T"},
       .impl_params = "<T>",
       .type_args = "<T>"},
      {.name = "literal, expression and block as const arguments",
       .source = "struct P { a: Lit<$(3)>, b: Lit<$(-3)>, c: Lit<-$(3)>, "
                 "d: Lit<$({ 3 })>, e: Lit<$(N)>, f: Lit<$($(3))>, "
                 "g: Lit<$(u8), $(\"s\")> }",
       .pieces = {"a: Lit<$(3)>", "b: Lit<$(-3)>", "c: Lit<-$(3)>",
                  "d: Lit<$({ 3 })>", "e: Lit<$(N)>", "f: Lit<$($(3))>",
                  "g: Lit<$(u8), $(\"s\")>"}},
      {.name = "path in a restricted visibility",
       .source = "pub(in $(crate::m)) struct P { pub(in $(self::m)) a: u8 }",
       .pieces = {"pub(in $(crate::m))", "pub(in $(self::m)) a: u8"}},
      {.name = "path of an attribute",
       .source = "#[$(allow)(unused)] #[$(doc) = \"text\"] struct P;",
       .pieces = {"#[$(allow)(unused)]", "#[$(doc) = \"text\"]"}},
      {.name = "path as a trait of a qualified path and as bounds",
       .source =
           "struct P<T: ?$(Sized) + $(Tr)> where T: for<'a> $(Fn(&'a u8)) "
           "{ a: <T as $(Tr)>::A, b: Box<T> }",
       .pieces = {"T: ?$(Sized) + $(Tr)", "T: for<'a> $(Fn(&'a u8))",
                  "a: <T as $(Tr)>::A", "b: Box<T>"},
       .impl_params = "<T: ?$(Sized) + $(Tr)>",
       .type_args = "<T>"},
      {.name = "literal as the ABI of a function pointer",
       .source = "struct P { f: extern $(\"C\") fn(u8) -> u8, "
                 "g: unsafe extern $($(\"C\")) fn() }",
       .pieces = {"f: extern $(\"C\") fn(u8) -> u8",
                  "g: unsafe extern $($(\"C\")) fn()"}},
      {.name = "paths of patterns and of a macro call",
       .source = "struct P { a: [u8; { let $(W)(v) = $(W)(3); "
                 "let $(N) { v: w } = N { v: $(m)!(1) }; "
                 "match (w, v) { ($(N) { .. }, _) | (_, $(W)(..)) => 1, "
                 "_ => v } }] }",
       .pieces = {"a: [u8; { let $(W)(v) = $(W)(3); "
                  "let $(N) { v: w } = N { v: $(m)!(1) }; "
                  "match (w, v) { ($(N) { .. }, _) | (_, $(W)(..)) => 1, "
                  "_ => v } }]"}},
      {.name = "statement and item in a block",
       .source = "struct P { a: [u8; { $(let x = 3); x }], "
                 "b: [u8; { $(let y = 3) $(#[allow(unused)] let z = y;) y }], "
                 "c: [u8; { $(const Y: usize = 4;) $(fn f() {}) Y }] }",
       .pieces = {"a: [u8; { $(let x = 3); x }]",
                  "b: [u8; { $(let y = 3) $(#[allow(unused)] let z = y;) y }]",
                  "c: [u8; { $(const Y: usize = 4;) $(fn f() {}) Y }]"}},
      {.name = "expressions that end a statement as their forms do",
       .source = "struct P { a: [u8; { $(if c { 1 } else { 2 }) $({ 3 }) "
                 "$(x += 1) $(x) + 1 }] }",
       .pieces = {"a: [u8; { $(if c { 1 } else { 2 }) $({ 3 }) $(x += 1) "
                  "$(x) + 1 }]"}},
      {.name = "label and blocks of control flow",
       .source = "struct P { a: [u8; $('l): { break $('l) 4 }], "
                 "b: [u8; if c $({ 4 }) else $({ 5 })], "
                 "c: [u8; loop $({ break 4 })], "
                 "d: [u8; { while c $({ }) 4 }], "
                 "e: [u8; const $({ 4 })], "
                 "f: [u8; $('m): loop { continue $('m) }] }",
       .pieces = {"a: [u8; $('l): { break $('l) 4 }]",
                  "b: [u8; if c $({ 4 }) else $({ 5 })]",
                  "c: [u8; loop $({ break 4 })]",
                  "d: [u8; { while c $({ }) 4 }]", "e: [u8; const $({ 4 })]",
                  "f: [u8; $('m): loop { continue $('m) }]"}},
      {.name = "statements in a discriminant and a const default",
       .source = "enum E<const N: usize = { $(let x = 3); x }> "
                 "{ A = { $(let x = 1); x }, B = $(3) }",
       .pieces = {"const N: usize = { $(let x = 3); x }",
                  "A = { $(let x = 1); x }", "{ $(let x = 1); x }", "B = $(3)",
                  "$(3)"},
       .impl_params = "<const N: usize>",
       .type_args = "<N>"},
  };
  for (const FragmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The marked list stays in a named variable because each piece is compared with it again after
    // the parse.
    TokenList input = with_fragments(lex(cx, c.source).tokens);
    Result<DeriveItem> item = parse_derive_item(input);
    // The assertion has to be fatal, since the code below dereferences `item`. A source that fails
    // to parse therefore ends the test, and the rows after it are not run.
    ASSERT_TRUE(item.ok()) << item.error().message << " in " << c.source;
    std::vector<std::string> pieces, expected;
    for (const TokenList& piece : pieces_of(*item)) {
      pieces.push_back(shown(piece));
      // Equal text alone would also be reached by tokens that were rebuilt, so the piece is handed
      // over together with the input it was parsed from.
      expect_slice_of_input(piece, input, "piece");
    }
    for (std::string_view piece : c.pieces) expected.push_back(shown(piece));
    // Comparing whole vectors covers count and order too: a missing, extra or misplaced piece
    // fails here, even if the others match.
    EXPECT_EQ(pieces, expected);
    SplitGenerics split = split_generics_for_impl(item->generics);
    EXPECT_EQ(shown(split.impl_params), shown(c.impl_params));
    EXPECT_EQ(shown(split.type_args), shown(c.type_args));
  }
}

// A discriminant keeps its own rule: an invisible group is one operand,
// whatever it holds.
TEST(ParserFragments, DiscriminantIsOneOperand) {
  // The second source traces to four levels: `-$($(-1))` is a negation, then the outer invisible
  // group, then the inner one, then the negation of `1`. The two groups stay two levels and are
  // not merged.
  ExpansionContext cx;
  Result<DeriveItem> item = parse_derive_item(
      with_fragments(lex(cx, "enum E { A = $(3), B = -$($(-1)) }").tokens));
  ASSERT_TRUE(item.ok()) << item.error().message;
  // `a` and `b` refer into `item`, which must outlive them; the fatal assertion above is what
  // makes dereferencing it valid.
  const ValueExpr& a = *item->body.variants[0].discriminant;
  EXPECT_EQ(a.kind, ValueKind::InvisibleGroup);
  EXPECT_EQ(a.operand.at(0).kind, ValueKind::IntegerLiteral);
  const ValueExpr& b = *item->body.variants[1].discriminant;
  EXPECT_EQ(b.kind, ValueKind::Negation);
  EXPECT_EQ(b.operand.at(0).kind, ValueKind::InvisibleGroup);
  // The level above was already reached with `at(0)`, so plain indexing is enough here, and
  // `at(0)` is used again for the one new step down.
  EXPECT_EQ(b.operand[0].operand.at(0).kind, ValueKind::InvisibleGroup);
  EXPECT_EQ(b.operand[0].operand[0].operand.at(0).kind, ValueKind::Negation);
}

// Where the group holds something else than the grammar expects there, the
// messages are those the group got before.
TEST(ParserFragments, OtherContentsAreStillRejected) {
  ExpansionContext cx;
  struct Case {
    std::string_view source;
    std::string_view message;
  };
  // The second message speaks of what follows the where clause and not of a bound: `'a:` may have
  // an empty bound list, so the list ends before `$(u8)` and the group is then the unexpected
  // token. In the other rows the group stands where a parameter, a labelled loop or block, or the
  // body of an `if` is needed.
  const Case cases[] = {
      {"struct P<$(T: Copy)>;",
       "expected generic parameter, found "
       "macro-substituted tokens"},
      {"struct P<'a> where 'a: $(u8);",
       "expected `{` or `;`, found macro-substituted tokens"},
      {"struct P { a: [u8; 'a: $(1)] }",
       "expected `loop`, `while`, `for` or a block, found macro-substituted "
       "tokens"},
      {"struct P { a: [u8; if c $(1)] }",
       "expected `{`, found macro-substituted tokens"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Result<DeriveItem> item =
        parse_derive_item(with_fragments(lex(cx, c.source).tokens));
    ASSERT_FALSE(item.ok());
    EXPECT_EQ(item.error().message, c.message);
  }
}

// `tokens` with the identifier HOLE replaced by `contents` inside `depth`
// invisible groups.
TokenList fill_hole(const TokenList& tokens, const TokenList& contents,
                    int depth) {
  // Existing groups keep their delimiter; only the leaf callback changes anything. With a `depth`
  // of 0 the contents would be spliced in with no group around them.
  return copy_tokens(
      tokens, [&](TokenList&, size_t i) { return tokens[i].delimiter; },
      [&](TokenList& out, size_t i) {
        const Token& t = tokens[i];
        if (!t.is_identifier("HOLE")) {
          out.push(t);
          return;
        }
        // Like the stack in copy_tokens, this keeps the opening positions, because the wrappers
        // are opened and closed inside a single leaf call, where the outer loop does not track
        // them.
        std::vector<size_t> wrappers;
        for (int level = 0; level < depth; ++level) {
          wrappers.push_back(out.open_group(Delimiter::None, t.span, t.span));
        }
        out.append(contents);
        // Closing runs from the last opened wrapper to the first, so the groups nest properly. The
        // wrappers take their spans from the HOLE token.
        for (int level = depth - 1; level >= 0; --level) {
          out.close_group(wrappers[level], t.span);
        }
      });
}

// Hostile nesting of invisible groups in each of these positions is the
// nesting error, whatever the innermost group holds.
TEST(ParserFragments, HostileNestingIsTheNestingError) {
  ExpansionContext cx;
  constexpr int kDeep = 100000;
  // Each source puts HOLE where the grammar can take a fragment: a generic parameter, a
  // reference's lifetime, a generic argument, an ABI, a bound, an attribute path, a statement, a
  // loop body and a label.
  const std::string_view sources[] = {
      "struct P<HOLE> { a: u8 }",          "struct P { a: &HOLE u8 }",
      "struct P { a: Lit<HOLE> }",         "struct P { a: extern HOLE fn() }",
      "struct P<T: ?HOLE> { a: T }",       "#[HOLE(unused)] struct P;",
      "struct P { a: [u8; { HOLE 1 }] }",  "struct P { a: [u8; loop HOLE] }",
      "struct P { a: [u8; HOLE: { 1 }] }",
  };
  // Crossed with the sources these give 9 * 5 = 45 inputs, and in many of them the content does
  // not fit the position, such as `3` after `&`. The depth must be reported before that mismatch.
  const std::string_view contents[] = {"'a", "3", "Sized", "{ }", "let x = 1"};
  for (std::string_view source : sources) {
    for (std::string_view inside : contents) {
      SCOPED_TRACE(std::string(source) + " with " + std::string(inside));
      Result<DeriveItem> item = parse_derive_item(
          fill_hole(lex(cx, source).tokens, lex(cx, inside).tokens, kDeep));
      ASSERT_FALSE(item.ok());
      EXPECT_EQ(item.error().message, "nesting too deep");
    }
  }
}

// Attribute arguments passed on as a `meta`, `ty` or `path` fragment read as
// the same arguments written out.
TEST(ParserFragments, AttributeArgumentsReadAsWritten) {
  ExpansionContext cx;
  struct Case {
    std::string_view with_fragment;
    std::string_view written;
  };
  // The fourth row sets two fragments side by side without a comma, and it must still read as the
  // written list that has one. The last row wraps the attribute's path and not its arguments.
  const Case repr_cases[] = {
      {"#[repr($(C))]", "#[repr(C)]"},
      {"#[repr($(packed))]", "#[repr(packed)]"},
      {"#[repr($(C), $(u8))]", "#[repr(C, u8)]"},
      {"#[repr($($(u16)) $(align(4)))]", "#[repr(u16, align(4))]"},
      {"#[repr($(packed(2)), C)]", "#[repr(packed(2), C)]"},
      {"#[$(repr)(transparent)]", "#[repr(transparent)]"},
  };
  for (const Case& c : repr_cases) {
    SCOPED_TRACE(c.with_fragment);
    // Runs one attribute through parsing, get_repr and printing. Failures come back as text that
    // names the stage, so they appear in the comparison's output instead of stopping the loop.
    auto repr_of = [&cx](std::string_view attribute,
                         bool fragments) -> std::string {
      std::string source = std::string(attribute) + " struct S { a: u8 }";
      TokenList tokens = lex(cx, source).tokens;
      Result<DeriveItem> item =
          parse_derive_item(fragments ? with_fragments(tokens) : tokens);
      if (!item.ok()) return "parse error: " + item.error().message;
      Result<Representation> repr = get_repr(item->attributes);
      if (!repr.ok()) return "repr error: " + repr.error().message;
      TokenList written;
      // The parsed representation is printed, not the attribute's own tokens. Those differ between
      // the two spellings, while the value read from them must not.
      append_representation(cx, written, *repr);
      return print_tokens(written);
    };
    EXPECT_EQ(repr_of(c.with_fragment, true), repr_of(c.written, false));
  }

  // The crate path and the custom bounds, through the derives' output.
  const Case derive_cases[] = {
      {"#[flatcast($(crate = \"fc\"))] struct S<T> { a: PhantomData<T> }",
       "#[flatcast(crate = \"fc\")] struct S<T> { a: PhantomData<T> }"},
      {"#[flatcast(other, $(crate = $(\"fc\")))] struct S { a: u8 }",
       "#[flatcast(other, crate = \"fc\")] struct S { a: u8 }"},
      {"#[zeroable($(bound = \"\"))] struct S<T> { a: PhantomData<T> }",
       "#[zeroable(bound = \"\")] struct S<T> { a: PhantomData<T> }"},
  };
  for (const Case& c : derive_cases) {
    SCOPED_TRACE(c.with_fragment);
    std::string output = print_tokens(
        derive_zeroable(cx, with_fragments(lex(cx, c.with_fragment).tokens)));
    EXPECT_EQ(output,
              print_tokens(derive_zeroable(cx, lex(cx, c.written).tokens)));
    // Two identical compile errors would satisfy the comparison above, so this line makes sure the
    // shared output is a real expansion.
    EXPECT_EQ(output.find("compile_error"), std::string::npos) << output;
  }
}

// The message of an output that is one compile error, or nothing.
std::string compile_error_message(const TokenList& output) {
  // Written as `i + 2 < size` so that a list shorter than three tokens skips the loop; `size() -
  // 2` would wrap around there.
  for (size_t i = 0; i + 2 < output.size(); ++i) {
    if (output[i].is_identifier("compile_error")) {
      // Takes the first literal after the name and steps over whatever lies between, such as the
      // `!` and the opening delimiter. A literal that has no string value yields the empty text.
      for (size_t j = i + 1; j < output.size(); ++j) {
        if (output[j].is_literal()) {
          return string_literal_value(output[j].text).value_or("");
        }
      }
    }
  }
  return "";
}

// A hint's own errors stay those of the hint parser; a value of `bound` in
// an invisible group is still no string literal.
TEST(ParserFragments, AttributeArgumentErrors) {
  ExpansionContext cx;
  struct Case {
    std::string_view source;
    std::string_view message;
  };
  const Case cases[] = {
      {"#[repr($(simd))] struct S;",
       "unexpected end of input, unrecognized representation hint"},
      {"#[repr($(C) $(C))] struct S;",
       "unexpected end of input, duplicate representation hint"},
      {"#[repr($(align))] struct S;",
       "unexpected end of input, expected parentheses"},
      {"#[flatcast($(other = 1))] struct S;", "expected `,`"},
      {"#[zeroable(bound = $(\"\"))] struct S;",
       "zeroable attribute must be `zeroable(bound = \"Type: Trait\")`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // derive_zeroable returns tokens and not a Result, so an error can be seen only as the
    // `compile_error` call within its output.
    TokenList output =
        derive_zeroable(cx, with_fragments(lex(cx, c.source).tokens));
    // The full output is printed on failure, because an empty message on the left only says that
    // no error text was found.
    EXPECT_EQ(compile_error_message(output), c.message) << print_tokens(output);
  }
}

}  // namespace
}  // namespace flatcast_derive
