// SPDX-License-Identifier: BSD-3-Clause
// The analyses of the planar walker with its legs' mass at any point: the instances of
// gait_analysis.h and cascade_analysis.h for its description (planar_ab_walker.h).
#include "cascade.h"
#include "cascade_analysis.h"
#include "engine.h"
#include "gait_analysis.h"
#include "gait_homotopy.h"
#include "planar_ab_walker.h"

namespace engine {

// Answers each planar AB request by instantiating a shared analysis template with PlanarABWalker,
// which supplies the equations, the reduced chart and the parameter ranges. Single steps, gaits
// and branches go to detail, while cycles, cascades and Lyapunov exponents go to detail::periodic.
// No state is kept here between calls. The own-gait search differs in being picked by the type of
// params and in turning exceptions into a result itself.
StepMapResult stepMap(const PlanarABParams& params, const Reduced& x, const Settings& settings,
                      bool withJacobian) {
  return detail::checkedStepMap<PlanarABWalker>(params, x, settings, withJacobian);
}

FixedPointResult findFixedPoint(const PlanarABParams& params, const Reduced& guess,
                                const Settings& settings, const Progress& progress) {
  return detail::checkedGait<PlanarABWalker>(params, guess, settings, progress);
}

OwnGaitResult findOwnGait(const PlanarABParams& params, const Settings& settings) {
  try {
    return detail::ownGait(params, settings);
  } catch (...) {
    OwnGaitResult r;
    r.gait.status = Status::SolverFailed;
    // The size must be set on failure too, because the gait record writer copies fullSize numbers
    // out of q whatever the status.
    r.gait.fullSize = PlanarABWalker::kFull;
    r.gait.detail = "internal failure of the gait search";
    r.lost = r.gait.detail;
    return r;
  }
}

// PlanarABWalker::withValue turns which into fields: LegLength also rescales a to keep a / L, so L
// = 1, a = 0.5 taken to L = 2 gives a = 1.
ContinuationResult continueGait(const PlanarABParams& params, const Reduced& guess,
                                PlanarABVariable which, double from, double to, double stepSize,
                                const Settings& settings, const Progress& progress) {
  return detail::checkedBranch<PlanarABWalker>(params, guess, which, from, to, stepSize, settings,
                                               false, progress);
}

PeriodicGaitResult findPeriodicGait(const PlanarABParams& params, const std::vector<Reduced>& guess,
                                    int period, const Settings& settings,
                                    const Progress& progress) {
  return detail::periodic::checkedPeriodicGait<PlanarABWalker>(params, guess, period, settings,
                                                               progress);
}

// For MassPosition the range is of a / L, so checkParams admits 0 to 1, and exactly 1 only with I
// > 0.
CascadeResult followCascade(const PlanarABParams& params, const std::vector<Reduced>& guess,
                            PlanarABVariable which, double from, double to, double stepSize,
                            int doublings, const Settings& settings, const Progress& progress) {
  return detail::periodic::cascadeOf<PlanarABWalker>(params, guess, which, from, to, stepSize,
                                                     doublings, settings, progress);
}

// The adjacent ints transient and steps would still compile if swapped, so their order must be
// kept.
LyapunovResult lyapunovExponent(const PlanarABParams& params, const Reduced& x0, int transient,
                                int steps, const Settings& settings, const Progress& progress) {
  return detail::periodic::checkedLyapunov<PlanarABWalker>(params, x0, transient, steps, settings,
                                                           progress);
}

}  // namespace engine
