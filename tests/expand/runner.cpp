// The expansion test runner: loads the shared library as a compiler would,
// runs the cases of data files through its derive table and compares each
// output with the expected token text, compile error or panic.
//
//   expand_runner --library PATH [--regenerate] CASES.txt...
//   expand_runner --library PATH --check-interface
//
// The case format is described at the top of every file in cases/.
// --regenerate writes the actual outputs into the files, for review of the
// diff by eye; it never makes a failure go away by itself.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host.hpp"
#include "interface_checks.hpp"

namespace {

using namespace flatcast_derive;
using namespace flatcast_derive::host;

// A case is held as raw lines, so that --regenerate can write its name and source back unchanged
// while only the expected part is replaced.
struct Case {
  std::string name;
  size_t line = 0;  // of the `===` line
  std::vector<std::string> source;
  std::vector<std::string> expect;
};

// The header is whatever stands before the first `=== ` line. It takes no part in the checks and
// is kept for write_case_file.
struct CaseFile {
  std::vector<std::string> header;
  std::vector<Case> cases;
};

// compare() clamps the length to what `s` has, so a line shorter than the prefix gives false and
// does not throw.
bool starts_with(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Splits the file with a small state machine and appends to `file`, which the caller passes in
// empty. On false, `error` holds the reason and `file` may be partly filled.
bool read_case_file(const std::string& path, CaseFile& file,
                    std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  size_t number = 0;
  enum { Header, Source, Expect } state = Header;
  while (std::getline(in, line)) {
    ++number;
    // Tested before the state is looked at, so such a line starts a new case even inside source or
    // expected text. The space belongs to the marker: a bare `===` is an ordinary line.
    if (starts_with(line, "=== ")) {
      file.cases.push_back(Case{trim(line.substr(4)), number, {}, {}});
      state = Source;
    } else if (state == Source && trim(line) == "--- expect") {
      state = Expect;
    } else if (state == Header) {
      file.header.push_back(line);
    } else if (state == Source) {
      file.cases.back().source.push_back(line);
    } else {
      file.cases.back().expect.push_back(line);
    }
  }
  for (const Case& c : file.cases) {
    // Blank lines count as source here, so this catches a case whose `=== ` line is followed
    // directly by the expect line, the next case or the end of the file.
    if (c.source.empty()) {
      error = path + ":" + std::to_string(c.line) + ": case has no source";
      return false;
    }
  }
  return true;
}

// The output of one case in the notation of the data files.
struct Outcome {
  enum class Kind { Tokens, Error, Panic } kind = Kind::Tokens;
  TokenList tokens;
  std::string line;  // Error and Panic: the whole expected line
};

// Turns a raw expansion into what a data file can state. The panics go first, because only an
// expansion of kind Tokens has its token list read.
Outcome describe(const Expansion& result, const SourceText& source) {
  Outcome out;
  switch (result.kind) {
    case Expansion::Kind::Panic:
      out.kind = Outcome::Kind::Panic;
      out.line = "panic: " + result.panic_text;
      return out;
    case Expansion::Kind::PanicWithoutText:
      out.kind = Outcome::Kind::Panic;
      out.line = "panic without text";
      return out;
    case Expansion::Kind::Tokens:
      break;
  }
  // A compile error arrives as ordinary output tokens, so it has to be recognised by its shape.
  // Its spans become a range in the case's source, giving a line such as `error: MESSAGE @ RANGE`.
  if (std::optional<CompileError> e = as_compile_error(result.tokens)) {
    out.kind = Outcome::Kind::Error;
    out.line = "error: " + e->message + " @ " +
               source.describe_range(e->first, e->last);
    return out;
  }
  out.tokens = result.tokens;
  return out;
}

// Drops blank lines and lines that begin with `//`, so expectations can be annotated. A comment
// after code on the same line stays in and is left to the lexer.
std::string expected_text(const Case& c) {
  std::string out;
  for (const std::string& l : c.expect) {
    std::string t = trim(l);
    if (t.empty() || starts_with(t, "//")) continue;
    out += l + "\n";
  }
  return out;
}

// Called once the printed outputs are known to differ, to point at the spot. Token numbers in the
// message count from 1.
std::string first_difference(const TokenList& expected,
                             const TokenList& actual) {
  size_t n = std::min(expected.size(), actual.size());
  for (size_t i = 0; i < n; ++i) {
    std::string e = print_tokens(&expected[i], 1);
    std::string a = print_tokens(&actual[i], 1);
    // Spacing is compared for punctuation alone; on other kinds of token a difference in it is
    // ignored.
    bool same_spacing = expected[i].kind != TokenKind::Punctuation ||
                        expected[i].spacing == actual[i].spacing;
    if (e != a || expected[i].kind != actual[i].kind || !same_spacing) {
      std::string why = e != a ? "" : " (spacing or kind differs)";
      return "first difference at token " + std::to_string(i + 1) +
             ": expected `" + e + "`, found `" + a + "`" + why;
    }
  }
  // Reached when the shorter list is a prefix of the longer: with 5 tokens expected and 7 found,
  // the first 5 agree.
  return "the outputs differ in length: expected " +
         std::to_string(expected.size()) + " tokens, found " +
         std::to_string(actual.size());
}

// The tokens of expected text, printed; the text itself if it does not lex.
std::string print_tokens_of(const std::string& text) {
  // A context of its own is enough, since the tokens are printed to a string before it goes away.
  ExpansionContext cx;
  Result<LexedSource> lexed = lex_source(cx, text, 0);
  return lexed.ok() ? print_tokens(lexed->tokens) : trim(text);
}

// Runs one case; gives the text that --regenerate writes for it, and
// reports a failure on `std::cout`.
bool run_case(const DeriveLibrary& library, const std::string& path,
              const Case& c, std::string& actual_text) {
  std::string where = path + ":" + std::to_string(c.line) + ": " + c.name;
  // The case's source, its output and its expected tokens keep their texts
  // here.
  ExpansionContext cx;
  std::string error;
  std::optional<SourceText> source =
      SourceText::lex(cx, join_lines(c.source), error);
  if (!source) {
    std::cout << "FAIL " << where << "\n  the source does not lex: " << error
              << "\n";
    return false;
  }
  std::vector<std::string> problems;
  std::vector<DeriveUse> uses = find_derive_uses(*source, library, problems);
  // With no derive there is nothing to run, and with several it would be unclear whose output the
  // expected text describes. A reported problem fails the case even if one use was found.
  if (uses.size() != 1 || !problems.empty()) {
    std::cout << "FAIL " << where
              << "\n  the source must use exactly one derive"
              << " of the library; found " << uses.size() << "\n";
    for (const std::string& p : problems) std::cout << "  " << p << "\n";
    return false;
  }
  const DeriveUse& use = uses.front();
  Expansion result =
      run_derive(cx, *use.entry, use.item, use.call_site, *source);
  Outcome actual = describe(result, *source);
  // Set before any comparison, so --regenerate gets the output of a case that then fails too.
  actual_text = actual.kind == Outcome::Kind::Tokens
                    ? format_tokens(actual.tokens)
                    : actual.line;

  std::string expect = expected_text(c);
  // Without a newline find() gives npos and substr() takes the whole text, so empty expected text
  // gives an empty first line.
  std::string first_line = trim(expect.substr(0, expect.find('\n')));
  // `panic` is matched without a colon because `panic without text` has none.
  bool expects_line =
      starts_with(first_line, "error: ") || starts_with(first_line, "panic");
  // Once either side is an error or a panic, whole lines are compared and the expected text is not
  // lexed for the verdict. If tokens came where a line was expected, actual.line is empty and
  // cannot equal the non-empty first line.
  if (expects_line || actual.kind != Outcome::Kind::Tokens) {
    // The second condition refuses further lines after the expected error or panic.
    if (first_line == actual.line && trim(expect) == first_line) return true;
    std::cout << "FAIL " << where << "\n  expected: "
              << (expects_line ? trim(expect) : print_tokens_of(expect))
              << "\n  actual:   "
              << (actual.kind != Outcome::Kind::Tokens ? actual.line
                  : actual.tokens.empty() ? std::string("(no tokens)")
                                          : print_tokens(actual.tokens))
              << "\n";
    return false;
  }
  Result<LexedSource> lexed = lex_source(cx, expect, 0);
  if (!lexed.ok()) {
    std::cout << "FAIL " << where
              << "\n  the expected text does not lex: " << lexed.error().message
              << "\n";
    return false;
  }
  // Both sides go through the same printer, so line breaks and indentation in the data file do not
  // matter. Two empty lists are equal, which lets a case expect no output.
  std::string want = print_tokens(lexed->tokens);
  std::string got = print_tokens(actual.tokens);
  if (want == got) return true;
  // The placeholders are put in after the comparison, for the message only.
  if (want.empty()) want = "(no tokens)";
  if (got.empty()) got = "(no tokens)";
  std::cout << "FAIL " << where << "\n  expected: " << want
            << "\n  actual:   " << got << "\n  "
            << first_difference(lexed->tokens, actual.tokens) << "\n";
  return false;
}

// `outputs` must hold one entry per case, in the same order. Comments in the old expected text are
// not carried over, as that part is written from the outputs alone.
void write_case_file(const std::string& path, const CaseFile& file,
                     const std::vector<std::string>& outputs) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& l : file.header) out << l << "\n";
  for (size_t i = 0; i < file.cases.size(); ++i) {
    const Case& c = file.cases[i];
    out << "=== " << c.name << "\n";
    for (const std::string& l : c.source) out << l << "\n";
    out << "--- expect\n";
    if (!outputs[i].empty()) out << outputs[i] << "\n";
    // When the file is read again this blank line lands in the expected text of the case before
    // it, where expected_text drops it. Repeated regeneration therefore adds no further blank
    // lines.
    if (i + 1 < file.cases.size()) out << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string library_path;
  bool regenerate = false;
  bool check_interface = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // As the last argument, `--library` has no value and falls through to the file names; the path
    // then stays empty unless given earlier, and the usage text is shown.
    if (arg == "--library" && i + 1 < argc) {
      library_path = argv[++i];
    } else if (arg == "--regenerate") {
      regenerate = true;
    } else if (arg == "--check-interface") {
      check_interface = true;
    } else {
      files.push_back(arg);
    }
  }
  if (library_path.empty() || (files.empty() && !check_interface)) {
    std::cerr
        << "usage: expand_runner --library PATH [--regenerate] CASES.txt...\n"
           "       expand_runner --library PATH --check-interface\n";
    return 2;
  }
  std::string error;
  std::optional<DeriveLibrary> library =
      DeriveLibrary::load(library_path, error);
  if (!library) {
    std::cerr << "expand_runner: " << error << "\n";
    return 1;
  }

  size_t passed = 0;
  size_t failed = 0;
  // The interface checks and case files may be asked for in one run; both add to the same counts.
  if (check_interface) {
    run_interface_checks(*library, passed, failed);
  }
  for (const std::string& path : files) {
    CaseFile file;
    if (!read_case_file(path, file, error)) {
      // An unreadable or malformed file counts as one failure and is not rewritten, and the
      // remaining files still run.
      std::cout << "FAIL " << error << "\n";
      ++failed;
      continue;
    }
    std::vector<std::string> outputs(file.cases.size());
    for (size_t i = 0; i < file.cases.size(); ++i) {
      if (run_case(*library, path, file.cases[i], outputs[i])) {
        ++passed;
      } else {
        ++failed;
      }
    }
    // Written after every case of the file has run, since the source lines come from memory. The
    // failures already counted stand, so the exit status is still 1.
    if (regenerate) write_case_file(path, file, outputs);
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
