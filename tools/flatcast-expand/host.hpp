// A small compiler host for the derive library, written in C++: it loads the
// shared library, finds the derive table by symbol, finds the derive uses in
// Rust source text and runs them the way the compiler would. The expansion
// test runner and the flatcast-expand tool share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flatcast_derive/abi.h"
#include "syntax/expansion_context.hpp"
#include "syntax/lexer.hpp"
#include "syntax/token.hpp"

namespace flatcast_derive::host {

/// The shared library, loaded with dlopen and kept loaded for the life of
/// the process.
class DeriveLibrary {
 public:
  /// Loads the library at `path` and checks its table's ABI version. On
  /// failure gives nothing and sets `error`.
  static std::optional<DeriveLibrary> load(const std::string& path,
                                           std::string& error);

  const FlatcastDeriveTable& table() const { return *table_; }
  /// The row of the derive named `name`, or null.
  const FlatcastDeriveEntry* find(std::string_view name) const;
  /// The library's symbol `name`, or null.
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  const FlatcastDeriveTable* table_ = nullptr;
};

/// A Rust source text, lexed, with the byte range of every span handle. The
/// host's span handles are the lexer's, starting at 0; joined spans get new
/// handles after them.
class SourceText {
 public:
  /// Lexes `text`, its tokens' texts kept in `cx`; on a lexer error gives
  /// nothing and sets `error` to the message with its position.
  static std::optional<SourceText> lex(ExpansionContext& cx, std::string text,
                                       std::string& error);

  const std::string& text() const { return text_; }
  const TokenList& tokens() const { return tokens_; }

  /// The byte range of a host span handle; nothing for an unknown handle.
  std::optional<TextRange> range(uint32_t handle) const;
  /// A new handle for the range covering both spans (the host's join).
  std::optional<uint32_t> join(uint32_t first, uint32_t last);

  /// 1-based line and column (in characters) of a byte offset.
  struct Position {
    uint32_t line = 0;
    uint32_t column = 0;
  };
  Position position(uint32_t offset) const;
  /// `L:C-L:C`: the start of `first` to the end of `last`, the end column
  /// being the one just past the last character.
  std::string describe_range(uint32_t first, uint32_t last) const;

 private:
  std::string text_;
  TokenList tokens_;
  std::vector<TextRange> ranges_;
  std::vector<uint32_t> line_starts_;
};

/// One derive use found in a source text.
struct DeriveUse {
  const FlatcastDeriveEntry* entry = nullptr;
  /// The derive name's token in `#[derive(Name)]`: the use's call site.
  uint32_t call_site = 0;
  /// The item's identifier, for messages ("?" when it has none).
  std::string item_name;
  /// The item as the compiler hands it to a derive: its attributes without
  /// the use's own derive attribute and the derive attributes before it,
  /// then the item itself.
  TokenList item;
};

/// Finds every use of a derive of `library` in `source`, in source order,
/// at any depth (inside modules and function bodies too). An item extends
/// from its attributes to the first `;` or brace group outside angle
/// brackets. A derive attribute whose item has no end is reported in
/// `problems`.
std::vector<DeriveUse> find_derive_uses(const SourceText& source,
                                        const DeriveLibrary& library,
                                        std::vector<std::string>& problems);

/// What one run gave.
struct Expansion {
  enum class Kind : uint8_t { Tokens, Panic, PanicWithoutText };
  Kind kind = Kind::Tokens;
  TokenList tokens;  // host span handles
  std::string panic_text;
};

/// Decodes an output of the library, with the host's handles, checking it
/// as carefully as the library checks its input: a fault in the library
/// must show as a failed test, not as a crash of the host. The tokens of a
/// TEXT record are lexed, each at `call_site`, and the text must be exactly
/// what the library writes for them; the texts are kept in `cx`. On a fault
/// gives nothing and sets `error` ("host: ...").
std::optional<TokenList> decode_output(ExpansionContext& cx,
                                       const uint8_t* data, size_t length,
                                       uint32_t call_site, std::string& error);

/// Runs `entry` on `item` with `call_site` and the source's span joiner; the
/// output's texts are kept in `cx`. Output that the host cannot decode is
/// reported as a panic of the host ("host: ...").
Expansion run_derive(ExpansionContext& cx, const FlatcastDeriveEntry& entry,
                     const TokenList& item, uint32_t call_site,
                     SourceText& source);

/// Runs `entry` on raw wire bytes (for tests of the interface itself).
Expansion run_wire(ExpansionContext& cx, const FlatcastDeriveEntry& entry,
                   const std::vector<uint8_t>& wire, uint32_t call_site);

/// Encodes host tokens in the wire format, spans unchanged.
std::vector<uint8_t> encode_host_tokens(const TokenList& tokens);

/// Encodes library tokens as the library sends them to a host (spans
/// translated with `call_site`, runs of generated tokens as TEXT records),
/// into a vector: for tests and tools that compare or replay encodings.
std::vector<uint8_t> encode_wire_tokens(const TokenList& tokens,
                                        uint32_t call_site);

/// A compile error recognised in an expansion's output.
struct CompileError {
  std::string message;
  uint32_t first = 0;  // span of the leading `::`
  uint32_t last = 0;   // span of the brace group
};
/// The output's compile error when the output is exactly one
/// `::core::compile_error! { "..." }`.
std::optional<CompileError> as_compile_error(const TokenList& tokens);

/// The tokens as text, one item per line: print_tokens, with a line break
/// after every `;` and brace group at the top level.
std::string format_tokens(const TokenList& tokens);

}  // namespace flatcast_derive::host
