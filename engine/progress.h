// SPDX-License-Identifier: BSD-3-Clause
// The one form of a progress line of a long run, for every binding: the MEX gateways print it
// after "tavik_walk ", the Python module after "tavik ", and
// toolbox/+tavik_internal/progress_line.m writes the same line for the library's own loops and the
// cluster drivers.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// "sweep: 120 of 501 values, 12.0 s, about 38.0 s left": the items done of the total, the
// seconds so far and the time left estimated from the rate so far. Before the first item is done
// (no rate yet) and once all are, the line ends after the seconds so far. No newline.
std::string progressLine(const std::string& what, std::size_t done, std::size_t total,
                         const std::string& unit, double seconds);

}  // namespace engine
