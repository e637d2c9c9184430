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
// Internal to the engine.
#pragma once

#include <algorithm>
// odeint's steppers copy stage buffers that are filled only when a step is taken; GCC's
// uninitialized-use analysis flags those copies once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/math/tools/toms748_solve.hpp>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_fehlberg78.hpp>
#pragma GCC diagnostic pop
#include <cmath>
#include <cstdint>
#include <limits>

#include "walker_models.h"

namespace engine::detail {

template <std::size_t N>
using Stepper = boost::numeric::odeint::runge_kutta_fehlberg78<Vec<N>>;
template <std::size_t N>
using ControlledStepper = boost::numeric::odeint::controlled_runge_kutta<Stepper<N>>;

// Central directional difference of a smooth function of the state: (F(q + s v) - F(q - s v)) / 2s
// with s |v| about the cube root of the rounding unit relative to |q|, the step that balances
// truncation and rounding (relative error ~1e-10).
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

// The swing dynamics with K forward sensitivities: y = [q; Phi_1; ...; Phi_K], each column obeying
// the variational equation dPhi/dt = (df/dq) Phi. The product (df/dq) Phi is a central directional
// difference of the model, so no equation of the model is written twice.
template <class Model, std::size_t K>
struct SensitivityFlow {
  static constexpr std::size_t n = Model::N;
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
    for (std::size_t k = 0; k < K; ++k) {
      const Vec<n> v = column(y, k);
      const double s = directionalStep(q, v);
      Vec<n> forward{}, backward{};
      if (s > 0) {
        model.rate(offset(q, v, s), forward);
        model.rate(offset(q, v, -s), backward);
      }
      for (std::size_t i = 0; i < n; ++i)
        dy[n * (1 + k) + i] = s > 0 ? (forward[i] - backward[i]) / (2 * s) : 0;
    }
  }
};

template <std::size_t N>
struct SwingEnd {
  Status status = Status::SolverFailed;
  double t = 0;  // contact, fall or stop time
  Vec<N> y{};    // state there
};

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

// The zero of `value` along the interpolant, given value(0) > 0 >= value(1): the theta of it.
template <class Value>
double interpolantZero(const Value& value, double atStart, double atEnd) {
  if (atEnd == 0) return 1;
  std::uintmax_t iterations = 60;
  const auto bracket = boost::math::tools::toms748_solve(
      value, 0.0, 1.0, atStart, atEnd, boost::math::tools::eps_tolerance<double>(50), iterations);
  return (bracket.first + bracket.second) / 2;
}

// Integrates one swing of `flow` from y0 (its base state is the walker's). Accumulates the cost
// into stats (rhs evaluations are counted by the model itself).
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
  SwingEnd<N> end;
  double t = 0;
  Vec<N> y = y0, f;
  flow(y, f, t);
  double guard = model.guard(Flow::base(y));
  double h = std::fmin(1e-2, settings.MaxTime);

  for (long attempts = 0;; ++attempts) {
    if (t >= settings.MaxTime) {
      end.status = Status::NoContact;
      end.t = t;
      end.y = y;
      return end;
    }
    if (attempts >= settings.MaxSolverSteps) {
      end.status = Status::BudgetExhausted;
      end.t = t;
      end.y = y;
      return end;
    }
    double dt = std::fmin(h, settings.MaxTime - t);
    double tNew = t;
    Vec<N> yNew;
    if (controlled.try_step(flow, y, f, tNew, yNew, dt) == fail) {
      h = dt;
      if (!(h > 16 * std::numeric_limits<double>::epsilon() * std::fmax(1.0, t))) break;
      continue;
    }
    h = dt;
    ++stats.steps;
    if (!allFinite(yNew) || !std::isfinite(h)) break;
    if (tNew >= settings.MaxTime) tNew = settings.MaxTime;  // the clamped last step ends exactly
    const double span = tNew - t;
    Vec<N> fNew;
    flow(yNew, fNew, tNew);
    const auto q0 = Flow::base(y), q1 = Flow::base(yNew);
    const auto dq0 = Flow::base(f), dq1 = Flow::base(fNew);
    const double guardNew = model.guard(q1);

    // heel strike: a downward zero of the guard, the swing foot well ahead
    bool contact = false;
    double tauContact = span;
    Vec<N> yContact{};
    if (guard > 0 && guardNew <= 0) {
      const double theta = interpolantZero(
          [&](double th) { return model.guard(hermite(q0, dq0, q1, dq1, span, th)); }, guard,
          guardNew);
      // the interpolant places the zero to ~1e-7: a scuff well short of MinAhead needs no polish
      const double minAhead = settings.MinAhead * leg;
      const double aheadThere = model.ahead(hermite(q0, dq0, q1, dq1, span, theta));
      const bool scuff = aheadThere < minAhead - 1e-5 * leg;
      // Newton on the guard of a single step from y, the bracket [lo, hi] kept as a safeguard
      double lo = 0, hi = span, tau = theta * span;
      for (int it = 0; it < 16 && !scuff; ++it) {
        single.do_step(flow, y, f, t, yContact, tau);
        const auto qc = Flow::base(yContact);
        const double g = model.guard(qc);
        ++stats.eventIterations;
        (g > 0 ? lo : hi) = tau;
        if (g == 0) break;
        // dg/dtau = grad g . f at the contact, as a directional difference of the guard
        Vec<Model::N> fc;
        model.rate(qc, fc);
        const double s = directionalStep(qc, fc);
        const double slope =
            s > 0 ? (model.guard(offset(qc, fc, s)) - model.guard(offset(qc, fc, -s))) / (2 * s)
                  : 0;
        const double dtau = slope != 0 ? -g / slope : 0;
        // converged once the guard is within tolerance and either at its rounding floor or
        // the time no longer moves
        constexpr double eps = std::numeric_limits<double>::epsilon();
        const bool settled =
            std::fabs(g) <= 2 * eps * leg || std::fabs(dtau) <= 4 * eps * (t + tau);
        if (std::fabs(g) <= guardTol && settled) break;
        double next = tau + dtau;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        if (next == tau) break;
        tau = next;
      }
      tauContact = tau;
      contact = !scuff && model.ahead(Flow::base(yContact)) > minAhead;
    }

    // a fall: the margin reaching zero within the step
    const double marginNew = model.fallMargin(q1, settings.RollLimit);
    if (marginNew <= 0) {
      const double marginOld = model.fallMargin(q0, settings.RollLimit);
      double theta = 0;
      if (marginOld > 0)
        theta = interpolantZero(
            [&](double th) {
              return model.fallMargin(hermite(q0, dq0, q1, dq1, span, th), settings.RollLimit);
            },
            marginOld, marginNew);
      if (!contact || theta * span < tauContact) {
        end.t = t + theta * span;
        end.y = hermite(y, f, yNew, fNew, span, theta);
        end.status = model.fallStatus(Flow::base(end.y), settings.RollLimit);
        return end;
      }
    }
    if (contact) {
      end.status = Status::Ok;
      end.t = t + tauContact;
      end.y = yContact;
      return end;
    }
    t = tNew;
    y = yNew;
    f = fNew;
    guard = guardNew;
  }
  // the step size collapsed or the state left the finite numbers
  end.status = Status::SolverFailed;
  end.t = t;
  end.y = y;
  return end;
}

}  // namespace engine::detail
