/*
 * Builds the Rust source texts that the benchmarks expand, as plain strings put together without
 * any parsing. Small items are written out as literals, while the wide struct and enum grow with a
 * count, so the cost per field can be measured at different sizes. The corpus pairs a text with a
 * derive and a label, and hands several texts to more than one derive.
 */
#include "corpus.hpp"

namespace flatcast_derive::bench {

namespace {

// Four-byte field types, so that any number of fields leaves no padding.
constexpr const char* kFieldTypes[] = {"u32", "f32", "i32", "[u8; 4]"};

// Field names stay unique through their index, and the type is picked by index modulo 4, so field
// 5 becomes `f5: f32`. Zero fields still give a complete, empty body.
std::string wide_named_fields(size_t fields) {
  std::string out = "{\n";
  for (size_t i = 0; i < fields; ++i) {
    out += "    f" + std::to_string(i) + ": " + kFieldTypes[i % 4] + ",\n";
  }
  out += "}\n";
  return out;
}

}  // namespace

std::string four_field_struct() {
  return "#[repr(C)]\n"
         "struct Vertex {\n"
         "    x: f32,\n"
         "    y: f32,\n"
         "    z: f32,\n"
         "    color: u32,\n"
         "}\n";
}

std::string wide_struct(size_t fields) {
  return "#[repr(C)]\nstruct Wide " + wide_named_fields(fields);
}

std::string wide_enum(size_t variants) {
  // The last implicit discriminant is variants - 1, and the repr must hold it: 256 variants end at
  // 255 and fit u8, 257 need u16, and 65537 need u32.
  const char* repr = variants <= 256 ? "u8" : variants <= 65536 ? "u16" : "u32";
  std::string out = std::string("#[repr(") + repr + ")]\nenum Wide {\n";
  for (size_t i = 0; i < variants; ++i) {
    out += "    V" + std::to_string(i) + ",\n";
  }
  out += "}\n";
  return out;
}

// A label containing `rejected` makes core_bench.cpp expect a compile error, so labels are more
// than report text.
std::vector<CorpusItem> corpus() {
  const std::string generic_transparent =
      "#[repr(transparent)]\n"
      "struct Wrapper<T: Copy + 'static> {\n"
      "    inner: T,\n"
      "}\n";
  // Under repr(C) two type parameters can leave padding, such as three bytes between a u8 and a
  // u32. Pod and NoUninit get the transparent wrapper instead, whose single field adds none.
  const std::string generic_c =
      "#[repr(C)]\n"
      "struct Pair<A, B> where A: Copy {\n"
      "    first: A,\n"
      "    second: B,\n"
      "}\n";
  // Explicit and implicit discriminants are mixed, yet the values run from 0 to 6 without a gap.
  const std::string fieldless_enum =
      "#[repr(u8)]\n"
      "enum Weekday { Monday = 0, Tuesday, Wednesday = 2, Thursday, Friday, "
      "Saturday, Sunday }\n";
  const std::string enum_with_fields =
      "#[repr(u8)]\n"
      "enum Op {\n"
      "    Nop = 0,\n"
      "    Load(u32),\n"
      "    Store { address: u32, value: u32 },\n"
      "}\n";
  const std::string wide = wide_struct(300);

  return {
      {"Pod", "plain", four_field_struct()},
      {"Pod", "generic", generic_transparent},
      {"Pod", "generic_packed",
       "#[repr(C, packed)]\nstruct Packed<T, const N: usize> where T: Copy "
       "{ items: [T; N], tag: u8 }\n"},
      {"Pod", "crate_path",
       "#[repr(C)]\n#[flatcast(crate = \"::engine::flatcast\")]\n"
       "struct Vertex { x: f32, y: f32, z: f32, color: u32 }\n"},
      {"Pod", "enum_rejected", fieldless_enum},
      {"Pod", "wide300", wide},
      {"AnyBitPattern", "plain", four_field_struct()},
      {"AnyBitPattern", "generic", generic_c},
      {"AnyBitPattern", "union",
       "#[repr(C)]\nunion Bits { word: u32, float: f32, bytes: [u8; 4] }\n"},
      {"AnyBitPattern", "wide300", wide},
      {"Zeroable", "plain", four_field_struct()},
      {"Zeroable", "generic", generic_c},
      {"Zeroable", "bound_attribute",
       "#[repr(C)]\n#[zeroable(bound = \"T: Copy, U: 'static\")]\n"
       "struct Counter<T, U> { count: u64, unit: ::core::marker::PhantomData"
       "<(T, U)> }\n"},
      {"Zeroable", "enum_with_fields", enum_with_fields},
      {"Zeroable", "wide300", wide},
      {"NoUninit", "plain", four_field_struct()},
      {"NoUninit", "generic", generic_transparent},
      {"NoUninit", "fieldless_enum", fieldless_enum},
      {"NoUninit", "enum_with_fields", enum_with_fields},
      {"NoUninit", "wide300", wide},
      {"CheckedBitPattern", "plain", four_field_struct()},
      {"CheckedBitPattern", "fieldless_enum", fieldless_enum},
      {"CheckedBitPattern", "enum_with_fields", enum_with_fields},
      {"CheckedBitPattern", "wide300", wide},
      {"TransparentWrapper", "plain",
       "#[repr(transparent)]\nstruct Meters(f64);\n"},
      {"TransparentWrapper", "generic",
       "#[repr(transparent)]\n#[transparent(T)]\n"
       "struct Tagged<T, U> { value: T, tag: ::core::marker::PhantomData<U> "
       "}\n"},
      {"Contiguous", "fieldless_enum", fieldless_enum},
      {"Contiguous", "wide300", wide_enum(300)},
      {"ByteEq", "plain", four_field_struct()},
      {"ByteEq", "generic", generic_c},
      {"ByteHash", "plain", four_field_struct()},
      {"ByteHash", "generic", generic_c},
  };
}

}  // namespace flatcast_derive::bench
