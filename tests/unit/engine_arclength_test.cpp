// SPDX-License-Identifier: BSD-3-Clause
// Pseudo-arclength continuation (engine/arclength.h) on curves whose every point is known: the
// unit circle x^2 + p^2 = 1 followed in p through its turning point at p = 1, two concentric
// circles close enough for a step to land on the wrong one, and a curve that ends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arclength.h"

namespace {

using engine::detail::arcContinuation;
using engine::detail::ArcEvaluation;
using engine::detail::ArcFailure;
using engine::detail::ArcOutcome;
using engine::detail::ArcSettings;
using engine::detail::ArcVector;

// z = (x, p). F = (r^2 - 1)(r^2 - b^2), r^2 = x^2 + p^2: the unit circle and, when b != 1, a
// second one of radius b. The payload is the radius of the circle the point is on. Points with
// x < cut cannot be evaluated.
struct Circles {
  double b = 1;
  double cut = -HUGE_VAL;
  ArcEvaluation<double> operator()(const ArcVector& z) const {
    ArcEvaluation<double> e;
    if (z[0] < cut) return e;
    const double r2 = z.squaredNorm();
    e.ok = true;
    e.f.resize(1);
    e.jacobian.resize(1, 2);
    if (b == 1) {
      e.f[0] = r2 - 1;
      e.jacobian << 2 * z[0], 2 * z[1];
    } else {
      e.f[0] = (r2 - 1) * (r2 - b * b);
      const double d = 2 * r2 - 1 - b * b;  // d F / d r2
      e.jacobian << 2 * z[0] * d, 2 * z[1] * d;
    }
    e.payload = std::sqrt(r2);
    return e;
  }
};

ArcSettings circleSettings(double lower, double upper, double maxStep) {
  ArcSettings s;
  s.weights = ArcVector::Ones(2);
  s.minStep = maxStep / 1024;
  s.maxStep = s.firstStep = maxStep;
  s.tolerance = 1e-14;
  s.parameter = 1;
  s.lower = lower;
  s.upper = upper;
  return s;
}

const ArcVector kStart = (ArcVector(2) << 1.1, 0).finished();  // corrected onto (1, 0)
const ArcVector kUp = (ArcVector(2) << 0, 1).finished();

const auto kAcceptAll = [](const auto&, const auto&) { return true; };

// Up in p to the turning point, back down the other half of the circle to the lower bound: every
// point on the circle, the steps within their bounds, the end exactly on the bound; the turning
// point located from the sign change of the tangent's p component.
TEST(Arclength, FollowsACircleThroughItsTurningPointOntoTheBound) {
  const ArcSettings s = circleSettings(-0.5, 2, 0.2);
  auto arc = arcContinuation<double>(Circles{}, s);
  ASSERT_EQ(arc.start(kStart, kUp), ArcOutcome::Stepped);
  EXPECT_NEAR(arc.current().z[0], 1, 1e-14);
  EXPECT_GT(arc.current().tangent[1], 0);
  bool turned = false;
  int passes = 0;
  ArcOutcome o;
  int steps = 0;
  while ((o = arc.advance(kAcceptAll)) == ArcOutcome::Stepped) {
    ASSERT_LT(++steps, 200);
    const auto& p = arc.current();
    EXPECT_NEAR(p.z.norm(), 1, 1e-14);
    EXPECT_GE(p.step, s.minStep);
    EXPECT_LE(p.step, s.maxStep * (1 + 1e-12));
    EXPECT_GT(p.tangent.dot(arc.previous().tangent), 0);  // oriented along the travel
    if (arc.previous().tangent[1] > 0 && p.tangent[1] <= 0) {
      turned = true;
      decltype(arc)::Point fold;
      ASSERT_TRUE(arc.locate(
          arc.previous(), p, [](const auto& q) { return q.tangent[1]; }, 1e-12, fold));
      EXPECT_NEAR(fold.z[1], 1, 1e-15);
      EXPECT_NEAR(fold.z[0], 0, 1e-11);
    }
    // each pass through p = 0.5: x = +-sqrt(0.75), the sign of the half of the circle
    const double a = arc.previous().z[1], b = p.z[1];
    if ((a - 0.5) * (b - 0.5) <= 0 && a != 0.5) {
      decltype(arc)::Point at;
      ASSERT_TRUE(arc.pointWhere(arc.previous(), p, 1, 0.5, at));
      EXPECT_EQ(at.z[1], 0.5);
      EXPECT_NEAR(at.z[0], (turned ? -1 : 1) * std::sqrt(0.75), 1e-14);
      ++passes;
    }
  }
  ASSERT_EQ(o, ArcOutcome::ReachedBound);
  EXPECT_TRUE(turned);
  EXPECT_EQ(arc.current().z[1], -0.5);  // on the bound to the bit
  EXPECT_NEAR(arc.current().z[0], -std::sqrt(0.75), 1e-14);
  EXPECT_EQ(passes, 2);
}

// Concentric circles of radii 1 and 1.1: a step of 0.5 predicts a point at radius 1.118, from
// which the corrector lands on the outer circle, close to the prediction. The caller's check
// refuses points off the circle it follows; the step is halved and the branch stays on it.
TEST(Arclength, RefusedStepsAreHalvedAndTheBranchKept) {
  ArcSettings s = circleSettings(-HUGE_VAL, 0.99, 0.5);
  auto arc = arcContinuation<double>(Circles{1.1}, s);
  ASSERT_EQ(arc.start((ArcVector(2) << 0.95, 0).finished(), kUp), ArcOutcome::Stepped);
  ASSERT_NEAR(arc.current().at.payload, 1, 1e-12);
  int refused = 0;
  const auto sameCircle = [&](const auto& candidate, const auto& from) {
    const bool same = std::fabs(candidate.at.payload - from.at.payload) < 0.05;
    refused += !same;
    return same;
  };
  ArcOutcome o;
  std::vector<double> steps;
  while ((o = arc.advance(sameCircle)) == ArcOutcome::Stepped) {
    ASSERT_LT(steps.size(), 200u);
    EXPECT_NEAR(arc.current().z.norm(), 1, 1e-12);
    steps.push_back(arc.current().step);
  }
  EXPECT_EQ(o, ArcOutcome::ReachedBound);
  EXPECT_NEAR(arc.current().z.norm(), 1, 1e-12);
  EXPECT_GT(refused, 0);
  EXPECT_LT(steps.front(), 0.5);
}

// The caller's check refuses the first candidate only: the first step taken is half the first
// tried, and the next one tried grows from it.
TEST(Arclength, ARefusalHalvesTheStep) {
  auto arc = arcContinuation<double>(Circles{}, circleSettings(-1, 0.9, 0.2));
  ASSERT_EQ(arc.start(kStart, kUp), ArcOutcome::Stepped);
  int calls = 0;
  ASSERT_EQ(arc.advance([&](const auto&, const auto&) { return ++calls > 1; }),
            ArcOutcome::Stepped);
  EXPECT_EQ(calls, 2);
  EXPECT_NEAR(arc.current().step, 0.1, 1e-14);
  EXPECT_NEAR(arc.nextStep(), 0.15, 1e-14);
}

// A curve that cannot be evaluated beyond x < -0.2: the branch passes the turning point and then
// fails at the smallest step, the corrector the reason, its last point within a step of the cut.
TEST(Arclength, ACurveThatEndsFailsAtTheSmallestStep) {
  const ArcSettings s = circleSettings(-2, 2, 0.2);
  auto arc = arcContinuation<double>(Circles{1, -0.2}, s);
  ASSERT_EQ(arc.start(kStart, kUp), ArcOutcome::Stepped);
  ArcOutcome o;
  int steps = 0;
  while ((o = arc.advance(kAcceptAll)) == ArcOutcome::Stepped) ASSERT_LT(++steps, 2000);
  ASSERT_EQ(o, ArcOutcome::Failed);
  EXPECT_EQ(arc.failure(), ArcFailure::Corrector);
  EXPECT_GE(arc.current().z[0], -0.2);
  EXPECT_LT(arc.current().z[0], -0.2 + 2 * s.minStep);
}

}  // namespace
