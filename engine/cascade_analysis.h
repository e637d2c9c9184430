// SPDX-License-Identifier: BSD-3-Clause
// Period-k gaits by multiple shooting, the cascade of period doublings followed branch by branch,
// and the largest Lyapunov exponent of a walk, written once over a walker's description
// (walker_description.h) for a walker whose reduced state and records are the planar walker's
// (three coordinates, none odd under S): the entry points of cascade.h are their planar instances.
// Internal to the engine.
#pragma once

// Eigen's triangular solves keep a result that GCC cannot prove initialized once inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <Eigen/Dense>
#pragma GCC diagnostic pop
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "arclength.h"
#include "cascade.h"
#include "gait_analysis.h"
#include "gait_internal.h"
#include "newton_internal.h"
#include "periodic_schur.h"

namespace engine::detail::periodic {

// The cycles' equations close without the walker's symmetry: its reduced state must be the
// planar walker's, with no coordinate odd under S.
template <class D>
constexpr bool kCycleWalker =
    std::is_same_v<typename D::X, Reduced>&& std::is_same_v<typename D::MapResult, StepMapResult> &&
    !D::kModes;

inline Eigen::Matrix3d toEigen(const Matrix3& m) {
  Eigen::Matrix3d a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a(i, j) = m[i][j];
  return a;
}

inline Matrix3 fromEigen(const Eigen::Matrix3d& a) {
  Matrix3 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a(i, j);
  return m;
}

// The step maps with their Jacobians at every state of a cycle, and the cycle's residual.
struct CycleMaps {
  bool ok = false;
  std::vector<StepMapResult> maps;
  double residual = HUGE_VAL;
};

template <class D>
CycleMaps evaluateCycle(const typename D::Params& params, const std::vector<Reduced>& x,
                        const Settings& settings, SolverStats& stats) {
  CycleMaps c;
  const std::size_t k = x.size();
  c.maps.reserve(k);
  for (std::size_t i = 0; i < k; ++i) {
    c.maps.push_back(checkedStepMap<D>(params, x[i], settings, true));
    accumulate(stats, c.maps.back().step.stats);
    if (c.maps.back().status != Status::Ok) return c;
  }
  c.residual = 0;
  for (std::size_t i = 0; i < k; ++i)
    c.residual = std::fmax(c.residual, maxAbs(c.maps[i].next, x[(i + 1) % k]));
  c.ok = true;
  return c;
}

// The smallest d dividing k with x_{i+d} = x_i for all i, to tol.
inline int leastPeriodOf(const std::vector<Reduced>& x, double tol) {
  const int k = static_cast<int>(x.size());
  for (int d = 1; d < k; ++d) {
    if (k % d != 0) continue;
    bool repeats = true;
    for (int i = 0; i < k && repeats; ++i) repeats = maxAbs(x[i], x[(i + d) % k]) <= tol;
    if (repeats) return d;
  }
  return k;
}

// How well the step Jacobians are known, relative to their size, as the factors of a cycle's
// multipliers: they are integrated with the state to RelTol, and their errors measured against
// their largest entry are 0.2 to 0.6 RelTol (RelTol 1e-8 to 1e-12, against RelTol 1e-14); the
// periodic Schur sweeps add rounding errors of each factor's size (at most 12 eps measured over
// random and orthogonal factors, k = 1 to 256).
inline double jacobianAccuracy(const Settings& settings) {
  return settings.RelTol + 16 * DBL_EPSILON;
}

// The cycle's multipliers by ascending real part with their relative errors, from the periodic
// Schur decomposition of its step Jacobians; the monodromy's eigenvalues, with no estimate, in the
// unexpected case that its sweeps do not converge.
inline void setMultipliers(PeriodicGaitResult& g, const std::vector<Eigen::Matrix3d>& factors,
                           const Settings& settings) {
  const PeriodicMultipliers<3> m = periodicMultipliers<3>(factors, jacobianAccuracy(settings));
  if (!m.ok) {
    g.eigenvalues = eigenvaluesOf(g.monodromy);
    g.eigenvalueErrors.fill(HUGE_VAL);
    return;
  }
  std::array<int, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return byRealPart(m.values[a], m.values[b]); });
  for (int r = 0; r < 3; ++r) {
    g.eigenvalues[r] = m.values[order[r]];
    g.eigenvalueErrors[r] = m.relativeError[order[r]];
  }
}

// Everything the result states about the cycle through x, from its step maps.
inline void describeCycle(PeriodicGaitResult& g, const std::vector<Reduced>& x, const CycleMaps& c,
                          const Settings& settings) {
  const std::size_t k = x.size();
  g.x = x;
  g.jacobians.resize(k);
  g.stepTimes.resize(k);
  g.halfAngles.resize(k);
  g.stepLengths.resize(k);
  std::vector<Eigen::Matrix3d> factors(k);
  Eigen::Matrix3d product = Eigen::Matrix3d::Identity();
  g.cycleTime = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const StepMapResult& m = c.maps[i];
    g.jacobians[i] = m.jacobian;
    factors[i] = toEigen(m.jacobian);
    product = factors[i] * product;
    g.stepTimes[i] = m.step.period;
    g.halfAngles[i] = m.step.halfAngle;
    g.stepLengths[i] = m.step.ahead;
    g.cycleTime += m.step.period;
  }
  g.monodromy = fromEigen(product);
  setMultipliers(g, factors, settings);
  g.spectralRadius = detail::spectralRadiusOf(g.eigenvalues);
  g.residual = c.residual;
  g.leastPeriod = leastPeriodOf(x, settings.PeriodTol);
}

// The cycle's k equations P(x_i) - x_{i+1} at its states, 3 per step.
inline Eigen::VectorXd cycleResiduals(const CycleMaps& maps, const std::vector<Reduced>& x) {
  const int k = static_cast<int>(x.size());
  Eigen::VectorXd f(3 * k);
  for (int i = 0; i < k; ++i)
    for (int r = 0; r < 3; ++r) f(3 * i + r) = maps.maps[i].next[r] - x[(i + 1) % k][r];
  return f;
}

// Their Jacobian in the k states: block-cyclic, J_i on the diagonal, -I to its right (wrapping
// round).
inline Eigen::MatrixXd cycleJacobian(const CycleMaps& maps) {
  const int k = static_cast<int>(maps.maps.size());
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(3 * k, 3 * k);
  for (int i = 0; i < k; ++i) {
    a.block<3, 3>(3 * i, 3 * i) += toEigen(maps.maps[i].jacobian);
    a.block<3, 3>(3 * i, 3 * ((i + 1) % k)) -= Eigen::Matrix3d::Identity();
  }
  return a;
}

// Newton's method on the cycle's k equations P(x_i) - x_{i+1} = 0, all k states the unknowns.
// Steps that would not decrease the residual, or leave the states from which the walker
// completes its steps, are halved as in the period-one search.
template <class D>
PeriodicGaitResult cycleNewton(const typename D::Params& params, std::vector<Reduced> x,
                               const Settings& settings, const Progress& progress) {
  PeriodicGaitResult g;
  const int k = static_cast<int>(x.size());
  g.period = k;
  CycleMaps c = evaluateCycle<D>(params, x, settings, g.stats);
  if (!c.ok) {
    g.status = c.maps.back().status;
    g.detail = "the walker does not complete the cycle's steps from the guess";
    g.x = x;
    return g;
  }
  const auto direction = [&](const std::vector<Reduced>& at,
                             const CycleMaps& maps) -> Eigen::VectorXd {
    return cycleJacobian(maps).fullPivLu().solve(-cycleResiduals(maps, at));
  };
  const auto advance = [&](const std::vector<Reduced>& from, const Eigen::VectorXd& dx,
                           double lambda) {
    std::vector<Reduced> to(from.size());
    for (int i = 0; i < k; ++i)
      for (int r = 0; r < 3; ++r) to[i][r] = from[i][r] + lambda * dx(3 * i + r);
    return to;
  };
  const auto evaluate = [&](const std::vector<Reduced>& at) {
    return evaluateCycle<D>(params, at, settings, g.stats);
  };
  const auto usable = [](const CycleMaps& maps) { return maps.ok; };
  const auto residualOf = [](const CycleMaps& maps, const std::vector<Reduced>&) {
    return maps.ok ? maps.residual : HUGE_VAL;
  };
  double residual = c.residual;
  const detail::NewtonEnd end = detail::dampedNewton(x, c, residual, settings, progress, direction,
                                                     advance, evaluate, usable, residualOf);
  describeCycle(g, x, c, settings);
  g.iterations = end.iterations;
  detail::settleNewton(g, c.residual, end, settings);
  return g;
}

// k states from the guess: as given, or the step map's iterates of a single state.
template <class D>
bool cycleGuess(const typename D::Params& params, const std::vector<Reduced>& guess, int k,
                const Settings& settings, std::vector<Reduced>& x, SolverStats& stats) {
  x = guess;
  while (static_cast<int>(x.size()) < k) {
    const StepMapResult m = checkedStepMap<D>(params, x.back(), settings, false);
    accumulate(stats, m.step.stats);
    if (m.status != Status::Ok) return false;
    x.push_back(m.next);
  }
  return true;
}

inline const char* checkCycleGuess(const std::vector<Reduced>& guess, int period) {
  if (period < 1 || period > kMaxGaitPeriod)
    return "the period must be a whole number from 1 to 256";
  if (guess.size() != 1 && static_cast<int>(guess.size()) != period)
    return "the guess must hold one state, or one state per step of the period";
  for (const Reduced& x : guess)
    if (!finiteReduced(x)) return "the guess must be finite";
  return nullptr;
}

// findPeriodicGait for the walker of D.
template <class D>
PeriodicGaitResult checkedPeriodicGait(const typename D::Params& params,
                                       const std::vector<Reduced>& guess, int period,
                                       const Settings& settings, const Progress& progress) {
  static_assert(kCycleWalker<D>, "a cycle of this walker closes only with its symmetry");
  PeriodicGaitResult g;
  try {
    g.period = period;
    if (const char* bad = D::check(params, settings)) {
      g.detail = bad;
      return g;
    }
    if (const char* bad = checkCycleGuess(guess, period)) {
      g.detail = bad;
      return g;
    }
    std::vector<Reduced> x;
    SolverStats stats;
    if (!cycleGuess<D>(params, guess, period, settings, x, stats)) {
      g.status = Status::NotFound;
      g.detail = "the walker does not complete the cycle's steps from the guess";
      g.x = x;
      g.stats = stats;
      return g;
    }
    g = cycleNewton<D>(params, x, settings, progress);
    SolverStats total = stats;
    accumulate(total, g.stats);
    g.stats = total;
  } catch (...) {
    g = PeriodicGaitResult{};
    g.status = Status::SolverFailed;
    g.detail = "internal failure of the period-k gait search";
  }
  return g;
}

inline constexpr BifurcationKind kKinds[] = {BifurcationKind::PeriodDoubling, BifurcationKind::Fold,
                                             BifurcationKind::NeimarkSacker};

// The test functions of the period-one gait (crossingTest) as products over the multipliers:
// prod(λ + 1) = det(M + I), prod(λ - 1) = det(M - I) and prod_{i<j}(λi λj - 1). Symmetric
// functions of the multipliers, they are smooth along the branch, and from the periodic Schur's
// multipliers they keep the accuracy that the monodromy's determinants lose to rounding.
inline double testOf(const PeriodicGaitResult& g, BifurcationKind kind) {
  const auto shifted = [&](double shift) {
    std::complex<double> p = 1;
    for (const std::complex<double>& e : g.eigenvalues) p *= e + shift;
    return p.real();
  };
  switch (kind) {
    case BifurcationKind::PeriodDoubling:
      return shifted(1);
    case BifurcationKind::Fold:
      return shifted(-1);
    case BifurcationKind::NeimarkSacker:
      return pairTest<3>([&](std::size_t i) { return g.eigenvalues[i]; });
  }
  return NAN;
}

// A crossing multiplier is resolved when its estimated relative error is at most this, and its
// estimated error at most kResolvedSeparation of its distance to each other multiplier.
constexpr double kResolvedError = 1e-6;
constexpr double kResolvedSeparation = 0.1;

// Null when the multiplier that crosses at a boundary of this kind at the gait `at` (the one
// nearest -1 for a period doubling, nearest +1 for a fold, the pair whose product is nearest 1
// for Neimark-Sacker) is told from rounding by its error estimate; else why not.
inline const char* unresolvedCrossing(const PeriodicGaitResult& at, BifurcationKind kind) {
  const auto& e = at.eigenvalues;
  for (const std::complex<double>& v : e)
    if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
      return "the multipliers are not known";
  std::array<bool, 3> crossing{};
  if (kind == BifurcationKind::NeimarkSacker) {
    int best = 0;
    double distance = HUGE_VAL;
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j)
        if (const double d = std::abs(e[i] * e[j] - 1.0); d < distance) {
          distance = d;
          best = 3 * i + j;
        }
    crossing[best / 3] = crossing[best % 3] = true;
  } else {
    const double at1 = kind == BifurcationKind::PeriodDoubling ? -1 : 1;
    int best = 0;
    for (int i = 1; i < 3; ++i)
      if (std::abs(e[i] - at1) < std::abs(e[best] - at1)) best = i;
    crossing[best] = true;
  }
  for (int i = 0; i < 3; ++i) {
    if (!crossing[i]) continue;
    const double error = at.eigenvalueErrors[i];
    if (!(error <= kResolvedError))
      return "the crossing multiplier's estimated error is too large to tell it from rounding";
    for (int o = 0; o < 3; ++o)
      if (!crossing[o] && !(error * std::abs(e[i]) <= kResolvedSeparation * std::abs(e[i] - e[o])))
        return "the crossing multiplier lies within its estimated error of another multiplier";
  }
  return nullptr;
}

inline int outsideCircle(const PeriodicGaitResult& g) {
  int n = 0;
  for (const auto& e : g.eigenvalues) n += std::abs(e) > 1;
  return n;
}

inline bool complexPairOnCircle(const PeriodicGaitResult& g) {
  for (const auto& e : g.eigenvalues)
    if (e.imag() != 0 && std::fabs(std::abs(e) - 1) < 1e-4) return true;
  return false;
}

inline double realNearestOne(const PeriodicGaitResult& g) {
  double best = NAN;
  for (const auto& e : g.eigenvalues)
    if (e.imag() == 0 && !(std::fabs(e.real() - 1) >= std::fabs(best - 1))) best = e.real();
  return best;
}

// How far a multiplier of the gait may lie from the true one in rounding alone: k rounding
// errors of the monodromy's size (the product of the k steps' Jacobians). Past it (a period-32
// gait with a multiplier of 1e15, say) the small multipliers are noise.
inline double multiplierNoise(const PeriodicGaitResult& g) {
  return static_cast<double>(g.period) * std::numeric_limits<double>::epsilon() *
         toEigen(g.monodromy).norm();
}

// The largest change between the multipliers of two gaits, each relative to 1 + its modulus in
// the first + what rounding leaves unresolved, over the pairings of the two sets of three (the
// order by real part may swap as a complex pair turns real).
inline double multiplierChange(const PeriodicGaitResult& a, const PeriodicGaitResult& b) {
  const double noise = std::fmax(multiplierNoise(a), multiplierNoise(b));
  std::array<int, 3> order{0, 1, 2};
  double best = HUGE_VAL;
  do {
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
      const std::complex<double> was = a.eigenvalues[static_cast<std::size_t>(i)];
      const double d =
          std::abs(b.eigenvalues[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] -
                   was) /
          (1 + std::abs(was) + noise);
      worst = std::isfinite(d) ? std::fmax(worst, d) : HUGE_VAL;
    }
    best = std::fmin(best, worst);
  } while (std::next_permutation(order.begin(), order.end()));
  return best;
}

// How a branch is followed on the arclength of z = (x_0, ..., x_{k-1}, p).
struct CycleSteps {
  double stateWeight = 1e-2;   // each state's weight in the arclength is this / k, the
                               // parameter's 1
  double fewest = 1.0 / 1024;  // the smallest step, as a fraction of the largest
  double stateJump = 0.5;      // a state farther than this times the step from the tangent's
                               // prediction (in any coordinate) is another orbit
  double freeChange = 0.1;     // the multipliers may change this much (relative) in any step...
  double rateGrowth = 4;       // ...and beyond it by this times the rate of the step before
  double parameterDifference = 1e-7;  // the parameter column's forward difference, relative
  int maxSteps = 4096;                // steps of one run at most
};

// Period-k gaits along the parameter: followed by pseudo-arclength continuation of the cycle's
// equations with the parameter among the unknowns (folds passed), counted, cancellable, and the
// boundaries between two of them located on the arclength.
template <class D>
class CycleBranch {
 public:
  using Point = ArcPoint<PeriodicGaitResult>;

  CycleBranch(const typename D::Params& params, typename D::Parameter which,
              const Settings& settings, CascadeResult& result, const Progress& progress,
              std::size_t asked, double lower, double upper)
      : params_(params),
        which_(which),
        settings_(settings),
        result_(result),
        progress_(progress),
        total_(std::ldexp(1.0, static_cast<int>(asked)) - 1),
        lower_(lower),
        upper_(upper) {}

  // The progress in thousandths of the work (kCascadeWork): the runs done, and of the current
  // one the part of its range covered (none for a run to a doubling, whose end is not known).
  bool cancelled() {
    if (stopped_ || !progress_) return stopped_;
    double part = 0;
    if (std::isfinite(spanFrom_) && spanTo_ != spanFrom_)
      part = std::clamp(std::fabs(reached_ - spanFrom_) / std::fabs(spanTo_ - spanFrom_), 0.0, 1.0);
    const double work = std::fmin(1, (done_ + share_ * part) / total_);
    const std::size_t done =
        std::min(kCascadeWork - 1, static_cast<std::size_t>(work * kCascadeWork));
    if (!progress_(done, kCascadeWork)) stopped_ = true;
    return stopped_;
  }
  bool stopped() const { return stopped_; }
  // A run of `share` of the work (the branches of the periods k0 2^n asked share all of it in
  // proportion 2^n), counted by the parameter between from and to when both are given.
  void beginRun(double share, double from = NAN, double to = NAN) {
    share_ = share;
    spanFrom_ = reached_ = from;
    spanTo_ = to;
  }
  void endRun() {
    done_ += share_;
    share_ = 0;
    spanFrom_ = NAN;
  }
  int refusedJumps() const { return refusedJumps_; }
  CycleSteps steps;

  PeriodicGaitResult solve(double value, const std::vector<Reduced>& predictor) {
    ++result_.evaluations;
    PeriodicGaitResult g =
        cycleNewton<D>(D::withValue(params_, which_, value), predictor, settings_, {});
    accumulate(result_.stats, g.stats);
    // a cycle that closes after fewer steps is another branch (the one it started from)
    if (g.status == Status::Ok && g.leastPeriod != g.period) {
      g.status = Status::NotFound;
      g.detail = "the cycle closed after fewer steps: Newton fell back onto the parent branch";
    }
    return g;
  }

  // Follows the branch from its last gait towards `to`, in weighted arclength steps of at most
  // maxStep, until the parameter reaches either end of the range (Ok), the branch is lost, or,
  // with stopAtDoubling, after the first doubling that loses stability (reported in `doubling`).
  void follow(CascadeBranch& branch, double to, double maxStep, bool stopAtDoubling,
              CascadeBifurcation* doubling) {
    const int k = branch.period, n = 3 * k;
    ArcSettings a;
    a.weights = ArcVector::Constant(n + 1, steps.stateWeight / k);
    a.weights[n] = 1;
    a.maxStep = a.firstStep = maxStep;
    a.minStep = maxStep * steps.fewest;
    a.tolerance = settings_.NewtonTol;
    a.parameter = n;
    a.lower = lower_;
    a.upper = upper_;
    auto arc = arcContinuation<PeriodicGaitResult>(
        [this, k](const ArcVector& z) { return evaluate(z, k); }, a);
    // each corrector's run is a solve of the cycle, counted however the run ends
    struct Solves {
      int& total;
      const int& run;
      ~Solves() { total += run; }
    } solves{result_.evaluations, arc.corrections};
    ArcVector z0(n + 1), towards = ArcVector::Zero(n + 1);
    const PeriodicGaitResult& first = branch.points.back();
    for (int i = 0; i < k; ++i)
      for (int r = 0; r < 3; ++r) z0[3 * i + r] = first.x[static_cast<std::size_t>(i)][r];
    z0[n] = branch.values.back();
    towards[n] = to > z0[n] ? 1 : -1;
    const auto lost = [&](const char* detail) {
      branch.status = stopped_ ? Status::Cancelled : Status::NotFound;
      branch.detail = stopped_ ? "stopped before the end of the range" : detail;
    };
    if (arc.start(z0, towards) == ArcOutcome::Failed) {
      lost("the branch was lost: Newton needed ever shorter steps");
      return;
    }
    double rate = 0, change = 0;  // the multipliers' change over the last step, per arclength
    const auto accept = [&](const Point& candidate, const Point& from) {
      const PeriodicGaitResult& g = candidate.at.payload;
      if (g.leastPeriod != k) return false;  // the parent branch, closing after fewer steps
      // another orbit: states off the tangent's prediction, or multipliers changed by more
      // than the step allows
      const double s = std::fabs(arc.arclengthOf(from, candidate));
      double off = 0;  // the largest, in the arclength's measure
      for (int j = 0; j < n; ++j)
        off = std::fmax(off, std::fabs(candidate.z[j] - from.z[j] - s * from.tangent[j]));
      off *= std::sqrt(a.weights[0]);
      const double moved = multiplierChange(from.at.payload, g);
      if (!(off <= steps.stateJump * s) ||
          !(moved <= std::fmax(steps.freeChange, steps.rateGrowth * rate * s))) {
        ++refusedJumps_;
        return false;
      }
      change = moved;
      return true;
    };
    for (int taken = 0;; ++taken) {
      if (cancelled()) {
        lost("");
        return;
      }
      if (taken == steps.maxSteps) {
        lost("the branch did not reach an end of the range: too many steps");
        return;
      }
      const ArcOutcome outcome = arc.advance(accept);
      if (stopped_) {
        lost("");
        return;
      }
      if (outcome == ArcOutcome::Failed) {
        lost("the branch was lost: Newton needed ever shorter steps");
        CascadeBifurcation fold;
        if (locateEnd(arc, k, a.minStep, fold)) {
          result_.bifurcations.push_back(fold);
          branch.detail = "the branch ends in a fold: a multiplier reaches +1";
        }
        return;
      }
      const Point& from = arc.previous();
      const Point& reached = arc.current();
      rate = reached.step > 0 ? change / reached.step : 0;
      if (std::isfinite(spanFrom_) &&
          std::fabs(reached.z[n] - spanFrom_) > std::fabs(reached_ - spanFrom_))
        reached_ = reached.z[n];
      std::vector<CascadeBifurcation> here;
      for (const BifurcationKind kind : kKinds) {
        const double t0 = testOf(from.at.payload, kind), t1 = testOf(reached.at.payload, kind);
        if (!(t0 * t1 < 0 || (t1 == 0 && t0 != 0))) continue;
        // a sign change that rests on multipliers rounding cannot resolve is no event: say so
        const char* why = unresolvedCrossing(from.at.payload, kind);
        if (why == nullptr) why = unresolvedCrossing(reached.at.payload, kind);
        if (why != nullptr) {
          if (branch.unresolved++ == 0) branch.unresolvedFrom = from.z[n];
          branch.unresolvedWhy = why;
          continue;
        }
        CascadeBifurcation b;
        if (locate(arc, kind, k, b)) here.push_back(std::move(b));
      }
      std::sort(here.begin(), here.end(), [&](const auto& x, const auto& y) {
        return arc.arclengthOf(from, pointOf(x, n)) < arc.arclengthOf(from, pointOf(y, n));
      });
      branch.values.push_back(reached.z[n]);
      branch.points.push_back(reached.at.payload);
      branch.points.back().iterations = reached.iterations;
      bool doubled = false;
      for (CascadeBifurcation& b : here) {
        if (stopAtDoubling && !doubled && b.kind == BifurcationKind::PeriodDoubling &&
            b.losesStability) {
          *doubling = b;
          doubled = true;
        }
        result_.bifurcations.push_back(std::move(b));
      }
      if (doubled) return;
      if (outcome == ArcOutcome::ReachedBound) {
        branch.status = Status::Ok;
        return;
      }
    }
  }

 private:
  // F(z) and its Jacobian at z = (x_0, ..., x_{k-1}, p), and the gait there; not ok where the
  // walker does not complete the cycle's steps or the parameter is invalid.
  ArcEvaluation<PeriodicGaitResult> evaluate(const ArcVector& z, int k) {
    ArcEvaluation<PeriodicGaitResult> e;
    if (stopped_ || cancelled() || !z.allFinite()) return e;
    const int n = 3 * k;
    const double value = z[n];
    if (checkValueOf<D>(params_, which_, value, settings_)) return e;
    std::vector<Reduced> x(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i)
      for (int r = 0; r < 3; ++r) x[static_cast<std::size_t>(i)][r] = z[3 * i + r];
    const CycleMaps c =
        evaluateCycle<D>(D::withValue(params_, which_, value), x, settings_, result_.stats);
    if (!c.ok) return e;
    e.jacobian.resize(n, n + 1);
    e.jacobian.leftCols(n) = cycleJacobian(c);
    // the parameter's column, a forward difference of the maps: it sets Newton's rate and the
    // tangent, not where the corrector lands
    double h = steps.parameterDifference * std::fmax(1, std::fabs(value));
    if (checkValueOf<D>(params_, which_, value + h, settings_)) h = -h;
    const typename D::Params shifted = D::withValue(params_, which_, value + h);
    for (int i = 0; i < k; ++i) {
      const StepMapResult m =
          checkedStepMap<D>(shifted, x[static_cast<std::size_t>(i)], settings_, false);
      accumulate(result_.stats, m.step.stats);
      if (m.status != Status::Ok) return e;
      for (int r = 0; r < 3; ++r)
        e.jacobian(3 * i + r, n) = (m.next[r] - c.maps[static_cast<std::size_t>(i)].next[r]) / h;
    }
    e.f = cycleResiduals(c, x);
    PeriodicGaitResult& g = e.payload;
    g.period = k;
    describeCycle(g, x, c, settings_);
    g.status = Status::Ok;
    g.stable = g.spectralRadius < 1;
    e.ok = true;
    return e;
  }

  static Point pointOf(const CascadeBifurcation& b, int n) {
    Point p;
    p.z.resize(n + 1);
    for (int i = 0; i < n / 3; ++i)
      for (int r = 0; r < 3; ++r) p.z[3 * i + r] = b.gait.x[static_cast<std::size_t>(i)][r];
    p.z[n] = b.value;
    return p;
  }

  // The boundary of this kind between the arc's last two points, whose test functions differ
  // in sign, located on the arclength: the parameter to within a quarter of ParamTol.
  template <class Arc>
  bool locate(Arc& arc, BifurcationKind kind, int k, CascadeBifurcation& found) {
    const Point& from = arc.previous();
    const Point& to = arc.current();
    const auto test = [kind](const Point& p) { return testOf(p.at.payload, kind); };
    Point at;
    if (!arc.locate(from, to, test, settings_.ParamTol / 4, at)) return false;
    if (at.at.payload.leastPeriod != k) return false;
    found.kind = kind;
    found.period = k;
    found.value = at.z[3 * k];
    found.gait = at.at.payload;
    found.gait.iterations = at.iterations;
    if (kind == BifurcationKind::NeimarkSacker && !complexPairOnCircle(found.gait)) return false;
    const PeriodicGaitResult& atA = from.at.payload;
    const PeriodicGaitResult& atB = to.at.payload;
    const int before = outsideCircle(atA), after = outsideCircle(atB);
    found.losesStability =
        after != before ? after > before : atB.spectralRadius > atA.spectralRadius;
    return true;
  }

  // The end of the branch past the arc's current point, which no step of the smallest length
  // passes: bisected on the arclength along its tangent; a fold when the gait there has a real
  // multiplier near +1.
  template <class Arc>
  bool locateEnd(Arc& arc, int k, double minStep, CascadeBifurcation& found) {
    const Point from = arc.current();
    PeriodicGaitResult atEnd = from.at.payload;
    double value = from.z[3 * k];
    double lo = 0, hi = minStep;
    for (int i = 0; i < 80 && hi - lo > settings_.ParamTol && !cancelled(); ++i) {
      const double mid = (lo + hi) / 2;
      Point p;
      if (arc.pointAt(from, mid, p) && p.at.payload.leastPeriod == k) {
        lo = mid;
        atEnd = p.at.payload;
        value = p.z[3 * k];
      } else {
        hi = mid;
      }
    }
    const double nearest = realNearestOne(atEnd);
    if (!(std::fabs(nearest - 1) < 0.05)) return false;
    found.kind = BifurcationKind::Fold;
    found.period = k;
    found.value = value;
    found.gait = atEnd;
    found.losesStability = nearest < 1;
    return true;
  }

  const typename D::Params params_;
  typename D::Parameter which_;
  const Settings& settings_;
  CascadeResult& result_;
  const Progress& progress_;
  double total_;  // the work of all branches, the first's period counting 1
  double lower_, upper_;
  bool stopped_ = false;
  double done_ = 0, share_ = 0;  // the work of the runs done, and of the current one
  double spanFrom_ = NAN, spanTo_ = NAN, reached_ = NAN;  // its range, and where it has got to
  int refusedJumps_ = 0;
};

// The eigenvector of the monodromy for its real multiplier nearest -1, largest entry 1.
inline Eigen::Vector3d flipDirection(const PeriodicGaitResult& g) {
  const Eigen::EigenSolver<Eigen::Matrix3d> solver(toEigen(g.monodromy), true);
  int best = 0;
  double distance = HUGE_VAL;
  for (int i = 0; i < 3; ++i) {
    const std::complex<double> e = solver.eigenvalues()[i];
    const double d = std::abs(e + 1.0);
    if (std::fabs(e.imag()) < 1e-12 && d < distance) {
      distance = d;
      best = i;
    }
  }
  Eigen::Vector3d v = solver.eigenvectors().col(best).real();
  return v / v.cwiseAbs().maxCoeff();
}

// The first gait of the branch of twice the period, at `value` just past the doubling `flip`:
// the parent's states there offset by +eps and, one period later, -eps times the eigenvector of
// the multiplier -1 carried along the cycle (v_{i+1} = J_i v_i, and v_k = -v_0). The offset's
// size grows as the square root of the distance to the doubling and is not known, so a few are
// tried, each accepted only when the cycle found does not close after k steps.
template <class D>
bool startDoubledBranch(CycleBranch<D>& cycles, const CascadeBifurcation& flip, double value,
                        CascadeBranch& child) {
  const PeriodicGaitResult parent = cycles.solve(value, flip.gait.x);
  if (parent.status != Status::Ok) return false;
  const int k = parent.period;
  std::vector<Eigen::Vector3d> along(static_cast<std::size_t>(k));
  along[0] = flipDirection(parent);
  for (int i = 0; i + 1 < k; ++i)
    along[static_cast<std::size_t>(i) + 1] =
        toEigen(parent.jacobians[static_cast<std::size_t>(i)]) * along[static_cast<std::size_t>(i)];
  for (const double eps : {1e-2, 3e-3, 3e-2, 1e-3, 1e-1}) {
    if (cycles.cancelled()) return false;
    std::vector<Reduced> guess(2 * static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i)
      for (int r = 0; r < 3; ++r) {
        const std::size_t j = static_cast<std::size_t>(i);
        guess[j][r] = parent.x[j][r] + eps * along[j](r);
        guess[j + static_cast<std::size_t>(k)][r] = parent.x[j][r] - eps * along[j](r);
      }
    PeriodicGaitResult g = cycles.solve(value, guess);
    if (g.status == Status::Ok) {
      child.values.push_back(value);
      child.points.push_back(std::move(g));
      return true;
    }
  }
  return false;
}

// followCascade for the walker of D.
template <class D>
CascadeResult cascadeOf(const typename D::Params& params, const std::vector<Reduced>& guess,
                        typename D::Parameter which, double from, double to, double stepSize,
                        int doublings, const Settings& settings, const Progress& progress) {
  static_assert(kCycleWalker<D>, "a cycle of this walker closes only with its symmetry");
  CascadeResult r;
  try {
    const std::vector<double> first = detail::rangeValues(from, to, stepSize);
    if (first.size() < 2 || from == to) {
      r.detail =
          "the range must be finite and not empty, with a nonzero step and at most a "
          "million values";
      return r;
    }
    for (const double v : {from, to})
      if (const char* bad = checkValueOf<D>(params, which, v, settings)) {
        r.detail = bad;
        return r;
      }
    if (doublings < 1 || doublings > 12) {
      r.detail = "the number of doublings must be a whole number from 1 to 12";
      return r;
    }
    if (guess.empty() || static_cast<int>(guess.size()) > kMaxGaitPeriod / 8) {
      r.detail = "the starting gait must hold from 1 to 32 states";
      return r;
    }
    for (const Reduced& x : guess)
      if (!finiteReduced(x)) {
        r.detail = "the guess must be finite";
        return r;
      }

    const std::size_t asked = static_cast<std::size_t>(doublings);
    CycleBranch<D> cycles(params, which, settings, r, progress, asked, std::fmin(from, to),
                          std::fmax(from, to));
    CascadeBranch branch;
    branch.period = static_cast<int>(guess.size());
    PeriodicGaitResult start = cycles.solve(from, guess);
    if (start.status != Status::Ok) {
      r.status = start.status == Status::BadInput ? Status::NotFound : start.status;
      r.detail = "no gait of the starting period from the guess at the start of the range";
      return r;
    }
    branch.values.push_back(from);
    branch.points.push_back(std::move(start));
    const double direction = to > from ? 1 : -1;
    double step = std::fabs(stepSize);
    for (;;) {
      // the branch up to its doubling
      CascadeBifurcation flip;
      flip.value = NAN;
      const double share = 0.5 * branch.period / static_cast<double>(guess.size());
      cycles.beginRun(share);
      cycles.follow(branch, to, step, true, &flip);
      cycles.endRun();
      const bool doubled = !std::isnan(flip.value);
      if (doubled) {
        r.doublings.push_back(flip.value);
        r.doublingGaits.push_back(flip.gait);
        // past it, unstable, to an end of the range, in steps up to a 32nd of the rest
        const double rest = std::fabs(to - branch.values.back());
        cycles.beginRun(share, branch.values.back(), to);
        if (rest > 0 && !cycles.stopped())
          cycles.follow(branch, to, std::fmax(step, rest / 32), false, nullptr);
        cycles.endRun();
      }
      const int period = branch.period;
      r.branches.push_back(std::move(branch));
      if (cycles.stopped()) {
        r.status = Status::Cancelled;
        r.detail = "stopped before the cascade was followed";
        break;
      }
      if (!doubled) {
        r.status = Status::NotFound;
        r.detail = r.branches.back().status == Status::Ok
                       ? "a branch reached the end of the range before its doubling"
                       : "a branch was lost before its doubling";
        break;
      }
      const std::size_t n = r.doublings.size();
      if (n >= 3)
        r.ratios.push_back((r.doublings[n - 2] - r.doublings[n - 3]) /
                           (r.doublings[n - 1] - r.doublings[n - 2]));
      if (n >= asked ||
          (n >= 2 && std::fabs(r.doublings[n - 1] - r.doublings[n - 2]) < settings.ParamTol)) {
        r.status = Status::Ok;
        break;
      }
      if (2 * period > kMaxGaitPeriod) {
        r.status = Status::NotFound;
        r.detail = "the next branch's period would exceed 256 steps";
        break;
      }
      // the branch of twice the period, from just past the doubling: a quarter of the parent's
      // step on the side of travel (a supercritical flip), else on the other side
      step /= 4;
      if (n >= 2) step = std::fmin(step, std::fabs(r.doublings[n - 1] - r.doublings[n - 2]) / 16);
      branch = CascadeBranch{};
      branch.period = 2 * period;
      branch.startsAt = flip.value;
      // closer to the doubling when no cycle of twice the period is found that far from it
      bool started = false;
      for (const double closer : {1.0, 0.25, 0.0625}) {
        started =
            startDoubledBranch<D>(cycles, flip, flip.value + direction * step * closer, branch) ||
            startDoubledBranch<D>(cycles, flip, flip.value - direction * step * closer, branch);
        if (started || cycles.stopped()) break;
      }
      if (!started) {
        r.status = cycles.stopped() ? Status::Cancelled : Status::NotFound;
        r.detail = cycles.stopped() ? "stopped before the cascade was followed"
                                    : "no branch of twice the period was found at a doubling";
        break;
      }
    }
  } catch (...) {
    r = CascadeResult{};
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the cascade";
  }
  return r;
}

// The same without the input checks.
template <class D>
LyapunovResult lyapunovWalk(const typename D::Params& params, const Reduced& x0, int transient,
                            int steps, const Settings& settings, const Progress& progress) {
  LyapunovResult r;
  r.transient = transient;
  r.blocks = std::clamp(steps / 8, 2, 16);
  const int perBlock = steps / r.blocks;
  r.steps = perBlock * r.blocks;
  Reduced x = x0;
  const std::size_t total = static_cast<std::size_t>(transient + r.steps);
  for (int k = 0; k < transient; ++k) {
    if (progress && k % 16 == 0 && !progress(static_cast<std::size_t>(k), total)) {
      r.status = Status::Cancelled;
      r.detail = "stopped before the end of the walk";
      return r;
    }
    const StepMapResult m = checkedStepMap<D>(params, x, settings, false);
    accumulate(r.stats, m.step.stats);
    if (m.status != Status::Ok) {
      r.status = m.status;
      r.detail = "the walker stopped walking before the exponent was measured";
      return r;
    }
    x = m.next;
  }
  // a tangent vector along no special direction of the state
  Eigen::Vector3d v(1, 1, 1);
  v.normalize();
  std::vector<double> blockLog(static_cast<std::size_t>(r.blocks), 0.0);
  std::vector<double> blockTime(static_cast<std::size_t>(r.blocks), 0.0);
  for (int k = 0; k < r.steps; ++k) {
    if (progress && k % 16 == 0 && !progress(static_cast<std::size_t>(transient + k), total)) {
      r.status = Status::Cancelled;
      r.detail = "stopped before the end of the walk";
      return r;
    }
    const StepMapResult m = checkedStepMap<D>(params, x, settings, true);
    accumulate(r.stats, m.step.stats);
    if (m.status != Status::Ok) {
      r.status = m.status;
      r.detail = "the walker stopped walking before the exponent was measured";
      return r;
    }
    v = toEigen(m.jacobian) * v;
    const double growth = v.norm();
    if (!(growth > 0) || !std::isfinite(growth)) {
      r.status = Status::SolverFailed;
      r.detail = "the tangent vector vanished or overflowed";
      return r;
    }
    v /= growth;
    const std::size_t b = static_cast<std::size_t>(k / perBlock);
    blockLog[b] += std::log(growth);
    blockTime[b] += m.step.period;
    x = m.next;
  }
  // the means over all steps, and their standard errors from the spread of the block means
  double logSum = 0, time = 0;
  for (int b = 0; b < r.blocks; ++b) {
    logSum += blockLog[static_cast<std::size_t>(b)];
    time += blockTime[static_cast<std::size_t>(b)];
  }
  r.time = time;
  r.perStep = logSum / r.steps;
  r.perSecond = logSum / time;
  double varStep = 0, varSecond = 0;
  for (int b = 0; b < r.blocks; ++b) {
    const std::size_t i = static_cast<std::size_t>(b);
    varStep += std::pow(blockLog[i] / perBlock - r.perStep, 2);
    varSecond += std::pow(blockLog[i] / blockTime[i] - r.perSecond, 2);
  }
  const double m = r.blocks;
  r.perStepError = std::sqrt(varStep / (m * (m - 1)));
  r.perSecondError = std::sqrt(varSecond / (m * (m - 1)));
  r.x = x;
  r.status = Status::Ok;
  return r;
}

// lyapunovExponent for the walker of D.
template <class D>
LyapunovResult checkedLyapunov(const typename D::Params& params, const Reduced& x0, int transient,
                               int steps, const Settings& settings, const Progress& progress) {
  static_assert(kCycleWalker<D>, "a cycle of this walker closes only with its symmetry");
  LyapunovResult r;
  try {
    if (const char* bad = D::check(params, settings)) {
      r.detail = bad;
      return r;
    }
    if (!finiteReduced(x0)) {
      r.detail = "the start must be finite";
      return r;
    }
    if (transient < 0 || steps < kMinLyapunovSteps || transient > 100000000 || steps > 100000000) {
      r.detail = "the steps must be from 16 to 1e8, the transient from 0 to 1e8";
      return r;
    }
    return lyapunovWalk<D>(params, x0, transient, steps, settings, progress);
  } catch (...) {
    r = LyapunovResult{};
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the Lyapunov exponent";
  }
  return r;
}
}  // namespace engine::detail::periodic
