// Expressions, blocks and statements.
//
// Binary operators are parsed by precedence climbing with Rust's table;
// every recursion (operands, prefixes, groups, blocks, patterns) passes a
// depth guard. Only the top form of an expression is kept, and for a
// negation or an invisible group the chain of operands below it: that is
// all the derives look at.
#include <optional>
#include <string_view>
#include <utility>

#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/parser_internal.hpp"

namespace flatcast_derive {
namespace parser_detail {
namespace {

// Binding strength of the binary operators, weakest first.
enum Precedence : int {
  kAssign = 1,
  kRange,
  kOr,
  kAnd,
  kCompare,
  kBitOr,
  kBitXor,
  kBitAnd,
  kShift,
  kSum,
  kProduct,
  kCast,
};

struct BinaryOperator {
  std::string_view text;
  int precedence;
  bool right_associative;
};

constexpr BinaryOperator kBinaryOperators[] = {
    {"=", kAssign, true},    {"+=", kAssign, true},   {"-=", kAssign, true},
    {"*=", kAssign, true},   {"/=", kAssign, true},   {"%=", kAssign, true},
    {"^=", kAssign, true},   {"&=", kAssign, true},   {"|=", kAssign, true},
    {"<<=", kAssign, true},  {">>=", kAssign, true},  {"..", kRange, false},
    {"..=", kRange, false},  {"||", kOr, false},      {"&&", kAnd, false},
    {"==", kCompare, false}, {"!=", kCompare, false}, {"<", kCompare, false},
    {">", kCompare, false},  {"<=", kCompare, false}, {">=", kCompare, false},
    {"|", kBitOr, false},    {"^", kBitXor, false},   {"&", kBitAnd, false},
    {"<<", kShift, false},   {">>", kShift, false},   {"+", kSum, false},
    {"-", kSum, false},      {"*", kProduct, false},  {"/", kProduct, false},
    {"%", kProduct, false},
};

constexpr BinaryOperator kCastOperator = {"as", kCast, false};

std::optional<BinaryOperator> peek_binary_operator(const ParseCursor& cursor) {
  if (cursor.peek_identifier("as")) return kCastOperator;
  std::string_view op = peek_glued_operator(cursor);
  for (const BinaryOperator& candidate : kBinaryOperators) {
    if (candidate.text == op) return candidate;
  }
  return std::nullopt;
}

ExprShape other_shape() { return ExprShape{}; }

ExprShape block_shape() {
  ExprShape shape;
  shape.block_like = true;
  return shape;
}

ValueKind literal_value_kind(const Token& token) {
  switch (classify_literal(token.text)) {
    case LiteralKind::Integer:
      return ValueKind::IntegerLiteral;
    case LiteralKind::Byte:
      return ValueKind::ByteLiteral;
    case LiteralKind::String:
    case LiteralKind::RawString:
      return ValueKind::StringLiteral;
    default:
      return ValueKind::Other;
  }
}

ExprRules operand_rules(const ExprRules& rules) {
  ExprRules next = rules;
  next.statement = false;
  return next;
}

Result<ExprShape> consume_binary(ParseCursor& cursor, const ExprRules& rules,
                                 int min_precedence);
Result<ExprShape> consume_prefix(ParseCursor& cursor, const ExprRules& rules);

// `(a, b)` arguments of a call.
Status consume_call_arguments(ParseCursor& cursor) {
  FCD_ASSIGN_OR_RETURN(ParseCursor inner,
                       cursor.enter_group(Delimiter::Parenthesis, "`(`"));
  while (!inner.is_at_end()) {
    FCD_TRY(consume_expression(inner));
    if (!inner.take_punct(',')) break;
  }
  return expect_group_end(inner, kCommaOrParenthesis);
}

// The fields of a struct literal `S { a: 1, b, ..base }`.
Status consume_struct_literal(ParseCursor& cursor) {
  FCD_ASSIGN_OR_RETURN(ParseCursor inner,
                       cursor.enter_group(Delimiter::Brace, "`{`"));
  while (!inner.is_at_end()) {
    FCD_TRY(consume_attributes(inner, false));
    if (peek_glued_operator(inner) == "..") {
      take_punctuation(inner, 2);
      if (!inner.is_at_end()) FCD_TRY(consume_expression(inner));
      break;
    }
    if (inner.is_at_end() ||
        !(is_name_token(inner.peek()) || inner.peek().is_literal())) {
      return expected_error(inner, "identifier");
    }
    inner.skip_tree();
    if (take_single_punct(inner, ':')) FCD_TRY(consume_expression(inner));
    if (!inner.take_punct(',')) break;
  }
  return expect_group_end(inner, kCommaOrBrace);
}

// `|a, b: u8| body`, `move || body`, `|x| -> T { body }`.
Result<ExprShape> consume_closure(ParseCursor& cursor, const ExprRules& rules) {
  cursor.take_keyword("static");
  cursor.take_keyword("async");
  cursor.take_keyword("move");
  if (!cursor.take_operator("||")) {
    if (!cursor.take_punct('|')) return expected_error(cursor, "`|`");
    while (!cursor.take_punct('|')) {
      FCD_TRY(consume_attributes(cursor, false));
      FCD_TRY(consume_pattern_no_alternatives(cursor));
      if (take_single_punct(cursor, ':')) FCD_TRY(consume_type(cursor, false));
      if (!cursor.take_punct(',') && !cursor.peek_punct('|')) {
        return expected_error(cursor, "`,` or `|`");
      }
    }
  }
  if (cursor.take_operator("->")) {
    FCD_TRY(consume_type(cursor, false));
    FCD_TRY(consume_block(cursor));
    return other_shape();
  }
  ExprRules body_rules;
  body_rules.no_struct = rules.no_struct;
  FCD_TRY(consume_binary(cursor, body_rules, kAssign));
  return other_shape();
}

Status consume_condition(ParseCursor& cursor) {
  ExprRules rules;
  rules.no_struct = true;
  rules.allow_let = true;
  FCD_TRY(consume_expression(cursor, rules));
  return ok_status();
}

// `if c { } else if d { } else { }`, the chain taken in a loop.
Status consume_if(ParseCursor& cursor) {
  while (true) {
    cursor.take_keyword("if");
    FCD_TRY(consume_condition(cursor));
    FCD_TRY(consume_block(cursor));
    if (!cursor.take_keyword("else")) return ok_status();
    if (!cursor.peek_identifier("if")) return consume_block(cursor);
  }
}

// `match x { pattern if guard => body, ... }`.
Status consume_match(ParseCursor& cursor) {
  cursor.take_keyword("match");
  ExprRules scrutinee;
  scrutinee.no_struct = true;
  FCD_TRY(consume_expression(cursor, scrutinee));
  if (!cursor.peek_group(Delimiter::Brace))
    return expected_error(cursor, "`{`");
  FCD_ASSIGN_OR_RETURN(ParseCursor arms,
                       cursor.enter_group(Delimiter::Brace, "`{`"));
  while (!arms.is_at_end()) {
    FCD_TRY(consume_attributes(arms, false));
    FCD_TRY(consume_pattern(arms, true));
    if (arms.take_keyword("if")) {
      ExprRules guard;
      guard.allow_let = true;
      FCD_TRY(consume_expression(arms, guard));
    }
    if (!arms.take_operator("=>")) return expected_error(arms, "`=>`");
    ExprRules body;
    body.statement = true;
    FCD_ASSIGN_OR_RETURN(ExprShape shape, consume_expression(arms, body));
    if (arms.take_punct(',') || arms.is_at_end() || shape.block_like) continue;
    return arms.expect_punct(',');
  }
  return ok_status();
}

// The loops and labelled blocks; the label, if any, has been taken.
Status consume_loop(ParseCursor& cursor) {
  if (cursor.take_keyword("loop")) return consume_block(cursor);
  if (cursor.take_keyword("while")) {
    FCD_TRY(consume_condition(cursor));
    return consume_block(cursor);
  }
  if (cursor.take_keyword("for")) {
    FCD_TRY(consume_pattern(cursor, true));
    if (!cursor.take_keyword("in")) return expected_error(cursor, "`in`");
    ExprRules iterable;
    iterable.no_struct = true;
    FCD_TRY(consume_expression(cursor, iterable));
    return consume_block(cursor);
  }
  if (peek_block(cursor)) return consume_block(cursor);
  return expected_error(cursor, "`loop`, `while`, `for` or a block");
}

// What may follow a path in expression position: a macro call, or a struct
// literal where one is allowed. `shape` is the path's, changed to the
// call's or the literal's when one follows.
Status consume_path_suffix(ParseCursor& cursor, const ExprRules& rules,
                           ExprShape* shape) {
  if (peek_single_punct(cursor, '!')) {
    const Token* group = cursor.peek_nth(1);
    if (group != nullptr && group->is_group_open() &&
        group->delimiter != Delimiter::None) {
      cursor.take_punct('!');
      bool braces = group->delimiter == Delimiter::Brace;
      cursor.skip_tree();
      *shape = braces ? block_shape() : other_shape();
      return ok_status();
    }
  }
  if (!rules.no_struct && cursor.peek_group(Delimiter::Brace)) {
    FCD_TRY(consume_struct_literal(cursor));
    *shape = other_shape();
  }
  return ok_status();
}

// A path in expression position and what may follow it.
Result<ExprShape> consume_path_expression(ParseCursor& cursor,
                                          const ExprRules& rules) {
  bool has_arguments = false;
  if (cursor.peek_punct('<')) {
    has_arguments = true;
    FCD_TRY(consume_qualified_path(cursor, PathStyle::Expression));
  } else {
    FCD_TRY(consume_path(cursor, PathStyle::Expression, &has_arguments));
  }
  ExprShape shape;
  shape.path = true;
  if (has_arguments && peek_single_punct(cursor, '!')) return other_shape();
  FCD_TRY(consume_path_suffix(cursor, rules, &shape));
  return shape;
}

// A loop or block with its label, `'a: loop { }`; the label may be a
// `lifetime` fragment.
Result<ExprShape> consume_labelled(ParseCursor& cursor) {
  FCD_TRY(consume_lifetime(cursor));
  if (!take_single_punct(cursor, ':')) return expected_error(cursor, "`:`");
  FCD_TRY(consume_loop(cursor));
  return block_shape();
}

// `return`, `break 'a value`, `continue 'a`, `yield value`.
Result<ExprShape> consume_jump(ParseCursor& cursor, const ExprRules& rules) {
  bool labelled =
      cursor.peek_identifier("break") || cursor.peek_identifier("continue");
  bool takes_value = !cursor.peek_identifier("continue");
  cursor.skip_tree();
  if (labelled && peek_lifetime(cursor)) FCD_TRY(consume_lifetime(cursor));
  ExprRules value_rules;
  value_rules.no_struct = rules.no_struct;
  if (takes_value && can_start_expression(cursor, value_rules)) {
    FCD_TRY(consume_binary(cursor, value_rules, kAssign));
  }
  return other_shape();
}

// A parenthesised, bracketed, braced or invisible group in expression
// position: a tuple, an array, a block, or a substituted expression.
Result<ExprShape> consume_group_expression(ParseCursor& cursor) {
  Delimiter d = cursor.peek().delimiter;
  if (d == Delimiter::Brace) {
    FCD_TRY(consume_block(cursor));
    return block_shape();
  }
  if (d == Delimiter::None && peek_lifetime(cursor)) {
    return consume_labelled(cursor);
  }
  FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_group(d, "`(`"));
  if (d == Delimiter::None) {
    // A substituted expression: its own form is kept as the operand, and it
    // ends a statement as that form would.
    size_t begin = inner.position();
    FCD_ASSIGN_OR_RETURN(ExprShape content, consume_expression(inner));
    FCD_TRY(expect_group_end(inner, "end of expression"));
    ExprShape shape;
    shape.kind = ValueKind::InvisibleGroup;
    shape.block_like = content.block_like;
    shape.chain.reserve(content.chain.size() + 1);
    shape.chain.push_back({content.kind, begin, inner.position()});
    for (const ExprShape::Frame& frame : content.chain) {
      shape.chain.push_back(frame);
    }
    if (content.path) {
      // A `path` fragment may name a macro that is called; a struct literal
      // never follows one.
      ExprRules after_fragment;
      after_fragment.no_struct = true;
      FCD_TRY(consume_path_suffix(cursor, after_fragment, &shape));
    }
    return shape;
  }
  if (inner.is_at_end()) return other_shape();  // `()` or `[]`
  FCD_TRY(consume_expression(inner));
  if (d == Delimiter::Bracket && take_single_punct(inner, ';')) {
    FCD_TRY(consume_expression(inner));  // `[x; N]`
    FCD_TRY(expect_group_end(inner, "`]`"));
    return other_shape();
  }
  while (inner.take_punct(',') && !inner.is_at_end()) {
    FCD_TRY(consume_expression(inner));
  }
  FCD_TRY(expect_group_end(
      inner, d == Delimiter::Bracket ? kCommaOrBracket : kCommaOrParenthesis));
  return other_shape();
}

// Closures, paths that begin with `::` or `<`, labelled loops and blocks,
// and attributes before an expression.
Result<ExprShape> consume_punctuation_primary(ParseCursor& cursor,
                                              const ExprRules& rules) {
  std::string_view op = peek_glued_operator(cursor);
  if (op == "|" || op == "||") return consume_closure(cursor, rules);
  if (op == "::" || op == "<") return consume_path_expression(cursor, rules);
  if (peek_lifetime(cursor)) return consume_labelled(cursor);
  if (op == "#") {
    FCD_TRY(consume_attributes(cursor, false));
    return consume_prefix(cursor, rules);
  }
  return expected_error(cursor, "expression");
}

// The forms that begin with a keyword.
Result<ExprShape> consume_keyword_primary(ParseCursor& cursor,
                                          const ExprRules& rules) {
  std::string_view k = cursor.peek().text;
  if (k == "self" || k == "Self" || k == "super" || k == "crate") {
    return consume_path_expression(cursor, rules);
  }
  if (k == "true" || k == "false" || k == "_") {
    cursor.skip_tree();
    return other_shape();
  }
  if (k == "if" || k == "match" || k == "loop" || k == "while" || k == "for") {
    FCD_TRY(k == "if"      ? consume_if(cursor)
            : k == "match" ? consume_match(cursor)
                           : consume_loop(cursor));
    return block_shape();
  }
  if (k == "unsafe" || k == "const") {
    cursor.skip_tree();
    FCD_TRY(consume_block(cursor));
    return block_shape();
  }
  if (k == "async") {
    ParseCursor look = cursor.fork();
    look.skip_tree();
    look.take_keyword("move");
    if (!peek_block(look)) return consume_closure(cursor, rules);
    cursor.skip_tree();
    cursor.take_keyword("move");
    FCD_TRY(consume_block(cursor));
    return block_shape();
  }
  if (k == "move" || k == "static") return consume_closure(cursor, rules);
  if (k == "return" || k == "break" || k == "continue" || k == "yield" ||
      k == "become") {
    return consume_jump(cursor, rules);
  }
  if (k == "let" && rules.allow_let) {
    cursor.skip_tree();
    FCD_TRY(consume_pattern(cursor, true));
    if (!take_single_punct(cursor, '=')) return expected_error(cursor, "`=`");
    // The scrutinee binds tighter than `&&`, so let chains split there.
    ExprRules scrutinee;
    scrutinee.no_struct = rules.no_struct;
    FCD_TRY(consume_binary(cursor, scrutinee, kCompare));
    return other_shape();
  }
  return expected_error(cursor, "expression");
}

// Whether an `async` at the cursor begins a block or a closure; before
// anything else it is a name (where the crate's edition lets it be one).
bool peek_async_form(const ParseCursor& cursor) {
  ParseCursor look = cursor.fork();
  look.skip_tree();
  return look.peek_identifier("move") || look.peek_punct('|') ||
         peek_block(look);
}

// Literals, groups, blocks, paths, closures and the keyword forms. Each
// kind has its own function so that a level of nesting costs little stack.
Result<ExprShape> consume_primary(ParseCursor& cursor, const ExprRules& rules) {
  if (cursor.is_at_end()) return expected_error(cursor, "expression");
  const Token& t = cursor.peek();
  switch (t.kind) {
    case TokenKind::Literal: {
      ExprShape shape;
      shape.kind = literal_value_kind(t);
      cursor.skip_tree();
      return shape;
    }
    case TokenKind::GroupOpen:
      return consume_group_expression(cursor);
    case TokenKind::Punctuation:
      return consume_punctuation_primary(cursor, rules);
    case TokenKind::Identifier:
      if (t.is_identifier("async") && peek_async_form(cursor)) {
        return consume_keyword_primary(cursor, rules);
      }
      if (!is_keyword_token(t)) return consume_path_expression(cursor, rules);
      return consume_keyword_primary(cursor, rules);
    case TokenKind::GroupClose:
      break;
  }
  return expected_error(cursor, "expression");
}

// `.field`, `.0`, `.await` or `.method::<T>(args)` after the `.`.
Status consume_member(ParseCursor& cursor) {
  if (cursor.is_at_end()) return expected_error(cursor, "identifier");
  const Token& member = cursor.peek();
  if (member.is_literal()) {
    cursor.skip_tree();  // `.0`, or `.0.1` lexed as one float
    return ok_status();
  }
  if (!is_name_token(member) && !member.is_identifier("await")) {
    return expected_error(cursor, "identifier");
  }
  cursor.skip_tree();
  if (cursor.peek_operator("::")) {
    cursor.take_operator("::");
    FCD_TRY(consume_generic_args(cursor));
    if (!cursor.peek_group(Delimiter::Parenthesis)) {
      return expected_error(cursor, "`(`");
    }
  }
  if (cursor.peek_group(Delimiter::Parenthesis)) {
    return consume_call_arguments(cursor);
  }
  return ok_status();
}

Status consume_index(ParseCursor& cursor) {
  FCD_ASSIGN_OR_RETURN(ParseCursor index,
                       cursor.enter_group(Delimiter::Bracket, "`[`"));
  FCD_TRY(consume_expression(index));
  return expect_group_end(index, "`]`");
}

// A primary followed by `?`, `.field`, `.method::<T>()`, `.0`, calls and
// indexing. A block-like form in statement position takes only `.` and `?`.
Result<ExprShape> consume_postfix(ParseCursor& cursor, const ExprRules& rules) {
  FCD_ASSIGN_OR_RETURN(ExprShape shape, consume_primary(cursor, rules));
  bool statement_block = shape.block_like && rules.statement;
  while (true) {
    Status step = ok_status();
    if (cursor.peek_punct('?')) {
      cursor.take_punct('?');
    } else if (peek_glued_operator(cursor) == ".") {
      cursor.take_punct('.');
      step = consume_member(cursor);
    } else if (!statement_block && cursor.peek_group(Delimiter::Parenthesis)) {
      step = consume_call_arguments(cursor);
    } else if (!statement_block && cursor.peek_group(Delimiter::Bracket)) {
      step = consume_index(cursor);
    } else {
      return shape;
    }
    FCD_TRY(step);
    shape = other_shape();
    statement_block = false;
  }
}

// Unary `-`, `!`, `*`, `&`, `&mut`, `&raw const`.
Result<ExprShape> consume_prefix(ParseCursor& cursor, const ExprRules& rules) {
  FCD_DEPTH_GUARD(cursor);
  std::string_view op = peek_glued_operator(cursor);
  if (op == "-") {
    cursor.take_punct('-');
    size_t begin = cursor.position();
    FCD_ASSIGN_OR_RETURN(ExprShape operand,
                         consume_prefix(cursor, operand_rules(rules)));
    ExprShape shape;
    shape.kind = ValueKind::Negation;
    shape.chain.reserve(operand.chain.size() + 1);
    shape.chain.push_back({operand.kind, begin, cursor.position()});
    for (const ExprShape::Frame& frame : operand.chain) {
      shape.chain.push_back(frame);
    }
    return shape;
  }
  if (op == "!" || op == "*") {
    cursor.skip_tree();
    FCD_TRY(consume_prefix(cursor, operand_rules(rules)));
    return other_shape();
  }
  if (op == "&" || op == "&&") {
    cursor.take_punct('&');  // `&&x` takes one `&` here and one below
    if (!cursor.take_keyword("mut") && cursor.peek_identifier("raw")) {
      const Token* next = cursor.peek_nth(1);
      if (next != nullptr &&
          (next->is_identifier("const") || next->is_identifier("mut"))) {
        take_punctuation(cursor, 2);
      }
    }
    FCD_TRY(consume_prefix(cursor, operand_rules(rules)));
    return other_shape();
  }
  return consume_postfix(cursor, rules);
}

Result<ExprShape> consume_binary(ParseCursor& cursor, const ExprRules& rules,
                                 int min_precedence) {
  FCD_DEPTH_GUARD(cursor);
  ExprRules rest = operand_rules(rules);
  std::string_view op = peek_glued_operator(cursor);
  if ((op == ".." || op == "..=") && min_precedence <= kRange) {
    // A range without a start: `..`, `..b`, `..=b`.
    take_punctuation(cursor, op.size());
    if (can_start_expression(cursor, rest)) {
      FCD_TRY(consume_binary(cursor, rest, kRange + 1));
    }
    return other_shape();
  }
  FCD_ASSIGN_OR_RETURN(ExprShape lhs, consume_prefix(cursor, rules));
  if (lhs.block_like && rules.statement) return lhs;
  bool after_comparison = false;
  while (std::optional<BinaryOperator> binary = peek_binary_operator(cursor)) {
    if (binary->precedence < min_precedence) break;
    if (binary->precedence == kCast) {
      cursor.take_keyword("as");
      FCD_TRY(consume_type(cursor, false));
      lhs = other_shape();
      after_comparison = false;
      continue;
    }
    if (binary->precedence == kRange) {
      // Ranges do not chain: `a..b..c` is not an expression.
      take_punctuation(cursor, binary->text.size());
      if (can_start_expression(cursor, rest)) {
        FCD_TRY(consume_binary(cursor, rest, kRange + 1));
      }
      return other_shape();
    }
    if (binary->precedence == kCompare) {
      if (after_comparison) return cursor.error_at_next(kChainedComparison);
      after_comparison = true;
    } else {
      after_comparison = false;
    }
    take_punctuation(cursor, binary->text.size());
    int next =
        binary->right_associative ? binary->precedence : binary->precedence + 1;
    FCD_TRY(consume_binary(cursor, rest, next));
    lhs = other_shape();
  }
  return lhs;
}

// Items inside a block are taken as token trees up to their end: the `;`,
// or the brace group of their body. Those that always end with `;` (const,
// static, type alias, use) run on to it past any brace group.
bool peek_item_statement(const ParseCursor& cursor) {
  const Token& t = cursor.peek();
  if (!t.is_identifier() || t.raw) return false;
  const Token* next = cursor.peek_nth(1);
  auto next_is = [&](std::string_view text) {
    return next != nullptr && next->is_identifier(text);
  };
  std::string_view k = t.text;
  if (k == "fn" || k == "struct" || k == "enum" || k == "trait" ||
      k == "impl" || k == "mod" || k == "use" || k == "type" || k == "extern" ||
      k == "pub") {
    return true;
  }
  if (k == "static") {
    return next != nullptr && !next->is_punct('|') && !next_is("move") &&
           !next_is("async");
  }
  if (k == "const") {
    return next != nullptr &&
           (is_name_token(*next) || next_is("_") || next_is("fn") ||
            next_is("unsafe") || next_is("async") || next_is("extern"));
  }
  if (k == "unsafe") {
    return next_is("fn") || next_is("impl") || next_is("trait") ||
           next_is("extern");
  }
  if (k == "async") return next_is("fn") || next_is("unsafe");
  if (k == "union") return next != nullptr && is_name_token(*next);
  if (k == "macro_rules") return next != nullptr && next->is_punct('!');
  return false;
}

void consume_item_statement(ParseCursor& cursor) {
  ParseCursor look = cursor.fork();
  if (look.take_keyword("pub") && look.peek_group(Delimiter::Parenthesis)) {
    look.skip_tree();
  }
  bool to_semicolon =
      look.peek_identifier("const") || look.peek_identifier("static") ||
      look.peek_identifier("type") || look.peek_identifier("use");
  while (!cursor.is_at_end()) {
    if (cursor.take_punct(';')) return;
    bool braces = cursor.peek_group(Delimiter::Brace);
    cursor.skip_tree();
    if (braces && !to_semicolon) return;
  }
}

// Whether the next token is a `stmt` or `item` fragment that holds no
// expression: a `let` statement or an item, after any attributes. The
// fragment is a whole statement, with no `;` needed after it.
bool peek_statement_fragment(const ParseCursor& cursor) {
  if (!cursor.peek_group(Delimiter::None)) return false;
  ParseCursor look = cursor.fork();
  Result<ParseCursor> inner = look.enter_fragment();
  if (!inner.ok()) return true;  // taking it gives the nesting error
  if (!consume_attributes(*inner, false).ok() || inner->is_at_end()) {
    return false;
  }
  return inner->peek_identifier("let") || peek_item_statement(*inner);
}

// The statements of a block or, when `fragment`, of a `stmt` or `item`
// fragment, where a `let` statement leaves out its `;`.
Status consume_statements(ParseCursor& cursor, bool fragment) {
  FCD_TRY(consume_attributes(cursor, !fragment));
  while (!cursor.is_at_end()) {
    if (cursor.take_punct(';')) continue;
    if (peek_statement_fragment(cursor)) {
      FCD_TRY(consume_fragment(
          cursor, "end of statement",
          [](ParseCursor& inner) { return consume_statements(inner, true); }));
      continue;
    }
    FCD_TRY(consume_attributes(cursor, false));
    if (cursor.is_at_end()) return expected_error(cursor, "statement");
    if (cursor.take_keyword("let")) {
      FCD_TRY(consume_pattern(cursor, true));
      if (take_single_punct(cursor, ':')) FCD_TRY(consume_type(cursor, true));
      if (take_single_punct(cursor, '=')) {
        FCD_TRY(consume_expression(cursor));
        if (cursor.take_keyword("else")) FCD_TRY(consume_block(cursor));
      }
      if (!(fragment && cursor.is_at_end())) {
        FCD_TRY(cursor.expect_punct(';'));
      }
      continue;
    }
    if (peek_item_statement(cursor)) {
      consume_item_statement(cursor);
      continue;
    }
    ExprRules statement;
    statement.statement = true;
    FCD_ASSIGN_OR_RETURN(ExprShape shape,
                         consume_expression(cursor, statement));
    // A `stmt` fragment is a whole statement, also an expression without
    // its `;`.
    if (cursor.take_punct(';') || cursor.is_at_end() || shape.block_like ||
        shape.kind == ValueKind::InvisibleGroup) {
      continue;
    }
    return cursor.expect_punct(';');
  }
  return ok_status();
}

}  // namespace

bool can_start_expression(const ParseCursor& cursor, const ExprRules& rules) {
  if (cursor.is_at_end()) return false;
  const Token& t = cursor.peek();
  switch (t.kind) {
    case TokenKind::Literal:
      return true;
    case TokenKind::GroupOpen:
      return t.delimiter != Delimiter::Brace || !rules.no_struct;
    case TokenKind::GroupClose:
      return false;
    case TokenKind::Punctuation: {
      if (peek_lifetime(cursor)) return true;
      std::string_view op = peek_glued_operator(cursor);
      return op == "-" || op == "!" || op == "*" || op == "&" || op == "&&" ||
             op == "|" || op == "||" || op == ".." || op == "..=" ||
             op == "::" || op == "<" || op == "#";
    }
    case TokenKind::Identifier: {
      if (is_path_start_token(t)) return true;
      std::string_view k = t.text;
      return k == "true" || k == "false" || k == "_" || k == "if" ||
             k == "match" || k == "loop" || k == "while" || k == "for" ||
             k == "unsafe" || k == "const" || k == "async" || k == "move" ||
             k == "static" || k == "return" || k == "break" ||
             k == "continue" || k == "yield" || k == "become" ||
             (k == "let" && rules.allow_let);
    }
  }
  return false;
}

Result<ExprShape> consume_expression(ParseCursor& cursor,
                                     const ExprRules& rules) {
  return consume_binary(cursor, rules, kAssign);
}

bool peek_block(const ParseCursor& cursor) {
  if (cursor.peek_group(Delimiter::Brace)) return true;
  return peek_fragment_holding(
      cursor, [](const TokenList& list, size_t first, size_t end) {
        return first < end && list[first].is_group_open(Delimiter::Brace) &&
               list.next_tree(first) == end;
      });
}

Status consume_block(ParseCursor& cursor) {
  if (cursor.peek_group(Delimiter::None) && peek_block(cursor)) {
    return consume_fragment(cursor, "end of block", consume_block);
  }
  if (!cursor.peek_group(Delimiter::Brace))
    return expected_error(cursor, "`{`");
  FCD_DEPTH_GUARD(cursor);
  FCD_ASSIGN_OR_RETURN(ParseCursor inner,
                       cursor.enter_group(Delimiter::Brace, "`{`"));
  return consume_statements(inner, false);
}

ValueExpr build_value_expr(const ParseCursor& cursor, size_t start,
                           const ExprShape& shape) {
  ValueExpr value;
  value.kind = shape.kind;
  value.tokens = piece_tokens(cursor, start);
  ValueExpr* current = &value;
  for (const ExprShape::Frame& frame : shape.chain) {
    if (current->kind != ValueKind::Negation &&
        current->kind != ValueKind::InvisibleGroup) {
      break;
    }
    ValueExpr operand;
    operand.kind = frame.kind;
    operand.tokens = piece_tokens(cursor.list(), frame.begin, frame.end);
    current->operand.push_back(std::move(operand));
    current = &current->operand.front();
  }
  return value;
}

}  // namespace parser_detail

Result<ValueExpr> parse_expression(ParseCursor& cursor) {
  size_t start = cursor.position();
  FCD_ASSIGN_OR_RETURN(parser_detail::ExprShape shape,
                       parser_detail::consume_expression(cursor));
  return parser_detail::build_value_expr(cursor, start, shape);
}

}  // namespace flatcast_derive
