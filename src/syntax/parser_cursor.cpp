// ParseCursor and the token-level vocabulary that all grammar code shares.
#include <algorithm>
#include <utility>

#include "syntax/lexer.hpp"
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/parser_internal.hpp"
#include "syntax/punctuation.hpp"

namespace flatcast_derive {

using parser_detail::kExpectedIdentifier;
using parser_detail::kExpectedIntegerLiteral;
using parser_detail::kExpectedParentheses;
using parser_detail::kUnexpectedEndPrefix;

// ---------------------------------------------------------------------------
// ParseState

void ParseState::note(const ParseCursor& cursor) {
  // Cursors die in an order that need not follow the source, so a position replaces the recorded
  // one only when it is smaller. The earliest leftover wins, and a cursor that read everything
  // records nothing.
  if (cursor.pos_ >= cursor.end_ || cursor.pos_ >= leftover) return;
  leftover = cursor.pos_;
  span = (*cursor.tokens_)[cursor.pos_].span;
  const TokenList& list = *cursor.tokens_;
  // A cursor over a group ends at the index of the closing token, which tells the delimiter. A
  // cursor over a whole list ends at list.size(), so the bound is tested before that token is
  // read.
  delimiter = cursor.end_ < list.size() && list[cursor.end_].is_group_close()
                  ? list[cursor.end_].delimiter
                  : Delimiter::None;
}

ParseCursor ParseState::group_cursor(const TokenList& list, size_t open,
                                     ParseState* state, int depth) {
  // The range leaves out both delimiters. The closing one supplies the end span, so an error about
  // input that ends too early points at it.
  size_t close = list.group_close(open);
  return ParseCursor(&list, open + 1, close, list[close].span, state, depth);
}

// The null state means leftovers here are never recorded. The negative starting depth gives this
// cursor kAssembledHeadroom more levels before the nesting limit is reached.
ParseCursor ParseState::assembled_cursor(const TokenList& list) {
  return ParseCursor(&list, 0, list.size(), call_site_span(), nullptr,
                     -kAssembledHeadroom);
}

// Strips each invisible group that spans all of the remaining range. With two such groups around
// x, the range [0, 5) becomes [1, 4) and then [2, 3), which is x alone. A group followed by
// anything else stays as it is.
ParseCursor ParseState::take_rest_unwrapped(ParseCursor& cursor) {
  const TokenList& list = *cursor.tokens_;
  size_t pos = cursor.pos_;
  size_t end = cursor.end_;
  SourceSpan end_span = cursor.end_span_;
  while (pos < end && list[pos].is_group_open(Delimiter::None) &&
         list.next_tree(pos) == end) {
    // The closing token must be looked up while pos is still at the opening one, so pos moves
    // last.
    end = list.group_close(pos);
    end_span = list[end].span;
    ++pos;
  }
  // The old cursor is put at its end so that its destructor has nothing to report. The returned
  // cursor carries the same state and reports for the range from now on.
  cursor.pos_ = cursor.end_;
  return ParseCursor(cursor.tokens_, pos, end, end_span, cursor.state_,
                     cursor.depth_);
}

// ---------------------------------------------------------------------------
// ParseCursor

ParseCursor::ParseCursor(const TokenList& tokens, SourceSpan end_span)
    : ParseCursor(&tokens, 0, tokens.size(), end_span, nullptr, 0) {}

ParseCursor::ParseCursor(const TokenList* tokens, size_t pos, size_t end,
                         SourceSpan end_span, ParseState* state, int depth)
    : tokens_(tokens),
      pos_(pos),
      end_(end),
      end_span_(end_span),
      state_(state),
      depth_(depth) {}

ParseCursor::ParseCursor(ParseCursor&& other) noexcept
    : tokens_(other.tokens_),
      pos_(other.pos_),
      end_(other.end_),
      end_span_(other.end_span_),
      state_(other.state_),
      depth_(other.depth_) {
  other.state_ = nullptr;  // only the live cursor reports its leftovers
}

// This also runs when a parse function returns early with an error, so a note can be recorded then
// too.
ParseCursor::~ParseCursor() {
  if (state_ != nullptr) state_->note(*this);
}

// A fork carries no state, so lookahead can be dropped halfway without its unread tokens being
// recorded. Use advance_to to commit what it read.
ParseCursor ParseCursor::fork() const {
  return ParseCursor(tokens_, pos_, end_, end_span_, nullptr, depth_);
}

void ParseCursor::advance_to(const ParseCursor& fork) {
  // A fork of another token list, or one that is behind this cursor or past its end, is ignored
  // without an error. A position equal to end_ is accepted and means that everything was read.
  if (fork.tokens_ == tokens_ && fork.pos_ >= pos_ && fork.pos_ <= end_) {
    pos_ = fork.pos_;
  }
}

bool ParseCursor::is_at_end() const { return pos_ >= end_; }

const Token& ParseCursor::peek() const {
  // Callers must test is_at_end first, or use one of the peeks that check the bound themselves,
  // such as peek_punct and peek_group.
  if (pos_ >= end_) panic("internal error: peek past the end of the input");
  return (*tokens_)[pos_];
}

// Counts token trees, not tokens. At `! ( a b ) ;` an n of 1 gives the opening parenthesis and an
// n of 2 gives the semicolon. The result is null once the count runs past the end.
const Token* ParseCursor::peek_nth(size_t n) const {
  size_t i = pos_;
  for (size_t k = 0; k < n && i < end_; ++k) i = tokens_->next_tree(i);
  return i < end_ ? &(*tokens_)[i] : nullptr;
}

bool ParseCursor::peek_punct(char c) const {
  return pos_ < end_ && (*tokens_)[pos_].is_punct(c);
}

bool ParseCursor::peek_operator(std::string_view op) const {
  if (op.empty() || pos_ + op.size() > end_) return false;
  for (size_t k = 0; k < op.size(); ++k) {
    const Token& t = (*tokens_)[pos_ + k];
    if (!t.is_punct(op[k])) return false;
    // Every character but the last must be joined to the next, so `= >` is not `=>`. The spacing
    // of the last one is not looked at, so `..` also matches the start of `..=`. Use
    // peek_glued_operator where the longest operator matters.
    if (k + 1 < op.size() && t.spacing != Spacing::Joint) return false;
  }
  return true;
}

bool ParseCursor::peek_identifier(std::string_view text) const {
  return pos_ < end_ && (*tokens_)[pos_].is_identifier(text);
}

bool ParseCursor::peek_parentheses() const {
  return peek_group(Delimiter::Parenthesis);
}

bool ParseCursor::peek_group(Delimiter d) const {
  return pos_ < end_ && (*tokens_)[pos_].is_group_open(d);
}

TokenList ParseCursor::take_tree() {
  if (pos_ >= end_) return {};
  size_t next = tokens_->next_tree(pos_);
  TokenList out = tokens_->slice(pos_, next);
  pos_ = next;
  return out;
}

void ParseCursor::skip_tree() {
  if (pos_ < end_) pos_ = tokens_->next_tree(pos_);
}

// Spacing is ignored, so this can take one character out of a longer operator. Unary `&&x` is
// parsed that way, one `&` at a time.
bool ParseCursor::take_punct(char c) {
  if (!peek_punct(c)) return false;
  ++pos_;
  return true;
}

bool ParseCursor::take_operator(std::string_view op) {
  if (!peek_operator(op)) return false;
  // Each character of an operator is a token of its own, so the length of the text is also the
  // number of tokens to pass.
  pos_ += op.size();
  return true;
}

bool ParseCursor::take_keyword(std::string_view text) {
  if (!peek_identifier(text)) return false;
  ++pos_;
  return true;
}

Result<Token> ParseCursor::take_identifier() {
  if (is_at_end()) return error_at_cursor(kExpectedIdentifier);
  const Token& t = peek();
  if (!t.is_identifier()) return error_at_cursor(kExpectedIdentifier);
  // A raw identifier is not a keyword token, so `r#type` is accepted while `type` is refused. The
  // cursor stays in place on failure.
  if (parser_detail::is_keyword_token(t)) {
    return error_at_cursor(std::string(kExpectedIdentifier) +
                           ", found keyword `" + t.text + "`");
  }
  ++pos_;
  return t;
}

Result<ParseCursor> ParseCursor::enter_parentheses() {
  return enter_group(Delimiter::Parenthesis, kExpectedParentheses);
}

Result<ParseCursor> ParseCursor::enter_group(Delimiter d,
                                             std::string_view expected) {
  if (!peek_group(d)) return error_at_cursor(expected);
  size_t open = pos_;
  // The outer cursor passes the whole group before its content is parsed. Tokens left unread
  // inside are therefore reported by the inner cursor, which shares the state, and not by this
  // one.
  pos_ = tokens_->next_tree(open);
  return ParseState::group_cursor(*tokens_, open, state_, depth_);
}

// Counts invisible groups that each hold just the next one, and gives the content range of the
// last group reached. With openers at 4 and 5, x at 6 and closers at 7 and 8, levels is 2 and the
// range is [6, 7). Zero levels means there is no such group at the cursor.
ParseCursor::Fragment ParseCursor::peek_fragment() const {
  Fragment fragment;
  if (!peek_group(Delimiter::None)) return fragment;
  const TokenList& list = *tokens_;
  size_t open = pos_;
  fragment.levels = 1;
  // A walk, not a recursion, and one that stops a group past the limit.
  while (!fragment.too_deep()) {
    size_t close = list.group_close(open);
    size_t inside = open + 1;
    // In an empty group the token after the opener is the closer, so the bound is tested first.
    // The next_tree test stops the walk when the inner group has a sibling.
    if (inside >= close || !list[inside].is_group_open(Delimiter::None) ||
        list.next_tree(inside) != close) {
      break;
    }
    open = inside;
    ++fragment.levels;
  }
  fragment.begin = open + 1;
  fragment.end = list.group_close(open);
  return fragment;
}

Result<ParseCursor> ParseCursor::enter_fragment() {
  Fragment fragment = peek_fragment();
  if (fragment.levels == 0) {
    panic("internal error: no substituted fragment at the cursor");
  }
  // All levels are charged at once because the returned cursor starts inside the innermost group.
  // The test comes before the cursor moves, so a refused fragment leaves it in place.
  if (depth_ + fragment.levels > kMaxNestingDepth) {
    // At the first group past the limit: the groups nest one inside the
    // next, so it is that many tokens on.
    size_t allowed =
        static_cast<size_t>(std::max(kMaxNestingDepth - depth_, 0));
    // With two levels left and three groups, allowed is 2 and the span is that of the third
    // opener. The clamp to 0 keeps the index at the cursor when the depth is already past the
    // limit.
    return error_at_span((*tokens_)[pos_ + allowed].span,
                         parser_detail::kNestingTooDeep);
  }
  pos_ = tokens_->next_tree(pos_);
  return ParseCursor(tokens_, fragment.begin, fragment.end,
                     (*tokens_)[fragment.end].span, state_,
                     depth_ + fragment.levels);
}

Status ParseCursor::parse_piece(FunctionRef<Status(ParseCursor&)> parse) {
  // Without a group the callback works on this cursor and may leave tokens for the caller. Inside
  // a fragment it must read everything, since nothing after the group can continue what is in it.
  if (!peek_group(Delimiter::None)) return parse(*this);
  FCD_ASSIGN_OR_RETURN(ParseCursor inner, enter_fragment());
  FCD_TRY(parse(inner));
  if (!inner.is_at_end()) {
    return inner.error_at_next(parser_detail::kUnexpectedToken);
  }
  return ok_status();
}

namespace {

// An integer literal token: its digits and suffix.
bool fill_integer_literal(const Token& token, IntegerLiteral& out) {
  // On failure out is left unchanged, so the caller can still try another form.
  if (!token.is_literal() ||
      classify_literal(token.text) != LiteralKind::Integer) {
    return false;
  }
  std::string_view suffix = literal_suffix(token.text);
  out.suffix = std::string(suffix);
  // For `12u8` the suffix is `u8`, so the first 4 - 2 = 2 characters, `12`, are the digits.
  out.digits = token.text.substr(0, token.text.size() - suffix.size());
  out.span = token.span;
  return true;
}

}  // namespace

// Accepts a literal, a minus sign and a literal, or either of these inside invisible groups. The
// sign goes into negative, while span covers the number token alone. The cursor does not move on
// failure.
Result<IntegerLiteral> ParseCursor::take_integer_literal() {
  IntegerLiteral literal;
  size_t start = pos_;
  const TokenList& list = *tokens_;
  if (peek_punct('-')) {
    // A minus sign directly before the literal is taken with it.
    if (pos_ + 1 >= end_ || !fill_integer_literal(list[pos_ + 1], literal)) {
      return error_at_cursor(kExpectedIntegerLiteral);
    }
    literal.negative = true;
    pos_ += 2;
  } else if (!is_at_end() && fill_integer_literal(peek(), literal)) {
    ++pos_;
  } else if (peek_group(Delimiter::None)) {
    // A literal that a macro substituted sits in invisible groups, each
    // holding nothing else.
    ParseCursor look = fork();
    // Entering through the fork leaves the real cursor in place if the content does not fit. It
    // also gives inner no state, which matters because inner is only read by index and would
    // otherwise report its tokens as leftovers.
    FCD_ASSIGN_OR_RETURN(ParseCursor inner, look.enter_fragment());
    size_t begin = inner.pos_;
    size_t close = inner.end_;
    bool found = false;
    if (close - begin == 1) {
      found = fill_integer_literal(list[begin], literal);
    } else if (close - begin == 2 && list[begin].is_punct('-')) {
      found = fill_integer_literal(list[begin + 1], literal);
      literal.negative = true;
    }
    if (!found) return error_at_cursor(kExpectedIntegerLiteral);
    // Passes the outermost group, so the tokens saved below keep the invisible groups around the
    // literal.
    pos_ = list.next_tree(start);
  } else {
    return error_at_cursor(kExpectedIntegerLiteral);
  }
  literal.tokens = parser_detail::piece_tokens(*this, start);
  return literal;
}

void ParseCursor::skip_optional_comma() { take_punct(','); }

Status ParseCursor::expect_punct(char c) {
  if (take_punct(c)) return ok_status();
  std::string message = "expected `";
  message += c;
  message += '`';
  return error_at_cursor(message);
}

DeriveError ParseCursor::error_at_cursor(std::string_view message) const {
  if (!is_at_end()) return error_at_span(peek().span, message);
  // At the end there is no token to point at, so the end span is used and the message gets the
  // prefix. error_at_next uses the same spans but leaves the message as given.
  std::string text(kUnexpectedEndPrefix);
  text += message;
  return error_at_span(end_span_, text);
}

DeriveError ParseCursor::error_at_next(std::string_view message) const {
  return error_at_span(is_at_end() ? end_span_ : peek().span, message);
}

// The position is an index into the token list, as returned by position(), and not an offset from
// where this cursor began.
TokenList ParseCursor::tokens_since(size_t position) const {
  if (position >= pos_) return {};
  return tokens_->slice(position, pos_);
}

// ---------------------------------------------------------------------------
// Shared vocabulary

namespace parser_detail {

DeriveError DepthGuard::error() const {
  return cursor_.error_at_next(kNestingTooDeep);
}

bool is_keyword_token(const Token& token) {
  return token.is_identifier() && !token.raw && is_keyword(token.text);
}

bool is_name_token(const Token& token) {
  return token.is_identifier() && (token.raw || !is_keyword(token.text));
}

// Wider than is_name_token by the four keywords that can begin a path. Raw identifiers have
// already passed by the time the text is compared.
bool is_path_start_token(const Token& token) {
  if (!token.is_identifier()) return false;
  if (token.raw || !is_keyword(token.text)) return true;
  return token.text == "self" || token.text == "Self" ||
         token.text == "super" || token.text == "crate";
}

std::string describe_token(const Token& token) {
  switch (token.kind) {
    case TokenKind::Identifier:
      if (is_keyword_token(token)) return "keyword `" + token.text + "`";
      // The text of a raw identifier is held without its prefix, so the prefix is put back for the
      // message.
      return "`" + std::string(token.raw ? "r#" : "") + token.text + "`";
    case TokenKind::Literal:
      return "`" + token.text + "`";
    case TokenKind::Punctuation:
      return std::string("`") + token.punct + "`";
    case TokenKind::GroupOpen:
    case TokenKind::GroupClose:
      switch (token.delimiter) {
        case Delimiter::Parenthesis:
          return token.is_group_open() ? "`(`" : "`)`";
        case Delimiter::Bracket:
          return token.is_group_open() ? "`[`" : "`]`";
        case Delimiter::Brace:
          return token.is_group_open() ? "`{`" : "`}`";
        case Delimiter::None:
          return "macro-substituted tokens";
      }
  }
  return "token";
}

DeriveError expected_error(const ParseCursor& cursor, std::string_view what) {
  std::string message = "expected ";
  message += what;
  // This test must come before the found part, because peek panics at the end of the input.
  if (cursor.is_at_end()) return cursor.error_at_cursor(message);
  message += ", found ";
  message += describe_token(cursor.peek());
  return cursor.error_at_next(message);
}

namespace {

// `'` (Joint) and an identifier, making up all of [at, end).
bool is_lifetime_run(const TokenList& list, size_t at, size_t end) {
  // The length test comes first and keeps both reads inside the range.
  return end - at == 2 && list[at].is_punct('\'') &&
         list[at].spacing == Spacing::Joint && list[at + 1].is_identifier();
}

// A literal, or `-` and a literal, making up all of [at, end).
bool is_literal_run(const TokenList& list, size_t at, size_t end) {
  if (at < end && list[at].is_punct('-')) ++at;
  // For `-1` at [5, 7), at becomes 6 and 6 + 1 equals the end. For a lone `-`, at reaches the end,
  // the comparison fails and nothing is read there.
  return at + 1 == end && list[at].is_literal();
}

}  // namespace

bool peek_lifetime(const ParseCursor& cursor) {
  if (cursor.peek_punct('\'')) {
    const Token* name = cursor.peek_nth(1);
    // The name only has to be an identifier token, so keywords such as `static` pass as well.
    return cursor.peek().spacing == Spacing::Joint && name != nullptr &&
           name->is_identifier();
  }
  return peek_fragment_holding(cursor, is_lifetime_run);
}

Status consume_lifetime(ParseCursor& cursor) {
  if (!peek_lifetime(cursor)) return expected_error(cursor, "lifetime");
  if (cursor.peek_group(Delimiter::None)) {
    // A `lifetime` fragment: its group is taken whole.
    FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_fragment());
    return consume_lifetime(inner);
  }
  cursor.take_punct('\'');
  cursor.skip_tree();
  return ok_status();
}

// A minus sign counts only inside a fragment. For a plain `-1` this is false, and the sign is left
// for the caller to handle.
bool peek_literal(const ParseCursor& cursor) {
  if (cursor.is_at_end()) return false;
  if (cursor.peek().is_literal()) return true;
  return peek_fragment_holding(cursor, is_literal_run);
}

Status consume_literal(ParseCursor& cursor) {
  if (!peek_literal(cursor)) return expected_error(cursor, "literal");
  if (cursor.peek_group(Delimiter::None)) {
    // A `literal` fragment, which may hold a minus sign too.
    FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_fragment());
    // peek_literal has already checked the content, so an optional sign and one tree use it up and
    // inner has no leftovers to report.
    inner.take_punct('-');
    inner.skip_tree();
    return ok_status();
  }
  cursor.skip_tree();
  return ok_status();
}

namespace {

// Every operator of more than one character, longest first within each
// leading character so the first match is the longest.
constexpr std::string_view kGluedOperators[] = {
    "<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=", ">=", "&&",
    "||",  "+=",  "-=",  "*=",  "/=", "%=", "^=", "&=", "|=", "<<", ">>", "..",
};

}  // namespace

// Gathers up to three joined characters and returns the longest operator they begin with. For
// `=-1` the run is `=-`, which no table entry matches, so the result is `=`. At anything but
// punctuation the result is empty.
std::string_view peek_glued_operator(const ParseCursor& cursor) {
  if (cursor.is_at_end() || cursor.peek().kind != TokenKind::Punctuation) {
    return {};
  }
  char chars[3] = {cursor.peek().punct, 0, 0};
  size_t count = 1;
  const Token* previous = &cursor.peek();
  while (count < 3 && previous->spacing == Spacing::Joint) {
    const Token* next = cursor.peek_nth(count);
    if (next == nullptr || next->kind != TokenKind::Punctuation) break;
    chars[count++] = next->punct;
    previous = next;
  }
  if (count > 1) {
    const std::string_view run(chars, count);
    for (std::string_view op : kGluedOperators) {
      if (op.size() <= run.size() && run.substr(0, op.size()) == op) return op;
    }
  }
  // A single character: its place in the static punctuation list, so that
  // the view outlives this call.
  size_t at = kPunctuationChars.find(chars[0]);
  return at == std::string_view::npos ? std::string_view{}
                                      : kPunctuationChars.substr(at, 1);
}

bool peek_single_punct(const ParseCursor& cursor, char c) {
  if (cursor.is_at_end()) return false;
  const Token& t = cursor.peek();
  if (t.kind != TokenKind::Punctuation || t.punct != c) return false;
  // Alone, the character is an operator of its own; joint, it may begin a
  // longer one.
  if (t.spacing == Spacing::Alone) return true;
  // The first colon of `::` is joint and yields an operator of two characters, so it is refused as
  // a single `:`. In `=-1` the `=` is joint too but still stands as its own operator.
  std::string_view op = peek_glued_operator(cursor);
  return op.size() == 1 && op[0] == c;
}

bool take_single_punct(ParseCursor& cursor, char c) {
  if (!peek_single_punct(cursor, c)) return false;
  cursor.take_punct(c);
  return true;
}

TokenList piece_tokens(const TokenList& list, size_t first, size_t last) {
  TokenList out = list.slice(first, last);
  if (!out.empty() && out.back().kind == TokenKind::Punctuation) {
    // A piece can be cut out of a longer operator: `Vec<u8>` taken from `Vec<u8>>` ends in a joint
    // `>`. Left joint, it would glue to whatever punctuation is placed after the piece. Only the
    // slice is changed, not the source list.
    out[out.size() - 1].spacing = Spacing::Alone;
  }
  return out;
}

TokenList piece_tokens(const ParseCursor& cursor, size_t start) {
  // Covers what was read from start up to the cursor, so call it after the piece has been
  // consumed.
  return piece_tokens(cursor.list(), start, cursor.position());
}

}  // namespace parser_detail
}  // namespace flatcast_derive
