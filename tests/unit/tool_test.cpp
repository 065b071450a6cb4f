// The command-line filter, run as a process: arguments, input files and
// standard input in; standard output, standard error and exit status out.
// The expander's own behaviour is tested elsewhere; these cases use inputs
// whose expansion is a fixed error message followed by the item as written,
// so they pin what the tool does with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef VORTELLE_EXPAND_PATH
#error "VORTELLE_EXPAND_PATH must name the vortelle-expand binary"
#endif

namespace {

// The answer for `fn NAME() {}`: the error, then the item as written.
std::string not_async(const std::string& name) {
  return ":: core :: compile_error ! { \"expected an async function\" } fn " + name + " ( ) { }\n";
}
const std::string kNotAsync = not_async("f");
// What follows a bad argument list: `async fn NAME() {}` expanded as with none.
std::string expanded(const std::string& name) {
  return " fn " + name +
         " ( ) -> :: core :: pin :: Pin < Box < dyn :: core :: future :: Future < Output = ( ) > + :: core :: marker :: "
         "Send >> { Box :: pin ( async move { } ) }\n";
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string temp_path(const std::string& name) { return testing::TempDir() + "vortelle_tool_test_" + name; }

void write_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string read_file(const std::string& path) {
  std::string out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool with `args` (each passed as one argument) and `input` on
// standard input, with PATH set to `path` when it is not empty.
Outcome run_tool(const std::vector<std::string>& args, const std::string& input = "", const std::string& path = "") {
  std::string in = temp_path("stdin"), out = temp_path("stdout"), err = temp_path("stderr");
  write_file(in, input);
  std::string cmd = path.empty() ? "" : "PATH=" + quote(path) + " ";
  cmd += quote(VORTELLE_EXPAND_PATH);
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " <" + quote(in) + " >" + quote(out) + " 2>" + quote(err);
  Outcome r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string err;
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  Outcome r = run_tool(c.args, c.input);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

TEST(ToolTest, SingleItem) {
  std::string item = temp_path("item.rs");
  write_file(item, "/// doc\nfn f() {}\n");
  const Case cases[] = {
      {"stdin", {}, "fn f() {}", 0, kNotAsync, ""},
      {"dash is stdin", {"-"}, "fn f() {}\n", 0, kNotAsync, ""},
      {"file",
       {item},
       "",
       0,
       ":: core :: compile_error ! { \"expected an async function\" } # [ doc = \" doc\" ] fn f ( ) { }\n",
       ""},
      {"args reach the expander",
       {"--args", "Sync, Sync"},
       "async fn f() {}",
       0,
       ":: core :: compile_error ! { \"received duplicate argument: `Sync`\" }" + expanded("f"),
       ""},
      {"args with equals",
       {"--args=Foo", "-"},
       "async fn f() {}",
       0,
       ":: core :: compile_error ! { \"failed to parse macro arguments: expected `Sync`\" }" + expanded("f"),
       ""},
  };
  for (const Case& c : cases) check(c);
}

// No tokens at all is still an item to the tool; what the expander says
// about it is its own business.
TEST(ToolTest, EmptyInputIsExpanded) {
  Outcome r = run_tool({}, "// nothing but a comment\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind(":: core :: compile_error ! { \"", 0), 0u) << r.out;
}

TEST(ToolTest, ArgumentsChangeTheExpansion) {
  Outcome bare = run_tool({}, "async fn f() {}");
  Outcome unsend = run_tool({"--args", "?Send"}, "async fn f() {}");
  ASSERT_EQ(bare.status, 0);
  ASSERT_EQ(unsend.status, 0);
  EXPECT_NE(bare.out.find(":: core :: marker :: Send"), std::string::npos) << bare.out;
  EXPECT_EQ(unsend.out.find("Send"), std::string::npos) << unsend.out;
  EXPECT_EQ(std::count(bare.out.begin(), bare.out.end(), '\n'), 1) << bare.out;
}

TEST(ToolTest, LexErrors) {
  std::string bad = temp_path("bad.rs");
  write_file(bad, "fn f() {\n  \"open\n}\n");
  const Case cases[] = {
      {"stdin", {}, "fn f() {\n  ) }", 1, "", "<stdin>:2:3: mismatched closing delimiter: `)`\n"},
      {"file", {bad}, "", 1, "", bad + ":2:3: unterminated double quote string\n"},
      {"args", {"--args", "Sync, '"}, "fn f() {}", 1, "", "<args>:1:7: unterminated character literal\n"},
  };
  for (const Case& c : cases) check(c);
}

TEST(ToolTest, UsageErrors) {
  const std::string hint = "Try `vortelle-expand --help`.\n";
  std::string missing = temp_path("does_not_exist.rs");
  const Case cases[] = {
      {"unknown flag", {"--bogus"}, "", 2, "", "vortelle-expand: unknown option --bogus\n" + hint},
      {"missing args value", {"--args"}, "", 2, "", "vortelle-expand: option --args needs an argument\n" + hint},
      {"missing batch file", {"--batch"}, "", 2, "", "vortelle-expand: option --batch needs an argument\n" + hint},
      {"two files", {"a.rs", "b.rs"}, "", 2, "", "vortelle-expand: more than one input file: a.rs and b.rs\n" + hint},
      {"unreadable file",
       {missing},
       "",
       2,
       "",
       "vortelle-expand: cannot open " + missing + ": No such file or directory\n"},
      {"unreadable batch",
       {"--batch", missing},
       "",
       2,
       "",
       "vortelle-expand: cannot open " + missing + ": No such file or directory\n"},
      {"args with batch",
       {"--args", "Sync", "--batch", "-"},
       "",
       2,
       "",
       "vortelle-expand: --args cannot be combined with --batch (use `//--- args:` lines)\n" + hint},
  };
  for (const Case& c : cases) check(c);
}

TEST(ToolTest, Help) {
  Outcome r = run_tool({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* needle : {"--args ARGS", "--batch FILE", "--pretty", "rustfmt", "--version", "//--- args: ARGS",
                             "Exit status:", "  0  ", "  1  ", "  2  ", "<stdin>", "<args>"}) {
    EXPECT_NE(r.out.find(needle), std::string::npos) << needle;
  }
}

TEST(ToolTest, Version) {
  for (const char* flag : {"--version", "-V"}) {
    SCOPED_TRACE(flag);
    Outcome r = run_tool({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "vortelle-expand 0.1.0\n");
    EXPECT_EQ(r.err, "");
  }
}

// A directory holding only an executable `rustfmt` with the given script.
std::string fake_rustfmt_dir(const std::string& name, const std::string& script) {
  std::string dir = temp_path(name);
  mkdir(dir.c_str(), 0755);
  std::string program = dir + "/rustfmt";
  write_file(program, "#!/bin/sh\n" + script);
  chmod(program.c_str(), 0755);
  return dir;
}

// What the tool does around rustfmt, with stand-ins for it: the command line
// it passes, and the plain text when rustfmt is missing or fails.
TEST(ToolTest, PrettyAroundRustfmt) {
  const std::string system_path = "/usr/bin:/bin";
  std::string echo = fake_rustfmt_dir("rustfmt_echo", "echo \"formatted with: $*\"\ncat\n");
  std::string failing =
      fake_rustfmt_dir("rustfmt_fails", "echo 'fn half_formatted('\necho 'error: cannot format' >&2\nexit 1\n");
  std::string killed = fake_rustfmt_dir("rustfmt_killed", "echo partial\nkill -9 $$\n");
  std::string silent = fake_rustfmt_dir("rustfmt_silent", "exit 0\n");
  std::string empty = temp_path("no_rustfmt");
  mkdir(empty.c_str(), 0755);
  struct PathCase {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::string out;
  };
  const PathCase cases[] = {
      {"formatter output replaces the line",
       echo + ":" + system_path,
       {"--pretty"},
       std::string("formatted with: --edition 2021 --emit stdout\n") + kNotAsync},
      {"with a file and args",
       echo + ":" + system_path,
       {"--args", "?Send", "--pretty", "-"},
       std::string("formatted with: --edition 2021 --emit stdout\n") + kNotAsync},
      {"without --pretty the formatter is not run", echo + ":" + system_path, {}, kNotAsync},
      {"formatter missing", empty, {"--pretty"}, kNotAsync},
      {"formatter fails", failing + ":" + system_path, {"--pretty"}, kNotAsync},
      {"formatter killed", killed + ":" + system_path, {"--pretty"}, kNotAsync},
      {"formatter prints nothing", silent + ":" + system_path, {"--pretty"}, kNotAsync},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run_tool(c.args, "fn f() {}", c.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(ToolTest, PrettyKeepsErrorsAndBatch) {
  const Case cases[] = {
      {"lex error", {"--pretty"}, "fn f() {\n  ) }", 1, "", "<stdin>:2:3: mismatched closing delimiter: `)`\n"},
      {"batch",
       {"--pretty", "--batch", "-"},
       "",
       2,
       "",
       "vortelle-expand: --pretty cannot be combined with --batch (its format is one line per item)\n"
       "Try `vortelle-expand --help`.\n"},
  };
  for (const Case& c : cases) check(c);
}

// With the real rustfmt, when it is installed.
TEST(ToolTest, PrettyWithRustfmt) {
  if (std::system("rustfmt --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "rustfmt is not on PATH";
  Outcome error = run_tool({"--pretty"}, "fn f() {}");
  EXPECT_EQ(error.status, 0);
  EXPECT_EQ(error.out, "::core::compile_error! { \"expected an async function\" }\nfn f() {}\n");
  EXPECT_EQ(error.err, "");

  Outcome r = run_tool({"--pretty"}, "async fn f(x: &u8) { f(x).await }");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* needle : {"fn f<'life0, 'vortelle>(\n", "    x: &'life0 u8,\n", "where\n    'life0: 'vortelle,\n",
                             "        let x = x;\n        let () = { f(x).await };\n"}) {
    EXPECT_NE(r.out.find(needle), std::string::npos) << needle << "\nin:\n" << r.out;
  }
}

TEST(ToolTest, Batch) {
  const Case cases[] = {
      {"separators with and without args",
       {"--batch", "-"},
       "//---\nfn f() {}\n//--- args: Sync, Sync\nasync fn g() {}\n//---\nfn h() {}\n",
       0,
       "//---\n" + not_async("f") + "//--- args: Sync, Sync\n" +
           ":: core :: compile_error ! { \"received duplicate argument: `Sync`\" }" + expanded("g") + "//---\n" +
           not_async("h"),
       ""},
      {"leading chunk without tokens is skipped",
       {"--batch", "-"},
       "// cases for f\n\n/* more */\n//--- args: Foo\nasync fn f() {}\n",
       0,
       "//--- args: Foo\n:: core :: compile_error ! { \"failed to parse macro arguments: expected `Sync`\" }" +
           expanded("f"),
       ""},
      {"leading chunk with tokens is an item",
       {"--batch", "-"},
       "fn a() {}\n//---\nfn b() {}\n",
       0,
       not_async("a") + "//---\n" + not_async("b"),
       ""},
      {"separator lines are exact", {"--batch", "-"}, "//--- x\nfn a() {}\n //---\n", 0, not_async("a"), ""},
      {"crlf separators", {"--batch", "-"}, "//---\r\nfn a() {}\r\n", 0, "//---\n" + not_async("a"), ""},
      {"empty file", {"--batch", "-"}, "", 0, "", ""},
      {"item lex error has its line in the file",
       {"--batch", "-"},
       "//---\nfn a() {}\n//---\nfn b() {\n  ]\n",
       1,
       "",
       "<stdin>:5:3: mismatched closing delimiter: `]`\n"},
      {"args lex error has its column in the file",
       {"--batch", "-"},
       "//---\nfn a() {}\n//--- args: Sync \"x\n",
       1,
       "",
       "<stdin>:3:18: unterminated double quote string\n"},
      {"error in the leading chunk", {"--batch", "-"}, "\n(\n//---\n", 1, "", "<stdin>:2:1: unclosed delimiter: `(`\n"},
  };
  for (const Case& c : cases) check(c);

  std::string file = temp_path("batch.rs");
  write_file(file, "//---\nfn a() {}\n//---\n'\n");
  check({"named file", {"--batch", file}, "", 1, "", file + ":4:1: unterminated character literal\n"});
}

}  // namespace
