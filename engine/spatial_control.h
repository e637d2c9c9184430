// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's lateral foot placement: the step width as a step-to-step input.
//
// Before each step the hip width of the coming swing is chosen, and with it where the swing foot
// lands across the ramp. The step map then depends on the state and on that width, P(x, w); the
// reduced start x keeps the roll, the stance angle and the rates, and the inter-leg angle is the
// one that keeps the swing foot on the ground at the chosen width.
//
// The gait alternates the widths +w* and -w*, and the walker of width -w* walks the mirror image
// of the walker of width +w*: P(S x, -w) = S P(x, w). On the mirrored state z (z = x on steps of
// width +w*, z = S x on steps of width -w*) one law serves every step:
//   z_{k+1} = S P(z_k, w* + u_k),  the width of step k being sigma_k (w* + u_k),
// with sigma_k = +1 / -1 the sign of the nominal width. Its linearisation at the gait is
//   dz_{k+1} = A dz_k + B u_k,  A = S dP/dx,  B = S dP/dw,
// on which the linear feedback u_k = K (z_k - x*) is designed by discrete-time LQR.
#pragma once

#include <array>
#include <complex>
#include <vector>

#include "spatial_gait.h"

namespace engine {

using Vector5 = std::array<double, 5>;

// P(x, w) with dP/dx and dP/dw from the variational equations (the width carried as a state of
// zero rate); the walker's width is params.w.
struct SpatialWidthMapResult {
  Status status = Status::BadInput;
  const char* detail = "";
  SpatialReduced x{};       // where the map was evaluated
  SpatialReduced next{};    // P(x, w): the reduced state after heel strike (walker of width -w)
  Matrix5 jacobian{};       // dP/dx
  Vector5 widthJacobian{};  // dP/dw
  StepResult step;          // the step taken
};

SpatialWidthMapResult spatialWidthMap(const SpatialParams& params, const SpatialReduced& x,
                                      const Settings& settings);

// The gait and the feedback on the mirrored state: the width of step k is
// sigma_k (w + K (z_k - gait)).
struct SpatialController {
  SpatialReduced gait{};  // x*, the gait's post-impact state of the walker of width w
  double w = 0;           // w*, the gait's hip width
  Vector5 K{};            // m per unit of the reduced state
};

// The width (unsigned: the walker's side removed) that the controller gives at the mirrored
// state z.
double controlledWidth(const SpatialController& controller, const SpatialReduced& z);

// --- design -------------------------------------------------------------------------------------

struct SpatialLqrResult {
  Status status = Status::BadInput;  // Ok when the gait was found and the Riccati equation solved
  const char* detail = "";
  SpatialGaitResult gait;   // the gait x* with its multipliers (open loop)
  Matrix5 jacobian{};       // dP/dx at the gait
  Vector5 widthJacobian{};  // dP/dw at the gait
  Matrix5 A{};              // S dP/dx
  Vector5 B{};              // S dP/dw
  Matrix5 Q{};              // the weights used
  double R = 1;
  Vector5 K{};  // u = K (z - x*); NaN when no stabilising gain was found
  Matrix5 X{};  // the stabilising solution of the discrete algebraic Riccati equation
  double riccatiResidual = NAN;  // max |A'XA - X - A'XB (R + B'XB)^-1 B'XA + Q| / max |X|
  int riccatiIterations = 0;     // doubling steps
  std::array<std::complex<double>, kSpatialReduced> closedLoop{};  // eigenvalues of A + B K
  double closedRadius = NAN;                                       // max |closedLoop|
  bool stableClosed = false;                                       // closedRadius < 1
  // every multiplier on or outside the unit circle can be moved through the width (the test of
  // Popov, Belevitch and Hautus: rank [A - lambda I, B] = 5); those that cannot
  bool controllable = false;
  std::vector<std::complex<double>> uncontrollable;
  SolverStats stats;
};

// The gait from `guess`, the linearisation at it, and the LQR gain for the cost
// sum_k dz_k' Q dz_k + R u_k^2. Q must be symmetric positive semidefinite and R positive.
SpatialLqrResult designSpatialLqr(const SpatialParams& params, const SpatialReduced& guess,
                                  const Matrix5& Q, double R, const Settings& settings,
                                  const Progress& progress = {});

// The stabilising solution of X = A'XA - A'XB (R + B'XB)^-1 B'XA + Q by the structure-preserving
// doubling algorithm; false when it does not converge (an unstable mode that the input cannot
// reach, or one that the weights do not see).
struct RiccatiSolution {
  bool ok = false;
  Matrix5 X{};
  Vector5 K{};  // -(R + B'XB)^-1 B'XA
  double residual = NAN;
  int iterations = 0;
};
RiccatiSolution solveDiscreteRiccati(const Matrix5& A, const Vector5& B, const Matrix5& Q,
                                     double R);

// --- the walker walked with the controller -----------------------------------------------------

struct SpatialControlledWalk {
  Status status = Status::BadInput;  // Ok when every step ended in heel strike
  const char* detail = "";
  int steps = 0;                   // heel strikes
  std::vector<SpatialReduced> x;   // post-impact states, the start first (steps + 1)
  std::vector<SpatialReduced> z;   // the same, mirrored onto the gait's side
  std::vector<double> widths;      // signed hip width of each step
  std::vector<double> magnitudes;  // the width with the walker's side removed
  std::vector<double> periods;     // duration of each step
  State q{};                       // the last post-impact state
  State qend{};                    // where the walk stopped
  double tend = 0;                 // the time into the last swing where it stopped
  int grazing = 0;                 // swings that grazed
  SolverStats stats;
};

// The detail of a walk that ended where the width asked for is on the far side of the stance leg,
// and the walk's reason then (not the "not found" of its status).
inline constexpr const char* kLegsWouldCross =
    "the controller asked for a hip width on the far side of the stance leg (the legs would cross)";
inline constexpr const char* kLegsWouldCrossReason = "the legs would cross";

// Up to `steps` steps (at most MaxSteps) from the reduced post-impact state x0 of the walker of
// width params.w, which must be +controller.w or -controller.w (the walk then starts on the
// mirrored step). Progress (steps done of steps) may stop the walk. The walk ends NotFound, with
// a detail saying which, where the width asked for is on the far side of the stance leg (the legs
// would cross) or no foot placement at that width reaches the ground.
SpatialControlledWalk walkSpatialControlled(const SpatialParams& params,
                                            const SpatialController& controller,
                                            const SpatialReduced& x0, int steps,
                                            const Settings& settings,
                                            const Progress& progress = {});

// Where each start goes under the controller (K = 0: the passive walker with the widths +-w*),
// on every core: it rolls over or falls (Falls; status says which), comes within SettleTol of the
// gait on the mirrored state (ReachesGait), repeats itself with a period up to 16 away from it
// (OtherAttractor), or none within MaxSteps (Undecided). Starts as for walkSpatialControlled.
BasinResult spatialBasinCells(const SpatialParams& params, const SpatialController& controller,
                              const std::vector<SpatialReduced>& starts, const Settings& settings,
                              const Progress& progress = {});

}  // namespace engine
