// SPDX-License-Identifier: BSD-3-Clause
// The swing phase: one integration from a post-impact state until heel strike, a fall or MaxTime.
//
// The integrator is configured here and nowhere else: Boost.Odeint's Runge-Kutta-Fehlberg 7(8)
// pair under odeint's standard error controller (|err_i| <= AbsTol + RelTol (|q_i| + h |dq_i|)),
// over fixed-size states, so a step allocates nothing. It was chosen by measurement against
// SUNDIALS' CVODE and ARKODE (docs/engine_integrator.md).
//
// Events, checked after every accepted step:
//   heel strike  the guard falls through zero with the swing foot at least MinAhead leg lengths
//                ahead of the stance foot. The start of the step (guard exactly zero, foot behind)
//                and the mid-swing scuff (legs crossing, foot level with the stance foot) do not
//                qualify. Located first on the step's cubic Hermite interpolant, then polished by
//                Newton's method on a single Runge-Kutta step from the step's start, to
//                |guard| <= GuardTol leg lengths and the contact time to rounding.
//   fall         the fall margin (hip height; for the spatial walker also the roll limit) reaches
//                zero; located on the interpolant.
// Inside every accepted step the guard is also read at kGuardChecks points of the interpolant, so
// that a pair of crossings between two step ends (the foot dipping through the ground and out, or
// rising off it and back) is not stepped over: where the points show more than one change of
// sign, each crossing is taken in time order and the first that qualifies is the heel strike.
// Steps whose points show at most one change are handled from their ends alone, as without the
// points, so those results keep every bit.
//   grazing      the swing foot was below the ground while at least MinAhead ahead of the stance
//                foot (a rigid ramp would have stopped it there: the model lets it through), or
//                the heel strike was found between two step ends with the foot back above the
//                ground later in that step (a contact that touches and would leave). Reported,
//                not acted on.
// Internal to the engine.
#pragma once

#include <algorithm>
#include <array>
// odeint's steppers copy stage buffers that are filled only when a step is taken; GCC's
// uninitialized-use analysis flags those copies once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/math/tools/toms748_solve.hpp>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_fehlberg78.hpp>
#pragma GCC diagnostic pop
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "dual.h"
#include "walker_models.h"

namespace engine::detail {

template <std::size_t N>
using Stepper = boost::numeric::odeint::runge_kutta_fehlberg78<Vec<N>>;
template <std::size_t N>
using ControlledStepper = boost::numeric::odeint::controlled_runge_kutta<Stepper<N>>;

// The step s of a central directional difference (F(q + s v) - F(q - s v)) / 2s of a smooth
// function of the state, s |v| about the cube root of the rounding unit relative to |q|, the step
// that balances truncation and rounding (relative error ~1e-10): the guard's rate in the Newton
// iteration that polishes a contact (polishContact), where only the root it finds matters.
template <std::size_t N>
double directionalStep(const Vec<N>& q, const Vec<N>& v) {
  double qmax = 0, vmax = 0;
  for (std::size_t i = 0; i < N; ++i) {
    qmax = std::fmax(qmax, std::fabs(q[i]));
    vmax = std::fmax(vmax, std::fabs(v[i]));
  }
  return vmax > 0 ? 6e-6 * (1 + qmax) / vmax : 0;
}

template <std::size_t N>
Vec<N> offset(const Vec<N>& q, const Vec<N>& v, double s) {
  Vec<N> r;
  for (std::size_t i = 0; i < N; ++i) r[i] = q[i] + s * v[i];
  return r;
}

// The swing dynamics alone.
template <class Model>
struct SwingFlow {
  static constexpr std::size_t N = Model::N;
  const Model& model;
  void operator()(const Vec<N>& y, Vec<N>& dy, double /*t*/) const { model.rate(y, dy); }
  static Vec<Model::N> base(const Vec<N>& y) { return y; }
};

// The state q as dual numbers with the identity as tangents: a function of it carries its full
// derivative.
template <std::size_t N>
std::array<Dual<N>, N> seeded(const Vec<N>& q) {
  std::array<Dual<N>, N> x;
  for (std::size_t i = 0; i < N; ++i) {
    x[i].v = q[i];
    x[i].d[i] = 1;
  }
  return x;
}

template <std::size_t N>
double dot(const Vec<N>& a, const Vec<N>& b) {
  double s = 0;
  for (std::size_t j = 0; j < N; ++j) s += a[j] * b[j];
  return s;
}

// The linearisation at a contact q where a swing met the guard, exact to rounding: the swing's
// rate f there, the guard's gradient and its rate grad g . f (how fast the swing foot falls onto
// the ground), and the impact's Jacobian (row i: the derivatives of the i-th state after the
// impact). Computing f is one evaluation of the swing dynamics, counted as such.
template <class Model>
struct ContactDerivatives {
  static constexpr std::size_t N = Model::N;
  Vec<N> rate{};
  Vec<N> guardGradient{};
  double guardRate = 0;
  std::array<Vec<N>, N> impactJacobian{};

  ContactDerivatives(const Model& model, const Vec<N>& q) {
    model.rate(q, rate);
    const auto x = seeded(q);
    guardGradient = model.guardOf(x).d;
    const auto after = model.impactOf(x);
    for (std::size_t i = 0; i < N; ++i) impactJacobian[i] = after[i].d;
    guardRate = guardAlong(rate);
  }
  // Whether the swing crosses the guard: where grad g . f is zero or not finite the contact time
  // does not move smoothly with the start, and the derivatives below mean nothing.
  bool transversal() const { return std::isfinite(guardRate) && guardRate != 0; }
  double guardAlong(const Vec<N>& v) const { return dot(guardGradient, v); }
  // The contact state's derivative when the swing's state there moves along phi (a sensitivity
  // column) and the contact time with it, so that the contact stays on the guard:
  //   phi - f (grad g . phi) / (grad g . f).
  Vec<N> alongContact(const Vec<N>& phi) const {
    const double guardShift = guardAlong(phi);
    Vec<N> r;
    for (std::size_t i = 0; i < N; ++i) r[i] = phi[i] - rate[i] * guardShift / guardRate;
    return r;
  }
  Vec<N> impactAlong(const Vec<N>& v) const {
    Vec<N> r{};
    for (std::size_t i = 0; i < N; ++i)
      for (std::size_t j = 0; j < N; ++j) r[i] += impactJacobian[i][j] * v[j];
    return r;
  }
};

// The swing dynamics with K forward sensitivities: y = [q; Phi_1; ...; Phi_K], each column obeying
// the variational equation dPhi/dt = (df/dq) Phi. The product (df/dq) Phi is the model's rate in
// dual numbers with the columns as tangents (exact to rounding; one evaluation gives every
// product), so no equation of the model is written twice: a model with sensitivities gives its
// closed forms in any scalar (rateOf, guardOf and impactOf templates on it). The state's own rate
// is the model's plain one, as in SwingFlow.
template <class Model, std::size_t K>
struct SensitivityFlow {
  static constexpr std::size_t n = Model::N;
  static constexpr std::size_t columns = K;
  static constexpr std::size_t N = n * (1 + K);
  const Model& model;

  static Vec<n> base(const Vec<N>& y) {
    Vec<n> q;
    std::copy_n(y.begin(), n, q.begin());
    return q;
  }
  static Vec<n> column(const Vec<N>& y, std::size_t k) {
    Vec<n> v;
    std::copy_n(y.begin() + n * (1 + k), n, v.begin());
    return v;
  }

  void operator()(const Vec<N>& y, Vec<N>& dy, double /*t*/) const {
    const Vec<n> q = base(y);
    Vec<n> f;
    model.rate(q, f);
    std::copy_n(f.begin(), n, dy.begin());
    std::array<Dual<K>, n> x;
    for (std::size_t i = 0; i < n; ++i) {
      x[i].v = y[i];
      for (std::size_t k = 0; k < K; ++k) x[i].d[k] = y[n * (1 + k) + i];
    }
    const auto tangent = model.rateOf(x);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = 0; k < K; ++k) dy[n * (1 + k) + i] = tangent[i].d[k];
  }
};

template <std::size_t N>
struct SwingEnd {
  Status status = Status::SolverFailed;
  double t = 0;          // contact, fall or stop time
  Vec<N> y{};            // state there
  bool grazing = false;  // see the grazing event above
};

// Points inside each accepted step at which the guard is read (fractions 1/4, 1/2, 3/4).
constexpr int kGuardChecks = 3;

// Cubic Hermite interpolant of one step [0, h] at theta in [0, 1].
template <std::size_t N>
Vec<N> hermite(const Vec<N>& y0, const Vec<N>& f0, const Vec<N>& y1, const Vec<N>& f1, double h,
               double theta) {
  const double u = 1 - theta;
  const double a0 = (1 + 2 * theta) * u * u, b0 = theta * u * u * h;
  const double a1 = theta * theta * (3 - 2 * theta), b1 = -theta * theta * u * h;
  Vec<N> y;
  for (std::size_t i = 0; i < N; ++i) y[i] = a0 * y0[i] + b0 * f0[i] + a1 * y1[i] + b1 * f1[i];
  return y;
}

// One accepted integrator step from time t: states and rates at both ends.
template <std::size_t N>
struct AcceptedStep {
  double t, span;
  Vec<N> y0, f0, y1, f1;
};

// --- events --------------------------------------------------------------------------------------

// Heel strike: the swing foot reaches the ground ahead of the stance foot. The value is the guard,
// crossed downward; a crossing counts only with the foot more than MinAhead leg lengths ahead,
// which leaves out the start of the step (foot behind) and the mid-swing scuff (legs crossing).
template <class Model>
struct HeelStrikeEvent {
  static constexpr int direction = -1;
  const Model& model;
  double minAhead;  // m
  double value(const Vec<Model::N>& q) const { return model.guard(q); }
  bool qualifies(const Vec<Model::N>& q) const { return model.ahead(q) > minAhead; }
  static Status reason() { return Status::Ok; }
};

// Fall: the hip reaches the ground or, for the spatial walker, the roll passes RollLimit. The
// value is the fall margin, crossed downward; every crossing counts.
template <class Model>
struct FallEvent {
  static constexpr int direction = -1;
  const Model& model;
  double rollLimit;
  double value(const Vec<Model::N>& q) const { return model.fallMargin(q, rollLimit); }
  Status reason(const Vec<Model::N>& q) const { return model.fallStatus(q, rollLimit); }
};

// Whether an event's value crossed zero in the event's direction over one step.
template <class Event>
bool crossed(double before, double after) {
  return Event::direction < 0 ? before > 0 && after <= 0 : before < 0 && after >= 0;
}

// Where an event's value, positive at the fraction `from` of the step and not positive at `to`
// (the whole step by default), reaches zero on the step's interpolant: the fraction theta.
template <class Event, class Flow>
double zeroOnInterpolant(const Event& event, const AcceptedStep<Flow::N>& step, double atStart,
                         double atEnd, double from = 0.0, double to = 1.0) {
  if (atEnd == 0) return to;
  const auto q0 = Flow::base(step.y0), q1 = Flow::base(step.y1);
  const auto f0 = Flow::base(step.f0), f1 = Flow::base(step.f1);
  const auto value = [&](double theta) {
    return event.value(hermite(q0, f0, q1, f1, step.span, theta));
  };
  std::uintmax_t iterations = 60;
  const auto bracket = boost::math::tools::toms748_solve(
      value, from, to, atStart, atEnd, boost::math::tools::eps_tolerance<double>(50), iterations);
  return (bracket.first + bracket.second) / 2;
}

// The contact polished by Newton's method on the guard of a single Runge-Kutta step of length tau
// from the step's start, the bracket [lo, hi] (the whole step by default) kept as a safeguard;
// dg/dtau = grad g . f at the contact, a directional difference of the guard. Converged once
// |guard| <= guardTol and the guard is at its rounding floor or the time no longer moves.
template <std::size_t N>
struct Contact {
  double tau = 0;  // time since the step's start
  Vec<N> y{};
};
template <class Model, class Flow>
Contact<Flow::N> polishContact(const Model& model, const Flow& flow,
                               const AcceptedStep<Flow::N>& step, double theta, double guardTol,
                               Stepper<Flow::N>& single, SolverStats& stats, double lo = 0,
                               double hi = -1) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const double leg = model.leg();
  Contact<Flow::N> c;
  if (hi < 0) hi = step.span;
  double tau = theta * step.span;
  for (int it = 0; it < 16; ++it) {
    single.do_step(flow, step.y0, step.f0, step.t, c.y, tau);
    c.tau = tau;
    const auto q = Flow::base(c.y);
    const double g = model.guard(q);
    ++stats.eventIterations;
    (g > 0 ? lo : hi) = tau;
    if (g == 0) break;
    Vec<Model::N> f;
    model.rate(q, f);
    const double s = directionalStep(q, f);
    const double slope =
        s > 0 ? (model.guard(offset(q, f, s)) - model.guard(offset(q, f, -s))) / (2 * s) : 0;
    const double dtau = slope != 0 ? -g / slope : 0;
    const bool settled =
        std::fabs(g) <= 2 * eps * leg || std::fabs(dtau) <= 4 * eps * (step.t + tau);
    if (std::fabs(g) <= guardTol && settled) break;
    double next = tau + dtau;
    if (!(next > lo && next < hi)) next = (lo + hi) / 2;
    if (next == tau) break;
    tau = next;
  }
  return c;
}

// --- the swing ---------------------------------------------------------------------------------

// Integrates one swing of `flow` from y0 (its base state is the walker's) until an event or
// MaxTime. Accumulates the cost into stats (rhs evaluations are counted by the model itself).
template <class Model, class Flow>
SwingEnd<Flow::N> integrateSwing(const Model& model, const Flow& flow, const Vec<Flow::N>& y0,
                                 const Settings& settings, SolverStats& stats) {
  constexpr std::size_t N = Flow::N;
  using boost::numeric::odeint::fail;
  ControlledStepper<N> controlled(
      typename ControlledStepper<N>::error_checker_type(settings.AbsTol, settings.RelTol));
  Stepper<N> single;  // the short integrations that polish the contact
  stats.relTol = settings.RelTol;
  stats.absTol = settings.AbsTol;

  const double leg = model.leg();
  const double guardTol = settings.GuardTol * leg;
  const HeelStrikeEvent<Model> heelStrike{model, settings.MinAhead * leg};
  const FallEvent<Model> fall{model, settings.RollLimit};
  bool grazing = false;
  const auto stop = [&grazing](Status status, double t, const Vec<N>& y) {
    SwingEnd<N> end;
    end.status = status;
    end.t = t;
    end.y = y;
    end.grazing = grazing;
    return end;
  };

  double t = 0;
  Vec<N> y = y0, f;
  flow(y, f, t);
  double guard = heelStrike.value(Flow::base(y));
  // a start with the foot already below the ground ahead
  if (guard < 0 && model.ahead(Flow::base(y)) >= heelStrike.minAhead) grazing = true;
  double h = std::fmin(1e-2, settings.MaxTime);

  for (long attempts = 0;; ++attempts) {
    if (t >= settings.MaxTime) return stop(Status::NoContact, t, y);
    if (attempts >= settings.MaxSolverSteps) return stop(Status::BudgetExhausted, t, y);
    double dt = std::fmin(h, settings.MaxTime - t);
    double tNew = t;
    AcceptedStep<N> step{t, 0, y, f, {}, {}};
    if (controlled.try_step(flow, y, f, tNew, step.y1, dt) == fail) {
      h = dt;
      if (!(h > 16 * std::numeric_limits<double>::epsilon() * std::fmax(1.0, t))) break;
      continue;
    }
    h = dt;
    ++stats.steps;
    if (!allFinite(step.y1) || !std::isfinite(h)) break;
    if (tNew >= settings.MaxTime) tNew = settings.MaxTime;  // the clamped last step ends exactly
    step.span = tNew - t;
    flow(step.y1, step.f1, tNew);
    const auto q1 = Flow::base(step.y1);
    const double guardNew = heelStrike.value(q1);

    // the guard at the check points inside the step, between its ends
    constexpr int kPoints = kGuardChecks + 2;
    const auto q0 = Flow::base(step.y0);
    const auto f0 = Flow::base(step.f0), f1 = Flow::base(step.f1);
    std::array<double, kPoints> at{}, value{};
    std::array<Vec<Model::N>, kPoints> point{};
    at[0] = 0;
    value[0] = guard;
    point[0] = q0;
    at[kPoints - 1] = 1;
    value[kPoints - 1] = guardNew;
    point[kPoints - 1] = q1;
    int changes = 0;
    for (int j = 1; j < kPoints; ++j) {
      if (j < kPoints - 1) {
        at[j] = static_cast<double>(j) / (kPoints - 1);
        point[j] = hermite(q0, f0, q1, f1, step.span, at[j]);
        value[j] = heelStrike.value(point[j]);
      }
      if ((value[j - 1] > 0) != (value[j] > 0)) ++changes;
    }

    // heel strike within the step? With at most one change of sign the step's ends tell where
    // the crossing is; with more, each crossing between check points in time order.
    bool contact = false;
    Contact<N> hit;
    int contactPoint = kPoints;  // the check point just after the contact
    const auto tryCrossing = [&](int j) {
      const int i = changes <= 1 ? 0 : j - 1;  // the check point before the crossing
      const double from = at[i], to = at[j];
      const double theta = zeroOnInterpolant<HeelStrikeEvent<Model>, Flow>(
          heelStrike, step, value[i], value[j], from, to);
      // the interpolant places the zero to ~1e-7: a scuff well short of MinAhead needs no polish
      const auto there = hermite(q0, f0, q1, f1, step.span, theta);
      const bool scuff = model.ahead(there) < heelStrike.minAhead - 1e-5 * leg;
      if (scuff) return true;
      hit = polishContact(model, flow, step, theta, guardTol, single, stats, from * step.span,
                          to * step.span);
      contact = heelStrike.qualifies(Flow::base(hit.y));
      // a contact that Newton could not bring within GuardTol is a failure, not a heel strike
      if (contact && !(std::fabs(heelStrike.value(Flow::base(hit.y))) <= guardTol)) return false;
      if (contact) contactPoint = j;
      return true;
    };
    bool polished = true;
    if (changes <= 1) {
      if (crossed<HeelStrikeEvent<Model>>(guard, guardNew)) polished = tryCrossing(kPoints - 1);
      // the check points from the first below the ground on lie after the contact
      if (contact)
        for (contactPoint = 1; value[contactPoint] > 0; ++contactPoint) {
        }
    } else {
      for (int j = 1; j < kPoints && !contact && polished; ++j)
        if (crossed<HeelStrikeEvent<Model>>(value[j - 1], value[j])) polished = tryCrossing(j);
    }
    if (!polished) break;

    // a fall within the step, unless heel strike came first; a walker that starts the step
    // already fallen falls at once
    const double marginNew = fall.value(q1);
    double fallAt = 2;  // the fraction of the step where the walker fell; none above 1
    if (marginNew <= 0) {
      const double marginOld = fall.value(Flow::base(step.y0));
      const double theta = marginOld > 0 ? zeroOnInterpolant<FallEvent<Model>, Flow>(
                                               fall, step, marginOld, marginNew)
                                         : 0;
      if (!contact || theta * step.span < hit.tau) fallAt = theta;
    }

    // grazing: the foot below the ground well ahead of the stance foot at a check point before
    // the contact or the fall; or the foot back above the ground after a contact found between
    // the step's ends
    for (int j = 1; j < contactPoint && at[j] < fallAt; ++j)
      if (value[j] < 0 && model.ahead(point[j]) >= heelStrike.minAhead) grazing = true;
    if (contact && changes > 1)
      for (int j = contactPoint; j < kPoints; ++j)
        if (value[j] > 0) grazing = true;

    if (fallAt <= 1) {
      const Vec<N> there = hermite(step.y0, step.f0, step.y1, step.f1, step.span, fallAt);
      return stop(fall.reason(Flow::base(there)), t + fallAt * step.span, there);
    }
    if (contact) return stop(heelStrike.reason(), t + hit.tau, hit.y);
    t = tNew;
    y = step.y1;
    f = step.f1;
    guard = guardNew;
  }
  // the step size collapsed or the state left the finite numbers
  return stop(Status::SolverFailed, t, y);
}

}  // namespace engine::detail
