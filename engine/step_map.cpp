// SPDX-License-Identifier: BSD-3-Clause
// The planar step map P, from one post-impact state to the next, with its variational Jacobian;
// and the input checks the planar gait code shares.
#include <cmath>

#include "engine.h"
#include "gait_internal.h"
#include "step_internal.h"

namespace engine {

namespace {

using detail::Vec;

// Columns of d(expandPlanar)/dx: the stance angle moves both legs (mirrored), the rates their own.
constexpr double kExpansion[3][5] = {{1, -1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}};

}  // namespace

namespace detail {

// P(x) with its Jacobian: the swing with three forward sensitivities, then
//   dq+/dx = DDelta (Phi - f (grad g . Phi) / (grad g . f))
// at the contact, the bracket accounting for the contact time moving with x.
StepMapResult planarMapWithJacobian(const PlanarParams& params, const Reduced& x,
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
    const double guardRate = detail::derivativeAlong(guard, qc, f)[0];
    for (std::size_t k = 0; k < 3; ++k) {
      const Vec<5> phi = Flow::column(end.y, k);
      const double guardShift = detail::derivativeAlong(guard, qc, phi)[0];
      Vec<5> corrected;
      for (int i = 0; i < 5; ++i) corrected[i] = phi[i] - f[i] * guardShift / guardRate;
      const Vec<5> dplus = detail::derivativeAlong(impact, qc, corrected);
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

double maxAbs(const Reduced& a, const Reduced& b) {
  double m = 0;
  for (int i = 0; i < 3; ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
  return std::isnan(m) ? HUGE_VAL : m;
}

bool finiteReduced(const Reduced& x) {
  return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
}

const char* checkPlanarInput(const PlanarParams& params, const Settings& settings) {
  Walker walker;
  walker.planar = params;
  const char* detail = "";
  return checkInput(walker, settings, detail) == Status::Ok ? nullptr : detail;
}

}  // namespace detail

namespace {

StepMapResult evaluateMap(const PlanarParams& params, const Reduced& x, const Settings& settings,
                          bool withJacobian) {
  if (withJacobian) return detail::planarMapWithJacobian(params, x, settings);
  StepMapResult r;
  r.x = x;
  r.step = detail::planarStep(params, expandPlanar(x), settings);
  r.status = r.step.status;
  if (r.status == Status::Ok) r.next = reducePlanar(r.step.qplus);
  return r;
}

}  // namespace

StepMapResult stepMap(const PlanarParams& params, const Reduced& x, const Settings& settings,
                      bool withJacobian) {
  return detail::guarded<StepMapResult>("internal failure of the step map", [&] {
    StepMapResult r;
    r.x = x;
    if (const char* bad = detail::checkPlanarInput(params, settings)) {
      r.detail = bad;
      return r;
    }
    if (!detail::finiteReduced(x)) {
      r.detail = "the reduced state must be finite";
      return r;
    }
    return evaluateMap(params, x, settings, withJacobian);
  });
}

}  // namespace engine
