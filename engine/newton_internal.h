// SPDX-License-Identifier: BSD-3-Clause
// Newton's method with step halving, and how its end reads as a gait's status: shared by the
// period-one planar gait, the spatial gait and the period-k cycles, which differ only in their
// unknowns and in how the Newton step is formed. Internal to the engine.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "engine.h"

namespace engine::detail {

// How a Newton search ended.
struct NewtonEnd {
  int iterations = 0;
  bool stopped = false;   // the caller's Progress asked to stop between iterations
  bool lostStep = false;  // even the shortest step left the states from which the walker steps
};

// Newton's method from x, whose evaluation e (the step maps and their Jacobians there) has the
// given residual. Each iteration:
//   direction(x, e)         the full Newton step, an Eigen vector (not an expression)
//   advance(x, dx, lambda)  the trial point x + lambda dx
//   evaluate(xt)            the evaluation there (its cost counted by the caller)
//   usable(e)               the walker completed the evaluation's steps
//   residualOf(e, xt)       its residual, HUGE_VAL when not usable
// A trial that does not lower the residual is halved; at 1/16 a usable one is taken anyway,
// and below 1/64 the search gives up. It ends at MaxNewton iterations, at NewtonTol, when
// Progress says stop, or once the residual is below 1e-9 and full steps no longer lower it (the
// accuracy of the integration). x, e and residual are left at the last point taken.
template <class X, class E, class Direction, class Advance, class Evaluate, class Usable,
          class Residual>
NewtonEnd dampedNewton(X& x, E& e, double& residual, const Settings& settings,
                       const Progress& progress, Direction direction, Advance advance,
                       Evaluate evaluate, Usable usable, Residual residualOf) {
  NewtonEnd end;
  while (end.iterations < settings.MaxNewton && residual > settings.NewtonTol) {
    if (progress && !progress(static_cast<std::size_t>(end.iterations),
                              static_cast<std::size_t>(settings.MaxNewton))) {
      end.stopped = true;
      break;
    }
    const auto dx = direction(x, e);
    if (!dx.allFinite()) break;
    double lambda = 1;
    X xt = x;
    E trial;
    double rt = HUGE_VAL;
    for (;;) {
      xt = advance(x, dx, lambda);
      trial = evaluate(xt);
      rt = residualOf(trial, xt);
      if (usable(trial) && (rt < residual || lambda < 1.0 / 16)) break;
      lambda /= 2;
      if (lambda < 1.0 / 64) break;
    }
    if (!usable(trial)) {
      end.lostStep = true;
      break;
    }
    x = std::move(xt);
    e = std::move(trial);
    residual = rt;
    ++end.iterations;
    // the residual no longer falls: Newton has reached the accuracy of the integration
    if (end.iterations > 1 && residual < 1e-9 && lambda < 1) break;
  }
  return end;
}

// A gait's status from the end of its search: converged when the residual is within NewtonTol
// (or within 1e-9, where the integration's accuracy stalls Newton), and then stable when its
// spectral radius (filled in before) is below 1; else why not.
template <class Gait>
void settleNewton(Gait& gait, double residual, const NewtonEnd& end, const Settings& settings) {
  if (residual <= std::fmax(settings.NewtonTol, 1e-9)) {
    gait.status = Status::Ok;
    gait.stable = gait.spectralRadius < 1;
  } else if (end.stopped) {
    gait.status = Status::Cancelled;
    gait.detail = "stopped before Newton's method converged";
  } else if (end.lostStep) {
    gait.status = Status::NotFound;
    gait.detail = "Newton's steps leave the states from which the walker completes a step";
  } else {
    gait.status = Status::BudgetExhausted;
    gait.detail = "Newton's method did not reach NewtonTol";
  }
}

// "stable", "unstable (|λ| = 3.88)" or "not converged", for any gait with a status, a stability
// and a spectral radius.
template <class Gait>
const char* stabilityTextOf(const Gait& gait, char* buffer, std::size_t size) {
  if (gait.status != Status::Ok) return "not converged";
  if (gait.stable) return "stable";
  std::snprintf(buffer, size, "unstable (|\u03bb| = %.3g)", gait.spectralRadius);
  return buffer;
}

}  // namespace engine::detail
