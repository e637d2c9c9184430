// SPDX-License-Identifier: BSD-3-Clause
// The spatial step map with its variational Jacobian, the symmetric gait by Newton's method, and
// its Floquet multipliers with their modes.
// Eigen's triangular solves keep a result that GCC cannot prove initialized once inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <Eigen/Dense>
#pragma GCC diagnostic pop
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "newton_internal.h"
#include "spatial_gait.h"
#include "step_internal.h"

namespace engine {

namespace {

using detail::Vec;
constexpr int n = kSpatialReduced;
// the full state's elements that the reduced state keeps, in order (the inter-leg angle, 2, is
// fixed by the contact)
constexpr int kKept[n] = {0, 1, 3, 4, 5};
using Matrix = Eigen::Matrix<double, n, n>;

double maxAbs(const SpatialReduced& a, const SpatialReduced& b) {
  double m = 0;
  for (int i = 0; i < n; ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
  return std::isnan(m) ? HUGE_VAL : m;
}

bool finiteReduced(const SpatialReduced& x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

const char* checkSpatialInput(const SpatialParams& params, const Settings& settings) {
  Walker walker;
  walker.kind = WalkerKind::Spatial;
  walker.spatial = params;
  const char* detail = "";
  return checkInput(walker, settings, detail) == Status::Ok ? nullptr : detail;
}

// d(expandSpatial)/dx, column by column: roll and stance angle move the inter-leg angle that
// keeps the swing foot on the ground; the rates map to themselves.
std::array<Vec<6>, n> expansionColumns(const SpatialParams& p, const State& q) {
  const double s12 = std::sin(q[1] + q[2]);
  const double c0 = std::cos(q[0]);
  std::array<Vec<6>, n> columns{};
  columns[0] = {1, 0, (p.w / p.l) / (c0 * c0 * s12), 0, 0, 0};
  columns[1] = {0, 1, std::sin(q[1]) / s12 - 1, 0, 0, 0};
  columns[2] = {0, 0, 0, 1, 0, 0};
  columns[3] = {0, 0, 0, 0, 1, 0};
  columns[4] = {0, 0, 0, 0, 0, 1};
  return columns;
}

// P(x) with its Jacobian: the swing with five forward sensitivities, then
//   dq+/dx = DDelta (Phi - f (grad g . Phi) / (grad g . f))
// at the contact, the bracket accounting for the contact time moving with x. The next state lies
// on the mirrored walker's contact surface, where the reduced coordinates are a chart: its rows
// are those of the kept elements.
SpatialStepMapResult mapWithJacobian(const SpatialParams& params, const SpatialReduced& x,
                                     const Settings& settings) {
  long evaluations = 0;
  const detail::SpatialModel model(params, &evaluations);
  using Flow = detail::SensitivityFlow<detail::SpatialModel, n>;
  const Flow flow{model};
  SpatialStepMapResult r;
  r.x = x;
  const State q0 = expandSpatial(params, x);
  if (!std::isfinite(q0[2])) {
    r.status = Status::NotFound;
    r.detail = "no inter-leg angle puts the swing foot on the ground at this roll";
    return r;
  }
  Vec<Flow::N> y0{};
  for (int i = 0; i < 6; ++i) y0[i] = q0[i];
  const auto columns = expansionColumns(params, q0);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < 6; ++i) y0[6 * (1 + k) + i] = columns[k][i];

  SolverStats stats;
  const auto end = detail::integrateSwing(model, flow, y0, settings, stats);
  const Vec<6> qc = Flow::base(end.y);
  r.step = detail::finishStep(model, end, qc);
  if (end.status == Status::Ok) {
    Vec<6> f;
    model.rate(qc, f);
    const auto guard = [&](const Vec<6>& q) { return Vec<6>{model.guard(q), 0, 0, 0, 0, 0}; };
    const auto impact = [&](const Vec<6>& q) { return model.impact(q); };
    const double guardRate = detail::derivativeAlong(guard, qc, f)[0];
    for (std::size_t k = 0; k < n; ++k) {
      const Vec<6> phi = Flow::column(end.y, k);
      const double guardShift = detail::derivativeAlong(guard, qc, phi)[0];
      Vec<6> corrected;
      for (int i = 0; i < 6; ++i) corrected[i] = phi[i] - f[i] * guardShift / guardRate;
      const Vec<6> dplus = detail::derivativeAlong(impact, qc, corrected);
      for (int i = 0; i < n; ++i) r.jacobian[i][k] = dplus[kKept[i]];
    }
    r.hasJacobian = std::isfinite(guardRate) && guardRate != 0;
    r.next = reduceSpatial(r.step.qplus);
    r.status = r.hasJacobian ? Status::Ok : Status::SolverFailed;
  } else {
    r.status = r.step.status;
  }
  stats.rhsEvaluations = evaluations;
  r.step.stats = stats;
  return r;
}

SpatialStepMapResult mapOnly(const SpatialParams& params, const SpatialReduced& x,
                             const Settings& settings) {
  SpatialStepMapResult r;
  r.x = x;
  const State q0 = expandSpatial(params, x);
  if (!std::isfinite(q0[2])) {
    r.status = Status::NotFound;
    r.detail = "no inter-leg angle puts the swing foot on the ground at this roll";
    return r;
  }
  Walker walker;
  walker.kind = WalkerKind::Spatial;
  walker.spatial = params;
  r.step = step(walker, q0, settings);
  r.status = r.step.status;
  if (r.status == Status::Ok) r.next = reduceSpatial(r.step.qplus);
  return r;
}

Matrix toEigen(const Matrix5& m) {
  Matrix a;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a(i, j) = m[i][j];
  return a;
}

// S as a matrix: the roll (0) and roll rate (2) negated.
Matrix mirrorMatrix() {
  Matrix s = Matrix::Identity();
  s(0, 0) = s(2, 2) = -1;
  return s;
}

bool byRealPart(const std::complex<double>& u, const std::complex<double>& v) {
  return u.real() != v.real() ? u.real() < v.real() : u.imag() < v.imag();
}

// The multipliers of S DP with the mode of each: the share of its unit eigenvector on the roll
// and the roll rate.
void fillMultipliers(SpatialGaitResult& gait, const Matrix& mirrored) {
  const Eigen::EigenSolver<Matrix> solver(mirrored, true);
  if (solver.info() != Eigen::Success) return;
  for (int i = 0; i < n; ++i) {
    const auto v = solver.eigenvectors().col(i).normalized();
    SpatialMultiplier& m = gait.multipliers[i];
    m.value = solver.eigenvalues()[i];
    m.rollWeight = std::norm(v(0)) + std::norm(v(2));
    m.mode = m.rollWeight > 0.5 ? SpatialMode::Roll : SpatialMode::Pitch;
  }
  std::sort(gait.multipliers.begin(), gait.multipliers.end(),
            [](const SpatialMultiplier& a, const SpatialMultiplier& b) {
              return byRealPart(a.value, b.value);
            });
  gait.spectralRadius = gait.rollRadius = gait.pitchRadius = 0;
  for (const SpatialMultiplier& m : gait.multipliers) {
    const double size = std::abs(m.value);
    gait.spectralRadius = std::fmax(gait.spectralRadius, size);
    double& modeRadius = m.mode == SpatialMode::Roll ? gait.rollRadius : gait.pitchRadius;
    modeRadius = std::fmax(modeRadius, size);
  }
}

void fillTwoStep(SpatialGaitResult& gait, const Matrix& product) {
  const Eigen::EigenSolver<Matrix> solver(product, false);
  if (solver.info() != Eigen::Success) return;
  for (int i = 0; i < n; ++i) gait.twoStep[i] = solver.eigenvalues()[i];
  std::sort(gait.twoStep.begin(), gait.twoStep.end(), byRealPart);
}

// Newton's method on S P(x) - x from `guess`; steps that would not decrease the residual (or
// leave the region where steps complete) are halved, as for the planar gait.
SpatialGaitResult newton(const SpatialParams& params, const SpatialReduced& guess,
                         const Settings& settings, const Progress& progress) {
  SpatialGaitResult gait;
  gait.twoStep.fill({NAN, NAN});
  const Matrix S = mirrorMatrix();
  const auto residualOf = [](const SpatialStepMapResult& m) {
    return m.status == Status::Ok ? maxAbs(mirrorSpatial(m.next), m.x) : HUGE_VAL;
  };
  SpatialStepMapResult m = mapWithJacobian(params, guess, settings);
  accumulate(gait.stats, m.step.stats);
  gait.x = guess;
  if (m.status != Status::Ok) {
    gait.status = m.status;
    gait.detail = "the walker does not complete a step from the guess";
    return gait;
  }
  SpatialReduced x = guess;
  double residual = residualOf(m);
  using Step = Eigen::Matrix<double, n, 1>;
  const auto direction = [&S](const SpatialReduced& at, const SpatialStepMapResult& map) -> Step {
    const Matrix a = S * toEigen(map.jacobian) - Matrix::Identity();
    Step b;
    const SpatialReduced image = mirrorSpatial(map.next);
    for (int i = 0; i < n; ++i) b(i) = -(image[i] - at[i]);
    return a.fullPivLu().solve(b);
  };
  const auto advance = [](const SpatialReduced& from, const Step& dx, double lambda) {
    SpatialReduced to{};
    for (int i = 0; i < n; ++i) to[i] = from[i] + lambda * dx(i);
    return to;
  };
  const auto evaluate = [&](const SpatialReduced& at) {
    SpatialStepMapResult trial = mapWithJacobian(params, at, settings);
    accumulate(gait.stats, trial.step.stats);
    return trial;
  };
  const auto usable = [](const SpatialStepMapResult& map) { return map.status == Status::Ok; };
  const auto residualAt = [&](const SpatialStepMapResult& map, const SpatialReduced&) {
    return residualOf(map);
  };
  const detail::NewtonEnd end = detail::dampedNewton(x, m, residual, settings, progress, direction,
                                                     advance, evaluate, usable, residualAt);
  gait.x = x;
  gait.q = expandSpatial(params, x);
  gait.residual = residual;
  gait.iterations = end.iterations;
  gait.jacobian = m.jacobian;
  gait.period = m.step.period;
  gait.stepLength = m.step.ahead;
  gait.speed = m.step.ahead / m.step.period;
  gait.halfAngle = m.step.halfAngle;
  const Matrix J = toEigen(m.jacobian);
  fillMultipliers(gait, S * J);
  // the second step of the cycle, from the mirror image with the mirrored walker
  SpatialParams mirrored = params;
  mirrored.w = -params.w;
  const SpatialStepMapResult second = mapWithJacobian(mirrored, mirrorSpatial(x), settings);
  accumulate(gait.stats, second.step.stats);
  if (second.status == Status::Ok) fillTwoStep(gait, toEigen(second.jacobian) * J);

  detail::settleNewton(gait, residual, end, settings);
  return gait;
}

}  // namespace

State expandSpatial(const SpatialParams& params, const SpatialReduced& x) {
  const double swing = std::acos(std::cos(x[1]) - (params.w / params.l) * std::tan(x[0]));
  return {x[0], x[1], swing - x[1], x[2], x[3], x[4]};
}

SpatialReduced reduceSpatial(const State& q) {
  SpatialReduced x;
  for (int i = 0; i < n; ++i) x[i] = q[kKept[i]];
  return x;
}

SpatialReduced mirrorSpatial(const SpatialReduced& x) { return {-x[0], x[1], -x[2], x[3], x[4]}; }

const char* modeText(SpatialMode mode) { return mode == SpatialMode::Roll ? "roll" : "pitch"; }

const char* stabilityText(const SpatialGaitResult& gait, char* buffer, std::size_t size) {
  return detail::stabilityTextOf(gait, buffer, size);
}

SpatialStepMapResult spatialStepMap(const SpatialParams& params, const SpatialReduced& x,
                                    const Settings& settings, bool withJacobian) {
  try {
    SpatialStepMapResult r;
    r.x = x;
    if (const char* bad = checkSpatialInput(params, settings)) {
      r.detail = bad;
      return r;
    }
    if (!finiteReduced(x)) {
      r.detail = "the reduced state must be finite";
      return r;
    }
    return withJacobian ? mapWithJacobian(params, x, settings) : mapOnly(params, x, settings);
  } catch (...) {
    SpatialStepMapResult r;
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the step map";
    return r;
  }
}

SpatialGaitResult findSpatialGait(const SpatialParams& params, const SpatialReduced& guess,
                                  const Settings& settings, const Progress& progress) {
  try {
    SpatialGaitResult gait;
    gait.x = guess;
    if (const char* bad = checkSpatialInput(params, settings)) {
      gait.detail = bad;
      return gait;
    }
    if (!finiteReduced(guess)) {
      gait.detail = "the guess must be finite";
      return gait;
    }
    return newton(params, guess, settings, progress);
  } catch (...) {
    SpatialGaitResult gait;
    gait.status = Status::SolverFailed;
    gait.detail = "internal failure of the gait search";
    return gait;
  }
}

}  // namespace engine
