// SPDX-License-Identifier: BSD-3-Clause
// Period-k gaits by multiple shooting, the cascade of period doublings followed branch by branch,
// and the largest Lyapunov exponent of a walk: the planar walker's instances of
// cascade_analysis.h.
#include "cascade.h"

#include "cascade_analysis.h"

namespace engine {

// Each function forwards its arguments unchanged to a shared template, fixed to PlanarWalker where
// that template takes a walker description, so a change to the numerics belongs in the template
// and can reach other walkers too.
const char* stabilityText(const PeriodicGaitResult& gait, char* buffer, std::size_t size) {
  return detail::stabilityTextOf(gait, buffer, size);
}

PeriodicGaitResult findPeriodicGait(const PlanarParams& params, const std::vector<Reduced>& guess,
                                    int period, const Settings& settings,
                                    const Progress& progress) {
  return detail::periodic::checkedPeriodicGait<PlanarWalker>(params, guess, period, settings,
                                                             progress);
}

// `which` is the planar walker's Parameter; the planar_ab walker varies a PlanarABVariable
// instead, so the argument types keep the two apart.
CascadeResult followCascade(const PlanarParams& params, const std::vector<Reduced>& guess,
                            Parameter which, double from, double to, double stepSize, int doublings,
                            const Settings& settings, const Progress& progress) {
  return detail::periodic::cascadeOf<PlanarWalker>(params, guess, which, from, to, stepSize,
                                                   doublings, settings, progress);
}

LyapunovResult lyapunovExponent(const PlanarParams& params, const Reduced& x0, int transient,
                                int steps, const Settings& settings, const Progress& progress) {
  return detail::periodic::checkedLyapunov<PlanarWalker>(params, x0, transient, steps, settings,
                                                         progress);
}

namespace detail {

// Enters the walk directly, not through checkedLyapunov as lyapunovExponent does. The sweep in
// batch.cpp uses the same template this way, after checking parameters, starts and step count
// itself; its progress returns false once the batch is stopped, and it then reads
// Status::Cancelled from the result.
LyapunovResult lyapunovWalk(const PlanarParams& params, const Reduced& x0, int transient, int steps,
                            const Settings& settings, const Progress& progress) {
  return periodic::lyapunovWalk<PlanarWalker>(params, x0, transient, steps, settings, progress);
}

}  // namespace detail

}  // namespace engine
