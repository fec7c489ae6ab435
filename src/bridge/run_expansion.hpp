// Running one derive use for a host: result buffers, the panic guard and the
// run function behind every row of the derive table.
#pragma once

#include <cstdint>
#include <string_view>

#include "flatcast_derive/abi.h"
#include "syntax/function_ref.hpp"
#include "syntax/token.hpp"

namespace flatcast_derive {

/// The signature of the nine entry functions of lib.hpp.
using EntryFunction = TokenList (*)(ExpansionContext& cx,
                                    const TokenList& input);

/// The text of the panic result given when memory runs out.
inline constexpr std::string_view kOutOfMemoryText = "memory allocation failed";

/// Hands an entry's output back to the host: a result buffer holding the
/// tokens in the wire format, spans translated with the host's call-site
/// handle. Throws std::bad_alloc when the buffer cannot be allocated.
FlatcastResult* to_compiler_tokens(const TokenList& tokens, uint32_t call_site);

/// A panic result with `text`. Never fails: without memory for the text it
/// gives a static result with kOutOfMemoryText.
FlatcastResult* make_panic_result(std::string_view text) noexcept;
/// A panic result without text.
FlatcastResult* make_panic_without_text_result() noexcept;

/// Runs `body` and gives its result, or turns whatever it throws into a
/// panic result: a Panic gives its message, std::bad_alloc
/// kOutOfMemoryText, any other std::exception its what(), and anything else
/// a panic without text. This is the one place where the library catches;
/// nothing gets past it into the host.
FlatcastResult* run_guarded(FunctionRef<FlatcastResult*()> body) noexcept;

/// The run function of one table row: validates the expansion, decodes the
/// input, makes the call's context (its text store and the host's span
/// joiner), runs `entry` in it and encodes its output, all under
/// run_guarded.
FlatcastResult* run_expansion(const FlatcastExpansion* expansion,
                              EntryFunction entry) noexcept;

}  // namespace flatcast_derive
