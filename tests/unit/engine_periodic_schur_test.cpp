// SPDX-License-Identifier: BSD-3-Clause
// The multipliers of a cycle from its factors without their product (the periodic Schur
// decomposition): on cycles built with known multipliers, on the walker's period-one gait taken
// as a cycle of one, two and three steps, and on the period-32 gait past the cascade of walker
// M 3, Mp 15, L 0.8, whose small multipliers the product loses.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "cascade.h"
#include "cascade_analysis.h"
#include "engine.h"
#include "periodic_schur.h"

namespace {

using engine::BifurcationKind;
using engine::PeriodicGaitResult;
using engine::PlanarParams;
using engine::Reduced;
using engine::Settings;
using engine::Status;
using engine::detail::periodicMultipliers;
using engine::detail::periodicSchur;
using Complex = std::complex<double>;
using Factor = Eigen::Matrix3d;

constexpr double kDegree = M_PI / 180;

// A cycle whose multipliers are known: A_i = V_{i+1} U_i V_i^T with random orthogonal V_i
// (V_k = V_0) and U_i upper triangular, so that the product is V_0 (U_{k-1} ... U_0) V_0^T, with
// the products of the U_i's diagonal entries as its eigenvalues. With `pair` the leading 2x2 of
// each U_i is r_i times a rotation by phi_i instead: a complex pair (prod r_i) e^{+-i sum phi_i}.
// With `twice` U_i(1, 1) = U_i(0, 0) and U_i(0, 1) = 0: a real double multiplier, not defective.
// With `negative` U_0(0, 0) < 0: the first multiplier negative.
struct Cycle {
  std::vector<Factor> factors;
  std::array<double, 3> logModulus{};  // of the known multipliers
  std::array<double, 3> angle{};
};

Cycle knownCycle(int k, const std::array<double, 3>& logs, bool pair, bool twice, bool negative,
                 unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(-1, 1);
  std::vector<Factor> v(static_cast<std::size_t>(k));
  for (Factor& o : v) {
    const Factor a = Factor::NullaryExpr([&] { return normal(random); });
    o = a.householderQr().householderQ();
  }
  Cycle c;
  for (int i = 0; i < k; ++i) {
    Factor u = Factor::Zero();
    std::array<double, 3> d{};
    for (int j = 0; j < 3; ++j) d[j] = std::exp(logs[j] / k + 0.5 * uniform(random));
    if (twice) d[1] = d[0];
    for (int j = 0; j < 3; ++j) u(j, j) = d[j];
    if (negative && i == 0) u(0, 0) = -d[0];
    u(0, 1) = twice ? 0 : uniform(random);
    u(0, 2) = uniform(random);
    u(1, 2) = uniform(random);
    if (pair) {
      const double phi = 0.3 + 0.2 * uniform(random);
      u.topLeftCorner<2, 2>() << std::cos(phi), std::sin(phi), -std::sin(phi), std::cos(phi);
      u.topLeftCorner<2, 2>() *= d[0];
      d[1] = d[0];
      c.angle[0] += phi;
    }
    for (int j = 0; j < 3; ++j) c.logModulus[j] += std::log(d[j]);
    const std::size_t at = static_cast<std::size_t>(i);
    c.factors.push_back(v[(at + 1) % v.size()] * u * v[at].transpose());
  }
  if (pair) {
    c.angle[0] = std::remainder(c.angle[0], 2 * M_PI);
    c.angle[1] = -c.angle[0];
  }
  if (negative) c.angle[0] = M_PI;
  return c;
}

// |a - b| / |b| for multipliers given by the logarithm of their modulus and their angle.
double relativeDistance(double logA, double angleA, double logB, double angleB) {
  return std::abs(std::polar(std::exp(logA - logB), angleA - angleB) - 1.0);
}

// The largest, over the expected values, of the relative distance to the nearest computed one.
double worstMatch(const std::vector<Complex>& expected, const std::vector<Complex>& computed) {
  double worst = 0;
  for (const Complex& e : expected) {
    double best = HUGE_VAL;
    for (const Complex& c : computed) best = std::fmin(best, std::abs(c - e) / std::abs(e));
    worst = std::fmax(worst, best);
  }
  return worst;
}

TEST(PeriodicSchur, MultipliersOfCyclesBuiltWithKnownOnes) {
  const double spread = std::log(1e15), tiny = std::log(1e-58);
  struct Case {
    const char* name;
    int k;
    std::array<double, 3> logs;
    bool pair, twice, negative;
  };
  const Case cases[] = {
      {"the cascade's spread, 1e15 to 1e-58 over 32 steps",
       32,
       {spread, 0, tiny},
       false,
       false,
       false},
      {"a small complex pair beside a large real one", 32, {-7, -7, spread}, true, false, false},
      {"one step", 1, {1, 0.5, -2}, false, false, false},
      {"one step with a complex pair", 1, {0.3, 0.3, 2}, true, false, false},
      {"a negative and a small multiplier over two steps", 2, {3, -1, -8}, false, false, true},
      {"256 steps, beyond what a double holds", 256, {720, 4, -300}, false, false, true},
      {"a real double multiplier", 16, {3, 3, -20}, false, true, false},
  };
  unsigned seed = 1;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const Cycle c = knownCycle(t.k, t.logs, t.pair, t.twice, t.negative, seed++);

    // a decomposition of the factors themselves, to rounding, with triangular T_i
    const auto f = periodicSchur<3>(c.factors);
    ASSERT_TRUE(f.ok);
    const std::size_t k = c.factors.size();
    for (std::size_t i = 0; i < k; ++i) {
      const Eigen::Matrix3cd back = f.Q[(i + 1) % k] * f.T[i] * f.Q[i].adjoint();
      EXPECT_LT((back - c.factors[i].cast<Complex>()).norm(),
                16 * DBL_EPSILON * c.factors[i].norm());
      EXPECT_TRUE(f.T[i].isUpperTriangular(0.0));
    }

    // every multiplier, the smallest too, to 1e-12 and within the first-order bound of the
    // factors' rounding (their construction's and the sweeps')
    const auto m = periodicMultipliers<3>(c.factors, 16 * DBL_EPSILON);
    ASSERT_TRUE(m.ok);
    for (int j = 0; j < 3; ++j) {
      int nearest = 0;
      double error = HUGE_VAL;
      for (int l = 0; l < 3; ++l)
        if (const double d =
                relativeDistance(m.logModulus[l], m.angle[l], c.logModulus[j], c.angle[j]);
            d < error) {
          error = d;
          nearest = l;
        }
      EXPECT_LT(error, 1e-12) << "multiplier " << j;
      EXPECT_LE(error, m.condition[nearest] * 16 * DBL_EPSILON) << "multiplier " << j;
    }
    // real ones exactly real, the pair exact conjugates
    int real = 0;
    for (int j = 0; j < 3; ++j) {
      real += m.values[j].imag() == 0;
      if (m.values[j].imag() == 0) continue;
      int partners = 0;
      for (int l = 0; l < 3; ++l) partners += m.values[l] == std::conj(m.values[j]);
      EXPECT_EQ(partners, 1) << "multiplier " << j << " has no exact conjugate";
    }
    EXPECT_EQ(real, t.pair ? 1 : 3);
  }
}

TEST(PeriodicSchur, TheProductLosesTheSmallMultipliersTheFactorsKeep) {
  const Cycle c = knownCycle(32, {std::log(1e15), 0, std::log(1e-58)}, false, false, false, 1);
  Factor product = Factor::Identity();
  double logDeterminants = 0;
  for (const Factor& a : c.factors) {
    product = a * product;
    logDeterminants += std::log(std::fabs(a.determinant()));
  }
  const Eigen::Vector3cd fromProduct = product.eigenvalues();
  const auto m = periodicMultipliers<3>(c.factors, 16 * DBL_EPSILON);
  ASSERT_TRUE(m.ok);
  const auto at = [&](const std::array<Complex, 3>& v) {
    return std::vector<Complex>(v.begin(), v.end());
  };
  std::array<Complex, 3> known{};
  for (int j = 0; j < 3; ++j) known[j] = std::exp(c.logModulus[j]);
  EXPECT_LT(worstMatch(at(known), at(m.values)), 1e-12);
  EXPECT_GT(worstMatch(at(known), {fromProduct.data(), fromProduct.data() + 3}), 1e10)
      << "the product's eigenvalues found the smallest multiplier after all";
  // the multipliers' product is the factors' determinants' product; the product's is not
  EXPECT_NEAR(m.logModulus[0] + m.logModulus[1] + m.logModulus[2], logDeterminants, 1e-11);
  EXPECT_GT(std::fabs(std::log(std::fabs(product.determinant())) - logDeterminants), 10);
}

// --- on the walker -----------------------------------------------------------------------------

// The period-one gait taken as a cycle of k steps has the k-th powers of its multipliers: at 3
// degrees a complex pair and a real one, at 4.6 (past the first doubling) three real ones, one
// beyond -1. The gait's own Jacobian as the k factors gives them to rounding; the cycle that
// Newton finds from the gait is the gait itself for one step, and for more its later states lie
// within NewtonTol of the first, its multipliers within their estimated errors of the powers.
TEST(PeriodicGaitMultipliers, PeriodOneGaitAsACycleHasThePowersOfItsMultipliers) {
  const Reduced near{-0.271028680498840, 1.092383589884323, 0.377373948908717};
  for (const double degrees : {3.0, 4.6}) {
    PlanarParams p;
    p.slope = degrees * kDegree;
    const auto gait = engine::findFixedPoint(p, near, Settings{});
    ASSERT_EQ(gait.status, Status::Ok) << gait.detail;
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE(testing::Message() << degrees << " degrees, " << k << " steps");
      std::vector<Complex> powers;
      int real = 0;
      for (const Complex& e : gait.eigenvalues) {
        Complex power = 1;
        for (int n = 0; n < k; ++n) power *= e;
        powers.push_back(power);
        real += e.imag() == 0;
      }
      const std::vector<Factor> factors(static_cast<std::size_t>(k),
                                        engine::detail::periodic::toEigen(gait.jacobian));
      const auto m = periodicMultipliers<3>(factors, 16 * DBL_EPSILON);
      ASSERT_TRUE(m.ok);
      EXPECT_LT(worstMatch(powers, {m.values.begin(), m.values.end()}), 1e-13);
      EXPECT_EQ(std::count_if(m.values.begin(), m.values.end(),
                              [](const Complex& v) { return v.imag() == 0; }),
                real);

      const PeriodicGaitResult cycle = engine::findPeriodicGait(p, {gait.x}, k, Settings{});
      ASSERT_EQ(cycle.status, Status::Ok) << cycle.detail;
      EXPECT_EQ(cycle.leastPeriod, 1);
      const std::vector<Complex> found(cycle.eigenvalues.begin(), cycle.eigenvalues.end());
      if (k == 1) {
        EXPECT_LT(worstMatch(powers, found), 1e-13);
      }
      for (const Complex& power : powers) {
        int nearest = 0;
        for (int j = 1; j < 3; ++j)
          if (std::abs(found[j] - power) < std::abs(found[nearest] - power)) nearest = j;
        EXPECT_LT(std::abs(found[nearest] - power),
                  cycle.eigenvalueErrors[nearest] * std::abs(power))
            << "the power " << power;
      }
    }
  }
}

// Walker M 3, Mp 15, L 0.8 along the slope: six doublings, then the period-32 branch to 6
// degrees, where its largest multiplier reaches 7e15 and the product of the step Jacobians keeps
// no other. From the factors the branch has no fold and no second doubling, and at 4.55 degrees
// the multipliers' product is that of the steps' determinants (4e-58, where the product's
// determinant is -3e-10), their estimated errors bounding their change when RelTol is tightened.
TEST(PeriodicGaitMultipliers, PeriodThirtyTwoPastTheCascadeKeepsItsSmallMultipliers) {
  PlanarParams p;
  p.M = 3;
  p.Mp = 15;
  p.L = 0.8;
  p.slope = 3 * kDegree;
  const Settings settings;
  const auto gait = engine::findFixedPoint(p, Reduced{-0.3, 1.2, 0.41}, settings);
  ASSERT_EQ(gait.status, Status::Ok) << gait.detail;
  const auto c = engine::followCascade(p, {gait.x}, engine::Parameter::Slope, 3 * kDegree,
                                       6 * kDegree, 0.1 * kDegree, 6, settings);
  ASSERT_EQ(c.status, Status::Ok) << c.detail;
  ASSERT_EQ(c.branches.size(), 6u);
  for (const auto& b : c.bifurcations) {
    EXPECT_EQ(b.kind, BifurcationKind::PeriodDoubling)
        << "a " << engine::bifurcationText(b.kind) << " of period " << b.period << " at "
        << b.value / kDegree << " degrees";
    EXPECT_TRUE(b.losesStability);
    EXPECT_EQ(engine::detail::periodic::unresolvedCrossing(b.gait, b.kind), nullptr);
  }
  EXPECT_EQ(c.bifurcations.size(), 6u);

  const auto& branch = c.branches.back();
  ASSERT_EQ(branch.period, 32);
  std::size_t nearest = 0;
  for (std::size_t i = 0; i < branch.values.size(); ++i)
    if (std::fabs(branch.values[i] - 4.55 * kDegree) <
        std::fabs(branch.values[nearest] - 4.55 * kDegree))
      nearest = i;
  PlanarParams at = p;
  at.slope = 4.55 * kDegree;
  const auto g = engine::findPeriodicGait(at, branch.points[nearest].x, 32, settings);
  ASSERT_EQ(g.status, Status::Ok) << g.detail;
  ASSERT_EQ(g.leastPeriod, 32);
  double logDeterminants = 0, logMultipliers = 0;
  for (const auto& j : g.jacobians)
    logDeterminants += std::log(std::fabs(engine::detail::periodic::toEigen(j).determinant()));
  for (const Complex& e : g.eigenvalues) logMultipliers += std::log(std::abs(e));
  EXPECT_NEAR(logMultipliers, logDeterminants, 1e-12 * std::fabs(logDeterminants));

  Settings tight = settings;
  tight.RelTol = 1e-13;
  tight.AbsTol = 1e-14;
  const auto closer = engine::findPeriodicGait(at, g.x, 32, tight);
  ASSERT_EQ(closer.status, Status::Ok) << closer.detail;
  for (int j = 0; j < 3; ++j) {
    EXPECT_LT(std::abs(closer.eigenvalues[j] - g.eigenvalues[j]),
              g.eigenvalueErrors[j] * std::abs(g.eigenvalues[j]))
        << "multiplier " << g.eigenvalues[j];
    EXPECT_LT(g.eigenvalueErrors[j], 1e-6);
  }
}

// Which multiplier crosses, and whether its estimate tells it from rounding.
TEST(PeriodicGaitMultipliers, UnresolvedCrossingNamesWhyTheCrossingCannotBeTrusted) {
  const Complex i(0, 1);
  struct Case {
    BifurcationKind kind;
    std::array<Complex, 3> eigenvalues;
    std::array<double, 3> errors;
    const char* why;  // null when resolved
  };
  const char* large =
      "the crossing multiplier's estimated error is too large to tell it from rounding";
  const char* near =
      "the crossing multiplier lies within its estimated error of another multiplier";
  const Case cases[] = {
      {BifurcationKind::PeriodDoubling, {-1.0001, 0.2, 0.3}, {1e-9, 1, 1}, nullptr},
      {BifurcationKind::PeriodDoubling, {-1.0001, 0.2, 0.3}, {1e-5, 0, 0}, large},
      {BifurcationKind::PeriodDoubling, {-1.00000001, -0.99999999, 0.3}, {1e-8, 1e-8, 0}, near},
      {BifurcationKind::Fold, {-1.0001, 0.2, 0.9999}, {1, 1, 1e-9}, nullptr},
      {BifurcationKind::Fold, {-1.0001, 0.2, 0.9999}, {1e-9, 1e-9, 2e-6}, large},
      {BifurcationKind::NeimarkSacker,
       {0.3, 0.6 - 0.8 * i, 0.6 + 0.8 * i},
       {1, 1e-9, 1e-9},
       nullptr},
      {BifurcationKind::NeimarkSacker,
       {0.6 - 0.8 * i, 0.6 + 0.8 * i, 0.6 + 0.8 * i + 1e-9},
       {0, 1e-9, 0},
       near},
      {BifurcationKind::PeriodDoubling,
       {NAN, NAN, NAN},
       {0, 0, 0},
       "the multipliers are not known"},
  };
  for (const Case& t : cases) {
    PeriodicGaitResult g;
    g.eigenvalues = t.eigenvalues;
    g.eigenvalueErrors = t.errors;
    const char* why = engine::detail::periodic::unresolvedCrossing(g, t.kind);
    if (t.why == nullptr)
      EXPECT_EQ(why, nullptr) << engine::bifurcationText(t.kind) << ": " << why;
    else
      EXPECT_STREQ(why, t.why) << engine::bifurcationText(t.kind);
  }
}

}  // namespace
