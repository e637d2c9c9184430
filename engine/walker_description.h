// SPDX-License-Identifier: BSD-3-Clause
// Each walker said once: the sizes of its full and reduced post-impact states, the swing model the
// integrator takes, the chart of the contact surface (expand, reduce and the derivative of
// expand), the symmetry S that a heel strike applies (mirror), the parameters a continuation
// follows, the events that end a swing and the inputs that drive it, the records its analyses
// fill and how those read the multipliers. The analyses of gait_analysis.h are written once over
// a description; the entry points of engine.h and spatial_gait.h are their instances.
//
// A walker kind of engine.h reaches its description through visitWalker (walkers.h), whose switch
// has no default: a kind without a description does not compile. Internal to the engine.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <variant>

#include "engine.h"
#include "spatial_continuation.h"
#include "spatial_gait.h"
#include "walker_models.h"

namespace engine {

// What ends a swing. Heel strike: the swing foot reaches the ground ahead of the stance foot and
// the impact exchanges the legs. A walker with knees would list a knee strike before it (the knee
// locking mid-swing, with its own guard and impact map).
enum class WalkerEvent { HeelStrike };

// What drives a walker besides gravity: nothing yet. A hip torque or a push-off at heel strike
// would be inputs, held by this record and read by the swing model and the impact.
struct NoInputs {};

// The eigenvalues of an R-by-R matrix by ascending real part (then imaginary part) and, when
// asked for, the weight of each unit eigenvector on the coordinates that S negates (the roll
// modes of the spatial walker). ok is false when Eigen failed (the values are then NaN).
template <std::size_t R>
struct Spectrum {
  bool ok = false;
  std::array<std::complex<double>, R> values{};
  std::array<double, R> oddWeight{};
};

namespace detail {

// The records and readings of a walker whose reduced state has three coordinates, none of them
// odd under S (a planar walker whose heel strike maps the walker onto itself): its gait's
// eigenvalues in FixedPointResult, its branches in ContinuationResult.
struct PlanarRecords {
  static constexpr std::size_t kReduced = 3;
  using X = Reduced;
  using Jacobian = Matrix3;
  using MapResult = StepMapResult;
  using GaitResult = FixedPointResult;
  using BifurcationResult = Bifurcation;
  using BranchResult = ContinuationResult;
  static constexpr WalkerEvent kEvents[] = {WalkerEvent::HeelStrike};
  using Inputs = NoInputs;

  // S: the identity (the walker after heel strike is the walker before it).
  static constexpr double kSymmetry[kReduced] = {1, 1, 1};
  static constexpr bool kModes = false;  // no eigenvectors: no coordinate is odd under S
  static constexpr const char* kFoldDetail = "the gait ends in a fold: an eigenvalue reaches +1";

  static GaitResult emptyGait() { return {}; }
  static std::complex<double> multiplier(const GaitResult& g, std::size_t i) {
    return g.eigenvalues[i];
  }
  static void setSpectrum(GaitResult& g, const Spectrum<kReduced>& s);
  // The branch the gait is on, long step or short step (PlanarGaitBranch).
  template <class Params>
  static void finishGait(const Params& p, GaitResult& g, const X&, const Jacobian&,
                         const Settings&) {
    g.branch = planarBranchOf(g.eigenvalues, g.period * std::sqrt(p.g / p.L));
  }
  // Every sign change of a test function is worth locating.
  static bool worthLocating(BifurcationKind, const GaitResult&, const GaitResult&) { return true; }
  // A located zero of the test function is a boundary of its kind (a Neimark-Sacker one only with
  // a complex pair on the circle).
  static bool readCrossing(BifurcationKind kind, BifurcationResult& found);
  // The gait at the end of a branch (`end`, reached from `start`) is a fold when a real
  // eigenvalue is near +1; fills kind and losesStability.
  static bool readEnd(const GaitResult& start, const GaitResult& end, BifurcationResult& found);
};

// The contact chart of a planar compass-gait walker whose full state of Full elements begins with
// the stance angle, the swing angle and their rates (any further elements zero after heel
// strike): the reduced post-impact state [stance angle; stance rate; swing rate], the legs
// mirrored (swing angle -q0). Its heel strike maps the walker onto itself.
template <std::size_t Full>
struct PlanarChart : PlanarRecords {
  static constexpr std::size_t kFull = Full;

  // a gait of this walker, its full state of Full elements
  static GaitResult emptyGait() {
    GaitResult g;
    g.fullSize = Full;
    return g;
  }

  template <class Params>
  static State expand(const Params&, const X& x) {
    return {x[0], -x[0], x[1], x[2], 0, 0};
  }
  static X reduce(const State& q) { return {q[0], q[2], q[3]}; }
  template <class Params>
  static Params mirrored(const Params& p) {
    return p;
  }
  // the full state's elements that the reduced one keeps, in order
  static constexpr std::size_t kKept[kReduced] = {0, 2, 3};
  // d(expand)/dx, column by column: the stance angle moves both legs, the rates their own
  template <class Params>
  static std::array<Vec<kFull>, kReduced> expansion(const Params&, const State&) {
    std::array<Vec<kFull>, kReduced> columns{};
    columns[0][0] = 1;
    columns[0][1] = -1;
    columns[1][2] = 1;
    columns[2][3] = 1;
    return columns;
  }
  // every reduced state places the swing foot on the ground
  static const char* unplaced(const State&) { return nullptr; }
};

}  // namespace detail

// The planar compass-gait walker of models/planar: full state (q0..q4, q4 the damped auxiliary
// rate, zero after heel strike), reduced post-impact state [stance angle; stance rate; swing
// rate].
struct PlanarWalker : detail::PlanarChart<5> {
  static constexpr WalkerKind kind = WalkerKind::Planar;
  using Params = PlanarParams;
  using Model = detail::PlanarModel;
  using Parameter = engine::Parameter;

  static double valueOf(const Params& p, Parameter which) { return parameterValue(p, which); }
  static Params withValue(const Params& p, Parameter which, double value) {
    return withParameter(p, which, value);
  }
  static bool needsLegMass(Parameter which) { return which == Parameter::MassRatio; }
  static const Params& of(const Walker& walker) { return std::get<Params>(walker.record); }
  // null when the parameters are valid, else what is wrong; check also checks the settings
  static const char* checkParams(const Params& params);
  static const char* check(const Params& params, const Settings& settings);
  static Energy energy(const Params& params, const State& q);
  // one step from a full state without sensitivities, with its energies
  static StepResult step(const Params& params, const State& q, const Settings& settings);
};

// The spatial walker: full state (roll, stance angle, inter-leg angle, their rates), reduced
// post-impact state [roll; stance angle; roll rate; stance rate; inter-leg rate], the inter-leg
// angle fixed by the swing foot on the ground. S negates the roll and its rate, and the heel
// strike hands the state to the walker with the hip width negated.
struct SpatialWalker {
  static constexpr WalkerKind kind = WalkerKind::Spatial;
  static constexpr std::size_t kFull = 6;
  static constexpr std::size_t kReduced = kSpatialReduced;
  using Params = SpatialParams;
  using Model = detail::SpatialModel;
  using Parameter = SpatialParameter;
  using X = SpatialReduced;
  using Jacobian = Matrix5;
  using MapResult = SpatialStepMapResult;
  using GaitResult = SpatialGaitResult;
  using BifurcationResult = SpatialBifurcation;
  using BranchResult = SpatialContinuationResult;
  static constexpr WalkerEvent kEvents[] = {WalkerEvent::HeelStrike};
  using Inputs = NoInputs;

  static constexpr double kSymmetry[kReduced] = {-1, 1, -1, 1, 1};
  static constexpr bool kModes = true;  // roll or pitch, by the eigenvector's weight
  static constexpr const char* kFoldDetail = "the gait ends in a fold: a multiplier reaches +1";

  static State expand(const Params& params, const X& x);
  static X reduce(const State& q) {
    X x;
    for (std::size_t i = 0; i < kReduced; ++i) x[i] = q[kKept[i]];
    return x;
  }
  static Params mirrored(Params p) {
    p.w = -p.w;
    return p;
  }
  // the inter-leg angle, element 2, is fixed by the contact
  static constexpr std::size_t kKept[kReduced] = {0, 1, 3, 4, 5};
  // roll and stance angle move the inter-leg angle that keeps the swing foot on the ground; the
  // rates map to themselves
  static std::array<detail::Vec<kFull>, kReduced> expansion(const Params& p, const State& q) {
    const double s12 = std::sin(q[1] + q[2]);
    const double c0 = std::cos(q[0]);
    std::array<detail::Vec<kFull>, kReduced> columns{};
    columns[0] = {1, 0, (p.w / p.l) / (c0 * c0 * s12), 0, 0, 0};
    columns[1] = {0, 1, std::sin(q[1]) / s12 - 1, 0, 0, 0};
    columns[2] = {0, 0, 0, 1, 0, 0};
    columns[3] = {0, 0, 0, 0, 1, 0};
    columns[4] = {0, 0, 0, 0, 0, 1};
    return columns;
  }
  static constexpr const char* kUnplaced =
      "no inter-leg angle puts the swing foot on the ground at this roll";
  static const char* unplaced(const State& q) { return std::isfinite(q[2]) ? nullptr : kUnplaced; }

  static double valueOf(const Params& p, Parameter which) {
    return spatialParameterValue(p, which);
  }
  static Params withValue(const Params& p, Parameter which, double value) {
    return withSpatialParameter(p, which, value);
  }
  static bool needsLegMass(Parameter which) { return which == SpatialParameter::MassRatio; }
  static const Params& of(const Walker& walker) { return std::get<Params>(walker.record); }
  static const char* checkParams(const Params& params);
  static const char* check(const Params& params, const Settings& settings);
  static Energy energy(const Params& params, const State& q);
  static StepResult step(const Params& params, const State& q, const Settings& settings);

  static GaitResult emptyGait() {
    GaitResult g;
    g.twoStep.fill({NAN, NAN});
    return g;
  }
  static std::complex<double> multiplier(const GaitResult& g, std::size_t i) {
    return g.multipliers[i].value;
  }
  static void setSpectrum(GaitResult& g, const Spectrum<kReduced>& s);
  // The second step of the cycle, from the mirror image with the mirrored walker: the
  // eigenvalues of the two-step product DP(S x) DP(x).
  static void finishGait(const Params& params, GaitResult& g, const X& x, const Jacobian& jacobian,
                         const Settings& settings);
  // A complex pair crossing the circle changes how many lie outside it.
  static bool worthLocating(BifurcationKind kind, const GaitResult& before,
                            const GaitResult& after);
  // The multiplier on the boundary names the mode.
  static bool readCrossing(BifurcationKind kind, BifurcationResult& found);
  static bool readEnd(const GaitResult& start, const GaitResult& end, BifurcationResult& found);
};

}  // namespace engine
