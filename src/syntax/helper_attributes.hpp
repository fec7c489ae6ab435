// The names of the derives' helper attributes and of the keys inside them:
// the names that the derive table registers and the rule sets read. They
// are the derives' names, which no part of the syntax layer reads; they
// stand in it because the bridge, the entries and the rule sets may all use
// this layer.
#pragma once

namespace flatcast_derive {

/// `#[flatcast(crate = "...")]`: the path under which emitted code reaches
/// the runtime library.
inline constexpr char kCrateAttributeName[] = "flatcast";
inline constexpr char kCrateAttributeKey[] = "crate";

/// `#[zeroable(bound = "...")]`: the custom bounds of Zeroable.
inline constexpr char kZeroableAttributeName[] = "zeroable";
inline constexpr char kZeroableBoundKey[] = "bound";

/// `#[transparent(Type)]`: the type that TransparentWrapper wraps.
inline constexpr char kTransparentAttributeName[] = "transparent";

}  // namespace flatcast_derive
