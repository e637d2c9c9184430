// SPDX-License-Identifier: BSD-3-Clause
// The two walkers as the swing integrator sees them: fixed-size states, the model functions of
// models/planar/ and models/spatial/ (the plug-ins' own), and the geometry of heel strike and
// falls. Internal to the engine.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "engine.h"
#include "planar_model.h"
#include "spatial_model.h"
#include "spatial_ramp_model.h"

namespace engine::detail {

template <std::size_t N>
using Vec = std::array<double, N>;

// The geometry of a planar compass-gait walker of leg length L whose state begins with the stance
// and the swing angle (from the slope's normal, positive down the slope): the hip at
// L (sin q0, cos q0) from the stance foot, the swing foot at hip - L (sin q1, cos q1).
template <std::size_t Size>
struct PlanarLegs {
  static constexpr std::size_t N = Size;
  double L;

  double leg() const { return L; }
  double ahead(const Vec<N>& q) const { return aheadOf(q); }
  // the same in any scalar S, for its exact derivatives (dual.h)
  template <class S>
  S aheadOf(const std::array<S, N>& q) const {
    using std::sin;
    return L * (sin(q[0]) - sin(q[1]));
  }
  // positive while the hip is above the ramp
  double fallMargin(const Vec<N>& q, double /*rollLimit*/) const { return std::cos(q[0]); }
  Status fallStatus(const Vec<N>& /*q*/, double /*rollLimit*/) const { return Status::Fell; }
  double halfAngle(const Vec<N>& q) const { return (q[0] - q[1]) / 2; }
};

// The planar walker. Counts its evaluations of the swing dynamics in *evaluations.
struct PlanarModel : PlanarLegs<5> {
  ::PlanarParams p;
  long* evaluations;

  PlanarModel(const engine::PlanarParams& params, long* counter)
      : PlanarLegs<5>{params.L}, p(params), evaluations(counter) {}

  static ::PlanarState state(const Vec<N>& q) { return {q[0], q[1], q[2], q[3], q[4]}; }

  void rate(const Vec<N>& q, Vec<N>& dq) const {
    ++*evaluations;
    const PlanarResult r = computePlanarDynamics(state(q), p);
    for (std::size_t i = 0; i < N; ++i) dq[i] = r[i];
  }
  Vec<N> impact(const Vec<N>& q) const {
    const PlanarResult r = computePlanarImpact(state(q), p);
    return {r[0], r[1], r[2], r[3], r[4]};
  }
  double guard(const Vec<N>& q) const { return computePlanarGuard(state(q), p); }

  // the same closed forms in the scalar S, for their exact derivatives (dual.h)
  template <class S>
  std::array<S, N> rateOf(const std::array<S, N>& q) const {
    return planarDynamicsOf(BasicPlanarState<S>{q[0], q[1], q[2], q[3], q[4]}, p);
  }
  template <class S>
  std::array<S, N> impactOf(const std::array<S, N>& q) const {
    return planarImpactOf(BasicPlanarState<S>{q[0], q[1], q[2], q[3], q[4]}, p);
  }
  template <class S>
  S guardOf(const std::array<S, N>& q) const {
    return planarGuardOf(BasicPlanarState<S>{q[0], q[1], q[2], q[3], q[4]}, p);
  }
};

// The spatial walker with the hip width w of the walker as it stands now, on the ramp of its
// slope. On level ground (slope 0) the swing is the plug-in's own computeSpatialDynamics; on a
// ramp its equations in the ramp's frame. Guard, impact and falls are the same on both.
struct SpatialModel {
  static constexpr std::size_t N = 6;
  ::SpatialParams p;
  ::SpatialRampParams ramp;
  bool onRamp;
  long* evaluations;

  SpatialModel(const engine::SpatialParams& params, long* counter)
      : p{params.M, params.Mp, params.g, params.l, params.w},
        ramp{params.M, params.Mp, params.g, params.l, params.w, params.slope},
        onRamp(params.slope != 0),
        evaluations(counter) {}

  static ::SpatialState state(const Vec<N>& q) { return {q[0], q[1], q[2], q[3], q[4], q[5]}; }

  void rate(const Vec<N>& q, Vec<N>& dq) const {
    ++*evaluations;
    const SpatialResult r =
        onRamp ? computeSpatialRampDynamics(state(q), ramp) : computeSpatialDynamics(state(q), p);
    for (std::size_t i = 0; i < N; ++i) dq[i] = r[i];
  }
  Vec<N> impact(const Vec<N>& q) const {
    const SpatialResult r = computeSpatialImpact(state(q), p);
    return {r[0], r[1], r[2], r[3], r[4], r[5]};
  }
  double guard(const Vec<N>& q) const { return computeSpatialGuard(state(q), p); }

  // the same closed forms in the scalar S, for their exact derivatives (dual.h)
  template <class S>
  static BasicSpatialState<S> stateOf(const std::array<S, N>& q) {
    return {q[0], q[1], q[2], q[3], q[4], q[5]};
  }
  template <class S>
  std::array<S, N> rateOf(const std::array<S, N>& q) const {
    return onRamp ? spatialRampDynamicsOf(stateOf(q), ramp) : spatialDynamicsOf(stateOf(q), p);
  }
  template <class S>
  std::array<S, N> impactOf(const std::array<S, N>& q) const {
    return spatialImpactOf(stateOf(q), p);
  }
  template <class S>
  S guardOf(const std::array<S, N>& q) const {
    return spatialGuardOf(stateOf(q), p);
  }
  double leg() const { return static_cast<double>(p.l); }
  // swing foot at l sin q1 - l sin(q1 + q2) along the walker's x axis
  double ahead(const Vec<N>& q) const { return leg() * (std::sin(q[1]) - std::sin(q[1] + q[2])); }
  // positive while the roll is within its limit and the hip above the ground
  double fallMargin(const Vec<N>& q, double rollLimit) const {
    return std::fmin(rollLimit - std::fabs(q[0]), std::cos(q[1]));
  }
  // which of the two margins ran out (at a located zero both are compared, not tested for sign)
  Status fallStatus(const Vec<N>& q, double rollLimit) const {
    return rollLimit - std::fabs(q[0]) <= std::cos(q[1]) ? Status::RolledOver : Status::Fell;
  }
  double halfAngle(const Vec<N>& q) const { return -q[2] / 2; }
};

template <std::size_t N>
Vec<N> head(const State& q) {
  Vec<N> v{};
  for (std::size_t i = 0; i < N; ++i) v[i] = q[i];
  return v;
}

template <std::size_t N>
State widen(const Vec<N>& v) {
  State q{};
  for (std::size_t i = 0; i < N; ++i) q[i] = v[i];
  return q;
}

template <std::size_t N>
bool allFinite(const Vec<N>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace engine::detail
