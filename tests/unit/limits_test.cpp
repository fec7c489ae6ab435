// Inputs at the edge of what the derives must take: 100,000 nested groups,
// generic arguments or minus signs, items of 100,000 fields or variants, and
// string literals of 1 MiB in the helper attributes. Each is answered, by
// all nine rows of the derive table, with well-formed tokens or one compile
// error, with output linear in its size, and the deepest nesting the parser
// accepts runs within 1 MiB of stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../load/stack_probe.hpp"
#include "../sanitizer.hpp"
#include "bridge/wire.hpp"
#include "flatcast_derive/abi.h"
#include "host.hpp"
#include "syntax/error.hpp"
#include "syntax/lexer.hpp"
#include "syntax/literal.hpp"

namespace flatcast_derive {
namespace {

using testing_support::kSanitized;

constexpr size_t kMiB = 1024 * 1024;

// ---------------------------------------------------------------------------
// Running a row the way a host does

struct Outcome {
  /// Keeps the texts of `tokens`.
  std::unique_ptr<ExpansionContext> texts =
      std::make_unique<ExpansionContext>();
  uint32_t kind = FLATCAST_RESULT_TOKENS;
  std::string panic_text;
  TokenList tokens;
  /// The message when the output is exactly one compile error.
  std::optional<std::string> error;
};

std::string describe(const Outcome& o) {
  if (o.kind != FLATCAST_RESULT_TOKENS) return "panic: " + o.panic_text;
  if (o.error) return "error: " + o.error->substr(0, 200);
  return "tokens: " + print_tokens(o.tokens).substr(0, 200);
}

std::optional<std::string> compile_error_message(const TokenList& t) {
  if (t.size() != 10 || !t[5].is_identifier("compile_error") ||
      !t[8].is_literal()) {
    return std::nullopt;
  }
  return string_literal_value(t[8].text);
}

// The source is lexed with the library's handles (from 1); on the wire the
// host's handles are one less, and the call site follows the input's.
struct Prepared {
  std::vector<uint8_t> wire;
  uint32_t call_site = 0;
};

Prepared prepare(std::string_view source) {
  ExpansionContext cx;
  Result<LexedSource> lexed = lex_source(cx, source, 1);
  if (!lexed) {
    ADD_FAILURE() << "the test input does not lex: " << lexed.error().message;
    return {};
  }
  auto call_site = static_cast<uint32_t>(lexed->ranges.size());
  return {host::encode_wire_tokens(lexed->tokens, call_site), call_site};
}

FlatcastResult* call_row(uint32_t row, const Prepared& input) {
  FlatcastExpansion expansion{};
  expansion.input = input.wire.data();
  expansion.input_length = input.wire.size();
  expansion.call_site = expansion.def_site = expansion.mixed_site =
      input.call_site;
  return flatcast_derive_table.entries[row].run(&expansion);
}

// Reads and frees a result; the tokens keep their texts in the outcome.
Outcome take_outcome(FlatcastResult* result, uint32_t call_site) {
  Outcome outcome;
  outcome.kind = result->kind;
  if (result->kind == FLATCAST_RESULT_TOKENS) {
    std::string fault;
    std::optional<TokenList> tokens = host::decode_output(
        *outcome.texts, result->data, result->length, call_site, fault);
    if (tokens) {
      outcome.tokens = std::move(*tokens);
    } else {
      ADD_FAILURE() << fault;
    }
    outcome.error = compile_error_message(outcome.tokens);
  } else {
    outcome.panic_text.assign(reinterpret_cast<const char*>(result->data),
                              result->length);
  }
  flatcast_derive_free_result(result);
  return outcome;
}

Outcome run_row(uint32_t row, const Prepared& input) {
  return take_outcome(call_row(row, input), input.call_site);
}

const char* row_name(uint32_t row) {
  return flatcast_derive_table.entries[row].name;
}

uint32_t row_count() { return flatcast_derive_table.entry_count; }

double seconds_for(uint32_t row, const Prepared& input, Outcome* out) {
  auto start = std::chrono::steady_clock::now();
  Outcome o = run_row(row, input);
  double s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  if (out != nullptr) *out = std::move(o);
  return s;
}

// ---------------------------------------------------------------------------
// Generated inputs

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

/// A construct nested n times; `in_item` when it lies in the item's own
/// grammar, which every derive parses.
struct NestingShape {
  const char* name;
  bool in_item;
  std::string (*make)(size_t n);
};

const NestingShape kNestingShapes[] = {
    {"parenthesised types", true,
     [](size_t n) {
       return "#[repr(C)] struct S { a: " + repeat("(", n) + "u8" +
              repeat(")", n) + " }";
     }},
    {"tuple types", true,
     [](size_t n) {
       return "#[repr(C)] struct S(" + repeat("(", n) + "u8" + repeat(",)", n) +
              ");";
     }},
    {"array types", true,
     [](size_t n) {
       return "#[repr(C)] struct S { a: " + repeat("[", n) + "u8" +
              repeat("; 1]", n) + " }";
     }},
    {"generic arguments", true,
     [](size_t n) {
       return "#[repr(transparent)] struct S<T> { a: " + repeat("W<", n) + "T" +
              repeat(">", n) + " }";
     }},
    {"references", true,
     [](size_t n) {
       return "#[repr(C)] struct S<'a> { a: " + repeat("&'a ", n) + "u8 }";
     }},
    {"bounds in a where clause", true,
     [](size_t n) {
       return "#[repr(C)] struct S<T> where T: " + repeat("A<", n) + "u8" +
              repeat(">", n) + " { a: T }";
     }},
    {"minus signs in a discriminant", true,
     [](size_t n) {
       return "#[repr(i32)] enum E { A = " + repeat("- ", n) + "1, B }";
     }},
    {"joined minus signs in a discriminant", true,
     [](size_t n) {
       return "#[repr(i32)] enum E { A = " + repeat("-", n) + "1, B }";
     }},
    {"parentheses in a discriminant", true,
     [](size_t n) {
       return "#[repr(u8)] enum E { A = " + repeat("(", n) + "0" +
              repeat(")", n) + ", B }";
     }},
    {"blocks in an array length", true,
     [](size_t n) {
       return "#[repr(C)] struct S { a: [u8; " + repeat("{", n) + "1" +
              repeat("}", n) + "] }";
     }},
    {"groups in a repr attribute", false,
     [](size_t n) {
       return "#[repr(" + repeat("(", n) + "C" + repeat(")", n) +
              ")] struct S;";
     }},
    {"groups in an unrelated attribute", false,
     [](size_t n) {
       return "#[doc(" + repeat("[", n) + repeat("]", n) +
              ")] #[repr(C)] struct S { a: u8 }";
     }},
    {"generic arguments in a bound literal", false,
     [](size_t n) {
       return "#[zeroable(bound = \"T: " + repeat("A<", n) + "u8" +
              repeat(">", n) + "\")] struct S<T> { a: T }";
     }},
    {"groups in a crate literal", false,
     [](size_t n) {
       return "#[flatcast(crate = \"" + repeat("(", n) + repeat(")", n) +
              "\")] #[repr(C)] struct S { a: u8 }";
     }},
    {"generic arguments in a transparent attribute", false,
     [](size_t n) {
       return "#[repr(transparent)] #[transparent(" + repeat("W<", n) + "u8" +
              repeat(">", n) + ")] struct S { a: u8 }";
     }},
};

bool is_nesting_error(const Outcome& o) {
  return o.error && o.error->find("nesting too deep") != std::string::npos;
}

// Checks what every input must get: tokens (well formed: they decoded), not
// a panic.
void expect_answered(uint32_t row, const Outcome& o, std::string_view what) {
  EXPECT_EQ(o.kind, FLATCAST_RESULT_TOKENS)
      << row_name(row) << " on " << what << ": " << describe(o);
}

// ---------------------------------------------------------------------------
// Depth

// Nesting in the item's own grammar is the parser's nesting error for every
// derive; nesting in attribute arguments gets each derive's own answer.
TEST(Limits, HundredThousandLevelsOfNestingAreAnsweredForEveryDerive) {
  constexpr size_t kDepth = 100000;
  for (const NestingShape& shape : kNestingShapes) {
    Prepared input = prepare(shape.make(kDepth));
    for (uint32_t row = 0; row < row_count(); ++row) {
      Outcome o = run_row(row, input);
      expect_answered(row, o, shape.name);
      if (shape.in_item) {
        EXPECT_TRUE(is_nesting_error(o))
            << row_name(row) << " on " << shape.name << ": " << describe(o);
      }
    }
  }
}

// The deepest input of each shape that the parser still accepts, found by
// bisection, and the stack that each row needs for it.
struct DeepestRun {
  const char* shape = "";
  size_t depth = 0;
  uint32_t row = 0;
  size_t stack = 0;
};

struct ProbeCall {
  uint32_t row;
  const Prepared* input;
  FlatcastResult* result = nullptr;
};

void probe_work(void* context) {
  auto* call = static_cast<ProbeCall*>(context);
  call->result = call_row(call->row, *call->input);
}

TEST(Limits, DeepestAcceptedNestingRunsWithinOneMebibyteOfStack) {
  ExpansionContext cx;
  // The sanitizers make every frame larger (and move some to the heap);
  // their build checks a looser bound.
  const size_t limit = kSanitized ? 8 * kMiB : 1 * kMiB;
  probe::StackProbe probe(64 * kMiB);
  DeepestRun worst;
  for (const NestingShape& shape : kNestingShapes) {
    DeepestRun shape_worst{shape.name};
    for (uint32_t row = 0; row < row_count(); ++row) {
      // Largest depth in [1, 4096] that is not the nesting error.
      size_t low = 1, high = 4096;
      if (is_nesting_error(run_row(row, prepare(shape.make(low))))) continue;
      if (!is_nesting_error(run_row(row, prepare(shape.make(high))))) {
        low = high;
      }
      while (high - low > 1) {
        size_t mid = low + (high - low) / 2;
        if (is_nesting_error(run_row(row, prepare(shape.make(mid))))) {
          high = mid;
        } else {
          low = mid;
        }
      }
      Prepared input = prepare(shape.make(low));
      ProbeCall call{row, &input};
      size_t used = probe.run(&probe_work, &call);
      ASSERT_GT(used, 0u) << "the probe thread could not run";
      expect_answered(row, take_outcome(call.result, input.call_site),
                      shape.name);
      EXPECT_LT(used, limit) << row_name(row) << " on " << low << " "
                             << shape.name << " used " << used << " bytes";
      if (used > shape_worst.stack) shape_worst = {shape.name, low, row, used};
    }
    std::printf("  %-45s depth %4zu: %4zu KiB (%s)\n", shape.name,
                shape_worst.depth, shape_worst.stack / 1024,
                row_name(shape_worst.row));
    if (shape_worst.stack > worst.stack) worst = shape_worst;
  }
  std::printf(
      "deepest accepted nesting: stack high-water mark %zu KiB "
      "(%s, depth %zu, %s)\n",
      worst.stack / 1024, row_name(worst.row), worst.depth, worst.shape);
}

// The derives wrap parsed pieces in tokens of their own and parse those
// again (a trait path with the field type as its generic argument, a
// predicate on the field type): a field type at the deepest nesting the
// item's parser accepts must parse again there, not end in a panic.
TEST(Limits, TheDeepestAcceptedFieldTypeIsWrappedAndBounded) {
  struct Case {
    uint32_t row;
    std::string (*make)(size_t n);
  };
  const Case cases[] = {
      {5,  // TransparentWrapper: `TransparentWrapper<W<W<...>>>`
       [](size_t n) {
         return "#[repr(transparent)] struct S<T> { a: " + repeat("W<", n) +
                "T" + repeat(">", n) + " }";
       }},
      {2,  // Zeroable: the bound `W<W<...>>: Zeroable` of perfect derive
       [](size_t n) {
         return "#[zeroable(bound = \"\")] struct S<T> { a: " +
                repeat("W<", n) + "T" + repeat(">", n) + " }";
       }},
      {2,
       [](size_t n) {
         return "#[zeroable(bound = \"\")] struct S<T> { a: " + repeat("[", n) +
                "T" + repeat("; 1]", n) + " }";
       }},
  };
  for (const Case& c : cases) {
    size_t depth = 1;
    while (!is_nesting_error(run_row(c.row, prepare(c.make(depth + 1))))) {
      ++depth;
      ASSERT_LT(depth, 1000u) << "no nesting limit";
    }
    Outcome o = run_row(c.row, prepare(c.make(depth)));
    EXPECT_EQ(o.kind, FLATCAST_RESULT_TOKENS)
        << row_name(c.row) << " at depth " << depth << ": " << describe(o);
    EXPECT_FALSE(o.error) << row_name(c.row) << " at depth " << depth << ": "
                          << describe(o);
  }
}

// ---------------------------------------------------------------------------
// Size

/// An input whose size grows with n.
struct Shape {
  const char* name;
  std::string (*make)(size_t n);
};

const Shape kSizeShapes[] = {
    {"struct fields",
     [](size_t n) {
       std::string s = "#[repr(C)] struct S {";
       for (size_t i = 0; i < n; ++i) s += " f" + std::to_string(i) + ": u8,";
       return s + " }";
     }},
    {"tuple fields of a generic struct",
     [](size_t n) {
       return "#[repr(C, packed)] struct S<T>(" + repeat("T, ", n) + ");";
     }},
    {"enum variants",
     [](size_t n) {
       std::string s = "#[repr(u32)] enum E {";
       for (size_t i = 0; i < n; ++i) s += " V" + std::to_string(i) + ",";
       return s + " }";
     }},
    {"variants with fields",
     [](size_t n) {
       std::string s = "#[repr(C, u8)] enum E {";
       for (size_t i = 0; i < n; ++i) {
         s += " V" + std::to_string(i) + "(u8, u16),";
       }
       return s + " }";
     }},
    {"generic parameters",
     [](size_t n) {
       std::string s = "#[repr(transparent)] struct S<";
       for (size_t i = 0; i < n; ++i) s += "T" + std::to_string(i) + ", ";
       return s + "> { a: u8 }";
     }},
    {"a crate path literal",
     [](size_t n) {
       return "#[flatcast(crate = \"" + repeat("seg::", n) +
              "flatcast\")] #[repr(C)] struct S { a: u8 }";
     }},
    {"a crate literal of one name",
     [](size_t n) {
       return "#[flatcast(crate = \"" + repeat("a", 5 * n) +
              "\")] #[repr(C)] struct S { a: u8 }";
     }},
    {"a bound literal",
     [](size_t n) {
       return "#[zeroable(bound = \"" + repeat("T: Copy, ", n) +
              "\")] struct S<T> { a: T }";
     }},
    {"an unparsable bound literal",
     [](size_t n) {
       return "#[zeroable(bound = \"" + repeat("T: +; ", n) +
              "\")] struct S<T> { a: T }";
     }},
};

// Every row's work is linear in the input: four times the input gives at
// most a little over four times the output. What is compared is counted, not
// timed, so that a loaded machine cannot fail the ring; the time per field,
// from 10 to 100,000 fields, is what bench/core.sh measures. The times of
// both runs are printed under the sanitizers or FLATCAST_LIMITS_VERBOSE.
TEST(Limits, LargeItemsGiveLinearOutput) {
  size_t large_size = 10000;
  if (const char* n = std::getenv("FLATCAST_LIMITS_SIZE")) {
    large_size = std::stoul(n);
  }
  const bool verbose =
      kSanitized || std::getenv("FLATCAST_LIMITS_VERBOSE") != nullptr;
  for (const Shape& shape : kSizeShapes) {
    Prepared small = prepare(shape.make(large_size / 4));
    Prepared large = prepare(shape.make(large_size));
    for (uint32_t row = 0; row < row_count(); ++row) {
      Outcome o_small;
      Outcome o_large;
      const double t_small = seconds_for(row, small, &o_small);
      const double t_large = seconds_for(row, large, &o_large);
      expect_answered(row, o_large, shape.name);
      if (verbose) {
        std::printf("  %-35s %-18s %8.3f s %8.3f s\n", shape.name,
                    row_name(row), t_small, t_large);
      }
      // A constant part (the impl header, a compile error) makes the ratio
      // smaller than 4, never larger.
      const size_t n_small = o_small.tokens.size();
      const size_t n_large = o_large.tokens.size();
      EXPECT_LE(n_large, 4 * n_small + 4 * n_small / 16 + 64)
          << row_name(row) << " on " << shape.name << ": " << n_small
          << " tokens for " << large_size / 4 << ", " << n_large
          << " tokens for " << large_size;
    }
  }
}

// The full size once: every row answers an item of 100,000 fields and one
// of 100,000 variants, and those that take such an item give its impls.
TEST(Limits, HundredThousandFieldsOrVariantsAreAnswered) {
  constexpr size_t kCount = 100000;
  struct Case {
    const char* shape;
    std::vector<std::string_view> accepted_by;
  };
  const Case cases[] = {
      {"struct fields",
       {"Pod", "AnyBitPattern", "Zeroable", "NoUninit", "CheckedBitPattern",
        "ByteEq", "ByteHash"}},
      {"enum variants",
       {"Zeroable", "NoUninit", "CheckedBitPattern", "Contiguous", "ByteEq",
        "ByteHash"}},
  };
  for (const Case& c : cases) {
    const Shape* shape = nullptr;
    for (const Shape& s : kSizeShapes) {
      if (std::string_view(s.name) == c.shape) shape = &s;
    }
    ASSERT_NE(shape, nullptr) << c.shape;
    Prepared input = prepare(shape->make(kCount));
    for (uint32_t row = 0; row < row_count(); ++row) {
      Outcome o = run_row(row, input);
      expect_answered(row, o, c.shape);
      bool accepted = std::find(c.accepted_by.begin(), c.accepted_by.end(),
                                row_name(row)) != c.accepted_by.end();
      EXPECT_EQ(!o.error, accepted)
          << row_name(row) << " on " << c.shape << ": " << describe(o);
    }
  }
}

// A string literal of 1 MiB in each helper attribute that takes one.
TEST(Limits, MebibyteStringLiteralsAreAnswered) {
  const std::string mib_path = repeat("abcdefgh::", kMiB / 10) + "flatcast";
  const std::string mib_name = repeat("x", kMiB);
  const std::string mib_bound = repeat("T: Copy, ", kMiB / 9);
  const std::string mib_noise = repeat("\\u{1F600}<(", kMiB / 11);
  const std::string inputs[] = {
      "#[flatcast(crate = \"" + mib_path + "\")] #[repr(C)] struct S { a: u8 }",
      "#[flatcast(crate = \"" + mib_name + "\")] #[repr(C)] struct S { a: u8 }",
      "#[flatcast(crate = \"" + mib_noise +
          "\")] #[repr(C)] struct S { a: u8 }",
      "#[zeroable(bound = \"" + mib_bound + "\")] struct S<T> { a: T }",
      "#[zeroable(bound = \"" + mib_noise + "\")] struct S<T> { a: T }",
      "#[zeroable(bound = \"" + mib_path + "\")] struct S<T> { a: T }",
  };
  for (const std::string& source : inputs) {
    Prepared input = prepare(source);
    for (uint32_t row = 0; row < row_count(); ++row) {
      Outcome o = run_row(row, input);
      expect_answered(row, o, source.substr(0, 40));
    }
  }
}

}  // namespace
}  // namespace flatcast_derive
