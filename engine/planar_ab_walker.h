// SPDX-License-Identifier: BSD-3-Clause
// The planar walker with each leg's mass at distance a from its foot (models/planar_ab), described
// for the engine's analyses: its step map, gait, multipliers and continuation are those of
// gait_analysis.h for this description, and nothing else; the walker kind WalkerKind::PlanarAB.
#pragma once

#include "interface.h"
#include "planar_ab_model.h"
#include "step_internal.h"
#include "walker_description.h"

namespace engine {

namespace detail {

// The walker's equations as the integrator takes them; counts its evaluations in *evaluations.
struct PlanarABModel : PlanarLegs<4> {
  ::PlanarABParams p;
  long* evaluations;

  PlanarABModel(const ::PlanarABParams& params, long* counter)
      : PlanarLegs<4>{params.L}, p(params), evaluations(counter) {}

  static ::PlanarABState state(const Vec<N>& q) { return {q[0], q[1], q[2], q[3]}; }
  void rate(const Vec<N>& q, Vec<N>& dq) const {
    ++*evaluations;
    dq = computePlanarABDynamics(state(q), p);
  }
  Vec<N> impact(const Vec<N>& q) const { return computePlanarABImpact(state(q), p); }
  double guard(const Vec<N>& q) const { return computePlanarABGuard(state(q), p); }

  // the same closed forms in the scalar S, for their exact derivatives (dual.h)
  template <class S>
  std::array<S, N> rateOf(const std::array<S, N>& q) const {
    return planarABDynamicsOf(BasicPlanarABState<S>{q[0], q[1], q[2], q[3]}, p);
  }
  template <class S>
  std::array<S, N> impactOf(const std::array<S, N>& q) const {
    return planarABImpactOf(BasicPlanarABState<S>{q[0], q[1], q[2], q[3]}, p);
  }
  template <class S>
  S guardOf(const std::array<S, N>& q) const {
    return planarABGuardOf(BasicPlanarABState<S>{q[0], q[1], q[2], q[3]}, p);
  }
};

}  // namespace detail

// Full state (stance angle, swing angle, their rates), reduced post-impact state [stance angle;
// stance rate; swing rate]: the planar walker's chart without its auxiliary rate.
struct PlanarABWalker : detail::PlanarChart<4> {
  static constexpr WalkerKind kind = WalkerKind::PlanarAB;
  using Params = ::PlanarABParams;
  using Model = detail::PlanarABModel;
  using Parameter = PlanarABVariable;

  static double valueOf(const Params& p, Parameter which) {
    switch (which) {
      case Parameter::Slope:
        return p.slope;
      case Parameter::MassRatio:
        return p.Mp / p.M;
      case Parameter::LegLength:
        return p.L;
      case Parameter::MassPosition:
        return p.a / p.L;
    }
    return NAN;
  }
  static Params withValue(Params p, Parameter which, double value) {
    switch (which) {
      case Parameter::Slope:
        p.slope = value;
        break;
      case Parameter::MassRatio:
        p.Mp = value * p.M;
        break;
      case Parameter::LegLength:
        p.a *= value / p.L;
        p.L = value;
        break;
      case Parameter::MassPosition:
        p.a = value * p.L;
        break;
    }
    return p;
  }
  static bool needsLegMass(Parameter which) { return which == Parameter::MassRatio; }
  static const Params& of(const Walker& walker) { return std::get<Params>(walker.record); }

  // each parameter within the range of its row of the model's table, and the swing leg's inertia
  // about the hip not zero
  static const char* checkParams(const Params& p) {
    for (const ::PlanarABParameter& row : kPlanarABParameters)
      if (!inPlanarABRange(row, p))
        return "the parameters must be within their ranges: M, g, L > 0; Mp, I >= 0; "
               "0 <= a <= L; |slope| <= 30 deg";
    if (p.a == p.L && p.I == 0) return "a leg mass at the hip (a = L) needs I > 0";
    return nullptr;
  }
  static const char* check(const Params& p, const Settings& settings) {
    if (const char* bad = checkParams(p)) return bad;
    return request::settingOutOfRange(settings);
  }
  static Energy energy(const Params& p, const State& q) {
    const PlanarABEnergy e = computePlanarABEnergy({q[0], q[1], q[2], q[3]}, p);
    return {e.kinetic, e.potential};
  }
  static StepResult step(const Params& p, const State& q, const Settings& settings) {
    return detail::describedStep<PlanarABWalker>(p, q, settings);
  }
};

}  // namespace engine
