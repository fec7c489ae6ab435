/* The C interface between a compiler host and the flatcast-derive library.
 *
 * A host (the Rust adapter crate, or the C++ test host) reads the exported
 * table `flatcast_derive_table`, picks the row of a derive by name and calls
 * its run function once per derive use. Tokens cross in the wire format
 * below; spans cross as 32-bit handles that only the host interprets. The
 * library returns a result buffer that it allocated and that the host hands
 * back to `flatcast_derive_free_result`. Nothing unwinds across this
 * interface: every failure inside the library comes back as a panic result.
 *
 * Wire format (all integers little-endian, no padding, no header): a
 * sequence of records, each starting with a one-byte tag.
 *
 *   GROUP   0x01  u8 delimiter, u32 span, u32 open span, u32 close span;
 *                 the group's contents follow as records, up to its END
 *   END     0x02  closes the innermost open GROUP
 *   IDENT   0x03  u32 span, u8 raw (0 or 1), u32 length, UTF-8 text
 *                 (without `r#`)
 *   PUNCT   0x04  u32 span, u8 character (one of = < > ! ~ + - * / % ^ & | @
 *                 . , ; : # $ ? '), u8 spacing (0 alone, 1 joint)
 *   LITERAL 0x05  u32 span, u32 length, UTF-8 source text (`0x10u8`, `b'A'`,
 *                 `r#"x"#`)
 *   TEXT    0x06  u32 length, UTF-8 source text of one or more whole token
 *                 trees, every token of them at the call-site span (output
 *                 only; see below)
 *
 * Delimiters: 0 parenthesis, 1 brace, 2 bracket, 3 none (invisible group).
 * Every GROUP must be closed by the end of the buffer. The handle 0xFFFFFFFF
 * is reserved and never a valid span. Output tokens carry handles the host
 * gave: those of input tokens, and the call-site handle for generated ones.
 *
 * A TEXT record stands for the tokens its text lexes to, so that a host can
 * build a run of generated tokens in one step (a compiler: one call of its
 * lexer) instead of token by token. Its text is written so that lexing gives
 * exactly the tokens the records would, spacing included, in this form only:
 * identifiers `[A-Za-z_][A-Za-z0-9_]*` (never raw), numbers
 * `[0-9][A-Za-z0-9_]*`, string literals `"..."` without suffix (a
 * backslash escapes the byte after it; every escape a valid one),
 * lifetimes (`'` and an identifier), the punctuation characters of PUNCT
 * but `'`, and the delimiters `( ) [ ] { }`, balanced.
 * A Joint punctuation character is followed at once by the next one (never
 * by `'`, and never where two `/`, a `/` and a `*`, two `-`, or a `#` and a
 * `!` would meet); every other token, the last one too, by exactly one
 * space. So the last token is never Joint punctuation. Input buffers hold
 * no TEXT records.
 */
#ifndef FLATCAST_DERIVE_ABI_H
#define FLATCAST_DERIVE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bumped on every incompatible change of the structs, the run function or
 * the wire format. A host refuses a table with another version. */
#define FLATCAST_DERIVE_ABI_VERSION 2u

#define FLATCAST_DERIVE_INVALID_SPAN 0xFFFFFFFFu

enum {
  FLATCAST_WIRE_GROUP = 1,
  FLATCAST_WIRE_END = 2,
  FLATCAST_WIRE_IDENT = 3,
  FLATCAST_WIRE_PUNCT = 4,
  FLATCAST_WIRE_LITERAL = 5,
  FLATCAST_WIRE_TEXT = 6
};

enum {
  FLATCAST_DELIMITER_PARENTHESIS = 0,
  FLATCAST_DELIMITER_BRACE = 1,
  FLATCAST_DELIMITER_BRACKET = 2,
  FLATCAST_DELIMITER_NONE = 3
};

/* The kind of a table row. Every row of this library is a derive. */
enum { FLATCAST_ENTRY_DERIVE = 1 };

/* What a result buffer holds. */
enum {
  /* `data` holds the output tokens in the wire format. */
  FLATCAST_RESULT_TOKENS = 0,
  /* `data` holds the panic's UTF-8 text (not NUL-terminated). */
  FLATCAST_RESULT_PANIC = 1,
  /* A panic whose payload carried no text; `data` is empty. */
  FLATCAST_RESULT_PANIC_WITHOUT_TEXT = 2
};

/* Counters that a host may use to number the span handles it hands out.
 * Zero-initialised; the library never reads or writes them. */
typedef struct FlatcastHandleCounters {
  uint32_t spans;
  uint32_t reserved[7];
} FlatcastHandleCounters;

/* Joins two host spans into one that covers both. Returns 1 and stores the
 * joined handle in `*out`, or returns 0 when the spans cannot be joined
 * (different files, or a host that cannot join at all). */
typedef int (*FlatcastJoinSpans)(void* host, uint32_t first, uint32_t last,
                                 uint32_t* out);

/* One derive use. */
typedef struct FlatcastExpansion {
  /* The item's tokens in the wire format. */
  const uint8_t* input;
  size_t input_length;
  /* The expansion's span handles. Generated tokens carry `call_site`. */
  uint32_t call_site;
  uint32_t def_site;
  uint32_t mixed_site;
  /* Passed back to `join_spans` unchanged. */
  void* host;
  /* Optional: null when the host cannot join spans (a stable compiler). */
  FlatcastJoinSpans join_spans;
} FlatcastExpansion;

/* The answer to one derive use, allocated by the library. */
typedef struct FlatcastResult {
  uint32_t kind; /* FLATCAST_RESULT_* */
  const uint8_t* data;
  size_t length;
} FlatcastResult;

/* Runs one derive use. Never returns null and never unwinds. */
typedef FlatcastResult* (*FlatcastRunExpansion)(
    const FlatcastExpansion* expansion);

/* One row of the derive table. */
typedef struct FlatcastDeriveEntry {
  uint32_t kind; /* FLATCAST_ENTRY_DERIVE */
  /* The derive's name, NUL-terminated ASCII. */
  const char* name;
  /* The helper attributes the derive registers. */
  const char* const* attributes;
  size_t attribute_count;
  FlatcastHandleCounters* handle_counters;
  FlatcastRunExpansion run;
} FlatcastDeriveEntry;

typedef struct FlatcastDeriveTable {
  uint32_t abi_version; /* FLATCAST_DERIVE_ABI_VERSION */
  uint32_t entry_count;
  const FlatcastDeriveEntry* entries;
} FlatcastDeriveTable;

/* The table of the nine derives, in the order Pod, AnyBitPattern, Zeroable,
 * NoUninit, CheckedBitPattern, TransparentWrapper, Contiguous, ByteEq,
 * ByteHash. */
extern const FlatcastDeriveTable flatcast_derive_table;

/* Releases a result returned by a run function. Null is ignored. */
void flatcast_derive_free_result(FlatcastResult* result);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* FLATCAST_DERIVE_ABI_H */
