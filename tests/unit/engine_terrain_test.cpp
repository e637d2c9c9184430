// SPDX-License-Identifier: BSD-3-Clause
// The walker on rough terrain: heel strike on the footfall, the ramp recovered at dh = 0 to the
// bit, impacts that never gain kinetic energy, Monte Carlo the same bits for any thread count and
// replayable walker by walker, the terrain streams, the linearised step map against simulated
// footfalls and its contact kept on the footfall, and the largest single step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "terrain.h"

namespace {

using engine::PlanarParams;
using engine::Settings;
using engine::State;
using engine::Status;

const engine::Reduced kGait{-0.271028680498840, 1.092383589884323, 0.377373948908717};

State gaitState() {
  const auto fp = engine::findFixedPoint(PlanarParams{}, kGait, Settings{});
  EXPECT_EQ(fp.status, Status::Ok);
  return fp.q;
}

bool sameBits(const State& a, const State& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(EngineTerrain, FootfallsOfZeroHeightWalkTheRampToTheBit) {
  const State q0 = engine::expandPlanar(kGait);
  Settings s;
  engine::Walker walker;
  std::vector<State> ramp;
  engine::walk(walker, q0, 12, s, [&](int, const engine::StepResult& r) {
    ramp.push_back(r.qplus);
    return true;
  });
  const auto terrain = engine::terrainWalk(PlanarParams{}, q0, std::vector<double>(12, 0.0), s);
  ASSERT_EQ(terrain.status, Status::Ok);
  ASSERT_EQ(terrain.steps.size(), ramp.size());
  for (std::size_t k = 0; k < ramp.size(); ++k)
    EXPECT_TRUE(sameBits(terrain.steps[k].qplus, ramp[k])) << "step " << k + 1;
}

// On a footfall dh the swing foot lands dh above the stance foot, the new legs are unmirrored by
// exactly that height, and the plastic impact takes kinetic energy away, never adds it.
TEST(EngineTerrain, HeelStrikeLandsOnTheFootfallAndLosesEnergy) {
  const PlanarParams p;
  const State q0 = gaitState();
  for (double dh : {-0.01, -0.002, 0.002, 0.005}) {
    const auto r = engine::terrainStep(p, q0, dh, Settings{});
    ASSERT_EQ(r.status, Status::Ok) << dh;
    const double height = p.L * (std::cos(r.qminus[0]) - std::cos(r.qminus[1]));
    EXPECT_NEAR(height, dh, 1e-12) << dh;
    EXPECT_NEAR(std::cos(r.qplus[0]) - std::cos(r.qplus[1]), -dh / p.L, 1e-12) << dh;
    EXPECT_GT(r.lost, 0) << dh;
    EXPECT_GT(r.ahead, Settings{}.MinAhead * p.L) << dh;
    // a footfall lower down is met later in the swing, a higher one earlier
    const auto flat = engine::terrainStep(p, q0, 0, Settings{});
    EXPECT_EQ(r.period > flat.period, dh < 0) << dh;
  }
}

// Energy bookkeeping over uneven footfalls: the swing conserves energy measured from its stance
// foot (what the impact left is what the next contact finds), the impact only takes it away.
TEST(EngineTerrain, SwingsConserveEnergyAndImpactsOnlyTakeIt) {
  const std::vector<double> dh = {0.004, -0.006, 0.002, -0.001, 0.003, -0.004};
  const auto w = engine::terrainWalk(PlanarParams{}, gaitState(), dh, Settings{});
  ASSERT_EQ(w.status, Status::Ok);
  for (std::size_t k = 0; k < w.steps.size(); ++k) {
    EXPECT_GT(w.steps[k].lost, 0) << "step " << k + 1;
    if (k == 0) continue;
    const auto& before = w.steps[k - 1];
    const auto& after = w.steps[k];
    const double start = before.Tplus + before.Vplus, contact = after.Tminus + after.Vminus;
    EXPECT_NEAR(contact, start, 1e-9 * std::fabs(start)) << "step " << k + 1;
  }
}

TEST(EngineTerrain, TerrainStreamsAreNormalAndDifferPerWalker) {
  const double sigma = 0.002;
  double sum = 0, squares = 0;
  const int n = 20000;
  for (int k = 1; k <= n; ++k) {
    const double h = engine::terrainHeight(7, 3, k, sigma);
    sum += h;
    squares += h * h;
  }
  EXPECT_NEAR(sum / n, 0, 4 * sigma / std::sqrt(n));
  EXPECT_NEAR(std::sqrt(squares / n), sigma, 0.03 * sigma);
  EXPECT_NE(engine::terrainHeight(7, 3, 1, sigma), engine::terrainHeight(7, 4, 1, sigma));
  EXPECT_NE(engine::terrainHeight(7, 3, 1, sigma), engine::terrainHeight(8, 3, 1, sigma));
  EXPECT_EQ(engine::terrainHeight(7, 3, 1, sigma), engine::terrainHeight(7, 3, 1, sigma));
}

TEST(EngineTerrain, OnTheRampNoWalkerFalls) {
  Settings s;
  s.MaxSteps = 100;
  const auto r = engine::terrainWalkers(PlanarParams{}, gaitState(), 0, 1, 1, 6, s);
  ASSERT_EQ(r.status, Status::Ok) << r.detail;
  EXPECT_EQ(r.falls, 0u);
  EXPECT_EQ(r.censored, 6u);
  // every walk censored: no mean, only its lower bound from 600 steps without a fall
  EXPECT_TRUE(std::isnan(r.mean));
  EXPECT_STREQ(r.estimate, engine::kConstantFallRate);
  EXPECT_NEAR(r.lower, 600 / std::log(40.0), 1e-9);
  EXPECT_TRUE(std::isinf(r.upper));
  EXPECT_NE(r.note.find("no walker fell within MaxSteps = 100 steps"), std::string::npos);
}

// The same terrain seed gives the same falls on one thread and on many, and any one walker's walk
// replays from its seed and index.
TEST(EngineTerrain, MonteCarloIsTheSameForAnyThreadsAndReplays) {
  const State q0 = gaitState();
  Settings one, many;
  one.Threads = 1;
  many.Threads = 5;
  one.MaxSteps = many.MaxSteps = 300;
  const double sigma = 0.004;
  const auto a = engine::terrainWalkers(PlanarParams{}, q0, sigma, 42, 1, 40, one);
  const auto b = engine::terrainWalkers(PlanarParams{}, q0, sigma, 42, 1, 40, many);
  ASSERT_EQ(a.status, Status::Ok);
  ASSERT_EQ(b.status, Status::Ok);
  EXPECT_EQ(a.steps, b.steps);
  EXPECT_EQ(std::memcmp(&a.mean, &b.mean, sizeof a.mean), 0);
  EXPECT_GT(a.falls, 30u);  // 4 mm is rough ground for this walker
  // a later range of walkers is the tail of a longer run
  const auto tail = engine::terrainWalkers(PlanarParams{}, q0, sigma, 42, 21, 20, many);
  EXPECT_TRUE(std::equal(tail.steps.begin(), tail.steps.end(), a.steps.begin() + 20));
  for (std::size_t i : {0u, 7u, 33u}) {
    const auto dh = engine::terrainHeights(42, 1 + i, sigma, one.MaxSteps);
    const auto walk = engine::terrainWalk(PlanarParams{}, q0, dh, one);
    EXPECT_EQ(walk.strikes, a.steps[i]) << "walker " << i + 1;
  }
}

// The linearised terrain map against simulated footfalls of +-1e-5 L: step time and step length
// of the disturbed step and the ones after it deviate as the linear response says. The odd part
// of the two responses is compared (the even part is the second-order response, which at 1e-5 L
// already reaches 0.7% of the smaller step responses: this walker is that nonlinear).
TEST(EngineTerrain, LinearisedResponseMatchesSimulatedSmallFootfalls) {
  const PlanarParams p;
  const State q0 = gaitState();
  const Settings s;
  const int steps = 6;
  const double dh = 1e-5 * p.L;
  const auto lin = engine::gaitSensitivity(p, q0, steps, s);
  ASSERT_EQ(lin.status, Status::Ok) << lin.detail;
  std::vector<double> up(steps, 0.0), down(steps, 0.0);
  up[0] = dh;
  down[0] = -dh;
  const auto above = engine::terrainWalk(p, q0, up, s);
  const auto below = engine::terrainWalk(p, q0, down, s);
  ASSERT_EQ(above.status, Status::Ok);
  ASSERT_EQ(below.status, Status::Ok);
  for (int k = 0; k < steps; ++k) {
    const double dt = (above.steps[k].period - below.steps[k].period) / 2;
    const double dl = (above.steps[k].ahead - below.steps[k].ahead) / 2;
    const double t = lin.periodResponse[k] * dh, l = lin.lengthResponse[k] * dh;
    EXPECT_NEAR(dt, t, 1e-3 * std::fabs(t)) << "step " << k + 1;
    EXPECT_NEAR(dl, l, 1e-3 * std::fabs(l)) << "step " << k + 1;
  }
  // the disturbance dies out with the gait's eigenvalues: the norm converges
  EXPECT_GT(lin.norm, 0);
  const auto longer = engine::gaitSensitivity(p, q0, 400, s);
  const auto longest = engine::gaitSensitivity(p, q0, 800, s);
  EXPECT_NEAR(longer.norm, longest.norm, 1e-9 * longest.norm);
}

// The linearised map keeps the contact on the footfall and the step length its geometry, to
// rounding: just before the impact L (cos q0 - cos q1) = dh with the length L (sin q0 - sin q1),
// and the impact swaps the angles (next = [q1, q0, ...]), so along every column of A
// sin(next1) dnext1 = sin(next0) dnext0, along B L (sin(next0) dnext0 - sin(next1) dnext1) = 1,
// and the length's derivatives are L (cos(next1) dnext1 - cos(next0) dnext0). The guard's, the
// impact's and the length's derivatives at contact are exact (central differences of them left
// ~1e-10 here). For both planar walkers, on the gait and off it, on a ramp step and off it.
TEST(EngineTerrain, LinearisedMapKeepsTheContactOnTheFootfall) {
  const State q0 = gaitState();
  engine::TerrainState off = engine::reduceTerrain(q0);
  off[0] += 0.002;
  off[3] -= 0.01;
  PlanarABParams ab;
  ab.L = PlanarParams{}.L;
  ab.a = 0.3;
  ab.I = 0.05;
  struct Case {
    const char* name;
    engine::TerrainMapResult map;
  };
  const Case cases[] = {
      {"gait, dh = 0", engine::terrainMap(PlanarParams{}, engine::reduceTerrain(q0), 0, {})},
      {"gait, dh = 0.003",
       engine::terrainMap(PlanarParams{}, engine::reduceTerrain(q0), 0.003, {})},
      {"off the gait, dh = -0.002", engine::terrainMap(PlanarParams{}, off, -0.002, {})},
      {"legs' mass at 0.3 L", engine::gaitSensitivity(engine::Walker{ab}, q0, 1, {}).map},
  };
  for (const Case& c : cases) {
    const engine::TerrainMapResult& m = c.map;
    ASSERT_EQ(m.status, Status::Ok) << c.name << ": " << m.detail;
    const double L = PlanarParams{}.L;  // both walkers' legs
    const double s0 = std::sin(m.next[0]), s1 = std::sin(m.next[1]);
    const double c0 = std::cos(m.next[0]), c1 = std::cos(m.next[1]);
    for (int k = 0; k <= 4; ++k) {  // the columns of A, then B
      const double d0 = k < 4 ? m.A[0][k] : m.B[0], d1 = k < 4 ? m.A[1][k] : m.B[1];
      const double scale = std::fabs(d0) + std::fabs(d1);
      EXPECT_NEAR(L * (s0 * d0 - s1 * d1), k < 4 ? 0 : 1, 1e-14 * (1 + scale))
          << c.name << ", column " << k;
      const double length = k < 4 ? m.lengthByZ[k] : m.lengthByDh;
      EXPECT_NEAR(length, L * (c1 * d1 - c0 * d0), 1e-14 * (1 + scale))
          << c.name << ", column " << k;
    }
  }
}

TEST(EngineTerrain, LargestSingleStepIsBracketedToTheTolerance) {
  const PlanarParams p;
  const State q0 = gaitState();
  Settings s;
  s.MaxSteps = 200;
  const double tol = 1e-6;
  const auto r = engine::largestSingleStep(p, q0, tol, {}, s);
  ASSERT_EQ(r.status, Status::Ok) << r.detail;
  EXPECT_LT(r.down, 0);
  EXPECT_GT(r.up, 0);
  for (auto [dh, survives] : {std::pair{r.down, true}, std::pair{r.down - 2 * tol, false},
                              std::pair{r.up, true}, std::pair{r.up + 2 * tol, false}}) {
    EXPECT_EQ(engine::singleStepResponse(p, q0, dh, 1e-6, s).survived, survives) << dh;
  }
  EXPECT_GT(r.smallReturnSteps, 0);
  // the survival set: intervals in order, the one around zero among them, and for the 3 degree
  // walker another beyond a gap of falls, about 0.017 L down
  ASSERT_EQ(r.lows.size(), r.highs.size());
  bool around = false, beyond = false;
  for (std::size_t k = 0; k < r.lows.size(); ++k) {
    EXPECT_LE(r.lows[k], r.highs[k]);
    if (k > 0) {
      EXPECT_LT(r.highs[k - 1], r.lows[k]);
    }
    around = around || (r.lows[k] == r.down && r.highs[k] == r.up);
    beyond = beyond || (r.lows[k] < -0.017 && r.highs[k] > -0.017 && r.highs[k] < r.down);
  }
  EXPECT_TRUE(around && beyond);
  EXPECT_LT(r.farthestDown, r.down);
}

// The chain on a small mesh: built the same on one thread and on several, its transition matrix
// substochastic (lambda2 below 1, the fall absorbing) and its distribution a distribution.
TEST(EngineTerrain, MarkovChainIsTheSameForAnyThreads) {
  engine::ChainSettings chain;
  chain.nodes = 300;
  chain.heights = 12;
  chain.explorers = 8;
  chain.exploreSteps = 200;
  Settings one, many;
  one.Threads = 1;
  many.Threads = 4;
  const auto a = engine::terrainChain(PlanarParams{}, gaitState(), 0.005, chain, one);
  const auto b = engine::terrainChain(PlanarParams{}, gaitState(), 0.005, chain, many);
  ASSERT_EQ(a.status, Status::Ok) << a.detail;
  ASSERT_EQ(b.status, Status::Ok) << b.detail;
  EXPECT_EQ(std::memcmp(&a.meanFromGait, &b.meanFromGait, sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&a.lambda2, &b.lambda2, sizeof(double)), 0);
  EXPECT_EQ(a.nodes.size(), b.nodes.size());
  EXPECT_GT(a.lambda2, 0);
  EXPECT_LT(a.lambda2, 1);
  EXPECT_NEAR(a.mfpt, 1 / (1 - a.lambda2), 1e-12 * a.mfpt);
  double total = 0;
  for (double p : a.distribution) {
    EXPECT_GE(p, 0);
    total += p;
  }
  EXPECT_NEAR(total, 1, 1e-9);
  // a sigma the chain cannot mesh is rejected
  EXPECT_EQ(engine::terrainChain(PlanarParams{}, gaitState(), 0, chain, one).status,
            Status::BadInput);
}

// The mesh's check by its refinement: twice the nodes wanted, the same explorers; adequate only
// when the two means agree within ChainTol. ChainRefine replaces a mesh that is not adequate by
// its refinement: the result is a plain chain on the mesh it names, to the bit.
TEST(EngineTerrain, MarkovChainChecksItsMeshByRefinement) {
  engine::ChainSettings chain;
  chain.nodes = 150;
  chain.heights = 12;
  chain.explorers = 8;
  chain.exploreSteps = 200;
  Settings s;
  s.ChainTol = 1e-6;  // no two meshes agree this closely: every refinement is spent
  s.ChainRefine = 2;
  const auto r = engine::terrainChain(PlanarParams{}, gaitState(), 0.005, chain, s);
  ASSERT_EQ(r.status, Status::Ok) << r.detail;
  EXPECT_FALSE(r.adequate);
  EXPECT_FALSE(r.toRaise.empty());
  EXPECT_FALSE(r.note.empty());
  EXPECT_GE(r.refinements, 3);  // three checks, and a fresh mesh where the explorers doubled
  EXPECT_LE(r.refinements, 5);
  EXPECT_EQ(r.refinedNodesWanted, 2 * r.nodesWanted);
  EXPECT_EQ(r.refinedExplorers, r.explorers);
  EXPECT_GE(r.nodesWanted, 4 * chain.nodes);  // each refinement at least doubles the nodes

  chain.nodes = r.nodesWanted;
  chain.explorers = r.explorers;
  Settings once = s;
  once.ChainRefine = 0;
  const auto plain = engine::terrainChain(PlanarParams{}, gaitState(), 0.005, chain, once);
  ASSERT_EQ(plain.status, Status::Ok) << plain.detail;
  EXPECT_EQ(plain.refinements, 1);
  EXPECT_EQ(std::memcmp(&plain.meanFromGait, &r.meanFromGait, sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&plain.refinedMeanFromGait, &r.refinedMeanFromGait, sizeof(double)), 0);
  EXPECT_NEAR(plain.change,
              std::fabs(plain.refinedMeanFromGait - plain.meanFromGait) / plain.refinedMeanFromGait,
              1e-15);
  // the loosest tolerance leaves only the coverage of the visited states to judge
  once.ChainTol = 1;
  const auto loose = engine::terrainChain(PlanarParams{}, gaitState(), 0.005, chain, once);
  EXPECT_EQ(loose.adequate, loose.toRaise.empty());
  EXPECT_EQ(loose.toRaise.find("nodes"), std::string::npos);
}

TEST(EngineTerrain, RejectsBadInput) {
  const State q0 = gaitState();
  const Settings s;
  State nan = q0;
  nan[2] = NAN;
  EXPECT_EQ(engine::terrainWalkers(PlanarParams{}, q0, -1, 1, 1, 4, s).status, Status::BadInput);
  EXPECT_EQ(engine::terrainWalkers(PlanarParams{}, q0, NAN, 1, 1, 4, s).status, Status::BadInput);
  EXPECT_EQ(engine::terrainWalkers(PlanarParams{}, q0, 0.001, 1, 1, 0, s).status, Status::BadInput);
  EXPECT_EQ(engine::terrainWalkers(PlanarParams{}, nan, 0.001, 1, 1, 4, s).status,
            Status::BadInput);
  EXPECT_EQ(engine::terrainWalk(PlanarParams{}, q0, {0.0, INFINITY}, s).status, Status::BadInput);
  EXPECT_EQ(engine::largestSingleStep(PlanarParams{}, q0, 0, {}, s).status, Status::BadInput);
  EXPECT_EQ(engine::gaitSensitivity(PlanarParams{}, q0, 0, s).status, Status::BadInput);
  PlanarParams bad;
  bad.L = -1;
  EXPECT_EQ(engine::terrainWalk(bad, q0, {0.0}, s).status, Status::BadInput);
}

// The entry points that take a Walker: the planar walker's are its own figures to the bit, a walker
// whose footfalls these are not (the spatial walker) is bad input before any step.
TEST(EngineTerrain, AnyWalkerEntryPointsDispatchByKind) {
  const engine::Walker planar{PlanarParams{}};
  Settings s;
  s.MaxSteps = 200;
  const State q0 = gaitState();
  const auto mine = engine::terrainWalkers(planar, q0, 0.004, 5, 1, 12, s);
  const auto theirs = engine::terrainWalkers(PlanarParams{}, q0, 0.004, 5, 1, 12, s);
  EXPECT_EQ(mine.steps, theirs.steps);
  EXPECT_EQ(std::memcmp(&mine.mean, &theirs.mean, sizeof mine.mean), 0);
  const auto gait = engine::terrainGait(planar, kGait, Settings{});
  EXPECT_TRUE(sameBits(gait.q, q0));
  EXPECT_EQ(engine::terrainLegLength(planar), PlanarParams{}.L);

  const engine::Walker spatial{engine::SpatialParams{}};
  EXPECT_TRUE(std::isnan(engine::terrainLegLength(spatial)));
  const auto walkers = engine::terrainWalkers(spatial, q0, 0.004, 5, 1, 12, s);
  EXPECT_EQ(walkers.status, Status::BadInput);
  EXPECT_STREQ(walkers.detail, engine::kNotOnTerrain);
  EXPECT_TRUE(walkers.steps.empty());
  EXPECT_EQ(engine::terrainChain(spatial, q0, 0.004, engine::ChainSettings{}, s).status,
            Status::BadInput);
  EXPECT_EQ(engine::terrainGait(spatial, kGait, s).status, Status::BadInput);
}

}  // namespace
