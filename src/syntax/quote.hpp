// The token builder: appending tokens to a TokenList, and templates that read
// like the Rust they emit.
//
//   quote<"unsafe impl $impl_params $trait for $ident $type_args $where "
//         "{ $body }">(out, {{"impl_params", split.impl_params},
//                            {"trait", trait_path}, ...});
//
// A template is lexed when the library is compiled (a malformed template is a
// compile error of this library, not of the user's code). Its tokens carry
// the call-site span; `$name` splices the tokens bound to that name, which
// keep their own spans. The template lexer joins only `::`, `->`, `=>`, `==`,
// `&&`, `||`, `<=` and `>=`; every other punctuation character stands alone
// (`>>` is two lone `>`), except that `'` before an identifier makes a
// lifetime (`'_`). Identifiers are ASCII, keywords and `r#name` included;
// literals are plain strings with escapes (`"spirv"`), characters (`'a'`)
// and integers (`0`, `0x10u8`). Delimiters must balance. Comments, floats,
// prefixed literals (`b"x"`, `r"x"`) and non-ASCII text outside strings are
// rejected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "syntax/ast.hpp"
#include "syntax/token.hpp"

namespace flatcast_derive {

// ---------------------------------------------------------------------------
// Appending single tokens

/// Appends an identifier; the text must be a valid identifier or `_` (a
/// `r#` prefix makes a raw identifier). Invalid text panics. The text is
/// taken as it stands (a string literal, most often; see TokenText).
void append_identifier(TokenList& out, TokenText text,
                       SourceSpan span = call_site_span());
/// Appends an operator of one or more punctuation characters (`:`, `::`,
/// `->`); all but the last are Joint.
void append_punctuation(TokenList& out, std::string_view op,
                        SourceSpan span = call_site_span());
/// Appends `delimiter contents delimiter`; both delimiters and the group
/// carry `span`, the contents keep their own spans.
void append_group(TokenList& out, Delimiter delimiter,
                  const TokenList& contents,
                  SourceSpan span = call_site_span());
/// Appends the lifetime `'name` (name given without the quote): a Joint `'`
/// and the identifier, both at `span`. An invalid name panics.
void append_lifetime(TokenList& out, TokenText name,
                     SourceSpan span = call_site_span());
/// Appends a string literal whose value is `value`, escaped as needed; its
/// text goes to the context's store.
void append_string_literal(ExpansionContext& cx, TokenList& out,
                           std::string_view value,
                           SourceSpan span = call_site_span());
/// Appends a literal from its source text (`"spirv"`, `0`), taken as it
/// stands; text that is not one well-formed literal panics.
void append_literal_text(TokenList& out, TokenText source_text,
                         SourceSpan span = call_site_span());
void append_tokens(TokenList& out, const TokenList& tokens);
/// Appends a syntax piece as the tokens it was parsed from.
template <class Piece>
requires requires(const Piece& p) { p.tokens; }
void append_syntax(TokenList& out, const Piece& piece) {
  out.append(piece.tokens);
}

/// An identifier token; text that is neither a valid identifier nor `_`
/// panics. The text is taken as it stands.
Token make_identifier(TokenText text, SourceSpan span);
/// The same for a text made at run time, which is copied into the context's
/// store.
Token make_identifier(ExpansionContext& cx, std::string_view text,
                      SourceSpan span);
/// An unsuffixed integer literal from decimal text (digits, optionally after
/// one `-`); a negative value gives two tokens, an Alone `-` and the
/// literal, both with `span`. Any other text panics. The digits are copied
/// into the context's store.
TokenList make_integer_literal(ExpansionContext& cx,
                               std::string_view decimal_text, SourceSpan span);

/// The text of an identifier token: `r#` and the name for a raw identifier.
std::string identifier_text(const Token& ident);
/// The text from which generated names are built: the identifier without a
/// `r#` prefix, so that `r#E` gives `EBits`, a valid name.
std::string_view identifier_base_text(const Token& ident);
inline SourceSpan identifier_span(const Token& ident) { return ident.span; }

// ---------------------------------------------------------------------------
// Templates

class Splice;
namespace template_detail {
struct TemplateView;
void emit(TokenList& out, const TemplateView& compiled,
          std::initializer_list<Splice> splices);
}  // namespace template_detail

/// Tokens bound to a `$name` of a template: a whole list, one token (which
/// must not be half a group), a syntax piece's tokens, or a function that
/// appends them to the output where the splice stands (it must append whole
/// token trees, and must not read the output's tokens through pointers it
/// took before). It only points at them, so they must live until the quote
/// call returns; the output list itself may be bound.
class Splice {
 public:
  Splice(std::string_view name, const TokenList& tokens)
      : name_(name.data()),
        name_size_(name.size()),
        first_(tokens.data()),
        count_(tokens.size()) {}
  Splice(std::string_view name, const Token& token)
      : name_(name.data()),
        name_size_(name.size()),
        first_(&token),
        count_(1) {}
  template <class Piece>
  requires requires(const Piece& p) { p.tokens; }
  Splice(std::string_view name, const Piece& piece)
      : Splice(name, piece.tokens) {}
  /// A function `void(TokenList& out)` that writes the splice's tokens.
  template <class Write>
  requires(std::is_invocable_r_v<void, Write&, TokenList&> &&
           !std::is_same_v<std::remove_cvref_t<Write>, TokenList>)
      Splice(std::string_view name, Write&& write)
      : name_(name.data()),
        name_size_(name.size()),
        first_(nullptr),
        count_(0),
        writer_(const_cast<void*>(static_cast<const void*>(&write))),
        write_([](void* writer, TokenList& out) {
          (*static_cast<std::remove_reference_t<Write>*>(writer))(out);
        }) {}

  std::string_view name() const { return {name_, name_size_}; }
  const Token* first() const { return first_; }
  size_t count() const { return count_; }
  /// Whether a function writes the tokens (first and count are then unused).
  bool is_writer() const { return write_ != nullptr; }
  void write(TokenList& out) const { write_(writer_, out); }

 private:
  // emit reads the fields directly: it runs for every splice of every
  // template, also in builds without optimisation.
  friend void template_detail::emit(TokenList&,
                                    const template_detail::TemplateView&,
                                    std::initializer_list<Splice>);

  const char* name_;
  size_t name_size_;
  const Token* first_;
  size_t count_;
  void* writer_ = nullptr;
  void (*write_)(void*, TokenList&) = nullptr;
};

namespace template_detail {

/// The template text as a structural type, so a string literal can be a
/// template argument.
template <size_t N>
struct TemplateText {
  char chars[N] = {};
  consteval TemplateText() = default;
  consteval TemplateText(const char (&text)[N]) {  // NOLINT: implicit
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

/// The template texts `Parts` one after another, as one template text: a
/// template assembled from shared pieces still compiles to one template.
template <TemplateText... Parts>
consteval auto join_templates() {
  TemplateText<(Parts.view().size() + ... + 0) + 1> joined;
  size_t at = 0;
  for (std::string_view part : {Parts.view()...}) {
    for (char c : part) joined.chars[at++] = c;
  }
  return joined;
}

enum class PieceKind : uint8_t {
  Identifier,
  Punctuation,
  Literal,
  GroupOpen,
  GroupClose,
  Splice,
};

/// One token of a compiled template: a view into the template text.
struct Piece {
  PieceKind kind = PieceKind::Punctuation;
  Delimiter delimiter = Delimiter::None;  // GroupOpen and GroupClose
  Spacing spacing = Spacing::Alone;       // Punctuation
  bool raw = false;                       // Identifier written `r#name`
  uint16_t begin = 0;  // text offset (identifier: after `r#`; splice: name)
  uint16_t length = 0;
};

/// Groups may nest this deep inside one template.
inline constexpr size_t kMaxTemplateDepth = 32;
/// A template may hold this many splices; emit resolves them all up front
/// into a table of this size.
inline constexpr size_t kMaxTemplateSplices = 32;

/// Counts the pieces of a template; consteval errors on malformed text.
consteval size_t count_pieces(std::string_view text);

/// The sizes of a compiled template's tables.
struct TemplateCounts {
  size_t tokens = 0;   // the template's own tokens
  size_t splices = 0;  // its `$name`s
  size_t groups = 0;   // its groups with a splice inside
};
consteval TemplateCounts count_template(std::string_view text);

/// Where a `$name` stands: after `position` of the template's own tokens.
struct SpliceSite {
  uint32_t position = 0;
  uint16_t name_begin = 0;  // the name's offset in the template text
  uint16_t name_length = 0;
};

/// A group of the template with splices inside, whose extent grows by the
/// number of tokens they bring: its GroupOpen's index among the own tokens
/// and the range of splice sites inside it.
struct SplicedGroup {
  uint32_t open = 0;
  uint16_t first_splice = 0;
  uint16_t end_splice = 0;
};

/// A template compiled to the tokens it emits. Its own tokens are ready to
/// be copied as they are (the call-site span, texts in the template text,
/// group extents as if every splice were empty); emitting copies the runs
/// between splices, the spliced tokens, and corrects the extents of the
/// groups that hold splices.
template <size_t Tokens, size_t Splices = 0, size_t Groups = 0>
struct CompiledTemplate {
  Token tokens[Tokens == 0 ? 1 : Tokens] = {};
  SpliceSite splices[Splices == 0 ? 1 : Splices] = {};
  SplicedGroup groups[Groups == 0 ? 1 : Groups] = {};
};

template <TemplateCounts Counts>
consteval CompiledTemplate<Counts.tokens, Counts.splices, Counts.groups>
compile_template(std::string_view text);

/// What emit reads of a compiled template.
struct TemplateView {
  std::string_view text;
  const Token* tokens;
  size_t token_count;
  const SpliceSite* splices;
  size_t splice_count;
  const SplicedGroup* groups;
  size_t group_count;
};

/// The sizes of a template, in their own constant so that a malformed
/// template fails here with the template lexer's message in the notes.
template <TemplateText Text>
inline constexpr TemplateCounts template_counts = count_template(Text.view());

/// Emits a compiled template; an unbound splice name panics.
void emit(TokenList& out, const TemplateView& compiled,
          std::initializer_list<Splice> splices);

}  // namespace template_detail

/// Appends the tokens of the template `Text`: its own tokens at the call
/// site, and for each `$name` the tokens bound to `name` in `splices`, as
/// they are. A name without binding panics; bindings that the template does
/// not use are ignored.
template <template_detail::TemplateText Text>
inline void quote(TokenList& out, std::initializer_list<Splice> splices = {}) {
  static constexpr auto counts = template_detail::template_counts<Text>;
  static constexpr auto compiled =
      template_detail::compile_template<counts>(Text.view());
  static constexpr template_detail::TemplateView view{
      Text.view(),    compiled.tokens, counts.tokens, compiled.splices,
      counts.splices, compiled.groups, counts.groups};
  template_detail::emit(out, view, splices);
}

}  // namespace flatcast_derive

#include "syntax/quote_template.inl"
