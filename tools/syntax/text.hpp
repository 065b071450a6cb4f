// Text: a token stream printed as one line of source text.
//
// The format is what the filter prints and what every unit test compares
// against, so it is fixed and simple: tokens separated by single spaces,
// except that nothing follows a joint punctuation character (`::`, `->`,
// `>>`, `'a`). Delimiters are tokens like any other (`f ( x )`, an empty
// group is `( )`), an invisible group prints only what it holds, a raw
// identifier keeps its `r#` and a literal prints as written.
#pragma once

#include <string>

#include "syntax/tokens.hpp"

namespace vortelle::syntax {

std::string to_text(const TokenStream& tokens);

// A token's text as a string.
inline std::string to_string(Text text) {
  return text.data == nullptr ? std::string() : std::string(text.data, text.size);
}

}  // namespace vortelle::syntax
