// The parser: derive input items, types, paths, generics, where predicates,
// expressions and attribute arguments, by the grammar of Rust.
//
// Recursion is bounded: nesting beyond kMaxNestingDepth (groups, generic
// arguments, types, expressions, unary operators) is answered with the error
// "nesting too deep", never with a stack overflow. Parsing is linear in the
// input: the grammar never backtracks over more than a token or two.
//
// Every parsed piece keeps the tokens it was parsed from, spans included.
// Only the spacing of a piece's last punctuation is made Alone: it spoke of
// the token after the piece, which the piece does not hold (a `>` followed
// by `=` in the item must not read `>=` where the piece is emitted).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/error.hpp"
#include "syntax/function_ref.hpp"
#include "syntax/token.hpp"

namespace flatcast_derive {

inline constexpr int kMaxNestingDepth = 256;

// ---------------------------------------------------------------------------
// Items

/// Parses the tokens the compiler passes for an item: outer attributes, a
/// visibility, then a struct (named, tuple or unit body, with the where
/// clause where each form puts it), an enum or a union. Tokens after the item
/// are an error, and so is anything that is not a struct, enum or union.
Result<DeriveItem> parse_derive_item(const TokenList& input);

// ---------------------------------------------------------------------------
// The cursor over the argument tokens of one attribute

struct ParseState;
namespace parser_detail {
class DepthGuard;
}  // namespace parser_detail

/// A position in a token range (the contents of one group, or a whole list)
/// from which parse functions take tokens one by one.
///
/// A cursor entered into a nested group (enter_parentheses and the like)
/// notes, when it is destroyed, the first token it left unread; the function
/// that created the outermost cursor (parse_attribute_arguments) reports the
/// first such token once the parse function has finished without error.
class ParseCursor {
 public:
  /// A cursor over the whole list. At its end, errors point at `end_span`
  /// (the call site for a list that is not a group's contents).
  explicit ParseCursor(const TokenList& tokens,
                       SourceSpan end_span = call_site_span());
  ParseCursor(ParseCursor&& other) noexcept;
  ParseCursor& operator=(ParseCursor&&) = delete;
  ParseCursor(const ParseCursor&) = delete;
  ~ParseCursor();

  /// A copy of this position for lookahead; it reports no leftovers.
  ParseCursor fork() const;
  /// Moves this cursor to where `fork` stands (after a successful lookahead).
  void advance_to(const ParseCursor& fork);

  bool is_at_end() const;
  /// The next token; precondition: !is_at_end().
  const Token& peek() const;
  /// The token `n` trees ahead, or nullptr past the end.
  const Token* peek_nth(size_t n) const;
  bool peek_punct(char c) const;
  /// The multi-character operator `op` (`::`, `->`, `=>`, `..`), its
  /// characters Joint but the last.
  bool peek_operator(std::string_view op) const;
  bool peek_identifier(std::string_view text) const;  // also keywords
  bool peek_parentheses() const;
  bool peek_group(Delimiter d) const;

  /// Takes the next token tree whatever it is (a whole group).
  TokenList take_tree();
  /// Takes the next token tree without copying it.
  void skip_tree();
  bool take_punct(char c);
  bool take_operator(std::string_view op);
  /// Takes the identifier or keyword `text` when it is next.
  bool take_keyword(std::string_view text);

  /// Takes the next token as an identifier; a keyword is no identifier.
  /// Errors: "expected identifier", "expected identifier, found keyword
  /// `k`".
  Result<Token> take_identifier();
  /// Takes a parenthesised group and gives a cursor over its contents.
  /// Error: "expected parentheses".
  Result<ParseCursor> enter_parentheses();
  /// Takes any delimited group and gives a cursor over its contents.
  Result<ParseCursor> enter_group(Delimiter d, std::string_view expected);
  /// The invisible groups that the next token opens, each holding nothing
  /// but the next one, as a macro leaves them around a fragment it
  /// substituted (`$lt`, `$p`, `$m`, ...): the contents of the innermost.
  struct Fragment {
    size_t begin = 0;  // the first token inside the innermost group
    size_t end = 0;    // that group's closing token
    int levels = 0;    // the number of groups; 0 when none opens here
    /// Counted only up to one group beyond kMaxNestingDepth: taking such a
    /// fragment is the error "nesting too deep", whatever it holds.
    bool too_deep() const { return levels > kMaxNestingDepth; }
  };
  Fragment peek_fragment() const;
  /// Takes the groups of peek_fragment and gives a cursor over the contents
  /// of the innermost, one level of nesting deeper for each group. Error:
  /// "nesting too deep". Precondition: the next token opens an invisible
  /// group.
  Result<ParseCursor> enter_fragment();
  /// Runs `parse` over the next piece of the input: at this cursor, or,
  /// when the next token is an invisible group (a substituted fragment,
  /// such as a `meta` or a `ty` in an attribute's arguments), over the
  /// group's contents, which `parse` must use up ("unexpected token" at the
  /// first token it leaves there).
  Status parse_piece(FunctionRef<Status(ParseCursor&)> parse);

  /// Takes an integer literal, a minus sign directly before it included,
  /// also from inside the invisible groups of a macro's substitution.
  /// Error: "expected integer literal".
  Result<IntegerLiteral> take_integer_literal();
  void skip_optional_comma();
  /// Error for a required token: "expected `,`" and the like.
  Status expect_punct(char c);

  /// An error at the next token (a group's opening delimiter), or, when no
  /// token is left, at the closing delimiter of the current group with
  /// "unexpected end of input, " before the message.
  DeriveError error_at_cursor(std::string_view message) const;
  /// An error at the next token, or at the end span when no token is left,
  /// with the message as it stands (no "unexpected end of input, ").
  DeriveError error_at_next(std::string_view message) const;
  /// Where errors point once no token is left: the closing delimiter of the
  /// group this cursor reads, or the span it was made with.
  SourceSpan end_span() const { return end_span_; }

  /// The tokens between two positions of this cursor's list.
  TokenList tokens_since(size_t position) const;
  size_t position() const { return pos_; }
  const TokenList& list() const { return *tokens_; }

 private:
  friend struct ParseState;
  friend class parser_detail::DepthGuard;
  ParseCursor(const TokenList* tokens, size_t pos, size_t end,
              SourceSpan end_span, ParseState* state, int depth);

  const TokenList* tokens_;
  size_t pos_;
  size_t end_;
  SourceSpan end_span_;
  ParseState* state_;  // leftover tracking; null for forks and plain cursors
  int depth_;
};

// ---------------------------------------------------------------------------
// Grammar pieces on a cursor (used by the item parser and by the operations
// below; each consumes exactly its piece)

Result<TypeExpr> parse_type(ParseCursor& cursor);
Result<PathExpr> parse_path(ParseCursor& cursor);  // type-position path
Result<ValueExpr> parse_expression(ParseCursor& cursor);
Result<BoundPredicate> parse_where_predicate(ParseCursor& cursor);
Result<Visibility> parse_visibility(ParseCursor& cursor);
Result<std::vector<ItemAttribute>> parse_outer_attributes(ParseCursor& cursor);

// ---------------------------------------------------------------------------
// Attribute arguments

/// Runs `parse` over the parenthesised arguments of `#[path(...)]` (the
/// caller's parse function stores its own result). Errors:
/// "expected attribute arguments in parentheses: #[path(...)]" at the path
/// for `#[path]`; "expected parentheses: #[path(...)]" at the `=` for
/// `#[path = ...]` and at the opening delimiter for `#[path[...]]` or
/// `#[path{...}]`; after `parse` succeeded, "unexpected token, expected `)`"
/// at the first token left unread anywhere in the arguments, naming the
/// closing delimiter of the group that token is in.
Status parse_attribute_arguments(const ItemAttribute& attribute,
                                 FunctionRef<Status(ParseCursor&)> parse);

/// One item of a nested attribute list: its path, and the cursor from which
/// the handler may take `= value`.
struct NestedItem {
  PathExpr path;
  ParseCursor* cursor;
};

/// Splits a `#[name(...)]` attribute (any delimiter) into comma-separated
/// items and calls `handler` for each, in order; stops at the first error.
/// Each item begins with a path (optional leading `::`, identifiers and
/// keywords joined by `::`); after the handler, a comma or the end of the
/// list must follow ("expected `,`"). Messages: "expected attribute
/// arguments in parentheses: #[name(...)]", "expected parentheses:
/// #[name(...)]", "unexpected literal in nested attribute, expected ident",
/// "unexpected token in nested attribute, expected ident", "unexpected end
/// of input, expected nested attribute", "expected ident".
Status parse_nested_items(const ItemAttribute& attribute,
                          FunctionRef<Status(NestedItem&)> handler);

/// Inside a nested-item handler: requires `=` ("expected `=`") and parses the
/// expression after it.
Result<ValueExpr> nested_item_value(NestedItem& item);

/// A `key = value` pair.
struct KeyValue {
  PathExpr key;
  Token eq;
  ValueExpr value;
};
/// Parses a whole list as exactly one `key = value`, nothing left over.
Result<KeyValue> parse_key_value(const TokenList& tokens);

/// The string literal of a value, seen through nothing; nothing when the
/// value is no string literal.
std::optional<StringLiteral> value_string_literal(const ValueExpr& value);

/// Lexes a string literal's value and parses it as exactly one path; every
/// token carries the literal's span, and the texts go to the context's store.
Result<PathExpr> parse_literal_as_path(ExpansionContext& cx,
                                       const StringLiteral& literal);

/// Lexes a string literal's value and parses it as comma-separated where
/// predicates (none at all and a trailing comma allowed); every token carries
/// the literal's span. After a successful parse, a literal with a suffix
/// fails with "unexpected suffix `s` on string literal" at the literal.
Result<std::vector<BoundPredicate>> parse_literal_as_predicates(
    ExpansionContext& cx, const StringLiteral& literal);

/// Parses a whole list as exactly one type; tokens left over are an error.
Result<TypeExpr> parse_type_tokens(const TokenList& tokens);

/// The tokens inside the group that opens at `open_index` of `tokens`.
TokenList group_contents(const TokenList& tokens, size_t open_index);

/// The printed text of the tokens; equal token sequences give equal texts.
std::string token_text(const TokenList& tokens);

/// Parses tokens the library assembled itself into one path or predicate;
/// a failure panics with the parser's message.
PathExpr path_from_tokens(const TokenList& tokens);
BoundPredicate predicate_from_tokens(const TokenList& tokens);

/// True only when the path is one plain identifier equal to `text`.
bool path_is_identifier(const PathExpr& path, std::string_view text);

// ---------------------------------------------------------------------------
// Generics

/// The identifiers of the type parameters, in declaration order.
std::vector<Token> list_type_parameters(const GenericParams& generics);

/// The three impl-header forms: `<'a, T: Bound, const N: usize>` (defaults
/// dropped), `<'a, T, N>`, and the where clause (nothing when it holds no
/// predicates). Each is empty when there is nothing to print.
struct SplitGenerics {
  TokenList impl_params;
  TokenList type_args;
  TokenList where_clause;
};
SplitGenerics split_generics_for_impl(const GenericParams& generics);

/// Creates an empty where clause, its `where` at the call site, when there is
/// none.
void ensure_where_clause(GenericParams& generics);

/// Appends predicates after those present: a `,` at the call site between
/// each two, none doubled after a clause that already ends with one, none
/// after the last.
void append_where_predicates(GenericParams& generics,
                             std::vector<BoundPredicate> predicates);

/// The where clause's tokens as it stands (`where` and its predicates), or
/// nothing when there is none or it holds no predicates.
TokenList where_clause_tokens(const std::optional<WhereClause>& clause);

// ---------------------------------------------------------------------------
// Spans

/// The first token's span joined with the last's where the context's host
/// can join them, else the first's; the call site for an empty list.
SourceSpan span_of_tokens(const ExpansionContext& cx, const TokenList& tokens);
template <class Piece>
requires requires(const Piece& p) { p.tokens; }
SourceSpan span_of_tokens(const ExpansionContext& cx, const Piece& piece) {
  return span_of_tokens(cx, piece.tokens);
}

}  // namespace flatcast_derive
