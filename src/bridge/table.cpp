// The exported derive table: nine rows, each naming its derive, the helper
// attributes it registers and the run function that answers it.
#include "bridge/run_expansion.hpp"
#include "flatcast_derive/abi.h"
#include "lib.hpp"
#include "syntax/helper_attributes.hpp"

namespace flatcast_derive {

namespace {

// The run function of one row: the entry is fixed when the library is
// built, so each row has its own C-callable function.
template <EntryFunction Entry>
FlatcastResult* run_row(const FlatcastExpansion* expansion) {
  return run_expansion(expansion, Entry);
}

constexpr const char* kCrateAttribute[] = {kCrateAttributeName};
constexpr const char* kZeroableAttributes[] = {kCrateAttributeName,
                                               kZeroableAttributeName};
constexpr const char* kTransparentAttributes[] = {kCrateAttributeName,
                                                  kTransparentAttributeName};

}  // namespace

}  // namespace flatcast_derive

extern "C" {

// Hosts may number their span handles here; the library never touches it.
FlatcastHandleCounters flatcast_derive_handle_counters = {};

}  // extern "C"

namespace flatcast_derive {
namespace {

#define FCD_ROW(name, attributes, count, entry)           \
  FlatcastDeriveEntry {                                   \
    FLATCAST_ENTRY_DERIVE, name, attributes, count,       \
        &flatcast_derive_handle_counters, &run_row<entry> \
  }

const FlatcastDeriveEntry kEntries[] = {
    FCD_ROW("Pod", kCrateAttribute, 1, derive_pod),
    FCD_ROW("AnyBitPattern", kCrateAttribute, 1, derive_anybitpattern),
    FCD_ROW("Zeroable", kZeroableAttributes, 2, derive_zeroable),
    FCD_ROW("NoUninit", kCrateAttribute, 1, derive_no_uninit),
    FCD_ROW("CheckedBitPattern", kCrateAttribute, 1, derive_maybe_pod),
    FCD_ROW("TransparentWrapper", kTransparentAttributes, 2,
            derive_transparent),
    FCD_ROW("Contiguous", nullptr, 0, derive_contiguous),
    FCD_ROW("ByteEq", nullptr, 0, derive_byte_eq),
    FCD_ROW("ByteHash", nullptr, 0, derive_byte_hash),
};

#undef FCD_ROW

}  // namespace
}  // namespace flatcast_derive

extern "C" const FlatcastDeriveTable flatcast_derive_table = {
    FLATCAST_DERIVE_ABI_VERSION,
    sizeof(flatcast_derive::kEntries) / sizeof(flatcast_derive::kEntries[0]),
    flatcast_derive::kEntries,
};
