// Load, leak and determinism test of the shared library, run the way a
// compiler uses it: loaded once, then called for derive use after derive use
// in one process.
//
//   load_test --library PATH [--expansions N] [--items DIR]
//
// Runs N (default 100,000) expansions, cycling through every row of the
// derive table on a mix of items (accepted ones, rejected ones, generic
// ones, large and small; with --items, also every file of DIR), and
// checks:
//   - determinism: each (item, row) pair gives the same bytes every time in
//     this process, and the same as in a second process started from this
//     one (with another heap layout and address space);
//   - leaks: after a warm-up, the heap in use returns to the same size after
//     every cycle, so nothing is kept from one call to the next (with
//     LeakSanitizer in the sanitizer build, the exit check covers the rest);
//   - memory: the peak resident size stays flat after the warm-up.
// It prints the figures, and exits non-zero when a check fails.
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../sanitizer.hpp"
#include "flatcast_derive/abi.h"
#include "host.hpp"
#include "syntax/lexer.hpp"

extern char** environ;

namespace {

using namespace flatcast_derive;

using flatcast_derive::testing_support::kSanitized;

// Items of every kind the derives meet; each runs through all nine rows, so
// most pairs are compile errors and some are impls.
const char* const kItems[] = {
    "#[repr(C)] struct Point { x: i32, y: i32 }",
    "#[repr(C)] #[flatcast(crate = \"::flatcast\")] pub struct Vertex { "
    "pub position: [f32; 3], pub color: u32 }",
    "#[repr(transparent)] struct Meters(f64);",
    "#[repr(C, packed)] struct Packed<T: Copy> { a: T, b: u8 }",
    "#[repr(transparent)] #[transparent(u64)] struct Id<T> { inner: u64, "
    "marker: ::core::marker::PhantomData<T> }",
    "#[repr(C)] union Bits { a: u32, b: [u8; 4] }",
    "#[zeroable(bound = \"T: Copy, U: 'static\")] struct Pair<T, U> { a: "
    "Option<T>, b: ::core::marker::PhantomData<U> }",
    "#[repr(u8)] enum Level { Low = 1, Mid, High = 10 }",
    "#[repr(i16)] enum Signed { Negative = -3, Zero = 0, Positive }",
    "#[repr(u32)] enum Channel { Red, Green, Blue, Alpha }",
    "#[repr(C, u16)] enum Shape { Circle { r: f32 }, Square(u32, u32), Empty }",
    "#[repr(u8)] enum Op { Add = b'+', Sub = b'-' }",
    "#[repr(C)] struct Flags { on: bool, letter: char, value: u16 }",
    "struct NoRepr { a: u8 }",
    "enum Empty {}",
    "#[repr(C)] struct Generic<'a, T, const N: usize> where T: Sized { a: "
    "&'a [T; N] }",
    "#[repr(C)] struct Wide { a: u8, b: u16, c: u32, d: u64, e: u128, f: "
    "[u8; 16], g: (u8, u16), h: *const u8, i: fn(u8) -> u8 }",
    "fn not_an_item() {}",
    "#[repr(C)] struct Broken { a: }",
    "#[flatcast(crate = 7)] #[repr(C)] struct BadCrate { a: u8 }",
};

struct Pair {
  const FlatcastDeriveEntry* entry;
  std::vector<uint8_t> wire;
  uint32_t call_site;
};

// A host joiner that answers without allocating: the first span stands for
// the pair. The library's use of it is exercised, and the host keeps no
// growing table that would hide the library's own memory use.
int join_first(void*, uint32_t first, uint32_t, uint32_t* out) {
  *out = first;
  return 1;
}

uint64_t fnv1a(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Runs one pair; gives the hash of its answer (kind and bytes).
uint64_t run_pair(const Pair& pair) {
  FlatcastExpansion e{};
  e.input = pair.wire.data();
  e.input_length = pair.wire.size();
  e.call_site = e.def_site = e.mixed_site = pair.call_site;
  e.join_spans = &join_first;
  FlatcastResult* result = pair.entry->run(&e);
  uint64_t h = 1469598103934665603ull;
  h = fnv1a(h, &result->kind, sizeof result->kind);
  if (result->length != 0) h = fnv1a(h, result->data, result->length);
  flatcast_derive_free_result(result);
  return h;
}

// The built-in items, then the files of `dir` in name order (those that do
// not lex are left out).
std::vector<std::string> load_items(const char* dir) {
  std::vector<std::string> items(std::begin(kItems), std::end(kItems));
  if (dir == nullptr) return items;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    items.emplace_back(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }
  return items;
}

std::vector<Pair> make_pairs(const host::DeriveLibrary& library,
                             const std::vector<std::string>& items) {
  std::vector<Pair> pairs;
  // The lexed tokens are needed only until they are encoded.
  ExpansionContext cx;
  for (const std::string& item : items) {
    Result<LexedSource> lexed = lex_source(cx, item, 0);
    if (!lexed) continue;
    std::vector<uint8_t> wire = host::encode_host_tokens(lexed->tokens);
    auto call_site = static_cast<uint32_t>(lexed->ranges.size());
    for (uint32_t row = 0; row < library.table().entry_count; ++row) {
      pairs.push_back({&library.table().entries[row], wire, call_site});
    }
  }
  return pairs;
}

uint64_t cycle_digest(const std::vector<Pair>& pairs,
                      std::vector<uint64_t>* hashes) {
  uint64_t digest = 1469598103934665603ull;
  for (const Pair& pair : pairs) {
    uint64_t h = run_pair(pair);
    if (hashes != nullptr) hashes->push_back(h);
    digest = fnv1a(digest, &h, sizeof h);
  }
  return digest;
}

// VmRSS or VmHWM of this process, in KiB.
long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') {
      return std::strtol(line.c_str() + n + 1, nullptr, 10);
    }
  }
  return -1;
}

size_t heap_in_use() { return mallinfo2().uordblks; }

// Starts this program again to print the digest of one cycle.
bool digest_of_another_process(const char* library, const char* items_dir,
                               uint64_t* digest) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string self = "/proc/self/exe";
  std::vector<char*> argv = {self.data(), const_cast<char*>("--library"),
                             const_cast<char*>(library),
                             const_cast<char*>("--print-digest")};
  if (items_dir != nullptr) {
    argv.push_back(const_cast<char*>("--items"));
    argv.push_back(const_cast<char*>(items_dir));
  }
  argv.push_back(nullptr);
  pid_t pid;
  int spawned =
      posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return false;
  }
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  *digest = std::strtoull(out.c_str(), nullptr, 16);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* library_path = nullptr;
  long expansions = 100000;
  bool print_digest = false;
  const char* items_dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--library" && i + 1 < argc) {
      library_path = argv[++i];
    } else if (arg == "--expansions" && i + 1 < argc) {
      expansions = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--items" && i + 1 < argc) {
      items_dir = argv[++i];
    } else if (arg == "--print-digest") {
      print_digest = true;
    } else {
      std::fprintf(stderr,
                   "usage: load_test --library PATH [--expansions N] "
                   "[--items DIR]\n");
      return 2;
    }
  }
  if (library_path == nullptr) {
    std::fprintf(stderr, "load_test: --library is required\n");
    return 2;
  }
  // The allocator's per-thread cache keeps freed blocks that its statistics
  // count as in use, and fills up slowly; without it the heap in use is
  // exact. The program starts itself again with the cache turned off.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (!kSanitized && !print_digest &&
      (tunables == nullptr ||
       std::strstr(tunables, "glibc.malloc.tcache_count=0") == nullptr)) {
    std::string value = "glibc.malloc.tcache_count=0";
    if (tunables != nullptr && *tunables != '\0') {
      value = std::string(tunables) + ":" + value;
    }
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "load_test: cannot start itself again\n");
    return 2;
  }
  std::string error;
  std::optional<host::DeriveLibrary> library =
      host::DeriveLibrary::load(library_path, error);
  if (!library) {
    std::fprintf(stderr, "load_test: %s\n", error.c_str());
    return 2;
  }

  if (print_digest) {
    // Another heap layout than the first process: allocations of odd sizes
    // stay alive while the cycle runs.
    std::vector<std::string> ballast;
    for (int i = 0; i < 1000; ++i) ballast.emplace_back(17 + i % 97, 'x');
    std::vector<Pair> pairs = make_pairs(*library, load_items(items_dir));
    std::printf("%016llx\n",
                static_cast<unsigned long long>(cycle_digest(pairs, nullptr)));
    return 0;
  }

  const std::vector<std::string> items = load_items(items_dir);
  std::vector<Pair> pairs = make_pairs(*library, items);
  int failures = 0;
  auto fail = [&](const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
  };

  long mismatches = 0;
  // The peak after every tenth of the run; its memory is taken before the
  // heap is measured.
  std::string checkpoints;
  checkpoints.reserve(256);
  // The first cycle fixes the answer of every pair.
  std::vector<uint64_t> expected;
  const uint64_t digest = cycle_digest(pairs, &expected);
  long done = static_cast<long>(pairs.size());

  // Warm-up: a fifth of the run, whole cycles; the allocator settles its
  // thresholds in it.
  const long warmup = std::max<long>(expansions / 5, done);
  // It takes the same steps as the measured run, the allocator statistics
  // included (reading them consolidates the allocator's free lists).
  while (done < warmup) {
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (run_pair(pairs[i]) != expected[i]) ++mismatches;
    }
    heap_in_use();
    done += static_cast<long>(pairs.size());
  }
  const size_t heap_after_warmup = heap_in_use();
  const long rss_after_warmup = status_kib("VmRSS");
  const long peak_after_warmup = status_kib("VmHWM");

  size_t heap_growth_max = 0;
  long next_checkpoint = warmup + expansions / 10;
  auto start = std::chrono::steady_clock::now();
  while (done < expansions) {
    for (size_t i = 0; i < pairs.size() && done < expansions; ++i, ++done) {
      if (run_pair(pairs[i]) != expected[i]) ++mismatches;
    }
    if (done >= next_checkpoint) {
      checkpoints += " " + std::to_string(status_kib("VmHWM"));
      next_checkpoint += expansions / 10;
    }
    size_t heap = heap_in_use();
    if (heap > heap_after_warmup) {
      heap_growth_max = std::max(heap_growth_max, heap - heap_after_warmup);
    }
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  const size_t heap_at_end = heap_in_use();
  const long rss_at_end = status_kib("VmRSS");
  const long peak_at_end = status_kib("VmHWM");

  std::printf("expansions: %ld (%zu items x %u rows per cycle)\n", done,
              pairs.size() / library->table().entry_count,
              library->table().entry_count);
  std::printf("after warm-up: %.1f expansions/s\n",
              static_cast<double>(expansions - warmup) / seconds);
  std::printf("resident: %ld KiB after warm-up, %ld KiB at the end\n",
              rss_after_warmup, rss_at_end);
  std::printf("peak resident: %ld KiB after warm-up, %ld KiB at the end\n",
              peak_after_warmup, peak_at_end);
  std::printf("peak resident at each tenth after warm-up (KiB):%s\n",
              checkpoints.c_str());
  if (!kSanitized) {
    std::printf(
        "heap in use: %zu bytes after warm-up, %zu at the end, "
        "at most %zu more in between\n",
        heap_after_warmup, heap_at_end, heap_growth_max);
  }

  if (mismatches != 0) {
    fail(std::to_string(mismatches) +
         " expansions answered otherwise than the first time");
  }
  uint64_t other = 0;
  if (!digest_of_another_process(library_path, items_dir, &other)) {
    fail("the second process did not run");
  } else if (other != digest) {
    fail("another process gives other answers");
  } else {
    std::printf("determinism: digest %016llx in both processes\n",
                static_cast<unsigned long long>(digest));
  }
  // The sanitizers' allocator keeps freed memory in quarantine and has no
  // mallinfo; there LeakSanitizer checks at exit instead.
  if (!kSanitized) {
    if (heap_growth_max != 0) {
      fail("the heap in use grew by " + std::to_string(heap_growth_max) +
           " bytes after the warm-up");
    }
    // The allocator's layout shifts by a few hundred KiB once the run's
    // own bookkeeping (reading /proc) interleaves with the expansions; a
    // leak of even a few bytes per call would pass 1 MiB long before the
    // end.
    if (peak_at_end > peak_after_warmup + 1024) {
      fail("the peak resident size grew after the warm-up");
    }
  }
  if (failures == 0) std::printf("load_test: every check held\n");
  return failures == 0 ? 0 : 1;
}
