// SPDX-License-Identifier: BSD-3-Clause
// The walker on rough terrain: the terrain's random footfalls, the Monte Carlo's mean steps before
// the fall, and the entry points of terrain.h as instances of terrain_analysis.h, for the planar
// walker and for any walker whose description walks the terrain.
#include "terrain.h"

#include <Random123/philox.h>

#include <algorithm>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstdio>

#include "gait_analysis.h"
#include "terrain_analysis.h"
#include "walker_description.h"
#include "walkers.h"

namespace engine {

State expandTerrain(const TerrainState& z) { return {z[0], z[1], z[2], z[3], 0, 0}; }

TerrainState reduceTerrain(const State& q) { return {q[0], q[1], q[2], q[3]}; }

namespace {

// A uniform number in (0, 1) from the top 53 bits of a 64-bit word.
double unitInterval(std::uint64_t word) {
  return (static_cast<double>(word >> 11) + 0.5) * 0x1.0p-53;
}

}  // namespace

double terrainHeight(std::uint64_t seed, std::uint64_t index, std::uint64_t step, double sigma) {
  using Philox = r123::Philox4x64;
  const Philox::ctr_type counter = {{step, 0, 0, 0}};
  const Philox::key_type key = {{seed, index}};
  const Philox::ctr_type words = Philox()(counter, key);
  // Box-Muller on two independent uniforms
  const double u = unitInterval(words[0]), v = unitInterval(words[1]);
  return sigma * std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
}

std::vector<double> terrainHeights(std::uint64_t seed, std::uint64_t index, double sigma,
                                   int count) {
  std::vector<double> dh(static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t k = 0; k < dh.size(); ++k) dh[k] = terrainHeight(seed, index, k + 1, sigma);
  return dh;
}

namespace detail {

void summarizeWalkers(TerrainWalkers& r, int maxSteps) {
  double sum = 0, squares = 0;
  for (std::size_t i = 0; i < r.steps.size(); ++i) {
    if (r.endings[i] == Status::Cancelled) continue;
    (r.endings[i] == Status::Ok ? r.censored : r.falls) += 1;
    sum += r.steps[i];
  }
  r.stepsWalked = sum;
  const std::size_t n = r.falls + r.censored;
  const auto F = static_cast<double>(r.falls);
  if (r.censored == 0) {
    r.estimate = kSampleMean;
    r.mean = n > 0 ? sum / static_cast<double>(n) : NAN;
    for (std::size_t i = 0; i < r.steps.size(); ++i)
      if (r.endings[i] != Status::Cancelled) squares += std::pow(r.steps[i] - r.mean, 2);
    r.standardError =
        n > 1 ? std::sqrt(squares / static_cast<double>(n - 1) / static_cast<double>(n)) : NAN;
    r.lower = r.mean - 1.96 * r.standardError;
    r.upper = r.mean + 1.96 * r.standardError;
    return;
  }
  // a fall each step with probability p: the falls in `sum` steps are nearly Poisson, and the
  // exact interval of their rate (chi-square quantiles, here the incomplete gamma's) bounds 1/p
  r.estimate = kConstantFallRate;
  r.mean = r.falls > 0 ? sum / F : NAN;
  r.standardError = r.falls > 0 ? std::sqrt(r.mean * (r.mean + 1) / F) : NAN;
  r.lower = sum / boost::math::gamma_p_inv(F + 1, 0.975);
  r.upper = r.falls > 0 ? sum / boost::math::gamma_p_inv(F, 0.025) : HUGE_VAL;
  const double share = static_cast<double>(r.censored) / static_cast<double>(n);
  char text[400];
  if (r.falls == 0)
    std::snprintf(text, sizeof text,
                  "no walker fell within MaxSteps = %d steps (%zu of %zu censored): the mean is "
                  "only bounded below, at least %.4g steps (95%%); raise MaxSteps",
                  maxSteps, r.censored, n, r.lower);
  else if (share > kCensoredShare)
    std::snprintf(text, sizeof text,
                  "%zu of %zu walks (%.0f%%) were censored at MaxSteps = %d: the mean is the "
                  "constant-fall-rate estimate (steps walked / falls), not a sample mean; raise "
                  "MaxSteps for fewer censored walks",
                  r.censored, n, 100 * share, maxSteps);
  else
    text[0] = 0;
  r.note = text;
}

}  // namespace detail

// --- the planar walker's instances --------------------------------------------------------------

StepResult terrainStep(const PlanarParams& params, const State& q, double dh,
                       const Settings& settings) {
  return detail::terrainStepOf<PlanarWalker>(params, q, dh, settings);
}

TerrainWalkResult terrainWalk(const PlanarParams& params, const State& q,
                              const std::vector<double>& dh, const Settings& settings,
                              const Progress& progress) {
  return detail::terrainWalkOf<PlanarWalker>(params, q, dh, settings, progress);
}

TerrainWalkers terrainWalkers(const PlanarParams& params, const State& q0, double sigma,
                              std::uint64_t seed, std::uint64_t first, std::size_t count,
                              const Settings& settings, const Progress& progress) {
  return detail::terrainWalkersOf<PlanarWalker>(params, q0, sigma, seed, first, count, settings,
                                                progress);
}

SingleStepResponse singleStepResponse(const PlanarParams& params, const State& q0, double dh,
                                      double returnTol, const Settings& settings,
                                      const std::function<bool()>& goOn) {
  return detail::singleStepResponseOf<PlanarWalker>(params, q0, dh, returnTol, settings, goOn);
}

LargestStepResult largestSingleStep(const PlanarParams& params, const State& q0, double tol,
                                    const SurvivalScan& scan, const Settings& settings,
                                    const Progress& progress) {
  return detail::largestSingleStepOf<PlanarWalker>(params, q0, tol, scan, settings, progress);
}

TerrainMapResult terrainMap(const PlanarParams& params, const TerrainState& z, double dh,
                            const Settings& settings) {
  return detail::terrainMapOf<PlanarWalker>(params, z, dh, settings);
}

SensitivityResult gaitSensitivity(const PlanarParams& params, const State& q0, int steps,
                                  const Settings& settings) {
  return detail::gaitSensitivityOf<PlanarWalker>(params, q0, steps, settings);
}

// --- any walker on the terrain ------------------------------------------------------------------

namespace {

// run(D{}, params) for a walker whose description walks the terrain, else a Result of BadInput
// that says this walker does not.
template <class Result, class Run>
Result onTerrain(const Walker& walker, const Run& run) {
  return visitWalker(walker.kind(), [&](auto description) -> Result {
    using D = decltype(description);
    if constexpr (detail::kTerrainWalker<D>) {
      return run(description, D::of(walker));
    } else {
      Result r;
      r.status = Status::BadInput;
      r.detail = kNotOnTerrain;
      return r;
    }
  });
}

}  // namespace

double terrainLegLength(const Walker& walker) {
  return visitWalker(walker.kind(), [&](auto description) {
    using D = decltype(description);
    if constexpr (detail::kTerrainWalker<D>)
      return static_cast<double>(D::of(walker).L);
    else
      return static_cast<double>(NAN);
  });
}

FixedPointResult terrainGait(const Walker& walker, const Reduced& guess, const Settings& settings) {
  return onTerrain<FixedPointResult>(walker, [&](auto d, const auto& params) {
    return detail::checkedGait<decltype(d)>(params, guess, settings, {});
  });
}

OwnGaitResult terrainOwnGait(const Walker& walker, const Settings& settings) {
  return visitWalker(walker.kind(), [&](auto description) {
    using D = decltype(description);
    if constexpr (detail::kTerrainWalker<D>) {
      return findOwnGait(D::of(walker), settings);
    } else {
      OwnGaitResult r;
      r.gait.detail = kNotOnTerrain;
      r.lost = kNotOnTerrain;
      return r;
    }
  });
}

TerrainWalkResult terrainWalk(const Walker& walker, const State& q, const std::vector<double>& dh,
                              const Settings& settings, const Progress& progress) {
  return onTerrain<TerrainWalkResult>(walker, [&](auto d, const auto& params) {
    return detail::terrainWalkOf<decltype(d)>(params, q, dh, settings, progress);
  });
}

TerrainWalkers terrainWalkers(const Walker& walker, const State& q0, double sigma,
                              std::uint64_t seed, std::uint64_t first, std::size_t count,
                              const Settings& settings, const Progress& progress) {
  return onTerrain<TerrainWalkers>(walker, [&](auto d, const auto& params) {
    return detail::terrainWalkersOf<decltype(d)>(params, q0, sigma, seed, first, count, settings,
                                                 progress);
  });
}

LargestStepResult largestSingleStep(const Walker& walker, const State& q0, double tol,
                                    const SurvivalScan& scan, const Settings& settings,
                                    const Progress& progress) {
  return onTerrain<LargestStepResult>(walker, [&](auto d, const auto& params) {
    return detail::largestSingleStepOf<decltype(d)>(params, q0, tol, scan, settings, progress);
  });
}

SensitivityResult gaitSensitivity(const Walker& walker, const State& q0, int steps,
                                  const Settings& settings) {
  return onTerrain<SensitivityResult>(walker, [&](auto d, const auto& params) {
    return detail::gaitSensitivityOf<decltype(d)>(params, q0, steps, settings);
  });
}

ChainResult terrainChain(const Walker& walker, const State& q0, double sigma,
                         const ChainSettings& chain, const Settings& settings,
                         const Progress& progress, const Progress& exploring) {
  return onTerrain<ChainResult>(walker, [&](auto d, const auto& params) {
    return detail::terrainChainOf<decltype(d)>(params, q0, sigma, chain, settings, progress,
                                               exploring);
  });
}

}  // namespace engine
