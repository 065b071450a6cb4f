// Writes seeds for fuzz_expand_buffer: each text seed (arguments, NUL, item;
// see support.hpp) lexed and encoded as an input buffer, behind the mode
// byte that fuzz_expand_buffer reads (0: the buffer as it is).
//
//   fuzz_seed_buffers OUT_DIR SEED...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "syntax/lexer.hpp"
#include "wire_std.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: fuzz_seed_buffers OUT_DIR SEED...\n", stderr);
    return 2;
  }
  int written = 0;
  for (int k = 2; k < argc; ++k) {
    std::ifstream in(argv[k], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t nul = text.find('\0');
    std::string args = nul == std::string::npos ? "" : text.substr(0, nul);
    std::string item = nul == std::string::npos ? text : text.substr(nul + 1);
    auto a = vortelle::syntax::lex(args);
    auto i = vortelle::syntax::lex(item);
    if (!a.ok() || !i.ok()) continue;
    std::vector<uint8_t> buffer;
    if (vortelle::wire::encode_input(a.value().tokens, i.value().tokens, buffer) != vortelle::wire::WireError::None)
      continue;
    std::string path = std::string(argv[1]) + "/buffer-" + std::to_string(k - 1);
    std::ofstream out(path, std::ios::binary);
    out.put('\0');
    out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    ++written;
  }
  std::printf("%d seed buffers\n", written);
  return 0;
}
