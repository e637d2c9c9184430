// SPDX-License-Identifier: BSD-3-Clause
// The planar step map P, from one post-impact state to the next, with its variational Jacobian
// (the analysis of gait_analysis.h for the planar walker); and the input checks the planar gait
// code shares.
#include <cmath>

#include "engine.h"
#include "gait_analysis.h"
#include "gait_internal.h"
#include "step_internal.h"

namespace engine {

const char* PlanarWalker::check(const Params& params, const Settings& settings) {
  const Walker walker(params);
  const char* detail = "";
  return checkInput(walker, settings, detail) == Status::Ok ? nullptr : detail;
}

StepResult PlanarWalker::step(const Params& params, const State& q, const Settings& settings) {
  return detail::planarStep(params, q, settings);
}

namespace detail {

double maxAbs(const Reduced& a, const Reduced& b) { return maxDifference(a, b); }

bool finiteReduced(const Reduced& x) { return allFiniteOf(x); }

const char* checkPlanarInput(const PlanarParams& params, const Settings& settings) {
  return PlanarWalker::check(params, settings);
}

}  // namespace detail

StepMapResult stepMap(const PlanarParams& params, const Reduced& x, const Settings& settings,
                      bool withJacobian) {
  return detail::checkedStepMap<PlanarWalker>(params, x, settings, withJacobian);
}

}  // namespace engine
