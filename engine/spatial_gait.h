// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's step map and its symmetric gait.
//
// The step map P takes the post-impact state of one heel strike to that of the next. Each heel
// strike hands the state to the laterally mirrored walker (hip width negated), so a gait of the
// walker as it stands is symmetric: the next post-impact state is the mirror image of the last,
// P(x) = S x, with S negating the roll, its rate and the hip width. Two steps of the unmirrored
// walker make the cycle. Its Floquet multipliers are those of S DP (one step and a mirror) and of
// the two-step product DP(S x) DP(x) = (S DP)^2; each multiplier is assigned the mode, pitch or
// roll, that its eigenvector weighs most.
#pragma once

#include <array>
#include <complex>
#include <cstddef>

#include "engine.h"

namespace engine {

// The spatial walker's reduced post-impact state: [roll; stance angle; roll rate; stance rate;
// inter-leg rate]. The inter-leg angle follows from the new swing foot being on the ground (the
// guard zero with the walker's hip width w): cos(q1 + q2) = cos q1 - (w / l) tan q0, with the swing
// leg behind the stance leg (q1 + q2 in [0, pi]).
using SpatialReduced = std::array<double, 5>;
using Matrix5 = std::array<std::array<double, 5>, 5>;  // row-major: m[row][column]
constexpr int kSpatialReduced = 5;

// The full state of the reduced one for the walker of `params` (its w); NaN in the inter-leg
// angle where no foot placement puts the swing foot on the ground.
State expandSpatial(const SpatialParams& params, const SpatialReduced& x);
SpatialReduced reduceSpatial(const State& q);
// S: the roll and its rate negated (the hip width's sign is the walker record's).
SpatialReduced mirrorSpatial(const SpatialReduced& x);

struct SpatialStepMapResult {
  Status status = Status::BadInput;
  const char* detail = "";
  SpatialReduced x{};     // where the map was evaluated (walker of width params.w)
  SpatialReduced next{};  // P(x): the reduced state after the next heel strike (width -params.w)
  Matrix5 jacobian{};     // dP/dx from the variational equations
  bool hasJacobian = false;
  StepResult step;  // the step taken
};

// P(x) and, with withJacobian, dP/dx for the walker of `params`; the record is not changed (the
// state returned belongs to the walker with -params.w). The Jacobian integrates forward
// sensitivities along the swing and corrects for the moving contact time, as the planar step
// map does.
SpatialStepMapResult spatialStepMap(const SpatialParams& params, const SpatialReduced& x,
                                    const Settings& settings, bool withJacobian);

enum class SpatialMode { Pitch, Roll };
// "pitch", "roll".
const char* modeText(SpatialMode mode);

struct SpatialMultiplier {
  std::complex<double> value{NAN, NAN};
  SpatialMode mode = SpatialMode::Pitch;  // roll when rollWeight > 1/2
  double rollWeight = NAN;                // |roll|^2 + |roll rate|^2 of the unit eigenvector
};

struct SpatialGaitResult {
  Status status = Status::BadInput;  // Ok when max|S P(x) - x| <= NewtonTol (or Newton stalled
                                     // at the integration's accuracy below 1e-9)
  const char* detail = "";
  SpatialReduced x{};   // the gait's post-impact state (walker of width params.w)
  State q{};            // its full state
  double residual = 0;  // max|S P(x) - x|
  int iterations = 0;   // Newton iterations
  Matrix5 jacobian{};   // dP/dx at x
  // Floquet multipliers of S DP, by ascending real part (then imaginary part), with their modes
  std::array<SpatialMultiplier, kSpatialReduced> multipliers{};
  // eigenvalues of the two-step product DP(S x) DP(x), by ascending real part: the squares of
  // the multipliers
  std::array<std::complex<double>, kSpatialReduced> twoStep{};
  double period = 0;            // duration of one step (s); the cycle takes two
  double stepLength = 0;        // swing foot ahead at contact (m)
  double speed = 0;             // stepLength / period (m/s)
  double halfAngle = 0;         // half inter-leg angle at contact (rad)
  double spectralRadius = NAN;  // max |multiplier| of S DP (NaN without a Jacobian)
  double rollRadius = NAN;      // max |multiplier| of the roll modes
  double pitchRadius = NAN;     // max |multiplier| of the pitch modes
  bool stable = false;          // converged (Ok) and spectralRadius < 1
  SolverStats stats;
};

// "stable", "unstable (|λ| = 3.88)" or "not converged", as for the planar gait.
const char* stabilityText(const SpatialGaitResult& gait, char* buffer, std::size_t size);

// Newton's method on S P(x) - x = 0 from the guess, with the variational Jacobian; Progress
// (iterations done of MaxNewton) is asked before every iteration and may stop it.
SpatialGaitResult findSpatialGait(const SpatialParams& params, const SpatialReduced& guess,
                                  const Settings& settings, const Progress& progress = {});

}  // namespace engine
