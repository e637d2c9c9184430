// SPDX-License-Identifier: BSD-3-Clause
// The planar walker on rough terrain: the step onto a footfall dh, walks over given footfalls,
// Monte Carlo of many walkers on independent random terrains, the largest single step survived,
// and the linearised terrain step map behind the gait sensitivity norm.
#include "terrain.h"

#include <Random123/philox.h>

#include <algorithm>
#include <atomic>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstdio>
#include <functional>

#include "terrain_internal.h"

namespace engine {

using detail::TerrainModel;
using detail::Vec;

State expandTerrain(const TerrainState& z) { return {z[0], z[1], z[2], z[3], 0, 0}; }

TerrainState reduceTerrain(const State& q) { return {q[0], q[1], q[2], q[3]}; }

namespace {

// A uniform number in (0, 1) from the top 53 bits of a 64-bit word.
double unitInterval(std::uint64_t word) {
  return (static_cast<double>(word >> 11) + 0.5) * 0x1.0p-53;
}

Walker planarWalker(const PlanarParams& params) {
  Walker w;
  w.planar = params;
  return w;
}

const char* checkTerrainInput(const PlanarParams& params, const Settings& settings) {
  const char* detail = "";
  return checkInput(planarWalker(params), settings, detail) == Status::Ok ? nullptr : detail;
}

bool finiteState(const State& q) {
  for (int i = 0; i < 5; ++i)
    if (!std::isfinite(q[i])) return false;
  return true;
}

double maxDeviation(const State& a, const State& b) {
  double m = 0;
  for (int i = 0; i < 4; ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
  return std::isnan(m) ? HUGE_VAL : m;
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

StepResult terrainStep(const PlanarParams& params, const State& q, double dh,
                       const Settings& settings) {
  if (dh == 0) return detail::planarStep(params, q, settings);
  long evaluations = 0;
  const TerrainModel model(params, &evaluations, dh);
  StepResult r = detail::swingAndImpact(model, detail::head<5>(q), settings);
  if (r.status == Status::Ok) {
    // guard reported as the swing foot's height above the ramp line, as on the ramp
    r.guard = model.PlanarModel::guard(detail::head<5>(r.qminus));
    const Walker walker = planarWalker(params);
    detail::setEnergies(r, walkerEnergy(walker, r.qminus), walkerEnergy(walker, r.qplus));
  }
  return r;
}

TerrainWalkResult terrainWalk(const PlanarParams& params, const State& q,
                              const std::vector<double>& dh, const Settings& settings,
                              const Progress& progress) {
  TerrainWalkResult r;
  r.q = q;
  if (const char* bad = checkTerrainInput(params, settings)) {
    r.detail = bad;
    return r;
  }
  if (!finiteState(q)) {
    r.detail = "the state must be finite";
    return r;
  }
  for (double h : dh)
    if (!std::isfinite(h) || std::fabs(h) > params.L) {
      r.detail = "the footfall heights must be finite and at most L in size";
      return r;
    }
  r.status = Status::Ok;
  const std::size_t limit = std::min(dh.size(), static_cast<std::size_t>(settings.MaxSteps));
  r.steps.reserve(limit);
  for (std::size_t k = 0; k < limit; ++k) {
    r.steps.push_back(terrainStep(params, r.q, dh[k], settings));
    const StepResult& s = r.steps.back();
    accumulate(r.stats, s.stats);
    if (s.status != Status::Ok) {
      r.status = s.status;
      return r;
    }
    ++r.strikes;
    r.q = s.qplus;
    if (progress && k + 1 < limit && !progress(k + 1, limit)) {
      r.status = Status::Cancelled;
      return r;
    }
  }
  if (limit < dh.size()) r.status = Status::BudgetExhausted;
  return r;
}

namespace {

// The mean steps before the fall of the finished walkers, as terrain.h describes it.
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

}  // namespace

TerrainWalkers terrainWalkers(const PlanarParams& params, const State& q0, double sigma,
                              std::uint64_t seed, std::uint64_t first, std::size_t count,
                              const Settings& settings, const Progress& progress) {
  TerrainWalkers r;
  if (const char* bad = checkTerrainInput(params, settings)) {
    r.detail = bad;
    return r;
  }
  if (!finiteState(q0)) {
    r.detail = "the start must be finite";
    return r;
  }
  if (!(std::isfinite(sigma) && sigma >= 0 && sigma <= params.L)) {
    r.detail = "sigma must lie between 0 and L";
    return r;
  }
  if (count == 0 || count > 100000000) {
    r.detail = "the number of walkers must lie between 1 and 1e8";
    return r;
  }
  r.steps.assign(count, 0);
  r.endings.assign(count, Status::Cancelled);
  std::vector<SolverStats> stats(count);
  const bool complete = detail::runIndexed(
      count, settings, progress, [&](std::size_t i, const std::atomic<bool>& stop) {
        const std::uint64_t index = first + i;
        State q = q0;
        Status ending = Status::Ok;
        int strikes = 0;
        while (strikes < settings.MaxSteps) {
          // a cancelled batch stops the walkers being walked too: they count as not walked
          if (stop.load(std::memory_order_relaxed)) {
            ending = Status::Cancelled;
            break;
          }
          const double dh =
              terrainHeight(seed, index, static_cast<std::uint64_t>(strikes) + 1, sigma);
          const StepResult s = terrainStep(params, q, dh, settings);
          accumulate(stats[i], s.stats);
          if (s.status != Status::Ok) {
            ending = s.status;
            break;
          }
          ++strikes;
          q = s.qplus;
        }
        r.steps[i] = strikes;
        r.endings[i] = ending;
      });
  for (std::size_t i = 0; i < count; ++i) accumulate(r.stats, stats[i]);
  summarizeWalkers(r, settings.MaxSteps);
  r.status = complete ? Status::Ok : Status::Cancelled;
  return r;
}

SingleStepResponse singleStepResponse(const PlanarParams& params, const State& q0, double dh,
                                      double returnTol, const Settings& settings,
                                      const std::function<bool()>& goOn) {
  SingleStepResponse r;
  r.status = Status::Ok;
  State q = q0;
  for (int k = 0; k < settings.MaxSteps; ++k) {
    if (goOn && k > 0 && !goOn()) {
      r.status = Status::Cancelled;
      return r;
    }
    const StepResult s = terrainStep(params, q, k == 0 ? dh : 0.0, settings);
    accumulate(r.stats, s.stats);
    if (s.status != Status::Ok) {
      r.status = s.status;
      return r;
    }
    ++r.strikes;
    q = s.qplus;
    if (!r.returned && maxDeviation(q, q0) <= returnTol) {
      r.returned = true;
      r.returnSteps = r.strikes - 1;
      break;
    }
  }
  // back at the gait (to returnTol) it walks on as the gait does: it survives
  r.survived = true;
  return r;
}

LargestStepResult largestSingleStep(const PlanarParams& params, const State& q0, double tol,
                                    const SurvivalScan& scan, const Settings& settings,
                                    const Progress& progress) {
  LargestStepResult r;
  r.scan = scan;
  if (const char* bad = checkTerrainInput(params, settings)) {
    r.detail = bad;
    return r;
  }
  if (!finiteState(q0)) {
    r.detail = "the start must be finite";
    return r;
  }
  if (!(std::isfinite(tol) && tol >= 1e-12 && tol <= 0.1)) {
    r.detail = "the bisection tolerance must lie between 1e-12 and 0.1 leg lengths";
    return r;
  }
  if (!(std::isfinite(scan.from) && std::isfinite(scan.to) && std::isfinite(scan.step) &&
        scan.from >= -1 && scan.from < 0 && scan.to > 0 && scan.to <= 1 && scan.step > 0 &&
        (scan.to - scan.from) / scan.step <= 100000)) {
    r.detail =
        "the scan must run from -1 <= from < 0 to 0 < to <= 1 leg lengths, at most 1e5 steps";
    return r;
  }
  const double L = params.L;
  const double returnTol = kReturnTol * L;
  const auto first = static_cast<long>(std::ceil(scan.from / scan.step));
  const auto last = static_cast<long>(std::floor(scan.to / scan.step));
  const auto points = static_cast<std::size_t>(last - first + 1);
  const auto height = [&](long k) { return static_cast<double>(k) * scan.step * L; };
  // walks counted against an estimate: the grid, about one edge in twenty points, three returns
  const std::size_t perEdge =
      1 + static_cast<std::size_t>(std::ceil(std::log2(std::fmax(scan.step / tol, 1))));
  std::size_t estimate = points + 2 * perEdge + 3;
  std::atomic<std::size_t> walks{0};
  std::vector<SolverStats> stats(points);
  std::vector<char> survived(points, 0);
  const auto gridProgress = [&](std::size_t done, std::size_t /*total*/) {
    return !progress || progress(done, estimate);
  };
  bool complete = detail::runIndexed(
      points, settings, gridProgress, [&](std::size_t i, const std::atomic<bool>& /*stop*/) {
        const SingleStepResponse s = singleStepResponse(
            params, q0, height(first + static_cast<long>(i)), returnTol, settings);
        stats[i] = s.stats;
        survived[i] = s.survived;
      });
  std::size_t done = points;
  // the edges: between neighbours of the grid where survival changes, bisected on the workers
  std::vector<std::size_t> edges;  // i: between grid points i and i + 1
  for (std::size_t i = 0; complete && i + 1 < points; ++i)
    if (survived[i] != survived[i + 1]) edges.push_back(i);
  estimate = done + edges.size() * perEdge + 3;
  std::vector<double> edge(edges.size());
  std::vector<SolverStats> edgeStats(edges.size());
  const auto edgeProgress = [&](std::size_t finished, std::size_t /*total*/) {
    return !progress || progress(done + finished * perEdge, estimate);
  };
  if (complete)
    complete = detail::runIndexed(
        edges.size(), settings, edgeProgress, [&](std::size_t e, const std::atomic<bool>& stop) {
          const long k = first + static_cast<long>(edges[e]);
          double good = height(k), bad = height(k + 1);
          if (!survived[edges[e]]) std::swap(good, bad);
          while (std::fabs(bad - good) > tol * L && !stop.load(std::memory_order_relaxed)) {
            const double mid = (good + bad) / 2;
            const SingleStepResponse s = singleStepResponse(params, q0, mid, returnTol, settings);
            accumulate(edgeStats[e], s.stats);
            walks.fetch_add(1);
            (s.survived ? good : bad) = mid;
          }
          edge[e] = good;
        });
  for (const SolverStats& s : stats) accumulate(r.stats, s);
  for (const SolverStats& s : edgeStats) accumulate(r.stats, s);
  r.evaluations = static_cast<int>(points + walks.load());
  if (!complete) {
    r.status = Status::Cancelled;
    r.detail = "cancelled";
    return r;
  }
  // the intervals: runs of survived grid points, their ends at the bisected edges
  std::vector<double> edgeAfter(points, NAN);  // the edge between grid points i and i + 1
  for (std::size_t k = 0; k < edges.size(); ++k) edgeAfter[edges[k]] = edge[k];
  for (std::size_t i = 0; i < points; ++i) {
    if (!survived[i]) continue;
    const std::size_t start = i;
    while (i + 1 < points && survived[i + 1]) ++i;
    r.lows.push_back(start == 0 ? height(first) : edgeAfter[start - 1]);
    r.highs.push_back(i + 1 == points ? height(last) : edgeAfter[i]);
  }
  const auto zero = static_cast<std::size_t>(-first);
  bool inside = survived[zero] != 0;
  for (std::size_t k = 0; k < r.lows.size(); ++k)
    if (r.lows[k] <= 0 && r.highs[k] >= 0) {
      r.down = r.lows[k];
      r.up = r.highs[k];
      inside = inside && r.down > height(first) && r.up < height(last);
    }
  if (!r.lows.empty()) {
    r.farthestDown = std::fmin(r.lows.front(), 0.0);
    r.farthestUp = std::fmax(r.highs.back(), 0.0);
  }
  // the return to the gait after the interval's edges and after a small step down
  const auto returnSteps = [&](double dh) {
    const SingleStepResponse s = singleStepResponse(params, q0, dh, returnTol, settings);
    accumulate(r.stats, s.stats);
    ++r.evaluations;
    return s.returned ? s.returnSteps : -1;
  };
  r.downReturnSteps = returnSteps(r.down);
  r.upReturnSteps = returnSteps(r.up);
  r.smallReturnSteps = returnSteps(-1e-3 * L);
  if (progress && !progress(estimate, estimate)) {
    r.status = Status::Cancelled;
    r.detail = "cancelled";
    return r;
  }
  r.status = inside ? Status::Ok : Status::NotFound;
  if (!inside) r.detail = "the walker survives every step of the scan on one side: widen the scan";
  return r;
}

TerrainMapResult terrainMap(const PlanarParams& params, const TerrainState& z, double dh,
                            const Settings& settings) {
  TerrainMapResult r;
  r.z = z;
  r.dh = dh;
  if (const char* bad = checkTerrainInput(params, settings)) {
    r.detail = bad;
    return r;
  }
  long evaluations = 0;
  const TerrainModel model(params, &evaluations, dh);
  using Flow = detail::SensitivityFlow<TerrainModel, 4>;
  const Flow flow{model};
  Vec<Flow::N> y0{};
  for (int i = 0; i < 4; ++i) {
    y0[i] = z[i];
    y0[5 * (1 + i) + i] = 1;
  }
  SolverStats stats;
  const auto end = detail::integrateSwing(model, flow, y0, settings, stats);
  const Vec<5> qc = Flow::base(end.y);
  r.step = detail::finishStep(model, end, qc);
  stats.rhsEvaluations = evaluations;
  r.step.stats = stats;
  if (end.status != Status::Ok) {
    r.status = end.status;
    return r;
  }
  Vec<5> f;
  model.rate(qc, f);
  const auto guard = [&](const Vec<5>& q) { return Vec<5>{model.guard(q), 0, 0, 0, 0}; };
  const auto ahead = [&](const Vec<5>& q) { return Vec<5>{model.ahead(q), 0, 0, 0, 0}; };
  const auto impact = [&](const Vec<5>& q) { return model.impact(q); };
  // grad g . f: how fast the swing foot falls onto the footfall
  const double guardRate = detail::derivativeAlong(guard, qc, f)[0];
  if (!(std::isfinite(guardRate) && guardRate != 0)) {
    r.status = Status::SolverFailed;
    r.detail = "the swing foot meets the footfall tangentially";
    return r;
  }
  // the state at contact moves with dz along Phi - f (grad g . Phi) / (grad g . f), and with the
  // footfall along f / (grad g . f)
  const auto propagate = [&](const Vec<5>& dminus, std::array<double, 4>& next, double& length) {
    const Vec<5> dplus = detail::derivativeAlong(impact, qc, dminus);
    for (int i = 0; i < 4; ++i) next[i] = dplus[i];
    length = detail::derivativeAlong(ahead, qc, dminus)[0];
  };
  for (std::size_t k = 0; k < 4; ++k) {
    const Vec<5> phi = Flow::column(end.y, k);
    const double guardShift = detail::derivativeAlong(guard, qc, phi)[0];
    Vec<5> corrected;
    for (int i = 0; i < 5; ++i) corrected[i] = phi[i] - f[i] * guardShift / guardRate;
    std::array<double, 4> column{};
    propagate(corrected, column, r.lengthByZ[k]);
    for (int i = 0; i < 4; ++i) r.A[i][k] = column[i];
    r.periodByZ[k] = -guardShift / guardRate;
  }
  Vec<5> byHeight;
  for (int i = 0; i < 5; ++i) byHeight[i] = f[i] / guardRate;
  propagate(byHeight, r.B, r.lengthByDh);
  r.periodByDh = 1 / guardRate;
  r.next = reduceTerrain(r.step.qplus);
  r.period = r.step.period;
  r.length = r.step.ahead;
  r.status = Status::Ok;
  return r;
}

SensitivityResult gaitSensitivity(const PlanarParams& params, const State& q0, int steps,
                                  const Settings& settings) {
  SensitivityResult r;
  if (steps < 1 || steps > 100000) {
    r.detail = "the steps of the response must lie between 1 and 100000";
    return r;
  }
  r.map = terrainMap(params, reduceTerrain(q0), 0, settings);
  r.status = r.map.status;
  r.detail = r.map.detail;
  if (r.status != Status::Ok) return r;
  const TerrainMapResult& m = r.map;
  // step 1 answers the footfall directly; later steps answer the state it left, dz_{k+1} = A dz_k
  std::array<double, 4> dz = m.B;
  r.periodResponse.push_back(m.periodByDh);
  r.lengthResponse.push_back(m.lengthByDh);
  for (int k = 1; k < steps; ++k) {
    double dt = 0, dl = 0;
    std::array<double, 4> next{};
    for (int i = 0; i < 4; ++i) {
      dt += m.periodByZ[i] * dz[i];
      dl += m.lengthByZ[i] * dz[i];
      for (int j = 0; j < 4; ++j) next[i] += m.A[i][j] * dz[j];
    }
    r.periodResponse.push_back(dt);
    r.lengthResponse.push_back(dl);
    dz = next;
  }
  double sumT = 0, sumL = 0;
  for (double v : r.periodResponse) sumT += v * v;
  for (double v : r.lengthResponse) sumL += v * v;
  r.periodNorm = std::sqrt(sumT);
  r.lengthNorm = std::sqrt(sumL);
  r.norm = std::sqrt(sumT + sumL);
  double after = 0;
  for (std::size_t k = 1; k < r.periodResponse.size(); ++k)
    after += r.periodResponse[k] * r.periodResponse[k] + r.lengthResponse[k] * r.lengthResponse[k];
  r.normAfter = std::sqrt(after);
  return r;
}

}  // namespace engine
