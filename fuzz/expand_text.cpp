// Fuzz target: arbitrary text through the lexer and the expander, the way
// vortelle-expand takes it. The input is the attribute's arguments, a NUL
// byte, then the item (no NUL: all item). Text that does not lex is skipped;
// everything that lexes must expand to a well-formed stream.
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vortelle::fuzz::expand_text(data, size);
  return 0;
}
