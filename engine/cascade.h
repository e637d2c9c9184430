// SPDX-License-Identifier: BSD-3-Clause
// The road to chaos of the planar walker: period-k gaits by multiple shooting, the branches that
// start at their period doublings followed through their own doublings (the cascade), and the
// largest Lyapunov exponent of a walk. Host-free, like engine.h, on the same step map and its
// variational Jacobian.
#pragma once

#include <array>
#include <complex>
#include <vector>

#include "engine.h"

namespace engine {

// --- period-k gaits -----------------------------------------------------------------------------

constexpr int kMaxGaitPeriod = 256;  // steps of a period-k gait at most

// A cycle of k steps of the step map: post-impact states x_0 .. x_{k-1} with P(x_i) = x_{i+1}
// (indices mod k). Its multipliers are the eigenvalues of the monodromy J_{k-1} ... J_0, the
// Jacobian of P^k at x_0 (the same eigenvalues at every x_i), found from the k Jacobians without
// forming their product (the periodic Schur decomposition, periodic_schur.h): the product keeps
// its largest eigenvalue but loses the small ones to rounding once the largest is large.
struct PeriodicGaitResult {
  Status status = Status::BadInput;  // Ok when max_i |P(x_i) - x_{i+1}| <= NewtonTol (or Newton
                                     // stalled at the integration's accuracy below 1e-9)
  const char* detail = "";
  int period = 0;                  // k, the steps solved for
  int leastPeriod = 0;             // the smallest d dividing k with x_{i+d} = x_i to PeriodTol:
                                   // k for a true period-k gait, 1 when it is the period-one gait
  std::vector<Reduced> x;          // the k states
  std::vector<Matrix3> jacobians;  // dP/dx at each state
  Matrix3 monodromy{};             // J_{k-1} ... J_0
  // the multipliers by ascending real part, the real ones with imaginary part 0; and each one's
  // relative error, estimated to first order for step Jacobians known to RelTol of their size
  // (HUGE_VAL where no estimate could be made)
  std::array<std::complex<double>, 3> eigenvalues{};
  std::array<double, 3> eigenvalueErrors{};
  double spectralRadius = NAN;      // max |multiplier|
  bool stable = false;              // converged and spectralRadius < 1
  std::vector<double> stepTimes;    // duration of each step (s)
  std::vector<double> halfAngles;   // half inter-leg angle at each heel strike (rad)
  std::vector<double> stepLengths;  // swing foot ahead at each contact (m)
  double cycleTime = 0;             // the k step times added (s)
  double residual = 0;              // max_i |P(x_i) - x_{i+1}|
  int iterations = 0;               // Newton iterations
  SolverStats stats;
};

// "stable", "unstable (|λ| = 3.88)" or "not converged", as for the period-one gait.
const char* stabilityText(const PeriodicGaitResult& gait, char* buffer, std::size_t size);

// Newton's method on the k equations P(x_i) - x_{i+1} = 0 at once (multiple shooting: one unknown
// state per step, so the condition stays that of one step where P^k's would grow with k), with
// the block-cyclic Jacobian of the step maps' Jacobians and -I. `guess` holds the k states, or
// one, from which the step map's iterates give the others. Progress as for findFixedPoint.
PeriodicGaitResult findPeriodicGait(const PlanarParams& params, const std::vector<Reduced>& guess,
                                    int period, const Settings& settings,
                                    const Progress& progress = {});

// --- the cascade of period doublings ------------------------------------------------------------

// One branch of period-k gaits followed along the parameter.
struct CascadeBranch {
  int period = 0;                          // k
  double startsAt = NAN;                   // the doubling of the period-k/2 branch it starts
                                           // from (NaN for the branch of the starting gait)
  std::vector<double> values;              // parameter values reached, in order of travel
                                           // (turning back at folds)
  std::vector<PeriodicGaitResult> points;  // the gait at each
  Status status = Status::Ok;              // how the branch ended: Ok at the end of the range
  const char* detail = "";                 // why it ended early
  // sign changes of a stability test left unreported because the crossing multiplier could not
  // be told from rounding (its estimated error, or its distance to another multiplier), the
  // parameter at the first of them, and why
  int unresolved = 0;
  double unresolvedFrom = NAN;
  const char* unresolvedWhy = "";
};

struct CascadeBifurcation {
  int period = 0;  // of the branch it lies on
  BifurcationKind kind = BifurcationKind::PeriodDoubling;
  double value = NAN;           // located to ParamTol
  bool losesStability = false;  // in the direction of travel
  PeriodicGaitResult gait;      // the period-k gait there
};

struct CascadeResult {
  Status status = Status::BadInput;  // Ok when every asked doubling was found (or the spacing
                                     // fell below ParamTol first)
  const char* detail = "";
  std::vector<CascadeBranch> branches;            // periods k0, 2 k0, 4 k0, ...
  std::vector<CascadeBifurcation> bifurcations;   // every change of stability on every branch
  std::vector<double> doublings;                  // where period k0 2^n doubles, n = 0, 1, ...
  std::vector<PeriodicGaitResult> doublingGaits;  // the gait that doubles there
  std::vector<double> ratios;  // (d_{n+1} - d_n) / (d_{n+2} - d_{n+1}): Feigenbaum's 4.669...
                               // in the limit of a period-doubling cascade
  int evaluations = 0;         // period-k solves spent (each corrector of an arclength step
                               // one)
  SolverStats stats;
};

// From the gait `guess` (its k0 states, or one for the period-one gait) at `from`, each branch is
// followed towards `to` by pseudo-arclength continuation of its cycle's equations with the
// parameter among the unknowns (steps of weighted arclength up to stepSize on the first branch, a
// quarter of its parent's on each next; halved where the corrector fails or lands on another
// orbit) until a multiplier leaves the unit circle through -1; the doubling is located to
// ParamTol, the branch of twice the period starts from there along the eigenvector of that
// multiplier (offset either way: the same cycle), and the branch itself goes on, unstable, past
// its folds to an end of the range (in steps up to a 32nd of the rest). Ends after `doublings`
// doublings, or when their spacing falls below ParamTol. Folds and Neimark-Sacker points on the
// branches are located and named as on period one.
CascadeResult followCascade(const PlanarParams& params, const std::vector<Reduced>& guess,
                            Parameter which, double from, double to, double stepSize, int doublings,
                            const Settings& settings, const Progress& progress = {});

// The cascade's progress counts thousandths of its work (Progress(done, kCascadeWork)): each
// branch's share in proportion to its period (its steps cost as many step maps), half of it for
// the run to its doubling (counted once the doubling is found) and half for its tail past it
// (counted by the part of its range the tail has covered).
constexpr std::size_t kCascadeWork = 1000;

// --- Lyapunov exponents -------------------------------------------------------------------------

struct LyapunovResult {
  Status status = Status::BadInput;  // Ok when every step completed
  const char* detail = "";
  double perStep = NAN;         // the largest Lyapunov exponent of the step map (per step)
  double perStepError = NAN;    // its standard error, from the means of equal blocks of steps
  double perSecond = NAN;       // the same per second of walking
  double perSecondError = NAN;  // its standard error
  int transient = 0;            // steps walked first, without the tangent vector
  int steps = 0;                // steps with it
  int blocks = 0;               // blocks of the error estimate
  double time = 0;              // duration of those steps (s)
  Reduced x{};                  // the state after the last step
  SolverStats stats;
};

constexpr int kMinLyapunovSteps = 16;

// Walks `transient` steps from x0, then `steps` steps carrying a tangent vector through the step
// maps' Jacobians, normalised after every step: the mean of the logarithms of its growth is the
// largest exponent. steps >= kMinLyapunovSteps; Progress (steps done of all) may stop it.
LyapunovResult lyapunovExponent(const PlanarParams& params, const Reduced& x0, int transient,
                                int steps, const Settings& settings, const Progress& progress = {});

// The period-k gaits, the cascade and the Lyapunov exponent of the planar_ab walker: the same
// analyses for its description.
PeriodicGaitResult findPeriodicGait(const PlanarABParams& params, const std::vector<Reduced>& guess,
                                    int period, const Settings& settings,
                                    const Progress& progress = {});
CascadeResult followCascade(const PlanarABParams& params, const std::vector<Reduced>& guess,
                            PlanarABVariable which, double from, double to, double stepSize,
                            int doublings, const Settings& settings, const Progress& progress = {});
LyapunovResult lyapunovExponent(const PlanarABParams& params, const Reduced& x0, int transient,
                                int steps, const Settings& settings, const Progress& progress = {});

namespace detail {
// The same without the input checks, for the sweep's workers.
LyapunovResult lyapunovWalk(const PlanarParams& params, const Reduced& x0, int transient, int steps,
                            const Settings& settings, const Progress& progress);
}  // namespace detail

}  // namespace engine
