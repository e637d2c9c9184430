// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's step map and its symmetric gait.
//
// The step map P takes the post-impact state of one heel strike to that of the next. Each heel
// strike hands the state to the laterally mirrored walker (hip width negated), so a gait of the
// walker as it stands is symmetric: the next post-impact state is the mirror image of the last,
// P(x) = S x, with S negating the roll, its rate and the hip width. Two steps of the unmirrored
// walker make the cycle. Its Floquet multipliers are those of S DP (one step and a mirror) and of
// the two-step product DP(S x) DP(x) = (S DP)^2; each multiplier is assigned the mode, pitch,
// roll or mixed, by the share of its eigenvector in roll and roll rate, or along a branch by the
// multiplier it continues (spatial_continuation.h).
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

// The motion a multiplier's eigenvector moves. At w = 0 roll and pitch decouple (S DP splits
// into a roll block and a pitch block) and every mode is one or the other; with a hip width they
// couple and an eigenvector carries both.
enum class SpatialMode { Pitch, Roll, Mixed };
// "pitch", "roll", "mixed".
const char* modeText(SpatialMode mode);

// The share band of the mixed mode: roll when the roll share is above 2/3 (roll weighs at least
// twice what pitch does), pitch when below 1/3, mixed in between. A share near 1/2 says little
// (the share moves with the units of angles and rates), so the band is wide enough that a share
// drifting around 1/2 is not read as roll at one point and pitch at the next.
inline constexpr double kMixedBelow = 1.0 / 3, kMixedAbove = 2.0 / 3;
SpatialMode modeOfShare(double rollWeight);

struct SpatialMultiplier {
  std::complex<double> value{NAN, NAN};
  SpatialMode mode = SpatialMode::Pitch;  // by rollWeight (modeOfShare), or carried on a branch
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
  double rollRadius = NAN;      // max |multiplier| of the roll and the mixed modes
  double pitchRadius = NAN;     // max |multiplier| of the pitch and the mixed modes
  bool stable = false;          // converged (Ok) and spectralRadius < 1
  // Where the gait was found: from a guess (fromPlanar false), or from the planar gait of the
  // same legs (its branch and period) followed out in w
  bool fromPlanar = false;
  PlanarGaitBranch planarBranch = PlanarGaitBranch::Unnamed;
  double planarPeriod = NAN;  // (s)
  SolverStats stats;
};

// The modes of `to` carried from a neighbouring gait (or matrix) `from`: each multiplier is
// matched to one of `from`'s (the matching of least total distance over the 120 orders of five)
// and keeps its mode. A complex pair whose two multipliers continue a roll and a pitch one is
// mixed; a real multiplier that continues a mixed one is read from its own share. The radii are
// set again.
void carryModes(const SpatialGaitResult& from, SpatialGaitResult& to);

// The index of the conjugate of the complex multiplier i (the one nearest its conjugate); i for a
// real one.
std::size_t conjugateOf(const SpatialGaitResult& gait, std::size_t i);

// roll/pitch radius and the spectral radius from the multipliers' modes: a mixed mode counts in
// both the roll and the pitch radius, so neither leaves it out.
void setModeRadii(SpatialGaitResult& gait);

// "the long-step planar gait (period 0.7253 s) followed out in w" (to the gait's width w), "...
// at w = 0", or "from the guess", into a buffer of at least 80 characters.
const char* branchText(const SpatialGaitResult& gait, double w, char* buffer, std::size_t size);

// "stable", "unstable (|λ| = 3.88)" or "not converged", as for the planar gait.
const char* stabilityText(const SpatialGaitResult& gait, char* buffer, std::size_t size);

// Newton's method on S P(x) - x = 0 from the guess, with the variational Jacobian; Progress
// (iterations done of MaxNewton) is asked before every iteration and may stop it.
SpatialGaitResult findSpatialGait(const SpatialParams& params, const SpatialReduced& guess,
                                  const Settings& settings, const Progress& progress = {});

}  // namespace engine
