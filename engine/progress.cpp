// SPDX-License-Identifier: BSD-3-Clause
// Progress lines of long runs.
#include "progress.h"

#include <cstdio>

namespace engine {

std::string progressLine(const std::string& what, std::size_t done, std::size_t total,
                         const std::string& unit, double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, " of %zu ", total);
  std::string line = what + ": " + std::to_string(done) + text + unit;
  std::snprintf(text, sizeof text, ", %.1f s", seconds);
  line += text;
  if (done > 0 && done < total) {
    const double left = seconds * static_cast<double>(total - done) / static_cast<double>(done);
    std::snprintf(text, sizeof text, ", about %.1f s left", left);
    line += text;
  }
  return line;
}

}  // namespace engine
