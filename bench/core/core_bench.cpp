// The core benchmark: derive expansions through the C interface, the way a
// compiler host runs them (wire decoding and encoding included), the share of
// each phase, and the time per field of items from 10 to 100,000 fields.
//
// The Google Benchmark report comes first; a summary with the headline
// figures follows (the median of one four-field `Pod` expansion, the phase
// shares, and the per-field times with their largest/smallest ratio).
// `--summary-only` skips the Google Benchmark part, `--no-summary` the
// summary (for profiling one benchmark).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/run_expansion.hpp"
#include "bridge/wire.hpp"
#include "corpus.hpp"
#include "flatcast_derive/abi.h"
#include "host.hpp"
#include "lib.hpp"
#include "syntax/expansion_context.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parser.hpp"

namespace flatcast_derive::bench {
namespace {

using EntryFn = TokenList (*)(ExpansionContext&, const TokenList&);

struct DeriveRow {
  const char* name;
  EntryFn entry;
};

// The derive table's order, with the entry each row runs.
constexpr DeriveRow kRows[] = {
    {"Pod", derive_pod},
    {"AnyBitPattern", derive_anybitpattern},
    {"Zeroable", derive_zeroable},
    {"NoUninit", derive_no_uninit},
    {"CheckedBitPattern", derive_maybe_pod},
    {"TransparentWrapper", derive_transparent},
    {"Contiguous", derive_contiguous},
    {"ByteEq", derive_byte_eq},
    {"ByteHash", derive_byte_hash},
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "core_bench: %s\n", message.c_str());
  std::exit(2);
}

/// An item ready to be expanded: its tokens as the host encodes them, and
/// as the library holds them after decoding.
struct Prepared {
  const FlatcastDeriveEntry* row = nullptr;
  EntryFn entry = nullptr;
  std::vector<uint8_t> wire;
  uint32_t call_site = 0;
  // The texts of `tokens`.
  std::unique_ptr<ExpansionContext> texts =
      std::make_unique<ExpansionContext>();
  TokenList tokens;
};

Prepared prepare(const std::string& derive, const std::string& source) {
  Prepared p;
  for (uint32_t i = 0; i < flatcast_derive_table.entry_count; ++i) {
    if (derive == flatcast_derive_table.entries[i].name) {
      p.row = &flatcast_derive_table.entries[i];
    }
  }
  for (const DeriveRow& row : kRows) {
    if (derive == row.name) p.entry = row.entry;
  }
  if (p.row == nullptr || p.entry == nullptr) die("no derive " + derive);
  // Library handles start at 1, so host handles start at 0; the call site
  // gets the handle after the last one the lexer gave out.
  Result<LexedSource> lexed = lex_source(*p.texts, source, 1);
  if (!lexed) die("corpus item does not lex: " + lexed.error().message);
  p.call_site = static_cast<uint32_t>(lexed->ranges.size());
  p.wire = host::encode_wire_tokens(lexed->tokens, p.call_site);
  p.tokens = decode_wire_tokens_in_place(p.wire.data(), p.wire.size());
  return p;
}

/// Runs one expansion through the row's C entry point and frees the result;
/// gives the result kind and whether the output is a compile error.
struct RunOutcome {
  uint32_t kind;
  bool compile_error;
  size_t output_bytes;
};

RunOutcome run_once(const Prepared& p, bool inspect) {
  FlatcastExpansion expansion{p.wire.data(), p.wire.size(), p.call_site,
                              p.call_site,   p.call_site,   nullptr,
                              nullptr};
  FlatcastResult* result = p.row->run(&expansion);
  RunOutcome outcome{result->kind, false, result->length};
  if (inspect && result->kind == FLATCAST_RESULT_TOKENS) {
    ExpansionContext cx;
    std::string error;
    std::optional<TokenList> out = host::decode_output(
        cx, result->data, result->length, p.call_site, error);
    if (!out) die("the output does not decode: " + error);
    for (const Token& t : *out) {
      if (t.is_identifier("compile_error")) outcome.compile_error = true;
    }
  }
  flatcast_derive_free_result(result);
  return outcome;
}

/// Checks that an item expands as its label says (an item labelled
/// `rejected` must give a compile error, every other one real tokens).
void check_expands(const Prepared& p, const std::string& what, bool rejected) {
  RunOutcome o = run_once(p, true);
  if (o.kind != FLATCAST_RESULT_TOKENS) die(what + ": the derive panicked");
  if (o.compile_error != rejected) {
    die(what + (rejected ? ": expected a compile error"
                         : ": unexpected compile error"));
  }
}

// ---------------------------------------------------------------------------
// Google Benchmark cases

void BM_Expand(benchmark::State& state, const CorpusItem& item) {
  const Prepared p = prepare(item.derive, item.source);
  check_expands(p, item.derive + "/" + item.label,
                item.label.find("rejected") != std::string::npos);
  for (auto _ : state) {
    RunOutcome o = run_once(p, false);
    benchmark::DoNotOptimize(o);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PodFourFields(benchmark::State& state) {
  const Prepared p = prepare("Pod", four_field_struct());
  check_expands(p, "Pod/four fields", false);
  for (auto _ : state) {
    RunOutcome o = run_once(p, false);
    benchmark::DoNotOptimize(o);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PodFourFields)->Repetitions(15)->ReportAggregatesOnly(true);

void per_field(benchmark::State& state, const std::string& derive,
               bool enum_variants) {
  const size_t n = static_cast<size_t>(state.range(0));
  const Prepared p =
      prepare(derive, enum_variants ? wide_enum(n) : wide_struct(n));
  check_expands(p, derive + " of " + std::to_string(n), false);
  for (auto _ : state) {
    RunOutcome o = run_once(p, false);
    benchmark::DoNotOptimize(o);
  }
  state.counters["per_field"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                  benchmark::Counter::kInvert);
}

void BM_PodFields(benchmark::State& s) { per_field(s, "Pod", false); }
void BM_CheckedFields(benchmark::State& s) {
  per_field(s, "CheckedBitPattern", false);
}
void BM_ContiguousVariants(benchmark::State& s) {
  per_field(s, "Contiguous", true);
}
BENCHMARK(BM_PodFields)
    ->RangeMultiplier(10)
    ->Range(10, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckedFields)
    ->RangeMultiplier(10)
    ->Range(10, 100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContiguousVariants)
    ->RangeMultiplier(10)
    ->Range(10, 100000)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// The summary: medians measured here, outside Google Benchmark, so that the
// figures of the issue come out as one table.

using Clock = std::chrono::steady_clock;

/// The median time of one call of `fn`, in nanoseconds, over `samples`
/// batches that each run for about `batch_ns`.
template <class Fn>
double median_ns(Fn&& fn, int samples = 31, double batch_ns = 2e6) {
  // Calibrate the batch size on a first run.
  size_t batch = 1;
  for (;;) {
    auto t0 = Clock::now();
    for (size_t i = 0; i < batch; ++i) fn();
    double ns =
        std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    if (ns >= batch_ns / 4 || batch >= (size_t{1} << 24)) {
      batch = std::max<size_t>(
          1, static_cast<size_t>(batch * batch_ns / std::max(ns, 1.0)));
      break;
    }
    batch *= 4;
  }
  std::vector<double> times;
  for (int s = 0; s < samples; ++s) {
    auto t0 = Clock::now();
    for (size_t i = 0; i < batch; ++i) fn();
    times.push_back(
        std::chrono::duration<double, std::nano>(Clock::now() - t0).count() /
        static_cast<double>(batch));
  }
  std::nth_element(times.begin(), times.begin() + samples / 2, times.end());
  return times[samples / 2];
}

/// The smallest of three medians: on a shared machine a phase measured
/// while something else ran would otherwise skew the shares.
template <class Fn>
double quiet_ns(Fn&& fn) {
  double best = median_ns(fn);
  for (int i = 0; i < 2; ++i) best = std::min(best, median_ns(fn));
  return best;
}

/// Where the time of one expansion goes: decoding the input, parsing the
/// item, the derive's own work (checks and emitting), encoding the output,
/// and, among the derive's work, lexing the strings of helper attributes.
void print_phases(const std::string& derive, const std::string& label,
                  const std::string& source,
                  const std::vector<std::string>& lexed_strings) {
  const Prepared p = prepare(derive, source);
  const double total = quiet_ns([&] { run_once(p, false); });
  // Each measured step makes a context of its own, as run_expansion does,
  // so that repeating it keeps no texts.
  const double decode = quiet_ns([&] {
    ExpansionContext cx;
    TokenList t = decode_wire_tokens_in_place(p.wire.data(), p.wire.size());
    benchmark::DoNotOptimize(t);
  });
  const double parse = quiet_ns([&] {
    ExpansionContext cx;
    Result<DeriveItem> item = parse_derive_item(p.tokens);
    benchmark::DoNotOptimize(item);
  });
  const double entry = quiet_ns([&] {
    ExpansionContext cx;
    TokenList out = p.entry(cx, p.tokens);
    benchmark::DoNotOptimize(out);
  });
  ExpansionContext output_texts;
  const TokenList output = p.entry(output_texts, p.tokens);
  const double encode = quiet_ns([&] {
    FlatcastResult* r = to_compiler_tokens(output, p.call_site);
    flatcast_derive_free_result(r);
  });
  double lex = 0;
  for (const std::string& text : lexed_strings) {
    lex += quiet_ns([&] {
      ExpansionContext cx;
      Result<TokenList> t = lex_with_span(cx, text, call_site_span());
      benchmark::DoNotOptimize(t);
    });
  }
  const double emit = entry - parse;
  auto pct = [&](double v) { return 100.0 * v / total; };
  std::printf(
      "  %-18s %-16s %8.2f us  decode %4.1f%%  parse %4.1f%%  derive+emit "
      "%4.1f%% (lexing %4.1f%%)  encode %4.1f%%  other %4.1f%%\n",
      derive.c_str(), label.c_str(), total / 1000, pct(decode), pct(parse),
      pct(emit), pct(lex), pct(encode),
      pct(total - decode - parse - emit - encode));
}

void print_summary() {
  std::printf("\n== Summary (medians of 31 batches)\n");
#ifdef __OPTIMIZE__
  std::printf(
      "benchmark (and, through bench/core.sh, library) built with "
      "optimisation\n");
#else
  std::printf(
      "benchmark (and, through bench/core.sh, library) built without "
      "optimisation\n");
#endif
  {
    const Prepared p = prepare("Pod", four_field_struct());
    std::vector<double> medians;
    for (int i = 0; i < 5; ++i) {
      medians.push_back(median_ns([&] { run_once(p, false); }));
    }
    std::sort(medians.begin(), medians.end());
    std::printf(
        "Pod, four-field struct, through the C interface: median %.2f us "
        "(5 runs: %.2f-%.2f us)\n",
        medians[2] / 1000, medians.front() / 1000, medians.back() / 1000);
  }

  std::printf("\nPhases of one expansion:\n");
  print_phases("Pod", "plain", four_field_struct(), {});
  print_phases("Pod", "crate_path",
               "#[repr(C)]\n#[flatcast(crate = \"::engine::flatcast\")]\n"
               "struct Vertex { x: f32, y: f32, z: f32, color: u32 }\n",
               {"::engine::flatcast"});
  print_phases("Zeroable", "bound_attribute",
               "#[repr(C)]\n#[zeroable(bound = \"T: Copy, U: 'static\")]\n"
               "struct Counter<T, U> { count: u64, unit: "
               "::core::marker::PhantomData<(T, U)> }\n",
               {"T: Copy, U: 'static"});
  print_phases("CheckedBitPattern", "fieldless_enum",
               "#[repr(u8)]\nenum Weekday { Monday, Tuesday, Wednesday }\n",
               {});
  print_phases("Pod", "wide300", wide_struct(300), {});
  print_phases("CheckedBitPattern", "wide300", wide_struct(300), {});

  std::printf("\nTime per field (or variant), 10 to 100,000:\n");
  struct Scaling {
    const char* derive;
    bool variants;
  };
  for (Scaling s :
       {Scaling{"Pod", false}, Scaling{"Zeroable", false},
        Scaling{"CheckedBitPattern", false},
        Scaling{"TransparentWrapper", false}, Scaling{"Contiguous", true}}) {
    std::printf("  %-18s", s.derive);
    double lo = 1e300;
    double hi = 0;
    for (size_t n : {10, 100, 1000, 10000, 100000}) {
      std::string source = s.variants ? wide_enum(n) : wide_struct(n);
      if (std::string_view(s.derive) == "TransparentWrapper") {
        // One wrapped field and n - 1 zero-sized ones.
        source =
            "#[repr(transparent)]\n#[transparent(u32)]\nstruct Wide { "
            "value: u32,";
        for (size_t i = 1; i < n; ++i) {
          source +=
              " z" + std::to_string(i) + ": ::core::marker::PhantomData<u8>,";
        }
        source += " }\n";
      }
      const Prepared p = prepare(s.derive, source);
      check_expands(p, std::string(s.derive) + " of " + std::to_string(n),
                    false);
      const double per =
          median_ns([&] { run_once(p, false); }, n >= 10000 ? 3 : 31) /
          static_cast<double>(n);
      lo = std::min(lo, per);
      hi = std::max(hi, per);
      std::printf("  %zu: %6.1f ns", n, per);
    }
    std::printf("  | max/min %.2f\n", hi / lo);
  }
}

}  // namespace
}  // namespace flatcast_derive::bench

int main(int argc, char** argv) {
  using namespace flatcast_derive::bench;
  bool summary_only = false;
  bool summary = true;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--summary-only") == 0) {
      summary_only = true;
    } else if (std::strcmp(argv[i], "--no-summary") == 0) {
      summary = false;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  static const std::vector<CorpusItem> items = corpus();
  for (const CorpusItem& item : items) {
    benchmark::RegisterBenchmark(
        ("BM_Expand/" + item.derive + "/" + item.label).c_str(), BM_Expand,
        item);
  }
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (!summary_only) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (summary) print_summary();
  return 0;
}
