// The bridge between hosts and the derive entries: the exported table, the
// wire codec, span translation, the panic guard and the entry frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/run_expansion.hpp"
#include "bridge/wire.hpp"
#include "flatcast_derive/abi.h"
#include "host.hpp"
#include "lib.hpp"
#include "syntax/error.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parser.hpp"

namespace flatcast_derive {
namespace {

// ---------------------------------------------------------------------------
// Helpers

struct ResultView {
  // Decides which of the two fields below take() fills: text for FLATCAST_RESULT_PANIC, bytes for
  // other kinds, a panic without text included.
  uint32_t kind = 0;
  std::string text;            // panic text
  std::vector<uint8_t> bytes;  // wire bytes
};

// Takes ownership of the result: copies the payload into the view and then frees it, so the
// pointer must not be used after the call. A null result fails the test without stopping it and
// yields a default view.
ResultView take(FlatcastResult* result) {
  ResultView view;
  EXPECT_NE(result, nullptr);
  if (result == nullptr) return view;
  view.kind = result->kind;
  if (result->kind == FLATCAST_RESULT_PANIC) {
    // Assigned with an explicit length, so the panic text needs no terminating zero and may be
    // empty.
    view.text.assign(reinterpret_cast<const char*>(result->data),
                     result->length);
  } else {
    view.bytes.assign(result->data, result->data + result->length);
  }
  // Must follow the copies above, because data belongs to the result and dies with it.
  flatcast_derive_free_result(result);
  return view;
}

// Borrows the wire bytes, so the vector must outlive the expansion; a temporary would leave input
// dangling. The value initialization leaves host and join_spans null, which means that no joiner
// is offered unless a test sets one.
FlatcastExpansion expansion_of(const std::vector<uint8_t>& wire,
                               uint32_t call_site) {
  FlatcastExpansion e{};
  e.input = wire.data();
  e.input_length = wire.size();
  e.call_site = call_site;
  e.def_site = call_site;
  e.mixed_site = call_site;
  return e;
}

// Identity entry for runs whose outcome is decided before the entry matters, such as refused
// input.
TokenList echo(ExpansionContext&, const TokenList& input) { return input; }

// Little-endian u32 for hand-written buffers.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  // Shifting makes the byte order independent of the machine: 0x01020304 becomes 04 03 02 01. The
  // cast keeps the low 8 bits of each shifted value.
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Layout is tag, 4 bytes of span, raw flag, 4 bytes of length, then the text. The length thus
// starts at offset 6 and the record takes 10 bytes plus the text. Nothing is checked here, so
// tests can build records that the decoder has to refuse. The span is written as a host handle,
// without translation.
std::vector<uint8_t> ident_record(std::string_view text, uint8_t raw = 0,
                                  uint32_t span = 5) {
  std::vector<uint8_t> out = {FLATCAST_WIRE_IDENT};
  put32(out, span);
  out.push_back(raw);
  put32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Same layout as an identifier but without the raw flag, so the length starts at offset 5 and the
// text at offset 9.
std::vector<uint8_t> literal_record(std::string_view text) {
  std::vector<uint8_t> out = {FLATCAST_WIRE_LITERAL};
  put32(out, 5);
  put32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// A list with every kind of token, nested and invisible groups, a raw
// identifier, joint punctuation and distinct spans; handle 0 (the call
// site) on two tokens.
TokenList sample_tokens() {
  TokenList t;
  t.push(make_punct_token('#', Spacing::Alone, SourceSpan{1}));
  // open_group returns the index that close_group needs to find its opening token again. Groups
  // are closed innermost first.
  size_t bracket =
      t.open_group(Delimiter::Bracket, SourceSpan{2}, SourceSpan{3});
  t.push(make_identifier_token("repr", false, SourceSpan{4}));
  size_t paren =
      t.open_group(Delimiter::Parenthesis, SourceSpan{5}, SourceSpan{6});
  t.push(make_identifier_token("C", false, SourceSpan{7}));
  t.close_group(paren, SourceSpan{8});
  t.close_group(bracket, SourceSpan{9});
  // Generated token with input tokens on both sides, so that the encoder has to switch to its text
  // form and back for a single word.
  t.push(make_identifier_token("struct", false, SourceSpan::call_site()));
  t.push(make_identifier_token("type", true, SourceSpan{10}));
  size_t brace = t.open_group(Delimiter::Brace, SourceSpan{11}, SourceSpan{12});
  size_t none = t.open_group(Delimiter::None, SourceSpan{13}, SourceSpan{14});
  t.push(make_punct_token(':', Spacing::Joint, SourceSpan{15}));
  t.push(make_punct_token(':', Spacing::Alone, SourceSpan{16}));
  t.push(make_literal_token("r#\"x\"#", SourceSpan{17}));
  t.push(make_identifier_token("\xC3\xA9t\xC3\xA9", false, SourceSpan{18}));
  t.close_group(none, SourceSpan{19});
  // A Joint quote followed by an identifier is how the token list spells the lifetime 'a. The
  // quote is at the call site while the name is from the input, so the pair cannot share one
  // record.
  t.push(make_punct_token('\'', Spacing::Joint, SourceSpan::call_site()));
  // Handle close to the top of the 32-bit range; it goes out as 0xFFFFFFFD, so a narrowing or
  // signed conversion on the way would show.
  t.push(make_identifier_token("a", false, SourceSpan{0xFFFFFFFE}));
  t.close_group(brace, SourceSpan{20});
  return t;
}

// Returns void because ASSERT_EQ needs that. A size mismatch leaves this helper before anything is
// indexed, but the calling test goes on.
void expect_same_tokens(const TokenList& a, const TokenList& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("token " + std::to_string(i));
    EXPECT_EQ(a[i].kind, b[i].kind);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].raw, b[i].raw);
    EXPECT_EQ(a[i].punct, b[i].punct);
    EXPECT_EQ(a[i].spacing, b[i].spacing);
    // Comparing the extents also checks that each group's two ends are paired alike, not merely
    // that the same delimiters appear.
    EXPECT_EQ(a[i].extent, b[i].extent);
    EXPECT_EQ(a[i].span.handle, b[i].span.handle);
    // The delimiter and the group span are compared on opening tokens alone; the closing token is
    // covered by the fields above.
    if (a[i].is_group_open()) {
      EXPECT_EQ(a[i].delimiter, b[i].delimiter);
      EXPECT_EQ(a[i].group_span.handle, b[i].group_span.handle);
    }
  }
}

// The library's output as a host reads it, with host handles; a fault in
// the output fails the test.
TokenList read_output(ExpansionContext& cx, const std::vector<uint8_t>& wire,
                      uint32_t call_site) {
  std::string error;
  std::optional<TokenList> tokens =
      host::decode_output(cx, wire.data(), wire.size(), call_site, error);
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(tokens.has_value()) << error;
  // After a failed decode the caller gets an empty list, so its own size check fails instead of an
  // empty optional being read.
  return tokens ? std::move(*tokens) : TokenList();
}

// The tokens with the host handles a host reads back for them.
TokenList as_host_tokens(TokenList tokens, uint32_t call_site) {
  // The list was passed by value, so the caller's tokens keep their library handles. With call
  // site 9, handle 8 becomes 7 and handle 0 becomes 9.
  for (size_t i = 0; i < tokens.size(); ++i) {
    tokens[i].span = SourceSpan{span_to_host(tokens[i].span, call_site)};
    if (tokens[i].is_group_open()) {
      tokens[i].group_span =
          SourceSpan{span_to_host(tokens[i].group_span, call_site)};
    }
  }
  return tokens;
}

// ---------------------------------------------------------------------------
// The table

TEST(BridgeTable, NineRowsInOrderWithTheirHelperAttributes) {
  struct Row {
    std::string_view name;
    std::vector<std::string_view> attributes;
  };
  // Rows are compared by index, so the order here is part of the expectation: a reordered table
  // fails even with the same rows.
  const Row expected[] = {
      {.name = "Pod", .attributes = {"flatcast"}},
      {.name = "AnyBitPattern", .attributes = {"flatcast"}},
      {.name = "Zeroable", .attributes = {"flatcast", "zeroable"}},
      {.name = "NoUninit", .attributes = {"flatcast"}},
      {.name = "CheckedBitPattern", .attributes = {"flatcast"}},
      {.name = "TransparentWrapper", .attributes = {"flatcast", "transparent"}},
      {.name = "Contiguous", .attributes = {}},
      {.name = "ByteEq", .attributes = {}},
      {.name = "ByteHash", .attributes = {}},
  };
  const FlatcastDeriveTable& table = flatcast_derive_table;
  EXPECT_EQ(table.abi_version, FLATCAST_DERIVE_ABI_VERSION);
  // Fatal, because the loop below indexes the table's entries by the expected count. The attribute
  // count is checked the same way before its inner loop.
  ASSERT_EQ(table.entry_count, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const FlatcastDeriveEntry& row = table.entries[i];
    SCOPED_TRACE(std::string(expected[i].name));
    EXPECT_EQ(row.kind, static_cast<uint32_t>(FLATCAST_ENTRY_DERIVE));
    // Wrapping the C string in a string_view compares characters; comparing the pointers would say
    // nothing about the name.
    EXPECT_EQ(std::string_view(row.name), expected[i].name);
    ASSERT_EQ(row.attribute_count, expected[i].attributes.size());
    for (size_t k = 0; k < row.attribute_count; ++k) {
      EXPECT_EQ(std::string_view(row.attributes[k]), expected[i].attributes[k]);
    }
    EXPECT_NE(row.run, nullptr);
    // Pointer equality with the first row: the rows have to share one set of counters. The check
    // after the loop rules out that they merely share null.
    EXPECT_EQ(row.handle_counters, table.entries[0].handle_counters);
  }
  EXPECT_NE(table.entries[0].handle_counters, nullptr);
}

// ---------------------------------------------------------------------------
// The wire codec

TEST(BridgeWire, RoundTripKeepsEveryFieldAndTranslatesSpans) {
  ExpansionContext cx;
  TokenList tokens = sample_tokens();
  // Differs from all handles in the sample, which are 1 to 20 and 0xFFFFFFFE, so a token wrongly
  // given the call site cannot match by accident.
  constexpr uint32_t kCallSite = 4242;
  std::vector<uint8_t> wire = host::encode_wire_tokens(tokens, kCallSite);
  // Library handle h goes out as h - 1, the call site as the host's handle.
  expect_same_tokens(read_output(cx, wire, kCallSite),
                     as_host_tokens(tokens, kCallSite));
  // Only the call site's `struct` goes out as text.
  const std::vector<uint8_t> text = {
      FLATCAST_WIRE_TEXT, 7, 0, 0, 0, 's', 't', 'r', 'u', 'c', 't', ' '};
  // The length 7 is the six letters of struct plus the space that ends it. The other call-site
  // token, the quote, is Joint before an input token and therefore goes out as a PUNCT record.
  EXPECT_NE(std::search(wire.begin(), wire.end(), text.begin(), text.end()),
            wire.end());
}

TEST(BridgeWire, RecordLayoutIsTheDocumentedOne) {
  // One record of each kind, written out by hand: the Rust adapter encodes
  // and decodes the same bytes independently.
  TokenList t;
  // The GROUP record does not follow the argument order: it carries the second span first, then
  // the first, then the one given to close_group. Handles 2, 3 and 5 go out as 1, 2 and 4.
  size_t g = t.open_group(Delimiter::Bracket, SourceSpan{3}, SourceSpan{2});
  t.push(make_identifier_token("ab", true, SourceSpan{4}));
  t.push(make_punct_token('=', Spacing::Joint, SourceSpan::call_site()));
  // Four different bytes expose a wrong byte order: the handle goes out as 0x01020304, so the
  // record holds 4, 3, 2, 1.
  t.push(make_literal_token("1", SourceSpan{0x01020305}));
  t.close_group(g, SourceSpan{5});
  const std::vector<uint8_t> expected = {
      0x01, 0x02, 1, 0, 0, 0,   2, 0, 0, 0,   4,   0,   0, 0,  // group [ ]
      0x03, 3,    0, 0, 0, 1,   2, 0, 0, 0,   'a', 'b',        // r#ab
      0x04, 9,    0, 0, 0, '=', 1,             // = joint, call site
      0x05, 4,    3, 2, 1, 1,   0, 0, 0, '1',  // 1
      0x02,                                    // end
  };
  EXPECT_EQ(host::encode_wire_tokens(t, 9), expected);
}

// The depth is chosen so that a decoder or encoder using one stack frame per group would be likely
// to exhaust the stack.
TEST(BridgeWire, DeepNestingDecodesAndEncodesWithoutRecursion) {
  ExpansionContext cx;
  constexpr size_t kDepth = 200000;
  std::vector<uint8_t> wire;
  for (size_t i = 0; i < kDepth; ++i) {
    wire.insert(wire.end(),
                {FLATCAST_WIRE_GROUP, FLATCAST_DELIMITER_PARENTHESIS, 1, 0, 0,
                 0, 2, 0, 0, 0, 3, 0, 0, 0});
  }
  wire.insert(wire.end(), kDepth, FLATCAST_WIRE_END);
  TokenList tokens = decode_wire_tokens_in_place(wire.data(), wire.size());
  // Each group contributes two tokens, its opening and its closing one.
  ASSERT_EQ(tokens.size(), 2 * kDepth);
  // The extent of the outermost group is the distance from its opening token at 0 to its closing
  // token at 399999.
  EXPECT_EQ(tokens[0].extent, 2 * kDepth - 1);
  // Decoding adds 1 to each host handle, so no decoded token has handle 0. The call site passed
  // here is therefore never written, and no group turns into text.
  EXPECT_EQ(host::encode_wire_tokens(tokens, 0), wire);
  // The same depth of generated groups goes out as one text.
  TokenList generated;
  for (size_t i = 0; i < kDepth; ++i) {
    generated.open_group(Delimiter::Parenthesis, call_site_span(),
                         call_site_span());
  }
  // Counts down from kDepth - 1 to 0 without the unsigned index wrapping in the body. The opening
  // tokens were pushed one after another, so i equals the index that open_group returned for that
  // group.
  for (size_t i = kDepth; i-- > 0;) {
    generated.close_group(i, call_site_span());
  }
  std::vector<uint8_t> text = host::encode_wire_tokens(generated, 0);
  // The tag and the length take 5 bytes. Each group adds "( " and ") ", 4 bytes, which gives
  // 800005 in total.
  ASSERT_EQ(text.size(), 5 + 4 * kDepth);
  EXPECT_EQ(text[0], FLATCAST_WIRE_TEXT);
}

TEST(BridgeWire, MalformedInputIsAPanicWithItsFault) {
  std::vector<uint8_t> open_brace = {FLATCAST_WIRE_GROUP,
                                     FLATCAST_DELIMITER_BRACE};
  // Twelve zero bytes are the three span handles. The header is then complete, and the absent END
  // is the one fault left.
  for (int k = 0; k < 12; ++k) open_brace.push_back(0);
  auto with = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint8_t> long_length = ident_record("ab");
  // Offset 6 is the low byte of the length, after the tag, four span bytes and the raw flag. It
  // changes the claimed length from 2 to 200 while the buffer keeps its two bytes of text.
  long_length[6] = 200;  // claims 200 bytes of text
  // Host handles are shifted up by one on the way in, so this value would wrap to 0 and pass for
  // the call site.
  std::vector<uint8_t> reserved_span = ident_record("a", 0, 0xFFFFFFFF);
  struct Case {
    const char* name;
    std::vector<uint8_t> wire;
    const char* message;
  };
  // Offsets in the messages name the start of the faulty record: the record for "a" takes 11
  // bytes, so the tag after it is at byte 11. The cases sit just past a limit where there is one:
  // delimiter 4 after 0 to 3, flags of 2 where 0 and 1 are valid, and F4 90 80 80, which would
  // encode U+110000.
  const Case cases[] = {
      {.name = "unknown tag",
       .wire = {0x00},
       .message = "unknown record tag 0x00 at byte 0"},
      {.name = "tag after a valid record",
       .wire = with(ident_record("a"), {0x7f}),
       .message = "unknown record tag 0x7f at byte 11"},
      {.name = "truncated group",
       .wire = {FLATCAST_WIRE_GROUP, 0, 1, 0},
       .message = "record at byte 0 is truncated"},
      {.name = "truncated identifier header",
       .wire = {FLATCAST_WIRE_IDENT, 1, 0, 0, 0, 0},
       .message = "record at byte 0 is truncated"},
      {.name = "text longer than the buffer",
       .wire = long_length,
       .message = "record at byte 0 is truncated"},
      {.name = "end without group",
       .wire = {FLATCAST_WIRE_END},
       .message = "END closes no group at byte 0"},
      {.name = "group left open",
       .wire = open_brace,
       .message = "1 group(s) left open at the end"},
      {.name = "unknown delimiter",
       .wire = {FLATCAST_WIRE_GROUP, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                FLATCAST_WIRE_END},
       .message = "invalid delimiter 0x04 at byte 0"},
      {.name = "raw flag",
       .wire = ident_record("a", 2),
       .message = "invalid raw flag 0x02"},
      {.name = "spacing",
       .wire = {FLATCAST_WIRE_PUNCT, 0, 0, 0, 0, '+', 2},
       .message = "invalid spacing 0x02"},
      {.name = "letter as punctuation",
       .wire = {FLATCAST_WIRE_PUNCT, 0, 0, 0, 0, 'a', 0},
       .message = "invalid punctuation character 0x61"},
      {.name = "delimiter as punctuation",
       .wire = {FLATCAST_WIRE_PUNCT, 0, 0, 0, 0, '(', 0},
       .message = "invalid punctuation character 0x28"},
      {.name = "empty identifier",
       .wire = ident_record(""),
       .message = "identifier text is no identifier"},
      {.name = "identifier with a space",
       .wire = ident_record("a b"),
       .message = "identifier text is no identifier"},
      {.name = "identifier starting with a digit",
       .wire = ident_record("1a"),
       .message = "identifier text is no identifier"},
      {.name = "raw underscore",
       .wire = ident_record("_", 1),
       .message = "identifier text is no identifier"},
      {.name = "overlong UTF-8",
       .wire = ident_record("\xC0\x80"),
       .message = "identifier is not valid UTF-8"},
      {.name = "UTF-8 surrogate",
       .wire = ident_record("\xED\xA0\x80"),
       .message = "identifier is not valid UTF-8"},
      {.name = "cut UTF-8 sequence",
       .wire = ident_record("a\xE2\x82"),
       .message = "identifier is not valid UTF-8"},
      {.name = "empty literal",
       .wire = literal_record(""),
       .message = "empty literal"},
      {.name = "literal beyond U+10FFFF",
       .wire = literal_record("\"\xF4\x90\x80\x80\""),
       .message = "literal is not valid UTF-8"},
      {.name = "reserved span handle",
       .wire = reserved_span,
       .message = "reserved span handle in the record at byte 0"},
      {.name = "text record",
       .wire = {FLATCAST_WIRE_TEXT, 2, 0, 0, 0, 'a', ' '},
       .message = "output-only text record at byte 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatcastExpansion e = expansion_of(c.wire, 0);
    ResultView r = take(run_expansion(&e, echo));
    ASSERT_EQ(r.kind, static_cast<uint32_t>(FLATCAST_RESULT_PANIC));
    // rfind with position 0 tests for a prefix, so the fault has to be reported as the host's. The
    // specific message may then stand anywhere after it.
    EXPECT_EQ(r.text.rfind("malformed token buffer from the host: ", 0), 0u)
        << r.text;
    EXPECT_NE(r.text.find(c.message), std::string::npos) << r.text;
  }
}

// The starting buffer comes from encode_host_tokens, with spans already turned into host handles.
// encode_wire_tokens would put the call site's struct into a TEXT record, which the decoder
// refuses as input, and mutations behind it would never be reached.
TEST(BridgeWire, EveryMutationIsRefusedOrReencodesToItself) {
  ExpansionContext cx;
  // Each byte of a valid buffer replaced by values that hit every field's
  // limits, and every truncation: the decoder either panics or accepts a
  // buffer that encodes back to exactly the same bytes. Run under the
  // sanitizers, this also shows that no read leaves the buffer.
  const std::vector<uint8_t> valid =
      host::encode_host_tokens(as_host_tokens(sample_tokens(), 7));
  // Calls the decoder directly, without the guard of run_expansion, so a refusal arrives here as a
  // thrown Panic. Another type of exception is not caught and fails the test.
  auto check = [&cx](const std::vector<uint8_t>& wire) {
    TokenList decoded;
    try {
      decoded = decode_wire_tokens_in_place(wire.data(), wire.size());
    } catch (const Panic& p) {
      EXPECT_EQ(p.message.rfind("malformed token buffer from the host: ", 0),
                0u);
      // A refusal with the right prefix is a valid outcome, and there are no tokens to compare.
      // This leaves the lambda, not the test.
      return;
    }
    // Equality shows that the decoder does not silently normalize what it accepts: a flag or
    // length read loosely would encode back differently. Decoded handles are at least 1, so the
    // encoder has no call-site tokens to merge into text.
    EXPECT_EQ(host::encode_wire_tokens(decoded, 0), wire);
  };
  for (size_t i = 0; i < valid.size(); ++i) {
    for (uint8_t value : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x27, 0x41,
                          0x7f, 0x80, 0xc3, 0xff}) {
      // A fresh copy for each value, so at most one byte differs from the valid buffer at a time.
      std::vector<uint8_t> wire = valid;
      wire[i] = value;
      check(wire);
    }
    // Cuts the buffer to its first i bytes, from the empty buffer up to one byte short of the
    // whole.
    check(std::vector<uint8_t>(valid.begin(), valid.begin() + i));
  }
}

// The records of an output, one word each: T"text", G( G{ G[ G_ for a
// group, E for its end, I:name (I:r#name), P:c (P:c+ when Joint), L:text.
std::string describe_records(const std::vector<uint8_t>& wire) {
  // Walks the records with one shared position that both lambdas advance. It does no bounds
  // checks, so the buffer must consist of whole records.
  std::string out;
  size_t pos = 0;
  auto u32 = [&]() {
    // Each byte is widened to uint32_t before the shift; a byte promoted to int could be shifted
    // into the sign bit.
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{wire[pos++]} << (8 * k);
    return v;
  };
  auto text = [&](size_t size) {
    std::string t(reinterpret_cast<const char*>(wire.data() + pos), size);
    pos += size;
    return t;
  };
  while (pos < wire.size()) {
    if (!out.empty()) out += ' ';
    switch (wire[pos++]) {
      case FLATCAST_WIRE_GROUP:
        // The delimiter byte indexes the string: 0 gives (, 1 gives {, 2 gives [ and 3 gives _ for
        // an invisible group.
        out += std::string("G") + "({[_"[wire[pos++]];
        // Skips the group's three span handles of 4 bytes each. Spans are left out of the
        // description and compared after decoding instead.
        pos += 12;
        break;
      case FLATCAST_WIRE_END:
        out += "E";
        break;
      case FLATCAST_WIRE_IDENT: {
        pos += 4;
        // Read in a statement of its own, because the flag precedes the length in the record and
        // the operands of + have no fixed order of evaluation.
        const bool raw = wire[pos++] != 0;
        out += (raw ? "I:r#" : "I:") + text(u32());
        break;
      }
      case FLATCAST_WIRE_PUNCT:
        pos += 4;
        out += std::string("P:") + static_cast<char>(wire[pos]);
        if (wire[pos + 1] != 0) out += '+';
        pos += 2;
        break;
      case FLATCAST_WIRE_LITERAL:
        pos += 4;
        out += "L:" + text(u32());
        break;
      case FLATCAST_WIRE_TEXT:
        // A TEXT record has no span, so the length follows the tag directly and there is nothing
        // to skip.
        out += "T\"" + text(u32()) + "\"";
        break;
      default:
        // The size of an unknown record cannot be known, so the walk stops here, and the ? makes
        // the comparison fail.
        return out + "?";
    }
  }
  return out;
}

// Generated tokens from source text, but for the tokens at `inputs`, which
// get spans of the input.
TokenList generated(ExpansionContext& cx, std::string_view source,
                    std::initializer_list<size_t> inputs = {}) {
  // Gives all tokens the call-site span, which marks them as generated for the encoder.
  Result<TokenList> lexed = lex_with_span(cx, source, call_site_span());
  EXPECT_TRUE(lexed.ok()) << source;
  if (!lexed.ok()) return TokenList();
  uint32_t next_input = 40;
  // Indices count the closing and opening tokens of groups as well: in "a :: b" the second colon
  // is 2. Handles start at 40 and go out from 39, clear of the call site 9 used by the test.
  for (size_t i : inputs) (*lexed)[i].span = SourceSpan{next_input++};
  return std::move(*lexed);
}

TEST(BridgeWire, GeneratedRunsGoOutAsTextWhereTheFormAllowsIt) {
  ExpansionContext cx;
  // Tokens the template lexer never makes, built by hand.
  auto punct = [](char c, Spacing spacing, SourceSpan span = {}) {
    return make_punct_token(c, spacing, span);
  };
  auto list = [](std::initializer_list<Token> tokens) {
    TokenList out;
    for (const Token& t : tokens) out.push(t);
    return out;
  };
  TokenList joint_at_group_end;
  // The empty braces stand for a default span, which counts as the call site, so these hand-built
  // tokens are generated ones too.
  size_t open = joint_at_group_end.open_group(Delimiter::Parenthesis, {}, {});
  joint_at_group_end.push(punct(':', Spacing::Joint));
  joint_at_group_end.close_group(open, {});
  TokenList invisible;
  open = invisible.open_group(Delimiter::None, {}, {});
  invisible.push(make_identifier_token("a", false, {}));
  invisible.close_group(open, {});
  struct Case {
    const char* name;
    TokenList tokens;
    const char* records;
  };
  // Adjacency expresses Joint in the text form and a space ends a token, so a text cannot end in
  // Joint punctuation; that token gets a PUNCT record. A group stays in the text if all its
  // content does. In the second case x, at index 9, is an input token, so the braces and the
  // parentheses around it become GROUP records while the earlier ( ) remains text. Literals and
  // identifiers outside the form get records of their own.
  const Case cases[] = {
      {.name = "all generated, groups included",
       .tokens = generated(cx, "unsafe impl :: flatcast :: Pod for S { }"),
       .records = "T\"unsafe impl :: flatcast :: Pod for S { } \""},
      {.name = "an input token splits its groups",
       .tokens = generated(cx, "const _ : ( ) = { f ( x ) ; } ;", {9}),
       .records = "T\"const _ : ( ) = \" G{ T\"f \" G( I:x E T\"; \" E "
                  "T\"; \""},
      {.name = "Joint punctuation before an input token",
       .tokens = generated(cx, "a :: b", {2}),
       .records = "T\"a \" P::+ P:: T\"b \""},
      {.name = "Joint punctuation at the end of a group",
       .tokens = joint_at_group_end,
       .records = "G( P::+ E"},
      {.name = "operators and lifetimes",
       .tokens = generated(cx, "f :: < '_ > ( ) -> & 'static str => a && b"),
       .records = "T\"f :: < '_ > ( ) -> & 'static str => a && b \""},
      {.name = "the quote of an input lifetime",
       .tokens = generated(cx, "& 'a str", {2}),
       .records = "T\"& \" P:'+ I:a T\"str \""},
      {.name = "literals the text form holds",
       .tokens = generated(cx, "0 0x10u8 1_000 \"a \\\" b\" \"\xC3\xA9\""),
       .records = "T\"0 0x10u8 1_000 \"a \\\" b\" \"\xC3\xA9\" \""},
      {.name = "literals it does not",
       .tokens = generated(cx, "'c' b\"x\" 1.5 r\"x\" \"s\"suffix"),
       .records = "L:'c' L:b\"x\" L:1.5 L:r\"x\" L:\"s\"suffix"},
      {.name = "literals that would not lex as they stand",
       .tokens = list(
           {make_identifier_token("x", false, {}), make_literal_token("-1", {}),
            make_literal_token("\"\\q\"", {}), make_literal_token("0b2", {})}),
       .records = "T\"x \" L:-1 L:\"\\q\" L:0b2"},
      {.name = "raw and non-ASCII identifiers, $crate",
       .tokens = list({make_identifier_token("type", true, {}),
                       make_identifier_token("\xC3\xA9", false, {}),
                       make_identifier_token("$crate", false, {})}),
       .records = "I:r#type I:\xC3\xA9 I:$crate"},
      {.name = "an invisible group",
       .tokens = invisible,
       .records = "G_ T\"a \" E"},
      {.name = "pairs that would make a comment, fence or shebang",
       .tokens = list({punct('/', Spacing::Joint), punct('/', Spacing::Alone),
                       punct('/', Spacing::Joint), punct('*', Spacing::Alone),
                       punct('-', Spacing::Joint), punct('-', Spacing::Alone),
                       punct('#', Spacing::Joint), punct('!', Spacing::Alone),
                       punct('*', Spacing::Joint), punct('/', Spacing::Alone)}),
       .records = "P:/+ T\"/ \" P:/+ T\"* \" P:-+ T\"- \" P:#+ T\"! */ \""},
      {.name = "a lone quote",
       .tokens = list({punct('\'', Spacing::Alone)}),
       .records = "P:'"},
  };
  constexpr uint32_t kCallSite = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> wire =
        host::encode_wire_tokens(c.tokens, kCallSite);
    // Pins the choice of records; the comparison below shows that this choice loses nothing.
    // Either check alone would miss a fault: plain records for all tokens would also read back
    // correctly.
    EXPECT_EQ(describe_records(wire), c.records);
    // A host reads back exactly the tokens, spacing and spans included.
    expect_same_tokens(read_output(cx, wire, kCallSite),
                       as_host_tokens(c.tokens, kCallSite));
  }
}

TEST(BridgeWire, AHostRefusesTextOutOfItsForm) {
  ExpansionContext cx;
  auto text_record = [](std::string_view text) {
    std::vector<uint8_t> out = {FLATCAST_WIRE_TEXT};
    put32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
  };
  // The library ends each token with one space, and these texts break that or hold something it
  // sends as a record: a missing final space, a doubled or leading space, a raw identifier, an
  // open group, a negative number, a character literal, and punctuation not set off by spaces.
  for (std::string_view text :
       {"a", "a  b ", " a ", "r#a ", "( ", "-1 ", "'c' ", "a/ /b "}) {
    SCOPED_TRACE(std::string(text));
    const std::vector<uint8_t> wire = text_record(text);
    std::string error;
    EXPECT_FALSE(host::decode_output(cx, wire.data(), wire.size(), 0, error)
                     .has_value());
    // Checks just the prefix, since the reason after it depends on the text.
    EXPECT_EQ(error.rfind("host: bad output record at byte 0: ", 0), 0u)
        << error;
  }
  // Texts of other records that are not UTF-8, which the library would
  // copy into a TEXT record's text as they are.
  for (uint8_t tag : {FLATCAST_WIRE_IDENT, FLATCAST_WIRE_LITERAL}) {
    // Both records begin with the tag and a zero span. An identifier then needs its raw flag
    // before the length; without it the length would be read one byte off.
    std::vector<uint8_t> wire = {tag, 0, 0, 0, 0};
    if (tag == FLATCAST_WIRE_IDENT) wire.push_back(0);
    // 0x81 is a UTF-8 continuation byte with no lead byte before it. The quotes make the rest a
    // well-formed string literal, so the encoding is the literal's one fault.
    const std::string_view text = "\"a\x81\"";
    put32(wire, static_cast<uint32_t>(text.size()));
    wire.insert(wire.end(), text.begin(), text.end());
    std::string error;
    EXPECT_FALSE(host::decode_output(cx, wire.data(), wire.size(), 0, error)
                     .has_value());
    EXPECT_EQ(error,
              "host: bad output record at byte 0: text that is not UTF-8");
  }
}

TEST(BridgeWire, AcceptsWhatCompilersSend) {
  ExpansionContext cx;
  // `$crate` from declarative macros, non-ASCII identifiers, `_`, raw
  // identifiers, and literals with any UTF-8 text.
  std::vector<uint8_t> wire;
  // Records follow each other without separators or a count, so appending them gives one valid
  // buffer.
  for (const auto& record :
       {ident_record("$crate"), ident_record("\xC3\xA9"), ident_record("_"),
        ident_record("fn", 1), literal_record("\"\xF0\x9F\x98\x80\"")}) {
    wire.insert(wire.end(), record.begin(), record.end());
  }
  TokenList tokens = decode_wire_tokens_in_place(wire.data(), wire.size());
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[0].text, "$crate");
  // The raw flag is kept apart from the text: this token was sent as fn with flag 1.
  EXPECT_TRUE(tokens[3].raw);
}

// ---------------------------------------------------------------------------
// Spans through a run

TEST(BridgeRun, InputSpansComeBackAndGeneratedTokensGetTheCallSite) {
  ExpansionContext cx;
  TokenList input;
  input.push(make_identifier_token("a", false, SourceSpan{8}));  // host 7
  // The call site 0 given here is not used, because the token's span is an input handle.
  std::vector<uint8_t> wire = host::encode_wire_tokens(input, 0);
  FlatcastExpansion e = expansion_of(wire, 3);
  ResultView r =
      take(run_expansion(&e, [](ExpansionContext&, const TokenList& in) {
        TokenList out = in;
        out.push(make_identifier_token("b", false, call_site_span()));
        return out;
      }));
  ASSERT_EQ(r.kind, static_cast<uint32_t>(FLATCAST_RESULT_TOKENS));
  TokenList out = read_output(cx, r.bytes, 3);
  ASSERT_EQ(out.size(), 2u);
  // Host handle 7 became 8 on the way in and 7 again on the way out. The generated token gets the
  // handle 3 that the expansion names as its call site.
  EXPECT_EQ(out[0].span.handle, 7u);
  EXPECT_EQ(out[1].span.handle, 3u);
}

// Reached through the expansion's host pointer, so it must outlive the run. It records the handles
// the library passes and decides how the callback answers.
struct JoinLog {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  int answer = 1;
};

// Writes 77 whatever it answers, so the case with answer 0 also shows that the library ignores the
// output value when the host declines.
int record_join(void* host, uint32_t first, uint32_t last, uint32_t* out) {
  auto* log = static_cast<JoinLog*>(host);
  log->calls.emplace_back(first, last);
  *out = 77;
  return log->answer;
}

// Joins two input spans, then the call site with an input span, which covers both ways a handle is
// translated for the host. Needs a non-empty input.
TokenList join_first_and_last(ExpansionContext& cx, const TokenList& in) {
  TokenList out;
  out.push(make_identifier_token(
      "joined", false, cx.join_spans(in.front().span, in.back().span)));
  out.push(
      make_identifier_token("with_call_site", false,
                            cx.join_spans(call_site_span(), in.back().span)));
  return out;
}

TEST(BridgeRun, SpanJoinerSeesHostHandles) {
  ExpansionContext cx;
  TokenList input;
  input.push(make_identifier_token("a", false, SourceSpan{11}));
  input.push(make_identifier_token("b", false, SourceSpan{21}));
  std::vector<uint8_t> wire = host::encode_wire_tokens(input, 0);
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer ? "host joins" : "host cannot join");
    JoinLog log;
    log.answer = answer;
    FlatcastExpansion e = expansion_of(wire, 5);
    // Passed back as the first argument of record_join, which casts it to JoinLog.
    e.host = &log;
    e.join_spans = &record_join;
    ResultView r = take(run_expansion(&e, join_first_and_last));
    ASSERT_EQ(r.kind, static_cast<uint32_t>(FLATCAST_RESULT_TOKENS));
    TokenList out = read_output(cx, r.bytes, 5);
    ASSERT_EQ(out.size(), 2u);
    // Library handles 11 and 21 are 10 and 20 to the host, and the call site appears as 5, never
    // as the library's 0.
    const std::vector<std::pair<uint32_t, uint32_t>> calls = {{10, 20},
                                                              {5, 20}};
    EXPECT_EQ(log.calls, calls);
    // A join that succeeds yields the host's 77 unchanged. One that is declined keeps the first
    // span: 10 for the input token here, and the call site 5 below.
    EXPECT_EQ(out[0].span.handle, answer ? 77u : 10u);
    EXPECT_EQ(out[1].span.handle, answer ? 77u : 5u);
  }
  // Without a joiner the first span is kept.
  FlatcastExpansion e = expansion_of(wire, 5);
  ResultView r = take(run_expansion(&e, join_first_and_last));
  TokenList out = read_output(cx, r.bytes, 5);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].span.handle, 10u);
}

// These faults lie in the expansion struct itself, before any record is read, and have to come
// back as panic results like malformed records do.
TEST(BridgeRun, MalformedExpansionsArePanics) {
  ResultView null_expansion = take(run_expansion(nullptr, echo));
  EXPECT_EQ(null_expansion.kind, static_cast<uint32_t>(FLATCAST_RESULT_PANIC));
  EXPECT_EQ(null_expansion.text, "malformed expansion from the host: null");

  FlatcastExpansion e{};
  // The pointer is still null, so a length of 3 claims bytes that do not exist.
  e.input_length = 3;
  EXPECT_EQ(take(run_expansion(&e, echo)).text,
            "malformed expansion from the host: null input");

  // An empty vector may have a null data pointer. With length 0 that is no fault, so the expected
  // message is about the call site and not about null input.
  std::vector<uint8_t> empty;
  FlatcastExpansion reserved =
      expansion_of(empty, FLATCAST_DERIVE_INVALID_SPAN);
  EXPECT_EQ(take(run_expansion(&reserved, echo)).text,
            "malformed expansion from the host: reserved call-site handle");
}

// ---------------------------------------------------------------------------
// The panic guard

TEST(BridgePanic, EveryThrownValueBecomesAPanicResult) {
  struct Case {
    const char* name;
    FlatcastResult* (*body)();
    uint32_t kind;
    const char* text;
  };
  // The lambdas that throw spell out their return type, since without a return statement it would
  // be deduced as void and not convert to the function pointer. An int carries no message and gets
  // the kind without text, while an empty Panic keeps the kind with text; the last case passes a
  // returned result through untouched.
  const Case cases[] = {
      {.name = "Panic",
       .body = []() -> FlatcastResult* { panic("the text of a panic"); },
       .kind = FLATCAST_RESULT_PANIC,
       .text = "the text of a panic"},
      {.name = "unreachable",
       .body = []() -> FlatcastResult* { unreachable(); },
       .kind = FLATCAST_RESULT_PANIC,
       .text = "internal error: entered unreachable code"},
      {.name = "std::runtime_error",
       .body = []() -> FlatcastResult* { throw std::runtime_error("runtime"); },
       .kind = FLATCAST_RESULT_PANIC,
       .text = "runtime"},
      {.name = "std::bad_alloc",
       .body = []() -> FlatcastResult* { throw std::bad_alloc(); },
       .kind = FLATCAST_RESULT_PANIC,
       .text = "memory allocation failed"},
      {.name = "an int",
       .body = []() -> FlatcastResult* { throw 42; },
       .kind = FLATCAST_RESULT_PANIC_WITHOUT_TEXT,
       .text = ""},
      {.name = "empty Panic",
       .body = []() -> FlatcastResult* { panic(""); },
       .kind = FLATCAST_RESULT_PANIC,
       .text = ""},
      {.name = "no throw",
       .body = []() { return make_panic_result("returned normally"); },
       .kind = FLATCAST_RESULT_PANIC,
       .text = "returned normally"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultView r = take(run_guarded(c.body));
    // The kind has to be compared as well, because the int and the empty Panic have the same empty
    // text.
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.text, c.text);
  }
}

TokenList panicking_entry(ExpansionContext&, const TokenList&) {
  unreachable();
}
// Throws a standard exception, so that the text reaching the host is its what() string.
TokenList throwing_entry(ExpansionContext&, const TokenList&) {
  throw std::out_of_range("index");
}

TEST(BridgePanic, APanicInsideAnEntryReachesTheHostAsItsText) {
  // A valid one-token input, so decoding succeeds and the failure comes from the entry.
  std::vector<uint8_t> wire = ident_record("S");
  FlatcastExpansion e = expansion_of(wire, 0);
  ResultView r = take(run_expansion(&e, panicking_entry));
  EXPECT_EQ(r.kind, static_cast<uint32_t>(FLATCAST_RESULT_PANIC));
  EXPECT_EQ(r.text, "internal error: entered unreachable code");
  // Runs the same expansion again: the first panic must leave the host's buffer and struct usable.
  EXPECT_EQ(take(run_expansion(&e, throwing_entry)).text, "index");
}

// ---------------------------------------------------------------------------
// The entry frame

TEST(EntryFrame, AnItemThatFailsToParseGivesItsCompileErrorAlone) {
  ExpansionContext cx;
  // Called directly, without the codec or the panic guard, so a parse failure has to come back as
  // ordinary tokens and not as a throw.
  const EntryFunction entries[] = {
      derive_pod,        derive_anybitpattern, derive_zeroable,
      derive_no_uninit,  derive_maybe_pod,     derive_transparent,
      derive_contiguous, derive_byte_eq,       derive_byte_hash,
  };
  // Three ways to fail: an item that is no type, a struct without a name, and a complete struct
  // followed by a stray token.
  for (std::string_view source :
       {"fn f() {}", "struct;", "struct S { a: u8 } x"}) {
    SCOPED_TRACE(std::string(source));
    Result<LexedSource> lexed = lex_source(cx, source, 1);
    ASSERT_TRUE(lexed.ok());
    Result<DeriveItem> parsed = parse_derive_item(lexed->tokens);
    ASSERT_FALSE(parsed.ok());
    // The expectation is built from the parser's own error, so the test stays valid if the wording
    // of a message changes.
    TokenList want = render_compile_error(cx, parsed.error());
    for (EntryFunction entry : entries) {
      TokenList got = entry(cx, lexed->tokens);
      // Comparing the printed text gives a readable failure. It does not show spans, so the
      // handles are compared one by one below.
      EXPECT_EQ(print_tokens(got), print_tokens(want));
      // Equal sizes also show that an entry adds nothing after the error, and they keep the
      // indexing below in range.
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].span.handle, want[i].span.handle);
      }
    }
  }
}

}  // namespace
}  // namespace flatcast_derive
