// Formatted expansions as people read them, and as they go back into a file.
//
// The lexer hands a doc comment to the macro as `#[doc = "..."]`, so that is
// what the expansion holds and what rustfmt prints. Each such attribute that
// stands alone on its line becomes the comment again, but only when the
// comment lexes back to the same text: one starting with `/` (which would
// make `////`, a plain comment), holding a line break, a control or a
// text-direction character stays an attribute.
//
// An expansion that replaces an item inside a block is indented as the item
// was, except for the lines that continue a multi-line string literal: a
// space there would change its value.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vortelle::tool {

// `formatted` (rustfmt's output) with its doc attributes as comments, and
// each line after the first that has text and does not continue a literal
// prefixed by `indent`; its line breaks become `newline`. False, and `out`
// untouched, when `formatted` does not lex.
bool lay_out(const std::string& formatted, const std::string& indent, const char* newline, std::string& out);

// rustfmt's output for texts that were joined each after a line
// `MARKER N` (N counting from 1), cut back into the texts, each ending with
// one newline. False unless every marker line comes once, in order, on a
// line of its own outside any literal, and nothing but blank lines before
// the first.
bool split_formatted(const std::string& formatted, const std::string& marker, size_t count,
                     std::vector<std::string>& pieces);

// The value of a string literal exactly as written (`"..."` with its
// escapes, or raw `r#"..."#`), false for anything else or a bad escape.
bool string_value(const char* literal, size_t size, std::string& out);

}  // namespace vortelle::tool
