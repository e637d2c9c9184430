// SPDX-License-Identifier: BSD-3-Clause
// The period-one planar gait: the fixed point of the step map by Newton's method, its
// eigenvalues and its stability.
// Eigen's triangular solves keep a result that GCC cannot prove initialized once inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <Eigen/Dense>
#pragma GCC diagnostic pop
#include <algorithm>
#include <cmath>

#include "engine.h"
#include "gait_internal.h"
#include "newton_internal.h"

namespace engine {

namespace detail {

// Newton's method on P(x) - x from `guess`; steps that would not decrease the residual (or leave
// the region where steps complete) are halved, as toolbox/gaits/find_fixed_point.m does.
FixedPointResult planarNewton(const PlanarParams& params, const Reduced& guess,
                              const Settings& settings, const Progress& progress) {
  FixedPointResult fp;
  StepMapResult m = planarMapWithJacobian(params, guess, settings);
  accumulate(fp.stats, m.step.stats);
  if (m.status != Status::Ok) {
    fp.status = m.status;
    fp.detail = "the walker does not complete a step from the guess";
    fp.x = guess;
    return fp;
  }
  Reduced x = guess;
  double residual = maxAbs(m.next, x);
  const auto direction = [](const Reduced& at, const StepMapResult& map) -> Eigen::Vector3d {
    Eigen::Matrix3d a;
    Eigen::Vector3d b;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) a(i, j) = map.jacobian[i][j] - (i == j ? 1 : 0);
      b(i) = -(map.next[i] - at[i]);
    }
    return a.fullPivLu().solve(b);
  };
  const auto advance = [](const Reduced& from, const Eigen::Vector3d& dx, double lambda) {
    Reduced to{};
    for (int i = 0; i < 3; ++i) to[i] = from[i] + lambda * dx(i);
    return to;
  };
  const auto evaluate = [&](const Reduced& at) {
    StepMapResult trial = planarMapWithJacobian(params, at, settings);
    accumulate(fp.stats, trial.step.stats);
    return trial;
  };
  const auto usable = [](const StepMapResult& map) { return map.status == Status::Ok; };
  const auto residualOf = [](const StepMapResult& map, const Reduced& at) {
    return map.status == Status::Ok ? maxAbs(map.next, at) : HUGE_VAL;
  };
  const NewtonEnd end = dampedNewton(x, m, residual, settings, progress, direction, advance,
                                     evaluate, usable, residualOf);
  fp.x = x;
  fp.q = expandPlanar(x);
  fp.residual = residual;
  fp.iterations = end.iterations;
  fp.jacobian = m.jacobian;
  fp.eigenvalues = eigenvaluesOf(m.jacobian);
  fp.period = m.step.period;
  fp.stepLength = m.step.ahead;
  fp.speed = m.step.ahead / m.step.period;
  fp.halfAngle = m.step.halfAngle;
  fp.spectralRadius = spectralRadiusOf(fp.eigenvalues);
  settleNewton(fp, residual, end, settings);
  return fp;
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

double spectralRadiusOf(const std::array<std::complex<double>, 3>& eigenvalues) {
  double radius = 0;
  for (const auto& e : eigenvalues) radius = std::fmax(radius, std::abs(e));
  return std::isnan(eigenvalues[0].real()) ? NAN : radius;
}

}  // namespace detail

const char* stabilityText(const FixedPointResult& gait, char* buffer, std::size_t size) {
  return detail::stabilityTextOf(gait, buffer, size);
}

FixedPointResult findFixedPoint(const PlanarParams& params, const Reduced& guess,
                                const Settings& settings, const Progress& progress) {
  return detail::guarded<FixedPointResult>("internal failure of the gait search", [&] {
    FixedPointResult fp;
    fp.x = guess;
    if (const char* bad = detail::checkPlanarInput(params, settings)) {
      fp.detail = bad;
      return fp;
    }
    if (!detail::finiteReduced(guess)) {
      fp.detail = "the guess must be finite";
      return fp;
    }
    return detail::planarNewton(params, guess, settings, progress);
  });
}

}  // namespace engine
