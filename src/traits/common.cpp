// Small pieces that several rule sets share.
#include <string>

#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {

PathExpr crate_trait_path(const TokenList& crate_path, std::string_view name) {
  TokenList tokens = crate_path;
  append_punctuation(tokens, "::");
  append_identifier(tokens, name);
  return path_from_tokens(tokens);
}

bool variant_has_fields(const EnumVariant& variant) {
  return variant.fields.kind != FieldList::Kind::Unit;
}

bool enum_has_fields(const ItemBody& body) {
  for (const EnumVariant& variant : body.variants) {
    if (variant_has_fields(variant)) return true;
  }
  return false;
}

Token generated_ident(const Token& base, std::string_view suffix,
                      SourceSpan span) {
  std::string text(identifier_base_text(base));
  text += suffix;
  return make_identifier(text, span);
}

}  // namespace flatcast_derive
