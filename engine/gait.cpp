// The planar step map and its Jacobian, the period-one gait (Newton), its eigenvalues, the gait
// followed along a parameter and the period doubling on that branch.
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

#include "engine.h"
#include "step_internal.h"

namespace engine {

namespace {

using detail::Vec;

double maxAbs(const Reduced& a, const Reduced& b) {
  double m = 0;
  for (int i = 0; i < 3; ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
  return std::isnan(m) ? HUGE_VAL : m;
}

bool finiteReduced(const Reduced& x) {
  return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
}

// Columns of d(expandPlanar)/dx: the stance angle moves both legs (mirrored), the rates their own.
constexpr double kExpansion[3][5] = {{1, -1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}};

// The directional derivative of F at q along v, by a central difference.
template <class F>
Vec<5> derivativeAlong(const F& function, const Vec<5>& q, const Vec<5>& v) {
  const double s = detail::directionalStep(q, v);
  Vec<5> d{};
  if (s == 0) return d;
  const auto forward = function(detail::offset(q, v, s));
  const auto backward = function(detail::offset(q, v, -s));
  for (int i = 0; i < 5; ++i) d[i] = (forward[i] - backward[i]) / (2 * s);
  return d;
}

// P(x) with its Jacobian: the swing with three forward sensitivities, then
//   dq+/dx = DDelta (Phi - f (grad g . Phi) / (grad g . f))
// at the contact, the bracket accounting for the contact time moving with x.
StepMapResult mapWithJacobian(const PlanarParams& params, const Reduced& x,
                              const Settings& settings) {
  long evaluations = 0;
  const detail::PlanarModel model(params, &evaluations);
  using Flow = detail::SensitivityFlow<detail::PlanarModel, 3>;
  const Flow flow{model};
  Vec<Flow::N> y0{};
  const State q0 = expandPlanar(x);
  for (int i = 0; i < 5; ++i) y0[i] = q0[i];
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 5; ++i) y0[5 * (1 + k) + i] = kExpansion[k][i];

  SolverStats stats;
  const auto end = detail::integrateSwing(model, flow, y0, settings, stats);
  const Vec<5> qc = Flow::base(end.y);
  StepMapResult r;
  r.x = x;
  r.step = detail::finishStep(model, end, qc);
  if (end.status == Status::Ok) {
    Vec<5> f;
    model.rate(qc, f);
    const auto guard = [&](const Vec<5>& q) { return Vec<5>{model.guard(q), 0, 0, 0, 0}; };
    const auto impact = [&](const Vec<5>& q) { return model.impact(q); };
    const double guardRate = derivativeAlong(guard, qc, f)[0];
    for (std::size_t k = 0; k < 3; ++k) {
      const Vec<5> phi = Flow::column(end.y, k);
      const double guardShift = derivativeAlong(guard, qc, phi)[0];
      Vec<5> corrected;
      for (int i = 0; i < 5; ++i) corrected[i] = phi[i] - f[i] * guardShift / guardRate;
      const Vec<5> dplus = derivativeAlong(impact, qc, corrected);
      // reduced coordinates of the next post-impact state: q0, q2, q3
      r.jacobian[0][k] = dplus[0];
      r.jacobian[1][k] = dplus[2];
      r.jacobian[2][k] = dplus[3];
    }
    r.hasJacobian = std::isfinite(guardRate) && guardRate != 0;
    r.next = reducePlanar(r.step.qplus);
    r.status = r.hasJacobian ? Status::Ok : Status::SolverFailed;
  } else {
    r.status = r.step.status;
  }
  stats.rhsEvaluations = evaluations;
  r.step.stats = stats;
  return r;
}

StepMapResult evaluateMap(const PlanarParams& params, const Reduced& x, const Settings& settings,
                          bool withJacobian) {
  if (withJacobian) return mapWithJacobian(params, x, settings);
  StepMapResult r;
  r.x = x;
  r.step = detail::planarStep(params, expandPlanar(x), settings);
  r.status = r.step.status;
  if (r.status == Status::Ok) r.next = reducePlanar(r.step.qplus);
  return r;
}

const char* checkPlanarInput(const PlanarParams& params, const Settings& settings) {
  Walker walker;
  walker.planar = params;
  const char* detail = "";
  return checkInput(walker, settings, detail) == Status::Ok ? nullptr : detail;
}

// Eigenvalues of a 3x3 matrix, by ascending real part (then imaginary part).
std::array<std::complex<double>, 3> eigenvaluesOf(const Matrix3& m) {
  Eigen::Matrix3d a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a(i, j) = m[i][j];
  const Eigen::EigenSolver<Eigen::Matrix3d> solver(a, false);
  std::array<std::complex<double>, 3> e;
  for (int i = 0; i < 3; ++i) e[i] = solver.eigenvalues()[i];
  if (solver.info() != Eigen::Success) e.fill({NAN, NAN});
  std::sort(e.begin(), e.end(), [](const auto& u, const auto& v) {
    return u.real() != v.real() ? u.real() < v.real() : u.imag() < v.imag();
  });
  return e;
}

// Newton's method on P(x) - x from `guess`; steps that would not decrease the residual (or leave
// the region where steps complete) are halved, as walking/find_fixed_point.m does.
FixedPointResult newton(const PlanarParams& params, const Reduced& guess,
                        const Settings& settings) {
  FixedPointResult fp;
  StepMapResult m = mapWithJacobian(params, guess, settings);
  accumulate(fp.stats, m.step.stats);
  if (m.status != Status::Ok) {
    fp.status = m.status;
    fp.detail = "the walker does not complete a step from the guess";
    fp.x = guess;
    return fp;
  }
  Reduced x = guess;
  double residual = maxAbs(m.next, x);
  int it = 0;
  bool lostStep = false;  // even the shortest Newton step left the walker unable to step
  while (it < settings.MaxNewton && residual > settings.NewtonTol) {
    Eigen::Matrix3d a;
    Eigen::Vector3d b;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) a(i, j) = m.jacobian[i][j] - (i == j ? 1 : 0);
      b(i) = -(m.next[i] - x[i]);
    }
    const Eigen::Vector3d dx = a.fullPivLu().solve(b);
    if (!dx.allFinite()) break;
    double lambda = 1;
    StepMapResult trial;
    Reduced xt{};
    double rt = HUGE_VAL;
    for (;;) {
      for (int i = 0; i < 3; ++i) xt[i] = x[i] + lambda * dx(i);
      trial = mapWithJacobian(params, xt, settings);
      accumulate(fp.stats, trial.step.stats);
      rt = trial.status == Status::Ok ? maxAbs(trial.next, xt) : HUGE_VAL;
      if (trial.status == Status::Ok && (rt < residual || lambda < 1.0 / 16)) break;
      lambda /= 2;
      if (lambda < 1.0 / 64) break;
    }
    if (trial.status != Status::Ok) {
      lostStep = true;
      break;
    }
    x = xt;
    m = trial;
    residual = rt;
    ++it;
    // the residual no longer falls: Newton has reached the accuracy of the integration
    if (it > 1 && residual < 1e-9 && lambda < 1) break;
  }
  fp.x = x;
  fp.q = expandPlanar(x);
  fp.residual = residual;
  fp.iterations = it;
  fp.jacobian = m.jacobian;
  fp.eigenvalues = eigenvaluesOf(m.jacobian);
  fp.period = m.step.period;
  fp.stepLength = m.step.ahead;
  fp.speed = m.step.ahead / m.step.period;
  fp.halfAngle = m.step.halfAngle;
  if (residual <= std::fmax(settings.NewtonTol, 1e-9)) {
    fp.status = Status::Ok;
  } else if (lostStep) {
    fp.status = Status::NotFound;
    fp.detail = "Newton's steps leave the states from which the walker completes a step";
  } else {
    fp.status = Status::BudgetExhausted;
    fp.detail = "Newton's method did not reach NewtonTol";
  }
  return fp;
}

// The most negative real part among the eigenvalues, plus one: zero where the gait doubles its
// period.
double doublingMargin(const FixedPointResult& fp) { return fp.eigenvalues[0].real() + 1; }

}  // namespace

StepMapResult stepMap(const PlanarParams& params, const Reduced& x, const Settings& settings,
                      bool withJacobian) {
  try {
    StepMapResult r;
    r.x = x;
    if (const char* bad = checkPlanarInput(params, settings)) {
      r.detail = bad;
      return r;
    }
    if (!finiteReduced(x)) {
      r.detail = "the reduced state must be finite";
      return r;
    }
    return evaluateMap(params, x, settings, withJacobian);
  } catch (...) {
    StepMapResult r;
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the step map";
    return r;
  }
}

FixedPointResult findFixedPoint(const PlanarParams& params, const Reduced& guess,
                                const Settings& settings) {
  try {
    FixedPointResult fp;
    fp.x = guess;
    if (const char* bad = checkPlanarInput(params, settings)) {
      fp.detail = bad;
      return fp;
    }
    if (!finiteReduced(guess)) {
      fp.detail = "the guess must be finite";
      return fp;
    }
    return newton(params, guess, settings);
  } catch (...) {
    FixedPointResult fp;
    fp.status = Status::SolverFailed;
    fp.detail = "internal failure of the gait search";
    return fp;
  }
}

double parameterValue(const PlanarParams& params, Parameter which) {
  switch (which) {
    case Parameter::Slope:
      return params.slope;
    case Parameter::MassRatio:
      return params.Mp / params.M;
    case Parameter::LegLength:
      return params.L;
    case Parameter::Damping:
      return params.c;
  }
  return NAN;
}

PlanarParams withParameter(PlanarParams params, Parameter which, double value) {
  switch (which) {
    case Parameter::Slope:
      params.slope = value;
      break;
    case Parameter::MassRatio:
      params.Mp = value * params.M;
      break;
    case Parameter::LegLength:
      params.L = value;
      break;
    case Parameter::Damping:
      params.c = value;
      break;
  }
  return params;
}

namespace {

// The values from `from` to `to` in steps of |stepSize|, `to` included; empty when the range is
// not finite or would hold more than a million values.
std::vector<double> rangeValues(double from, double to, double stepSize) {
  std::vector<double> values;
  if (!(std::isfinite(from) && std::isfinite(to) && std::isfinite(stepSize) && stepSize != 0))
    return values;
  const double span = std::fabs(to - from);
  const double n = std::floor(span / std::fabs(stepSize) + 1e-9);
  if (n > 1e6) return values;
  const double d = to >= from ? std::fabs(stepSize) : -std::fabs(stepSize);
  for (int i = 0; i <= static_cast<int>(n); ++i) values.push_back(from + i * d);
  if (std::fabs(values.back() - to) > 1e-12 * (1 + std::fabs(to))) values.push_back(to);
  return values;
}

const char* checkParameterValue(const PlanarParams& params, Parameter which, double value,
                                const Settings& settings) {
  if (which == Parameter::MassRatio && !(params.M > 0))
    return "the mass ratio Mp/M needs a positive leg mass M";
  return checkPlanarInput(withParameter(params, which, value), settings);
}

// What following the gait along a parameter needs before any solve: a usable range, a finite
// guess, and valid parameters at both ends of the range. Null when all hold.
const char* checkBranchInput(const PlanarParams& params, const Reduced& guess, Parameter which,
                             double from, double to, const std::vector<double>& values,
                             const Settings& settings) {
  if (values.empty())
    return "the range must be finite, with a nonzero step and at most a million values";
  if (!finiteReduced(guess)) return "the guess must be finite";
  for (const double v : {from, to})
    if (const char* bad = checkParameterValue(params, which, v, settings)) return bad;
  return nullptr;
}

}  // namespace

ContinuationResult continueGait(const PlanarParams& params, const Reduced& guess, Parameter which,
                                double from, double to, double stepSize, const Settings& settings) {
  ContinuationResult r;
  try {
    const std::vector<double> values = rangeValues(from, to, stepSize);
    if (const char* bad = checkBranchInput(params, guess, which, from, to, values, settings)) {
      r.detail = bad;
      return r;
    }
    r.values.reserve(values.size());
    r.points.reserve(values.size());
    Reduced predictor = guess;
    for (const double v : values) {
      // natural-parameter continuation: the previous gait predicts the next
      const FixedPointResult fp = newton(withParameter(params, which, v), predictor, settings);
      accumulate(r.stats, fp.stats);
      if (fp.status != Status::Ok) {
        r.status = fp.status;
        r.detail = fp.detail;
        return r;
      }
      r.values.push_back(v);
      r.points.push_back(fp);
      predictor = fp.x;
    }
    r.status = Status::Ok;
  } catch (...) {
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the continuation";
  }
  return r;
}

PeriodDoublingResult locatePeriodDoubling(const PlanarParams& params, const Reduced& guess,
                                          Parameter which, double from, double to, double stepSize,
                                          const Settings& settings) {
  PeriodDoublingResult r;
  try {
    const std::vector<double> values = rangeValues(from, to, stepSize);
    if (const char* bad = checkBranchInput(params, guess, which, from, to, values, settings)) {
      r.detail = bad;
      return r;
    }
    // follow the branch until the margin changes sign between two neighbouring values
    FixedPointResult previous = newton(withParameter(params, which, values[0]), guess, settings);
    ++r.evaluations;
    accumulate(r.stats, previous.stats);
    if (previous.status != Status::Ok) {
      r.status = previous.status;
      r.detail = "no gait at the start of the range";
      return r;
    }
    if (doublingMargin(previous) <= 0) {
      r.status = Status::NotFound;
      r.detail = "an eigenvalue is already below -1 at the start of the range";
      return r;
    }
    for (std::size_t i = 1; i < values.size(); ++i) {
      const FixedPointResult next =
          newton(withParameter(params, which, values[i]), previous.x, settings);
      ++r.evaluations;
      accumulate(r.stats, next.stats);
      if (next.status != Status::Ok) {
        r.status = next.status;
        r.detail = "the gait was lost before an eigenvalue reached -1";
        return r;
      }
      if (doublingMargin(next) > 0) {
        previous = next;
        continue;
      }
      // bracketed: root finding on the margin, each value's gait predicted by interpolating
      // the bracket's ends
      const double a = values[i - 1], b = values[i];
      const FixedPointResult atA = previous, atB = next;
      bool lost = false;
      const auto margin = [&](double v) {
        const double s = (v - a) / (b - a);
        Reduced predictor;
        for (int k = 0; k < 3; ++k) predictor[k] = (1 - s) * atA.x[k] + s * atB.x[k];
        const FixedPointResult fp = newton(withParameter(params, which, v), predictor, settings);
        ++r.evaluations;
        accumulate(r.stats, fp.stats);
        if (fp.status != Status::Ok) {
          lost = true;
          return 0.0;
        }
        return doublingMargin(fp);
      };
      std::uintmax_t iterations = 100;
      const double tol = settings.ParamTol;
      const auto bracket = boost::math::tools::toms748_solve(
          margin, a, b, doublingMargin(atA), doublingMargin(atB),
          [tol](double lo, double hi) { return std::fabs(hi - lo) <= tol; }, iterations);
      if (lost) {
        r.status = Status::SolverFailed;
        r.detail = "the gait was lost while locating the period doubling";
        return r;
      }
      r.value = (bracket.first + bracket.second) / 2;
      const double s = (r.value - a) / (b - a);
      Reduced predictor;
      for (int k = 0; k < 3; ++k) predictor[k] = (1 - s) * atA.x[k] + s * atB.x[k];
      r.gait = newton(withParameter(params, which, r.value), predictor, settings);
      ++r.evaluations;
      accumulate(r.stats, r.gait.stats);
      r.status = r.gait.status;
      return r;
    }
    r.status = Status::NotFound;
    r.detail = "no eigenvalue reaches -1 in the range";
  } catch (...) {
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the period-doubling search";
  }
  return r;
}

}  // namespace engine
