// The punctuation characters of the language: the one list that the lexer,
// the token builder and the template compiler read, each with the exception
// its own use states.
#pragma once

#include <string_view>

namespace flatcast_derive {

/// Every character that makes a punctuation token, one token each: an
/// operator of several characters is several tokens, all but the last
/// Joint. `'` is among them, as the quote of a lifetime (`'a` is a Joint `'`
/// and the identifier `a`).
inline constexpr std::string_view kPunctuationChars = "=<>!~+-*/%^&|@.,;:#$?'";

namespace punctuation_detail {

struct CharSet {
  bool member[256] = {};
};

consteval CharSet make_char_set(std::string_view chars) {
  CharSet set;
  for (char c : chars) set.member[static_cast<unsigned char>(c)] = true;
  return set;
}

inline constexpr CharSet kPunctuationSet = make_char_set(kPunctuationChars);

}  // namespace punctuation_detail

/// Whether `c` is one of kPunctuationChars (a table lookup: the lexer asks
/// this of every punctuation character it meets).
constexpr bool is_punctuation_char(char c) {
  return punctuation_detail::kPunctuationSet
      .member[static_cast<unsigned char>(c)];
}

}  // namespace flatcast_derive
