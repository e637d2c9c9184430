// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's step map in the state and the step width, the LQR design of the width
// feedback on the gait's linearisation, and the walker walked (alone, or start by start on every
// core) with that feedback.
// Eigen's triangular solves keep a result that GCC cannot prove initialized once inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <Eigen/Dense>
#pragma GCC diagnostic pop
#include <algorithm>
#include <atomic>
#include <cmath>

#include "batch_internal.h"
#include "spatial_control.h"
#include "spatial_internal.h"
#include "step_internal.h"

namespace engine {

namespace {

using detail::checkSpatialInput;
using detail::finiteReduced;
using detail::Vec;
constexpr int n = kSpatialReduced;
constexpr int kKept[n] = {0, 1, 3, 4, 5};  // the reduced state's elements of the full state
using Matrix = Eigen::Matrix<double, n, n>;
using Column = Eigen::Matrix<double, n, 1>;

// The spatial walker with its hip width as a seventh state of zero rate, so that the variational
// equations carry the sensitivity to the width along with those to the state.
struct SpatialWidthModel {
  static constexpr std::size_t N = 7;
  SpatialParams params;
  long* evaluations;

  detail::SpatialModel at(double w) const {
    SpatialParams p = params;
    p.w = w;
    return detail::SpatialModel(p, evaluations);
  }
  static Vec<6> walker(const Vec<N>& y) { return {y[0], y[1], y[2], y[3], y[4], y[5]}; }

  void rate(const Vec<N>& y, Vec<N>& dy) const {
    Vec<6> d;
    at(y[6]).rate(walker(y), d);
    std::copy(d.begin(), d.end(), dy.begin());
    dy[6] = 0;
  }
  // the mirrored walker after the impact has the width -w
  Vec<N> impact(const Vec<N>& y) const {
    const Vec<6> r = at(y[6]).impact(walker(y));
    return {r[0], r[1], r[2], r[3], r[4], r[5], -y[6]};
  }
  double guard(const Vec<N>& y) const { return at(y[6]).guard(walker(y)); }
  double leg() const { return params.l; }
  double ahead(const Vec<N>& y) const { return at(y[6]).ahead(walker(y)); }
  double fallMargin(const Vec<N>& y, double rollLimit) const {
    return at(y[6]).fallMargin(walker(y), rollLimit);
  }
  Status fallStatus(const Vec<N>& y, double rollLimit) const {
    return at(y[6]).fallStatus(walker(y), rollLimit);
  }
  double halfAngle(const Vec<N>& y) const { return -y[2] / 2; }

  // the same in the scalar S, the width among the variables (dual.h): the closed forms with
  // parameters in S
  template <class S>
  ::BasicSpatialParams<S> paramsOf(const S& w) const {
    const detail::SpatialModel m = at(0);
    return {S(static_cast<double>(m.p.M)), S(static_cast<double>(m.p.Mp)),
            S(static_cast<double>(m.p.g)), S(static_cast<double>(m.p.l)), w};
  }
  template <class S>
  static ::BasicSpatialState<S> stateOf(const std::array<S, N>& y) {
    return {y[0], y[1], y[2], y[3], y[4], y[5]};
  }
  template <class S>
  std::array<S, N> rateOf(const std::array<S, N>& y) const {
    const detail::SpatialModel m = at(0);
    const auto d =
        m.onRamp ? spatialRampDynamicsOf(
                       stateOf(y),
                       ::BasicSpatialRampParams<S>{
                           S(static_cast<double>(m.ramp.M)), S(static_cast<double>(m.ramp.Mp)),
                           S(static_cast<double>(m.ramp.g)), S(static_cast<double>(m.ramp.l)), y[6],
                           S(static_cast<double>(m.ramp.slope))})
                 : spatialDynamicsOf(stateOf(y), paramsOf(y[6]));
    return {d[0], d[1], d[2], d[3], d[4], d[5], S(0.0)};
  }
  template <class S>
  std::array<S, N> impactOf(const std::array<S, N>& y) const {
    const auto r = spatialImpactOf(stateOf(y), paramsOf(y[6]));
    return {r[0], r[1], r[2], r[3], r[4], r[5], -y[6]};
  }
  template <class S>
  S guardOf(const std::array<S, N>& y) const {
    return spatialGuardOf(stateOf(y), paramsOf(y[6]));
  }
};

// P(x, w) with both Jacobians: the swing with six forward sensitivities (five of the reduced
// state, one of the width), then dq+/dy at the contact with the contact time moving
// (impactSensitivities), the guard and the impact depending on the width as well.
SpatialWidthMapResult widthMap(const SpatialParams& params, const SpatialReduced& x,
                               const Settings& settings) {
  long evaluations = 0;
  const SpatialWidthModel model{params, &evaluations};
  using Flow = detail::SensitivityFlow<SpatialWidthModel, n + 1>;
  const Flow flow{model};
  SpatialWidthMapResult r;
  r.x = x;
  const State q0 = expandSpatial(params, x);
  if (const char* unplaced = SpatialWalker::unplaced(q0)) {
    r.status = Status::NotFound;
    r.detail = unplaced;
    return r;
  }
  // the start's sensitivities: the inter-leg angle keeps the swing foot on the ground,
  // cos(q1 + q2) = cos q1 - (w / l) tan q0, as roll, stance angle (the walker's chart) and width
  // move
  const double w = params.w;
  std::array<Vec<7>, n + 1> columns{};
  const auto chart = SpatialWalker::expansion(params, q0);
  for (int k = 0; k < n; ++k) std::copy(chart[k].begin(), chart[k].end(), columns[k].begin());
  columns[n][2] = std::tan(q0[0]) / (params.l * std::sin(q0[1] + q0[2]));
  columns[n][6] = 1;
  const Vec<7> start{q0[0], q0[1], q0[2], q0[3], q0[4], q0[5], w};
  const Vec<Flow::N> y0 = detail::sensitivityStart<Flow>(start, columns);

  SolverStats stats;
  const auto end = detail::integrateSwing(model, flow, y0, settings, stats);
  r.step = detail::finishStep(model.at(w), end, SpatialWidthModel::walker(Flow::base(end.y)));
  if (end.status == Status::Ok) {
    const auto take = [&](std::size_t k, const Vec<7>& dplus) {
      for (int i = 0; i < n; ++i) {
        if (k < n)
          r.jacobian[i][k] = dplus[kKept[i]];
        else
          r.widthJacobian[i] = dplus[kKept[i]];
      }
    };
    const bool hasJacobian =
        detail::impactSensitivities<SpatialWidthModel, Flow>(model, end.y, take);
    r.next = reduceSpatial(r.step.qplus);
    r.status = hasJacobian ? Status::Ok : Status::SolverFailed;
  } else {
    r.status = r.step.status;
  }
  stats.rhsEvaluations = evaluations;
  r.step.stats = stats;
  return r;
}

Matrix toEigen(const Matrix5& m) {
  Matrix a;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a(i, j) = m[i][j];
  return a;
}

Matrix5 fromEigen(const Matrix& a) {
  Matrix5 m;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m[i][j] = a(i, j);
  return m;
}

Column toEigen(const Vector5& v) {
  Column c;
  for (int i = 0; i < n; ++i) c(i) = v[i];
  return c;
}

Vector5 fromEigen(const Column& c) {
  Vector5 v;
  for (int i = 0; i < n; ++i) v[i] = c(i);
  return v;
}

// S: the roll and the roll rate negated.
Matrix mirrorMatrix() {
  Matrix s = Matrix::Identity();
  s(0, 0) = s(2, 2) = -1;
  return s;
}

// The multipliers on or outside the unit circle at which rank [A - lambda I, B] < 5: the modes
// that no sequence of widths can move.
std::vector<std::complex<double>> unreachableModes(const Matrix& A, const Column& B) {
  std::vector<std::complex<double>> unreachable;
  const Eigen::EigenSolver<Matrix> solver(A, false);
  if (solver.info() != Eigen::Success) return unreachable;
  const double scale = std::fmax(A.norm(), B.norm());
  for (int i = 0; i < n; ++i) {
    const std::complex<double> lambda = solver.eigenvalues()[i];
    if (std::abs(lambda) < 1 - 1e-9) continue;
    Eigen::Matrix<std::complex<double>, n, n + 1> pencil;
    pencil.leftCols(n) = A.cast<std::complex<double>>();
    pencil.leftCols(n).diagonal().array() -= lambda;
    pencil.col(n) = B.cast<std::complex<double>>();
    const Eigen::JacobiSVD<Eigen::Matrix<std::complex<double>, n, n + 1>> svd(pencil);
    if (svd.singularValues()(n - 1) <= 1e-9 * scale) unreachable.push_back(lambda);
  }
  return unreachable;
}

// The step of a walk: the width from the mirrored state, the swing and the heel strike.
struct ControlledStep {
  SpatialReduced z{};
  double magnitude = 0;
  double width = 0;
  StepResult step;
  const char* detail = "";
};

SpatialReduced mirrored(const SpatialReduced& x, int side) {
  return side > 0 ? x : mirrorSpatial(x);
}

ControlledStep controlledStep(const SpatialParams& params, const SpatialController& controller,
                              const SpatialReduced& x, int side, const Settings& settings) {
  ControlledStep s;
  s.z = mirrored(x, side);
  s.magnitude = controlledWidth(controller, s.z);
  s.width = side * s.magnitude;
  // a width on the far side of the stance leg would have the legs cross
  if (controller.w != 0 && s.magnitude * controller.w < 0) {
    s.step.status = Status::NotFound;
    s.step.qend = expandSpatial(params, x);
    s.detail = kLegsWouldCross;
    return s;
  }
  SpatialParams p = params;
  p.w = s.width;
  const State q = expandSpatial(p, x);
  if (!std::isfinite(q[2]) || !std::isfinite(s.width)) {
    s.step.status = Status::NotFound;
    s.step.qend = q;
    s.detail = SpatialWalker::kUnplaced;
    return s;
  }
  long evaluations = 0;
  const detail::SpatialModel model(p, &evaluations);
  s.step = detail::swingAndImpact(model, detail::head<6>(q), settings);
  return s;
}

// The side of the first step: +1 when the walker stands as the gait's walker, -1 mirrored; 0
// when its width is neither.
int firstSide(const SpatialParams& params, const SpatialController& controller) {
  if (params.w == controller.w) return 1;
  if (params.w == -controller.w) return -1;
  return 0;
}

const char* checkController(const SpatialParams& params, const SpatialController& controller,
                            const Settings& settings) {
  if (const char* bad = checkSpatialInput(params, settings)) return bad;
  if (!finiteReduced(controller.gait) || !std::isfinite(controller.w) ||
      !std::all_of(controller.K.begin(), controller.K.end(),
                   [](double v) { return std::isfinite(v); }))
    return "the controller's gait, width and gain must be finite";
  if (firstSide(params, controller) == 0)
    return "the walker's hip width must be the controller's width w or -w";
  return nullptr;
}

double distance(const SpatialReduced& a, const SpatialReduced& b) {
  double d = 0;
  for (int i = 0; i < n; ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
  return std::isnan(d) ? HUGE_VAL : d;
}

constexpr int kMaxPeriod = 16;

BasinCell controlledCell(const SpatialParams& params, const SpatialController& controller,
                         const SpatialReduced& x0, const Settings& settings, SolverStats& stats,
                         const std::atomic<bool>& stop) {
  BasinCell cell;
  cell.period = NAN;
  std::array<SpatialReduced, kMaxPeriod> recent{};  // mirrored states of the last steps, a ring
  SpatialReduced x = x0;
  int side = firstSide(params, controller);
  for (int k = 1; k <= settings.MaxSteps; ++k) {
    if (stop.load(std::memory_order_relaxed)) {
      cell.status = Status::Cancelled;
      return cell;
    }
    const ControlledStep s = controlledStep(params, controller, x, side, settings);
    accumulate(stats, s.step.stats);
    if (s.step.grazing) cell.grazing = true;
    if (s.step.status != Status::Ok) {
      cell.outcome = BasinOutcome::Falls;
      cell.steps = k;
      cell.status = s.step.status;
      return cell;
    }
    x = reduceSpatial(s.step.qplus);
    side = -side;
    const SpatialReduced z = mirrored(x, side);
    if (distance(z, controller.gait) < settings.SettleTol) {
      cell.outcome = BasinOutcome::ReachesGait;
      cell.steps = k;
      cell.period = 1;
      return cell;
    }
    for (int p = 1; p <= kMaxPeriod && p < k; ++p) {
      if (distance(z, recent[(k - p) % kMaxPeriod]) >= settings.SettleTol) continue;
      // a period-one repetition close to the gait is the approach to it, not a second attractor
      if (p == 1 && distance(z, controller.gait) < 1e3 * settings.SettleTol) break;
      cell.outcome = BasinOutcome::OtherAttractor;
      cell.steps = k;
      cell.period = p;
      return cell;
    }
    recent[k % kMaxPeriod] = z;
  }
  cell.steps = settings.MaxSteps;
  return cell;
}

}  // namespace

double controlledWidth(const SpatialController& controller, const SpatialReduced& z) {
  double u = 0;
  for (int i = 0; i < n; ++i) u += controller.K[i] * (z[i] - controller.gait[i]);
  return controller.w + u;
}

SpatialWidthMapResult spatialWidthMap(const SpatialParams& params, const SpatialReduced& x,
                                      const Settings& settings) {
  try {
    SpatialWidthMapResult r;
    r.x = x;
    if (const char* bad = checkSpatialInput(params, settings)) {
      r.detail = bad;
      return r;
    }
    if (!finiteReduced(x)) {
      r.detail = "the reduced state must be finite";
      return r;
    }
    return widthMap(params, x, settings);
  } catch (...) {
    SpatialWidthMapResult r;
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the step map";
    return r;
  }
}

// The doubling algorithm (Chu, Fan and Lin's structure-preserving doubling) on the symplectic
// pencil of the equation: with G = B R^-1 B' and W = I + G H,
//   A <- A W^-1 A,  G <- G + A W^-1 G A',  H <- H + A' H W^-1 A,
// H converging quadratically to the stabilising X (the rate set by the closed loop's spectral
// radius squared at every doubling), A to zero. It needs no inverse of A, which the walker's
// nearly singular pitch multipliers would make ill-conditioned.
RiccatiSolution solveDiscreteRiccati(const Matrix5& a, const Vector5& b, const Matrix5& q,
                                     double r) {
  RiccatiSolution s;
  s.K.fill(NAN);
  const Matrix A0 = toEigen(a), Q = toEigen(q);
  const Column B = toEigen(b);
  if (!(r > 0) || !A0.allFinite() || !B.allFinite() || !Q.allFinite()) return s;
  Matrix A = A0, G = B * B.transpose() / r, H = Q;
  const Matrix I = Matrix::Identity();
  for (s.iterations = 1; s.iterations <= 64; ++s.iterations) {
    const Eigen::PartialPivLU<Matrix> W(I + G * H);
    const Matrix WA = W.solve(A), WG = W.solve(G);
    const Matrix Hn = H + A.transpose() * H * WA;
    const Matrix Gn = G + A * WG * A.transpose();
    const Matrix An = A * WA;
    const double change = (Hn - H).cwiseAbs().maxCoeff();
    A = An;
    G = (Gn + Gn.transpose()) / 2;
    H = (Hn + Hn.transpose()) / 2;
    if (!H.allFinite()) return s;
    if (change <= 1e-14 * H.cwiseAbs().maxCoeff()) break;
  }
  const Matrix& X = H;
  const double gain = r + B.dot(X * B);
  const Eigen::Matrix<double, 1, n> K = -(B.transpose() * X * A0) / gain;
  const Matrix residual =
      A0.transpose() * X * A0 - X - (A0.transpose() * X * B) * (B.transpose() * X * A0) / gain + Q;
  s.X = fromEigen(X);
  for (int i = 0; i < n; ++i) s.K[i] = K(i);
  s.residual = residual.cwiseAbs().maxCoeff() / std::fmax(X.cwiseAbs().maxCoeff(), 1e-300);
  // stabilising: the closed loop inside the unit circle
  const Eigen::EigenSolver<Matrix> closed(A0 + B * K, false);
  double radius = 0;
  for (int i = 0; i < n; ++i) radius = std::fmax(radius, std::abs(closed.eigenvalues()[i]));
  s.ok = s.iterations <= 64 && s.residual < 1e-8 && radius < 1;
  return s;
}

SpatialLqrResult designSpatialLqr(const SpatialParams& params, const SpatialReduced& guess,
                                  const Matrix5& Q, double R, const Settings& settings,
                                  const Progress& progress) {
  SpatialLqrResult r;
  // what is not reached (no gait, no linearisation, no stabilising gain) stays NaN
  for (Matrix5* m : {&r.jacobian, &r.A, &r.X})
    for (auto& row : *m) row.fill(NAN);
  r.widthJacobian.fill(NAN);
  r.B.fill(NAN);
  r.K.fill(NAN);
  r.closedLoop.fill({NAN, NAN});
  try {
    r.Q = Q;
    r.R = R;
    const Matrix q = toEigen(Q);
    if (!q.allFinite() ||
        (q - q.transpose()).cwiseAbs().maxCoeff() > 1e-12 * std::fmax(1, q.cwiseAbs().maxCoeff())) {
      r.detail = "the weight Q must be a finite symmetric matrix";
      return r;
    }
    const Eigen::SelfAdjointEigenSolver<Matrix> weights(q, Eigen::EigenvaluesOnly);
    if (weights.eigenvalues().minCoeff() < -1e-12 * std::fmax(1, q.cwiseAbs().maxCoeff())) {
      r.detail = "the weight Q must be positive semidefinite";
      return r;
    }
    if (!(R > 0) || !std::isfinite(R)) {
      r.detail = "the weight R must be a positive number";
      return r;
    }
    r.gait = findSpatialGait(params, guess, settings, progress);
    r.stats = r.gait.stats;
    if (r.gait.status != Status::Ok) {
      r.status = r.gait.status;
      r.detail = r.gait.detail;
      return r;
    }
    const SpatialWidthMapResult m = widthMap(params, r.gait.x, settings);
    accumulate(r.stats, m.step.stats);
    if (m.status != Status::Ok) {
      r.status = m.status;
      r.detail = "the step map could not be linearised at the gait";
      return r;
    }
    r.jacobian = m.jacobian;
    r.widthJacobian = m.widthJacobian;
    const Matrix S = mirrorMatrix();
    const Matrix A = S * toEigen(m.jacobian);
    const Column B = S * toEigen(m.widthJacobian);
    r.A = fromEigen(A);
    r.B = fromEigen(B);
    r.uncontrollable = unreachableModes(A, B);
    r.controllable = r.uncontrollable.empty();
    const RiccatiSolution dare = solveDiscreteRiccati(r.A, r.B, Q, R);
    r.riccatiIterations = dare.iterations;
    r.riccatiResidual = dare.residual;
    if (!dare.ok) {
      r.status = Status::NotFound;
      r.detail = r.controllable
                     ? "the Riccati equation has no stabilising solution for these weights"
                     : "an unstable multiplier cannot be moved by the step width";
      return r;
    }
    r.X = dare.X;
    r.K = dare.K;
    Eigen::Matrix<double, 1, n> K;
    for (int i = 0; i < n; ++i) K(i) = r.K[i];
    const Eigen::EigenSolver<Matrix> closed(A + B * K, false);
    for (int i = 0; i < n; ++i) r.closedLoop[i] = closed.eigenvalues()[i];
    std::sort(r.closedLoop.begin(), r.closedLoop.end(), [](const auto& u, const auto& v) {
      return u.real() != v.real() ? u.real() < v.real() : u.imag() < v.imag();
    });
    r.closedRadius = 0;
    for (const auto& e : r.closedLoop) r.closedRadius = std::fmax(r.closedRadius, std::abs(e));
    r.stableClosed = r.closedRadius < 1;
    r.status = Status::Ok;
  } catch (...) {
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the controller design";
  }
  return r;
}

SpatialControlledWalk walkSpatialControlled(const SpatialParams& params,
                                            const SpatialController& controller,
                                            const SpatialReduced& x0, int steps,
                                            const Settings& settings, const Progress& progress) {
  SpatialControlledWalk r;
  try {
    if (const char* bad = checkController(params, controller, settings)) {
      r.detail = bad;
      return r;
    }
    if (!finiteReduced(x0)) {
      r.detail = "the start must be finite";
      return r;
    }
    if (steps < 1) {
      r.detail = "the number of steps must be positive";
      return r;
    }
    const int limit = std::min(steps, settings.MaxSteps);
    int side = firstSide(params, controller);
    SpatialReduced x = x0;
    r.x.push_back(x);
    r.z.push_back(mirrored(x, side));
    r.q = expandSpatial(params, x);
    r.qend = r.q;
    r.status = Status::Ok;
    for (int k = 1; k <= limit; ++k) {
      const ControlledStep s = controlledStep(params, controller, x, side, settings);
      accumulate(r.stats, s.step.stats);
      if (s.step.grazing) ++r.grazing;
      if (s.step.status != Status::Ok) {
        r.status = s.step.status;
        r.detail = s.detail;
        r.qend = s.step.qend;
        r.tend = s.step.tend;
        return r;
      }
      ++r.steps;
      r.widths.push_back(s.width);
      r.magnitudes.push_back(s.magnitude);
      r.periods.push_back(s.step.period);
      x = reduceSpatial(s.step.qplus);
      side = -side;
      r.x.push_back(x);
      r.z.push_back(mirrored(x, side));
      r.q = r.qend = s.step.qplus;
      r.tend = s.step.tend;
      if (progress && k < limit &&
          !progress(static_cast<std::size_t>(k), static_cast<std::size_t>(steps))) {
        r.status = Status::Cancelled;
        r.detail = "stopped before the last step";
        return r;
      }
    }
    if (limit < steps) r.status = Status::BudgetExhausted;
  } catch (...) {
    r = SpatialControlledWalk{};
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the controlled walk";
  }
  return r;
}

BasinResult spatialBasinCells(const SpatialParams& params, const SpatialController& controller,
                              const std::vector<SpatialReduced>& starts, const Settings& settings,
                              const Progress& progress) {
  BasinResult r;
  try {
    if (const char* bad = checkController(params, controller, settings)) {
      r.detail = bad;
      return r;
    }
    detail::basinBatch(starts, settings, progress, r,
                       [&](std::size_t i, SolverStats& stats, const std::atomic<bool>& stop) {
                         return controlledCell(params, controller, starts[i], settings, stats,
                                               stop);
                       });
  } catch (...) {
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the roll basin";
  }
  return r;
}

}  // namespace engine
