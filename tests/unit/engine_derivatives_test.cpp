// SPDX-License-Identifier: BSD-3-Clause
// The derivatives the step map's Jacobian is built from (the swing dynamics', the guard's and the
// impact's, dual numbers through the walkers' closed forms) against differences of the same
// closed forms in long double: fourth-order central differences whose truncation and rounding
// are both below 1e-15 of the derivatives' scale. The spatial walker's trigonometry works in
// double (spatial_model.h), so its differences are good to ~1e-11 only.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "planar_ab_walker.h"
#include "swing.h"

namespace {

using engine::detail::Dual;
using engine::detail::seeded;

// d/dq_j of every output of F (of N states in the scalar long double, M outputs) at q, by the
// fourth-order stencil (8 (F(+h) - F(-h)) - (F(+2h) - F(-2h))) / 12h.
template <std::size_t N, std::size_t M, class F>
std::array<std::array<long double, N>, M> differenced(const F& f, const std::array<double, N>& q,
                                                      long double h) {
  std::array<std::array<long double, N>, M> d{};
  for (std::size_t j = 0; j < N; ++j) {
    const auto at = [&](long double s) {
      std::array<long double, N> x;
      for (std::size_t i = 0; i < N; ++i) x[i] = q[i];
      x[j] += s;
      return f(x);
    };
    const auto p1 = at(h), m1 = at(-h), p2 = at(2 * h), m2 = at(-2 * h);
    for (std::size_t i = 0; i < M; ++i)
      d[i][j] = (8 * (p1[i] - m1[i]) - (p2[i] - m2[i])) / (12 * h);
  }
  return d;
}

// The largest difference of a dual result's tangents from the differenced derivatives, relative
// to the largest of these.
template <std::size_t N, std::size_t M>
double mismatch(const std::array<Dual<N>, M>& exact,
                const std::array<std::array<long double, N>, M>& reference) {
  long double scale = 0, worst = 0;
  for (std::size_t i = 0; i < M; ++i)
    for (std::size_t j = 0; j < N; ++j) {
      scale = std::fmax(scale, std::fabs(reference[i][j]));
      worst = std::fmax(worst, std::fabs(exact[i].d[j] - reference[i][j]));
    }
  return static_cast<double>(worst / scale);
}

// The swing dynamics, the guard and the impact of a planar walker (PlanarModel or PlanarABModel)
// at q, each against its differences.
template <class Model, class Rate, class Guard, class Impact>
void checkPlanar(const Model& model, const std::array<double, Model::N>& q, const Rate& rate,
                 const Guard& guard, const Impact& impact) {
  constexpr std::size_t N = Model::N;
  const auto x = seeded(q);
  const long double h = 1e-4L;
  EXPECT_LT(mismatch(model.rateOf(x), differenced<N, N>(rate, q, h)), 1e-13);
  EXPECT_LT(mismatch(std::array<Dual<N>, 1>{model.guardOf(x)},
                     differenced<N, 1>([&](const auto& y) { return std::array{guard(y)}; }, q, h)),
            1e-13);
  EXPECT_LT(mismatch(model.impactOf(x), differenced<N, N>(impact, q, h)), 1e-13);
}

TEST(ExactDerivatives, PlanarWalkersMatchLongDoubleDifferences) {
  long evaluations = 0;
  engine::PlanarParams planar;
  planar.c = 0.7;
  const engine::detail::PlanarModel walker(planar, &evaluations);
  using Planar = BasicPlanarState<long double>;
  // on the 3-degree gait's swing, and at a state far from it
  for (const std::array<double, 5>& q : {std::array<double, 5>{-0.27, 0.27, 1.09, 0.38, 0.2},
                                         std::array<double, 5>{0.4, -0.9, -2.5, 3.1, -1.3}}) {
    checkPlanar(
        walker, q,
        [&](const std::array<long double, 5>& y) {
          return planarDynamicsOf(Planar{y[0], y[1], y[2], y[3], y[4]}, walker.p);
        },
        [&](const std::array<long double, 5>& y) {
          return planarGuardOf(Planar{y[0], y[1], y[2], y[3], y[4]}, walker.p);
        },
        [&](const std::array<long double, 5>& y) {
          return planarImpactOf(Planar{y[0], y[1], y[2], y[3], y[4]}, walker.p);
        });
  }
  PlanarABParams ab;
  ab.a = 0.3;
  ab.I = 0.05;
  const engine::detail::PlanarABModel other(ab, &evaluations);
  using AB = BasicPlanarABState<long double>;
  for (const std::array<double, 4>& q : {std::array<double, 4>{-0.27, 0.27, 1.09, 0.38},
                                         std::array<double, 4>{0.4, -0.9, -2.5, 3.1}})
    checkPlanar(
        other, q,
        [&](const std::array<long double, 4>& y) {
          return planarABDynamicsOf(AB{y[0], y[1], y[2], y[3]}, other.p);
        },
        [&](const std::array<long double, 4>& y) {
          return planarABGuardOf(AB{y[0], y[1], y[2], y[3]}, other.p);
        },
        [&](const std::array<long double, 4>& y) {
          return planarABImpactOf(AB{y[0], y[1], y[2], y[3]}, other.p);
        });
  EXPECT_EQ(evaluations, 0);  // the derivatives are not counted as evaluations of the swing
}

// The spatial walker on level ground and on a ramp: its trigonometry rounds to double, so the
// differences (h = 1e-4, rounding ~1e-16 / h) are the limit, not the dual numbers.
TEST(ExactDerivatives, SpatialWalkerMatchesDifferencesToTheirAccuracy) {
  long evaluations = 0;
  const std::array<double, 6> q{0.03, -0.26, 0.52, -0.1, 1.1, -0.7};
  for (const double slope : {0.0, 0.05}) {
    const engine::SpatialParams params{5, 10, 9.81, 1, slope, 0.1};
    const engine::detail::SpatialModel walker(params, &evaluations);
    const auto x = seeded(q);
    const auto state = [](const std::array<long double, 6>& y) {
      return SpatialState{y[0], y[1], y[2], y[3], y[4], y[5]};
    };
    const long double h = 1e-4L;
    const auto rate = [&](const std::array<long double, 6>& y) {
      return walker.onRamp ? computeSpatialRampDynamics(state(y), walker.ramp)
                           : computeSpatialDynamics(state(y), walker.p);
    };
    const auto impact = [&](const std::array<long double, 6>& y) {
      return computeSpatialImpact(state(y), walker.p);
    };
    const auto guard = [&](const std::array<long double, 6>& y) {
      return std::array{computeSpatialGuard(state(y), walker.p)};
    };
    EXPECT_LT(mismatch(walker.rateOf(x), differenced<6, 6>(rate, q, h)), 1e-10) << slope;
    EXPECT_LT(mismatch(std::array<Dual<6>, 1>{walker.guardOf(x)}, differenced<6, 1>(guard, q, h)),
              1e-10);
    EXPECT_LT(mismatch(walker.impactOf(x), differenced<6, 6>(impact, q, h)), 1e-10);
  }
}

}  // namespace
