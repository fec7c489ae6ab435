// flatcast-expand FILE.rs: prints what the derive library emits for every
// use of its derives in a Rust source file, the way a compiler's expansion
// view shows it; a compile error is printed with its line and column.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host.hpp"

namespace {

using namespace flatcast_derive;
using namespace flatcast_derive::host;

constexpr const char* kUsage =
    "usage: flatcast-expand [--library PATH] FILE.rs\n"
    "Prints the tokens each derive of the library emits for FILE.rs.\n"
    "PATH defaults to libflatcast_derive.so beside this program.\n";

// Takes the directory from the running program's own path, so the result does not depend on the
// working directory: `/opt/bin/flatcast-expand` gives `/opt/bin/libflatcast_derive.so`.
std::string default_library_path() {
  char buffer[4096];
  // readlink writes no terminating NUL, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "libflatcast_derive.so";
  std::string self(buffer, static_cast<size_t>(n));
  // The `+ 1` keeps the slash; with no slash, npos + 1 wraps to 0 and the bare library name is
  // left.
  return self.substr(0, self.rfind('/') + 1) + "libflatcast_derive.so";
}

}  // namespace

int main(int argc, char** argv) {
  // Every token this program makes keeps its text in this context.
  flatcast_derive::ExpansionContext cx;
  std::string library_path;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A trailing `--library` without a path fails this test and, as it starts with `-`, ends in
    // the usage error with status 2, as does a second file name.
    if (arg == "--library" && i + 1 < argc) {
      library_path = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      file = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (file.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  if (library_path.empty()) library_path = default_library_path();

  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "flatcast-expand: cannot read " << file << "\n";
    return 1;
  }
  std::stringstream contents;
  // An empty file sets failbit on `contents`, but str() still gives the empty text.
  contents << in.rdbuf();

  std::string error;
  std::optional<DeriveLibrary> library =
      DeriveLibrary::load(library_path, error);
  if (!library) {
    std::cerr << "flatcast-expand: " << error << "\n";
    return 1;
  }
  std::optional<SourceText> source = SourceText::lex(cx, contents.str(), error);
  if (!source) {
    std::cerr << file << ": error: " << error << "\n";
    return 1;
  }

  std::vector<std::string> problems;
  std::vector<DeriveUse> uses = find_derive_uses(*source, *library, problems);
  // Problems do not stop the run: the uses that were found are still expanded, and the exit status
  // becomes 1 at the end.
  for (const std::string& problem : problems) {
    std::cerr << file << ": " << problem << "\n";
  }
  if (uses.empty())
    std::cout << "// no derive of the library is used in " << file << "\n";

  bool first = true;
  for (const DeriveUse& use : uses) {
    if (!first) std::cout << "\n";
    first = false;
    SourceText::Position at =
        source->position(source->range(use.call_site)->begin);
    std::cout << "// #[derive(" << use.entry->name << ")] on " << use.item_name
              << " (" << file << ":" << at.line << ":" << at.column << ")\n";
    // The source is passed as mutable because joining spans adds handles to it; describe_range
    // below needs those same handles to place a compile error.
    Expansion result =
        run_derive(cx, *use.entry, use.item, use.call_site, *source);
    switch (result.kind) {
      case Expansion::Kind::Panic:
        std::cout << "panic: " << result.panic_text << "\n";
        // Inside the switch, `continue` goes on to the next use, so only a Tokens result reaches
        // the code below.
        continue;
      case Expansion::Kind::PanicWithoutText:
        std::cout << "panic without text\n";
        continue;
      case Expansion::Kind::Tokens:
        break;
    }
    if (std::optional<CompileError> e = as_compile_error(result.tokens)) {
      std::cout << "error: " << e->message << "\n  --> " << file << ":"
                << source->describe_range(e->first, e->last) << "\n";
    } else if (result.tokens.empty()) {
      std::cout << "(no tokens)\n";
    } else {
      std::cout << format_tokens(result.tokens) << "\n";
    }
  }
  // Only problems from find_derive_uses count here; a panic or a compile error is printed as a
  // result and leaves the status at 0.
  return problems.empty() ? 0 : 1;
}
