// The nine derive entries, the marker-derive flow and the byte-wise derives.
#pragma once

#include "syntax/token.hpp"

namespace flatcast_derive {

// Entry functions: each takes the item's tokens as the compiler passed them
// and returns the tokens of its expansion, or of a compile error in its place.
// A state that an earlier check excludes throws Panic; the bridge reports it
// to the compiler as a failed derive.
TokenList derive_pod(const TokenList& input);
TokenList derive_anybitpattern(const TokenList& input);
TokenList derive_zeroable(const TokenList& input);
TokenList derive_no_uninit(const TokenList& input);
TokenList derive_maybe_pod(const TokenList& input);
TokenList derive_transparent(const TokenList& input);
TokenList derive_contiguous(const TokenList& input);
TokenList derive_byte_eq(const TokenList& input);
TokenList derive_byte_hash(const TokenList& input);

}  // namespace flatcast_derive
