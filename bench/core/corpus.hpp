// The items the core benchmark expands: Rust source text as the compiler
// hands it to a derive (the item with its attributes, the `derive` attribute
// itself removed), grouped by the derive that expands them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace flatcast_derive::bench {

/// One benchmark input: the derive's row name in the derive table, a short
/// label for the report, and the item's source text.
struct CorpusItem {
  std::string derive;
  std::string label;
  std::string source;
};

/// The four-field `#[repr(C)]` struct of the headline figure.
std::string four_field_struct();

/// A `#[repr(C)]` struct of `fields` fields of alternating primitive types
/// in an order that leaves no padding (u32 then u16 u16, repeated).
std::string wide_struct(size_t fields);

/// A fieldless `#[repr(u8)]`-or-wider enum of `variants` variants.
std::string wide_enum(size_t variants);

/// The corpus: for each derive, a plain struct, a generic one, an enum
/// (with fields where the derive takes them), a fieldless enum where the
/// derive takes one, and a large item of a few hundred fields.
std::vector<CorpusItem> corpus();

}  // namespace flatcast_derive::bench
