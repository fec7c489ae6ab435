// Syntax pieces of a derive input. Every piece keeps, in `tokens`, exactly the
// tokens it was parsed from, spans included, so printing it back is exact.
// The one exception is GenericParams, which the derives change in place (a
// where clause gains predicates); it is printed from its parts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/token.hpp"

namespace flatcast_derive {

/// A parsed type.
struct TypeExpr {
  TokenList tokens;
};

/// A parsed path, such as `::flatcast::Pod` or `repr`.
struct PathExpr {
  TokenList tokens;
};

/// One where-clause predicate: `T: Copy + 'a`, `for<'a> F: Fn(&'a u8)`,
/// `'a: 'b`.
struct BoundPredicate {
  TokenList tokens;
};

/// A visibility as written; empty tokens for an item without one.
struct Visibility {
  TokenList tokens;
};

/// A string literal token: its value with escapes resolved, its suffix
/// (empty when none is written) and its span.
struct StringLiteral {
  std::string value;
  std::string suffix;
  SourceSpan span;
  TokenList tokens;  // the literal token itself
};

/// An integer literal token, possibly taken with a leading minus sign.
struct IntegerLiteral {
  std::string digits;  // as written, base prefix and underscores included
  std::string suffix;
  bool negative = false;
  SourceSpan span;   // the literal token
  TokenList tokens;  // `-` (when negative) and the literal
};

/// The forms of expression that the derives look at; all others are Other.
enum class ValueKind : uint8_t {
  IntegerLiteral,
  ByteLiteral,
  StringLiteral,
  Negation,        // unary minus; operand[0] is the operand
  InvisibleGroup,  // undelimited group from a macro; operand[0] is inside
  Other,
};

/// A parsed expression: a variant's explicit discriminant or the value of an
/// attribute key.
struct ValueExpr {
  ValueKind kind = ValueKind::Other;
  TokenList tokens;
  /// One element for Negation and InvisibleGroup, none otherwise.
  std::vector<ValueExpr> operand;
};

/// One outer attribute `#[path args]`.
struct ItemAttribute {
  enum class ArgsKind : uint8_t {
    None,       // #[path]
    Delimited,  // #[path(...)], #[path[...]], #[path{...}]
    NameValue,  // #[path = value]
  };
  PathExpr path;
  ArgsKind args_kind = ArgsKind::None;
  /// Delimited: the group, delimiters included. NameValue: the `=` and the
  /// value's tokens. None: empty.
  TokenList args;
  /// The whole attribute: `#`, and the bracket group.
  TokenList tokens;
};

struct FieldDef {
  std::vector<ItemAttribute> attributes;
  Visibility visibility;
  std::optional<Token> name;  // named fields only
  TypeExpr type;
  TokenList tokens;  // the field as written, without the comma after it
};

/// A struct's, variant's or union's fields.
struct FieldList {
  enum class Kind : uint8_t { Named, Unnamed, Unit };
  Kind kind = Kind::Unit;
  std::vector<FieldDef> fields;
  TokenList tokens;  // the brace or parenthesis group; empty for Unit
};

struct EnumVariant {
  std::vector<ItemAttribute> attributes;
  Token ident;
  FieldList fields;
  std::optional<Token> eq;  // the `=` before an explicit discriminant
  std::optional<ValueExpr> discriminant;
  /// The variant as written: attributes, identifier, fields, `= value`;
  /// without the comma after it.
  TokenList tokens;
};

struct GenericParam {
  enum class Kind : uint8_t { Lifetime, Type, Const };
  Kind kind = Kind::Type;
  /// The parameter's name: `'` and the identifier for a lifetime, the
  /// identifier for a type or const parameter; spans as written.
  TokenList name;
  /// The parameter as written but without its `= default`: attributes,
  /// name, bounds or `const N: T`. This is its impl-header form.
  TokenList declaration;
  /// The parameter as written, default included.
  TokenList tokens;
};

struct WherePredicate {
  BoundPredicate predicate;
  std::optional<Token> comma;  // the comma written after it, if any
};

struct WhereClause {
  Token keyword;  // `where`
  std::vector<WherePredicate> predicates;
};

/// An item's generic parameters and where clause.
struct GenericParams {
  struct Entry {
    GenericParam param;
    std::optional<Token> comma;
  };
  std::optional<Token> open;  // `<`; absent when no angle brackets written
  std::vector<Entry> params;
  std::optional<Token> close;  // `>`
  std::optional<WhereClause> where_clause;
};

struct ItemBody {
  enum class Kind : uint8_t { Struct, Enum, Union };
  Kind kind = Kind::Struct;
  /// Struct: its fields. Union: its named fields. Enum: unused (Unit).
  FieldList fields;
  /// Enum: its variants in declaration order.
  std::vector<EnumVariant> variants;
  /// The enum's brace group; empty for a struct or union.
  TokenList variants_group;
};

/// The item a derive is applied to.
struct DeriveItem {
  std::vector<ItemAttribute> attributes;
  Visibility visibility;
  Token keyword;  // `struct`, `enum` or `union`
  Token ident;
  GenericParams generics;
  ItemBody body;
  /// The whole item as the compiler passed it.
  TokenList tokens;
};

}  // namespace flatcast_derive
