// The nine derive entries. Each runs the same frame: parse the item, answer a
// failed parse with its compile error alone, otherwise run the derive's
// generator and answer its error the same way.
#include "lib.hpp"

#include <utility>

#include "syntax/ast.hpp"
#include "syntax/error.hpp"
#include "syntax/parser.hpp"

namespace flatcast_derive {

namespace {

/// Builds a derive's output from the parsed item, which it consumes.
using Generator = Result<TokenList> (*)(DeriveItem item);

TokenList run_entry_frame(const TokenList& input, Generator generate) {
  Result<DeriveItem> item = parse_derive_item(input);
  if (!item.ok()) return render_compile_error(item.error());
  Result<TokenList> output = generate(std::move(item).value());
  if (!output.ok()) return render_compile_error(output.error());
  return std::move(output).value();
}

// The generators emit nothing until the derives' own flows are written.
Result<TokenList> generate_pod(DeriveItem) { return TokenList(); }
Result<TokenList> generate_anybitpattern(DeriveItem) { return TokenList(); }
Result<TokenList> generate_zeroable(DeriveItem) { return TokenList(); }
Result<TokenList> generate_no_uninit(DeriveItem) { return TokenList(); }
Result<TokenList> generate_maybe_pod(DeriveItem) { return TokenList(); }
Result<TokenList> generate_transparent(DeriveItem) { return TokenList(); }
Result<TokenList> generate_contiguous(DeriveItem) { return TokenList(); }
Result<TokenList> generate_byte_eq(DeriveItem) { return TokenList(); }
Result<TokenList> generate_byte_hash(DeriveItem) { return TokenList(); }

}  // namespace

TokenList derive_pod(const TokenList& input) {
  return run_entry_frame(input, generate_pod);
}
TokenList derive_anybitpattern(const TokenList& input) {
  return run_entry_frame(input, generate_anybitpattern);
}
TokenList derive_zeroable(const TokenList& input) {
  return run_entry_frame(input, generate_zeroable);
}
TokenList derive_no_uninit(const TokenList& input) {
  return run_entry_frame(input, generate_no_uninit);
}
TokenList derive_maybe_pod(const TokenList& input) {
  return run_entry_frame(input, generate_maybe_pod);
}
TokenList derive_transparent(const TokenList& input) {
  return run_entry_frame(input, generate_transparent);
}
TokenList derive_contiguous(const TokenList& input) {
  return run_entry_frame(input, generate_contiguous);
}
TokenList derive_byte_eq(const TokenList& input) {
  return run_entry_frame(input, generate_byte_eq);
}
TokenList derive_byte_hash(const TokenList& input) {
  return run_entry_frame(input, generate_byte_hash);
}

}  // namespace flatcast_derive
