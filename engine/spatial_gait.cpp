// SPDX-License-Identifier: BSD-3-Clause
// The spatial step map with its variational Jacobian, the symmetric gait by Newton's method, and
// its Floquet multipliers with their modes (the analyses of gait_analysis.h for the spatial
// walker, with what its description adds: the foot placement, the modes and the two-step cycle).
#include "spatial_gait.h"

#include <algorithm>
#include <cmath>

#include "gait_analysis.h"
#include "spatial_internal.h"

namespace engine {

State SpatialWalker::expand(const Params& params, const X& x) {
  const double swing = std::acos(std::cos(x[1]) - (params.w / params.l) * std::tan(x[0]));
  return {x[0], x[1], swing - x[1], x[2], x[3], x[4]};
}

const char* SpatialWalker::check(const Params& params, const Settings& settings) {
  return detail::checkSpatialInput(params, settings);
}

StepResult SpatialWalker::step(const Params& params, const State& q, const Settings& settings) {
  Walker walker(params);
  return engine::step(walker, q, settings);
}

// The multipliers of S DP with the mode of each: the share of its unit eigenvector on the roll
// and the roll rate.
void SpatialWalker::setSpectrum(GaitResult& g, const Spectrum<kReduced>& s) {
  if (!s.ok) return;
  for (std::size_t i = 0; i < kReduced; ++i) {
    SpatialMultiplier& m = g.multipliers[i];
    m.value = s.values[i];
    m.rollWeight = s.oddWeight[i];
    m.mode = m.rollWeight > 0.5 ? SpatialMode::Roll : SpatialMode::Pitch;
  }
  g.spectralRadius = g.rollRadius = g.pitchRadius = 0;
  for (const SpatialMultiplier& m : g.multipliers) {
    const double size = std::abs(m.value);
    g.spectralRadius = std::fmax(g.spectralRadius, size);
    double& modeRadius = m.mode == SpatialMode::Roll ? g.rollRadius : g.pitchRadius;
    modeRadius = std::fmax(modeRadius, size);
  }
}

void SpatialWalker::finishGait(const Params& params, GaitResult& g, const X& x,
                               const Jacobian& jacobian, const Settings& settings) {
  const MapResult second =
      detail::mapWithJacobian<SpatialWalker>(mirrored(params), mirrorSpatial(x), settings);
  accumulate(g.stats, second.step.stats);
  if (second.status != Status::Ok) return;
  using Matrix = Eigen::Matrix<double, kReduced, kReduced>;
  const Matrix product =
      detail::toEigenMatrix<kReduced>(second.jacobian) * detail::toEigenMatrix<kReduced>(jacobian);
  const Eigen::EigenSolver<Matrix> solver(product, false);
  if (solver.info() != Eigen::Success) return;
  for (std::size_t i = 0; i < kReduced; ++i) g.twoStep[i] = solver.eigenvalues()[i];
  std::sort(g.twoStep.begin(), g.twoStep.end(), detail::byRealPart);
}

State expandSpatial(const SpatialParams& params, const SpatialReduced& x) {
  return SpatialWalker::expand(params, x);
}

SpatialReduced reduceSpatial(const State& q) { return SpatialWalker::reduce(q); }

SpatialReduced mirrorSpatial(const SpatialReduced& x) { return detail::mirrorOf<SpatialWalker>(x); }

const char* modeText(SpatialMode mode) { return mode == SpatialMode::Roll ? "roll" : "pitch"; }

const char* stabilityText(const SpatialGaitResult& gait, char* buffer, std::size_t size) {
  return detail::stabilityTextOf(gait, buffer, size);
}

SpatialStepMapResult spatialStepMap(const SpatialParams& params, const SpatialReduced& x,
                                    const Settings& settings, bool withJacobian) {
  return detail::checkedStepMap<SpatialWalker>(params, x, settings, withJacobian);
}

SpatialGaitResult findSpatialGait(const SpatialParams& params, const SpatialReduced& guess,
                                  const Settings& settings, const Progress& progress) {
  return detail::checkedGait<SpatialWalker>(params, guess, settings, progress);
}

}  // namespace engine
