// SPDX-License-Identifier: BSD-3-Clause
// A planar walker's own period-one gait found with no guess: the default walker's gait (make
// walk's: Mp/M = 2 on 3 degrees, its leg mass at mid-leg), carried exactly to the walker's own
// scale, then followed by pseudo-arclength continuation (followGait of gait_analysis.h) through the
// walker's dimensionless parameters one at a time to the walker's values. Internal to the engine.
//
// What is exact and never continued: the passive gait depends on the masses only through Mp/M
// (every force scales with the mass), on g and L only through the time scale sqrt(L/g) (the
// angles are fixed, the rates scale by sqrt(g/L)), on the planar walker's slope and alpha only
// through slope - alpha, and not at all on its damping c (the damped rate q4 is zero after every
// heel strike and feeds nothing else).
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "gait_analysis.h"
#include "planar_ab_walker.h"
#include "walker_description.h"

namespace engine::detail {

// make walk's guess of the default walker's gait at L = 1 m, g = 9.81 m/s^2 (Mp/M = 2, 3 degrees),
// within 3e-3 of it: Newton from there is how the library has always found that gait.
inline constexpr Reduced kDefaultGuess{-0.27, 1.09, 0.38};
inline constexpr double kDefaultRatio = 2;
inline constexpr double kDefaultSlope = 3 * M_PI / 180;
inline constexpr double kDefaultPosition = 0.5;  // a / L: the leg's mass at mid-leg

// The planar_ab walker with its legs' inertia about their masses as the parameter followed, in
// units of M L^2 (not one of the continuation's parameters: the homotopy's alone).
struct PlanarABInertia : PlanarABWalker {
  enum class Parameter { Inertia };
  static double valueOf(const Params& p, Parameter) { return p.I / (p.M * p.L * p.L); }
  static Params withValue(Params p, Parameter, double value) {
    p.I = value * p.M * p.L * p.L;
    return p;
  }
  static bool needsLegMass(Parameter) { return true; }
};

// One leg of the way: the parameter `which` of description D followed from `from` to `to`, by
// steps of `step`; `name` and `scale` show its values (the slope in degrees).
template <class D>
struct HomotopyLeg {
  typename D::Parameter which;
  double from, to, step;
  const char* name;
  double scale;
};

inline double legStep(double from, double to, double least) {
  return std::fmax(least, std::fabs(to - from) / 40);
}

// Follows one leg from the gait `x` of the walker `at`; on success updates both and returns true.
template <class D>
bool followLeg(const HomotopyLeg<D>& leg, typename D::Params& at, FixedPointResult& gait,
               const Settings& settings, OwnGaitResult& out, bool& moved) {
  if (leg.from == leg.to) return true;
  moved = true;
  const ContinuationResult c =
      followGait<D>(at, gait.x, leg.which, leg.from, leg.to, leg.step, settings, false, Progress{});
  accumulate(out.gait.stats, c.stats);
  const bool reached = c.status == Status::Ok && !c.values.empty() && c.values.back() == leg.to;
  if (reached) {
    gait = c.points.back();
    at = D::withValue(at, leg.which, leg.to);
    return true;
  }
  // the last gait the branch reached, and why it went no further
  const double last = c.values.empty() ? leg.from : c.values.back();
  const char* why = c.status != Status::Ok ? c.detail
                    : c.values.empty()     ? "no gait at the start"
                                           : "the branch turns back at a fold and leaves the range";
  char text[320];
  std::snprintf(text, sizeof text,
                "the gait was lost following %s from %.6g to %.6g, at %s = %.6g (%s)", leg.name,
                leg.from * leg.scale, leg.to * leg.scale, leg.name, last * leg.scale, why);
  out.lost = text;
  out.gait.status =
      c.status == Status::Ok || c.status == Status::BadInput ? Status::NotFound : c.status;
  if (!c.points.empty()) out.gait.x = c.points.back().x;
  return false;
}

// The default walker's gait at the walker's own scale: Newton at the start record from the
// default walker's guess, its rates scaled.
template <class D>
bool startAt(const typename D::Params& start, const Settings& settings, FixedPointResult& gait,
             OwnGaitResult& out) {
  const double pace = std::sqrt(start.g / start.L / 9.81);
  const Reduced x{kDefaultGuess[0], kDefaultGuess[1] * pace, kDefaultGuess[2] * pace};
  gait = gaitNewton<D>(start, x, settings, Progress{});
  accumulate(out.gait.stats, gait.stats);
  if (gait.status == Status::Ok) return true;
  out.lost = std::string("the default walker's gait was not found at the walker's scale (") +
             statusText(gait.status) + ")";
  out.gait.status = gait.status;
  return false;
}

// The gait with its figures, found at the walker itself by Newton from the branch's last point
// (the corrector stops once within NewtonTol; Newton takes it on to the integration's accuracy).
// A walker that is the default one at its own scale has the start's gait itself.
template <class D>
void finishOwn(const typename D::Params& params, const FixedPointResult& last, bool moved,
               const Settings& settings, OwnGaitResult& out) {
  const SolverStats stats = out.gait.stats;  // every solve on the way, the start's too
  out.gait = moved ? gaitNewton<D>(params, last.x, settings, Progress{}) : last;
  if (moved)
    accumulate(out.gait.stats, stats);
  else
    out.gait.stats = stats;
  if (out.gait.status != Status::Ok)
    out.lost = std::string("the gait at the end of the way did not converge (") +
               statusText(out.gait.status) + ")";
}

inline constexpr double kDegree = 180 / M_PI;

// The walker's own value where it is the default one to rounding (3 * (pi / 180) is not
// 3 * pi / 180): no leg of the way there, the start is the walker's itself.
inline bool atDefault(double own, double byDefault) {
  return std::fabs(own - byDefault) <= 1e-12 * (1 + std::fabs(byDefault));
}

// The planar walker: along Mp/M, then along the slope (alpha held).
inline OwnGaitResult ownGait(const PlanarParams& params, const Settings& settings) {
  OwnGaitResult out;
  out.gait.status = Status::BadInput;
  if (const char* bad = PlanarWalker::check(params, settings)) {
    out.gait.detail = bad;
    out.lost = bad;
    return out;
  }
  const double ratio = params.Mp / params.M;
  PlanarParams at = params;
  if (!atDefault(ratio, kDefaultRatio)) at.Mp = kDefaultRatio * params.M;
  if (!atDefault(params.slope, params.alpha + kDefaultSlope))
    at.slope = params.alpha + kDefaultSlope;
  FixedPointResult gait;
  bool moved = false;
  if (!startAt<PlanarWalker>(at, settings, gait, out)) return out;
  const double r0 = at.Mp / at.M;
  const HomotopyLeg<PlanarWalker> legs[] = {
      {Parameter::MassRatio, r0, ratio, legStep(r0, ratio, 0.05), "Mp/M", 1},
      {Parameter::Slope, at.slope, params.slope, legStep(at.slope, params.slope, 0.1 / kDegree),
       "slope (deg)", kDegree}};
  for (const auto& leg : legs)
    if (!followLeg(leg, at, gait, settings, out, moved)) return out;
  finishOwn<PlanarWalker>(params, gait, moved, settings, out);
  return out;
}

// The planar_ab walker: along Mp/M, the legs' inertia, the mass's place a/L, then the slope (the
// inertia before a/L: a mass at the hip needs one).
inline OwnGaitResult ownGait(const PlanarABParams& params, const Settings& settings) {
  OwnGaitResult out;
  out.gait.status = Status::BadInput;
  out.gait.fullSize = PlanarABWalker::kFull;
  if (const char* bad = PlanarABWalker::check(params, settings)) {
    out.gait.detail = bad;
    out.lost = bad;
    return out;
  }
  using AB = PlanarABVariable;
  const double ratio = params.Mp / params.M, inertia = PlanarABInertia::valueOf(params, {}),
               position = params.a / params.L;
  PlanarABParams at = params;
  if (!atDefault(ratio, kDefaultRatio)) at.Mp = kDefaultRatio * params.M;
  if (!atDefault(position, kDefaultPosition)) at.a = kDefaultPosition * params.L;
  if (!atDefault(inertia, 0)) at.I = 0;
  if (!atDefault(params.slope, kDefaultSlope)) at.slope = kDefaultSlope;
  FixedPointResult gait;
  bool moved = false;
  if (!startAt<PlanarABWalker>(at, settings, gait, out)) return out;
  const double r0 = at.Mp / at.M, i0 = PlanarABInertia::valueOf(at, {}), a0 = at.a / at.L;
  if (!followLeg(HomotopyLeg<PlanarABWalker>{AB::MassRatio, r0, ratio, legStep(r0, ratio, 0.05),
                                             "Mp/M", 1},
                 at, gait, settings, out, moved))
    return out;
  if (!followLeg(HomotopyLeg<PlanarABInertia>{PlanarABInertia::Parameter::Inertia, i0, inertia,
                                              legStep(i0, inertia, 0.01), "I/(M L^2)", 1},
                 at, gait, settings, out, moved))
    return out;
  const HomotopyLeg<PlanarABWalker> legs[] = {
      {AB::MassPosition, a0, position, legStep(a0, position, 0.02), "a/L", 1},
      {AB::Slope, at.slope, params.slope, legStep(at.slope, params.slope, 0.1 / kDegree),
       "slope (deg)", kDegree}};
  for (const auto& leg : legs)
    if (!followLeg(leg, at, gait, settings, out, moved)) return out;
  finishOwn<PlanarABWalker>(params, gait, moved, settings, out);
  return out;
}

}  // namespace engine::detail
