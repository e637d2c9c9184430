// SPDX-License-Identifier: BSD-3-Clause
// The spatial step map with its variational Jacobian, the symmetric gait by Newton's method, and
// its Floquet multipliers with their modes (the analyses of gait_analysis.h for the spatial
// walker, with what its description adds: the foot placement, the modes and the two-step cycle).
#include "spatial_gait.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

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

SpatialMode modeOfShare(double rollWeight) {
  if (rollWeight > kMixedAbove) return SpatialMode::Roll;
  if (rollWeight < kMixedBelow) return SpatialMode::Pitch;
  return SpatialMode::Mixed;
}

void setModeRadii(SpatialGaitResult& g) {
  g.spectralRadius = g.rollRadius = g.pitchRadius = 0;
  for (const SpatialMultiplier& m : g.multipliers) {
    const double size = std::abs(m.value);
    g.spectralRadius = std::fmax(g.spectralRadius, size);
    if (m.mode != SpatialMode::Pitch) g.rollRadius = std::fmax(g.rollRadius, size);
    if (m.mode != SpatialMode::Roll) g.pitchRadius = std::fmax(g.pitchRadius, size);
  }
}

namespace {

bool finiteMultipliers(const SpatialGaitResult& gait) {
  return std::all_of(gait.multipliers.begin(), gait.multipliers.end(),
                     [](const SpatialMultiplier& m) {
                       return std::isfinite(m.value.real()) && std::isfinite(m.value.imag());
                     });
}

}  // namespace

std::size_t conjugateOf(const SpatialGaitResult& gait, std::size_t i) {
  const std::complex<double> z = gait.multipliers[i].value;
  if (z.imag() == 0) return i;
  std::size_t best = i;
  double nearest = HUGE_VAL;
  for (std::size_t k = 0; k < kSpatialReduced; ++k) {
    const double d = std::abs(gait.multipliers[k].value - std::conj(z));
    if (k != i && d < nearest) {
      nearest = d;
      best = k;
    }
  }
  return best;
}

void carryModes(const SpatialGaitResult& from, SpatialGaitResult& to) {
  if (!finiteMultipliers(from) || !finiteMultipliers(to)) return;
  constexpr std::size_t n = kSpatialReduced;
  std::array<std::size_t, n> order{}, best{};
  std::iota(order.begin(), order.end(), 0);
  best = order;
  double least = HUGE_VAL;
  do {
    double cost = 0;
    for (std::size_t i = 0; i < n; ++i)
      cost += std::abs(to.multipliers[i].value - from.multipliers[order[i]].value);
    if (cost < least) {
      least = cost;
      best = order;
    }
  } while (std::next_permutation(order.begin(), order.end()));
  std::array<SpatialMode, n> modes{};
  for (std::size_t i = 0; i < n; ++i) {
    const SpatialMode before = from.multipliers[best[i]].mode;
    const std::size_t j = conjugateOf(to, i);
    if (j == i) {
      modes[i] = before == SpatialMode::Mixed ? modeOfShare(to.multipliers[i].rollWeight) : before;
    } else {
      const SpatialMode other = from.multipliers[best[j]].mode;
      modes[i] = before == other ? before : SpatialMode::Mixed;
    }
  }
  for (std::size_t i = 0; i < n; ++i) to.multipliers[i].mode = modes[i];
  setModeRadii(to);
}

namespace {

// The multipliers of a spectrum, each with its share and the mode of its share.
SpatialGaitResult multipliersOf(const Spectrum<kSpatialReduced>& s) {
  SpatialGaitResult g;
  for (std::size_t i = 0; i < kSpatialReduced; ++i) {
    SpatialMultiplier& m = g.multipliers[i];
    m.value = s.values[i];
    m.rollWeight = s.oddWeight[i];
    m.mode = modeOfShare(m.rollWeight);
  }
  return g;
}

}  // namespace

// The multipliers of A = S DP with the mode of each. With the coupling of roll and pitch in A (its
// entries between a roll and a pitch coordinate) scaled by t, A(0) holds a roll block and a pitch
// block, whose eigenvectors lie in one or the other: there each mode is exact. t is taken from 0
// to 1 and every multiplier keeps the mode of the one it continues (carryModes), a complex pair
// born of a roll and a pitch multiplier being mixed and a real multiplier leaving a mixed pair
// read from its share. The path of the multipliers does not depend on the units of the angles
// and rates (any change of coordinates within the roll ones and within the pitch ones leaves it),
// where the eigenvector's share does: a roll mode that the width couples to the pitch keeps its
// name while its share falls (from 0.89 at w = 0.05 to 0.03 at w = 0.3 for the walker M 6 kg,
// Mp 4 kg, l 1.2 m on 4 degrees).
void SpatialWalker::setSpectrum(GaitResult& g, const Spectrum<kReduced>& s) {
  if (!s.ok) return;
  const SpatialGaitResult given = multipliersOf(s);
  g.multipliers = given.multipliers;
  const Jacobian a = detail::mirroredJacobian<SpatialWalker>(g.jacobian);
  constexpr int kSteps = 64;
  SpatialGaitResult along;
  bool followed = true;
  for (int k = 0; k <= kSteps && followed; ++k) {
    const double t = static_cast<double>(k) / kSteps;
    Jacobian m = a;
    for (std::size_t i = 0; i < kReduced; ++i)
      for (std::size_t j = 0; j < kReduced; ++j)
        if (kSymmetry[i] != kSymmetry[j]) m[i][j] *= t;
    const Spectrum<kReduced> here = detail::spectrumOf<kReduced>(m, &kSymmetry);
    followed = here.ok;
    if (!followed) break;
    SpatialGaitResult next = multipliersOf(here);
    if (k > 0) carryModes(along, next);
    along = next;
  }
  if (followed) carryModes(along, g);
  setModeRadii(g);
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

const char* modeText(SpatialMode mode) {
  switch (mode) {
    case SpatialMode::Pitch:
      return "pitch";
    case SpatialMode::Roll:
      return "roll";
    case SpatialMode::Mixed:
      return "mixed";
  }
  return "";
}

const char* branchText(const SpatialGaitResult& gait, double w, char* buffer, std::size_t size) {
  if (!gait.fromPlanar) return "from the guess";
  if (std::isnan(gait.planarPeriod)) return "no planar gait of these legs to start from";
  const char* branch = gait.planarBranch == PlanarGaitBranch::LongStep    ? "long-step "
                       : gait.planarBranch == PlanarGaitBranch::ShortStep ? "short-step "
                                                                          : "";
  std::snprintf(buffer, size, "the %splanar gait (period %.4f s) %s", branch, gait.planarPeriod,
                w != 0 ? "followed out in w" : "at w = 0");
  return buffer;
}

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
