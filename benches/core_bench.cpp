// vortelle-core-bench: runs the C++ core on prepared input, for measuring it.
//
// The macro's own cost is what happens inside `vortelle_v1_expand`: decoding
// the input buffer, parsing, expanding and encoding the output buffer. This
// harness does everything else first (reading, lexing, encoding the input
// buffers), then calls the C ABI once per item and decodes nothing, so a
// profiler that counts only inside that function (callgrind's
// --toggle-collect=vortelle_v1_expand) sees exactly what the compiler pays.
//
//   vortelle-core-bench FILE            FILE holds one item
//   vortelle-core-bench --batch FILE    items separated by `//---` lines,
//                                       `//--- args: ARGS` for arguments
//
// Prints one line: items, input tokens, output bytes, how many items
// expanded to a `compile_error!` (which would mean the input is wrong), and
// the wall time of the expansion loop alone.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib.hpp"
#include "syntax/lexer.hpp"
#include "wire_std.hpp"

namespace {

struct Item {
  std::string args;
  std::string text;
};

bool read_file(const char* path, std::string& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::vector<Item> split(const std::string& source, bool batch) {
  std::vector<Item> items(1);
  if (!batch) {
    items[0].text = source;
    return items;
  }
  size_t pos = 0;
  while (pos < source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(pos, end - pos);
    if (line.compare(0, 5, "//---") == 0) {
      Item next;
      const char kArgs[] = "//--- args:";
      if (line.compare(0, sizeof kArgs - 1, kArgs) == 0) next.args = line.substr(sizeof kArgs - 1);
      items.push_back(next);
    } else {
      items.back().text += line;
      items.back().text += '\n';
    }
    pos = end + 1;
  }
  return items;
}

int fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "vortelle-core-bench: %s%s\n", what, detail.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool batch = argc == 3 && std::strcmp(argv[1], "--batch") == 0;
  if (argc != 2 && !batch) {
    std::fprintf(stderr, "usage: vortelle-core-bench [--batch] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::string source;
  if (!read_file(path, source)) return fail("cannot read ", path);

  std::vector<std::vector<uint8_t>> buffers;
  size_t tokens_in = 0;
  for (const Item& item : split(source, batch)) {
    auto args = vortelle::syntax::lex(item.args);
    auto lexed = vortelle::syntax::lex(item.text);
    if (!args.ok()) return fail("cannot lex arguments: ", args.error().message);
    if (!lexed.ok()) return fail("cannot lex item: ", lexed.error().message);
    if (lexed.value().tokens.empty()) continue;  // text before the first separator
    tokens_in += lexed.value().tokens.size();
    buffers.emplace_back();
    if (vortelle::wire::encode_input(args.value().tokens, lexed.value().tokens, buffers.back()) !=
        vortelle::wire::WireError::None) {
      return fail("cannot encode ", "input");
    }
  }

  size_t bytes_out = 0;
  size_t errors = 0;
  auto start = std::chrono::steady_clock::now();
  for (const std::vector<uint8_t>& buffer : buffers) {
    uint8_t* out = nullptr;
    size_t out_len = 0;
    if (vortelle_v1_expand(buffer.data(), buffer.size(), &out, &out_len) != 0) {
      return fail("the core failed", "");
    }
    bytes_out += out_len;
    // A compile_error! expansion has `compile_error` in its text area.
    static const char kMarker[] = "compile_error";
    std::string text(reinterpret_cast<const char*>(out), out_len);
    if (text.find(kMarker) != std::string::npos) ++errors;
    vortelle_v1_free(out, out_len);
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("items=%zu tokens_in=%zu bytes_out=%zu errors=%zu expand_ms=%.3f\n", buffers.size(), tokens_in, bytes_out,
              errors, ms);
  return errors == 0 ? 0 : 3;
}
