// SPDX-License-Identifier: BSD-3-Clause
// Batches on every core: attractor sweeps and basins of attraction.
//
// Work is split, never state: item i of a batch is computed from its inputs alone by whichever
// worker takes index i next, and written into slot i. Every worker keeps its integrator on its own
// stack, so the results are the same bit for bit for any number of threads and any order of
// completion, and memory per thread does not grow with the number of steps. The calling thread
// only waits and reports progress.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

// Eigen's triangular solves keep a result that GCC cannot prove initialized once inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <Eigen/Dense>
#pragma GCC diagnostic pop

#include "batch_internal.h"
#include "cascade.h"
#include "cascade_analysis.h"
#include "engine.h"
#include "gait_internal.h"
#include "planar_ab_walker.h"
#include "step_internal.h"

namespace engine {

int batchThreads(const Settings& settings) {
  if (settings.Threads > 0) return std::min(settings.Threads, 1024);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

using detail::finiteReduced;
using detail::maxAbs;
using detail::runIndexed;

namespace {

// Distinct values to within tol; Inf when more than 16 (no short period).
double countDistinct(const double* angles, int n, double tol) {
  std::array<double, kMaxBlock> a{};
  std::copy_n(angles, n, a.begin());
  std::sort(a.begin(), a.begin() + n);
  int distinct = 1;
  for (int i = 1; i < n; ++i)
    if (a[i] - a[i - 1] > tol) ++distinct;
  return distinct > 16 ? INFINITY : distinct;
}

// The spectral radius of the cycle through x with `period` steps: of the product of the step maps'
// Jacobians along it (the Jacobian of the period-step map); NaN when a step of it fails.
template <class Params>
double cycleSpectralRadius(const Params& params, Reduced x, int period, const Settings& settings,
                           SolverStats& stats) {
  Eigen::Matrix3d product = Eigen::Matrix3d::Identity();
  for (int k = 0; k < period; ++k) {
    const StepMapResult m = stepMap(params, x, settings, true);
    accumulate(stats, m.step.stats);
    if (m.status != Status::Ok || !m.hasJacobian) return NAN;
    Eigen::Matrix3d j;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) j(r, c) = m.jacobian[r][c];
    product = j * product;
    x = m.next;
  }
  const Eigen::EigenSolver<Eigen::Matrix3d> solver(product, false);
  if (solver.info() != Eigen::Success) return NAN;
  double radius = 0;
  for (int i = 0; i < 3; ++i) radius = std::fmax(radius, std::abs(solver.eigenvalues()[i]));
  return radius;
}

// A walk that settles on an unstable cycle (it started exactly on it) is nudged off it this far,
// in each reduced coordinate, and walked on; at most this many times.
constexpr double kNudge = 1e-6;
constexpr int kMaxNudges = 4;

// The attractor reached from x0: blocks of Block steps until two successive blocks agree. The
// cycle settled on is checked: when it is unstable the walk sat on it only because it started
// there, so it is nudged off and walked on.
template <class D>
SweepPoint sweepPoint(const typename D::Params& params, double value, const Reduced& x0,
                      const Settings& settings, const std::atomic<bool>& stop) {
  SweepPoint point;
  point.value = value;
  point.block = settings.Block;
  point.angles.fill(NAN);
  point.period = NAN;
  State q = D::expand(params, x0);
  std::array<double, kMaxBlock> block{}, previous{};
  bool havePrevious = false;
  while (point.steps < settings.MaxSteps) {
    for (int k = 0; k < settings.Block; ++k) {
      if (stop.load(std::memory_order_relaxed)) {
        point.status = Status::Cancelled;
        point.angles.fill(NAN);
        point.period = NAN;
        return point;
      }
      const StepResult s = detail::describedStep<D>(params, q, settings);
      accumulate(point.stats, s.stats);
      if (s.status != Status::Ok) {
        point.status = s.status;
        point.angles.fill(NAN);
        return point;
      }
      ++point.steps;
      block[k] = s.halfAngle;
      q = s.qplus;
    }
    point.angles = block;
    if (havePrevious) {
      double change = 0;
      for (int k = 0; k < settings.Block; ++k)
        change = std::fmax(change, std::fabs(block[k] - previous[k]));
      if (change < settings.RepeatTol) {
        const double period = countDistinct(block.data(), settings.Block, settings.PeriodTol);
        point.spectralRadius = std::isfinite(period) ? cycleSpectralRadius(params, D::reduce(q),
                                                                           static_cast<int>(period),
                                                                           settings, point.stats)
                                                     : NAN;
        if (!(point.spectralRadius >= 1) || point.perturbed >= kMaxNudges) {
          point.settled = true;
          break;
        }
        ++point.perturbed;
        point.spectralRadius = NAN;
        Reduced x = D::reduce(q);
        for (double& coordinate : x) coordinate += kNudge;
        q = D::expand(params, x);
        havePrevious = false;
        continue;
      }
    }
    previous = block;
    havePrevious = true;
  }
  for (int k = settings.Block; k < kMaxBlock; ++k) point.angles[k] = NAN;
  point.status = Status::Ok;
  if (point.steps > 0)
    point.period = countDistinct(point.angles.data(), settings.Block, settings.PeriodTol);
  if (settings.LyapunovSteps > 0) {
    // walked on from where the attractor was seen, the tangent vector carried along
    const LyapunovResult l = detail::periodic::lyapunovWalk<D>(
        params, D::reduce(q), 0, settings.LyapunovSteps, settings,
        [&stop](std::size_t, std::size_t) { return !stop.load(std::memory_order_relaxed); });
    accumulate(point.stats, l.stats);
    if (l.status == Status::Cancelled) point.status = Status::Cancelled;
    if (l.status == Status::Ok) {
      point.lyapunov = l.perStep;
      point.lyapunovError = l.perStepError;
      point.lyapunovPerSecond = l.perSecond;
    }
  }
  return point;
}

constexpr int kMaxPeriod = 16;

// Where one start goes: the gait, another attractor (the orbit repeating itself with a period up
// to 16), a fall, or undecided within MaxSteps.
template <class D>
BasinCell basinCell(const typename D::Params& params, const Reduced& gait, const Reduced& x0,
                    const Settings& settings, SolverStats& stats, const std::atomic<bool>& stop) {
  BasinCell cell;
  cell.period = NAN;
  std::array<Reduced, kMaxPeriod> recent{};  // reduced states of the last steps, a ring
  State q = D::expand(params, x0);
  for (int k = 1; k <= settings.MaxSteps; ++k) {
    if (stop.load(std::memory_order_relaxed)) {
      cell.status = Status::Cancelled;
      return cell;
    }
    const StepResult s = detail::describedStep<D>(params, q, settings);
    accumulate(stats, s.stats);
    if (s.grazing) cell.grazing = true;
    if (s.status != Status::Ok) {
      cell.outcome = BasinOutcome::Falls;
      cell.steps = k;
      cell.status = s.status;
      return cell;
    }
    q = s.qplus;
    const Reduced x = D::reduce(q);
    if (maxAbs(x, gait) < settings.SettleTol) {
      cell.outcome = BasinOutcome::ReachesGait;
      cell.steps = k;
      cell.period = 1;
      return cell;
    }
    for (int p = 1; p <= kMaxPeriod && p < k; ++p) {
      if (maxAbs(x, recent[(k - p) % kMaxPeriod]) >= settings.SettleTol) continue;
      // a period-one repetition close to the gait is the approach to it, not a second attractor
      if (p == 1 && maxAbs(x, gait) < 1e3 * settings.SettleTol) break;
      cell.outcome = BasinOutcome::OtherAttractor;
      cell.steps = k;
      cell.period = p;
      return cell;
    }
    recent[k % kMaxPeriod] = x;
  }
  cell.steps = settings.MaxSteps;
  return cell;
}

}  // namespace

namespace {

// The sweep and the basin of a walker with the planar records, through its description D.
template <class D>
SweepResult sweepOf(const typename D::Params& params, typename D::Parameter which,
                    const std::vector<double>& values, const std::vector<Reduced>& starts,
                    const Settings& settings, const Progress& progress) {
  SweepResult r;
  try {
    if (const char* bad = D::check(params, settings)) {
      r.detail = bad;
      return r;
    }
    if (settings.LyapunovSteps != 0 &&
        !(settings.LyapunovSteps >= kMinLyapunovSteps && settings.LyapunovSteps <= 100000000)) {
      r.detail = "LyapunovSteps must be 0 (none) or from 16 to 1e8";
      return r;
    }
    if (!(starts.size() == 1 || starts.size() == values.size())) {
      r.detail = "give one start, or one start per value";
      return r;
    }
    for (const Reduced& x : starts)
      if (!finiteReduced(x)) {
        r.detail = "the starts must be finite";
        return r;
      }
    if (D::needsLegMass(which) && !(params.M > 0)) {
      r.detail = "the mass ratio Mp/M needs a positive leg mass M";
      return r;
    }
    r.points.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      r.points[i].value = values[i];
      r.points[i].status = Status::Cancelled;
      r.points[i].period = NAN;
      r.points[i].angles.fill(NAN);
    }
    const bool complete = runIndexed(
        values.size(), settings, progress, [&](std::size_t i, const std::atomic<bool>& stop) {
          SweepPoint& point = r.points[i];
          const typename D::Params p = D::withValue(params, which, values[i]);
          if (D::check(p, settings)) {
            point.status = Status::BadInput;
            return;
          }
          try {
            point = sweepPoint<D>(p, values[i], starts.size() == 1 ? starts[0] : starts[i],
                                  settings, stop);
          } catch (...) {
            point.status = Status::SolverFailed;
          }
        });
    for (const SweepPoint& point : r.points) accumulate(r.stats, point.stats);
    r.status = complete ? Status::Ok : Status::Cancelled;
  } catch (...) {
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the sweep";
  }
  return r;
}

template <class D>
BasinResult basinOf(const typename D::Params& params, const Reduced& gait,
                    const std::vector<Reduced>& starts, const Settings& settings,
                    const Progress& progress) {
  BasinResult r;
  try {
    if (const char* bad = D::check(params, settings)) {
      r.detail = bad;
      return r;
    }
    if (!finiteReduced(gait)) {
      r.detail = "the gait must be finite";
      return r;
    }
    detail::basinBatch(starts, settings, progress, r,
                       [&](std::size_t i, SolverStats& stats, const std::atomic<bool>& stop) {
                         return basinCell<D>(params, gait, starts[i], settings, stats, stop);
                       });
  } catch (...) {
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the basin map";
  }
  return r;
}

}  // namespace

SweepResult sweepAttractor(const PlanarParams& params, Parameter which,
                           const std::vector<double>& values, const std::vector<Reduced>& starts,
                           const Settings& settings, const Progress& progress) {
  return sweepOf<PlanarWalker>(params, which, values, starts, settings, progress);
}

SweepResult sweepAttractor(const PlanarABParams& params, PlanarABVariable which,
                           const std::vector<double>& values, const std::vector<Reduced>& starts,
                           const Settings& settings, const Progress& progress) {
  return sweepOf<PlanarABWalker>(params, which, values, starts, settings, progress);
}

BasinResult basinCells(const PlanarParams& params, const Reduced& gait,
                       const std::vector<Reduced>& starts, const Settings& settings,
                       const Progress& progress) {
  return basinOf<PlanarWalker>(params, gait, starts, settings, progress);
}

BasinResult basinCells(const PlanarABParams& params, const Reduced& gait,
                       const std::vector<Reduced>& starts, const Settings& settings,
                       const Progress& progress) {
  return basinOf<PlanarABWalker>(params, gait, starts, settings, progress);
}

std::vector<Reduced> gridStarts(const Reduced& base, int axisA, double fromA, double toA,
                                int countA, int axisB, double fromB, double toB, int countB) {
  std::vector<Reduced> starts;
  if (axisA < 0 || axisA > 2 || axisB < 0 || axisB > 2 || axisA == axisB || countA < 1 ||
      countB < 1 || static_cast<double>(countA) * countB > 1e8)
    return starts;
  const auto at = [](double from, double to, int count, int i) {
    return count == 1 ? from : from + (to - from) * i / (count - 1);
  };
  starts.reserve(static_cast<std::size_t>(countA) * countB);
  for (int j = 0; j < countB; ++j)
    for (int i = 0; i < countA; ++i) {
      Reduced x = base;
      x[axisA] = at(fromA, toA, countA, i);
      x[axisB] = at(fromB, toB, countB, j);
      starts.push_back(x);
    }
  return starts;
}

}  // namespace engine
