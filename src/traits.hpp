// The rule sets of the seven marker traits, and what they share: the reading
// of `repr` attributes, enum discriminants, and the assertion generators.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/error.hpp"
#include "syntax/function_ref.hpp"
#include "syntax/helper_attributes.hpp"
#include "syntax/literal.hpp"
#include "syntax/token.hpp"

namespace flatcast_derive {

// ---------------------------------------------------------------------------
// Representation

/// The integer types an enum's discriminant can be declared with.
enum class IntegerRepr : uint8_t {
#define FCD_INTEGER_TYPE(member, name) member,
#include "syntax/integer_types.def"
#undef FCD_INTEGER_TYPE
};

/// The layout kind that an item's `repr` hints declare.
struct ReprKind {
  enum Tag : uint8_t { Rust, C, Transparent, Int, CWithDiscriminant };
  Tag tag = Rust;
  /// The integer type of Int and CWithDiscriminant.
  IntegerRepr integer = IntegerRepr::U8;

  friend bool operator==(const ReprKind&, const ReprKind&) = default;
};

/// What all of an item's `repr` attributes declare, folded into one record.
struct Representation {
  std::optional<uint32_t> packed;  // `packed` alone stores 1
  std::optional<uint32_t> align;
  ReprKind kind;
};

/// Folds the item's `repr` attributes; the first malformed or conflicting
/// attribute is the error.
Result<Representation> get_repr(const std::vector<ItemAttribute>& attributes);

/// The name of the integer type (`u8` … `isize`).
TokenText integer_repr_name(IntegerRepr repr);
/// Appends the integer type's name as one identifier at the call site.
void append_integer_repr(TokenList& out, IntegerRepr repr);
/// Appends `#[repr(...)]` for the record: kind, then `packed(n)`, then
/// `align(n)`, comma-separated; `#[repr()]` for the default record.
void append_representation(ExpansionContext& cx, TokenList& out,
                           const Representation& repr);

// ---------------------------------------------------------------------------
// Discriminants

/// The value of an explicit discriminant expression: an integer literal, a
/// byte literal, or a minus sign before such an expression.
Result<i128> parse_int_expr(const ValueExpr& expr);

/// Walks an enum's variants in declaration order with their discriminant
/// values (an implicit value is the previous one plus 1, wrapping; the first
/// implicit value is 0).
class VariantDiscriminantIterator {
 public:
  explicit VariantDiscriminantIterator(const std::vector<EnumVariant>& variants)
      : variants_(&variants) {}

  struct Step {
    const EnumVariant* variant;
    i128 value;
  };

  /// The next variant with its value, or its discriminant's error; nothing at
  /// the end. After an error the previous value stays unchanged.
  std::optional<Result<Step>> next();

 private:
  const std::vector<EnumVariant>* variants_;
  size_t index_ = 0;
  i128 previous_ = -1;
};

/// The first variant whose discriminant is 0; nullptr when there is none.
/// Variants after it are not evaluated.
Result<const EnumVariant*> get_zero_variant(
    const std::vector<EnumVariant>& variants);

/// The smallest and largest discriminant of an enum, and how many variants
/// it has. Before any variant, min is 2^127 - 1 and max is -2^127.
struct DiscriminantRange {
  i128 min = static_cast<i128>(~u128{0} >> 1);
  i128 max = -static_cast<i128>(~u128{0} >> 1) - 1;
  u128 count = 0;

  /// Whether the values fill the range from min to max: its width equals
  /// the number of variants less one, both sides wrapping at 2^128 (so an
  /// enum without variants does not). Repeated values are not looked for;
  /// the compiler rejects them itself.
  bool is_contiguous() const {
    return static_cast<u128>(max) - static_cast<u128>(min) == count - 1;
  }
};
/// Walks all discriminants; the first that does not evaluate is the error.
Result<DiscriminantRange> get_discriminant_range(
    const std::vector<EnumVariant>& variants);

/// An enum's tag type, and the items the tag type refers to (the companion
/// enum for a C-layout enum with fields; otherwise empty).
struct EnumDiscriminant {
  TokenList tag_type;
  TokenList extra_items;
};
Result<EnumDiscriminant> get_enum_discriminant(ExpansionContext& cx,
                                               const DeriveItem& item,
                                               const TokenList& crate_path);

/// The identifier of the companion enum: the item's name followed by
/// `Discriminant`, at the span of the item's identifier.
Token discriminant_enum_ident(ExpansionContext& cx, const DeriveItem& item);

/// The fieldless copy of the enum, `⟨ident⟩Discriminant`, whose size is that
/// of the enum's tag.
Result<TokenList> generate_enum_discriminant(ExpansionContext& cx,
                                             const DeriveItem& item);

/// Whether a variant is written with parentheses or braces (even empty ones).
bool variant_has_fields(const EnumVariant& variant);
/// Whether any variant of the enum has fields.
bool enum_has_fields(const ItemBody& body);

/// A name built from an identifier: its text without `r#`, then `suffix`.
Token generated_ident(ExpansionContext& cx, const Token& base,
                      std::string_view suffix, SourceSpan span);

/// A chain of one binary operator holds at most this many terms at one level;
/// a longer chain is split into parenthesised runs.
inline constexpr size_t kMaxChainTerms = 64;

/// Writes the terms 0 .. count - 1, in order, joined by the binary operator
/// `op` (`+`, `&&`). Up to kMaxChainTerms terms form one flat chain. A longer
/// one becomes parenthesised runs of at most that many terms, and runs of
/// runs as needed, so that the nesting of the expression grows with the
/// logarithm of the count: the compiler nests a chain one level per
/// operator, and a chain as long as a large item's field list overflows its
/// stack. For an associative operator the value is that of the flat chain.
void append_operator_chain(TokenList& out, size_t count, std::string_view op,
                           FunctionRef<void(TokenList&, size_t)> write_term);

/// Appends tokens of the item (a field type, the generic parameters or the
/// where clause with the bounds added to it) to an item that stands outside
/// the item's impl, where `Self` does not name the item: every `Self` becomes
/// the item's identifier followed by `type_args`. Tokens without `Self` are
/// appended as they are.
void append_outside_impl(TokenList& out, const TokenList& tokens,
                         const Token& item_ident, const TokenList& type_args);

struct SplitGenerics;
/// The item's generics split for an item that stands outside its impl, as
/// split_generics_for_impl splits them, with `Self` in the parameters and
/// the where clause replaced as append_outside_impl replaces it.
SplitGenerics split_generics_outside_impl(const DeriveItem& item);

// ---------------------------------------------------------------------------
// Assertion generators

/// One item per field of the selected field list (the struct's or union's
/// fields, or the given variant's) proving that the field's type implements
/// `trait_path` under the item's generics and where clause.
Result<TokenList> generate_fields_are_trait(const DeriveItem& item,
                                            const EnumVariant* variant,
                                            const PathExpr& trait_path);
/// The same items, appended to `out`.
Status append_fields_are_trait(TokenList& out, const DeriveItem& item,
                               const EnumVariant* variant,
                               const PathExpr& trait_path);

/// One item proving that the item (or the given variant, after its tag) has
/// no padding: its size equals the sum of its fields' sizes.
Result<TokenList> generate_assert_no_padding(ExpansionContext& cx,
                                             const DeriveItem& item,
                                             const EnumVariant* variant,
                                             std::string_view trait_name);
/// The same item, appended to `out`.
Status append_assert_no_padding(ExpansionContext& cx, TokenList& out,
                                const DeriveItem& item,
                                const EnumVariant* variant,
                                std::string_view trait_name);

// ---------------------------------------------------------------------------
// Rule sets

/// The helper attribute and key that carry a rule set's custom bounds.
struct ExplicitBoundsAttribute {
  std::string_view attribute;
  std::string_view key;
};

/// The trait path `⟨crate⟩ :: name`, the `::` and the name at the call site.
PathExpr crate_trait_path(const TokenList& crate_path, TokenText name);

/// The last parameter of every default operation of DerivableDefaults, which
/// the flow never passes: a rule set's own operation, which does not take
/// it, therefore has another type than the default it hides, and
/// `own_operations` tells the two apart by their types alone.
struct DefaultOperation {};

/// The defaults of the rule-set interface. Each rule set derives from it and
/// hides the operations it supplies; the flow is a template over the rule
/// set, so nothing is dispatched at run time. `Derivable` below checks each
/// rule set against the interface, and which operations it supplies itself
/// against the table of rule sets, so that a misspelt or mistyped operation
/// fails to compile instead of leaving the default in place.
///
/// The generated items go straight into the expansion's output: `asserts`
/// appends its assertion items to `out` (`trait_path` is what `ident` gave),
/// and `trait_impl` appends the items that precede the impl to `before_impl`
/// (the same output, after the assertions) and gives the items of the impl's
/// body.
struct DerivableDefaults {
  static std::optional<ExplicitBoundsAttribute> explicit_bounds_attribute(
      DefaultOperation = {}) {
    return std::nullopt;
  }
  static std::optional<FieldList> perfect_derive_fields(const ItemBody&,
                                                        DefaultOperation = {}) {
    return std::nullopt;
  }
  static Status check_attributes(const ItemBody&,
                                 const std::vector<ItemAttribute>&,
                                 DefaultOperation = {}) {
    return ok_status();
  }
  static Status asserts(ExpansionContext&, const DeriveItem&, const TokenList&,
                        const PathExpr&, TokenList&, DefaultOperation = {}) {
    return ok_status();
  }
  static Result<TokenList> trait_impl(ExpansionContext&, const DeriveItem&,
                                      const TokenList&, TokenList&,
                                      DefaultOperation = {}) {
    return TokenList{};
  }
  static std::optional<TokenList> implied_trait(const TokenList&,
                                                DefaultOperation = {}) {
    return std::nullopt;
  }
  static bool uses_generated_where_clause(DefaultOperation = {}) {
    return true;
  }
};

struct Pod : DerivableDefaults {
  static Result<PathExpr> ident(const DeriveItem&,
                                const TokenList& crate_path) {
    return crate_trait_path(crate_path, "Pod");
  }
  static Status check_attributes(const ItemBody& body,
                                 const std::vector<ItemAttribute>& attributes);
  static Status asserts(ExpansionContext& cx, const DeriveItem& item,
                        const TokenList& crate_path, const PathExpr& trait_path,
                        TokenList& out);
};

struct AnyBitPattern : DerivableDefaults {
  static Result<PathExpr> ident(const DeriveItem&,
                                const TokenList& crate_path) {
    return crate_trait_path(crate_path, "AnyBitPattern");
  }
  static Status asserts(ExpansionContext& cx, const DeriveItem& item,
                        const TokenList& crate_path, const PathExpr& trait_path,
                        TokenList& out);
  static std::optional<TokenList> implied_trait(const TokenList& crate_path);
};

struct Zeroable : DerivableDefaults {
  static Result<PathExpr> ident(const DeriveItem&,
                                const TokenList& crate_path) {
    return crate_trait_path(crate_path, "Zeroable");
  }
  static std::optional<ExplicitBoundsAttribute> explicit_bounds_attribute() {
    return ExplicitBoundsAttribute{kZeroableAttributeName, kZeroableBoundKey};
  }
  static std::optional<FieldList> perfect_derive_fields(const ItemBody& body);
  static Status check_attributes(const ItemBody& body,
                                 const std::vector<ItemAttribute>& attributes);
  static Status asserts(ExpansionContext& cx, const DeriveItem& item,
                        const TokenList& crate_path, const PathExpr& trait_path,
                        TokenList& out);
};

struct NoUninit : DerivableDefaults {
  static Result<PathExpr> ident(const DeriveItem&,
                                const TokenList& crate_path) {
    return crate_trait_path(crate_path, "NoUninit");
  }
  static Status check_attributes(const ItemBody& body,
                                 const std::vector<ItemAttribute>& attributes);
  static Status asserts(ExpansionContext& cx, const DeriveItem& item,
                        const TokenList& crate_path, const PathExpr& trait_path,
                        TokenList& out);
};

struct CheckedBitPattern : DerivableDefaults {
  static Result<PathExpr> ident(const DeriveItem&,
                                const TokenList& crate_path) {
    return crate_trait_path(crate_path, "CheckedBitPattern");
  }
  static Status check_attributes(const ItemBody& body,
                                 const std::vector<ItemAttribute>& attributes);
  static Status asserts(ExpansionContext& cx, const DeriveItem& item,
                        const TokenList& crate_path, const PathExpr& trait_path,
                        TokenList& out);
  static Result<TokenList> trait_impl(ExpansionContext& cx,
                                      const DeriveItem& item,
                                      const TokenList& crate_path,
                                      TokenList& before_impl);
};

struct TransparentWrapper : DerivableDefaults {
  static Result<PathExpr> ident(const DeriveItem& item,
                                const TokenList& crate_path);
  static Status check_attributes(const ItemBody& body,
                                 const std::vector<ItemAttribute>& attributes);
  static Status asserts(ExpansionContext& cx, const DeriveItem& item,
                        const TokenList& crate_path, const PathExpr& trait_path,
                        TokenList& out);
  static bool uses_generated_where_clause() { return false; }
};

struct Contiguous : DerivableDefaults {
  static Result<PathExpr> ident(const DeriveItem&,
                                const TokenList& crate_path) {
    return crate_trait_path(crate_path, "Contiguous");
  }
  static Result<TokenList> trait_impl(ExpansionContext& cx,
                                      const DeriveItem& item,
                                      const TokenList& crate_path,
                                      TokenList& before_impl);
};

// ---------------------------------------------------------------------------
// The rule-set interface, checked when the library is compiled

/// A rule set of the marker-derive flow: every operation the flow calls, with
/// the flow's arguments and exactly the flow's result types. `ident` has no
/// default; the others may come from DerivableDefaults.
template <class R>
concept Derivable = std::is_base_of_v<DerivableDefaults, R> &&
    requires(ExpansionContext& cx, const DeriveItem& item, const ItemBody& body,
             const std::vector<ItemAttribute>& attributes,
             const TokenList& crate_path, const PathExpr& trait_path,
             TokenList& out) {
  { R::ident(item, crate_path) } -> std::same_as<Result<PathExpr>>;
  {
    R::explicit_bounds_attribute()
    } -> std::same_as<std::optional<ExplicitBoundsAttribute>>;
  { R::perfect_derive_fields(body) } -> std::same_as<std::optional<FieldList>>;
  { R::check_attributes(body, attributes) } -> std::same_as<Status>;
  { R::asserts(cx, item, crate_path, trait_path, out) } -> std::same_as<Status>;
  {
    R::trait_impl(cx, item, crate_path, out)
    } -> std::same_as<Result<TokenList>>;
  { R::implied_trait(crate_path) } -> std::same_as<std::optional<TokenList>>;
  { R::uses_generated_where_clause() } -> std::same_as<bool>;
};

/// The operations with a default that a rule set supplies itself.
struct OwnOperations {
  bool explicit_bounds_attribute = false;
  bool perfect_derive_fields = false;
  bool check_attributes = false;
  bool asserts = false;
  bool trait_impl = false;
  bool implied_trait = false;
  bool uses_generated_where_clause = false;

  friend constexpr bool operator==(const OwnOperations&,
                                   const OwnOperations&) = default;
};

/// Which operations with a default rule set R declares itself: those whose
/// type is not the default's.
template <class R>
constexpr OwnOperations own_operations() {
  using D = DerivableDefaults;
  return {
      .explicit_bounds_attribute =
          !std::is_same_v<decltype(&R::explicit_bounds_attribute),
                          decltype(&D::explicit_bounds_attribute)>,
      .perfect_derive_fields =
          !std::is_same_v<decltype(&R::perfect_derive_fields),
                          decltype(&D::perfect_derive_fields)>,
      .check_attributes = !std::is_same_v<decltype(&R::check_attributes),
                                          decltype(&D::check_attributes)>,
      .asserts = !std::is_same_v<decltype(&R::asserts), decltype(&D::asserts)>,
      .trait_impl =
          !std::is_same_v<decltype(&R::trait_impl), decltype(&D::trait_impl)>,
      .implied_trait = !std::is_same_v<decltype(&R::implied_trait),
                                       decltype(&D::implied_trait)>,
      .uses_generated_where_clause =
          !std::is_same_v<decltype(&R::uses_generated_where_clause),
                          decltype(&D::uses_generated_where_clause)>,
  };
}

// Each rule set against the interface, and the operations it supplies
// itself; every other operation is the default.
static_assert(Derivable<Pod>);
static_assert(own_operations<Pod>() ==
              OwnOperations{.check_attributes = true, .asserts = true});
static_assert(Derivable<AnyBitPattern>);
static_assert(own_operations<AnyBitPattern>() ==
              OwnOperations{.asserts = true, .implied_trait = true});
static_assert(Derivable<Zeroable>);
static_assert(own_operations<Zeroable>() ==
              OwnOperations{.explicit_bounds_attribute = true,
                            .perfect_derive_fields = true,
                            .check_attributes = true,
                            .asserts = true});
static_assert(Derivable<NoUninit>);
static_assert(own_operations<NoUninit>() ==
              OwnOperations{.check_attributes = true, .asserts = true});
static_assert(Derivable<CheckedBitPattern>);
static_assert(own_operations<CheckedBitPattern>() ==
              OwnOperations{.check_attributes = true,
                            .asserts = true,
                            .trait_impl = true});
static_assert(Derivable<TransparentWrapper>);
static_assert(own_operations<TransparentWrapper>() ==
              OwnOperations{.check_attributes = true,
                            .asserts = true,
                            .uses_generated_where_clause = true});
static_assert(Derivable<Contiguous>);
static_assert(own_operations<Contiguous>() ==
              OwnOperations{.trait_impl = true});

// ---------------------------------------------------------------------------
// TransparentWrapper's wrapped type

/// The type named by one `transparent` attribute's argument tokens, or
/// nothing (enclosing groups that make up the whole argument are removed).
std::optional<TypeExpr> get_wrapped_type_from_stream(const TokenList& tokens);
/// The wrapped type: the first `transparent` attribute naming a type, else
/// the type of the struct's single field; nothing otherwise.
std::optional<TypeExpr> get_wrapped_type(
    const std::vector<ItemAttribute>& attributes, const FieldList& fields);

}  // namespace flatcast_derive
