// The item parser over a corpus of real-world definitions: every piece is
// printed back and checked against the input token for token, spans
// included.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser_test_support.hpp"
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"

namespace flatcast_derive {
namespace {

using parser_test::expect_slice_of_input;
using parser_test::expect_tokens_from_input;
using parser_test::lex;
using parser_test::printed;

// Builds a compact text for a discriminant's shape by recursing through `operand`, so nesting
// shows in the result: `- - 3` becomes "neg(neg(int))". The corpus tables spell their expected
// kinds in exactly this notation, so a changed word here has to be changed there too.
std::string kind_name(const ValueExpr& value) {
  switch (value.kind) {
    case ValueKind::IntegerLiteral:
      return "int";
    case ValueKind::ByteLiteral:
      return "byte";
    case ValueKind::StringLiteral:
      return "str";
    case ValueKind::Other:
      return "other";
    case ValueKind::Negation:
      // The operand is held in a container, so emptiness is tested before element 0 is read. A
      // negation without an operand prints as "neg(?)", which turns up as a readable mismatch in
      // the test output.
      return "neg(" +
             (value.operand.empty() ? std::string("?")
                                    : kind_name(value.operand[0])) +
             ")";
    // The group stays visible in the name, so a wrapped `-3` gives "group(neg(int))" and can be
    // told apart from a bare "neg(int)".
    case ValueKind::InvisibleGroup:
      return "group(" +
             (value.operand.empty() ? std::string("?")
                                    : kind_name(value.operand[0])) +
             ")";
  }
  // Reached only if `kind` holds a value that none of the cases above names; each case returns by
  // itself.
  return "?";
}

// One expected enum variant. `source` covers the whole variant, including its attributes,
// visibility, fields and discriminant, because it is compared with the printed form of all the
// variant's tokens.
struct ExpectedVariant {
  std::string_view source;     // the variant as written
  // Leaving this empty is itself an expectation: the parsed variant must then have no
  // discriminant, as otherwise its text gains a " : kind" suffix that the expected text lacks.
  std::string_view kind = "";  // the discriminant's form, when it has one
};

// One row of a corpus table. The tables use designated initializers, which C++ requires in
// declaration order, so moving a member here breaks rows that name it. An omitted member keeps its
// default, and `run_case` still checks it: a row without `visibility` asserts that the item has
// none.
struct CorpusCase {
  std::string_view source;
  // Rows for enums and unions must set this, since an omitted body kind is compared as Struct.
  ItemBody::Kind body = ItemBody::Kind::Struct;
  std::string_view visibility = "";
  // Only the outer attributes of the item belong here, without their arguments: `#[repr(C)]` is
  // listed as "repr". Attributes on fields are covered by `check_spans`, and those on variants are
  // also part of the variant's text.
  std::vector<std::string_view> attributes = {};  // attribute paths
  /// Fields as `name: type`, or the type alone for positional fields.
  std::vector<std::string_view> fields = {};
  // An enum's payload fields are written inside the variant text, not in `fields`, which is
  // compared with the item's own field list only.
  std::vector<ExpectedVariant> variants = {};
  // The parameter list as an impl header declares it: bounds and parameter attributes stay,
  // defaults go. For `<T: Copy + Default = f32, const R: usize = 4>` this is `<T: Copy + Default,
  // const R: usize>`.
  std::string_view impl_params = "";
  // The same parameters reduced to their names, as they are written after the type: `<'a, T:
  // ?Sized + 'a>` becomes `<'a, T>`, and `const N: usize` becomes plain `N`.
  std::string_view type_args = "";
  // Includes the `where` keyword and a trailing comma if the input has one. It is empty both when
  // there is no clause and when `where` is followed by no predicates.
  std::string_view where_clause = "";
};

// Renders a field in the form the tables are compared in. Visibility and attributes are left out,
// so `#[serde(rename = "y")] pub x: u8` is expected as just `x: u8`; a positional field yields its
// type alone.
std::string field_text(const FieldDef& field) {
  std::string type = print_tokens(field.type.tokens);
  if (!field.name) return type;
  // The name is a single token, passed as a pointer and a count of one. The colon is set between
  // blanks to match printed tokens, where `a: T` reads "a : T".
  return print_tokens(&*field.name, 1) + " : " + type;
}

// Every piece that keeps tokens must be a run of the input with its spans.
void check_spans(const DeriveItem& item, const TokenList& input) {
  // Shared by the item, its fields and its variants. It has to be defined before `check_fields`,
  // which calls it through its by-reference capture.
  auto check_attributes = [&](const std::vector<ItemAttribute>& attributes) {
    for (const ItemAttribute& a : attributes) {
      expect_slice_of_input(a.tokens, input, "attribute");
      expect_slice_of_input(a.path.tokens, input, "attribute path");
      expect_slice_of_input(a.args, input, "attribute arguments");
    }
  };
  // Serves both the item's own fields and the payload of each enum variant, so a variant such as
  // `Named { x: u8, y: T }` gets the same span checks as a struct body.
  auto check_fields = [&](const FieldList& list) {
    expect_slice_of_input(list.tokens, input, "field list");
    // The visibility of a field is not part of `field_text`, so among the corpus checks this loop
    // is where it is looked at, and only for its origin in the input, not for its expected text.
    for (const FieldDef& f : list.fields) {
      expect_slice_of_input(f.tokens, input, "field");
      expect_slice_of_input(f.type.tokens, input, "field type");
      expect_slice_of_input(f.visibility.tokens, input, "field visibility");
      check_attributes(f.attributes);
    }
  };
  check_attributes(item.attributes);
  expect_slice_of_input(item.visibility.tokens, input, "visibility");
  // Each parameter is checked in three pieces: the full parameter, its declaration and its bare
  // name. The latter two matter for the impl header, which repeats a parameter without its
  // default, and for the type arguments, which repeat only the name.
  for (const GenericParams::Entry& e : item.generics.params) {
    expect_slice_of_input(e.param.tokens, input, "generic parameter");
    expect_slice_of_input(e.param.declaration, input, "declaration");
    expect_slice_of_input(e.param.name, input, "parameter name");
  }
  // The clause is optional, so its predicates may be read only after this test. An item without
  // one, such as `struct Unit;`, skips the loop.
  if (item.generics.where_clause) {
    for (const WherePredicate& p : item.generics.where_clause->predicates) {
      expect_slice_of_input(p.predicate.tokens, input, "where predicate");
    }
  }
  // Runs for enums too, whose rows expect no fields at this level; their fields are visited
  // through the variants below.
  check_fields(item.body.fields);
  expect_slice_of_input(item.body.variants_group, input, "variants");
  for (const EnumVariant& v : item.body.variants) {
    expect_slice_of_input(v.tokens, input, "variant");
    check_attributes(v.attributes);
    check_fields(v.fields);
    if (v.discriminant) {
      expect_slice_of_input(v.discriminant->tokens, input, "discriminant");
    }
  }
  // The split lists are put together from pieces, so they need not be one unbroken run of the
  // input: dropping `= f32` from `<T: Copy = f32, U>` leaves a gap. That is why they get the
  // looser token check instead of the slice check used above.
  SplitGenerics split = split_generics_for_impl(item.generics);
  expect_tokens_from_input(split.impl_params, input, "impl parameters");
  expect_tokens_from_input(split.type_args, input, "type arguments");
  expect_tokens_from_input(split.where_clause, input, "where clause");
}

// Parses one row's source and compares every member of the row with the result. The comparisons
// are made on printed tokens, so blanks between words in a table do not matter, while a missing,
// extra or reordered token does.
void run_case(const CorpusCase& c) {
  // Each row gets its own context, declared ahead of the lexed source so that it is destroyed
  // after it. Nothing carries over from one row to the next.
  ExpansionContext cx;
  // Adds the row's source to each failure reported below, which is what identifies the row, as all
  // of them fail at the same source positions.
  SCOPED_TRACE(c.source);
  LexedSource lexed = lex(cx, c.source);
  Result<DeriveItem> parsed = parse_derive_item(lexed.tokens);
  // Must stay fatal, because the next line dereferences the result. ASSERT returns from `run_case`
  // only, so the remaining rows of the table still run after a parse failure.
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const DeriveItem& item = *parsed;

  EXPECT_EQ(item.body.kind, c.body);
  // The item must hold on to the complete input, attributes and closing tokens included, so the
  // parser cannot silently skip anything it did not understand.
  EXPECT_EQ(print_tokens(item.tokens), print_tokens(lexed.tokens));
  EXPECT_EQ(print_tokens(item.visibility.tokens), printed(c.visibility));

  // Whole vectors are compared, not elements one by one. A wrong count or order therefore fails as
  // well, without any indexing that could run past the end.
  std::vector<std::string> attributes, expected_attributes;
  for (const ItemAttribute& a : item.attributes) {
    attributes.push_back(print_tokens(a.path.tokens));
  }
  // The expected text goes through `printed` so that both sides have the same token spacing: a
  // table may say `a::b::c` as it would be written in source.
  for (std::string_view a : c.attributes)
    expected_attributes.push_back(printed(a));
  EXPECT_EQ(attributes, expected_attributes);

  std::vector<std::string> fields, expected_fields;
  for (const FieldDef& f : item.body.fields.fields)
    fields.push_back(field_text(f));
  for (std::string_view f : c.fields) expected_fields.push_back(printed(f));
  EXPECT_EQ(fields, expected_fields);

  std::vector<std::string> variants, expected_variants;
  for (const EnumVariant& v : item.body.variants) {
    std::string text = print_tokens(v.tokens);
    // The kind is joined to the variant's text, so `A = -1` is compared as "A = - 1 : neg(int)".
    // One mismatch then shows both what was parsed and how it was classified.
    if (v.discriminant) text += " : " + kind_name(*v.discriminant);
    variants.push_back(text);
  }
  for (const ExpectedVariant& v : c.variants) {
    std::string text = printed(v.source);
    // The conversion is needed because a `std::string_view` cannot simply be added to a string in
    // C++20.
    if (!v.kind.empty()) text += " : " + std::string(v.kind);
    expected_variants.push_back(text);
  }
  EXPECT_EQ(variants, expected_variants);

  // Checks the text of the split; `check_spans` makes the split again to check where its tokens
  // come from.
  SplitGenerics split = split_generics_for_impl(item.generics);
  EXPECT_EQ(print_tokens(split.impl_params), printed(c.impl_params));
  EXPECT_EQ(print_tokens(split.type_args), printed(c.type_args));
  EXPECT_EQ(print_tokens(split.where_clause), printed(c.where_clause));

  // The text comparisons above would accept tokens that were made anew with the right spelling.
  // This step also ties them to the input's spans.
  check_spans(item, lexed.tokens);
}

// The rows concentrate on where a default ends. A comma or `>` inside `Vec<T>` or `{ 2 + 2 }` must
// not end it early, and a negative `-1` belongs to it. Parameter attributes survive in the impl
// parameters but not in the type arguments, and `struct Empty<> {}` must give nothing for both,
// not an empty pair of angle brackets.
TEST(ParserCorpus, StructsWithGenericsBoundsAndDefaults) {
  // The blanks in expected texts like `W: >` and `< #[cfg` keep neighbouring punctuation apart,
  // which matters for joint and separate punctuation. Keep them when editing a row.
  const CorpusCase cases[] = {
      {.source = "#[repr(C)] pub struct Pair<T> { pub a: T, pub b: T }",
       .visibility = "pub",
       .attributes = {"repr"},
       .fields = {"a: T", "b: T"},
       .impl_params = "<T>",
       .type_args = "<T>"},
      {.source = "pub struct Wrapper<'a, T: ?Sized + 'a>(pub &'a T);",
       .visibility = "pub",
       .fields = {"&'a T"},
       .impl_params = "<'a, T: ?Sized + 'a>",
       .type_args = "<'a, T>"},
      {.source = "pub(crate) struct Matrix<T: Copy + Default = f32, const R: "
                 "usize = 4, const C: usize = 4> { data: [[T; C]; R] }",
       .visibility = "pub(crate)",
       .fields = {"data: [[T; C]; R]"},
       .impl_params = "<T: Copy + Default, const R: usize, const C: usize>",
       .type_args = "<T, R, C>"},
      {.source = "struct DefaultsMix<'a, T: 'a + Clone = String, const N: i32 "
                 "= -1, U = Vec<T>> { t: &'a T, u: U }",
       .fields = {"t: &'a T", "u: U"},
       .impl_params = "<'a, T: 'a + Clone, const N: i32, U>",
       .type_args = "<'a, T, N, U>"},
      {.source = "struct ConstBlockDefault<const N: usize = { 2 + 2 }, const "
                 "M: u8 = M0> { a: [u8; N] }",
       .fields = {"a: [u8; N]"},
       .impl_params = "<const N: usize, const M: u8>",
       .type_args = "<N, M>"},
      {.source = "struct Lifetimes<'a, 'b: 'a, 'c: 'a + 'b> { a: &'a u8, b: "
                 "&'b mut &'c u8 }",
       .fields = {"a: &'a u8", "b: &'b mut &'c u8"},
       .impl_params = "<'a, 'b: 'a, 'c: 'a + 'b>",
       .type_args = "<'a, 'b, 'c>"},
      {.source = "struct Bounds<T: ?Sized + Send + 'static, U: for<'a> "
                 "Fn(&'a T) -> bool, V: (Clone) + Copy, W:>(PhantomData<(U, "
                 "V, W)>, Box<T>);",
       .fields = {"PhantomData<(U, V, W)>", "Box<T>"},
       .impl_params = "<T: ?Sized + Send + 'static, U: for<'a> Fn(&'a T) -> "
                      "bool, V: (Clone) + Copy, W: >",
       .type_args = "<T, U, V, W>"},
      {.source = "struct Attributed<#[cfg(feature = \"x\")] T, #[allow(x)] "
                 "'a, #[doc = \"n\"] const N: usize = 1>(&'a T);",
       .fields = {"&'a T"},
       .impl_params = "< #[cfg(feature = \"x\")] T, #[allow(x)] 'a, #[doc = "
                      "\"n\"] const N: usize>",
       .type_args = "<T, 'a, N>"},
      {.source = "struct Empty<> {}", .impl_params = "", .type_args = ""},
      {.source = "struct TrailingParams<T, U,>(T, U,);",
       .fields = {"T", "U"},
       .impl_params = "<T, U>",
       .type_args = "<T, U>"},
  };
  for (const CorpusCase& c : cases) run_case(c);
}

// The clause sits in different places: before the semicolon of a unit struct, after the
// parentheses of a tuple struct, and before the braces otherwise. The rows also cover predicates
// with empty bounds (`F:`), lifetime predicates, `for<'a>` binders, and commas inside `Fn(...)` or
// before the body.
TEST(ParserCorpus, WhereClausesInEachPosition) {
  // `struct WhereEmpty where { a: u8 }` sets no `where_clause`: a keyword without predicates must
  // split to nothing, even though the tokens of the item still contain it.
  const CorpusCase cases[] = {
      {.source = "struct Unit;"},
      {.source = "struct UnitGeneric<T> where T: Copy;",
       .impl_params = "<T>",
       .type_args = "<T>",
       .where_clause = "where T: Copy"},
      {.source = "struct Tuple<T>(T, u8) where T: Clone;",
       .fields = {"T", "u8"},
       .impl_params = "<T>",
       .type_args = "<T>",
       .where_clause = "where T: Clone"},
      {.source = "struct Hrtb<F> where F: for<'a> Fn(&'a u8) -> &'a u8, { f: "
                 "F }",
       .fields = {"f: F"},
       .impl_params = "<F>",
       .type_args = "<F>",
       .where_clause = "where F: for<'a> Fn(&'a u8) -> &'a u8,"},
      {.source = "struct Trailing<A, B,> where A: Clone, B: Copy, { a: A, b: "
                 "B, }",
       .fields = {"a: A", "b: B"},
       .impl_params = "<A, B>",
       .type_args = "<A, B>",
       .where_clause = "where A: Clone, B: Copy,"},
      {.source =
           "struct Binder<F> where for<'a> F: Fn(&'a str), 'static: 'static, "
           "F:, { f: F }",
       .fields = {"f: F"},
       .impl_params = "<F>",
       .type_args = "<F>",
       .where_clause = "where for<'a> F: Fn(&'a str), 'static: 'static, F: ,"},
      {.source = "struct Qualified<I: Iterator> where I::Item: Copy, <I as "
                 "Iterator>::Item: Default { i: I, last: Option<I::Item> }",
       .fields = {"i: I", "last: Option<I::Item>"},
       .impl_params = "<I: Iterator>",
       .type_args = "<I>",
       .where_clause = "where I::Item: Copy, <I as Iterator>::Item: Default"},
      {.source = "struct WhereEmpty where { a: u8 }", .fields = {"a: u8"}},
      {.source = "struct Shift<T>(Vec<Vec<Vec<T>>>) where T: Into<Vec<u8>>;",
       .fields = {"Vec<Vec<Vec<T>>>"},
       .impl_params = "<T>",
       .type_args = "<T>",
       .where_clause = "where T: Into<Vec<u8>>"},
      {.source = "pub union GenericUnion<T: Copy> where T: 'static { t: T, "
                 "raw: [u8; 4] }",
       .body = ItemBody::Kind::Union,
       .visibility = "pub",
       .fields = {"t: T", "raw: [u8; 4]"},
       .impl_params = "<T: Copy>",
       .type_args = "<T>",
       .where_clause = "where T: 'static"},
      {.source = "enum WhereEnum<T> where T: Copy + 'static { A(T) }",
       .body = ItemBody::Kind::Enum,
       .variants = {{"A(T)"}},
       .impl_params = "<T>",
       .type_args = "<T>",
       .where_clause = "where T: Copy + 'static"},
  };
  for (const CorpusCase& c : cases) run_case(c);
}

// Type parsing has to find the end of each field on its own, as angle brackets are not token
// groups. In `Vec<Vec<u8>>` the two closing brackets must be counted separately, in `fn() -> T`
// the `>` of the arrow must not count as one, and commas in `PhantomData<(U, V)>` do not end the
// field.
TEST(ParserCorpus, FieldTypes) {
  // The `Vis` row separates visibility from type: `pub(crate) u16` has a restricted visibility,
  // whereas in `pub (u8, u16)` the parentheses are a tuple type, and `crate::A` is a path with no
  // visibility. The last row expects a `///` comment to arrive as a `doc` attribute.
  const CorpusCase cases[] = {
      {.source = "pub(super) struct Nested { v: Vec<Vec<u8>> }",
       .visibility = "pub(super)",
       .fields = {"v: Vec<Vec<u8>>"}},
      {.source = "pub(self) struct RefArr<'a, T, const N: usize> { r: &'a mut "
                 "[T; N] }",
       .visibility = "pub(self)",
       .fields = {"r: &'a mut [T; N]"},
       .impl_params = "<'a, T, const N: usize>",
       .type_args = "<'a, T, N>"},
      {.source = "pub(in crate::inner) struct FnPtr { f: fn(u8) -> u8, g: "
                 "unsafe extern \"C\" fn(*const u8, ...) -> i32, h: "
                 "fn(name: u8, _: u16), i: fn() -> ! }",
       .visibility = "pub(in crate::inner)",
       .fields = {"f: fn(u8) -> u8",
                  "g: unsafe extern \"C\" fn(*const u8, ...) -> i32",
                  "h: fn(name: u8, _: u16)", "i: fn() -> !"}},
      {.source = "pub struct ExternFns { a: extern fn(), b: extern \"system\" "
                 "fn(i32) -> i32, c: for<'a> unsafe fn(&'a u8) }",
       .visibility = "pub",
       .fields = {"a: extern fn()", "b: extern \"system\" fn(i32) -> i32",
                  "c: for<'a> unsafe fn(&'a u8)"}},
      {.source = "struct Assoc<T: Tr> { a: <T as Tr>::A, b: <T>::B, c: <<T "
                 "as Tr>::A as Tr>::B }",
       .fields = {"a: <T as Tr>::A", "b: <T>::B", "c: <<T as Tr>::A as Tr>::B"},
       .impl_params = "<T: Tr>",
       .type_args = "<T>"},
      {.source = "struct Boxed { f: Box<dyn Fn(u8) -> u8 + Send>, g: Box<dyn "
                 "FnMut(&str, u8) + Send + Sync + 'static> }",
       .fields = {"f: Box<dyn Fn(u8) -> u8 + Send>",
                  "g: Box<dyn FnMut(&str, u8) + Send + Sync + 'static>"}},
      {.source = "struct DynLife<'a> { f: &'a (dyn Fn(&str) -> bool + Send + "
                 "'a), g: Box<dyn for<'b> Fn(&'b u8) + 'a>, h: Box<Trait + "
                 "Send> }",
       .fields = {"f: &'a (dyn Fn(&str) -> bool + Send + 'a)",
                  "g: Box<dyn for<'b> Fn(&'b u8) + 'a>",
                  "h: Box<Trait + Send>"},
       .impl_params = "<'a>",
       .type_args = "<'a>"},
      {.source = "struct ConstLen<const N: usize> { data: [u8; { N * 2 }] }",
       .fields = {"data: [u8; { N * 2 }]"},
       .impl_params = "<const N: usize>",
       .type_args = "<N>"},
      {.source = "struct Phantom<T> { _m: PhantomData<fn() -> T> }",
       .fields = {"_m: PhantomData<fn() -> T>"},
       .impl_params = "<T>",
       .type_args = "<T>"},
      {.source = "struct Ptrs { a: *const u8, b: *mut *const [u16] }",
       .fields = {"a: *const u8", "b: *mut *const [u16]"}},
      {.source = "struct Tuples { a: (), b: (u8,), c: (u8, (u16, u32)), d: "
                 "((u8)) }",
       .fields = {"a: ()", "b: (u8,)", "c: (u8, (u16, u32))", "d: ((u8))"}},
      {.source = "struct Macros { a: my_type!(u8), b: [u8; size!(4)], c: "
                 "m![x], d: m!{ y } }",
       .fields = {"a: my_type!(u8)", "b: [u8; size!(4)]", "c: m![x]",
                  "d: m!{ y }"}},
      {.source = "struct Bindings<I: Iterator<Item = u8>, J: "
                 "IntoIterator<Item: Copy, IntoIter = std::vec::IntoIter<u8>>> "
                 "{ i: I, j: J }",
       .fields = {"i: I", "j: J"},
       .impl_params = "<I: Iterator<Item = u8> , J: IntoIterator<Item: Copy, "
                      "IntoIter = std::vec::IntoIter<u8>> >",
       .type_args = "<I, J>"},
      {.source = "struct GatBinding<T: Lend<Item<'static> = &'static u8>>(T);",
       .fields = {"T"},
       .impl_params = "<T: Lend<Item<'static> = &'static u8> >",
       .type_args = "<T>"},
      {.source = "struct Paths { a: ::std::vec::Vec<u8>, b: crate::Foo, c: "
                 "self::Bar, d: super::super::Baz, e: Vec::<u8> }",
       .fields = {"a: ::std::vec::Vec<u8>", "b: crate::Foo", "c: self::Bar",
                  "d: super::super::Baz", "e: Vec::<u8>"}},
      {.source = "struct ConstArgs<const N: usize> { a: Foo<3>, b: Foo<-1>, "
                 "c: Foo<{ N + 1 }>, d: Foo<true>, e: Foo<'static, N> }",
       .fields = {"a: Foo<3>", "b: Foo<-1>", "c: Foo<{ N + 1 }>",
                  "d: Foo<true>", "e: Foo<'static, N>"},
       .impl_params = "<const N: usize>",
       .type_args = "<N>"},
      {.source = "struct Arrays { a: [u8; 4], b: [[u8; 2]; 3], c: [u8; "
                 "core::mem::size_of::<u64>()], d: [u8; N as usize + 1] }",
       .fields = {"a: [u8; 4]", "b: [[u8; 2]; 3]",
                  "c: [u8; core::mem::size_of::<u64>()]",
                  "d: [u8; N as usize + 1]"}},
      {.source = "struct RawIdents { r#type: u8, r#match: r#struct }",
       .fields = {"r#type: u8", "r#match: r#struct"}},
      {.source = "struct Vis(pub u8, pub(crate) u16, pub (u8, u16), pub(in "
                 "super::x) u32, crate::A);",
       .fields = {"u8", "u16", "(u8, u16)", "u32", "crate::A"}},
      {.source = "#[derive(Clone)] #[doc = \" Docs\"] #[cfg_attr(test, "
                 "derive(Debug))] struct Attrs { #[doc = \"x\"] "
                 "#[serde(rename = \"y\")] pub x: u8 }",
       .attributes = {"derive", "doc", "cfg_attr"},
       .fields = {"x: u8"}},
      {.source = "/// Documented.\n#[a::b::c] #[unsafe(no_mangle)] struct "
                 "DocComment;",
       .attributes = {"doc", "a::b::c", "unsafe"}},
  };
  for (const CorpusCase& c : cases) run_case(c);
}

// Only a lone literal, or minus signs before an expression, gets a specific kind. `1 + 1`, `(2)`
// and `1u8 as isize` are "other" although they contain integers, and `-(1)` is "neg(other)"
// because the parentheses are not looked through.
TEST(ParserCorpus, EnumsAndDiscriminants) {
  // Many rows test where an expression stops. The comma in `f::<u8, u16>()` stands outside any
  // token group and must not start a new variant, while `1 << 4` and `x > 3` use the same
  // characters as operators. `pub C` is accepted, and its visibility stays part of the variant's
  // tokens.
  const CorpusCase cases[] = {
      {.source = "#[repr(i8)] enum Signed { A = -1, B = 0, C = 1 }",
       .body = ItemBody::Kind::Enum,
       .attributes = {"repr"},
       .variants = {{"A = -1", "neg(int)"},
                    {"B = 0", "int"},
                    {"C = 1", "int"}}},
      {.source = "#[repr(u8)] enum Bytes { A = b'A', B = b'\\n' }",
       .body = ItemBody::Kind::Enum,
       .attributes = {"repr"},
       .variants = {{"A = b'A'", "byte"}, {"B = b'\\n'", "byte"}}},
      {.source = "#[repr(u8)] enum Hex { A = 0x10u8, B = 0b1010, C = 1_000, "
                 "D = 0o17 }",
       .body = ItemBody::Kind::Enum,
       .attributes = {"repr"},
       .variants = {{"A = 0x10u8", "int"},
                    {"B = 0b1010", "int"},
                    {"C = 1_000", "int"},
                    {"D = 0o17", "int"}}},
      {.source = "#[repr(u32)] enum Expr { A = 1 + 1, B = 1 << 4, C = (2), D "
                 "= !0, E = - - 3, F = -(1), G = N }",
       .body = ItemBody::Kind::Enum,
       .attributes = {"repr"},
       .variants = {{"A = 1 + 1", "other"},
                    {"B = 1 << 4", "other"},
                    {"C = (2)", "other"},
                    {"D = !0", "other"},
                    {"E = - - 3", "neg(neg(int))"},
                    {"F = -(1)", "neg(other)"},
                    {"G = N", "other"}}},
      {.source = "#[repr(u16)] enum Turbo { A = f::<u8, u16>(), B = "
                 "size_of::<u64>() as u16, C = <u8 as Tr>::X, D = "
                 "x.max::<u16>(1)? }",
       .body = ItemBody::Kind::Enum,
       .attributes = {"repr"},
       .variants = {{"A = f::<u8, u16>()", "other"},
                    {"B = size_of::<u64>() as u16", "other"},
                    {"C = <u8 as Tr>::X", "other"},
                    {"D = x.max::<u16>(1)?", "other"}}},
      {.source =
           "enum Fields<T> { Unit, Tuple(u8, T), Named { x: u8, y: T }, }",
       .body = ItemBody::Kind::Enum,
       .variants = {{"Unit"}, {"Tuple(u8, T)"}, {"Named { x: u8, y: T }"}},
       .impl_params = "<T>",
       .type_args = "<T>"},
      {.source = "#[repr(C, u8)] pub enum Mixed<T> where T: Copy { #[doc = "
                 "\"a\"] A(T) = 1, B { b: u16 } = 2, pub C }",
       .body = ItemBody::Kind::Enum,
       .visibility = "pub",
       .attributes = {"repr"},
       .variants = {{"#[doc = \"a\"] A(T) = 1", "int"},
                    {"B { b: u16 } = 2", "int"},
                    {"pub C"}},
       .impl_params = "<T>",
       .type_args = "<T>",
       .where_clause = "where T: Copy"},
      {.source = "enum Blocks { A = { const X: u8 = 3; X }, B = unsafe { 4 }, "
                 "C = if true { 5 } else if false { 6 } else { 7 }, D = match "
                 "7 { 0 | 1 => 2, x if x > 3 => { x } _ => 0 }, E = loop { "
                 "break 8; } }",
       .body = ItemBody::Kind::Enum,
       .variants = {{"A = { const X: u8 = 3; X }", "other"},
                    {"B = unsafe { 4 }", "other"},
                    {"C = if true { 5 } else if false { 6 } else { 7 }",
                     "other"},
                    {"D = match 7 { 0 | 1 => 2, x if x > 3 => { x } _ => 0 }",
                     "other"},
                    {"E = loop { break 8; }", "other"}}},
      {.source = "enum Casts { A = 'a' as isize, B = 1u8 as isize, C = \"s\", "
                 "D = r#\"raw\"#, E = b\"bytes\", F = true, G = 1.5 }",
       .body = ItemBody::Kind::Enum,
       .variants = {{"A = 'a' as isize", "other"},
                    {"B = 1u8 as isize", "other"},
                    {"C = \"s\"", "str"},
                    {"D = r#\"raw\"#", "str"},
                    {"E = b\"bytes\"", "other"},
                    {"F = true", "other"},
                    {"G = 1.5", "other"}}},
      {.source = "enum Closures { A = (|x: u8| -> u8 { x + 1 })(1) as isize, "
                 "B = [1, 2, 3][1], C = S { a: 1 }.a, D = T(2).0, E = "
                 "(move || 3)(), F = [0; 4].len() as isize }",
       .body = ItemBody::Kind::Enum,
       .variants = {{"A = (|x: u8| -> u8 { x + 1 })(1) as isize", "other"},
                    {"B = [1, 2, 3][1]", "other"},
                    {"C = S { a: 1 }.a", "other"},
                    {"D = T(2).0", "other"},
                    {"E = (move || 3)()", "other"},
                    {"F = [0; 4].len() as isize", "other"}}},
      {.source = "enum Statements { A = { let (a, b) = (1, 2); let Some(c) = "
                 "Some(3) else { panic!() }; for i in 0..a { } while let "
                 "[x, ..] = [b] { break; } fn helper() -> u8 { 1 } a + b + c "
                 "}, B = 'l: { break 'l 5 } }",
       .body = ItemBody::Kind::Enum,
       .variants = {{"A = { let (a, b) = (1, 2); let Some(c) = Some(3) else { "
                     "panic!() }; for i in 0..a { } while let [x, ..] = [b] { "
                     "break; } fn helper() -> u8 { 1 } a + b + c }",
                     "other"},
                    {"B = 'l: { break 'l 5 }", "other"}}},
      {.source = "enum Unicode { Ünïcödé = 1, 日本 = 2 }",
       .body = ItemBody::Kind::Enum,
       .variants = {{"Ünïcödé = 1", "int"}, {"日本 = 2", "int"}}},
      {.source = "#[repr(C)] union Bits { f: f32, u: u32 }",
       .body = ItemBody::Kind::Union,
       .attributes = {"repr"},
       .fields = {"f: f32", "u: u32"}},
  };
  for (const CorpusCase& c : cases) run_case(c);
}

// A struct named `union` and a field named `union` stay what they are: the
// keyword is contextual.
TEST(ParserItems, UnionIsAContextualKeyword) {
  // One context serves all the sources lexed in this test, in contrast to `run_case`, which makes
  // a new one for each.
  ExpansionContext cx;
  // The loop only requires that each form parses. The third is the tightest: the first `union` is
  // the keyword and the second is the type's name.
  for (std::string_view source :
       {"struct union;", "struct S { union: u8 }", "union union { a: u8 }"}) {
    SCOPED_TRACE(source);
    LexedSource lexed = lex(cx, source);
    Result<DeriveItem> item = parse_derive_item(lexed.tokens);
    // Fatal for the entire test, not just this source: ASSERT leaves the enclosing function, which
    // here is the test body.
    ASSERT_TRUE(item.ok()) << item.error().message;
  }
  // Parsed again outside the loop to show which `union` was taken for what: the body kind proves
  // the first was read as the keyword, the identifier proves the second was read as the name.
  LexedSource lexed = lex(cx, "union union { a: u8 }");
  Result<DeriveItem> item = parse_derive_item(lexed.tokens);
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(item->body.kind, ItemBody::Kind::Union);
  EXPECT_EQ(item->ident.text, "union");
}

// The words that only later editions reserve are names wherever a name may
// stand; `dyn` still begins a trait object where one may.
TEST(ParserItems, WordsOfLaterEditionsAreNames) {
  // Used only for the path literal at the end of the test; the rows go through `run_case` with
  // contexts of their own.
  ExpansionContext cx;
  // `dyn` has to be decided by what follows it. In `dyn Tr + 'a`, `dyn ?Sized` and `dyn for<'b>
  // Fn(&'b u8)` it starts a trait object, but in `Vec<dyn>` and `dyn::gen<T>` it is an ordinary
  // name. Likewise `T: async` is a bound by itself, while `async Fn()` is a modified one.
  const CorpusCase cases[] = {
      {.source = "struct S<gen, async, dyn> { gen: gen, async: async, "
                 "await: u8, try: dyn, dyn: Vec<dyn> }",
       .fields = {"gen: gen", "async: async", "await: u8", "try: dyn",
                  "dyn: Vec<dyn>"},
       .impl_params = "<gen, async, dyn>",
       .type_args = "<gen, async, dyn>"},
      {.source = "enum gen { async, await = 2, try(u8), dyn { gen: u8 } }",
       .body = ItemBody::Kind::Enum,
       .variants =
           {{"async"}, {"await = 2", "int"}, {"try(u8)"}, {"dyn { gen: u8 }"}}},
      {.source = "struct S<'a, T: async::Tr + ?Sized> { a: Box<dyn Tr + 'a>, "
                 "b: &'a (dyn Fn() + Send), c: Box<dyn ?Sized>, "
                 "d: dyn::gen<T>, e: <T as dyn::Tr>::X, f: Box<dyn for<'b> "
                 "Fn(&'b u8)> }",
       .fields = {"a: Box<dyn Tr + 'a>", "b: &'a (dyn Fn() + Send)",
                  "c: Box<dyn ?Sized>", "d: dyn::gen<T>",
                  "e: <T as dyn::Tr>::X", "f: Box<dyn for<'b> Fn(&'b u8)>"},
       .impl_params = "<'a, T: async::Tr + ?Sized>",
       .type_args = "<'a, T>"},
      {.source = "struct S { a: [u8; { let async = 1; let r#gen = async; "
                 "try!(gen); await + dyn.await + async { 1 }.await }] }",
       .fields = {"a: [u8; { let async = 1; let r#gen = async; try!(gen); "
                  "await + dyn.await + async { 1 }.await }]"}},
      {.source = "struct S<T> where T: async Fn(), T: async { a: T }",
       .fields = {"a: T"},
       .impl_params = "<T>",
       .type_args = "<T>",
       .where_clause = "where T: async Fn(), T: async"},
  };
  for (const CorpusCase& c : cases) run_case(c);

  // A crate path may name them too.
  LexedSource lexed = lex(cx, "\"gen::async::dyn\"");
  // The escaped quotes are part of the lexed text, so the source yields one string literal token
  // rather than a path, and `front()` is that token.
  std::optional<StringLiteral> literal =
      string_literal_from_token(lexed.tokens.front());
  // Guards the dereference on the next line, since the conversion returns an optional.
  ASSERT_TRUE(literal);
  Result<PathExpr> path = parse_literal_as_path(cx, *literal);
  ASSERT_TRUE(path.ok()) << path.error().message;
  // The printed form has blanks around each `::`, but the two colons stay together.
  EXPECT_EQ(print_tokens(path->tokens), "gen :: async :: dyn");
}

// Macro expansion wraps substituted fragments in invisible groups: a
// visibility (possibly empty), a type, a discriminant, a whole item.
TEST(ParserItems, InvisibleGroupsFromMacroExpansion) {
  // The token lists in this test are put together by hand, because invisible delimiters have no
  // spelling and so cannot be written in a source string for `lex`.
  ExpansionContext cx;
  LexedSource vis = lex(cx, "pub(crate)");
  LexedSource ty = lex(cx, "Vec<u8>");
  LexedSource value = lex(cx, "-3");
  TokenList input;
  // Stands for a visibility fragment such as `$vis`. The finished input reads as `pub(crate)
  // struct S { a: Vec<u8> }`, with groups around the visibility and the type.
  input.append(parser_test::invisible(vis.tokens));
  for (const TokenText piece : {TokenText("struct"), TokenText("S")}) {
    input.push(make_identifier_token(piece, false, call_site_span()));
  }
  // The value returned by `open_group` identifies this group and must be handed to `close_group`
  // once the contents have been added.
  size_t open =
      input.open_group(Delimiter::Brace, call_site_span(), call_site_span());
  // A visibility fragment that matched nothing still leaves a group behind. The parser has to take
  // it as "no visibility" and go on to the field name, not stop at an unexpected group.
  input.append(parser_test::invisible(TokenList{}));
  input.push(make_identifier_token("a", false, call_site_span()));
  input.push(make_punct_token(':', Spacing::Alone, call_site_span()));
  input.append(parser_test::invisible(ty.tokens));
  input.close_group(open, call_site_span());

  Result<DeriveItem> item = parse_derive_item(input);
  ASSERT_TRUE(item.ok()) << item.error().message;
  // The invisible delimiters leave no trace in printed text, so this looks the same as a
  // visibility written directly.
  EXPECT_EQ(print_tokens(item->visibility.tokens), "pub ( crate )");
  // Fatal, so that element 0 is read only when the field exists.
  ASSERT_EQ(item->body.fields.fields.size(), 1u);
  EXPECT_EQ(print_tokens(item->body.fields.fields[0].type.tokens),
            "Vec < u8 >");
  // Printing alone cannot show whether the wrapper was kept, so the first token is inspected
  // directly: the field's type must begin with the opening of the invisible group, not with `Vec`.
  EXPECT_TRUE(item->body.fields.fields[0].type.tokens.front().is_group_open(
      Delimiter::None));

  // An enum passed on whole as an `item` fragment, with a discriminant in
  // an invisible group of its own.
  TokenList rebuilt;
  // Builds `enum E { A = -3 }`, where only the `-3` is wrapped at first; the complete list is
  // wrapped again when it is parsed.
  rebuilt.push(make_identifier_token("enum", false, call_site_span()));
  rebuilt.push(make_identifier_token("E", false, call_site_span()));
  size_t body =
      rebuilt.open_group(Delimiter::Brace, call_site_span(), call_site_span());
  rebuilt.push(make_identifier_token("A", false, call_site_span()));
  rebuilt.push(make_punct_token('=', Spacing::Alone, call_site_span()));
  rebuilt.append(parser_test::invisible(value.tokens));
  rebuilt.close_group(body, call_site_span());
  // The outermost token is now the opening of an invisible group, so the parser must look inside
  // it to find the `enum` keyword.
  Result<DeriveItem> wrapped =
      parse_derive_item(parser_test::invisible(rebuilt));
  ASSERT_TRUE(wrapped.ok()) << wrapped.error().message;
  // Fatal for the same reason as the field count above: the variant is indexed next.
  ASSERT_EQ(wrapped->body.variants.size(), 1u);
  const ValueExpr& discriminant = *wrapped->body.variants[0].discriminant;
  // Exactly one group is expected around the negation. The outer group that wraps the whole item
  // must not show up in the discriminant's shape.
  EXPECT_EQ(kind_name(discriminant), "group(neg(int))");
  // The group's operand is the expression inside it, the entire negation with its sign and not
  // just the literal `3`.
  EXPECT_EQ(print_tokens(discriminant.operand[0].tokens), "- 3");
}

}  // namespace
}  // namespace flatcast_derive
