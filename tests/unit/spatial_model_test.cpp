// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's equations: reference values, agreement with a generic pivoted solve, and
// the laws of physics they must obey.
#include "spatial_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>

#include "spatial_reference.h"

namespace {

using Vector6 = std::array<long double, 6>;

SpatialState stateOf(const Vector6& x) { return {x[0], x[1], x[2], x[3], x[4], x[5]}; }
Vector6 valuesOf(const SpatialState& q) { return {q.q0, q.q1, q.q2, q.q3, q.q4, q.q5}; }

// Parameter sets (M, Mp, g, l, w) of the swing table, and of the impact table.
const SpatialParams kSetA{5, 10, 9.81, 1, 0.1};
const SpatialParams kSetB{5, 10, 9.81, 1, -0.1};
const SpatialParams kSetC{3, 7, 9.81, 0.8, 0.25};
const SpatialParams kSetN{0, 10, 9.81, 1, 0.1};
const SpatialParams kSet1{5, 10, 9.81, 1, 0.1};
const SpatialParams kSet2{2.5, 7.25, 3.7, 0.8, -0.15};

SpatialParams withHipWidth(SpatialParams p, long double w) {
  p.w = w;
  return p;
}
SpatialParams withLegMass(SpatialParams p, long double M) {
  p.M = M;
  return p;
}

// Largest magnitude among results first..last-1: the scale of a solved vector.
double scaleOf(const SpatialResult& r, int first, int last) {
  double s = 0;
  for (int i = first; i < last; ++i) s = std::max(s, std::fabs(r[i]));
  return s;
}

// Worst relative error against a tabulated value, over the whole run.
double gWorstTableError = 0;

void expectTabulated(double got, double published, double precise, const std::string& what) {
  if (published == 0) {
    EXPECT_EQ(got, 0.0) << what;
    return;
  }
  // the published ten significant digits, to half a unit in the last digit
  const double halfUnit = 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(published))) - 9);
  EXPECT_NEAR(got, published, halfUnit) << what;
  // the thirty-digit solution of the same equations (tools/derive_spatial.py)
  const double relative = std::fabs(got - precise) / std::fabs(precise);
  gWorstTableError = std::max(gWorstTableError, relative);
  EXPECT_LE(relative, 1e-12) << what;
}

// A deterministic stream of pseudo-random numbers (splitmix64), the same on every platform.
class Sampler {
 public:
  explicit Sampler(std::uint64_t seed) : state_(seed) {}
  long double uniform(double lo, double hi) {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return lo + (hi - lo) * (static_cast<double>(z >> 11) / 9007199254740992.0);
  }
  // a state of a walking motion and beyond: legs within 70 degrees of upright
  SpatialState state() {
    return {uniform(-0.4, 0.4), uniform(-0.6, 0.6), uniform(-1.2, 1.2),
            uniform(-2, 2),     uniform(-3, 3),     uniform(-4, 4)};
  }
  SpatialParams params() {
    return {uniform(0.5, 10), uniform(0, 20), uniform(1, 20), uniform(0.3, 2), uniform(-0.4, 0.4)};
  }

 private:
  std::uint64_t state_;
};

// ---- reference values ------------------------------------------------------------------------

struct DynamicsRow {
  SpatialParams params;
  SpatialState state;
  std::array<double, 3> published;  // (a0, a1, a2) to ten significant digits
  std::array<double, 3> precise;    // the same, to twenty
};

const DynamicsRow kDynamicsTable[] = {
    {kSetA, {0, 0, 0, 0, 0, 0}, {0.7801192843, 0, 0}, {0.78011928429423459245, 0, 0}},
    {kSetA,
     {0.03, 0.05, -0.1, -0.1, 0.6, -1.5},
     {1.108259883, 0.9687536618, 1.855767055},
     {1.1082598830665613432, 0.96875366175535316682, 1.8557670547663730077}},
    {kSetA,
     {0.01, -0.2, 0.4, 0.05, 0.9, -0.3},
     {0.7549357962, -3.476852597, -6.164290393},
     {0.7549357962061346747, -3.4768525973419402157, -6.1642903931333261757}},
    {kSetB,
     {-0.05, 0.1, -0.25, 0.2, 0.7, -1.0},
     {-1.271463467, 2.024124386, 4.540144262},
     {-1.2714634669439984202, 2.0241243861516009579, 4.5401442616338562032}},
    {kSetC,
     {0.3, -0.7, 1.1, 0.8, -1.3, 2.1},
     {8.618453431, -7.517658839, -3.164647994},
     {8.6184534314116920166, -7.5176588388922461835, -3.1646479941123688873}},
    {kSetN,
     {0.05, 0.2, -0.4, 0.1, -0.5, 0.8},
     {0.9547626908, 1.935079265, 5.288001042},
     {0.95476269077484920529, 1.9350792649726793358, 5.2880010415856807681}},
};

TEST(SpatialDynamics, MatchesReferenceTable) {
  for (const DynamicsRow& row : kDynamicsTable) {
    const SpatialResult out = computeSpatialDynamics(row.state, row.params);
    EXPECT_EQ(out[0], static_cast<double>(row.state.q3));
    EXPECT_EQ(out[1], static_cast<double>(row.state.q4));
    EXPECT_EQ(out[2], static_cast<double>(row.state.q5));
    for (int i = 0; i < 3; ++i) {
      expectTabulated(out[3 + i], row.published[i], row.precise[i],
                      "a" + std::to_string(i) + " at q1 = " + std::to_string(double(row.state.q1)));
    }
  }
  std::printf("worst relative error against the tables so far: %.3g\n", gWorstTableError);
}

struct ImpactRow {
  SpatialParams params;
  SpatialState state;
  std::array<double, 3> angles;     // (roll, new stance angle, new inter-leg angle)
  std::array<double, 3> published;  // new rates to ten significant digits
  std::array<double, 3> precise;    // the same, to twenty
};

const ImpactRow kImpactTable[] = {
    {kSet1,
     {0, 0.2, -0.4, 0, 1, -1.5},
     {0, -0.2, 0.4},
     {-0.03252304830, 1.011614212, -0.1468051619},
     {-0.032523048304922986839, 1.0116142123960077437, -0.14680516191375163412}},
    {kSet1,
     {0.04, 0.2, -0.42, 0.05, 0.9, -1.2},
     {0.04, -0.22, 0.42},
     {0.01965561968, 0.8801169534, -0.1736478345},
     {0.019655619675200587066, 0.88011695339815729453, -0.17364783450116286781}},
    {kSet1, {0.05, 0.25, -0.5, 0, 0, 0}, {0.05, -0.25, 0.5}, {0, 0, 0}, {0, 0, 0}},
    {withHipWidth(kSet1, 0),
     {0, 0.2, -0.4, 0.3, 1, -1.5},
     {0, -0.2, 0.4},
     {0.3000000000, 1.010828337, -0.1487592312},
     {0.3, 1.0108283371874886536, -0.14875923115510507938}},
    {withLegMass(kSet1, 0),
     {0.1, 0.3, -0.7, 0.2, -0.5, 0.9},
     {0.1, -0.4, 0.7},
     {0.2238686895, -0.3906742058, 0.2798344334},
     {0.22386868954101992975, -0.3906742057641244132, 0.27983443337996489276}},
    {kSet2,
     {0.3, -0.7, 1.3, 0.4, -0.9, 1.7},
     {0.3, 0.6, -1.3},
     {0.4580862955, -0.3027493585, 0.9301139258},
     {0.45808629547321207592, -0.3027493584830672491, 0.93011392577654783098}},
};

TEST(SpatialImpact, MatchesReferenceTable) {
  int n = 0;
  for (const ImpactRow& row : kImpactTable) {
    ++n;
    const SpatialResult out = computeSpatialImpact(row.state, row.params);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(out[i], row.angles[i], 1e-15) << "case " << n << ", angle " << i;
      expectTabulated(out[3 + i], row.published[i], row.precise[i],
                      "case " + std::to_string(n) + ", rate " + std::to_string(i));
    }
  }
  std::printf("worst relative error against the tables so far: %.3g\n", gWorstTableError);
  ::testing::Test::RecordProperty("worst_relative_table_error", std::to_string(gWorstTableError));
}

// ---- the closed forms against the generic elimination --------------------------------------

TEST(SpatialClosedForms, AgreeWithPivotedSolve) {
  Sampler sample(20240611);
  double worstDynamics = 0, worstImpact = 0;
  for (int n = 0; n < 4000; ++n) {
    const SpatialState q = sample.state();
    SpatialParams p = sample.params();
    if (n % 8 == 0) p.M = 0;  // massless legs
    if (n % 8 == 1) p.w = 0;  // no hip width

    const SpatialResult a = computeSpatialDynamics(q, p);
    const SpatialResult aRef = referenceSpatialDynamics(q, p);
    const SpatialResult r = computeSpatialImpact(q, p);
    const SpatialResult rRef = referenceSpatialImpact(q, p);
    const double aScale = scaleOf(aRef, 3, 6), rScale = scaleOf(rRef, 3, 6);
    for (int i = 0; i < 6; ++i) {
      const double da = std::fabs(a[i] - aRef[i]) / (i < 3 ? 1.0 : aScale);
      const double dr = std::fabs(r[i] - rRef[i]) / (i < 3 ? 1.0 : rScale);
      worstDynamics = std::max(worstDynamics, da);
      worstImpact = std::max(worstImpact, dr);
      ASSERT_LE(da, 1e-14) << "dynamics, output " << i << ", sample " << n;
      // near-singular impact states lose a few digits to the conditioning of A
      ASSERT_LE(dr, 1e-13) << "impact, output " << i << ", sample " << n;
    }
  }
  std::printf(
      "closed form against pivoted solve, worst relative difference: "
      "dynamics %.3g, impact %.3g\n",
      worstDynamics, worstImpact);
}

// ---- swing phase -------------------------------------------------------------------------------

// One classical Runge-Kutta step of the swing equations.
Vector6 rk4Step(const Vector6& x, const SpatialParams& p, long double h) {
  auto rate = [&p](const Vector6& y) { return computeSpatialDynamics(stateOf(y), p); };
  auto offset = [](const Vector6& y, const SpatialResult& k, long double c) {
    Vector6 z;
    for (int i = 0; i < 6; ++i) z[i] = y[i] + c * k[i];
    return z;
  };
  const SpatialResult k1 = rate(x);
  const SpatialResult k2 = rate(offset(x, k1, h / 2));
  const SpatialResult k3 = rate(offset(x, k2, h / 2));
  const SpatialResult k4 = rate(offset(x, k3, h));
  Vector6 next;
  for (int i = 0; i < 6; ++i) next[i] = x[i] + h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
  return next;
}

TEST(SpatialDynamics, ConservesEnergyAlongSwing) {
  // rows of the swing table: a slow and a fast swing, a wide hip, massless legs
  for (const DynamicsRow& row : kDynamicsTable) {
    if (row.state.q4 == 0) continue;  // at rest it barely starts to roll; the others move
    const SpatialParams& p = row.params;
    Vector6 x = valuesOf(row.state);
    const long double T0 = spatialKineticEnergy(row.state, p);
    const long double E0 = T0 + spatialPotentialEnergy(row.state, p);
    long double drift = 0;
    for (int step = 0; step < 3000; ++step) {  // 0.3 time units at 1e-4
      x = rk4Step(x, p, 1e-4L);
      const long double E =
          spatialKineticEnergy(stateOf(x), p) + spatialPotentialEnergy(stateOf(x), p);
      drift = std::max(drift, std::fabs(E - E0));
    }
    const double relative = static_cast<double>(drift / (T0 + std::fabs(E0)));
    std::printf("energy drift over 0.3 time units from q1 = %g: %.3g of the energy scale\n",
                double(row.state.q1), relative);
    EXPECT_LT(relative, 1e-10) << "swing from q1 = " << double(row.state.q1);
    // the swing did move: it is not a trivially conserved state
    EXPECT_GT(std::fabs(x[1] - row.state.q1), 0.05);
  }
}

TEST(SpatialDynamics, UprightAtRestRollsTowardTheSwingLeg) {
  // the centre of mass lies toward the swing leg, off the pivot: only the roll accelerates
  for (const SpatialParams& p : {kSetA, kSetB, kSetC, kSetN}) {
    const SpatialResult out = computeSpatialDynamics({0, 0, 0, 0, 0, 0}, p);
    const long double a0 = p.g * p.w * (p.M + p.Mp / 2) /
                           ((p.M + p.Mp / 4) * p.w * p.w + (p.M / 2 + p.Mp) * p.l * p.l);
    EXPECT_NEAR(out[3], static_cast<double>(a0), 1e-15 * std::fabs(static_cast<double>(a0)));
    EXPECT_EQ(std::signbit(out[3]), std::signbit(static_cast<double>(p.w)));
    EXPECT_EQ(out[4], 0.0);
    EXPECT_EQ(out[5], 0.0);
  }
}

// Leg accelerations of a planar compass-gait walker on level ground, by Lagrange's equations of
// its three point masses: stance angle t1, swing angle t2, both from the vertical.
std::array<long double, 2> planarCompassGait(const SpatialParams& p, long double t1, long double t2,
                                             long double d1, long double d2) {
  const long double l = p.l;
  // each mass sits at sum_j alpha[j] (sin tj, cos tj)
  const long double mass[3] = {p.M, p.Mp, p.M};
  const long double alpha[3][2] = {{l / 2, 0}, {l, 0}, {l, -l / 2}};
  const long double t[2] = {t1, t2}, d[2] = {d1, d2};
  long double H[2][2], rhs[2];
  for (int j = 0; j < 2; ++j) {
    rhs[j] = 0;
    for (int k = 0; k < 2; ++k) {
      long double c = 0;
      for (int i = 0; i < 3; ++i) c += mass[i] * alpha[i][j] * alpha[i][k];
      H[j][k] = c * std::cos(t[j] - t[k]);
      rhs[j] -= c * std::sin(t[j] - t[k]) * d[k] * d[k];
    }
    long double b = 0;
    for (int i = 0; i < 3; ++i) b += mass[i] * alpha[i][j];
    rhs[j] += p.g * b * std::sin(t[j]);
  }
  const long double det = H[0][0] * H[1][1] - H[0][1] * H[1][0];
  return {(rhs[0] * H[1][1] - H[0][1] * rhs[1]) / det, (H[0][0] * rhs[1] - H[1][0] * rhs[0]) / det};
}

TEST(SpatialDynamics, ZeroHipWidthIsThePlanarCompassGait) {
  Sampler sample(7);
  for (int n = 0; n < 50; ++n) {
    SpatialState q = sample.state();
    q.q0 = 0;
    q.q3 = 0;
    const SpatialParams p = withHipWidth(sample.params(), 0);
    const SpatialResult out = computeSpatialDynamics(q, p);
    EXPECT_EQ(out[3], 0.0) << "the roll stays zero";
    const auto planar = planarCompassGait(p, q.q1, q.q1 + q.q2, q.q4, q.q4 + q.q5);
    const double scale = std::max(std::fabs(double(planar[0])), std::fabs(double(planar[1])));
    EXPECT_NEAR(out[4], double(planar[0]), 1e-13 * scale) << "stance leg, sample " << n;
    EXPECT_NEAR(out[4] + out[5], double(planar[1]), 1e-13 * scale) << "swing leg, sample " << n;
  }
}

// ---- heel strike -------------------------------------------------------------------------------

SpatialState impactState(const SpatialResult& r) { return {r[0], r[1], r[2], r[3], r[4], r[5]}; }

TEST(SpatialImpact, NeverGainsKineticEnergy) {
  // the published drops of cases 1 and 6; the state after belongs to the walker with hip width -w
  struct Drop {
    SpatialParams p;
    SpatialState q;
    double before, after;
  };
  for (const Drop& d : {Drop{kSet1, {0, 0.2, -0.4, 0, 1, -1.5}, 9.432576243, 6.766234725},
                        Drop{kSet2, {0.3, -0.7, 1.3, 0.4, -0.9, 1.7}, 3.087425470, 0.7972032938}}) {
    const SpatialState after = impactState(computeSpatialImpact(d.q, d.p));
    EXPECT_NEAR(double(spatialKineticEnergy(d.q, d.p)), d.before, 5e-10 * d.before);
    EXPECT_NEAR(double(spatialKineticEnergy(after, withHipWidth(d.p, -d.p.w))), d.after,
                5e-10 * d.after);
  }
  // and at any state at all, with or without leg mass
  Sampler sample(99);
  for (int n = 0; n < 500; ++n) {
    const SpatialState q = sample.state();
    SpatialParams p = sample.params();
    if (n % 4 == 0) p.M = 0;
    const SpatialState after = impactState(computeSpatialImpact(q, p));
    const long double before = spatialKineticEnergy(q, p);
    EXPECT_LE(spatialKineticEnergy(after, withHipWidth(p, -p.w)), before * (1 + 1e-12L))
        << "sample " << n;
  }
}

long double along(const std::array<long double, 3>& a, const std::array<long double, 3>& b,
                  const std::array<long double, 3>& v, const std::array<long double, 3>& axis) {
  // ((a - b) x v) . axis
  const long double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return (y * v[2] - z * v[1]) * axis[0] + (z * v[0] - x * v[2]) * axis[1] +
         (x * v[1] - y * v[0]) * axis[2];
}

TEST(SpatialImpact, ConservesAngularMomentaAboutTheLandingFoot) {
  // Impulses act only at the landing foot F2 (and at the hip joint inside the walker), so the
  // whole walker's momentum about F2 along roll and pitch axes, and the trailing leg's about its
  // hip, are the same just after as just before. Computed here from the masses' motion alone.
  Sampler sample(4242);
  for (int n = 0; n < 200; ++n) {
    const SpatialState q = sample.state();
    const SpatialParams p = sample.params();
    const SpatialState after = impactState(computeSpatialImpact(q, p));
    const auto pre = spatialPointMasses(q, p);
    const auto post = spatialPointMasses(after, withHipWidth(p, -p.w));  // origin at F2

    const long double s0 = std::sin(q.q0), c0 = std::cos(q.q0);
    auto rolled = [&](long double x, long double y, long double z) {
      return std::array<long double, 3>{x, y * c0 + z * s0, z * c0 - y * s0};
    };
    const long double s1 = std::sin(q.q1), c1 = std::cos(q.q1);
    const long double s12 = std::sin(q.q1 + q.q2), c12 = std::cos(q.q1 + q.q2);
    const auto F2 = rolled(p.l * (s1 - s12), p.w, p.l * (c1 - c12));
    const auto H1 = rolled(p.l * s1, 0, p.l * c1);
    const std::array<long double, 3> zero{0, 0, 0}, rollAxis{1, 0, 0}, pitchAxis{0, c0, -s0};
    std::array<long double, 3> H1fromF2;
    for (int i = 0; i < 3; ++i) H1fromF2[i] = H1[i] - F2[i];

    // the masses stay where they are: old stance leg = new swing leg, old swing = new stance
    const int same[3] = {2, 1, 0};
    long double scale = 0;
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(double(pre[i].r[k] - F2[k]), double(post[same[i]].r[k]), 1e-14);
        scale += pre[i].m * (std::fabs(pre[i].r[k]) + p.l) * std::fabs(pre[i].v[k]);
      }
    }
    long double rollBefore = 0, rollAfter = 0, pitchBefore = 0, pitchAfter = 0;
    for (int i = 0; i < 3; ++i) {
      rollBefore += pre[i].m * along(pre[i].r, F2, pre[i].v, rollAxis);
      rollAfter += post[i].m * along(post[i].r, zero, post[i].v, rollAxis);
      pitchBefore += pre[i].m * along(pre[i].r, F2, pre[i].v, pitchAxis);
      pitchAfter += post[i].m * along(post[i].r, zero, post[i].v, pitchAxis);
    }
    const long double trailBefore = pre[0].m * along(pre[0].r, H1, pre[0].v, pitchAxis);
    const long double trailAfter = post[2].m * along(post[2].r, H1fromF2, post[2].v, pitchAxis);
    const double tol = 1e-13 * double(scale);
    EXPECT_NEAR(double(rollAfter), double(rollBefore), tol) << "roll, sample " << n;
    EXPECT_NEAR(double(pitchAfter), double(pitchBefore), tol) << "pitch, sample " << n;
    EXPECT_NEAR(double(trailAfter), double(trailBefore), tol) << "trailing leg, sample " << n;
  }
}

TEST(SpatialImpact, NewSwingFootStartsWhereTheOldStanceFootWas) {
  // The guard of the mirrored walker at the returned angles is minus the guard before: a state at
  // heel strike hands over with the new swing foot on the ground.
  Sampler sample(31);
  for (int n = 0; n < 100; ++n) {
    const SpatialState q = sample.state();
    const SpatialParams p = sample.params();
    const SpatialState after = impactState(computeSpatialImpact(q, p));
    EXPECT_NEAR(computeSpatialGuard(after, withHipWidth(p, -p.w)), -computeSpatialGuard(q, p),
                1e-15 * double(p.l + std::fabs(p.w)));
  }
}

// ---- guard ---------------------------------------------------------------------------------

TEST(SpatialGuard, IsTheHeightOfTheSwingFoot) {
  // Z of the swing foot F2 = (l s1 - l s12, w, l c1 - l c12) under the roll
  Sampler sample(5);
  for (int n = 0; n < 100; ++n) {
    const SpatialState q = sample.state();
    const SpatialParams p = sample.params();
    const long double z = p.l * (std::cos(q.q1) - std::cos(q.q1 + q.q2));
    const long double height = z * std::cos(q.q0) - p.w * std::sin(q.q0);
    EXPECT_NEAR(computeSpatialGuard(q, p), double(height), 1e-15 * double(p.l + std::fabs(p.w)));
  }
  // exactly zero with the legs together, and at heel strike without roll
  EXPECT_EQ(computeSpatialGuard({0, 0, 0, 0, 0, 0}, kSetA), 0.0);
  EXPECT_EQ(computeSpatialGuard({0, 0.2, -0.4, 0, 0, 0}, kSetA), 0.0);
  EXPECT_EQ(computeSpatialGuard({0, 0.2, -0.4, 0, 0, 0}, kSetC), 0.0);
}

// ---- symmetries and scaling, for both maps -------------------------------------------------

struct Operation {
  const char* name;
  SpatialResult (*evaluate)(const SpatialState&, const SpatialParams&);
};
const Operation kOperations[] = {{"dynamics", computeSpatialDynamics},
                                 {"impact", computeSpatialImpact}};

void expectSameResult(const SpatialResult& got, const SpatialResult& want, double tol,
                      const std::string& what) {
  const double scale = std::max(1.0, scaleOf(want, 0, 6));
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], tol * scale) << what << ", output " << i;
}

TEST(SpatialSymmetry, MirroredWalkerMovesMirrored) {
  // A mirror flips the signs of some state elements (and of w for the lateral one); the state
  // derivative and the impact map flip the same elements.
  struct Mirror {
    const char* name;
    std::array<int, 6> sign;
    int hipWidthSign;
  };
  const Mirror mirrors[] = {{"lateral", {-1, 1, 1, -1, 1, 1}, -1},
                            {"fore-aft", {1, -1, -1, 1, -1, -1}, 1}};
  Sampler sample(11);
  for (int n = 0; n < 100; ++n) {
    const SpatialState q = sample.state();
    const SpatialParams p = sample.params();
    for (const Mirror& m : mirrors) {
      Vector6 x = valuesOf(q);
      for (int i = 0; i < 6; ++i) x[i] *= m.sign[i];
      const SpatialParams pm = withHipWidth(p, m.hipWidthSign * p.w);
      for (const Operation& op : kOperations) {
        SpatialResult want = op.evaluate(q, p);
        for (int i = 0; i < 6; ++i) want[i] *= m.sign[i];
        expectSameResult(op.evaluate(stateOf(x), pm), want, 1e-15,
                         std::string(m.name) + " " + op.name);
      }
    }
  }
}

TEST(SpatialScaling, ScaledWalkerMovesTheSame) {
  // all masses by one factor; all lengths and gravity by one factor (time unchanged)
  Sampler sample(13);
  for (int n = 0; n < 100; ++n) {
    const SpatialState q = sample.state();
    const SpatialParams p = sample.params();
    const long double k = sample.uniform(0.1, 10);
    const SpatialParams heavier{k * p.M, k * p.Mp, p.g, p.l, p.w};
    const SpatialParams larger{p.M, p.Mp, k * p.g, k * p.l, k * p.w};
    for (const Operation& op : kOperations) {
      const SpatialResult want = op.evaluate(q, p);
      expectSameResult(op.evaluate(q, heavier), want, 1e-14, std::string("masses, ") + op.name);
      expectSameResult(op.evaluate(q, larger), want, 1e-14, std::string("lengths, ") + op.name);
    }
  }
}

TEST(SpatialScaling, MasslessLegsAreTheLimitOfLightLegs) {
  Sampler sample(17);
  for (int n = 0; n < 100; ++n) {
    const SpatialState q = sample.state();
    const SpatialParams p = withLegMass(sample.params(), 0);
    for (const Operation& op : kOperations) {
      const SpatialResult massless = op.evaluate(q, p);
      for (double x : massless) ASSERT_TRUE(std::isfinite(x)) << op.name;
      expectSameResult(op.evaluate(q, withLegMass(p, 1e-9L)), massless, 1e-6,
                       std::string("M = 1e-9, ") + op.name);
    }
  }
}

// ---- further laws (to paste before the closing "}  // namespace" of spatial_model_test.cpp;
// uses its Sampler, kSet*, withHipWidth, withLegMass, stateOf, valuesOf, impactState, scaleOf and
// spatial_reference.h's point-mass helpers; needs <limits> and <initializer_list>)

// The momentum conjugate to angle i: T is quadratic in the rates, so dT/dq'_i is the masses'
// momenta dotted with their velocities at a unit rate of angle i alone.
long double conjugateMomentum(const SpatialState& q, const SpatialParams& p, int i) {
  Vector6 unit = valuesOf(q);
  unit[3] = unit[4] = unit[5] = 0;
  unit[3 + i] = 1;
  const auto moving = spatialPointMasses(q, p);
  const auto unitRate = spatialPointMasses(stateOf(unit), p);
  long double m = 0;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) m += moving[k].m * moving[k].v[j] * unitRate[k].v[j];
  return m;
}

TEST(SpatialDynamics, SatisfiesLagrangesEquationsOfThePointMasses) {
  // d/dt (dT/dq'_i) - dT/dq_i + dV/dq_i = 0 for each angle, T and V from the masses' motion
  // alone. A force error that does no work (a gyroscopic-looking term) keeps the energy constant
  // and would pass the energy test; it cannot pass this one. Derivatives along the angles are
  // central differences of step h, accurate to about h^2 = 1e-10.
  const long double h = 1e-5L;
  auto shifted = [](const SpatialState& q, const std::array<long double, 3>& dq, long double t) {
    Vector6 x = valuesOf(q);
    for (int k = 0; k < 3; ++k) x[k] += t * dq[k];
    return stateOf(x);
  };
  Sampler sample(1789);
  for (int n = 0; n < 200; ++n) {
    const SpatialState q = sample.state();
    const SpatialParams p = sample.params();  // M > 0: the third equation is not void
    const SpatialResult a = computeSpatialDynamics(q, p);
    const std::array<long double, 3> rates{q.q3, q.q4, q.q5};
    Vector6 accelerating = valuesOf(q);
    for (int k = 0; k < 3; ++k) accelerating[3 + k] = a[3 + k];
    for (int i = 0; i < 3; ++i) {
      // d/dt of the momentum: through the angles' motion, then linear in the accelerations
      const long double throughAngles = (conjugateMomentum(shifted(q, rates, h), p, i) -
                                         conjugateMomentum(shifted(q, rates, -h), p, i)) /
                                        (2 * h);
      const long double throughRates = conjugateMomentum(stateOf(accelerating), p, i);
      std::array<long double, 3> unit{0, 0, 0};
      unit[i] = 1;
      const long double dLdq = (spatialKineticEnergy(shifted(q, unit, h), p) -
                                spatialKineticEnergy(shifted(q, unit, -h), p) -
                                spatialPotentialEnergy(shifted(q, unit, h), p) +
                                spatialPotentialEnergy(shifted(q, unit, -h), p)) /
                               (2 * h);
      const long double size = std::fabs(throughAngles) + std::fabs(throughRates) + std::fabs(dLdq);
      EXPECT_LE(std::fabs(throughAngles + throughRates - dLdq), 1e-8L * size + 1e-12L)
          << "equation " << i << ", sample " << n;
    }
  }
}

TEST(SpatialArithmetic, RoundsEachResultOnceFromExtendedPrecision) {
  if (std::numeric_limits<long double>::digits != 64)
    GTEST_SKIP() << "long double has " << std::numeric_limits<long double>::digits
                 << " significand bits here, not the 64 of the 80-bit format";
  // q1 = 1 + 2^-53 lies halfway between two doubles and q2 = 2^-60 tips it: the new stance angle
  // q1 + q2, formed in extended precision and rounded once, is 1 + 2^-52. Rounding q1 and q2 to
  // double first would give 1.
  const long double q1 = 1 + std::ldexp(1.0L, -53), q2 = std::ldexp(1.0L, -60);
  const SpatialResult r = computeSpatialImpact({0, q1, q2, 0, 0, 0}, kSet1);
  EXPECT_EQ(r[1], 1 + std::ldexp(1.0, -52));
  EXPECT_EQ(r[2], -std::ldexp(1.0, -60));
}

TEST(SpatialImpact, RatesDependOnNeitherRollNorGravity) {
  Sampler sample(2718);
  for (int n = 0; n < 50; ++n) {
    const SpatialState q = sample.state();
    const SpatialParams p = sample.params();
    const SpatialResult r = computeSpatialImpact(q, p);
    SpatialState rolled = q;
    rolled.q0 = sample.uniform(-0.4, 0.4);
    SpatialParams moon = p;
    moon.g = 1.62L;
    const SpatialResult rr = computeSpatialImpact(rolled, p);
    const SpatialResult rg = computeSpatialImpact(q, moon);
    EXPECT_EQ(rr[0], static_cast<double>(rolled.q0));
    for (int k = 1; k < 6; ++k) {
      EXPECT_EQ(rr[k], r[k]) << "roll changed output " << k << ", sample " << n;
      EXPECT_EQ(rg[k], r[k]) << "gravity changed output " << k << ", sample " << n;
    }
  }
}

TEST(SpatialImpact, WithoutHipWidthTheRollDecouples) {
  // w = 0: the roll rate after is proportional to the roll rate before and the leg rates ignore
  // it; with the legs symmetric about the vertical (q2 = -2 q1) the roll rate passes unchanged.
  Sampler sample(3141);
  for (int n = 0; n < 50; ++n) {
    SpatialState q = sample.state();
    const SpatialParams p = withHipWidth(sample.params(), 0);
    const SpatialResult r = computeSpatialImpact(q, p);
    q.q3 *= 2;
    const SpatialResult faster = computeSpatialImpact(q, p);
    const double tol = 1e-14 * std::max(1.0, scaleOf(r, 3, 6));
    EXPECT_NEAR(faster[3], 2 * r[3], tol) << "sample " << n;
    EXPECT_NEAR(faster[4], r[4], tol) << "sample " << n;
    EXPECT_NEAR(faster[5], r[5], tol) << "sample " << n;
    const SpatialState symmetric{0, q.q1, -2 * q.q1, 0.3, q.q4, q.q5};
    EXPECT_NEAR(computeSpatialImpact(symmetric, p)[3], 0.3, 1e-15) << "sample " << n;
  }
}

TEST(SpatialImpact, WithTheOldHipWidthTheNewSwingFootIsOffTheGround) {
  // Evaluated with +w instead of -w, the returned angles put the new swing foot 2 w sin q0 lower
  // than the mirrored walker's: the sign of w must flip after each step.
  Sampler sample(1618);
  for (int n = 0; n < 50; ++n) {
    const SpatialState q = sample.state();
    const SpatialParams p = sample.params();
    const SpatialState after = impactState(computeSpatialImpact(q, p));
    const double gap =
        computeSpatialGuard(after, withHipWidth(p, -p.w)) - computeSpatialGuard(after, p);
    EXPECT_NEAR(gap, double(2 * p.w * std::sin(q.q0)), 1e-15 * double(p.l + std::fabs(p.w)));
  }
}

TEST(SpatialFailure, SingularAndNaNInputsGiveIeeeResults) {
  const SpatialState q{0.03, 0.05, -0.1, -0.1, 0.6, -1.5};
  // no leg length: both systems are singular for every state; the impact's pitch rates are NaN
  EXPECT_FALSE(std::isfinite(computeSpatialDynamics(q, {5, 10, 9.81, 0, 0.1})[4]));
  const SpatialResult noLength = computeSpatialImpact(q, {5, 10, 9.81, 0, 0.1});
  EXPECT_TRUE(std::isnan(noLength[4]));
  EXPECT_TRUE(std::isnan(noLength[5]));
  // no mass at all
  EXPECT_FALSE(std::isfinite(computeSpatialDynamics(q, {0, 0, 9.81, 1, 0.1})[3]));
  EXPECT_FALSE(std::isfinite(computeSpatialImpact(q, {0, 0, 9.81, 1, 0.1})[4]));
  // a NaN anywhere in the state or the parameters reaches the results; nothing traps
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  auto anyNaN = [](const SpatialResult& r) {
    return std::isnan(r[3]) || std::isnan(r[4]) || std::isnan(r[5]);
  };
  for (int i = 0; i < 6; ++i) {
    Vector6 x = valuesOf(q);
    x[i] = nan;
    EXPECT_TRUE(anyNaN(computeSpatialDynamics(stateOf(x), kSetA))) << "state " << i;
    if (i != 0) {  // the roll enters only the returned roll
      EXPECT_TRUE(anyNaN(computeSpatialImpact(stateOf(x), kSetA))) << "state " << i;
    }
  }
  for (long double SpatialParams::*field :
       {&SpatialParams::M, &SpatialParams::Mp, &SpatialParams::g, &SpatialParams::l,
        &SpatialParams::w}) {
    SpatialParams bad = kSetA;
    bad.*field = nan;
    EXPECT_TRUE(anyNaN(computeSpatialDynamics(q, bad)));
    if (field != &SpatialParams::g) {  // gravity plays no part in the impact
      EXPECT_TRUE(anyNaN(computeSpatialImpact(q, bad)));
    }
  }
}

}  // namespace
