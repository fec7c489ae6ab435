// Attribute arguments: the cursor operations and their messages and spans,
// nested items, key-value pairs, string values re-read as paths or where
// predicates, and types given as tokens.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser_test_support.hpp"
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"

namespace flatcast_derive {
namespace {

using parser_test::expected_offset;
using parser_test::lex;
using parser_test::Position;
using parser_test::printed;
using parser_test::span_offset;

// The source's item parsed, and its first attribute.
struct AttributeFixture {
  // The texts of the fixture's tokens.
  ExpansionContext cx;
  // Members are initialised in declaration order, and lexed is built from cx and source, so it has
  // to stay below both. The text kept here includes the appended struct, and expected offsets are
  // searched for in this whole text.
  std::string source;
  LexedSource lexed;
  DeriveItem item;

  // An attribute is parsed as part of a whole item, so `#[repr(C)]` becomes `#[repr(C)] struct S;`
  // before lexing.
  explicit AttributeFixture(std::string_view attribute)
      : source(std::string(attribute) + " struct S;"), lexed(lex(cx, source)) {
    Result<DeriveItem> parsed = parse_derive_item(lexed.tokens);
    // A constructor cannot hold a fatal assertion, so a failed item parse is recorded and
    // construction goes on with a default item. The streamed message is evaluated only if the
    // check fails, so error() is not called on a good result.
    EXPECT_TRUE(parsed.ok()) << parsed.error().message;
    if (parsed.ok()) item = std::move(parsed).value();
  }
  const ItemAttribute& attribute() const { return item.attributes.at(0); }
};

// Checks an error's message and that its first and last spans begin where
// the expected texts stand in the source.
void expect_error(const Status& status, const AttributeFixture& f,
                  std::string_view message, Position first,
                  std::optional<Position> last = std::nullopt) {
  // A fatal assertion leaves just this helper. The calling loop goes on with its next case, so one
  // wrong case does not hide the others.
  ASSERT_FALSE(status.ok()) << "expected: " << message;
  const DeriveError& error = status.error();
  EXPECT_EQ(error.message, message);
  // The number in a Position counts earlier occurrences from zero. In `#[repr[C]]` the position
  // {"[", 1} is the bracket after `repr`, as occurrence 0 is the one that opens the attribute.
  EXPECT_EQ(span_offset(f.lexed, error.first), expected_offset(f.source, first))
      << "first span of: " << error.message;
  // Without an expected last position the error has to end at the token where it starts, so a case
  // about a single token gives just one position.
  EXPECT_EQ(span_offset(f.lexed, error.last),
            expected_offset(f.source, last.value_or(first)))
      << "last span of: " << error.message;
}

// A small reader of layout hints over the cursor, the way a `repr` reader
// uses it: hints are identifiers, `align` takes a parenthesised literal and
// `packed` an optional one, commas between hints are optional.
Status read_hints(ParseCursor& cursor) {
  // Each pass takes at least the hint's identifier or returns an error, so the loop comes to an
  // end. An empty list runs no pass and is accepted.
  while (!cursor.is_at_end()) {
    FCD_ASSIGN_OR_RETURN(Token hint, cursor.take_identifier());
    if (hint.text == "align" || hint.text == "packed") {
      // For `align` the group is entered without a look ahead, so a missing one becomes the error
      // of enter_parentheses. For `packed` it is entered only if present, which lets `packed,
      // align(0x10)` go on at the comma.
      if (hint.text == "align" || cursor.peek_parentheses()) {
        FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_parentheses());
        // One literal is taken and inner is dropped without a check that it is at its end. In
        // `align(8 16)` the `16` is therefore left for parse_attribute_arguments to report after
        // this function has returned success.
        FCD_TRY(inner.take_integer_literal());
      }
    } else if (hint.text != "C" && hint.text != "u8") {
      // The hint is already taken here, so the error stands at the token after it. `simd, C` is
      // reported at the comma, and a final `simd` at the closing parenthesis, with the
      // end-of-input prefix added to the message.
      return cursor.error_at_cursor("unrecognized representation hint");
    }
    // Skipping at most one comma here makes `C u8` and `u8, C,` both valid. A second comma in a
    // row would reach take_identifier and fail there.
    cursor.skip_optional_comma();
  }
  return ok_status();
}

// One row for both tests that call parse_attribute_arguments. Rows use designated initialisers, so
// the fields named in a row must keep the order in which they are declared here.
struct ArgumentCase {
  std::string_view attribute;
  std::string_view message = "";  // empty: the arguments parse
  Position first = {};
  // Set only where the error covers several tokens, as with `#[core::repr]`, whose span runs from
  // `core` to `repr`.
  std::optional<Position> last = std::nullopt;
};

// Attributes without a parenthesised group are refused with a message that spells out the
// attribute's own path. If there are no arguments at all the error covers the path, otherwise it
// stands at the token found in place of the parenthesis, such as `=` or `[`.
TEST(ParserAttributeArguments, MessagesAndSpans) {
  // The last rows fix the priority of errors. In `packed(1 2), align(4 5)` both groups have
  // leftovers and the earlier `2` is reported. In `align(8 16), simd` the unknown hint makes the
  // parse function itself fail, and that error goes before the leftover `16`.
  const ArgumentCase cases[] = {
      {.attribute = "#[repr(C u8)]"},
      {.attribute = "#[repr(u8, C,)]"},
      {.attribute = "#[repr()]"},
      {.attribute = "#[repr(packed, align(0x10), packed(2))]"},
      {.attribute = "#[repr(align(-8))]"},
      {.attribute = "#[repr]",
       .message = "expected attribute arguments in parentheses: #[repr(...)]",
       .first = {"repr"}},
      {.attribute = "#[core::repr]",
       .message =
           "expected attribute arguments in parentheses: #[core::repr(...)]",
       .first = {"core"},
       .last = Position{"repr"}},
      {.attribute = "#[repr = \"C\"]",
       .message = "expected parentheses: #[repr(...)]",
       .first = {"="}},
      {.attribute = "#[repr[C]]",
       .message = "expected parentheses: #[repr(...)]",
       .first = {"[", 1}},
      {.attribute = "#[repr(1)]",
       .message = "expected identifier",
       .first = {"1"}},
      {.attribute = "#[repr(\"C\")]",
       .message = "expected identifier",
       .first = {"\"C\""}},
      {.attribute = "#[repr(struct)]",
       .message = "expected identifier, found keyword `struct`",
       .first = {"struct"}},
      {.attribute = "#[repr(_)]",
       .message = "expected identifier, found keyword `_`",
       .first = {"_"}},
      {.attribute = "#[repr(C, C, simd)]",
       .message = "unexpected end of input, unrecognized representation hint",
       .first = {")"}},
      {.attribute = "#[repr(simd, C)]",
       .message = "unrecognized representation hint",
       .first = {","}},
      {.attribute = "#[repr(align)]",
       .message = "unexpected end of input, expected parentheses",
       .first = {")"}},
      {.attribute = "#[repr(align, C)]",
       .message = "expected parentheses",
       .first = {","}},
      {.attribute = "#[repr(align())]",
       .message = "unexpected end of input, expected integer literal",
       .first = {")"}},
      {.attribute = "#[repr(align(x))]",
       .message = "expected integer literal",
       .first = {"x"}},
      {.attribute = "#[repr(align(-x))]",
       .message = "expected integer literal",
       .first = {"-"}},
      {.attribute = "#[repr(align(1.5))]",
       .message = "expected integer literal",
       .first = {"1.5"}},
      // Tokens left after the literal are reported once the hints parsed.
      {.attribute = "#[repr(align(8 16))]",
       .message = "unexpected token, expected `)`",
       .first = {"16"}},
      {.attribute = "#[repr(packed(1 2), align(4 5))]",
       .message = "unexpected token, expected `)`",
       .first = {"2"}},
      {.attribute = "#[repr(align(8 16), simd)]",
       .message = "unexpected end of input, unrecognized representation hint",
       .first = {")", 1}},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.attribute);
    // The attribute comes first in the source, so the expected text `struct` in the keyword case
    // is found inside `#[repr(struct)]` and not in the item that the fixture appends.
    AttributeFixture f(c.attribute);
    Status status = parse_attribute_arguments(
        f.attribute(), [](ParseCursor& cursor) { return read_hints(cursor); });
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().message;
    } else {
      expect_error(status, f, c.message, c.first, c.last);
    }
  }
}

// Leftovers are looked for in every group the parse function entered, the
// message names the group's own closing delimiter, and the earliest wins.
TEST(ParserAttributeArguments, LeftoversInAnyGroup) {
  // Enters at most one group, of whichever delimiter is next, and reads one integer from it. If
  // the next token opens no group, it succeeds without taking anything, so that `a` in `#[x(a)]`
  // is a leftover of the outer parentheses.
  auto enter_first_group = [](ParseCursor& cursor) -> Status {
    for (Delimiter d :
         {Delimiter::Parenthesis, Delimiter::Bracket, Delimiter::Brace}) {
      if (cursor.peek_group(d)) {
        FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_group(d, "group"));
        FCD_TRY(inner.take_integer_literal());
        return ok_status();
      }
    }
    return ok_status();
  };
  // In `(1 2) 3` both `2` and `3` are left, and `2` wins because it comes first. In `[1] [2 3]`
  // the second group is not entered, so it counts as one leftover of the outer parentheses: the
  // message names `)` and the span is at its opening bracket, not at `3`.
  const ArgumentCase cases[] = {
      {.attribute = "#[x([1])]"},
      {.attribute = "#[x([1 2])]",
       .message = "unexpected token, expected `]`",
       .first = {"2"}},
      {.attribute = "#[x({1 2})]",
       .message = "unexpected token, expected `}`",
       .first = {"2"}},
      {.attribute = "#[x(a)]",
       .message = "unexpected token, expected `)`",
       .first = {"a"}},
      {.attribute = "#[x((1 2) 3)]",
       .message = "unexpected token, expected `)`",
       .first = {"2"}},
      {.attribute = "#[x([1] [2 3])]",
       .message = "unexpected token, expected `)`",
       .first = {"[", 2}},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.attribute);
    AttributeFixture f(c.attribute);
    Status status = parse_attribute_arguments(f.attribute(), enter_first_group);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().message;
    } else {
      expect_error(status, f, c.message, c.first, c.last);
    }
  }
}

// The digits keep their base prefix and underscores, so `0x1F_u8` splits into `0x1F_` and `u8`. A
// minus sign is held in negative and in tokens but not in digits, so a reader that uses digits
// alone would lose it.
TEST(ParserAttributeArguments, IntegerLiteralsKeepDigitsSuffixAndSign) {
  struct LiteralCase {
    std::string_view attribute;
    std::string_view digits;
    std::string_view suffix;
    bool negative;
    std::string_view tokens;
  };
  const LiteralCase cases[] = {
      {"#[x(0x1F_u8)]", "0x1F_", "u8", false, "0x1F_u8"},
      {"#[x(-8)]", "8", "", true, "- 8"},
      {"#[x(1_000i64)]", "1_000", "i64", false, "1_000i64"},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.attribute);
    AttributeFixture f(c.attribute);
    // Declared outside the parse function and captured by reference, because
    // parse_attribute_arguments hands back just a status.
    IntegerLiteral literal;
    Status status = parse_attribute_arguments(
        f.attribute(), [&](ParseCursor& cursor) -> Status {
          FCD_ASSIGN_OR_RETURN(literal, cursor.take_integer_literal());
          return ok_status();
        });
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(literal.digits, c.digits);
    EXPECT_EQ(literal.suffix, c.suffix);
    EXPECT_EQ(literal.negative, c.negative);
    EXPECT_EQ(print_tokens(literal.tokens), c.tokens);
    // The span begins at the digits even for a negative literal: for `-8` it is the offset of `8`,
    // not of the minus sign.
    EXPECT_EQ(span_offset(f.lexed, literal.span),
              expected_offset(f.source, {c.digits}));
  }
}

// A literal that a macro substituted arrives in an invisible group.
TEST(ParserAttributeArguments, IntegerLiteralInInvisibleGroup) {
  ExpansionContext cx;
  // Two nested invisible groups show that the reader looks through more than one level, and that
  // it finds the minus sign inside them too.
  TokenList contents =
      parser_test::invisible(parser_test::invisible(lex(cx, "-4").tokens));
  TokenList list;
  list.push(make_identifier_token("align", false, call_site_span()));
  // The index returned by open_group is what close_group needs to match the pair. What is added
  // between the two calls becomes the group's contents, giving `align(-4)` with the literal
  // wrapped twice.
  size_t open = list.open_group(Delimiter::Parenthesis, call_site_span(),
                                call_site_span());
  list.append(contents);
  list.close_group(open, call_site_span());
  ParseCursor cursor(list);
  ASSERT_TRUE(cursor.take_identifier().ok());
  Result<ParseCursor> inner = cursor.enter_parentheses();
  ASSERT_TRUE(inner.ok());
  Result<IntegerLiteral> literal = inner->take_integer_literal();
  ASSERT_TRUE(literal.ok()) << literal.error().message;
  EXPECT_TRUE(literal->negative);
  EXPECT_EQ(literal->digits, "4");
  // After the literal the cursor has to be out of both invisible groups as well. If it stopped
  // inside one, a complete `align(-4)` would look as if it had tokens left.
  EXPECT_TRUE(inner->is_at_end());
}

// --- Nested items

struct NestedCase {
  // For a row with an error, items and values list what the handler had recorded before the walk
  // stopped, so they can be filled beside a message.
  std::string_view attribute;
  std::vector<std::string_view> items = {};   // item paths, in order
  std::vector<std::string_view> values = {};  // values of `crate` items
  std::string_view message = "";
  Position first = {};
};

// Records every item and reads the value of `crate` items.
struct NestedRecorder {
  std::vector<std::string> items;
  std::vector<std::string> values;

  // The path is recorded before the value is read, so a `crate` item whose value fails still
  // appears in items: `crate == "x"` leaves one item and no value.
  Status operator()(NestedItem& item) {
    items.push_back(print_tokens(item.path.tokens));
    // The value of another item is left unread on purpose. The walk then meets the `=` of `other =
    // 1` where it needs a comma, which is how that row gets its error.
    if (!path_is_identifier(item.path, "crate")) return ok_status();
    FCD_ASSIGN_OR_RETURN(ValueExpr value, nested_item_value(item));
    values.push_back(print_tokens(value.tokens));
    return ok_status();
  }
};

TEST(ParserNestedItems, ItemsValuesMessagesAndSpans) {
  // Brackets and braces are accepted here as well as parentheses, and keywords such as `self` and
  // `fn` can be item paths. A path that breaks off, as in `a::`, fails before the handler is
  // called, so that row expects no items.
  const NestedCase cases[] = {
      {.attribute = "#[flatcast()]"},
      {.attribute = "#[flatcast(crate = \"a::b\")]",
       .items = {"crate"},
       .values = {"\"a::b\""}},
      {.attribute = "#[flatcast(other, crate = \"x\", ::a::b, self, fn,)]",
       .items = {"other", "crate", "::a::b", "self", "fn"},
       .values = {"\"x\""}},
      {.attribute = "#[flatcast[crate = r#\"x\"#]]",
       .items = {"crate"},
       .values = {"r#\"x\"#"}},
      {.attribute = "#[flatcast{crate = (\"x\")}]",
       .items = {"crate"},
       .values = {"(\"x\")"}},
      {.attribute = "#[flatcast(crate = f::<u8, u16>(), x)]",
       .items = {"crate", "x"},
       .values = {"f ::< u8 , u16 > ()"}},
      {.attribute = "#[flatcast]",
       .message = "expected attribute arguments in parentheses: "
                  "#[flatcast(...)]",
       .first = {"flatcast"}},
      {.attribute = "#[flatcast = \"x\"]",
       .message = "expected parentheses: #[flatcast(...)]",
       .first = {"="}},
      {.attribute = "#[flatcast(,)]",
       .message = "unexpected token in nested attribute, expected ident",
       .first = {","}},
      {.attribute = "#[flatcast(::,)]",
       .message = "unexpected token in nested attribute, expected ident",
       .first = {","}},
      {.attribute = "#[flatcast((a))]",
       .message = "unexpected token in nested attribute, expected ident",
       .first = {"(", 1}},
      {.attribute = "#[flatcast(\"x\")]",
       .message = "unexpected literal in nested attribute, expected ident",
       .first = {"\"x\""}},
      {.attribute = "#[flatcast(::1)]",
       .message = "unexpected literal in nested attribute, expected ident",
       .first = {"1"}},
      {.attribute = "#[flatcast(a, ::)]",
       .items = {"a"},
       .message = "unexpected end of input, expected nested attribute",
       .first = {")"}},
      {.attribute = "#[flatcast(a::)]",
       .message = "unexpected end of input, expected ident",
       .first = {")"}},
      {.attribute = "#[flatcast(a::, b)]",
       .message = "expected ident",
       .first = {","}},
      {.attribute = "#[flatcast(other = 1)]",
       .items = {"other"},
       .message = "expected `,`",
       .first = {"="}},
      {.attribute = "#[flatcast(other(x))]",
       .items = {"other"},
       .message = "expected `,`",
       .first = {"(", 1}},
      {.attribute = "#[flatcast(crate = \"x\" y)]",
       .items = {"crate"},
       .values = {"\"x\""},
       .message = "expected `,`",
       .first = {"y"}},
      {.attribute = "#[flatcast(crate)]",
       .items = {"crate"},
       .message = "expected `=`",
       .first = {")"}},
      {.attribute = "#[flatcast(crate == \"x\")]",
       .items = {"crate"},
       .message = "expected `=`",
       .first = {"=="}},
      {.attribute = "#[flatcast(crate = 1 +)]",
       .items = {"crate"},
       .message = "unexpected end of input, expected expression",
       .first = {")"}},
  };
  for (const NestedCase& c : cases) {
    SCOPED_TRACE(c.attribute);
    AttributeFixture f(c.attribute);
    NestedRecorder recorder;
    // The recorder is read after the walk, so parse_nested_items has to call this very object and
    // not a copy of it.
    Status status = parse_nested_items(f.attribute(), recorder);
    std::vector<std::string> items, values;
    // The expected texts go through printed to get the same token spacing as print_tokens gives,
    // so the rows can be written as ordinary source.
    for (std::string_view i : c.items) items.push_back(printed(i));
    for (std::string_view v : c.values) values.push_back(printed(v));
    // Compared before the status and for failing rows too, which shows how far the walk got before
    // its error.
    EXPECT_EQ(recorder.items, items);
    EXPECT_EQ(recorder.values, values);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().message;
    } else {
      expect_error(status, f, c.message, c.first);
    }
  }
}

// The handler's error ends the walk; later items are not read.
TEST(ParserNestedItems, HandlerErrorStopsTheWalk) {
  AttributeFixture f("#[flatcast(a, b, c)]");
  std::vector<std::string> seen;
  Status status = parse_nested_items(f.attribute(), [&](NestedItem& item) {
    seen.push_back(print_tokens(item.path.tokens));
    if (path_is_identifier(item.path, "b")) {
      // The lambda's return type is deduced, so the error is wrapped in a Status to match the type
      // of the other return.
      return Status(error_at_span(call_site_span(), "stop"));
    }
    return ok_status();
  });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "stop");
  // `b` is listed because the handler records an item before it refuses it, while `c` is missing
  // because the walk ended there.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

// A value substituted by a macro keeps its invisible group, whose inner
// expression is the operand.
TEST(ParserNestedItems, InvisibleGroupValue) {
  ExpansionContext cx;
  TokenList value = parser_test::invisible(lex(cx, "\"x\"").tokens);
  ItemAttribute attribute;
  attribute.path.tokens = lex(cx, "flatcast").tokens;
  attribute.args_kind = ItemAttribute::ArgsKind::Delimited;
  // The args hold the delimiters as well as what is between them, so the outer parentheses are
  // opened here as a group of their own.
  size_t open = attribute.args.open_group(Delimiter::Parenthesis,
                                          call_site_span(), call_site_span());
  attribute.args.push(make_identifier_token("crate", false, call_site_span()));
  // Alone marks the sign as not joined to punctuation after it, so it reads as a plain `=` and not
  // as the start of a longer operator.
  attribute.args.push(make_punct_token('=', Spacing::Alone, call_site_span()));
  attribute.args.append(value);
  attribute.args.close_group(open, call_site_span());

  // Starts empty so that a handler that was not called can be told from one that read a value.
  std::optional<ValueExpr> seen;
  Status status =
      parse_nested_items(attribute, [&](NestedItem& item) -> Status {
        FCD_ASSIGN_OR_RETURN(seen, nested_item_value(item));
        return ok_status();
      });
  ASSERT_TRUE(status.ok()) << status.error().message;
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->kind, ValueKind::InvisibleGroup);
  ASSERT_EQ(seen->operand.size(), 1u);
  EXPECT_EQ(seen->operand[0].kind, ValueKind::StringLiteral);
  // Unlike take_integer_literal, value_string_literal does not look through the invisible group. A
  // caller that wants to accept a substituted string has to go down to the operand itself, as the
  // next lines do.
  EXPECT_FALSE(value_string_literal(*seen));
  std::optional<StringLiteral> inner = value_string_literal(seen->operand[0]);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->value, "x");
}

// --- Key-value pairs

TEST(ParserKeyValue, ExactlyOnePair) {
  ExpansionContext cx;
  struct KeyValueCase {
    std::string_view tokens;
    std::string_view key = "";
    std::string_view value = "";
    ValueKind kind = ValueKind::Other;
    bool ok = true;
  };
  // Both sides have to be present and nothing may follow the value, so a second pair after a comma
  // is an error and not ignored. The kind tells `"T"` from `("T")`: the parenthesised string is
  // Other, not StringLiteral.
  const KeyValueCase cases[] = {
      {"bound = \"T: Copy\"", "bound", "\"T: Copy\"", ValueKind::StringLiteral},
      {"bound = (\"T\")", "bound", "(\"T\")", ValueKind::Other},
      {"a::b = -1", "a::b", "-1", ValueKind::Negation},
      {"bound = 1 + 2", "bound", "1 + 2", ValueKind::Other},
      {.tokens = "", .ok = false},
      {.tokens = "bound", .ok = false},
      {.tokens = "bound = ", .ok = false},
      {.tokens = "= \"x\"", .ok = false},
      {.tokens = "bound = \"A\", bound = \"B\"", .ok = false},
      {.tokens = "bound == \"A\"", .ok = false},
  };
  for (const KeyValueCase& c : cases) {
    SCOPED_TRACE(c.tokens);
    Result<KeyValue> pair = parse_key_value(lex(cx, c.tokens).tokens);
    ASSERT_EQ(pair.ok(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(print_tokens(pair->key.tokens), printed(c.key));
    EXPECT_TRUE(pair->eq.is_punct('='));
    EXPECT_EQ(print_tokens(pair->value.tokens), printed(c.value));
    EXPECT_EQ(pair->value.kind, c.kind);
  }
}

// --- String values re-read as paths and predicates

constexpr SourceSpan kLiteralSpan{42};

// Takes the literal as it is written in source, with its quotes, prefix and suffix, and gives its
// token the one known span that later checks look for.
StringLiteral literal_of(ExpansionContext& cx, std::string_view source_text) {
  std::optional<StringLiteral> literal = string_literal_from_token(
      make_literal_token(cx.text(source_text), kLiteralSpan));
  // The function returns a value, so it cannot use a fatal assertion. Text that is no string
  // literal is recorded as a failure and a default literal is returned.
  EXPECT_TRUE(literal) << source_text;
  return literal.value_or(StringLiteral{});
}

// Tokens read out of a string have no place of their own in the source. Each one must carry the
// span of the whole literal, so that errors about it point at the string the user wrote.
void expect_literal_spans(const TokenList& tokens) {
  for (const Token& t : tokens) EXPECT_EQ(t.span, kLiteralSpan);
}

TEST(ParserLiteralAsPath, ExactlyOnePathWithTheLiteralsSpan) {
  ExpansionContext cx;
  struct PathCase {
    std::string_view literal;
    std::string_view path = "";  // empty: an error
  };
  // The string has to hold one path and nothing else, so an empty string, a second word and a
  // trailing comma are errors. In the last row the escape is decoded first: `a\nb` becomes two
  // identifiers on two lines and fails as `a b` does.
  const PathCase cases[] = {
      {"\"a::b\"", "a::b"},
      {"\"::a\"", "::a"},
      {"r#\"crate::x::<u8>\"#", "crate::x::<u8>"},
      {"\"a::B<u8, 'static>\"", "a::B<u8, 'static>"},
      {"\"\""},
      {"\"a b\""},
      {"\"a::\""},
      {"\"a,\""},
      {"\"1\""},
      {"\"a\\nb\""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.literal);
    Result<PathExpr> path =
        parse_literal_as_path(cx, literal_of(cx, c.literal));
    if (c.path.empty()) {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error().first, kLiteralSpan);
      continue;
    }
    ASSERT_TRUE(path.ok()) << path.error().message;
    EXPECT_EQ(print_tokens(path->tokens), printed(c.path));
    expect_literal_spans(path->tokens);
  }
}

TEST(ParserLiteralAsPath, LexerErrorsPassThrough) {
  ExpansionContext cx;
  // The value `"` (an escaped quote) is an unterminated string when lexed.
  Result<PathExpr> path = parse_literal_as_path(cx, literal_of(cx, "\"\\\"\""));
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error().first, kLiteralSpan);
  // Lexing the same one-character value directly gives the message to compare with, so this test
  // does not depend on the lexer's wording.
  Result<TokenList> direct = lex_with_span(cx, "\"", kLiteralSpan);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(path.error().message, direct.error().message);
}

TEST(ParserLiteralAsPredicates, CommaSeparatedListAndSuffix) {
  ExpansionContext cx;
  struct PredicateCase {
    std::string_view literal;
    std::vector<std::string_view> predicates = {};
    std::string_view message = "";  // empty: parses
  };
  // An empty string gives an empty list, one trailing comma is allowed and a second is not, and
  // `U:` with no bounds is a predicate. The suffix is looked at after parsing: `"T: Copy"x` is
  // refused for its suffix, `"T"x` for its missing colon.
  const PredicateCase cases[] = {
      {.literal = "\"\""},
      {.literal = "\"T: Copy\"", .predicates = {"T: Copy"}},
      {.literal = "\"T: Copy,\"", .predicates = {"T: Copy"}},
      {.literal = "\"T: Copy + 'a, 'a: 'b, for<'x> F: Fn(&'x u8), "
                  "Vec<T>: Clone, U:\"",
       .predicates = {"T: Copy + 'a", "'a: 'b", "for<'x> F: Fn(&'x u8)",
                      "Vec<T>: Clone", "U:"}},
      {.literal = "\"T\"", .message = "unexpected end of input, expected `:`"},
      {.literal = "\"T: Copy U: Clone\"", .message = "expected `,`"},
      {.literal = "\",\"", .message = "expected type, found `,`"},
      {.literal = "\"T: Copy,,\"", .message = "expected type, found `,`"},
      {.literal = "\"T: Copy\"x",
       .message = "unexpected suffix `x` on string literal"},
      // A parse error goes before the suffix.
      {.literal = "\"T\"x", .message = "unexpected end of input, expected `:`"},
  };
  for (const PredicateCase& c : cases) {
    SCOPED_TRACE(c.literal);
    Result<std::vector<BoundPredicate>> predicates =
        parse_literal_as_predicates(cx, literal_of(cx, c.literal));
    // The message marks an error row here, as an empty predicate list is a valid result for the
    // empty string.
    if (!c.message.empty()) {
      ASSERT_FALSE(predicates.ok());
      EXPECT_EQ(predicates.error().message, c.message);
      EXPECT_EQ(predicates.error().first, kLiteralSpan);
      continue;
    }
    ASSERT_TRUE(predicates.ok()) << predicates.error().message;
    std::vector<std::string> got, expected;
    for (const BoundPredicate& p : *predicates) {
      got.push_back(print_tokens(p.tokens));
      expect_literal_spans(p.tokens);
    }
    for (std::string_view p : c.predicates) expected.push_back(printed(p));
    EXPECT_EQ(got, expected);
  }
}

// --- Types given as tokens, group contents, literal values

TEST(ParserTypeTokens, ExactlyOneType) {
  ExpansionContext cx;
  // Each of these must be taken whole, and the printed result is compared with the input so that a
  // type cut short, such as `dyn Tr` without `+ Send`, would be noticed.
  const std::string_view types[] = {
      "u16",         "Vec<u8>",      "(u16)",        "[u8; 4]",       "()",
      "&'a mut [T]", "<T as Tr>::A", "fn(u8) -> u8", "dyn Tr + Send", "m!(x)",
  };
  for (std::string_view type : types) {
    SCOPED_TRACE(type);
    TokenList tokens = lex(cx, type).tokens;
    Result<TypeExpr> parsed = parse_type_tokens(tokens);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(print_tokens(parsed->tokens), print_tokens(tokens));
  }
  // Some rows begin with a full type and fail for what follows it, as `(u16) u8` and `u8,` do.
  // Others, such as `?Sized` and `{ u8 }`, do not form a type at all.
  const std::string_view not_types[] = {"",    "1",      "u8 u16", "(u16) u8",
                                        "u8,", "struct", "{ u8 }", "?Sized"};
  for (std::string_view text : not_types) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_type_tokens(lex(cx, text).tokens).ok());
  }
}

TEST(ParserTypeTokens, GroupContentsAndInvisibleTypes) {
  ExpansionContext cx;
  // Nested groups lie in one flat list and are addressed by the index of their opening token: 0 is
  // the bracket, 1 the parenthesis inside it, and the last index is `x`.
  TokenList tokens = lex(cx, "[(u8, u16)] x").tokens;
  EXPECT_EQ(print_tokens(group_contents(tokens, 0)), "( u8 , u16 )");
  EXPECT_EQ(print_tokens(group_contents(tokens, 1)), "u8 , u16");
  // An index that opens no group and one past the end both give an empty list, so emptiness alone
  // does not tell a caller that a group was there.
  EXPECT_TRUE(group_contents(tokens, tokens.size() - 1).empty());
  EXPECT_TRUE(group_contents(tokens, tokens.size()).empty());

  Result<TypeExpr> inside = parse_type_tokens(parser_test::invisible(
      parser_test::invisible(lex(cx, "Vec<u8>").tokens)));
  ASSERT_TRUE(inside.ok()) << inside.error().message;
  EXPECT_EQ(token_text(inside->tokens), "Vec < u8 >");
  // token_text does not depend on the spacing in the source, so two spellings of one type compare
  // equal.
  EXPECT_EQ(token_text(lex(cx, "Vec< u8 >").tokens),
            token_text(lex(cx, "Vec<u8>").tokens));
}

TEST(ParserValues, StringLiteralOfAValue) {
  ExpansionContext cx;
  struct ValueCase {
    std::string_view source;
    std::optional<std::string_view> value;
  };
  // A suffix does not stop `"x"s` from being a string literal, but a byte string, parentheses or
  // an operator do. No value is expected for those rows.
  const ValueCase cases[] = {
      {"\"a\\tb\"", "a\tb"}, {"r\"x\"", "x"},       {"\"x\"s", "x"},
      {"(\"x\")", {}},       {"b\"x\"", {}},        {"1", {}},
      {"-\"x\"", {}},        {"\"a\" + \"b\"", {}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.source);
    TokenList tokens = lex(cx, c.source).tokens;
    ParseCursor cursor(tokens);
    Result<ValueExpr> value = parse_expression(cursor);
    // Each row has to parse as an expression, even `-"x"`, so a missing literal below comes from
    // value_string_literal and not from a failed parse.
    ASSERT_TRUE(value.ok()) << value.error().message;
    std::optional<StringLiteral> literal = value_string_literal(*value);
    // Fatal, so that when literal is set below, the expected value is known to be set too before
    // it is read.
    ASSERT_EQ(literal.has_value(), c.value.has_value());
    if (literal) {
      EXPECT_EQ(literal->value, *c.value);
    }
  }
}

}  // namespace
}  // namespace flatcast_derive
