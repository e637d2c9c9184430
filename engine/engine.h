// SPDX-License-Identifier: BSD-3-Clause
// The native walking engine: whole steps of the planar and spatial compass-gait walkers with an
// exact heel strike, the planar step map and its Jacobian, the period-one gait and its
// eigenvalues, the gait followed along a parameter, period doubling, and deterministic batches
// (attractor sweeps, basins of attraction) on every core.
//
// It evaluates the walkers only through the model functions of models/planar/ and
// models/spatial/, the ones the plug-ins call. Host-free: parameters come in explicit records,
// nothing is read from globals, nothing is printed, and no exception crosses this interface: every
// outcome carries a Status and, for bad input, a short static text saying what was wrong. Every
// loop is bounded (MaxSteps, MaxTime, MaxSolverSteps, MaxNewton).
//
// Threads: a batch call runs its work on worker threads but calls the Progress callback only on
// the thread that made the call, so a host may print from it.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "planar_ab_model.h"
#include "planar_model.h"

namespace engine {

// --- walkers ------------------------------------------------------------------------------------

// The planar walker's parameters: the model's own record (planar_model.h), named like the host
// globals the plug-in reads, with the library's walker as defaults.
using PlanarParams = ::PlanarParams;

// The spatial walker's parameters. w is the signed hip width of the walker as it stands now: the
// impact map returns the state of the laterally mirrored walker, so the engine negates w in this
// record after every heel strike (step() and walk() update the record they are given).
// The plug-in tavik3 is on level ground; the engine walks the same walker down a ramp of angle
// slope (gravity g sin(slope) along +X and g cos(slope) along -Z of the ramp's frame, whose
// ground, guard and impact are the plug-in's). At slope 0 the engine evaluates the plug-in's own
// equations.
struct SpatialParams {
  double M = 5;      // mass of each leg, at mid-leg (kg)
  double Mp = 10;    // hip mass, at the middle of the hip bar (kg)
  double g = 9.81;   // gravitational acceleration (m/s^2)
  double l = 1;      // leg length, foot to hip (m)
  double slope = 0;  // ramp angle (rad), descending along +X; 0: level ground, as the plug-in
  double w = 0.1;    // signed hip width (m)
};

// The planar walker with each leg's mass at distance a from its foot and b = L - a from the hip,
// and the legs' inertia I about their masses: the model's own record (planar_ab_model.h). At
// a = L/2, I = 0 it is the planar walker without damping.
using PlanarABParams = ::PlanarABParams;

// What a continuation of the planar_ab walker follows.
enum class PlanarABVariable {
  Slope,         // slope (rad)
  MassRatio,     // Mp / M, with M kept
  LegLength,     // L (m), with a / L kept
  MassPosition,  // a / L: where the leg mass sits, from the foot (1/2: mid-leg)
};

// The record of one walker, of exactly one kind: a visit (std::visit, visitWalker) that leaves a
// kind out does not compile.
using WalkerRecord = std::variant<PlanarParams, SpatialParams, PlanarABParams>;

// The walkers' kinds, in the order of WalkerRecord's alternatives: a kind is its record's index.
enum class WalkerKind { Planar, Spatial, PlanarAB };
static_assert(std::variant_size_v<WalkerRecord> == 3, "a kind for each record of WalkerRecord");

// One walker: the record of its kind, and no other.
struct Walker {
  WalkerRecord record;

  Walker() = default;
  Walker(const PlanarParams& p) : record(p) {}
  Walker(const SpatialParams& p) : record(p) {}
  Walker(const PlanarABParams& p) : record(p) {}
  WalkerKind kind() const { return static_cast<WalkerKind>(record.index()); }
};

// A full state in the models' storage order. Planar: q0 stance angle, q1 swing angle, q2 stance
// rate, q3 swing rate, q4 auxiliary rate (element 5 unused, zero). Spatial: q0 roll, q1 stance
// angle, q2 inter-leg angle, q3..q5 their rates.
using State = std::array<double, 6>;
constexpr int stateSize(WalkerKind kind) {
  switch (kind) {
    case WalkerKind::Planar:
      return 5;
    case WalkerKind::Spatial:
      return 6;
    case WalkerKind::PlanarAB:
      return 4;
  }
  return 0;
}

// The planar walker's reduced post-impact state: [stance angle; stance rate; swing rate]. It
// expands to the full state (x0, -x0, x1, x2, 0): legs mirrored at heel strike, aux rate zero.
using Reduced = std::array<double, 3>;
using Matrix3 = std::array<std::array<double, 3>, 3>;  // row-major: m[row][column]
State expandPlanar(const Reduced& x);
Reduced reducePlanar(const State& q);

// --- settings -----------------------------------------------------------------------------------

// Field names follow the walking library's walk_options. What each one sets, its range (which
// checkInput holds it to) and its default are its row of the option table, kOptions in
// interface.h; each initialiser here is that default (interface.h checks that they agree).
struct Settings {
  double RelTol = 1e-11;
  double AbsTol = 1e-12;
  double GuardTol = 1e-13;
  double MinAhead = 0.02;
  double MaxTime = 4;
  double RollLimit = 0.5;
  int MaxSteps = 512;
  long MaxSolverSteps = 200000;
  double NewtonTol = 1e-11;
  int MaxNewton = 12;
  int Block = 32;  // at most kMaxBlock
  double RepeatTol = 1e-7;
  double PeriodTol = 1e-5;
  double SettleTol = 1e-8;
  double ParamTol = 1e-9;
  double MinStep = 0;    // continuation: the smallest step (0: a 1024th of the range's step)
  bool OnRange = false;  // continuation: the gaits at the range's values, not at the steps
  int LyapunovSteps = 0;
  double ChainTol =
      0.05;             // chain: the mesh adequate when its refinement moves the mean this little
  int ChainRefine = 0;  // chain: refinements of an inadequate mesh at most
  int Threads = 0;
  double ProgressInterval = 1;  // between the host's lines; Progress itself is called far more
                                // often (see Progress)
};

// --- outcomes and provenance ------------------------------------------------------------------

enum class Status {
  Ok,               // heel strike (step), all steps taken (walk), converged (Newton), done (batch)
  Fell,             // hip reached the ground
  RolledOver,       // spatial walker's roll beyond RollLimit
  NoContact,        // no heel strike within MaxTime
  BudgetExhausted,  // MaxSolverSteps, MaxNewton or MaxSteps used up without an answer
  SolverFailed,     // the integrator could not meet the tolerances (e.g. a non-finite state)
  BadInput,         // parameters, state or settings rejected; see detail
  NotFound,         // a search found nothing: no period doubling in its range, or Newton lost
                    // the states from which the walker completes a step
  Cancelled,        // the Progress callback asked the run to stop
};

// A short lowercase text for a status: "ok", "fell", "rolled over", "no contact", "budget
// exhausted", "solver failed", "bad input", "not found", "cancelled". Success reads "ok" whatever
// succeeded; a binding names it in its own words ("heel strike", "completed", "converged").
const char* statusText(Status status);

// What the integration cost, and at which tolerance.
struct SolverStats {
  long steps = 0;            // accepted integrator steps
  long rhsEvaluations = 0;   // evaluations of the swing dynamics (the model)
  long eventIterations = 0;  // guard evaluations spent locating heel strike
  double relTol = 0;         // tolerances used
  double absTol = 0;
};
void accumulate(SolverStats& total, const SolverStats& more);

// --- one step -----------------------------------------------------------------------------------

struct StepResult {
  Status status = Status::BadInput;
  const char* detail = "";  // for BadInput: which input was rejected (static text)
  double period = 0;        // duration of the swing (s): the contact time on heel strike
  State qminus{};           // state at contact
  State qplus{};            // state just after the impact (legs exchanged)
  double guard = 0;         // swing-foot height at contact (leg lengths)
  double ahead = 0;         // swing foot ahead of the stance foot at contact: step length (m)
  double halfAngle = 0;     // half the angle between the legs at contact (rad)
  double Tminus = 0, Vminus = 0, Tplus = 0, Vplus = 0;  // energies before/after impact (J)
  double lost = 0;  // kinetic energy lost in the impact, Tminus - Tplus (J)
  double tend = 0;  // where the integration stopped (contact, fall or MaxTime)
  State qend{};     // state there
  // The swing foot went below the ground while at least MinAhead ahead of the stance foot (a
  // rigid ramp would have stopped it; the model lets it through), or the heel strike was found
  // between two integrator steps with the foot above the ground again before the later one (a
  // contact that touches and would leave). Either way the outcome hangs on a near-tangential
  // contact: nearby parameters or starts may step differently.
  bool grazing = false;
  // The spatial walker's hip width in force after the step (negated by a heel strike), as step()
  // and walk() leave it in the walker record; NaN for the planar walker.
  double w = NAN;
  SolverStats stats;
};

// One swing from state q until heel strike, a fall or MaxTime, then the impact map. For the
// spatial walker a heel strike negates the w of the walker's record.
StepResult step(Walker& walker, const State& q, const Settings& settings);

// Kinetic and potential energy of a state, the models' own (computePlanarEnergy,
// computeSpatialRampEnergy); the potential is measured from the stance foot (as
// toolbox/walkers/walker_energy.m), so it jumps at an impact by the change of datum only.
struct Energy {
  double kinetic = 0;
  double potential = 0;
};
Energy walkerEnergy(const Walker& walker, const State& q);

// --- a walk -------------------------------------------------------------------------------------

// Called after every step of a walk with its 1-based number; return false to stop the walk.
using StepObserver = std::function<bool(int k, const StepResult& step)>;

struct WalkResult {
  Status status = Status::BadInput;  // Ok when all requested steps ended in heel strike
  const char* detail = "";
  int steps = 0;    // heel strikes taken
  State q{};        // final state: post-impact after the last step, or where the walk stopped
  int grazing = 0;  // swings that grazed (StepResult::grazing), the one that ended the walk too
  std::vector<StepResult> records;  // every step taken, in order: the last one also when it did
                                    // not end in heel strike
  SolverStats stats;
};

// Up to `steps` steps (at most MaxSteps) from q, each kept in records; the spatial walker's w
// follows the impacts. More steps than MaxSteps end BudgetExhausted after MaxSteps.
WalkResult walk(Walker& walker, const State& q, int steps, const Settings& settings,
                const StepObserver& observer = {});

// --- the planar step map ------------------------------------------------------------------------

struct StepMapResult {
  Status status = Status::BadInput;
  const char* detail = "";
  Reduced x{};         // where the map was evaluated
  Reduced next{};      // P(x): the reduced state after the next heel strike
  Matrix3 jacobian{};  // dP/dx, from the variational equations with the contact-time correction
  bool hasJacobian = false;
  StepResult step;  // the step taken
};

// P(x) and, with withJacobian, dP/dx. The Jacobian integrates forward sensitivities along the
// swing and corrects for the moving contact time: dq+/dq0 = DDelta (Phi - f (grad g Phi)/(grad g
// f)).
StepMapResult stepMap(const PlanarParams& params, const Reduced& x, const Settings& settings,
                      bool withJacobian);

// --- the period-one gait ------------------------------------------------------------------------

// Called on the calling thread with the work finished so far (Newton iterations, points of a
// branch, values of a batch, ...) out of the total; return false to stop the run, which then ends
// Cancelled with what it has. Batches call it at least every 0.1 s.
using Progress = std::function<bool(std::size_t done, std::size_t total)>;

// Which of a planar walker's two period-one gaits on a ramp a gait is. Both exist at every slope
// with nearly the same half angle (the short step's is even the larger below Mp/M = 1/2), so
// neither the half angle nor the step length tells them apart; the short step always has a real
// eigenvalue above +1 (a saddle: det(I - DP) < 0) and the long step none (det(I - DP) > 0, at
// period doubling and beyond too, its eigenvalue leaving through -1). Gaits whose swing takes
// longer than 4 sqrt(L/g) (the swing leg turning back mid-step, 1.6 s and more at L = 1 m) are
// neither.
enum class PlanarGaitBranch { Unnamed, LongStep, ShortStep };
// "long step", "short step" or "".
const char* planarBranchText(PlanarGaitBranch branch);
// The branch of a converged gait from its eigenvalues and its period in units of sqrt(L/g).
PlanarGaitBranch planarBranchOf(const std::array<std::complex<double>, 3>& eigenvalues,
                                double scaledPeriod);

struct FixedPointResult {
  Status status = Status::BadInput;  // Ok when max|P(x) - x| <= NewtonTol (or Newton stalled
                                     // at the integration's accuracy below 1e-9)
  const char* detail = "";
  Reduced x{};               // the fixed point
  State q{};                 // its full post-impact state
  std::size_t fullSize = 5;  // elements of q in use: the walker's full state (planar_ab: 4)
  double residual = 0;       // max|P(x) - x|
  int iterations = 0;        // Newton iterations
  Matrix3 jacobian{};        // dP/dx at x
  std::array<std::complex<double>, 3> eigenvalues{};  // of the Jacobian, by ascending real part
  double period = 0;                                  // step duration (s)
  double stepLength = 0;                              // swing foot ahead at contact (m)
  double speed = 0;                                   // stepLength / period (m/s)
  double halfAngle = 0;                               // half inter-leg angle at contact (rad)
  double spectralRadius = NAN;                        // max |eigenvalue| (NaN without a Jacobian)
  bool stable = false;  // converged (Ok) and spectralRadius < 1: nearby starts approach it
  PlanarGaitBranch branch = PlanarGaitBranch::Unnamed;  // long step or short step
  SolverStats stats;
};

// "stable", "unstable (|λ| = 3.88)" (the spectral radius to three significant digits, λ in
// UTF-8) or "not converged", into a buffer of at least 40 characters.
const char* stabilityText(const FixedPointResult& gait, char* buffer, std::size_t size);

// Newton's method on P(x) - x = 0 from the guess, with the variational Jacobian; Progress
// (iterations done of MaxNewton) is asked before every iteration and may stop it
// (Status::Cancelled).
FixedPointResult findFixedPoint(const PlanarParams& params, const Reduced& guess,
                                const Settings& settings, const Progress& progress = {});

// A planar walker's own period-one gait, found with no guess: the default walker's gait (Mp/M = 2
// on 3 degrees, the leg's mass at mid-leg) scaled exactly to the walker's g and L (angles fixed,
// rates by sqrt(g/L)), then followed by continuation through Mp/M (the planar_ab walker's legs'
// inertia and a/L too) and the slope to the walker's values. `lost` is empty when the gait was
// found, else where on the way it was lost (the gait's status then says how).
struct OwnGaitResult {
  FixedPointResult gait;
  std::string lost;
};
OwnGaitResult findOwnGait(const PlanarParams& params, const Settings& settings);

// --- continuation along a parameter -------------------------------------------------------------

enum class Parameter {
  Slope,      // slope (rad)
  MassRatio,  // Mp / M, with M kept
  LegLength,  // L (m)
  Damping,    // c
};
double parameterValue(const PlanarParams& params, Parameter which);
PlanarParams withParameter(PlanarParams params, Parameter which, double value);

// Where the gait's stability changes along a branch, by the eigenvalue that crosses the unit
// circle: a real one through -1 (period doubling), a real one through +1 (fold: where the gait
// meets another and the branch turns back as that one), a complex pair through |λ| = 1
// (Neimark-Sacker).
enum class BifurcationKind { PeriodDoubling, Fold, NeimarkSacker };
inline constexpr BifurcationKind kBifurcationKinds[] = {
    BifurcationKind::PeriodDoubling, BifurcationKind::Fold, BifurcationKind::NeimarkSacker};

// "period doubling", "fold", "Neimark-Sacker".
const char* bifurcationText(BifurcationKind kind);

struct Bifurcation {
  BifurcationKind kind = BifurcationKind::PeriodDoubling;
  double value = NAN;           // the parameter there, located to ParamTol
  bool losesStability = false;  // in the direction of travel an eigenvalue leaves the unit circle
  FixedPointResult gait;        // the gait there
};

struct ContinuationResult {
  Status status = Status::BadInput;  // Ok when the whole range was followed
  const char* detail = "";
  std::vector<double> values;             // parameter values reached, in order of travel
  std::vector<FixedPointResult> points;   // the gait at each value
  std::vector<Bifurcation> bifurcations;  // every change of stability, in the order of travel
  int evaluations = 0;                    // fixed-point solves spent (correctors along the arc)
  SolverStats stats;
};

// Pseudo-arclength continuation in (x, parameter) from `from` to `to` in steps of at most
// |stepSize| and at least MinStep (0: |stepSize| / 1024), through folds, the last step landing on
// `to` exactly; the points are the steps taken, in order along the branch (after a fold the values
// run back), or with OnRange the gaits at the range's values. Between neighbouring points the
// signs of det(J + I), det(J - I) and prod_{i<j}(λi λj - 1) locate, by bracketing root finding on
// the arclength to ParamTol, every period doubling, eigenvalue +1 (a fold) and Neimark-Sacker
// crossing. A branch that cannot be followed at the smallest step ends there (NotFound, with why;
// "the gait ends in a fold" when an eigenvalue is near +1).
ContinuationResult continueGait(const PlanarParams& params, const Reduced& guess, Parameter which,
                                double from, double to, double stepSize, const Settings& settings,
                                const Progress& progress = {});

struct PeriodDoublingResult {
  Status status = Status::BadInput;  // Ok when an eigenvalue passes -1 in the range
  const char* detail = "";      // why not found; when found past a start beyond -1, says so too
  double value = NAN;           // parameter value where a real eigenvalue equals -1
  bool losesStability = false;  // going from `from` to `to`, the eigenvalue leaves the circle
  FixedPointResult gait;        // the gait there
  int evaluations = 0;          // fixed-point solves spent
  SolverStats stats;
};

// Follows the gait from `from` towards `to` in steps of `stepSize` until a real eigenvalue
// crosses -1, in either direction, then locates the crossing to ParamTol by bracketing root
// finding.
PeriodDoublingResult locatePeriodDoubling(const PlanarParams& params, const Reduced& guess,
                                          Parameter which, double from, double to, double stepSize,
                                          const Settings& settings, const Progress& progress = {});

// The first period doubling a continuation found, as locatePeriodDoubling reports it.
PeriodDoublingResult doublingOf(const ContinuationResult& branch);

// A curve of bifurcations of the gait in two parameters: the fold (a real eigenvalue +1), the
// period doubling (-1) or the Neimark-Sacker point (a complex pair on the unit circle) located
// along `first` over [firstFrom, firstTo] in steps of firstStep from the guess, at the value
// `from` of `second`, then followed by pseudo-arclength continuation in (gait, first, second), so
// that the curve may turn in either parameter, until `second` reaches an end of its range exactly:
// `to`, or `from` where the curve turns back. Each step is
// at most |stepSize| (the arclength counts `second` in its units and `first` scaled by
// stepSize / firstStep), at least MinStep (0: a 1024th of it).
struct BoundaryPoint {
  double second = NAN;                // the second parameter's value
  double first = NAN;                 // the first parameter's value on the curve, NaN if not found
  Status status = Status::Cancelled;  // Ok when found
  FixedPointResult gait;              // the gait there
};

struct BoundaryResult {
  Status status = Status::BadInput;  // Ok when the curve reached an end of the second's range
  const char* detail = "";
  BifurcationKind kind = BifurcationKind::PeriodDoubling;
  std::vector<BoundaryPoint> points;  // in the order of travel along the curve
  SolverStats stats;
};

BoundaryResult followBifurcationCurve(const PlanarParams& params, const Reduced& guess,
                                      BifurcationKind kind, Parameter first, double firstFrom,
                                      double firstTo, double firstStep, Parameter second,
                                      double from, double to, double stepSize,
                                      const Settings& settings, const Progress& progress = {});
BoundaryResult followBifurcationCurve(const PlanarABParams& params, const Reduced& guess,
                                      BifurcationKind kind, PlanarABVariable first,
                                      double firstFrom, double firstTo, double firstStep,
                                      PlanarABVariable second, double from, double to,
                                      double stepSize, const Settings& settings,
                                      const Progress& progress = {});

// The period-doubling boundary: followBifurcationCurve of the period doubling.
BoundaryResult followDoublingBoundary(const PlanarParams& params, const Reduced& guess,
                                      Parameter first, double firstFrom, double firstTo,
                                      double firstStep, Parameter second, double from, double to,
                                      double stepSize, const Settings& settings,
                                      const Progress& progress = {});
BoundaryResult followDoublingBoundary(const PlanarABParams& params, const Reduced& guess,
                                      PlanarABVariable first, double firstFrom, double firstTo,
                                      double firstStep, PlanarABVariable second, double from,
                                      double to, double stepSize, const Settings& settings,
                                      const Progress& progress = {});

// --- the planar_ab walker's analyses -----------------------------------------------------------

// The step map, the gait and the continuation of the planar_ab walker: the analyses above for its
// description (planar_ab_walker.h), with the same records; at a = L/2, I = 0 the planar walker's.
StepMapResult stepMap(const PlanarABParams& params, const Reduced& x, const Settings& settings,
                      bool withJacobian);
FixedPointResult findFixedPoint(const PlanarABParams& params, const Reduced& guess,
                                const Settings& settings, const Progress& progress = {});
OwnGaitResult findOwnGait(const PlanarABParams& params, const Settings& settings);
ContinuationResult continueGait(const PlanarABParams& params, const Reduced& guess,
                                PlanarABVariable which, double from, double to, double stepSize,
                                const Settings& settings, const Progress& progress = {});

// --- batches
// --------------------------------------------------------------------------------------

// A batch calls Progress on the calling thread only, at least every 0.1 s (so that a host's
// interrupt is seen at once; the host decides how often to print) and once at the end, with the
// number of items finished; returning false cancels the batch (unfinished items get
// Status::Cancelled).

constexpr int kMaxBlock = 64;

// The attractor at one parameter value (as toolbox/batches/sweep_slope.m): walked in blocks of
// Block steps until two successive blocks agree to RepeatTol or MaxSteps are taken.
struct SweepPoint {
  double value = 0;                        // the parameter value
  Status status = Status::BadInput;        // Ok, or why the walker stopped (Fell, NoContact, ...)
  std::array<double, kMaxBlock> angles{};  // half inter-leg angles at heel strike of the last
                                           // block (first Block entries; NaN after a fall)
  int block = 0;                           // entries of angles in use
  int steps = 0;                           // heel strikes taken
  bool settled = false;                    // two blocks repeated
  double spectralRadius = NAN;  // of the cycle settled on: max |eig| of the product of the step
                                // maps' Jacobians over one period (NaN when none)
  int perturbed = 0;            // times the walk sat on an unstable cycle and was nudged off it
  double period = 0;            // distinct angles in the last block to PeriodTol; Inf above 16,
                                // NaN after a fall

  // With LyapunovSteps: the largest Lyapunov exponent per step of the attractor walked on, its
  // standard error, and the exponent per second; NaN without.
  double lyapunov = NAN;
  double lyapunovError = NAN;
  double lyapunovPerSecond = NAN;
  SolverStats stats;
};

struct SweepResult {
  Status status = Status::BadInput;  // Ok, Cancelled, or BadInput for the batch itself
  const char* detail = "";
  std::vector<SweepPoint> points;  // one per value, in the order given
  SolverStats stats;
};

// One walk per value of the parameter, from starts[i] (or starts[0] for all when it holds one).
SweepResult sweepAttractor(const PlanarParams& params, Parameter which,
                           const std::vector<double>& values, const std::vector<Reduced>& starts,
                           const Settings& settings, const Progress& progress = {});
// The same for the planar_ab walker, along one of its parameters.
SweepResult sweepAttractor(const PlanarABParams& params, PlanarABVariable which,
                           const std::vector<double>& values, const std::vector<Reduced>& starts,
                           const Settings& settings, const Progress& progress = {});

// Outcome of one start of a basin map (the values are those the host reports).
enum class BasinOutcome { Falls = 0, ReachesGait = 1, OtherAttractor = 2, Undecided = 3 };

struct BasinCell {
  BasinOutcome outcome = BasinOutcome::Undecided;
  int steps = 0;               // the step at which it fell, or the steps taken to settle
  double period = 0;           // period of the attractor reached (1 for the gait), NaN if none
  Status status = Status::Ok;  // the last step's status (Fell, NoContact, ... for Falls)
  bool grazing = false;        // some swing of the cell's walk grazed (StepResult::grazing)
};

struct BasinResult {
  Status status = Status::BadInput;  // Ok, Cancelled, or BadInput for the batch itself
  const char* detail = "";
  std::vector<BasinCell> cells;  // one per start, in the order given
  SolverStats stats;
};

// Walks each start (reduced post-impact state) up to MaxSteps steps: within SettleTol of `gait`
// it reaches the gait; repeating itself with period p <= 16 away from it, another attractor.
BasinResult basinCells(const PlanarParams& params, const Reduced& gait,
                       const std::vector<Reduced>& starts, const Settings& settings,
                       const Progress& progress = {});
BasinResult basinCells(const PlanarABParams& params, const Reduced& gait,
                       const std::vector<Reduced>& starts, const Settings& settings,
                       const Progress& progress = {});

// The starts of a grid over two of the three reduced coordinates (axes 0..2), the third held at
// base[...]; first axis fastest (column-major, as Octave stores an na-by-nb array). Empty when
// the axes are not two distinct ones of 0..2, a count is below 1, or the grid exceeds 1e8 starts.
std::vector<Reduced> gridStarts(const Reduced& base, int axisA, double fromA, double toA,
                                int countA, int axisB, double fromB, double toB, int countB);

// Checks a walker's parameters and the settings: Ok, or BadInput with detail naming the fault
// (non-finite values, negative masses or both zero, gravity or leg length not positive,
// tolerances out of range, ...).
Status checkInput(const Walker& walker, const Settings& settings, const char*& detail);

// Worker threads a batch would use for the given setting (Threads = 0: every core).
int batchThreads(const Settings& settings);

}  // namespace engine
