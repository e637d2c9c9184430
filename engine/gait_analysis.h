// SPDX-License-Identifier: BSD-3-Clause
// The analyses of a walker's gait, written once over its description (walker_description.h):
//   the step map P with its Jacobian from the variational equations and the contact-time
//   correction; the symmetric period-one gait, Newton on S P(x) - x; its multipliers, the
//   eigenvalues of S DP; the gait followed along a parameter by pseudo-arclength continuation
//   (arclength.h) through folds, with every change of stability located along the arclength by
//   the sign changes of det(A + I), det(A - I) and prod(λi λj - 1), A = S DP.
// Each walker's entry points (stepMap, findFixedPoint, continueGait, spatialStepMap,
// findSpatialGait, continueSpatialGait, ...) are instances of these. Internal to the engine.
#pragma once

// Eigen's triangular solves keep a result that GCC cannot prove initialized once inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <Eigen/Dense>
#pragma GCC diagnostic pop
#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <vector>

#include "arclength.h"
#include "gait_internal.h"
#include "newton_internal.h"
#include "step_internal.h"
#include "walker_description.h"

namespace engine::detail {

template <std::size_t R>
using Square = std::array<std::array<double, R>, R>;

// max_i |a_i - b_i|; HUGE_VAL when a difference is NaN.
template <std::size_t R>
double maxDifference(const std::array<double, R>& a, const std::array<double, R>& b) {
  double m = 0;
  for (std::size_t i = 0; i < R; ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
  return std::isnan(m) ? HUGE_VAL : m;
}

template <std::size_t R>
bool allFiniteOf(const std::array<double, R>& x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

// S x: the coordinates odd under the walker's symmetry negated.
template <class D>
typename D::X mirrorOf(const typename D::X& x) {
  typename D::X y;
  for (std::size_t i = 0; i < D::kReduced; ++i) y[i] = D::kSymmetry[i] * x[i];
  return y;
}

// S DP: the rows of the odd coordinates negated.
template <class D>
typename D::Jacobian mirroredJacobian(const typename D::Jacobian& jacobian) {
  typename D::Jacobian a;
  for (std::size_t i = 0; i < D::kReduced; ++i)
    for (std::size_t j = 0; j < D::kReduced; ++j) a[i][j] = D::kSymmetry[i] * jacobian[i][j];
  return a;
}

template <std::size_t R>
Eigen::Matrix<double, R, R> toEigenMatrix(const Square<R>& m) {
  Eigen::Matrix<double, R, R> a;
  for (std::size_t i = 0; i < R; ++i)
    for (std::size_t j = 0; j < R; ++j) a(i, j) = m[i][j];
  return a;
}

inline bool byRealPart(const std::complex<double>& u, const std::complex<double>& v) {
  return u.real() != v.real() ? u.real() < v.real() : u.imag() < v.imag();
}

// The eigenvalues of m by ascending real part (then imaginary part); with `odd` (a sign per
// coordinate, -1 where S negates it) also each unit eigenvector's weight on the odd coordinates.
template <std::size_t R>
Spectrum<R> spectrumOf(const Square<R>& m, const double (*odd)[R] = nullptr) {
  using Matrix = Eigen::Matrix<double, R, R>;
  const Eigen::EigenSolver<Matrix> solver(toEigenMatrix<R>(m), odd != nullptr);
  Spectrum<R> s;
  s.values.fill({NAN, NAN});
  s.oddWeight.fill(NAN);
  if (solver.info() != Eigen::Success) return s;
  s.ok = true;
  struct Pair {
    std::complex<double> value;
    double weight;
  };
  std::array<Pair, R> pairs;
  for (std::size_t i = 0; i < R; ++i) {
    pairs[i].value = solver.eigenvalues()[i];
    pairs[i].weight = NAN;
    if (odd == nullptr) continue;
    const auto v = solver.eigenvectors().col(i).normalized();
    double weight = 0;
    bool first = true;
    for (std::size_t k = 0; k < R; ++k) {
      if ((*odd)[k] > 0) continue;
      weight = first ? std::norm(v(k)) : weight + std::norm(v(k));
      first = false;
    }
    pairs[i].weight = weight;
  }
  std::sort(pairs.begin(), pairs.end(),
            [](const Pair& a, const Pair& b) { return byRealPart(a.value, b.value); });
  for (std::size_t i = 0; i < R; ++i) {
    s.values[i] = pairs[i].value;
    s.oddWeight[i] = pairs[i].weight;
  }
  return s;
}

// max |eigenvalue|; NaN when the eigenvalues are.
template <std::size_t R>
double radiusOf(const std::array<std::complex<double>, R>& eigenvalues) {
  double radius = 0;
  for (const auto& e : eigenvalues) radius = std::fmax(radius, std::abs(e));
  return std::isnan(eigenvalues[0].real()) ? NAN : radius;
}

// det(m + shift I): by cofactors along the first row for 3-by-3 (the planar walkers' figures
// have always been made so), by Eigen's LU otherwise.
template <std::size_t R>
double shiftedDeterminant(const Square<R>& m, double shift) {
  if constexpr (R == 3) {
    Square<3> a = m;
    for (int i = 0; i < 3; ++i) a[i][i] += shift;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  } else {
    Eigen::Matrix<double, R, R> a = toEigenMatrix<R>(m);
    for (std::size_t i = 0; i < R; ++i) a(i, i) += shift;
    return a.determinant();
  }
}

// prod_{i<j}(λi λj - 1) over the R multipliers: changes sign where a complex pair crosses the
// unit circle.
template <std::size_t R, class Multiplier>
double pairTest(Multiplier multiplier) {
  std::complex<double> p = 1;
  for (std::size_t i = 0; i < R; ++i)
    for (std::size_t j = i + 1; j < R; ++j) p *= multiplier(i) * multiplier(j) - 1.0;
  return p.real();
}

// A function of the gait that changes sign where its kind of boundary is crossed: det(A + I) for
// a multiplier at -1, det(A - I) at +1, and prod_{i<j}(λi λj - 1) for a complex pair on the unit
// circle (it also vanishes where two real multipliers have product 1, which is no boundary and
// is discarded once located). Each is a polynomial in A's entries, so it is smooth along the
// branch whatever the multipliers do.
template <std::size_t R, class Multiplier>
double crossingTest(const Square<R>& a, Multiplier multiplier, BifurcationKind kind) {
  switch (kind) {
    case BifurcationKind::PeriodDoubling:
      return shiftedDeterminant<R>(a, 1);
    case BifurcationKind::Fold:
      return shiftedDeterminant<R>(a, -1);
    case BifurcationKind::NeimarkSacker:
      return pairTest<R>(multiplier);
  }
  return NAN;
}

template <class D>
double gaitTest(const typename D::GaitResult& gait, BifurcationKind kind) {
  return crossingTest<D::kReduced>(
      mirroredJacobian<D>(gait.jacobian), [&](std::size_t i) { return D::multiplier(gait, i); },
      kind);
}

// --- the step map ------------------------------------------------------------------------------

// The map's result at x and the full state q0 there; false (NotFound, with why) where no
// placement of the swing foot on the ground completes x.
template <class D, class Result>
bool placed(const typename D::Params& params, const typename D::X& x, Result& r, State& q0) {
  r.x = x;
  q0 = D::expand(params, x);
  if (const char* unplaced = D::unplaced(q0)) {
    r.status = Status::NotFound;
    r.detail = unplaced;
    return false;
  }
  return true;
}

// P(x) with its Jacobian: the swing with R forward sensitivities (the columns of d(expand)/dx),
// then at the contact dq+/dx with the contact time moving with x (impactSensitivities). The next
// state lies on the mirrored walker's contact surface, where the reduced coordinates are a chart:
// the rows of the Jacobian are those of the kept elements. Inputs unchecked.
template <class D>
typename D::MapResult mapWithJacobian(const typename D::Params& params, const typename D::X& x,
                                      const Settings& settings) {
  constexpr std::size_t F = D::kFull, R = D::kReduced;
  long evaluations = 0;
  const typename D::Model model(params, &evaluations);
  using Flow = SensitivityFlow<typename D::Model, R>;
  const Flow flow{model};
  typename D::MapResult r;
  State q0;
  if (!placed<D>(params, x, r, q0)) return r;
  const Vec<Flow::N> y0 = sensitivityStart<Flow>(head<F>(q0), D::expansion(params, q0));
  SolverStats stats;
  const auto end = integrateSwing(model, flow, y0, settings, stats);
  r.step = finishStep(model, end, Flow::base(end.y));
  if (end.status == Status::Ok) {
    r.hasJacobian = impactSensitivities<typename D::Model, Flow>(
        model, end.y, [&](std::size_t k, const Vec<F>& dplus) {
          for (std::size_t i = 0; i < R; ++i) r.jacobian[i][k] = dplus[D::kKept[i]];
        });
    r.next = D::reduce(r.step.qplus);
    r.status = r.hasJacobian ? Status::Ok : Status::SolverFailed;
  } else {
    r.status = r.step.status;
  }
  stats.rhsEvaluations = evaluations;
  r.step.stats = stats;
  return r;
}

// P(x) alone: one step, with its energies. Inputs unchecked.
template <class D>
typename D::MapResult mapOnly(const typename D::Params& params, const typename D::X& x,
                              const Settings& settings) {
  typename D::MapResult r;
  State q0;
  if (!placed<D>(params, x, r, q0)) return r;
  r.step = D::step(params, q0, settings);
  r.status = r.step.status;
  if (r.status == Status::Ok) r.next = D::reduce(r.step.qplus);
  return r;
}

// An entry point at the reduced state x: a Result at x with BadInput and what is wrong when the
// walker, the settings or x (not finite: `notFinite`) are rejected, else run(); any exception
// (none is expected) reported as SolverFailed with the text `failure`.
template <class D, class Result, class Run>
Result checkedAt(const char* failure, const typename D::Params& params, const typename D::X& x,
                 const Settings& settings, const char* notFinite, Run run) {
  return guarded<Result>(failure, [&] {
    Result r;
    r.x = x;
    if (const char* bad = D::check(params, settings)) {
      r.detail = bad;
      return r;
    }
    if (!allFiniteOf(x)) {
      r.detail = notFinite;
      return r;
    }
    return run();
  });
}

// P(x) and, with withJacobian, dP/dx: the entry point, inputs checked.
template <class D>
typename D::MapResult checkedStepMap(const typename D::Params& params, const typename D::X& x,
                                     const Settings& settings, bool withJacobian) {
  const auto map = [&] {
    return withJacobian ? mapWithJacobian<D>(params, x, settings) : mapOnly<D>(params, x, settings);
  };
  return checkedAt<D, typename D::MapResult>("internal failure of the step map", params, x,
                                             settings, "the reduced state must be finite", map);
}

// --- the symmetric period-one gait -------------------------------------------------------------

// The gait's figures at x from the map m there (its step, Jacobian and multipliers), with the
// residual max|S P(x) - x|; its status is left to the caller.
template <class D>
void fillGait(const typename D::Params& params, const typename D::X& x,
              const typename D::MapResult& m, double residual, const Settings& settings,
              typename D::GaitResult& gait) {
  gait.x = x;
  gait.q = D::expand(params, x);
  gait.residual = residual;
  gait.jacobian = m.jacobian;
  gait.period = m.step.period;
  gait.stepLength = m.step.ahead;
  gait.speed = m.step.ahead / m.step.period;
  gait.halfAngle = m.step.halfAngle;
  const auto mirrored = mirroredJacobian<D>(m.jacobian);
  D::setSpectrum(gait, spectrumOf<D::kReduced>(mirrored, D::kModes ? &D::kSymmetry : nullptr));
  D::finishGait(params, gait, x, m.jacobian, settings);
}

// Newton's method on S P(x) - x from `guess`; steps that would not decrease the residual (or leave
// the region where steps complete) are halved, as toolbox/gaits/find_fixed_point.m does. Inputs
// unchecked.
template <class D>
typename D::GaitResult gaitNewton(const typename D::Params& params, const typename D::X& guess,
                                  const Settings& settings, const Progress& progress) {
  constexpr std::size_t R = D::kReduced;
  using X = typename D::X;
  using Map = typename D::MapResult;
  typename D::GaitResult gait = D::emptyGait();
  Map m = mapWithJacobian<D>(params, guess, settings);
  accumulate(gait.stats, m.step.stats);
  gait.x = guess;
  if (m.status != Status::Ok) {
    gait.status = m.status;
    gait.detail = "the walker does not complete a step from the guess";
    return gait;
  }
  X x = guess;
  const auto residualOf = [](const Map& map, const X& at) {
    return map.status == Status::Ok ? maxDifference(mirrorOf<D>(map.next), at) : HUGE_VAL;
  };
  double residual = residualOf(m, x);
  using Step = Eigen::Matrix<double, R, 1>;
  const auto direction = [](const X& at, const Map& map) -> Step {
    const typename D::Jacobian sj = mirroredJacobian<D>(map.jacobian);
    const X image = mirrorOf<D>(map.next);
    Eigen::Matrix<double, R, R> a;
    Step b;
    for (std::size_t i = 0; i < R; ++i) {
      for (std::size_t j = 0; j < R; ++j) a(i, j) = sj[i][j] - (i == j ? 1 : 0);
      b(i) = -(image[i] - at[i]);
    }
    return a.fullPivLu().solve(b);
  };
  const auto advance = [](const X& from, const Step& dx, double lambda) {
    X to{};
    for (std::size_t i = 0; i < R; ++i) to[i] = from[i] + lambda * dx(i);
    return to;
  };
  const auto evaluate = [&](const X& at) {
    Map trial = mapWithJacobian<D>(params, at, settings);
    accumulate(gait.stats, trial.step.stats);
    return trial;
  };
  const auto usable = [](const Map& map) { return map.status == Status::Ok; };
  const NewtonEnd end = dampedNewton(x, m, residual, settings, progress, direction, advance,
                                     evaluate, usable, residualOf);
  fillGait<D>(params, x, m, residual, settings, gait);
  gait.iterations = end.iterations;
  settleNewton(gait, residual, end, settings);
  return gait;
}

// The gait: the entry point, inputs checked.
template <class D>
typename D::GaitResult checkedGait(const typename D::Params& params, const typename D::X& guess,
                                   const Settings& settings, const Progress& progress) {
  return checkedAt<D, typename D::GaitResult>(
      "internal failure of the gait search", params, guess, settings, "the guess must be finite",
      [&] { return gaitNewton<D>(params, guess, settings, progress); });
}

// --- the gait along a parameter ----------------------------------------------------------------

inline constexpr const auto& kCrossingKinds = kBifurcationKinds;

// Multipliers outside the unit circle.
template <class D>
int outsideCount(const typename D::GaitResult& gait) {
  int count = 0;
  for (std::size_t i = 0; i < D::kReduced; ++i) count += std::abs(D::multiplier(gait, i)) > 1;
  return count;
}

// Null when the walker with the parameter set to `value` is valid; else what is wrong.
template <class D>
const char* checkValueOf(const typename D::Params& params, typename D::Parameter which,
                         double value, const Settings& settings) {
  if (D::needsLegMass(which) && !(params.M > 0))
    return "the mass ratio Mp/M needs a positive leg mass M";
  return D::check(D::withValue(params, which, value), settings);
}

// What following the gait along a parameter needs before any solve: a usable range, a finite
// guess, and valid parameters at both ends of the range. Null when all hold.
template <class D>
const char* checkBranch(const typename D::Params& params, const typename D::X& guess,
                        typename D::Parameter which, double from, double to,
                        const std::vector<double>& values, const Settings& settings) {
  if (values.empty())
    return "the range must be finite, with a nonzero step and at most a million values";
  if (!allFiniteOf(guess)) return "the guess must be finite";
  for (const double v : {from, to})
    if (const char* bad = checkValueOf<D>(params, which, v, settings)) return bad;
  return nullptr;
}

// The gait followed along one parameter: Newton solves, counted, and the boundaries between two
// of them located.
template <class D>
class GaitBranch {
 public:
  using Params = typename D::Params;
  using Gait = typename D::GaitResult;
  using Found = typename D::BifurcationResult;
  using X = typename D::X;

  GaitBranch(const Params& params, typename D::Parameter which, const Settings& settings,
             SolverStats& stats)
      : params_(params), which_(which), settings_(settings), stats_(stats) {}

  Gait solve(double value, const X& predictor) {
    ++evaluations;
    Gait g = gaitNewton<D>(D::withValue(params_, which_, value), predictor, settings_, {});
    accumulate(stats_, g.stats);
    return g;
  }

  // The boundary of this kind between the gaits atA (at a) and atB (at b), whose test functions
  // differ in sign; a is the earlier in the direction of travel. False when the gait is lost on
  // the way or the zero is no boundary of this kind.
  bool locate(BifurcationKind kind, double a, double b, const Gait& atA, const Gait& atB,
              Found& found) {
    const bool up = a < b;
    const double lo = up ? a : b, hi = up ? b : a;
    const Gait& atLo = up ? atA : atB;
    const Gait& atHi = up ? atB : atA;
    const auto predict = [&](double v) {
      const double s = (v - lo) / (hi - lo);
      X x;
      for (std::size_t k = 0; k < D::kReduced; ++k) x[k] = (1 - s) * atLo.x[k] + s * atHi.x[k];
      return x;
    };
    bool lost = false;
    const auto test = [&](double v) {
      const Gait g = solve(v, predict(v));
      if (g.status != Status::Ok) {
        lost = true;
        return 0.0;
      }
      return gaitTest<D>(g, kind);
    };
    const double tol = settings_.ParamTol / 4;  // each midpoint well within ParamTol of the root
    try {
      std::uintmax_t iterations = 100;
      const auto bracket = boost::math::tools::toms748_solve(
          test, lo, hi, gaitTest<D>(atLo, kind), gaitTest<D>(atHi, kind),
          [tol](double l, double h) { return std::fabs(h - l) <= tol; }, iterations);
      if (lost) return false;
      found.value = (bracket.first + bracket.second) / 2;
    } catch (...) {
      return false;
    }
    found.kind = kind;
    found.gait = solve(found.value, predict(found.value));
    if (found.gait.status != Status::Ok) return false;
    if (!D::readCrossing(kind, found)) return false;
    const int before = outsideCount<D>(atA), after = outsideCount<D>(atB);
    found.losesStability =
        after != before ? after > before : atB.spectralRadius > atA.spectralRadius;
    return true;
  }

  int evaluations = 0;

 private:
  const Params params_;  // a copy: a branch may be made for a record built on the spot
  typename D::Parameter which_;
  const Settings& settings_;
  SolverStats& stats_;
};

// --- the gait along a parameter by pseudo-arclength continuation -------------------------------

// z = (x, p): the reduced state and the parameter's value.
template <class D>
ArcVector curvePoint(const typename D::X& x, double p) {
  ArcVector z(D::kReduced + 1);
  for (std::size_t i = 0; i < D::kReduced; ++i) z[static_cast<Eigen::Index>(i)] = x[i];
  z[D::kReduced] = p;
  return z;
}

template <class D>
typename D::X stateOf(const ArcVector& z) {
  typename D::X x;
  for (std::size_t i = 0; i < D::kReduced; ++i) x[i] = z[static_cast<Eigen::Index>(i)];
  return x;
}

// The period-one gaits as a curve in z = (x, p): F(z) = S P(x; p) - x, the map at z kept with
// the point. The Jacobian's x block is the exact S DP - I; its p column is a forward difference
// of the map in p. That column only sets how fast the corrector converges, never where it lands:
// a corrected point solves F = 0 to NewtonTol whatever the column, and every change of stability
// is located by test functions of the exact S DP.
template <class D>
class GaitCurve {
 public:
  using Params = typename D::Params;
  using Map = typename D::MapResult;

  GaitCurve(const Params& params, typename D::Parameter which, const Settings& settings,
            SolverStats& stats)
      : params_(params), which_(which), settings_(&settings), stats_(&stats) {}

  ArcEvaluation<Map> operator()(const ArcVector& z) const {
    constexpr std::size_t R = D::kReduced;
    ArcEvaluation<Map> e;
    const double p = z[R];
    if (!z.allFinite() || checkValueOf<D>(params_, which_, p, *settings_) != nullptr) return e;
    const typename D::X x = stateOf<D>(z);
    Map m = mapWithJacobian<D>(D::withValue(params_, which_, p), x, *settings_);
    accumulate(*stats_, m.step.stats);
    if (m.status != Status::Ok) return e;
    // the difference towards the side where the walker is valid
    const double dp = 1e-6 * (1 + std::fabs(p));
    double q = p + dp;
    if (checkValueOf<D>(params_, which_, q, *settings_) != nullptr) q = p - dp;
    const Map shifted = mapOnly<D>(D::withValue(params_, which_, q), x, *settings_);
    accumulate(*stats_, shifted.step.stats);
    if (shifted.status != Status::Ok) return e;
    const typename D::Jacobian sj = mirroredJacobian<D>(m.jacobian);
    const typename D::X image = mirrorOf<D>(m.next), moved = mirrorOf<D>(shifted.next);
    e.f.resize(R);
    e.jacobian.resize(R, R + 1);
    for (std::size_t i = 0; i < R; ++i) {
      const auto row = static_cast<Eigen::Index>(i);
      e.f[row] = image[i] - x[i];
      for (std::size_t j = 0; j < R; ++j)
        e.jacobian(row, static_cast<Eigen::Index>(j)) = sj[i][j] - (i == j ? 1 : 0);
      e.jacobian(row, R) = (moved[i] - image[i]) / (q - p);
    }
    e.ok = true;
    e.payload = std::move(m);
    return e;
  }

 private:
  Params params_;
  typename D::Parameter which_;
  const Settings* settings_;
  SolverStats* stats_;
};

// The largest change of a multiplier a step may make: a corrected gait whose multipliers moved
// further lies on another orbit (the step is then halved).
inline constexpr double kMultiplierJump = 0.25;

// The branch's bounds on the step: |stepSize| the largest, MinStep (0: a 1024th of it) the least.
inline double smallestStep(double stepSize, const Settings& settings) {
  const double largest = std::fabs(stepSize);
  return settings.MinStep > 0 ? std::fmin(settings.MinStep, largest) : largest / 1024;
}

// Follows the gait from `from` to `to` by pseudo-arclength continuation in z = (x, p), steps of at
// most |stepSize| and at least MinStep in the weighted arclength (p weighted 1), through folds, to
// the end of the range (landed on exactly) or to where the branch leaves the range. The results
// are the gaits at the steps taken, in order along the branch (after a fold the values run back);
// with OnRange, the gaits at the range's own values instead, at every pass of the branch through
// one. Between two steps, every sign change of a test function is located along the arclength;
// stops after the first period doubling when asked.
template <class D>
typename D::BranchResult followGait(const typename D::Params& params, const typename D::X& guess,
                                    typename D::Parameter which, double from, double to,
                                    double stepSize, const Settings& settings, bool stopAtDoubling,
                                    const Progress& progress) {
  constexpr std::size_t R = D::kReduced;
  using Gait = typename D::GaitResult;
  using Found = typename D::BifurcationResult;
  using Map = typename D::MapResult;
  typename D::BranchResult r;
  GaitBranch<D> branch(params, which, settings, r.stats);
  const Gait first = branch.solve(from, guess);
  r.evaluations = branch.evaluations;
  if (first.status != Status::Ok) {
    r.status = first.status;
    r.detail = first.detail;
    return r;
  }
  // the range's values, the last one `to` itself (where the branch lands) when it is `to` to
  // rounding
  std::vector<double> grid = rangeValues(from, to, stepSize);
  if (!grid.empty() && std::fabs(grid.back() - to) <= 1e-12 * (1 + std::fabs(to))) grid.back() = to;
  const auto record = [&](double v, const Gait& g) {
    r.values.push_back(v);
    r.points.push_back(g);
  };
  record(from, first);
  if (from == to) {
    r.status = Status::Ok;
    return r;
  }

  // the weights: p 1, each coordinate of x 1 / max(R, |dx/dp|^2) with dx/dp the branch's slope at
  // its start, so that there a step moves the parameter by at least 1/sqrt(2) of its length
  // whatever the parameter's units
  const GaitCurve<D> curve(params, which, settings, r.stats);
  double slope2 = 0;
  {
    const ArcEvaluation<Map> e = curve(curvePoint<D>(first.x, from));
    if (e.ok) {
      const ArcVector v = e.jacobian.leftCols(R).fullPivLu().solve(-e.jacobian.col(R)).eval();
      if (v.allFinite()) slope2 = v.squaredNorm();
    }
  }
  ArcSettings s;
  s.weights = ArcVector::Constant(R + 1, 1.0 / std::fmax(static_cast<double>(R), slope2));
  s.weights[R] = 1;
  s.maxStep = s.firstStep = std::fabs(stepSize);
  s.minStep = smallestStep(stepSize, settings);
  s.tolerance = settings.NewtonTol;
  s.stall = std::fmax(settings.NewtonTol, 1e-9);
  s.maxIterations = settings.MaxNewton;
  s.parameter = static_cast<int>(R);
  s.lower = std::fmin(from, to);
  s.upper = std::fmax(from, to);
  auto arc = arcContinuation<Map>(curve, s);
  using Point = typename decltype(arc)::Point;
  const auto count = [&] { r.evaluations = branch.evaluations + arc.corrections; };
  ArcVector direction = ArcVector::Zero(R + 1);
  direction[R] = to > from ? 1 : -1;
  if (arc.start(curvePoint<D>(first.x, from), direction) != ArcOutcome::Stepped) {
    count();
    r.status = Status::NotFound;
    r.detail = "the gait at the start of the range does not continue along the parameter";
    return r;
  }

  const auto gaitAt = [&](const Point& point) {
    Gait g = D::emptyGait();
    const Map& m = point.at.payload;
    const double residual = point.at.f.cwiseAbs().maxCoeff();
    fillGait<D>(D::withValue(params, which, point.z[R]), stateOf<D>(point.z), m, residual, settings,
                g);
    g.iterations = point.iterations;
    g.stats = m.step.stats;
    settleNewton(g, residual, NewtonEnd{}, settings);
    return g;
  };
  const auto multipliersOf = [](const Map& m) {
    return spectrumOf<R>(mirroredJacobian<D>(m.jacobian)).values;
  };
  const auto sameOrbit = [&](const Point& candidate, const Point& before) {
    const auto a = multipliersOf(candidate.at.payload), b = multipliersOf(before.at.payload);
    for (const auto& u : a) {
      double nearest = HUGE_VAL;
      for (const auto& v : b) nearest = std::fmin(nearest, std::abs(u - v));
      if (!(nearest <= kMultiplierJump)) return false;
    }
    return true;
  };

  // the boundaries of each kind between the points before and after one step, in order along it
  const auto crossings = [&](const Point& before, const Point& after, const Gait& atBefore,
                             const Gait& atAfter) {
    struct Located {
      double s;
      Found found;
    };
    std::vector<Located> here;
    for (const BifurcationKind kind : kCrossingKinds) {
      const double t0 = gaitTest<D>(atBefore, kind), t1 = gaitTest<D>(atAfter, kind);
      if (!(t0 * t1 < 0 || (t1 == 0 && t0 != 0))) continue;
      if (!D::worthLocating(kind, atBefore, atAfter)) continue;
      const auto test = [&](const Point& q) {
        return &q == &before ? t0 : &q == &after ? t1 : gaitTest<D>(gaitAt(q), kind);
      };
      Point at;
      // each bracket within a quarter of ParamTol: p moves by at most the arclength
      if (!arc.locate(before, after, test, settings.ParamTol / 4, at)) continue;
      Found b;
      b.kind = kind;
      b.value = at.z[R];
      b.gait = gaitAt(at);
      if (b.gait.status != Status::Ok || !D::readCrossing(kind, b)) continue;
      const int outBefore = outsideCount<D>(atBefore), outAfter = outsideCount<D>(atAfter);
      b.losesStability = outAfter != outBefore ? outAfter > outBefore
                                               : atAfter.spectralRadius > atBefore.spectralRadius;
      here.push_back({arc.arclengthOf(before, at), b});
    }
    std::sort(here.begin(), here.end(),
              [](const Located& x, const Located& y) { return x.s < y.s; });
    for (Located& l : here) r.bifurcations.push_back(std::move(l.found));
  };

  // the range's values the step from `before` to `after` passes (the earlier end excluded), in
  // order along it, each solved on the branch
  const auto onRange = [&](const Point& before, const Point& after) {
    const double a = before.z[R], b = after.z[R];
    std::vector<double> passed;
    for (const double v : grid)
      if ((a < v && v <= b) || (b <= v && v < a)) passed.push_back(v);
    if (b < a) std::reverse(passed.begin(), passed.end());
    for (const double v : passed) {
      Point at;
      if (v == b) {
        record(v, gaitAt(after));
      } else if (arc.pointWhere(before, after, static_cast<int>(R), v, at)) {
        record(v, gaitAt(at));
      } else {
        const double t = (v - a) / (b - a);
        typename D::X x;
        for (std::size_t k = 0; k < R; ++k)
          x[k] = (1 - t) * before.z[static_cast<Eigen::Index>(k)] +
                 t * after.z[static_cast<Eigen::Index>(k)];
        record(v, branch.solve(v, x));
      }
    }
  };

  // a closed branch never leaves the range: bounded by steps for every value of the range
  const std::size_t maxSteps = 64 * grid.size() + 1024;
  double covered = 0;   // the farthest the branch has come from `from`
  Gait behind = first;  // the gait at the point stepped from
  for (std::size_t steps = 0;; ++steps) {
    if (steps >= maxSteps) {
      count();
      r.status = Status::BudgetExhausted;
      r.detail = "the branch takes more than 64 steps for each value of the range";
      return r;
    }
    const ArcOutcome outcome = arc.advance(sameOrbit);
    if (outcome == ArcOutcome::Failed) {
      count();
      r.status = Status::NotFound;
      Found fold;
      const Gait last = gaitAt(arc.current());
      if (D::readEnd(behind, last, fold)) {
        fold.value = arc.current().z[R];
        fold.gait = last;
        r.bifurcations.push_back(fold);
        r.detail = D::kFoldDetail;
      } else if (arc.failure() == ArcFailure::Refused) {
        r.detail = "the gait is lost: at the smallest step its multipliers jump";
      } else if (arc.failure() == ArcFailure::Jump) {
        r.detail = "the gait is lost: at the smallest step the corrected gait lies off the branch";
      } else {
        r.detail = "the gait is lost: no gait is found along the branch at the smallest step";
      }
      return r;
    }
    const Point& now = arc.current();
    const Gait after = gaitAt(now);
    crossings(arc.previous(), now, behind, after);
    if (settings.OnRange) {
      // a step over a turning point passes the values beyond its ends twice: split it there
      const auto turning = [](const Point& q) { return q.tangent[R]; };
      Point turn;
      if (turning(arc.previous()) * turning(now) < 0 &&
          arc.locate(arc.previous(), now, turning, settings.ParamTol / 4, turn)) {
        onRange(arc.previous(), turn);
        onRange(turn, now);
      } else {
        onRange(arc.previous(), now);
      }
    } else {
      record(now.z[R], after);
    }
    behind = after;
    count();
    if (stopAtDoubling)
      for (const Found& b : r.bifurcations)
        if (b.kind == BifurcationKind::PeriodDoubling) {
          r.status = Status::Ok;
          return r;
        }
    if (outcome == ArcOutcome::ReachedBound) {
      r.status = Status::Ok;
      return r;
    }
    covered = std::fmax(covered, std::fabs(now.z[R] - from));
    const std::size_t total = grid.size();
    const auto done = static_cast<std::size_t>(covered / std::fabs(stepSize)) + 1;
    if (progress && !progress(std::min(done, total - 1), total)) {
      r.status = Status::Cancelled;
      r.detail = "stopped before the end of the range";
      return r;
    }
  }
}

// The same over the values of a range (from its first to its last, the step between the first
// two).
template <class D>
typename D::BranchResult followGait(const typename D::Params& params, const typename D::X& guess,
                                    typename D::Parameter which, const std::vector<double>& values,
                                    const Settings& settings, bool stopAtDoubling,
                                    const Progress& progress) {
  const double step = values.size() > 1 ? values[1] - values[0] : 0;
  return followGait<D>(params, guess, which, values.front(), values.back(), step, settings,
                       stopAtDoubling, progress);
}

// The gait along a parameter from `from` to `to`: the entry point, inputs checked.
template <class D>
typename D::BranchResult checkedBranch(const typename D::Params& params, const typename D::X& guess,
                                       typename D::Parameter which, double from, double to,
                                       double stepSize, const Settings& settings,
                                       bool stopAtDoubling, const Progress& progress) {
  using Result = typename D::BranchResult;
  return guarded<Result>("internal failure of the continuation", [&] {
    Result r;
    const std::vector<double> values = rangeValues(from, to, stepSize);
    if (const char* bad = checkBranch<D>(params, guess, which, from, to, values, settings)) {
      r.detail = bad;
      return r;
    }
    return followGait<D>(params, guess, which, from, to, stepSize, settings, stopAtDoubling,
                         progress);
  });
}

}  // namespace engine::detail
