// The nine derive entries, the marker-derive flow and the byte-wise derives.
#pragma once

#include "syntax/token.hpp"

namespace flatcast_derive {

// Entry functions: each takes the expansion's context and the item's tokens
// as the compiler passed them, and returns the tokens of its expansion, or of
// a compile error in its place; their texts are static, the input's or in the
// context's store.
// A state that an earlier check excludes throws Panic; the bridge reports it
// to the compiler as a failed derive.
TokenList derive_pod(ExpansionContext& cx, const TokenList& input);
TokenList derive_anybitpattern(ExpansionContext& cx, const TokenList& input);
TokenList derive_zeroable(ExpansionContext& cx, const TokenList& input);
TokenList derive_no_uninit(ExpansionContext& cx, const TokenList& input);
TokenList derive_maybe_pod(ExpansionContext& cx, const TokenList& input);
TokenList derive_transparent(ExpansionContext& cx, const TokenList& input);
TokenList derive_contiguous(ExpansionContext& cx, const TokenList& input);
TokenList derive_byte_eq(ExpansionContext& cx, const TokenList& input);
TokenList derive_byte_hash(ExpansionContext& cx, const TokenList& input);

}  // namespace flatcast_derive
