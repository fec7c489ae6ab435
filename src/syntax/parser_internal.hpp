// Shared vocabulary of the parser's grammar files: the depth guard, token
// tests, operator gluing, the messages, and the grammar functions that only
// check and consume tokens. The public parse functions build syntax pieces
// from the positions these functions leave behind, so no nested piece is
// copied while a larger one is parsed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/parser.hpp"

namespace flatcast_derive {

/// Leftover tracking for parse_attribute_arguments: cursors that share a
/// state record, when destroyed, the earliest token they left unread.
struct ParseState {
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t leftover = kNone;
  Delimiter delimiter = Delimiter::Parenthesis;
  SourceSpan span;

  void note(const ParseCursor& cursor);

  /// A cursor over the contents of the group that opens at `open` in `list`.
  /// Errors at its end point at the group's closing delimiter.
  static ParseCursor group_cursor(const TokenList& list, size_t open,
                                  ParseState* state, int depth = 0);
  /// Hands the rest of `cursor` over to a new cursor that looks through
  /// invisible groups which make up all that is left (tokens a macro
  /// substituted); `cursor` is left at its end, and the new cursor tracks
  /// leftovers in its place.
  static ParseCursor take_rest_unwrapped(ParseCursor& cursor);
  /// A cursor over tokens the library assembled around pieces it parsed
  /// before (a trait path with a field type as its generic argument, a
  /// predicate bounding a field type). Those pieces were accepted within
  /// kMaxNestingDepth; what is wrapped around them adds a few levels, and
  /// this cursor allows for them, so that an accepted piece always parses
  /// again.
  static ParseCursor assembled_cursor(const TokenList& list);
};

/// The levels that assembled_cursor allows beyond kMaxNestingDepth.
inline constexpr int kAssembledHeadroom = 16;

namespace parser_detail {

/// Counts one level of grammar recursion on a cursor. Every recursive
/// grammar function holds one while it runs; past kMaxNestingDepth it
/// reports "nesting too deep" instead of recursing further.
class DepthGuard {
 public:
  explicit DepthGuard(ParseCursor& cursor) : cursor_(cursor) {
    ++cursor_.depth_;
  }
  ~DepthGuard() { --cursor_.depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  bool exceeded() const { return cursor_.depth_ > kMaxNestingDepth; }
  DeriveError error() const;

 private:
  ParseCursor& cursor_;
};

#define FCD_DEPTH_GUARD(cursor)                                          \
  ::flatcast_derive::parser_detail::DepthGuard fcd_depth_guard_(cursor); \
  if (fcd_depth_guard_.exceeded()) return fcd_depth_guard_.error()

// ---------------------------------------------------------------------------
// Messages of the parser, each in one place.

inline constexpr std::string_view kNestingTooDeep = "nesting too deep";
inline constexpr std::string_view kExpectedIdentifier = "expected identifier";
inline constexpr std::string_view kExpectedParentheses = "expected parentheses";
inline constexpr std::string_view kExpectedIntegerLiteral =
    "expected integer literal";
inline constexpr std::string_view kExpectedItemKeyword =
    "expected `struct`, `enum` or `union`";
inline constexpr std::string_view kTokenAfterItem =
    "unexpected token after item";
inline constexpr std::string_view kInnerAttribute =
    "an inner attribute is not permitted in this context";
inline constexpr std::string_view kChainedComparison =
    "comparison operators cannot be chained";
inline constexpr std::string_view kUnexpectedLiteralInNested =
    "unexpected literal in nested attribute, expected ident";
inline constexpr std::string_view kUnexpectedTokenInNested =
    "unexpected token in nested attribute, expected ident";
inline constexpr std::string_view kExpectedNested = "expected nested attribute";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedEq = "expected `=`";
inline constexpr std::string_view kExpectedComma = "expected `,`";
inline constexpr std::string_view kUnexpectedEndPrefix =
    "unexpected end of input, ";
// Attribute forms; the attribute's own `#[path(...)]` follows each.
inline constexpr std::string_view kArgumentsInParentheses =
    "expected attribute arguments in parentheses: ";
inline constexpr std::string_view kParenthesesInstead =
    "expected parentheses: ";
// Tokens left over; "unexpected token, expected `)`" names the delimiter.
inline constexpr std::string_view kUnexpectedToken = "unexpected token";
inline constexpr std::string_view kTokenAfterValue =
    "unexpected token after the value";
inline constexpr std::string_view kTokenAfterPath =
    "unexpected token after the path";
// What a list takes after an element: a comma or its closing delimiter.
inline constexpr std::string_view kCommaOrParenthesis = "`,` or `)`";
inline constexpr std::string_view kCommaOrBracket = "`,` or `]`";
inline constexpr std::string_view kCommaOrBrace = "`,` or `}`";
inline constexpr std::string_view kCommaOrAngle = "`,` or `>`";
inline constexpr std::string_view kTokenAfterType =
    "unexpected token after the type";
inline constexpr std::string_view kTokenAfterPredicate =
    "unexpected token after the predicate";
// "unexpected suffix `s` on string literal".
inline constexpr std::string_view kUnexpectedSuffix = "unexpected suffix `";
inline constexpr std::string_view kOnStringLiteral = "` on string literal";

// ---------------------------------------------------------------------------
// Token tests

/// A keyword written as such (a raw identifier is never a keyword).
bool is_keyword_token(const Token& token);
/// An identifier usable as a name: not a keyword, or written raw.
bool is_name_token(const Token& token);
/// An identifier that may begin a path: a name, `self`, `Self`, `super`,
/// `crate`, or the `$crate` of a macro expansion.
bool is_path_start_token(const Token& token);

/// How a token is named in a message: "`;`", "keyword `fn`", "`(`".
std::string describe_token(const Token& token);
/// "expected type, found `;`", or at the end of the input "unexpected end of
/// input, expected type" at the closing delimiter.
DeriveError expected_error(const ParseCursor& cursor, std::string_view what);

// Fragments that a macro substituted arrive in invisible groups (see
// ParseCursor::Fragment). Where the grammar expects a lifetime, a literal, a
// path, a block or a statement, a group holding exactly that is taken in
// its place, its tokens kept as they are.

/// Whether the next token is a fragment whose contents `holds` (list, first,
/// end) accepts. One nested too deep counts as such, so that taking it gives
/// the nesting error.
template <class Holds>
bool peek_fragment_holding(const ParseCursor& cursor, Holds&& holds) {
  ParseCursor::Fragment fragment = cursor.peek_fragment();
  if (fragment.levels == 0) return false;
  return fragment.too_deep() ||
         holds(cursor.list(), fragment.begin, fragment.end);
}

/// Whether `'` (Joint) and an identifier, a lifetime or label, come next,
/// or a `lifetime` fragment.
bool peek_lifetime(const ParseCursor& cursor);
/// Takes a lifetime; "expected lifetime" otherwise.
Status consume_lifetime(ParseCursor& cursor);
/// Whether a literal comes next, or a `literal` fragment (a literal, or `-`
/// and a literal).
bool peek_literal(const ParseCursor& cursor);
/// Takes a literal; "expected literal" otherwise.
Status consume_literal(ParseCursor& cursor);

/// The operator that the next punctuation tokens spell: the longest run of
/// Joint characters that is a Rust operator (`::`, `->`, `<<=`, `..=`), else
/// the single character. Empty when the next token is no punctuation.
std::string_view peek_glued_operator(const ParseCursor& cursor);
/// Whether the next punctuation is the single character `c`, not the start
/// of a longer operator (`=` but not `==` or `=>`; `:` but not `::`).
bool peek_single_punct(const ParseCursor& cursor, char c);
bool take_single_punct(ParseCursor& cursor, char c);

/// Takes `count` tokens (the characters of an operator already recognised).
inline void take_punctuation(ParseCursor& cursor, size_t count) {
  for (size_t i = 0; i < count; ++i) cursor.skip_tree();
}
/// Checks that a group's contents were used up: "expected `closing`" (the
/// caller's text) at the first token left.
inline Status expect_group_end(const ParseCursor& inner,
                               std::string_view closing) {
  if (inner.is_at_end()) return ok_status();
  return expected_error(inner, closing);
}

/// Takes the fragment at the cursor and runs `consume` over its contents,
/// which it must use up ("expected what" at the first token left).
template <class Consume>
Status consume_fragment(ParseCursor& cursor, std::string_view what,
                        Consume&& consume) {
  FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_fragment());
  FCD_TRY(consume(inner));
  return expect_group_end(inner, what);
}

/// The tokens of a piece that ends at the cursor: the slice from `start`,
/// its last token made Alone (its spacing spoke of a token outside it).
TokenList piece_tokens(const ParseCursor& cursor, size_t start);
/// The same for a slice of any list.
TokenList piece_tokens(const TokenList& list, size_t first, size_t last);

// ---------------------------------------------------------------------------
// Types, paths, generic arguments and bounds (parser_types.cpp)

enum class PathStyle : uint8_t {
  Type,        // `Vec<u8>`, `Fn(A) -> B`: generic arguments without `::`
  Expression,  // `f::<u8>`: generic arguments only after `::`
};

bool can_start_type(const ParseCursor& cursor);
bool can_start_bound(const ParseCursor& cursor);
/// One type; `allow_plus` says whether `+` may join bounds at its top
/// (`dyn A + B`), which it may not after `&`, `as` or `->`.
Status consume_type(ParseCursor& cursor, bool allow_plus);
/// A path with an optional leading `::`. `has_arguments` is set when any
/// segment carries generic arguments.
Status consume_path(ParseCursor& cursor, PathStyle style,
                    bool* has_arguments = nullptr);
/// A qualified path `<T as Trait>::x` from its `<`.
Status consume_qualified_path(ParseCursor& cursor, PathStyle style);
/// `<...>` generic arguments from the `<`.
Status consume_generic_args(ParseCursor& cursor);
/// Zero or more bounds joined by `+` (one at most without `allow_plus`).
Status consume_bounds(ParseCursor& cursor, bool allow_plus);
/// `for<'a, 'b>` from the `for`.
Status consume_for_binder(ParseCursor& cursor);
/// A const argument or default: a block, a literal, `-` and a literal,
/// `true`/`false`, or a path.
Status consume_const_argument(ParseCursor& cursor);
/// `'a: 'b + 'c` after the colon: lifetimes joined by `+`.
Status consume_lifetime_bounds(ParseCursor& cursor);
/// One where predicate.
Status consume_where_predicate(ParseCursor& cursor);
bool can_start_where_predicate(const ParseCursor& cursor);

// ---------------------------------------------------------------------------
// Expressions and blocks (parser_expressions.cpp), patterns
// (parser_patterns.cpp)

struct ExprRules {
  bool no_struct = false;  // no struct literal (conditions, scrutinees)
  bool statement = false;  // statement position: a block-like form ends it
  bool allow_let = false;  // `let` allowed (conditions of `if`/`while`)
};

/// The top form of a parsed expression. For a negation or an invisible
/// group, `chain` holds the operand, the operand's operand and so on, as
/// token ranges of the cursor's list.
struct ExprShape {
  struct Frame {
    ValueKind kind = ValueKind::Other;
    size_t begin = 0;
    size_t end = 0;
  };
  ValueKind kind = ValueKind::Other;
  bool block_like = false;
  bool path = false;  // a path and nothing after it
  std::vector<Frame> chain;
};

bool can_start_expression(const ParseCursor& cursor, const ExprRules& rules);
Result<ExprShape> consume_expression(ParseCursor& cursor,
                                     const ExprRules& rules = {});
/// Whether a `{ ... }` block comes next, or a `block` fragment.
bool peek_block(const ParseCursor& cursor);
/// A `{ ... }` block from its brace group, or a `block` fragment.
Status consume_block(ParseCursor& cursor);
/// A pattern; `top_alternatives` allows `A | B` at its top.
Status consume_pattern(ParseCursor& cursor, bool top_alternatives);
/// A pattern without `|` at its top (a closure parameter), ranges included.
Status consume_pattern_no_alternatives(ParseCursor& cursor);
/// The ValueExpr of an expression parsed from `start` to the cursor.
ValueExpr build_value_expr(const ParseCursor& cursor, size_t start,
                           const ExprShape& shape);

// ---------------------------------------------------------------------------
// Attributes and paths of attributes (parser_attributes.cpp)

/// Takes outer attributes `#[...]` without building them (statements,
/// parameters, fields of patterns). Inner attributes `#![...]` are taken
/// too when `allow_inner` is set.
Status consume_attributes(ParseCursor& cursor, bool allow_inner);
/// The path of an attribute or of a visibility `pub(in path)`: segments
/// joined by `::`, without generic arguments.
Status consume_simple_path(ParseCursor& cursor);
/// The compact text of a path for messages: `flatcast`, `a::b`.
std::string path_text(const TokenList& tokens);

}  // namespace parser_detail
}  // namespace flatcast_derive
