// vortelle-expand: prints the expansion of the attribute on Rust source text.
//
// A filter for looking at what the macro does without a compiler in the
// loop: the source is lexed here, each item carrying the attribute is found
// (attributed.hpp) and handed with the attribute's arguments to the same
// expander the crate calls, and the source comes back with the expansions in
// place of those items. A source without the attribute is one item, whose
// arguments come from the command line, printed as one line of token text.
// Batch mode runs a whole file of such items in one process, which is what
// the golden tests use. `--pretty` hands each expansion to rustfmt, for
// people reading the output rather than tests comparing it (layout.hpp).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include "big_stack.hpp"
#endif

#include "attributed.hpp"
#include "driver.hpp"
#include "layout.hpp"
#include "lib.hpp"
#include "syntax/lexer.hpp"
#include "syntax/text.hpp"

#ifndef VORTELLE_VERSION
#define VORTELLE_VERSION "0.1.0"
#endif

namespace {

using vortelle::syntax::Lexed;
using vortelle::syntax::LexResult;
using vortelle::syntax::SourceRange;
using vortelle::syntax::TokenStream;
using vortelle::tool::AttributedItem;

const char kUsage[] =
    "usage: vortelle-expand [--args ARGS] [--pretty] [FILE | -]\n"
    "       vortelle-expand --batch FILE\n"
    "       vortelle-expand --help | --version\n"
    "\n"
    "Prints what the attribute does to Rust source. When the source holds items\n"
    "carrying it (#[vortelle], #[vortelle(ARGS)] or a path ending in `vortelle`,\n"
    "at any depth, outside comments, literals and macro invocations), prints\n"
    "the source with each such item replaced by its expansion, made with that\n"
    "attribute's own arguments, and every other byte as it was. An item runs\n"
    "from its first attribute or doc comment to its end: a function's body, a\n"
    "declaration's `;` (an `async fn` without a body, in a trait), the closing\n"
    "brace of a `trait` or `impl` block. An item carrying the attribute inside\n"
    "another is among the outer item's tokens; where the expansion still holds\n"
    "one, that one is expanded next, as the compiler does.\n"
    "\n"
    "Otherwise the source is one item written without the attribute, and what\n"
    "#[vortelle(ARGS)] turns it into is printed: the output tokens on one line,\n"
    "separated by single spaces (none after a joint punctuation character, so\n"
    "`::`, `->` and `'a` stay together), then a newline. An expansion in a file\n"
    "is that line without the newline.\n"
    "\n"
    "  FILE, -        the source; standard input when FILE is `-` or absent\n"
    "  --args ARGS    the tokens inside the attribute's parentheses, for\n"
    "                 example '?Send', 'Sync', 'impl' or \"'_, ?Send\";\n"
    "                 default: none (not with a source whose items carry\n"
    "                 the attribute)\n"
    "  --pretty       format each expansion with `rustfmt --edition 2021` when\n"
    "                 rustfmt is on PATH, doc comments as `///` again, indented\n"
    "                 as its item was; the one-line text if rustfmt is missing\n"
    "                 or fails (not with --batch)\n"
    "  --batch FILE   expand every item in FILE (`-` for standard input)\n"
    "  --             end of options: a FILE named `-x` can follow\n"
    "  -h, --help     print this text and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "Batch format: items are separated by lines that are exactly\n"
    "  //---               the next item has no attribute arguments\n"
    "  //--- args: ARGS    the next item's attribute arguments are ARGS\n"
    "Text before the first separator is an item without arguments if it has\n"
    "any tokens, and is skipped if it has none (only comments or blanks).\n"
    "For each item the output is its separator line, repeated as written,\n"
    "then one line with the item's expansion.\n"
    "\n"
    "Exit status:\n"
    "  0  the expansion was printed; an error in the item or the arguments is\n"
    "     printed as a `::core::compile_error!` invocation, followed by the\n"
    "     item as written (not an async fn) or expanded as with no arguments\n"
    "     (bad arguments), or by nothing (an item that does not parse)\n"
    "  1  text could not be lexed: `FILE:LINE:COL: message` on standard error,\n"
    "     where FILE is `<stdin>` for standard input and `<args>` for --args;\n"
    "     in batch mode the first such error in the file, and nothing printed\n"
    "  2  usage error: unknown option, missing argument, unreadable file,\n"
    "     --args with a source whose items carry the attribute\n"
    "\n"
    "Example: vortelle-expand --pretty src/parser.rs\n";

const char kSeparator[] = "//---";
const char kArgsSeparator[] = "//--- args:";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "vortelle-expand: %s\nTry `vortelle-expand --help`.\n", message.c_str());
  return 2;
}

bool read_all(std::FILE* f, std::string& out) {
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return !std::ferror(f);
}

// Reads FILE or, for `-`, standard input; on failure prints why and returns false.
bool read_input(const std::string& path, std::string& out) {
  if (path == "-") {
    if (read_all(stdin, out)) return true;
    std::fprintf(stderr, "vortelle-expand: cannot read standard input: %s\n", std::strerror(errno));
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "vortelle-expand: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = read_all(f, out);
  int err = errno;
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "vortelle-expand: cannot read %s: %s\n", path.c_str(), std::strerror(err));
  return ok;
}

void report_lex_error(const std::string& name, const vortelle::syntax::LexError& e, uint32_t line_offset = 0,
                      uint32_t column_offset = 0) {
  std::fprintf(stderr, "%s:%u:%u: %s\n", name.c_str(), static_cast<unsigned>(e.line + line_offset),
               static_cast<unsigned>(e.column + column_offset), e.message.c_str());
}

std::string expand_to_text(TokenStream args, TokenStream item) {
  return vortelle::syntax::to_text(vortelle::vortelle(args, item));
}

#ifndef _WIN32
// The text as rustfmt formats it, or false when rustfmt is missing (the shell
// exits 127), fails or is killed. Its output goes to a temporary file rather
// than straight to ours, so that a failure leaves nothing half printed.
// `max_width`, when not 0, is the line width rustfmt is told to keep to.
bool format_with_rustfmt(const std::string& text, std::string& out, unsigned max_width = 0) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vortelle-expand-XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  close(fd);
  std::string command = "rustfmt --edition 2021 --emit stdout";
  if (max_width != 0) command += " --config max_width=" + std::to_string(max_width);
  command += " >'" + std::string(name.data()) + "' 2>/dev/null";
  // rustfmt may exit before reading all of its input; that must not kill us.
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  bool ok = false;
  if (std::FILE* pipe = popen(command.c_str(), "w")) {
    bool written = std::fwrite(text.data(), 1, text.size(), pipe) == text.size();
    int status = pclose(pipe);
    ok = written && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::signal(SIGPIPE, previous);
  if (ok) {
    std::FILE* f = std::fopen(name.data(), "rb");
    ok = f != nullptr && read_all(f, out) && !out.empty();
    if (f != nullptr) std::fclose(f);
  }
  std::remove(name.data());
  return ok;
}
#else
// No POSIX shell to run it through: the plain text stands.
bool format_with_rustfmt(const std::string&, std::string&, unsigned = 0) { return false; }
#endif

int finish_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "vortelle-expand: cannot write output: %s\n", std::strerror(errno));
    return 2;
  }
  return 0;
}

// The leading blanks of the line that `at` is on.
std::string indent_at(const std::string& source, size_t at) {
  size_t start = at;
  while (start > 0 && source[start - 1] != '\n') --start;
  size_t end = start;
  while (end < at && (source[end] == ' ' || source[end] == '\t')) ++end;
  return source.substr(start, end - start);
}

// An expansion and where it goes.
struct Placed {
  size_t begin;  // byte offsets of the item it replaces
  size_t end;
  std::string text;    // the one-line text, then what is printed
  std::string indent;  // the leading blanks of the item's first line
  unsigned max_width;  // for rustfmt; 0 for its default
  bool formatted = false;
};

Placed place(const std::string& source, size_t begin, size_t end, const TokenStream& expansion) {
  Placed p{begin, end, vortelle::syntax::to_text(expansion), indent_at(source, begin), 0};
  // rustfmt's default width, less the indentation (a tab as its 4 columns),
  // so that the placed lines keep to it.
  unsigned width = 0;
  for (char c : p.indent) width += c == '\t' ? 4 : 1;
  p.max_width = width == 0 ? 0 : width < 60 ? 100 - width : 40;
  return p;
}

// rustfmt's output laid out where the item was, minus the final newline.
bool lay_out_placed(Placed& p, const std::string& formatted, const char* newline) {
  std::string laid;
  if (!vortelle::tool::lay_out(formatted, p.indent, newline, laid)) return false;
  size_t nl = std::strlen(newline);
  while (laid.size() >= nl && laid.compare(laid.size() - nl, nl, newline) == 0) laid.resize(laid.size() - nl);
  p.text = std::move(laid);
  p.formatted = true;
  return true;
}

const char kMarker[] = "// vortelle-expand: item";

// Formats the expansions, one rustfmt run for all those of a width (a run
// costs tens of milliseconds), each on its own when that fails: one that
// does not format then stays one line without taking the others with it.
void format_placed(std::vector<Placed>& placed, const char* newline) {
  std::vector<bool> grouped(placed.size(), false);
  for (size_t i = 0; i < placed.size(); ++i) {
    if (grouped[i]) continue;
    std::vector<size_t> group;
    std::string joined;
    for (size_t k = i; k < placed.size(); ++k) {
      if (grouped[k] || placed[k].max_width != placed[i].max_width) continue;
      grouped[k] = true;
      group.push_back(k);
      joined += std::string(kMarker) + " " + std::to_string(group.size()) + "\n" + placed[k].text + "\n";
    }
    std::string formatted;
    std::vector<std::string> pieces;
    if (group.size() > 1 && format_with_rustfmt(joined, formatted, placed[i].max_width) &&
        vortelle::tool::split_formatted(formatted, kMarker, group.size(), pieces)) {
      for (size_t g = 0; g < group.size(); ++g) lay_out_placed(placed[group[g]], pieces[g], newline);
    }
  }
  for (Placed& p : placed) {
    std::string formatted;
    if (!p.formatted && format_with_rustfmt(p.text + "\n", formatted, p.max_width)) {
      lay_out_placed(p, formatted, newline);
    }
  }
}

// The source with each item that carries the attribute replaced.
int run_file(const std::string& source, const Lexed& lexed, const std::vector<AttributedItem>& found, bool pretty) {
  const TokenStream& ts = lexed.tokens;
  vortelle::tool::SourceMap map(source);
  size_t first_break = source.find('\n');
  const char* newline =
      first_break != std::string::npos && first_break > 0 && source[first_break - 1] == '\r' ? "\r\n" : "\n";
  std::vector<Placed> placed;
  for (const AttributedItem& item : found) {
    vortelle::tool::ByteRange bytes = vortelle::tool::item_bytes(map, lexed, item);
    placed.push_back(place(source, bytes.begin, bytes.end, vortelle::tool::expand_item(ts.data(), item)));
  }
  if (pretty) format_placed(placed, newline);
  std::vector<vortelle::tool::Replacement> replacements;
  for (const Placed& p : placed) {
    vortelle::tool::Replacement r{{p.begin, p.end}, std::string()};
    if (p.formatted || std::strcmp(newline, "\n") == 0) {
      r.text = p.text;
    } else {
      // Only a multi-line literal breaks the line: as the file writes its breaks.
      for (char c : p.text) {
        if (c == '\n') {
          r.text += newline;
        } else {
          r.text += c;
        }
      }
    }
    replacements.push_back(std::move(r));
  }
  std::string out = vortelle::tool::replace_ranges(source, replacements);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return finish_output();
}

int run_single(const std::string& args_text, bool have_args, const std::string& path, bool pretty) {
  std::string source;
  if (!read_input(path, source)) return 2;
  std::string name = path == "-" ? "<stdin>" : path;
  LexResult args = vortelle::syntax::lex(args_text);
  LexResult item = vortelle::syntax::lex(source);
  if (item.ok()) {
    const TokenStream& ts = item.value().tokens;
    std::vector<AttributedItem> found = vortelle::tool::find_attributed(ts.data(), ts.size());
    if (!found.empty()) {
      if (have_args) {
        const SourceRange& at = item.value().spans[ts[found[0].attr_begin].span];
        return usage_error("--args cannot be combined with a source whose items carry the attribute (" + name + ":" +
                           std::to_string(at.start_line) + ":" + std::to_string(at.start_column) +
                           "): each item takes its own attribute's arguments");
      }
      return run_file(source, item.value(), found, pretty);
    }
  }
  if (!args.ok()) {
    report_lex_error("<args>", args.error());
    return 1;
  }
  if (!item.ok()) {
    report_lex_error(name, item.error());
    return 1;
  }
  std::string out = expand_to_text(std::move(args.value().tokens), std::move(item.value().tokens));
  out += '\n';
  std::string formatted;
  if (pretty && format_with_rustfmt(out, formatted)) {
    out = formatted;
    vortelle::tool::lay_out(formatted, "", "\n", out);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return finish_output();
}

struct Chunk {
  std::string separator;  // the separator line as written; empty for the leading chunk
  std::string args;
  uint32_t separator_line = 0;  // 1-based; 0 for the leading chunk
  uint32_t first_line = 1;      // line of the chunk's first text line
  std::string text;
};

// Splits on separator lines before lexing: they are comments to the lexer.
std::vector<Chunk> split_batch(const std::string& source) {
  std::vector<Chunk> chunks(1);
  uint32_t line_no = 0;
  size_t pos = 0;
  while (pos < source.size()) {
    size_t eol = source.find('\n', pos);
    size_t next = eol == std::string::npos ? source.size() : eol + 1;
    size_t len = (eol == std::string::npos ? source.size() : eol) - pos;
    std::string line = source.substr(pos, len);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++line_no;
    bool bare = line == kSeparator;
    bool with_args = line.compare(0, sizeof kArgsSeparator - 1, kArgsSeparator) == 0;
    if (bare || with_args) {
      Chunk c;
      c.separator = line;
      c.separator_line = line_no;
      c.first_line = line_no + 1;
      if (with_args) c.args = line.substr(sizeof kArgsSeparator - 1);
      chunks.push_back(std::move(c));
    } else {
      chunks.back().text.append(source, pos, next - pos);
    }
    pos = next;
  }
  return chunks;
}

int run_batch(const std::string& path) {
  std::string source;
  if (!read_input(path, source)) return 2;
  std::string name = path == "-" ? "<stdin>" : path;
  std::vector<Chunk> chunks = split_batch(source);

  // Everything is lexed before anything is expanded, so a bad file prints
  // only its error.
  struct Case {
    const Chunk* chunk;
    TokenStream args;
    TokenStream item;
  };
  std::vector<Case> cases;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& c = chunks[i];
    LexResult args = vortelle::syntax::lex(c.args);
    if (!args.ok()) {
      // ARGS starts after `//--- args:` on the separator line.
      report_lex_error(name, args.error(), c.separator_line - 1, static_cast<uint32_t>(sizeof kArgsSeparator - 1));
      return 1;
    }
    LexResult item = vortelle::syntax::lex(c.text);
    if (!item.ok()) {
      report_lex_error(name, item.error(), c.first_line - 1);
      return 1;
    }
    if (i == 0 && item.value().tokens.empty()) continue;
    cases.push_back(Case{&c, std::move(args.value().tokens), std::move(item.value().tokens)});
  }

  std::string out;
  for (Case& c : cases) {
    if (!c.chunk->separator.empty()) {
      out += c.chunk->separator;
      out += '\n';
    }
    out += expand_to_text(std::move(c.args), std::move(c.item));
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
  return finish_output();
}

int run(int argc, char** argv) {
  std::string args_text;
  bool have_args = false;
  std::string batch;
  bool have_batch = false;
  std::string file;
  bool have_file = false;
  bool pretty = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!options_done && (a == "--help" || a == "-h")) {
      std::fputs(kUsage, stdout);
      return finish_output();
    }
    if (!options_done && (a == "--version" || a == "-V")) {
      std::fputs("vortelle-expand " VORTELLE_VERSION "\n", stdout);
      return finish_output();
    }
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a == "--pretty") {
      pretty = true;
    } else if (!options_done && (a == "--args" || a == "--batch")) {
      if (i + 1 >= argc) return usage_error("option " + a + " needs an argument");
      (a == "--args" ? args_text : batch) = argv[++i];
      (a == "--args" ? have_args : have_batch) = true;
    } else if (!options_done && a.compare(0, 7, "--args=") == 0) {
      args_text = a.substr(7);
      have_args = true;
    } else if (!options_done && a.compare(0, 8, "--batch=") == 0) {
      batch = a.substr(8);
      have_batch = true;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option " + a);
    } else if (have_file) {
      return usage_error("more than one input file: " + file + " and " + a);
    } else {
      file = a;
      have_file = true;
    }
  }
  if (have_batch) {
    if (have_args) return usage_error("--args cannot be combined with --batch (use `//--- args:` lines)");
    if (have_file) return usage_error("--batch takes its file as the option's argument; extra input " + file);
    if (pretty) return usage_error("--pretty cannot be combined with --batch (its format is one line per item)");
    return run_batch(batch);
  }
  return run_single(args_text, have_args, have_file ? file : "-", pretty);
}

int run_catching(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("vortelle-expand: out of memory\n", stderr);
    return 2;
  }
}

#ifndef _WIN32
struct Invocation {
  int argc;
  char** argv;
  int status;
};
#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // Deep items need a big stack (big_stack.hpp).
  Invocation call{argc, argv, 2};
  if (vortelle::on_big_stack([&call] { call.status = run_catching(call.argc, call.argv); })) return call.status;
    // No big thread (address space limited): the main thread still handles
    // everything but the deepest items.
#endif
  return run_catching(argc, argv);
}
