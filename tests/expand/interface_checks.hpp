// Checks of the library's C interface as a host that loaded it by path sees
// it: the table found by symbol, and malformed input answered by panics.
#pragma once

#include <cstddef>

#include "host.hpp"

namespace flatcast_derive::host {

/// Runs every check, printing a line for each failure; counts the results.
void run_interface_checks(const DeriveLibrary& library, size_t& passed,
                          size_t& failed);

}  // namespace flatcast_derive::host
