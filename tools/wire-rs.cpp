// Writes the adapter's side of the buffer format, src/bridge/wire.rs, from
// src/wire.def: the constants, the `Kind` enum, the headers and the record,
// and each kind's field use. wire.def is read as C, through the same macros
// wire.hpp defines, so the two sides cannot read it differently.
//
//   wire-rs FILE           writes FILE
//   wire-rs --check FILE   fails if FILE is not what it would write
//
// The output is checked in, so that a user's build neither compiles nor runs
// a generator; the `wire_rs.current` test runs the check, and the CMake
// target `update-wire-rs` rewrites the file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// `RecordSize` as `RECORD_SIZE`.
std::string screaming(const char* name) {
  std::string out;
  for (const char* c = name; *c != 0; ++c) {
    if (c != name && *c >= 'A' && *c <= 'Z') out += '_';
    out += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
  }
  return out;
}

const char* rust_type(const char* c_type) { return std::strcmp(c_type, "uint8_t") == 0 ? "u8" : "u32"; }

// The byte string literal of `chars`, escaped as Rust wants.
std::string byte_string(const char* chars) {
  std::string out = "b\"";
  for (const char* c = chars; *c != 0; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + "\"";
}

// What a record of a kind that uses these fields must hold in the others,
// as a Rust condition on `self`.
std::string unused_clear(const std::string& flag, const std::string& ch, const std::string& ab) {
  std::string out = flag == "Bit" ? "self.flag <= 1" : "self.flag == 0";
  if (ch == "Unused") out += " && self.ch == 0";
  if (ab == "Unused") out += " && self.a == 0";
  if (ab != "TextRange") out += " && self.b == 0";
  return out;
}

std::string generate() {
  std::ostringstream rs;
  rs << "// Generated from src/wire.def by tools/wire-rs.cpp (`cmake --build BUILD --target update-wire-rs`);\n"
        "// do not edit.\n\n";
#define VORTELLE_WIRE_U32(name, value) rs << "pub(crate) const " << screaming(#name) << ": u32 = " #value ";\n";
#define VORTELLE_WIRE_SIZE(name, value) rs << "pub(crate) const " << screaming(#name) << ": usize = " #value ";\n";
#define VORTELLE_WIRE_STATUS(name, value) \
  rs << "pub(crate) const STATUS_" << screaming(#name) << ": u32 = " #value ";\n";
#define VORTELLE_WIRE_DELIMITER(name, value) \
  rs << "pub(crate) const DELIMITER_" << screaming(#name) << ": u8 = " #value ";\n";
#include "wire.def"

  int header_fields[2] = {0, 0};
#define VORTELLE_WIRE_INPUT_HEADER(field) ++header_fields[0];
#define VORTELLE_WIRE_OUTPUT_HEADER(field) ++header_fields[1];
#include "wire.def"
  if (header_fields[0] != header_fields[1]) {
    std::fprintf(stderr, "wire-rs: the input and output headers of wire.def differ in size\n");
    return std::string();
  }
  rs << "pub(crate) const HEADER_SIZE: usize = " << 4 * header_fields[0] << ";\n";

  rs << "/// The delimiters by their code.\n"
        "pub(crate) const DELIMITERS: [proc_macro::Delimiter; 4] = [\n";
#define VORTELLE_WIRE_DELIMITER(name, value) rs << "    proc_macro::Delimiter::" #name ",\n";
#include "wire.def"
  rs << "];\n";

  rs << "/// The characters a Punct record may carry (`Punct::new` panics on any other).\n";
#define VORTELLE_WIRE_PUNCT(chars) rs << "pub(crate) const PUNCT_CHARS: &[u8] = " << byte_string(chars) << ";\n";
#include "wire.def"

  // Comparisons and printing only for the tests: each derive is code that
  // every user's build compiles.
  const char* const derives = "#[derive(Clone, Copy)]\n#[cfg_attr(test, derive(PartialEq, Eq, Debug))]\n";
  rs << "\n/// A record's kind.\n" << derives << "pub(crate) enum Kind {\n";
#define VORTELLE_WIRE_KIND(name, value, flag, ch, ab) rs << "    " #name " = " #value ",\n";
#define VORTELLE_WIRE_OUTPUT_KIND(name, value, flag, ch, ab) VORTELLE_WIRE_KIND(name, value, flag, ch, ab)
#include "wire.def"
  rs << "}\n\nimpl Kind {\n"
        "    /// The kind a record's `kind` byte names, if any.\n"
        "    pub(crate) fn of(byte: u8) -> Option<Kind> {\n"
        "        match byte {\n";
#define VORTELLE_WIRE_KIND(name, value, flag, ch, ab) rs << "            " #value " => Some(Kind::" #name "),\n";
#define VORTELLE_WIRE_OUTPUT_KIND(name, value, flag, ch, ab) VORTELLE_WIRE_KIND(name, value, flag, ch, ab)
#include "wire.def"
  rs << "            _ => None,\n        }\n    }\n}\n";

  const char* const names[] = {"InputHeader", "OutputHeader", "Record"};
  for (int k = 0; k < 3; ++k) {
    rs << "\n" << derives << "#[repr(C)]\npub(crate) struct " << names[k] << " {\n";
    if (k == 0) {
#define VORTELLE_WIRE_INPUT_HEADER(field) rs << "    pub(crate) " #field ": u32,\n";
#include "wire.def"
    } else if (k == 1) {
#define VORTELLE_WIRE_OUTPUT_HEADER(field) rs << "    pub(crate) " #field ": u32,\n";
#include "wire.def"
    } else {
#define VORTELLE_WIRE_RECORD(type, field) rs << "    pub(crate) " #field ": " << rust_type(#type) << ",\n";
#include "wire.def"
    }
    rs << "}\n";
  }

  rs << "\nimpl Record {\n"
        "    /// Whether every field that a record of `kind` does not use is 0, and a\n"
        "    /// flag that is a bit is 0 or 1.\n"
        "    pub(crate) fn unused_fields_clear(self, kind: Kind) -> bool {\n"
        "        self.reserved == 0\n"
        "            && match kind {\n";
#define VORTELLE_WIRE_KIND(name, value, flag, ch, ab) \
  rs << "                Kind::" #name " => " << unused_clear(#flag, #ch, #ab) << ",\n";
#define VORTELLE_WIRE_OUTPUT_KIND(name, value, flag, ch, ab) VORTELLE_WIRE_KIND(name, value, flag, ch, ab)
#include "wire.def"
  rs << "            }\n    }\n}\n";
  return rs.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: wire-rs [--check] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  const std::string rs = generate();
  if (rs.empty()) return 1;
  if (check) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    if (!in || old.str() != rs) {
      std::fprintf(stderr,
                   "wire-rs: %s is not what src/wire.def gives; rewrite it with `cmake --build BUILD --target "
                   "update-wire-rs`\n",
                   path);
      return 1;
    }
    return 0;
  }
  std::ofstream out(path, std::ios::binary);
  out << rs;
  out.close();
  if (!out) {
    std::fprintf(stderr, "wire-rs: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
