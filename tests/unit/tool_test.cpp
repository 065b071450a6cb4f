// The command-line filter, run as a process: arguments, input files and
// standard input in; standard output, standard error and exit status out.
// The expander's own behaviour is tested elsewhere; these cases use inputs
// whose expansion is a fixed error message followed by the item as written,
// so they pin what the tool does with it.
#include <ftw.h>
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
// The answer for a function called f, final newline included, which is what the tool prints for a
// lone item.
const std::string kNotAsync = not_async("f");
// What follows a bad argument list: `async fn NAME() {}` expanded as with none.
std::string expanded(const std::string& name) {
  // Starts with a space because callers append it directly to the closing brace of an error
  // message. It ends with the newline of a printed item, so a caller that goes on with file text
  // has to cut that last character off.
  return " fn " + name +
         " ( ) -> :: core :: pin :: Pin < Box < dyn :: core :: future :: Future < Output = ( ) > + :: core :: marker :: "
         "Send >> { Box :: pin ( async move { } ) }\n";
}

// Makes one shell word of s. Inside single quotes the shell takes every character literally,
// spaces, dollar signs and line breaks included, so only the single quote itself needs treatment.
// An empty string becomes '' and still counts as an argument.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quoted part, adds an escaped quote and opens a new part: a'b becomes 'a'\''b',
      // which the shell joins back into one word.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Each test's files live in a directory of its own, made by mkdtemp and
// removed after the test: ctest -j runs these tests as parallel processes,
// which must never share a file.
std::string test_dir;

// Usable only between SetUp and TearDown. Outside them test_dir is empty and the result would be a
// path in the root directory.
std::string temp_path(const std::string& name) { return test_dir + "/" + name; }

// Callback for nftw in TearDown. std::remove deletes files as well as empty directories, so one
// call serves both. A nonzero result stops the walk and becomes the result of nftw, where the
// expectation reports it.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// Gives each test a fresh directory. Its path is kept in the global test_dir rather than in a
// member, so that free functions such as run_tool and fake_rustfmt_dir can build paths without the
// fixture being passed to them.
class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    // No slash is added before the name, so this relies on TempDir ending in a separator. The six
    // X at the end are the part mkdtemp fills in, and they have to stay last.
    std::string pattern = testing::TempDir() + "vortelle_tool_test_XXXXXX";
    // mkdtemp writes the chosen name into the buffer it is given, hence data() on a string that
    // can be modified. On failure the assertion leaves SetUp before test_dir is set.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
    test_dir = pattern;
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp. Then there is no directory to remove, and an empty
    // path must not reach nftw.
    if (test_dir.empty()) return;
    // Depth first, without following links: files, then their directories.
    EXPECT_EQ(nftw(test_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS), 0) << test_dir;
    // Tests may also run one after another in one process; clearing the path keeps a later failed
    // SetUp from removing a directory that is already gone.
    test_dir.clear();
  }
};

// Writes the bytes exactly as given: binary mode and an explicit length keep CRLF pairs and NUL
// bytes intact. An existing file is overwritten.
void write_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT_NE needs a function that returns void, and it returns from this helper only. The
  // calling test is marked as failed but carries on.
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Returns the whole file as bytes. A file that cannot be opened gives the text "<missing>" instead
// of an empty string, so it cannot pass for a run that printed nothing.
std::string read_file(const std::string& path) {
  std::string out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  // The file is read in pieces of up to 4096 bytes, and each piece is appended with the count
  // fread returned, so NUL bytes do not cut the result short.
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// What one run left behind. A status of -1 means that there was no normal exit, which matches none
// of the statuses the tests expect.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool with `args` (each passed as one argument) and `input` on
// standard input, with PATH set to `path` when it is not empty.
Outcome run_tool(const std::vector<std::string>& args, const std::string& input = "", const std::string& path = "") {
  // Each run in a test uses the same three file names and overwrites them. That works because the
  // runs follow one another and the contents are copied into the Outcome before returning.
  std::string in = temp_path("stdin"), out = temp_path("stdout"), err = temp_path("stderr");
  write_file(in, input);
  // An assignment in front of a command holds for that command only, so the tool and the programs
  // it starts see this PATH while the test process keeps its own.
  std::string cmd = path.empty() ? "" : "PATH=" + quote(path) + " ";
  cmd += quote(VORTELLE_EXPAND_PATH);
  // Each argument is quoted separately, so one that holds spaces, quotes or nothing at all, such
  // as "Sync, '" or "", arrives as exactly one argument.
  for (const std::string& a : args) cmd += " " + quote(a);
  // Standard output and standard error go to separate files, so that a test can require one to be
  // empty while it checks the other.
  cmd += " <" + quote(in) + " >" + quote(out) + " 2>" + quote(err);
  Outcome r;
  int raw = std::system(cmd.c_str());
  // std::system returns a wait status with the exit code packed inside, so it has to be unpacked
  // before it can be compared with 0, 1 or 2. If the shell could not be started or was ended by a
  // signal, WIFEXITED is false and the status becomes -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

// One run of the tool with all three of its results. Both out and err are compared as whole
// strings, so an empty one states that nothing may be printed there.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string err;
};

// Runs one row with the PATH the test process has. Expectations rather than assertions are used,
// so a wrong status still shows the two outputs, and later rows still run.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  Outcome r = run_tool(c.args, c.input);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

TEST_F(ToolTest, SingleItem) {
  std::string item = temp_path("item.rs");
  // The doc comment makes this file's answer differ from kNotAsync. The row that names the file
  // leaves standard input empty, so its expected text, with the doc attribute between the error
  // and the function, can only come from the file.
  write_file(item, "/// doc\nfn f() {}\n");
  // In the last two rows the arguments are rejected, yet the async function is still expanded
  // behind the error and the status stays 0: such an error is part of the printed code, not a
  // failure of the tool.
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
TEST_F(ToolTest, EmptyInputIsExpanded) {
  // A comment yields no tokens, so the expander is given an empty item.
  Outcome r = run_tool({}, "// nothing but a comment\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // rfind with position 0 can match only at the very start, which makes this a test for a prefix.
  // The message after the opening quote is left open on purpose.
  EXPECT_EQ(r.out.rfind(":: core :: compile_error ! { \"", 0), 0u) << r.out;
}

TEST_F(ToolTest, ArgumentsChangeTheExpansion) {
  Outcome bare = run_tool({}, "async fn f() {}");
  Outcome unsend = run_tool({"--args", "?Send"}, "async fn f() {}");
  // Both runs must have succeeded before their texts are worth comparing. A failed run prints
  // nothing to standard output and would pass the check that "Send" is absent.
  ASSERT_EQ(bare.status, 0);
  ASSERT_EQ(unsend.status, 0);
  EXPECT_NE(bare.out.find(":: core :: marker :: Send"), std::string::npos) << bare.out;
  EXPECT_EQ(unsend.out.find("Send"), std::string::npos) << unsend.out;
  // The expansion is one line, and its only line break is the final one.
  EXPECT_EQ(std::count(bare.out.begin(), bare.out.end(), '\n'), 1) << bare.out;
}

// Input that does not lex gives status 1, nothing on standard output and a message with a label,
// line and column. Both numbers count from 1: in "Sync, '" the quote is the seventh character,
// hence <args>:1:7. The label is <stdin>, <args> or the path as it was given.
TEST_F(ToolTest, LexErrors) {
  std::string bad = temp_path("bad.rs");
  // The quote that is never closed stands behind two spaces on the second line. The message has to
  // point there, at 2:3, and not at the end of the file where the literal was found to be open.
  write_file(bad, "fn f() {\n  \"open\n}\n");
  const Case cases[] = {
      {"stdin", {}, "fn f() {\n  ) }", 1, "", "<stdin>:2:3: mismatched closing delimiter: `)`\n"},
      {"file", {bad}, "", 1, "", bad + ":2:3: unterminated double quote string\n"},
      {"args", {"--args", "Sync, '"}, "fn f() {}", 1, "", "<args>:1:7: unterminated character literal\n"},
  };
  for (const Case& c : cases) check(c);
}

// Bad command lines and files that cannot be opened give status 2, which keeps them apart from the
// status 1 of a lex error.
TEST_F(ToolTest, UsageErrors) {
  // Ends the message when the command line itself is wrong. The rows for files that cannot be
  // opened go without it, since the help would not tell the user more.
  const std::string hint = "Try `vortelle-expand --help`.\n";
  // Only a name: nothing creates this file, and the directory is new, so opening it has to fail.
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

// Looks for fragments instead of the whole text, so the help can be reworded as long as the
// options, the exit statuses and the two input labels stay in it.
TEST_F(ToolTest, Help) {
  Outcome r = run_tool({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* needle : {"--args ARGS", "--batch FILE", "--pretty", "rustfmt", "--version", "//--- args: ARGS",
                             "Exit status:", "  0  ", "  1  ", "  2  ", "<stdin>", "<args>"}) {
    EXPECT_NE(r.out.find(needle), std::string::npos) << needle;
  }
}

// Both spellings must print the same line. The number is written out here, so a change of the
// tool's version has to be made in this test too.
TEST_F(ToolTest, Version) {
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
  // The name must be unique within a test, because a second script under the same name would
  // replace the first.
  std::string dir = temp_path(name);
  mkdir(dir.c_str(), 0755);
  std::string program = dir + "/rustfmt";
  // The first line names the interpreter, which lets the system run the file directly as a
  // program.
  write_file(program, "#!/bin/sh\n" + script);
  // A file made by fopen has no execute permission, and without it the script could not be run as
  // rustfmt.
  chmod(program.c_str(), 0755);
  return dir;
}

// What the tool does around rustfmt, with stand-ins for it: the command line
// it passes, and the plain text when rustfmt is missing or fails.
TEST_F(ToolTest, PrettyAroundRustfmt) {
  const std::string system_path = "/usr/bin:/bin";
  // Prints its own command line first and then copies its input, so the expected output shows both
  // what the tool passed and what it sent to be formatted.
  std::string echo = fake_rustfmt_dir("rustfmt_echo", "echo \"formatted with: $*\"\ncat\n");
  // Writes half a result and an error message before it fails. The row passes only if the tool
  // drops both and prints the plain line, with its own standard error still empty.
  std::string failing =
      fake_rustfmt_dir("rustfmt_fails", "echo 'fn half_formatted('\necho 'error: cannot format' >&2\nexit 1\n");
  // Here $$ is the process id of the script itself, so it prints something and is then ended by a
  // signal instead of an exit status.
  std::string killed = fake_rustfmt_dir("rustfmt_killed", "echo partial\nkill -9 $$\n");
  // Succeeds without a word. Status 0 alone is therefore not enough for the tool to take over the
  // formatter's output: an empty result falls back to the plain line as well.
  std::string silent = fake_rustfmt_dir("rustfmt_silent", "exit 0\n");
  // An empty directory becomes the entire PATH of that row, so that no rustfmt can be found even
  // on a machine that has one.
  std::string empty = temp_path("no_rustfmt");
  mkdir(empty.c_str(), 0755);
  // Differs from Case in carrying a PATH for the run. Input, status and standard error are the
  // same for the rows and stand in the loop.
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
    // Expected even where the formatter is missing, fails or is killed: formatting is optional,
    // and its failure changes neither the exit status nor standard error.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// --pretty must not hide a lex error, whose message and status are the same as without it.
// Together with --batch it is refused as a usage error.
TEST_F(ToolTest, PrettyKeepsErrorsAndBatch) {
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
TEST_F(ToolTest, PrettyWithRustfmt) {
  // Looks rustfmt up on the PATH of the test process, the same one the runs below inherit.
  // GTEST_SKIP leaves the test at this point.
  if (std::system("rustfmt --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "rustfmt is not on PATH";
  Outcome error = run_tool({"--pretty"}, "fn f() {}");
  EXPECT_EQ(error.status, 0);
  EXPECT_EQ(error.out, "::core::compile_error! { \"expected an async function\" }\nfn f() {}\n");
  EXPECT_EQ(error.err, "");

  Outcome r = run_tool({"--pretty"}, "async fn f(x: &u8) { f(x).await }");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The fragments contain line breaks and indentation, which the one-line expansion does not have,
  // so they also show that rustfmt really ran.
  for (const char* needle : {"fn f<'life0, 'vortelle>(\n", "    x: &'life0 u8,\n", "where\n    'life0: 'vortelle,\n",
                             "    Box::pin(async move { f(x).await })\n"}) {
    EXPECT_NE(r.out.find(needle), std::string::npos) << needle << "\nin:\n" << r.out;
  }
}

TEST_F(ToolTest, Batch) {
  // Each separator line is printed again in front of its item's answer, so a reader can match the
  // two. Only //--- alone or followed by args: separates; "//--- x" and an indented " //---" are
  // comments. A lex error anywhere leaves standard output empty, even when earlier items were
  // fine. Its column counts from the start of the file's line: in //--- args: Sync "x the prefix
  // takes 12 characters, Sync and a space 5 more, so the quote is at 18.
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

  // The rows above read standard input. This one names a file, so the message has to carry its
  // path, and the lone quote on the fourth line gives 4:1.
  std::string file = temp_path("batch.rs");
  write_file(file, "//---\nfn a() {}\n//---\n'\n");
  check({"named file", {"--batch", file}, "", 1, "", file + ":4:1: unterminated character literal\n"});
}

// Sources that hold items carrying the attribute. An expansion in a file is
// what the tool prints for that item cut out by hand (written without the
// attribute, its arguments in --args), without the final newline: these
// cases pin where the tool finds items and what it hands the expander, not
// what the expander makes of them.
std::string cut_out(const std::string& args, const std::string& item) {
  // The item must not carry the attribute itself, because the tool refuses --args for such a
  // source. Without arguments an empty --args is passed, which is accepted for a single item.
  Outcome r = run_tool({"--args", args}, item);
  EXPECT_EQ(r.status, 0) << item;
  EXPECT_EQ(r.err, "") << item;
  // The test for an empty output comes first because back() needs at least one character. A failed
  // run has already been reported by the expectations above.
  if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}
// The same answer for use in the middle of a file, where the line break after the item belongs to
// the file and would otherwise appear twice.
std::string not_async_in_place(const std::string& name) {
  std::string s = not_async(name);
  s.pop_back();
  return s;
}

TEST_F(ToolTest, FileWithAttributes) {
  const std::string impl_file =
      "use std::fmt;\n"
      "\n"
      "struct P;\n"
      "\n"
      "impl P {\n"
      "    fn new() -> Self { P }\n"
      "\n"
      "    /// Parses.\n"
      "    #[inline]\n"
      "    #[vortelle]\n"
      "    async fn parse(&self, s: &str) -> usize { s.len() }\n"
      "\n"
      "    fn other() {}\n"
      "}\n";
  // Written as in the file with only the attribute's line taken out: the doc comment and #[inline]
  // stay in front of the function and belong to the item.
  const std::string method = cut_out("", "/// Parses.\n#[inline]\nasync fn parse(&self, s: &str) -> usize { s.len() }");
  const std::string unsend = cut_out("?Send", "async fn a() {}");
  const std::string sync = cut_out("Sync", "async fn b(x: &u8) {}");
  // The rows below compare the tool with its own output, so arguments ignored in both places would
  // go unnoticed. These checks make sure that ?Send and Sync did change the expansions the rows
  // are built from.
  EXPECT_NE(unsend.find("fn a"), std::string::npos) << unsend;
  EXPECT_EQ(unsend.find("Send"), std::string::npos) << unsend;
  EXPECT_NE(sync.find(":: core :: marker :: Sync"), std::string::npos) << sync;
  std::string file = temp_path("parser.rs");
  write_file(file, impl_file);
  // The rows expect all text around an item unchanged. In the first one the kept part ends before
  // the doc comment's indentation, so four spaces are added back by hand: the item starts at its
  // first attribute or doc comment, and the spaces before it stay in the file.
  const Case cases[] = {
      {"a method in an impl among ordinary items, its other attributes kept",
       {file},
       "",
       0,
       impl_file.substr(0, impl_file.find("    /// Parses.")) + "    " + method + "\n\n    fn other() {}\n}\n",
       ""},
      {"each attribute with its own arguments",
       {},
       "#[vortelle(?Send)]\nasync fn a() {}\n\nfn between() {}\n#[vortelle(Sync)]\nasync fn b(x: &u8) {}\n",
       0,
       unsend + "\n\nfn between() {}\n" + sync + "\n",
       ""},
      {"nested modules",
       {},
       "mod a {\n    mod b {\n        #[vortelle]\n        fn f() {}\n    }\n    #[vortelle]\n    fn g() {}\n}\n",
       0,
       "mod a {\n    mod b {\n        " + not_async_in_place("f") + "\n    }\n    " + not_async_in_place("g") + "\n}\n",
       ""},
      {"in a trait, a function body and a nested block",
       {},
       "trait T {\n    #[vortelle] fn f() {}\n}\nfn main() {\n    let x = {\n        #[vortelle] fn g() {}\n    };\n}\n",
       0,
       "trait T {\n    " + not_async_in_place("f") + "\n}\nfn main() {\n    let x = {\n        " +
           not_async_in_place("g") + "\n    };\n}\n",
       ""},
      {"after a keyword `!` names no macro",
       {},
       "fn main() {\n    if !{ #[vortelle] fn f() {} true } {}\n}\n",
       0,
       "fn main() {\n    if !{ " + not_async_in_place("f") + " true } {}\n}\n",
       ""},
      {"the whole item is replaced, what follows it on its line stays",
       {},
       "#[vortelle] fn f() {} fn g() {} // done\n",
       0,
       not_async_in_place("f") + " fn g() {} // done\n",
       ""},
      {"no final newline", {}, "#[vortelle]\nfn f() {}", 0, not_async_in_place("f"), ""},
  };
  for (const Case& c : cases) check(c);
}

// Covers the part of the help about source files, again by fragments only.
TEST_F(ToolTest, HelpOnFiles) {
  Outcome r = run_tool({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* needle :
       {"#[vortelle(ARGS)]", "a path ending in `vortelle`", "outside comments, literals and macro",
        "every other byte as it was", "an `async fn` without a body", "`trait` or `impl` block",
        "expanded next, as the compiler does", "doc comments as `///` again",
        "--args with a source whose items carry the attribute", "Example: vortelle-expand --pretty src/parser.rs"}) {
    EXPECT_NE(r.out.find(needle), std::string::npos) << needle;
  }
}

TEST_F(ToolTest, FileAttributePaths) {
  struct PathCase {
    const char* attribute;
    bool ours;
  };
  // What counts is the last segment of the path, in raw form too, followed by nothing or by
  // delimited arguments. So ::vortelle::vortelle is ours and vortelle::other is not. The form with
  // an equals sign, the inner attribute and the name inside cfg_attr are not ours either.
  const PathCase cases[] = {
      {"#[vortelle]", true},
      {"#[vortelle(Sync)]", true},
      {"#[vortelle::vortelle(?Send)]", true},
      {"#[::vortelle::vortelle]", true},
      {"#[crate::my::vortelle]", true},
      {"#[r#vortelle]", true},
      {"#[vortelle{Sync}]", true},
      {"#[vortelle_macro]", false},
      {"#[vortelle::other]", false},
      {"#[not_vortelle]", false},
      {"#[vortelle = \"x\"]", false},
      {"#[cfg_attr(all(), vortelle)]", false},
      {"#![vortelle]", false},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.attribute);
    // The line break after the attribute goes away with it when the attribute is ours, since the
    // item's extent starts at the attribute. Otherwise the attribute stays in the text and is
    // expanded as part of the item.
    std::string source = std::string(c.attribute) + "\nfn f() {}\n";
    Outcome r = run_tool({}, source);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Not ours: the whole text is one item, as it has always been.
    EXPECT_EQ(r.out, c.ours ? not_async_in_place("f") + "\n" : cut_out("", source) + "\n");
  }
}

// Where the attribute is only text, or tokens that some macro places later.
TEST_F(ToolTest, FileAttributeNotExpanded) {
  // Each attribute in here is within a comment, a literal or the tokens of a macro, whichever
  // brackets the macro uses. All of it has to come out byte for byte.
  const std::string ignored =
      "//! #[vortelle] in inner docs\n"
      "/// #[vortelle] in outer docs\n"
      "/* #[vortelle]\n   fn c() {} */\n"
      "// #[vortelle]\n"
      "const S: &str = \"#[vortelle] fn s() {}\";\n"
      "const R: &str = r#\"#[vortelle] fn r() {}\"#;\n"
      "macro_rules! m {\n    () => { #[vortelle] fn m() {} };\n}\n"
      "macro_rules! n ( () => { #[vortelle] fn n() {} } );\n"
      "quote::quote! { #[vortelle] fn q() {} }\n"
      "fn body() { inner![#[vortelle] fn i() {}]; }\n";
  // The item added at the end carries a real attribute, which makes the tool treat the input as a
  // source file. Without one the whole text would be expanded as a single item.
  Outcome r = run_tool({}, ignored + "#[vortelle]\nfn f() {}\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ignored + not_async_in_place("f") + "\n");
  EXPECT_EQ(r.err, "");

  // With none of ours left the text is one item again, --args and all.
  Outcome none = run_tool({"--args", "Sync, Sync"}, "/// use #[vortelle]\nasync fn f() {}\n");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out,
            ":: core :: compile_error ! { \"received duplicate argument: `Sync`\" } # [ doc = \" use #[vortelle]\" ]" +
                expanded("f"));
  EXPECT_EQ(none.err, "");
}

// Where an item ends decides what is handed to the expander and what stays.
TEST_F(ToolTest, FileItemExtent) {
  // Ends with a space so that an item's tokens can follow directly. Where expanded comes next,
  // which starts with a space of its own, the row cuts this one off.
  const std::string error = ":: core :: compile_error ! { \"expected an async function\" } ";
  // Angle brackets have to be followed to find the body. In Foo<fn() -> u8, { 1 }> the depth is 1
  // after the first bracket; if the arrow's > counted, it would drop to 0 and { 1 } would be taken
  // for the body. In the last two rows the answer to the first attribute still carries the second,
  // so it is expanded again; after Sync, Sync the function is no longer async, hence the second
  // error.
  const Case cases[] = {
      {"arrows and generic blocks before the body",
       {},
       "#[vortelle]\nfn f<T: Fn() -> u8>() -> Foo<{ 1 }> where T: Copy { }\nfn next() {}\n",
       0,
       error + "fn f < T : Fn ( ) -> u8 > ( ) -> Foo < { 1 } > where T : Copy { }\nfn next() {}\n",
       ""},
      {"the `>` of an arrow closes no angle bracket",
       {},
       "#[vortelle]\nfn f() -> Foo<fn() -> u8, { 1 }> {}\n",
       0,
       error + "fn f ( ) -> Foo < fn ( ) -> u8 , { 1 } > { }\n",
       ""},
      {"a declaration ends at its semicolon",
       {},
       "trait T {\n    #[vortelle]\n    fn f(&self) -> u8;\n    fn g();\n}\n",
       0,
       "trait T {\n    " + cut_out("", "fn f(&self) -> u8;") + "\n    fn g();\n}\n",
       ""},
      {"an initializer's block is not the end",
       {},
       "#[vortelle]\nconst X: u8 = { 1 };\nconst Y: u8 = 2;\n",
       0,
       cut_out("", "const X: u8 = { 1 };") + "\nconst Y: u8 = 2;\n",
       ""},
      {"without an end the item runs to the end of its group",
       {},
       "mod m { #[vortelle] fn f() -> u8 }\n",
       0,
       "mod m { " + cut_out("", "fn f() -> u8") + " }\n",
       ""},
      {"the first attribute of ours is the one expanded",
       {},
       "#[vortelle(Sync, Sync)] #[vortelle] async fn f() {}\n",
       0,
       ":: core :: compile_error ! { \"received duplicate argument: `Sync`\" } " + error.substr(0, error.size() - 1) +
           expanded("f"),
       ""},
      {"a second attribute of ours stays on the item, and is expanded next",
       {},
       "#[vortelle] #[vortelle(Sync)]\nfn f() {}\n",
       0,
       error + error + "fn f ( ) { }\n",
       ""},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(ToolTest, FileNestedItemsAreExpanded) {
  // The outer function is async and the inner one is not, so the two expansions cannot be confused
  // in the output.
  Outcome r = run_tool({}, "#[vortelle]\nasync fn outer() {\n    #[vortelle]\n    fn inner() {}\n}\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The inner answer must stand inside the outer function's async block, which shows that
  // expanding went on within the outer expansion.
  EXPECT_NE(r.out.find("async move { " + not_async_in_place("inner") + " }"), std::string::npos) << r.out;
  // The printer puts spaces around brackets, so an attribute left in the answer would read
  // "vortelle ]".
  EXPECT_EQ(r.out.find("vortelle ]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("fn outer ( )", 0), 0u) << r.out;
}

// A piece of a source file: text the tool must print as it is, or an item
// carrying the attribute (written with it, `#[vortelle]` or
// `#[vortelle(ARGS)]`, holding no other attribute of ours) that it must find
// whole and replace.
struct Piece {
  // True when the text is to be replaced by its expansion, false when it must be printed
  // unchanged.
  bool item;
  std::string text;
};
// With found below, lets a table read as a sequence of what stays and what is replaced.
Piece kept(std::string text) { return Piece{false, std::move(text)}; }
Piece found(std::string text) { return Piece{true, std::move(text)}; }

// What an item found in a file becomes: the item cut out by hand, without
// the attribute, with the attribute's arguments in --args.
std::string replaced(const std::string& item) {
  size_t at = item.find("#[vortelle");
  EXPECT_NE(at, std::string::npos) << item;
  // An expectation does not leave the function, and taking a substring from npos would throw, so
  // the mistake in the table ends here with an empty answer.
  if (at == std::string::npos) return "";
  // Takes the first closing bracket as the end of the attribute, so its arguments must not contain
  // one themselves.
  size_t end = item.find(']', at) + 1;
  std::string attr = item.substr(at, end - at);
  size_t open = attr.find('(');
  // The 3 stands for the opening parenthesis, the closing one and the bracket. For
  // #[vortelle(Sync)] the size is 17 and the parenthesis is at 10, so 17 - 10 - 3 = 4 characters
  // are taken: Sync.
  std::string args = open == std::string::npos ? "" : attr.substr(open + 1, attr.size() - open - 3);
  // Only the attribute is removed. Text before it, such as docs and other attributes, and the line
  // break after it stay in the item.
  return cut_out(args, item.substr(0, at) + item.substr(end));
}

// A source file cut into pieces. Joined in order, their texts are the input.
struct FileCase {
  const char* name;
  std::vector<Piece> pieces;
};

// Builds the input and the expected output side by side from the same pieces. If the tool ended an
// item too early or too late, the neighbouring text would be lost or printed twice and the
// comparison would fail. Each item piece costs a run of its own through replaced.
void check_file(const FileCase& c) {
  SCOPED_TRACE(c.name);
  std::string input, want;
  for (const Piece& p : c.pieces) {
    input += p.text;
    want += p.item ? replaced(p.text) : p.text;
  }
  Outcome r = run_tool({}, input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "");
}

// Declarations without a body and whole trait and impl blocks are items
// like functions: found from their first attribute or doc comment to their
// `;` or closing brace, whatever their headers and blocks hold; everything
// around them is printed byte for byte.
TEST_F(ToolTest, FileDeclarationsAndBlocks) {
  // The item pieces contain marks that look like an end but are not. In the row with generics the
  // semicolon of [u8; N] is inside brackets, and the item runs on to the one after the where
  // clause. In the trait headers { 3 } is the default of a parameter, and in ty! { X } the braces
  // belong to the macro, so the block is the next pair. Braces in comments and literals do not
  // count at all.
  const FileCase cases[] = {
      {"a declaration in a plain trait ends at its `;`",
       {kept("pub trait Walk {\n    fn plain(&self);\n    "),
        found("/// Walks.\n    #[inline]\n    #[vortelle(impl)]\n    async fn walk(&self, n: u32) -> u32;"),
        kept("\n    fn other(&self) -> u8 { 1 }\n}\n")}},
      {"a declaration with generics, a where clause and arrows",
       {kept("trait Get {\n    "),
        found("#[vortelle('_, Sync)]\n    async fn get<T: Into<Vec<u8>>, const N: usize>(&self, t: T, f: impl Fn() -> "
              "u8) -> Result<[u8; N], E> where T: Fn() -> Box<dyn Fn() -> u8>;"),
        kept(" // after\n    "), found("#[vortelle] async unsafe fn raw(&mut self);"), kept("\n}\n")}},
      {"a trait block with docs, attributes and visibility",
       {kept("use std::sync::Arc;\n\n"),
        found("/// A node.\n#[allow(unused)]\n#[vortelle]\npub trait Node: Send + Sync {\n    async fn eval(&self) -> "
              "i64;\n    const NAME: &'static str = \"n\";\n    fn name(&self) -> &str { \"{\" }\n}"),
        kept("\n\nfn after() {}\n")}},
      {"trait headers",
       {found("#[vortelle(?Send)]\npub(crate) unsafe trait Local<'a, T = u8, const N: usize = { 3 }>: Fn() -> u8 + 'a\n"
              "where\n    T: Iterator<Item = [u8; 2]>,\n    Self: Sized,\n{\n    async fn f(&self);\n}"),
        kept("\n"), found("#[vortelle] unsafe trait Marker {}"), kept(" struct After;\n"),
        found("#[vortelle] pub trait Alias = Walk + Send;"), kept("\n")}},
      {"an inherent impl",
       {found(
            "#[vortelle(?Send)]\nimpl<T> Tree<T>\nwhere\n    T: Fn() -> Vec<Vec<u8>>,\n{\n    pub async fn walk(&self) "
            "-> u32 { self.walk().await }\n    fn plain() {}\n}"),
        kept("\n")}},
      {"trait impl headers",
       {found(
            "#[vortelle]\nunsafe impl<T: X, const N: usize> Tr<T, A = u8> for S<T, { N }> where T: Tr<B = u8>, for<'a> &'a "
            "T: IntoIterator<Item = &'a u8>, {\n    default async fn a(&self) {}\n    type B = u8;\n}"),
        kept("\n"), found("#[vortelle] default impl<T> Tr for T {\n    async fn b(self: Box<Self>) {}\n}"), kept("\n"),
        found("#[vortelle] impl Tr for fn() -> u8 {}"), kept("\n"), found("#[vortelle] impl !Send for S {}"),
        kept("\n")}},
      {"a macro invocation in a header is not the block",
       {found("#[vortelle]\nimpl Tr for ty! { X } {\n    async fn c() {}\n}"), kept("\nfn after() {}\n"),
        found("#[vortelle] impl Tr for S where ty!{}: Sized { async fn d() {} }"), kept("\n")}},
      {"braces, attributes and quotes in comments and literals inside a block",
       {found(
            "#[vortelle]\nimpl<'a> S<'a> {\n    // } #[vortelle] {\n    /* } /* { */ */\n    /// }\n    const A: &str = "
            "\"}#[vortelle]\";\n    const B: &str = r#\"}\"#;\n    const C: char = '}';\n    const D: char = '\\'';\n"
            "    fn f(x: &'a u8) -> &'a u8 { x }\n    m! { {} }\n    n!(());\n}"),
        kept("\nconst E: char = '{'; // {\n")}},
      {"`#[cfg_attr(.., vortelle)]` is not ours, the attribute in a macro body stays",
       {kept("#[cfg_attr(feature = \"x\", vortelle)]\nimpl S {}\nm! { #[vortelle] trait T {} }\n"),
        found("#[vortelle] trait T {}"), kept("\n")}},
      {"in modules and blocks",
       {kept("mod m {\n    "), found("#[vortelle]\n    pub trait T {\n        async fn f(&self);\n    }"),
        kept("\n}\nfn main() {\n    let _ = {\n        "),
        found("#[vortelle] impl T for () {\n            async fn f(&self) {}\n        }"),
        kept("\n        1\n    };\n}\n")}},
      {"CRLF and wide characters around a block",
       {kept("// h\xC3\xA9llo\r\n"),
        found("#[vortelle]\r\nimpl S {\r\n    async fn f() -> char { '\xE2\x82\xAC' }\r\n}"),
        kept("\r\n\xC3\xA9\r\n")}},
  };
  for (const FileCase& c : cases) check_file(c);
}

// The outermost item carrying the attribute is handed to the expander, with
// the attributes inside it among its tokens (a block's methods take theirs
// from it); whatever in the answer still carries one is expanded next, as
// the compiler does. So the output is the expander's answer for the outer
// item as the batch format hands it over, with the tool run on that answer.
TEST_F(ToolTest, FileAttributesInsideAttributedItems) {
  // The outer item with the arguments of its attribute. The attributes inside it remain in the
  // text.
  struct NestedCase {
    const char* name;
    std::string args;
    std::string outer;  // without its attribute
  };
  const NestedCase cases[] = {
      {"a method in an impl", "", "impl S {\n    #[vortelle(?Send)]\n    async fn f(&self) {}\n    fn g() {}\n}"},
      {"a declaration in a trait", "Sync",
       "pub trait T {\n    #[vortelle(impl)]\n    async fn f(&self) -> u8;\n    async fn g(&self);\n}"},
      {"a function in a method's body", "?Send",
       "impl S {\n    async fn f(&self) {\n        #[vortelle]\n        fn inner() {}\n    }\n}"},
      {"a trait in a function's body", "",
       "async fn f() {\n    #[vortelle]\n    trait T {\n        async fn g(&self);\n    }\n}"},
  };
  for (const NestedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The batch format passes the arguments on the separator line, so the outer item needs no
    // attribute, and the answer still shows the inner attributes that the expander left in place.
    Outcome batch = run_tool({"--batch", "-"}, "//--- args: " + c.args + "\n" + c.outer + "\n");
    ASSERT_EQ(batch.status, 0);
    // Skips the separator line that the batch output repeats in front of the answer.
    std::string answer = batch.out.substr(batch.out.find('\n') + 1);
    std::string want = answer;
    // The answer is run again only if it still carries an attribute, searched for in the spacing
    // of the printer. With none left the tool would take the text for a single item and expand it
    // a second time.
    if (answer.find("# [ vortelle") != std::string::npos) want = run_tool({}, answer).out;
    std::string attr = c.args.empty() ? "#[vortelle]" : "#[vortelle(" + c.args + ")]";
    Outcome r = run_tool({}, "// before\n" + attr + "\n" + c.outer + "\n// after\n");
    EXPECT_EQ(r.status, 0);
    // The final line break of the expected answer is cut off because the one in front of the
    // trailing comment takes its place.
    EXPECT_EQ(r.out, "// before\n" + want.substr(0, want.size() - 1) + "\n// after\n");
    EXPECT_EQ(r.err, "");
  }
}

// Offsets are bytes, whatever the lexer counts in.
TEST_F(ToolTest, FileBytesKept) {
  // The UTF-8 byte-order mark. It must stay at the front of the output and must not become part of
  // an item that follows it directly.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string lit_item = "async fn f() -> &'static str { \"a\r\nb\" }";
  // The expansion is made from a literal with a plain LF, and the file's CRLF is then put back
  // into it. The expected text thus has the literal's original line break although the item was
  // expanded with the other one.
  std::string lit = cut_out("", "async fn f() -> &'static str { \"a\nb\" }");
  // The literal with its quotes is 5 bytes long: a quote, a, the line break, b and a quote. If the
  // expansion did not contain it, find would return npos and replace would throw.
  lit.replace(lit.find("\"a\nb\""), 5, "\"a\r\nb\"");
  // The wide characters take 2, 3 and 4 bytes, so the first comment line is 6 bytes longer than
  // its count of characters. An item cut out by character positions would start 6 bytes too early
  // from that line alone, and the text around it would come out damaged.
  const Case cases[] = {
      {"byte-order mark, wide characters, CRLF",
       {},
       bom +
           "// h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\xA6\x80\r\nfn a() { \"\xC3\xA9\" }\r\n#[vortelle] fn f() {}\r\n\r\nfn b() {}\r\n",
       0,
       bom + "// h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\xA6\x80\r\nfn a() { \"\xC3\xA9\" }\r\n" + not_async_in_place("f") +
           "\r\n\r\nfn b() {}\r\n",
       ""},
      {"byte-order mark before the item",
       {},
       bom + "#[vortelle] fn f() {}\n",
       0,
       bom + not_async_in_place("f") + "\n",
       ""},
      {"a wide character ends the item",
       {},
       "mod m { #[vortelle] fn f() -> \xC3\xA9 }\n",
       0,
       "mod m { " + cut_out("", "fn f() -> \xC3\xA9") + " }\n",
       ""},
      {"wide characters before the item on its line",
       {},
       "const \xC3\xA9: u8 = 1; #[vortelle] fn f() {} // \xE2\x82\xAC\n",
       0,
       "const \xC3\xA9: u8 = 1; " + not_async_in_place("f") + " // \xE2\x82\xAC\n",
       ""},
      {"a multi-line literal keeps the file's line breaks",
       {},
       "#[vortelle]\r\n" + lit_item + "\r\n",
       0,
       lit + "\r\n",
       ""},
      {"a lone CR is not a line break",
       {},
       "fn a() {}\r#[vortelle] fn f() {}\r\n",
       0,
       "fn a() {}\r" + not_async_in_place("f") + "\r\n",
       ""},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(ToolTest, FileErrors) {
  const std::string hint = "Try `vortelle-expand --help`.\n";
  std::string file = temp_path("two.rs");
  // The attribute stands behind two spaces on the third line, which is the 3:3 expected in the
  // first message.
  write_file(file, "fn a() {}\n\n  #[vortelle(Sync)]\n  async fn f() {}\n");
  // An argument list given with --args counts even when it is empty, as in --args=. The conflict
  // is also reported before the arguments are lexed: a lone quote gives status 2 here and not the
  // 1 of a lex error. Arguments rejected inside an attribute are no failure at all, since the
  // error goes into the output where the item was.
  const Case cases[] = {
      {"--args with attributes",
       {"--args", "?Send", file},
       "",
       2,
       "",
       "vortelle-expand: --args cannot be combined with a source whose items carry the attribute (" + file +
           ":3:3): each item takes its own attribute's arguments\n" + hint},
      {"--args with attributes on standard input",
       {"--args="},
       "#[vortelle]\nasync fn f() {}\n",
       2,
       "",
       "vortelle-expand: --args cannot be combined with a source whose items carry the attribute (<stdin>:1:1): each "
       "item takes its own attribute's arguments\n" +
           hint},
      {"--args that do not lex, with attributes",
       {"--args", "'"},
       "#[vortelle]\nasync fn f() {}\n",
       2,
       "",
       "vortelle-expand: --args cannot be combined with a source whose items carry the attribute (<stdin>:1:1): each "
       "item takes its own attribute's arguments\n" +
           hint},
      {"a file that does not lex",
       {},
       "#[vortelle]\nasync fn f() {\n  ) }\n",
       1,
       "",
       "<stdin>:3:3: mismatched closing delimiter: `)`\n"},
      {"a rejected attribute is printed in place",
       {},
       "fn a() {}\n#[vortelle(Sync, Sync)]\nasync fn f() {}\nfn b() {}\n",
       0,
       "fn a() {}\n:: core :: compile_error ! { \"received duplicate argument: `Sync`\" }" +
           expanded("f").substr(0, expanded("f").size() - 1) + "\nfn b() {}\n",
       ""},
  };
  for (const Case& c : cases) check(c);
}

// What --pretty does with rustfmt's output, with stand-ins for rustfmt that
// print a fixed text (after reading their input, as rustfmt does).
TEST_F(ToolTest, PrettyLayout) {
  const std::string system_path = "/usr/bin:/bin";
  struct LayoutCase {
    const char* name;
    std::string input;
    std::string formatted;  // what the stand-in prints
    std::string out;
  };
  // Doc attributes that no comment can hold: printed as they came.
  const std::string kUncommentable =
      "#[doc = \"/ slash\"]\n"
      "#[doc = \"two\\nlines\"]\n"
      "#[doc = \"cr\\r\"]\n"
      "#[doc = \"nul\\0\"]\n"
      "#[doc = \"bidi \\u{202e}\"]\n"
      "#[doc = \"bad \\q escape\"]\n"
      "#[doc = b\"bytes\"]\n"
      "#[doc = \"suffix\"x]\n"
      "#[doc = 1]\n"
      "#[doc(hidden)]\n"
      "#[doc = \"a\"] fn beside() {}\n"
      "fn g(#[doc = \"param\"] x: u8) {}\n"
      "const S: &str = \"\n#[doc = \\\"in a string\\\"]\n\";\n";
  const LayoutCase cases[] = {
      {"doc attributes become comments", "fn f() {}",
       "#[doc = \" plain\"]\n"
       "#[doc = \" (\\'+\\') \\\"q\\\" \\\\ \\x41\\u{e9}\\u{1F_600}\\t.\"]\n"
       "#[doc = \"\"]\n"
       "#[doc = r##\" raw \"# \"##]\n"
       "  #[doc = \" indented\"]  \n"
       "#![doc = \" inner\"]\n"
       "#[doc = \" continued \\\n    line\"]\n"
       "fn f() {}\n",
       "/// plain\n"
       "/// ('+') \"q\" \\ A\xC3\xA9\xF0\x9F\x98\x80\t.\n"
       "///\n"
       "/// raw \"# \n"
       "  /// indented  \n"
       "//! inner\n"
       "/// continued line\n"
       "fn f() {}\n"},
      {"doc attributes a comment cannot hold stay", "fn f() {}", kUncommentable, kUncommentable},
      {"formatted text that does not lex is printed as it is", "fn f() {}", "fn f( {\n", "fn f( {\n"},
      {"in a file: indented as the item was, literals untouched", "impl S {\n    #[vortelle]\n    fn f() {}\n}\n",
       "#[doc = \" doc\"]\nfn f() {\n    \"a\n  b\";\n\n    r\"c\nd\"\n}\n",
       "impl S {\n    /// doc\n    fn f() {\n        \"a\n  b\";\n\n        r\"c\nd\"\n    }\n}\n"},
      {"in a file with tabs and CRLF", "impl S {\r\n\t\t#[vortelle] fn f() {}\r\n}\r\n", "fn f() {\n    x\n}\n\n",
       "impl S {\r\n\t\tfn f() {\r\n\t\t    x\r\n\t\t}\r\n}\r\n"},
      {"in a file, formatted text that does not lex leaves the one line", "#[vortelle] fn f() {}\n", "fn f( {\n",
       not_async_in_place("f") + "\n"},
  };
  // Numbers the text file and the script's directory, so that each row has its own pair. It is
  // increased only after both names have been built.
  int n = 0;
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = temp_path("formatted" + std::to_string(n));
    write_file(text, c.formatted);
    // The text is read from a file instead of being written into the script, which spares it from
    // the shell's treatment of quotes and backslashes.
    std::string dir =
        fake_rustfmt_dir("rustfmt_fixed" + std::to_string(n++), "cat >/dev/null\ncat " + quote(text) + "\n");
    Outcome r = run_tool({"--pretty"}, c.input, dir + ":" + system_path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// The width rustfmt is given leaves room for the indentation.
TEST_F(ToolTest, PrettyWidthInFile) {
  // The command line it prints counts as formatted text, so in a file it is indented like the
  // rest.
  std::string echo = fake_rustfmt_dir("rustfmt_echo", "echo \"formatted with: $*\"\ncat\n");
  struct WidthCase {
    const char* name;
    std::string input;
    std::string out;
  };
  // The width is 100 less the columns of the indentation: four spaces leave 96 and two tabs of
  // four columns leave 92. With 70 spaces only 30 would be left, so the lower limit of 40 applies.
  // At the top level there is nothing to subtract and no width is passed.
  const WidthCase cases[] = {
      {"top level: the default", "#[vortelle] fn f() {}\n",
       "formatted with: --edition 2021 --emit stdout\n" + not_async_in_place("f") + "\n"},
      {"indented", "mod m {\n    #[vortelle] fn f() {}\n}\n",
       "mod m {\n    formatted with: --edition 2021 --emit stdout --config max_width=96\n    " +
           not_async_in_place("f") + "\n}\n"},
      {"a tab is four columns", "mod m {\n\t\t#[vortelle] fn f() {}\n}\n",
       "mod m {\n\t\tformatted with: --edition 2021 --emit stdout --config max_width=92\n\t\t" +
           not_async_in_place("f") + "\n}\n"},
      {"deep: no narrower than 40", "mod m {\n" + std::string(70, ' ') + "#[vortelle] fn f() {}\n}\n",
       "mod m {\n" + std::string(70, ' ') + "formatted with: --edition 2021 --emit stdout --config max_width=40\n" +
           std::string(70, ' ') + not_async_in_place("f") + "\n}\n"},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run_tool({"--pretty"}, c.input, echo + ":/usr/bin:/bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// One rustfmt run formats every expansion of a width, and each runs alone
// when that fails. The stand-in logs its runs and marks each line it
// formats, but not the lines that join the expansions.
TEST_F(ToolTest, PrettyRunsPerWidth) {
  std::string log = temp_path("runs.log");
  // Adds a line to the log, reads all input, and fails if FAIL occurs somewhere before the mark of
  // a second item. An input with one expansion has no such mark, so the same FAIL passes when it
  // is run alone. The sed command puts fmt in front of each line that does not begin like a
  // joining line.
  std::string script = "echo run >>" + quote(log) +
                       "\ninput=$(cat)\n"
                       "case \"$input\" in *FAIL*\"vortelle-expand: item 2\"*) exit 1;; esac\n"
                       "printf '%s\\n' \"$input\" | sed '/^\\/\\/ vortelle-expand: item/!s/^/fmt /'\n";
  std::string dir = fake_rustfmt_dir("rustfmt_log", script);
  const std::string f = not_async_in_place("f"), g = not_async_in_place("g"), fail = not_async_in_place("FAIL");
  struct RunCase {
    const char* name;
    std::string input;
    std::string out;
    // How many times the formatter must have been started for this input.
    int runs;
  };
  // In the third row a line within a literal looks like a joining line, so the script leaves it
  // unmarked, and the tool must still split the result at the real one. In the last row the joint
  // run fails and both expansions are then run alone: 1 + 2 = 3.
  const RunCase cases[] = {
      {"one run for one width", "#[vortelle] fn f() {}\n\n#[vortelle] fn g() {}\n", "fmt " + f + "\n\nfmt " + g + "\n",
       1},
      {"a run per width", "#[vortelle] fn f() {}\nmod m {\n    #[vortelle] fn g() {}\n}\n",
       "fmt " + f + "\nmod m {\n    fmt " + g + "\n}\n", 2},
      {"a literal's line that looks like a join is no join",
       "#[vortelle] fn f() { \"x\n// vortelle-expand: item 1\" }\n#[vortelle] fn g() {}\n",
       "fmt " + cut_out("", "fn f() { \"x\n// vortelle-expand: item 1\" }") + "\nfmt " + g + "\n", 1},
      {"each alone when the one run fails", "#[vortelle] fn FAIL() {}\n#[vortelle] fn f() {}\n",
       "fmt " + fail + "\nfmt " + f + "\n", 3},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The script appends to the log, so the runs of the row before would be counted too. For the
    // first row there is nothing to remove, and the result is ignored.
    std::remove(log.c_str());
    Outcome r = run_tool({"--pretty"}, c.input, dir + ":/usr/bin:/bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // Each start wrote one line, so the line breaks give the number of runs. If the log was never
    // written, "<missing>" has no line break and counts as 0.
    std::string runs = read_file(log);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), c.runs) << runs;
  }
}

// With the real rustfmt, when it is installed: a method in its impl.
TEST_F(ToolTest, PrettyFileWithRustfmt) {
  if (std::system("rustfmt --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "rustfmt is not on PATH";
  // The source text on either side of the method. Both parts must come back unchanged, which
  // leaves the formatted method as what lies between them.
  const std::string before = "struct P;\n\nimpl P {\n    fn new() -> Self {\n        P\n    }\n\n";
  const std::string after = "\n\n    fn other() {}\n}\n";
  Outcome r = run_tool({"--pretty"}, before +
                                         "    /// Parses ('+' and \"x\") \\ here.\n"
                                         "    #[inline]\n"
                                         "    #[vortelle(?Send)]\n"
                                         "    pub async fn parse(&self, s: &str) -> usize {\n"
                                         "        s.len()\n"
                                         "    }" +
                                         after);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.rfind(before, 0), 0u) << r.out;
  // The sizes are unsigned, so for a shorter output the subtraction below would wrap around to a
  // huge length. An assertion stops the test before that.
  ASSERT_GE(r.out.size(), before.size() + after.size());
  EXPECT_EQ(r.out.substr(r.out.size() - after.size()), after) << r.out;
  // The method alone, with its indentation but without a final line break, because the text after
  // it begins with one.
  std::string placed = r.out.substr(before.size(), r.out.size() - before.size() - after.size());
  EXPECT_EQ(
      placed.rfind(
          "    #[allow(\n        clippy::must_use_candidate,\n        clippy::unused_self,\n        clippy::diverging_sub_expression\n    )]\n    /// Parses ('+' and \"x\") \\ here.\n    #[inline]\n    "
          "pub fn parse<",
          0),
      0u)
      << placed;
  EXPECT_NE(placed.find("s.len()"), std::string::npos) << placed;
  // Every line of it indented as the item was, none longer than rustfmt's width.
  size_t pos = 0;
  // Goes through the lines one by one; the last has no line break and ends the loop. An empty line
  // would fail the check for four spaces, so the method must not contain one.
  while (pos < placed.size()) {
    size_t eol = placed.find('\n', pos);
    std::string line = placed.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    EXPECT_EQ(line.rfind("    ", 0), 0u) << line;
    EXPECT_LE(line.size(), 100u) << line;
    if (eol == std::string::npos) break;
    pos = eol + 1;
  }
  EXPECT_EQ(placed.back(), '}');

  // Formatted together, expansions come out as each would alone.
  const std::string a = "    /// A.\n    #[vortelle]\n    async fn a(&self) -> &str { \"x\\\n  y\" }\n";
  // The literal runs over two lines, and the second begins at the margin. Formatting the items
  // together must not indent it.
  const std::string b =
      "    #[vortelle(Sync)]\n    async fn b(x: &u8) -> u8 {\n        let s = \"p\nq\";\n        *x\n    }\n";
  // The same two methods are expanded once together and once each in an impl of its own, so the
  // separate results can be put together and compared.
  Outcome both = run_tool({"--pretty"}, "impl P {\n" + a + "\n" + b + "}\n");
  Outcome alone_a = run_tool({"--pretty"}, "impl P {\n" + a + "}\n");
  Outcome alone_b = run_tool({"--pretty"}, "impl P {\n" + b + "}\n");
  ASSERT_EQ(both.status, 0);
  // From the first result the closing brace and line break are cut, 2 characters. From the second
  // the opening line "impl P {" with its line break is cut, 9 characters. The line break between
  // them is the blank line of the joint source.
  std::string joined = alone_a.out.substr(0, alone_a.out.size() - 2) + "\n" + alone_b.out.substr(9);
  EXPECT_EQ(both.out, joined);
  EXPECT_NE(both.out.find("    /// A.\n"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find("\"p\nq\""), std::string::npos) << both.out;
}

}  // namespace
