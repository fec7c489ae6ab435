// Makes seed inputs for the fuzz targets.
//
//   fuzz_seeds items DIR_OF_CASE_FILES OUT_DIR
//     writes the Rust source of every case of the expansion ring's data
//     files, without its derive attributes, one file per case;
//   fuzz_seeds wire DIR_OF_RUST_FILES OUT_DIR
//     lexes every file and writes its tokens in the wire format, preceded
//     by a byte that chooses the derive table row (the file's position).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "syntax/lexer.hpp"

namespace fs = std::filesystem;
using namespace flatcast_derive;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::vector<fs::path> sorted_files(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool is_derive_line(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line.compare(first, 9, "#[derive(") == 0;
}

int extract_items(const fs::path& cases, const fs::path& out) {
  int written = 0;
  for (const fs::path& file : sorted_files(cases)) {
    if (file.extension() != ".txt") continue;
    std::istringstream in(read_file(file));
    std::string line, source;
    bool in_source = false;
    int index = 0;
    auto flush = [&] {
      if (in_source && !source.empty()) {
        write_file(
            out / (file.stem().string() + "-" + std::to_string(index) + ".rs"),
            source);
        ++written;
      }
      source.clear();
    };
    while (std::getline(in, line)) {
      if (line.rfind("=== ", 0) == 0) {
        flush();
        in_source = true;
        ++index;
      } else if (line.rfind("--- expect", 0) == 0) {
        flush();
        in_source = false;
      } else if (in_source && !is_derive_line(line)) {
        source += line + "\n";
      }
    }
    flush();
  }
  std::printf("%d items written to %s\n", written, out.c_str());
  return 0;
}

int encode_files(const fs::path& in, const fs::path& out) {
  int written = 0;
  unsigned row = 0;
  for (const fs::path& file : sorted_files(in)) {
    ExpansionContext cx;
    Result<LexedSource> lexed = lex_source(cx, read_file(file), 0);
    if (!lexed) continue;
    std::vector<uint8_t> wire = fuzz::encode_host(lexed->tokens);
    std::string bytes(1, static_cast<char>(row++ % 9));
    bytes.append(wire.begin(), wire.end());
    write_file(out / (file.stem().string() + ".wire"), bytes);
    ++written;
  }
  std::printf("%d buffers written to %s\n", written, out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seeds items|wire IN_DIR OUT_DIR\n");
    return 2;
  }
  std::string mode = argv[1];
  fs::create_directories(argv[3]);
  if (mode == "items") return extract_items(argv[2], argv[3]);
  if (mode == "wire") return encode_files(argv[2], argv[3]);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
