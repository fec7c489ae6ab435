/*
 * Plays the compiler's part for a derive library: loads it, finds the derives in a source text
 * that it has entries for, runs them and turns their output back into tokens. SourceText::lex
 * makes tokens whose span handles index its table of ranges, and find_derive_uses cuts out the
 * item each derive would receive. run_derive encodes that item as wire records and calls the
 * entry; meanwhile the library may call back through host_join, which adds ranges to the same
 * SourceText. decode_output checks each record of the answer before building a token from it, and
 * as_compile_error and format_tokens read the resulting list.
 */
#include "host.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "bridge/wire.hpp"
#include "syntax/literal.hpp"
#include "syntax/unicode_tables.hpp"

namespace flatcast_derive::host {

// ---------------------------------------------------------------------------
// The library

std::optional<DeriveLibrary> DeriveLibrary::load(const std::string& path,
                                                 std::string& error) {
  // A path without a slash would make dlopen search the system's library
  // path instead of opening the named file.
  std::string name = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves undefined symbols at once, so a library that lacks one fails here and not in
  // the middle of a derive. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
  // later.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, and building a string from null is undefined, hence the fallback
    // text below.
    const char* why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return std::nullopt;
  }
  auto* table = static_cast<const FlatcastDeriveTable*>(
      dlsym(handle, "flatcast_derive_table"));
  if (table == nullptr) {
    error = path + " has no symbol flatcast_derive_table";
    return std::nullopt;
  }
  // The version is compared before the entries are touched, because another version may lay out
  // the table differently.
  if (table->abi_version != FLATCAST_DERIVE_ABI_VERSION) {
    error = path + " has ABI version " + std::to_string(table->abi_version) +
            ", this host speaks " + std::to_string(FLATCAST_DERIVE_ABI_VERSION);
    return std::nullopt;
  }
  DeriveLibrary library;
  library.handle_ = handle;
  library.table_ = table;
  return library;
}

// Compares whole names and returns the first match. The pointer leads into the library's own
// table, so it is usable just as long as the library stays loaded. Needs a successful load(),
// since table_ is dereferenced unchecked.
const FlatcastDeriveEntry* DeriveLibrary::find(std::string_view name) const {
  for (uint32_t i = 0; i < table_->entry_count; ++i) {
    if (name == table_->entries[i].name) return &table_->entries[i];
  }
  return nullptr;
}

// Null when the library exports no such name.
void* DeriveLibrary::symbol(const char* name) const {
  return dlsym(handle_, name);
}

// ---------------------------------------------------------------------------
// Source text and positions

std::optional<SourceText> SourceText::lex(ExpansionContext& cx,
                                          std::string text,
                                          std::string& error) {
  SourceText source;
  source.text_ = std::move(text);
  // The first line starts at 0 even in an empty text, so line_starts_ is never empty; position()
  // relies on that. The text "a\nb" gives the starts 0 and 2.
  source.line_starts_.push_back(0);
  for (size_t i = 0; i < source.text_.size(); ++i) {
    if (source.text_[i] == '\n') {
      source.line_starts_.push_back(static_cast<uint32_t>(i + 1));
    }
  }
  Result<LexedSource> lexed = lex_source(cx, source.text_, 0);
  if (!lexed.ok()) {
    const DeriveError& e = lexed.error();
    source.ranges_.clear();
    error = e.message;
    return std::nullopt;
  }
  source.tokens_ = std::move(lexed->tokens);
  source.ranges_ = std::move(lexed->ranges);
  return source;
}

// Handles also arrive from the library, by way of host_join, so an unknown one gives nothing
// instead of reading past the table.
std::optional<TextRange> SourceText::range(uint32_t handle) const {
  if (handle >= ranges_.size()) return std::nullopt;
  return ranges_[handle];
}

// Adds the smallest range that covers both and returns its new handle. The order of the arguments
// does not matter: joining 5-8 with 2-3 gives 2-8. Existing handles keep their meaning, since
// ranges are appended at the end.
std::optional<uint32_t> SourceText::join(uint32_t first, uint32_t last) {
  std::optional<TextRange> a = range(first);
  std::optional<TextRange> b = range(last);
  if (!a || !b) return std::nullopt;
  // Keep far from the reserved handle whatever the input size.
  if (ranges_.size() >= FLATCAST_DERIVE_INVALID_SPAN - 1) return std::nullopt;
  // a and b are copies, so growing the vector cannot invalidate them.
  ranges_.push_back(
      TextRange{std::min(a->begin, b->begin), std::max(a->end, b->end)});
  return static_cast<uint32_t>(ranges_.size() - 1);
}

SourceText::Position SourceText::position(uint32_t offset) const {
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  size_t line = static_cast<size_t>(it - line_starts_.begin());  // 1-based
  uint32_t start = line_starts_[line - 1];
  uint32_t column = 1;
  // In a line that begins with a two-byte character, the byte offset 2 is column 2: the first byte
  // counts and the second does not. The size check stops the loop for an offset beyond the text.
  for (uint32_t i = start; i < offset && i < text_.size(); ++i) {
    // Count characters: skip UTF-8 continuation bytes.
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
  }
  return Position{static_cast<uint32_t>(line), column};
}

std::string SourceText::describe_range(uint32_t first, uint32_t last) const {
  std::optional<TextRange> a = range(first);
  std::optional<TextRange> b = range(last);
  if (!a || !b) {
    return "?span(" + std::to_string(first) + "," + std::to_string(last) + ")";
  }
  Position from = position(a->begin);
  Position to = position(b->end);
  return std::to_string(from.line) + ":" + std::to_string(from.column) + "-" +
         std::to_string(to.line) + ":" + std::to_string(to.column);
}

// ---------------------------------------------------------------------------
// Finding derive uses

namespace {

std::string identifier_text_of(const Token& ident) {
  return ident.raw ? "r#" + ident.text : ident.text.str();
}

// The bound is tested first, as both tokens are read. An inner attribute `#![...]` does not match,
// since `!` stands where the bracket group should be.
bool is_attribute_at(const TokenList& tokens, size_t i, size_t end) {
  return i + 1 < end && tokens[i].is_punct('#') &&
         tokens[i + 1].is_group_open(Delimiter::Bracket);
}

// The derive names in the bracket group at `open`, when the attribute is
// `derive(...)`: for each comma-separated path, the token of its last
// segment.
std::optional<std::vector<size_t>> derive_names(const TokenList& tokens,
                                                size_t open) {
  size_t close = tokens.group_close(open);
  size_t i = open + 1;
  if (i >= close || !tokens[i].is_identifier("derive")) return std::nullopt;
  ++i;
  if (i >= close || !tokens[i].is_group_open(Delimiter::Parenthesis)) {
    return std::nullopt;
  }
  size_t list_close = tokens.group_close(i);
  std::vector<size_t> names;
  // Each identifier of a path overwrites the one before it, so `derive(a::B, C,)` yields B and C.
  // The reset at a comma keeps a trailing comma from adding C twice.
  std::optional<size_t> last_identifier;
  for (size_t k = i + 1; k < list_close; k = tokens.next_tree(k)) {
    if (tokens[k].is_punct(',')) {
      if (last_identifier) names.push_back(*last_identifier);
      last_identifier.reset();
    } else if (tokens[k].is_identifier()) {
      last_identifier = k;
    }
  }
  // The last path usually has no comma after it to store its name.
  if (last_identifier) names.push_back(*last_identifier);
  return names;
}

// The end of the item that starts at `begin`: just past the first `;` or
// brace group outside angle brackets, or nothing.
std::optional<size_t> item_end(const TokenList& tokens, size_t begin,
                               size_t end) {
  // Depth of open angle brackets. A brace inside them is a const generic's value, as in `struct
  // S<const N: usize = { 1 }>;`, and must not end the item. Parenthesis and bracket groups need no
  // counter, because next_tree steps over them whole.
  size_t angle = 0;
  for (size_t k = begin; k < end; k = tokens.next_tree(k)) {
    const Token& t = tokens[k];
    if (t.is_punct('<')) {
      ++angle;
    } else if (t.is_punct('>')) {
      // The `>` of `->`, as in a bound `F: Fn() -> T`, closes no bracket. It is recognized by the
      // Joint `-` directly before it.
      bool arrow = k > begin && tokens[k - 1].is_punct('-') &&
                   tokens[k - 1].spacing == Spacing::Joint;
      // The test for zero keeps the unsigned depth from wrapping at a stray `>`.
      if (!arrow && angle > 0) --angle;
    } else if (angle == 0 && t.is_punct(';')) {
      return k + 1;
    } else if (angle == 0 && t.is_group_open(Delimiter::Brace)) {
      return tokens.next_tree(k);
    }
  }
  return std::nullopt;
}

// Takes the identifier right after the first struct, enum or union keyword. Groups are stepped
// over, so the `(crate)` of a visibility is not searched. Stopping at k + 1 < end leaves room to
// read the token after the keyword.
std::string item_name(const TokenList& tokens, size_t begin, size_t end) {
  for (size_t k = begin; k + 1 < end; k = tokens.next_tree(k)) {
    const Token& t = tokens[k];
    if (t.is_identifier("struct") || t.is_identifier("enum") ||
        t.is_identifier("union")) {
      const Token& name = tokens[k + 1];
      if (name.is_identifier()) return identifier_text_of(name);
    }
  }
  return "?";
}

}  // namespace

std::vector<DeriveUse> find_derive_uses(const SourceText& source,
                                        const DeriveLibrary& library,
                                        std::vector<std::string>& problems) {
  const TokenList& tokens = source.tokens();
  // Pairs each use with the index of its derive name, because the scan does not meet uses in
  // source order.
  std::vector<std::pair<size_t, DeriveUse>> found;
  // Ranges still to scan: the whole file, then the contents of every group
  // met on the way. An explicit list, so nesting costs no stack.
  std::vector<std::pair<size_t, size_t>> pending = {{0, tokens.size()}};
  while (!pending.empty()) {
    // A copy, so that pop_back and the later additions to pending cannot invalidate i and end.
    auto [i, end] = pending.back();
    pending.pop_back();
    while (i < end) {
      if (!is_attribute_at(tokens, i, end)) {
        if (tokens[i].is_group_open()) {
          pending.emplace_back(i + 1, tokens.group_close(i));
        }
        i = tokens.next_tree(i);
        continue;
      }
      // A run of outer attributes, then the item they stand on.
      std::vector<size_t> attributes;
      // Ends up just past the last attribute, where the item itself begins.
      size_t j = i;
      while (is_attribute_at(tokens, j, end)) {
        attributes.push_back(j);
        // j is the `#`, so the bracket group is at j + 1 and the step goes past its close.
        j = tokens.next_tree(j + 1);
      }
      // Each derive use names its attribute; the compiler hands a derive the
      // item without that derive attribute and those before it, keeping the
      // derive attributes that come after.
      std::vector<std::pair<size_t, size_t>> calls;  // (name token, attribute)
      std::vector<bool> is_derive(attributes.size(), false);
      for (size_t a = 0; a < attributes.size(); ++a) {
        auto names = derive_names(tokens, attributes[a] + 1);
        if (!names) continue;
        is_derive[a] = true;
        for (size_t n : *names) {
          // Names without an entry in this library, such as the derives of other crates, are
          // dropped here; their attribute still counts as a derive attribute.
          if (library.find(tokens[n].text) != nullptr) calls.emplace_back(n, a);
        }
      }
      // Nothing to run, so only the attributes are skipped. Scanning goes on inside the item,
      // whose groups may hold derives of their own.
      if (calls.empty()) {
        i = j;
        continue;
      }
      std::optional<size_t> stop = item_end(tokens, j, end);
      if (!stop) {
        SourceText::Position p =
            source.position(source.range(tokens[i].span.handle)->begin);
        problems.push_back("the item at " + std::to_string(p.line) + ":" +
                           std::to_string(p.column) + " has no end");
        i = j;
        continue;
      }
      std::string name = item_name(tokens, j, *stop);
      for (auto [n, attribute] : calls) {
        DeriveUse use;
        // Cannot be null, as the name passed the same lookup when calls was filled.
        use.entry = library.find(tokens[n].text);
        use.call_site = tokens[n].span.handle;
        use.item_name = name;
        // In `#[derive(A)] #[repr(C)] #[derive(B)] struct S;` the item for A keeps repr and
        // derive(B), while the item for B keeps repr alone. Attributes that are not derives are
        // kept wherever they stand.
        for (size_t a = 0; a < attributes.size(); ++a) {
          if (is_derive[a] && a <= attribute) continue;
          size_t first = attributes[a];
          // Covers the `#` and its whole bracket group: for `#[repr(C)]` that is seven tokens.
          use.item.append_range(&tokens[first],
                                tokens.next_tree(first + 1) - first);
        }
        use.item.append_range(&tokens[j], *stop - j);
        found.emplace_back(n, std::move(use));
      }
      // The item's own groups may hold further items (a function body).
      pending.emplace_back(j, *stop);
      i = *stop;
    }
  }
  // The pending list is last in, first out, so nested items come out of order. Sorting by the
  // index of the name restores source order, and also puts several names of one derive in the
  // order written.
  std::stable_sort(
      found.begin(), found.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DeriveUse> uses;
  uses.reserve(found.size());
  for (auto& [index, use] : found) uses.push_back(std::move(use));
  return uses;
}

// ---------------------------------------------------------------------------
// The wire format, host side

namespace {

// Least significant byte first on every machine: 0x01020304 is stored as 04 03 02 01. The u32
// reader in decode_output is its counterpart.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Spelled out case by case, so that the wire codes do not depend on the order of the enumerators.
uint8_t delimiter_code(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return FLATCAST_DELIMITER_PARENTHESIS;
    case Delimiter::Brace:
      return FLATCAST_DELIMITER_BRACE;
    case Delimiter::Bracket:
      return FLATCAST_DELIMITER_BRACKET;
    case Delimiter::None:
      return FLATCAST_DELIMITER_NONE;
  }
  return FLATCAST_DELIMITER_NONE;
}

}  // namespace

// Reads records one after another, each a tag byte followed by its fields. Any malformed record
// stops the decoding with an error that gives the offset of its tag, and no partial list is
// returned. Empty input is valid and gives an empty list.
std::optional<TokenList> decode_output(ExpansionContext& cx,
                                       const uint8_t* data, size_t length,
                                       uint32_t call_site, std::string& error) {
  TokenList out;
  // A GROUP record already carries the span of the closing delimiter, but the END record has none,
  // so it waits here together with the index that close_group needs.
  struct Open {
    size_t index;
    SourceSpan close;
  };
  std::vector<Open> open;
  size_t pos = 0;
  // pos never passes length, so the subtraction cannot wrap, whereas pos + n could for a huge size
  // field.
  auto need = [&](size_t n) { return length - pos >= n; };
  // Has no bounds check of its own; each use must come after a need() that covers its four bytes.
  auto u32 = [&]() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v |= static_cast<uint32_t>(data[pos++]) << (8 * k);
    return v;
  };
  while (pos < length) {
    size_t record = pos;
    uint8_t tag = data[pos++];
    auto fail = [&](const char* what) {
      error = std::string("host: bad output record at byte ") +
              std::to_string(record) + ": " + what;
      return std::nullopt;
    };
    switch (tag) {
      case FLATCAST_WIRE_GROUP: {
        // One delimiter byte and three spans of four bytes each.
        if (!need(13)) return fail("truncated");
        uint8_t d = data[pos++];
        if (d > FLATCAST_DELIMITER_NONE) return fail("delimiter");
        // Must be read in wire order: whole group, opening, closing. open_group below takes the
        // opening span first.
        SourceSpan group{u32()};
        SourceSpan open_span{u32()};
        SourceSpan close_span{u32()};
        Delimiter delimiter =
            d == FLATCAST_DELIMITER_PARENTHESIS ? Delimiter::Parenthesis
            : d == FLATCAST_DELIMITER_BRACE     ? Delimiter::Brace
            : d == FLATCAST_DELIMITER_BRACKET   ? Delimiter::Bracket
                                                : Delimiter::None;
        open.push_back(
            Open{out.open_group(delimiter, open_span, group), close_span});
        break;
      }
      case FLATCAST_WIRE_END:
        if (open.empty()) return fail("END without group");
        out.close_group(open.back().index, open.back().close);
        open.pop_back();
        break;
      case FLATCAST_WIRE_IDENT:
      case FLATCAST_WIRE_LITERAL: {
        bool ident = tag == FLATCAST_WIRE_IDENT;
        // A span and a size make 8 bytes; an identifier has one more for the raw flag, which sits
        // between them. The text is checked separately once its size is known.
        if (!need(ident ? 9 : 8)) return fail("truncated");
        SourceSpan span{u32()};
        uint8_t raw = ident ? data[pos++] : 0;
        if (raw > 1) return fail("raw flag");
        uint32_t size = u32();
        if (!need(size)) return fail("truncated text");
        std::string_view text(reinterpret_cast<const char*>(data + pos), size);
        pos += size;
        if (text.empty()) return fail("empty text");
        // A compiler takes texts as UTF-8 only (the adapter refuses any
        // other), and the library writes what it reads as such.
        if (first_invalid_utf8(text) != std::string_view::npos) {
          return fail("text that is not UTF-8");
        }
        out.push(ident ? make_identifier_token(cx.text(text), raw != 0, span)
                       : make_literal_token(cx.text(text), span));
        break;
      }
      case FLATCAST_WIRE_PUNCT: {
        // Four bytes of span, the character and its spacing.
        if (!need(6)) return fail("truncated");
        SourceSpan span{u32()};
        char c = static_cast<char>(data[pos++]);
        uint8_t spacing = data[pos++];
        // strchr also finds the terminating zero of its string, so a zero byte would pass as
        // punctuation without the separate test.
        if (spacing > 1 ||
            std::strchr("=<>!~+-*/%^&|@.,;:#$?'", c) == nullptr || c == 0) {
          return fail("punctuation");
        }
        out.push(make_punct_token(c, spacing ? Spacing::Joint : Spacing::Alone,
                                  span));
        break;
      }
      case FLATCAST_WIRE_TEXT: {
        if (!need(4)) return fail("truncated");
        uint32_t size = u32();
        if (!need(size)) return fail("truncated text");
        std::string_view text(reinterpret_cast<const char*>(data + pos), size);
        pos += size;
        if (text.empty()) return fail("empty text");
        // The tokens the text lexes to, which the library must have written
        // in exactly this text: in the TEXT record's form, and nothing in
        // it that a record would have carried.
        Result<TokenList> lexed = lex_with_span(cx, text, call_site_span());
        if (!lexed) return fail("text that does not lex");
        // Encodes the lexed tokens again and demands the same bytes back. The 5 is the tag byte
        // plus the four-byte size, so the result must be a single TEXT record with nothing before
        // or after it. Text that lexes to the same tokens but is spaced differently is therefore
        // refused.
        std::vector<uint8_t> again = encode_wire_tokens(*lexed, call_site);
        if (again.size() != size + 5 || again[0] != FLATCAST_WIRE_TEXT ||
            std::memcmp(again.data() + 5, text.data(), size) != 0) {
          return fail("text not in the form of a TEXT record");
        }
        // A TEXT record has no spans, so its tokens were lexed with a placeholder and get the real
        // call-site handle here. An opening token has a second span, for the group as a whole.
        for (size_t k = 0; k < lexed->size(); ++k) {
          Token& t = (*lexed)[k];
          t.span = SourceSpan{call_site};
          if (t.is_group_open()) t.group_span = SourceSpan{call_site};
        }
        out.append(*lexed);
        break;
      }
      default:
        return fail("unknown tag");
    }
  }
  // The loop ends when the bytes do, so a group without its END shows up only here.
  if (!open.empty()) {
    error = "host: output ends inside a group";
    return std::nullopt;
  }
  return out;
}

namespace {

struct JoinContext {
  SourceText* source;
};

// The callback the library uses to cover two spans with one. It returns 1 and sets *out on
// success; on 0, *out is left untouched.
int host_join(void* context, uint32_t first, uint32_t last, uint32_t* out) {
  auto* ctx = static_cast<JoinContext*>(context);
  std::optional<uint32_t> joined = ctx->source->join(first, last);
  if (!joined) return 0;
  *out = *joined;
  return 1;
}

// Shared by run_derive and run_wire. Failures of the host's own, such as output that does not
// decode, are returned as a Panic whose text starts with `host:`, which sets them apart from the
// library's panics.
Expansion run(ExpansionContext& cx, const FlatcastDeriveEntry& entry,
              const std::vector<uint8_t>& wire, uint32_t call_site,
              SourceText* source) {
  // Lives on this stack frame, so the library may use the host pointer during entry.run but not
  // after it.
  JoinContext context{source};
  FlatcastExpansion expansion{};
  expansion.input = wire.empty() ? nullptr : wire.data();
  expansion.input_length = wire.size();
  expansion.call_site = call_site;
  expansion.def_site = call_site;
  expansion.mixed_site = call_site;
  expansion.host = &context;
  // Without a source there are no ranges to join. Leaving the callback null tells the library so
  // and keeps host_join from dereferencing a null source.
  expansion.join_spans = source != nullptr ? &host_join : nullptr;
  FlatcastResult* result = entry.run(&expansion);
  Expansion out;
  if (result == nullptr) {
    out.kind = Expansion::Kind::Panic;
    out.panic_text = "host: the run function returned null";
    return out;
  }
  switch (result->kind) {
    case FLATCAST_RESULT_TOKENS: {
      std::string error;
      std::optional<TokenList> tokens =
          decode_output(cx, result->data, result->length, call_site, error);
      if (tokens) {
        out.tokens = std::move(*tokens);
      } else {
        out.kind = Expansion::Kind::Panic;
        out.panic_text = error;
      }
      break;
    }
    case FLATCAST_RESULT_PANIC:
      out.kind = Expansion::Kind::Panic;
      out.panic_text.assign(reinterpret_cast<const char*>(result->data),
                            result->length);
      break;
    case FLATCAST_RESULT_PANIC_WITHOUT_TEXT:
      out.kind = Expansion::Kind::PanicWithoutText;
      break;
    default:
      out.kind = Expansion::Kind::Panic;
      out.panic_text =
          "host: unknown result kind " + std::to_string(result->kind);
      break;
  }
  // Must stay after the switch, whose cases read the kind and the data from result.
  flatcast_derive_free_result(result);
  return out;
}

}  // namespace

// Runs the library's own encoder, which can pack tokens into TEXT records, unlike
// encode_host_tokens below. The block is copied into a vector and then released with free.
std::vector<uint8_t> encode_wire_tokens(const TokenList& tokens,
                                        uint32_t call_site) {
  const WireBlock encoded = encode_wire_tokens_to_block(tokens, call_site, 0);
  const uint8_t* bytes = static_cast<const uint8_t*>(encoded.block);
  std::vector<uint8_t> out(bytes, bytes + encoded.length);
  std::free(encoded.block);
  return out;
}

// Writes one record for each token and keeps every span, so that errors in the library can point
// into the source. An identifier `T` takes 11 bytes: tag, four of span, raw flag, four of size and
// one of text.
std::vector<uint8_t> encode_host_tokens(const TokenList& tokens) {
  std::vector<uint8_t> out;
  out.reserve(tokens.size() * 8);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case TokenKind::GroupOpen:
        out.push_back(FLATCAST_WIRE_GROUP);
        out.push_back(delimiter_code(t.delimiter));
        put_u32(out, t.group_span.handle);
        put_u32(out, t.span.handle);
        // The closing token's span is fetched ahead of time through the group's extent, as END is
        // a bare tag.
        put_u32(out, tokens[tokens.group_close(i)].span.handle);
        break;
      case TokenKind::GroupClose:
        out.push_back(FLATCAST_WIRE_END);
        break;
      case TokenKind::Identifier:
        out.push_back(FLATCAST_WIRE_IDENT);
        put_u32(out, t.span.handle);
        out.push_back(t.raw ? 1 : 0);
        put_u32(out, static_cast<uint32_t>(t.text.size()));
        out.insert(out.end(), t.text.begin(), t.text.end());
        break;
      case TokenKind::Punctuation:
        out.push_back(FLATCAST_WIRE_PUNCT);
        put_u32(out, t.span.handle);
        out.push_back(static_cast<uint8_t>(t.punct));
        out.push_back(t.spacing == Spacing::Joint ? 1 : 0);
        break;
      case TokenKind::Literal:
        out.push_back(FLATCAST_WIRE_LITERAL);
        put_u32(out, t.span.handle);
        put_u32(out, static_cast<uint32_t>(t.text.size()));
        out.insert(out.end(), t.text.begin(), t.text.end());
        break;
    }
  }
  return out;
}

// Takes source by non-const reference because joins made during the run add ranges to it; handles
// in the returned tokens may refer to those.
Expansion run_derive(ExpansionContext& cx, const FlatcastDeriveEntry& entry,
                     const TokenList& item, uint32_t call_site,
                     SourceText& source) {
  return run(cx, entry, encode_host_tokens(item), call_site, &source);
}

Expansion run_wire(ExpansionContext& cx, const FlatcastDeriveEntry& entry,
                   const std::vector<uint8_t>& wire, uint32_t call_site) {
  return run(cx, entry, wire, call_site, nullptr);
}

// ---------------------------------------------------------------------------
// Reading and printing output

std::optional<CompileError> as_compile_error(const TokenList& t) {
  // Ten is the exact length of `::core::compile_error! { "..." }`, with each colon and each brace
  // counted as a token. Testing it first makes the fixed indices below valid.
  if (t.size() != 10) return std::nullopt;
  bool shape = t[0].is_punct(':') && t[1].is_punct(':') &&
               t[2].is_identifier("core") && t[3].is_punct(':') &&
               t[4].is_punct(':') && t[5].is_identifier("compile_error") &&
               t[6].is_punct('!') && t[7].is_group_open(Delimiter::Brace) &&
               t[8].is_literal() && t[9].is_group_close();
  if (!shape) return std::nullopt;
  // Gives nothing when the literal is not a string, for example a number.
  std::optional<std::string> message = string_literal_value(t[8].text);
  if (!message) return std::nullopt;
  // The error runs from the first colon to the brace group, so the two handles are the first and
  // last span the library chose.
  return CompileError{std::move(*message), t[0].span.handle,
                      t[7].group_span.handle};
}

// Prints one item per line, looking at top-level tokens alone. `impl A { } const X : T = { 1 } ;`
// becomes two lines: the first brace group ends an item, while the second is followed by a
// semicolon, which ends it instead.
std::string format_tokens(const TokenList& tokens) {
  std::string out;
  size_t line_start = 0;
  for (size_t i = 0; i < tokens.size(); i = tokens.next_tree(i)) {
    const Token& t = tokens[i];
    size_t next = tokens.next_tree(i);
    bool semicolon_follows = next < tokens.size() && tokens[next].is_punct(';');
    bool item_ends = (t.is_punct(';') && t.spacing == Spacing::Alone) ||
                     (t.is_group_open(Delimiter::Brace) && !semicolon_follows);
    // The second condition also prints a tail that has neither ending, so no tokens are lost.
    if (item_ends || next == tokens.size()) {
      // Added before each line but the first, so the text has no newline at its end.
      if (!out.empty()) out += '\n';
      out += print_tokens(tokens.data() + line_start, next - line_start);
      line_start = next;
    }
  }
  return out;
}

}  // namespace flatcast_derive::host
