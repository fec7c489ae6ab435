// Reading and writing `repr` attributes.
#include <algorithm>
#include <iterator>

#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

namespace {

constexpr std::string_view kUnrecognizedHint =
    "unrecognized representation hint";
constexpr std::string_view kDuplicateHint = "duplicate representation hint";
constexpr std::string_view kConflictingHints =
    "conflicting representation hints";

// The hints besides the integer types, as read and as written.
constexpr TokenText kHintC = "C";
constexpr TokenText kHintTransparent = "transparent";
constexpr TokenText kHintPacked = "packed";
constexpr TokenText kHintAlign = "align";

// The names of the integer types, by IntegerRepr.
constexpr TokenText kIntegerNames[] = {
#define FCD_INTEGER_TYPE(member, name) name,
#include "syntax/integer_types.def"
#undef FCD_INTEGER_TYPE
};

std::optional<IntegerRepr> integer_repr_from_name(std::string_view name) {
  for (size_t i = 0; i < std::size(kIntegerNames); ++i) {
    if (kIntegerNames[i] == name) return static_cast<IntegerRepr>(i);
  }
  return std::nullopt;
}

/// The value of the integer literal at the cursor, as an unsigned 32-bit
/// number.
Result<uint32_t> take_u32_literal(ParseCursor& cursor) {
  FCD_ASSIGN_OR_RETURN(IntegerLiteral literal, cursor.take_integer_literal());
  FCD_ASSIGN_OR_RETURN(i128 value,
                       evaluate_integer_literal(literal, IntegerTarget::U32));
  return static_cast<uint32_t>(value);
}

/// Combines a kind hint with the kind declared so far in one attribute. `C`
/// and one integer type combine, in either order; every other pair is a
/// duplicate.
Status combine_kind(ReprKind& running, ReprKind hint,
                    const ParseCursor& cursor) {
  if (running.tag == ReprKind::Rust) {
    running = hint;
    return ok_status();
  }
  if (running.tag == ReprKind::C && hint.tag == ReprKind::Int) {
    running = ReprKind{ReprKind::CWithDiscriminant, hint.integer};
    return ok_status();
  }
  if (running.tag == ReprKind::Int && hint.tag == ReprKind::C) {
    running = ReprKind{ReprKind::CWithDiscriminant, running.integer};
    return ok_status();
  }
  return cursor.error_at_cursor(kDuplicateHint);
}

/// One hint, added to the record of the hints before it.
Status parse_repr_hint(ParseCursor& cursor, Representation& repr) {
  FCD_ASSIGN_OR_RETURN(Token hint, cursor.take_identifier());
  const std::string name = identifier_text(hint);
  if (name == kHintC) {
    FCD_TRY(combine_kind(repr.kind, ReprKind{ReprKind::C}, cursor));
  } else if (name == kHintTransparent) {
    FCD_TRY(combine_kind(repr.kind, ReprKind{ReprKind::Transparent}, cursor));
  } else if (auto integer = integer_repr_from_name(name)) {
    FCD_TRY(combine_kind(repr.kind, ReprKind{ReprKind::Int, *integer}, cursor));
  } else if (name == kHintPacked) {
    uint32_t value = 1;
    if (cursor.peek_parentheses()) {
      FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_parentheses());
      FCD_ASSIGN_OR_RETURN(value, take_u32_literal(inner));
    }
    repr.packed = value;
  } else if (name == kHintAlign) {
    FCD_ASSIGN_OR_RETURN(ParseCursor inner, cursor.enter_parentheses());
    FCD_ASSIGN_OR_RETURN(uint32_t value, take_u32_literal(inner));
    repr.align = repr.align ? std::max(*repr.align, value) : value;
  } else {
    return cursor.error_at_cursor(kUnrecognizedHint);
  }
  return ok_status();
}

/// The record that one attribute's hints declare.
Result<Representation> parse_repr_hints(ParseCursor& cursor) {
  Representation repr;
  while (!cursor.is_at_end()) {
    // A hint that a macro substituted (a `meta`, or a `ty` or `path` naming
    // an integer type) is read inside its invisible group.
    FCD_TRY(cursor.parse_piece(
        [&](ParseCursor& at) { return parse_repr_hint(at, repr); }));
    cursor.skip_optional_comma();
  }
  return repr;
}

/// Merges one attribute's record into the record of the attributes before
/// it. A layout kind, or `packed`, declared by two attributes conflicts.
Status merge_repr(Representation& acc, const Representation& next) {
  if (acc.kind.tag != ReprKind::Rust && next.kind.tag != ReprKind::Rust) {
    return error_at_span(call_site_span(), kConflictingHints);
  }
  if (acc.packed && next.packed) {
    return error_at_span(call_site_span(), kConflictingHints);
  }
  if (next.kind.tag != ReprKind::Rust) acc.kind = next.kind;
  if (next.packed) acc.packed = next.packed;
  if (next.align)
    acc.align = acc.align ? std::max(*acc.align, *next.align) : *next.align;
  return ok_status();
}

void append_parenthesised_number(ExpansionContext& cx, TokenList& out,
                                 TokenText name, uint32_t value) {
  append_identifier(out, name);
  append_group(out, Delimiter::Parenthesis,
               make_integer_literal(cx, decimal_text(static_cast<i128>(value)),
                                    call_site_span()));
}

}  // namespace

Result<Representation> get_repr(const std::vector<ItemAttribute>& attributes) {
  Representation acc;
  for (const ItemAttribute& attribute : attributes) {
    if (!path_is_identifier(attribute.path, "repr")) continue;
    Representation parsed;
    FCD_TRY(parse_attribute_arguments(
        attribute, [&](ParseCursor& cursor) -> Status {
          FCD_ASSIGN_OR_RETURN(parsed, parse_repr_hints(cursor));
          return ok_status();
        }));
    FCD_TRY(merge_repr(acc, parsed));
  }
  return acc;
}

TokenText integer_repr_name(IntegerRepr repr) {
  return kIntegerNames[static_cast<size_t>(repr)];
}

void append_integer_repr(TokenList& out, IntegerRepr repr) {
  append_identifier(out, integer_repr_name(repr));
}

void append_representation(ExpansionContext& cx, TokenList& out,
                           const Representation& repr) {
  TokenList elements;
  auto separate = [&elements] {
    if (!elements.empty()) append_punctuation(elements, ",");
  };
  switch (repr.kind.tag) {
    case ReprKind::Rust:
      break;
    case ReprKind::C:
      append_identifier(elements, kHintC);
      break;
    case ReprKind::Transparent:
      append_identifier(elements, kHintTransparent);
      break;
    case ReprKind::Int:
      append_integer_repr(elements, repr.kind.integer);
      break;
    case ReprKind::CWithDiscriminant:
      append_identifier(elements, kHintC);
      append_punctuation(elements, ",");
      append_integer_repr(elements, repr.kind.integer);
      break;
  }
  if (repr.packed) {
    separate();
    append_parenthesised_number(cx, elements, kHintPacked, *repr.packed);
  }
  if (repr.align) {
    separate();
    append_parenthesised_number(cx, elements, kHintAlign, *repr.align);
  }
  quote<"#[repr($elements)]">(out, {{"elements", elements}});
}

}  // namespace flatcast_derive
