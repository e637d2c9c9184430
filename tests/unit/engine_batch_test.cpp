// SPDX-License-Identifier: BSD-3-Clause
// Batches: the attractor sweep and the basin map, the same bit for bit for any number of threads,
// progress reported on the calling thread only, cancellation, and the attractors they find.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "engine.h"

namespace {

using engine::BasinOutcome;
using engine::Parameter;
using engine::PlanarParams;
using engine::Reduced;
using engine::Settings;
using engine::Status;

constexpr double kDegree = M_PI / 180;
const Reduced kGait{-0.271028680498840, 1.092383589884323, 0.377373948908717};

Settings sweepSettings(int threads) {
  Settings s;
  s.RelTol = 1e-9;  // the walking library's sweep tolerances
  s.AbsTol = 1e-10;
  s.MaxSteps = 128;
  s.Threads = threads;
  return s;
}

bool samePoints(const engine::SweepPoint& a, const engine::SweepPoint& b) {
  return a.status == b.status && a.steps == b.steps && a.settled == b.settled &&
         std::memcmp(&a.period, &b.period, sizeof a.period) == 0 &&
         std::memcmp(a.angles.data(), b.angles.data(), sizeof a.angles) == 0 &&
         a.stats.rhsEvaluations == b.stats.rhsEvaluations;
}

bool sameCells(const engine::BasinCell& a, const engine::BasinCell& b) {
  return a.outcome == b.outcome && a.steps == b.steps && a.status == b.status &&
         std::memcmp(&a.period, &b.period, sizeof a.period) == 0;
}

// The period-one gait at 3 degrees, a period-two attractor past the doubling, a fall beyond.
TEST(EngineBatch, SweepFindsTheGaitItsPeriodDoublingAndTheFall) {
  const std::vector<double> slopes = {3 * kDegree, 4.5 * kDegree, 5.5 * kDegree};
  // past the doubling, start near the gait where it doubles (4.39 degrees)
  const std::vector<Reduced> starts = {kGait, {-0.3086, 1.153, 0.1512}, kGait};
  const auto r =
      engine::sweepAttractor(PlanarParams{}, Parameter::Slope, slopes, starts, sweepSettings(0));
  ASSERT_EQ(r.status, Status::Ok) << r.detail;
  ASSERT_EQ(r.points.size(), 3u);
  const auto& gait = r.points[0];
  EXPECT_EQ(gait.status, Status::Ok);
  EXPECT_TRUE(gait.settled);
  EXPECT_EQ(gait.period, 1);
  EXPECT_EQ(gait.block, 32);
  for (int k = 0; k < gait.block; ++k) EXPECT_NEAR(gait.angles[k], -kGait[0], 1e-7);
  EXPECT_TRUE(std::isnan(gait.angles[gait.block]));
  const auto& doubled = r.points[1];
  EXPECT_EQ(doubled.status, Status::Ok);
  EXPECT_EQ(doubled.period, 2);
  // long and short steps alternate
  EXPECT_GT(std::fabs(doubled.angles[0] - doubled.angles[1]), 1e-3);
  EXPECT_NEAR(doubled.angles[0], doubled.angles[2], 1e-5);
  const auto& fallen = r.points[2];
  EXPECT_EQ(fallen.status, Status::Fell);
  EXPECT_TRUE(std::isnan(fallen.period));
  EXPECT_TRUE(std::isnan(fallen.angles[0]));
  EXPECT_LT(fallen.steps, 128);
}

// A walk started exactly on an unstable gait stays on it to the integration's accuracy; the sweep
// checks the cycle it settles on and nudges the walk off an unstable one, so the attractor it
// reports is the period-two cycle, stable, as from a start a little off the gait.
TEST(EngineBatch, SweepNeverReportsAnUnstableCycleAsTheAttractor) {
  PlanarParams heavyHip;
  heavyHip.M = 4;
  heavyHip.Mp = 12;
  heavyHip.L = 0.9;
  const double slope = 4.25 * kDegree;
  const auto gait = engine::findFixedPoint(engine::withParameter(heavyHip, Parameter::Slope, slope),
                                           {-0.27, 1.09, 0.38}, Settings{});
  ASSERT_EQ(gait.status, Status::Ok);
  ASSERT_FALSE(gait.stable);
  EXPECT_NEAR(gait.eigenvalues[0].real(), -1.1085, 1e-4);
  const Reduced off = {gait.x[0] + 1e-6, gait.x[1], gait.x[2]};
  Settings settings;  // the engine's own tolerances, at which the gait above was found
  settings.Threads = 2;
  const auto r =
      engine::sweepAttractor(heavyHip, Parameter::Slope, {slope, slope}, {gait.x, off}, settings);
  ASSERT_EQ(r.status, Status::Ok);
  for (const auto& point : r.points) {
    EXPECT_EQ(point.status, Status::Ok);
    EXPECT_TRUE(point.settled);
    EXPECT_EQ(point.period, 2);
    EXPECT_LT(point.spectralRadius, 1);
  }
  EXPECT_EQ(r.points[0].perturbed, 1);
  EXPECT_EQ(r.points[1].perturbed, 0);
  // the stable gait's own cycle is its fixed point's: the same spectral radius
  const auto stable =
      engine::sweepAttractor({}, Parameter::Slope, {3 * kDegree}, {kGait}, settings);
  const auto fp = engine::findFixedPoint(PlanarParams{}, kGait, Settings{});
  EXPECT_EQ(stable.points[0].perturbed, 0);
  EXPECT_NEAR(stable.points[0].spectralRadius, fp.spectralRadius, 1e-6);
}

TEST(EngineBatch, SweepIsTheSameBitForBitForAnyNumberOfThreads) {
  std::vector<double> slopes;
  for (double a = 2.0; a <= 5.61; a += 0.4) slopes.push_back(a * kDegree);
  // a start per slope, as a caller continuing along the branch would give
  std::vector<Reduced> starts(slopes.size(), kGait);
  starts[1] = {-0.26, 1.05, 0.4};
  const auto one = engine::sweepAttractor({}, Parameter::Slope, slopes, starts, sweepSettings(1));
  for (const int threads : {3, 15}) {
    const auto many =
        engine::sweepAttractor({}, Parameter::Slope, slopes, starts, sweepSettings(threads));
    ASSERT_EQ(many.points.size(), one.points.size());
    for (std::size_t i = 0; i < slopes.size(); ++i)
      EXPECT_TRUE(samePoints(one.points[i], many.points[i])) << threads << " threads, slope " << i;
    EXPECT_EQ(many.stats.rhsEvaluations, one.stats.rhsEvaluations);
  }
}

// A cancel reaches the cells being walked, not only the ones not yet taken: cells that would walk
// 1e5 steps (nothing settles to 1e-300) end at once, cancelled, and so does the batch.
TEST(EngineBatch, CancelStopsTheCellsBeingWalked) {
  Settings s;
  s.Threads = 2;
  s.MaxSteps = 100000;  // half a minute of walking, were the cancel not to reach it
  s.SettleTol = 1e-300;
  const std::vector<Reduced> starts(4, kGait);
  const auto r = engine::basinCells(PlanarParams{}, kGait, starts, s,
                                    [](std::size_t, std::size_t) { return false; });
  EXPECT_EQ(r.status, Status::Cancelled);
  for (const auto& cell : r.cells) {
    EXPECT_EQ(cell.status, Status::Cancelled);
    EXPECT_LT(cell.steps, s.MaxSteps);
  }
  const auto sweep = engine::sweepAttractor(
      {}, Parameter::Slope, {3 * kDegree, 3 * kDegree}, {kGait},
      [] {
        Settings t;
        t.Threads = 2;
        t.MaxSteps = 100000;
        t.RepeatTol = 1e-300;
        return t;
      }(),
      [](std::size_t, std::size_t) { return false; });
  EXPECT_EQ(sweep.status, Status::Cancelled);
  for (const auto& point : sweep.points) EXPECT_EQ(point.status, Status::Cancelled);
}

TEST(EngineBatch, ProgressComesOnTheCallingThreadAndCanCancel) {
  std::vector<double> slopes(60, 3 * kDegree);
  Settings s = sweepSettings(2);
  s.Block = 8;
  s.MaxSteps = 16;
  s.ProgressInterval = 1e-3;
  const auto caller = std::this_thread::get_id();
  std::size_t calls = 0, lastDone = 0, doneAtCancel = 0;
  bool onCaller = true, monotone = true;
  const auto cancelAtOnce = [&](std::size_t done, std::size_t total) {
    onCaller = onCaller && std::this_thread::get_id() == caller;
    monotone = monotone && done >= lastDone && total == slopes.size();
    if (calls++ == 0) doneAtCancel = done;
    lastDone = done;
    return false;
  };
  const auto r = engine::sweepAttractor({}, Parameter::Slope, slopes, {kGait}, s, cancelAtOnce);
  EXPECT_TRUE(onCaller);
  EXPECT_TRUE(monotone);
  EXPECT_GE(calls, 1u);
  std::size_t cancelled = 0;
  for (const auto& p : r.points) cancelled += p.status == Status::Cancelled;
  // a cancel takes effect when it comes before the workers have taken every item (a slow,
  // serialising run such as valgrind's may finish first and get only the final report)
  // (each worker holds at most one unfinished item, so an early cancel leaves some untaken)
  if (doneAtCancel + s.Threads < slopes.size()) {
    EXPECT_EQ(r.status, Status::Cancelled);
    EXPECT_GT(cancelled, 0u);
  }
  if (cancelled > 0) {
    EXPECT_EQ(r.status, Status::Cancelled);
  }

  // uncancelled: the last report counts every item
  std::vector<double> few(4, 3 * kDegree);
  lastDone = 0;
  const auto r2 = engine::sweepAttractor(
      {}, Parameter::Slope, few, {kGait}, s, [&](std::size_t done, std::size_t) {
        onCaller = onCaller && std::this_thread::get_id() == caller;
        lastDone = done;
        return true;
      });
  EXPECT_EQ(r2.status, Status::Ok);
  EXPECT_EQ(lastDone, few.size());
  EXPECT_TRUE(onCaller);
}

Settings basinSettings(int threads) {
  Settings s;
  s.MaxSteps = 40;
  s.Threads = threads;
  return s;
}

TEST(EngineBatch, BasinCellsOfTheGaitAFarStartAndAnotherAttractor) {
  const std::vector<Reduced> starts = {
      kGait,                // the fixed point itself
      {-0.27, 1.15, 0.35},  // close by
      {-0.27, 0.1, 0.0},    // far too slow: falls back at once
      {-0.27, 5.0, 0.0},    // far too fast: falls forward at once
  };
  const auto r = engine::basinCells(PlanarParams{}, kGait, starts, basinSettings(0));
  ASSERT_EQ(r.status, Status::Ok) << r.detail;
  EXPECT_EQ(r.cells[0].outcome, BasinOutcome::ReachesGait);
  EXPECT_EQ(r.cells[0].steps, 1);
  EXPECT_EQ(r.cells[0].period, 1);
  EXPECT_EQ(r.cells[1].outcome, BasinOutcome::ReachesGait);
  EXPECT_GT(r.cells[1].steps, 1);
  for (int i : {2, 3}) {
    EXPECT_EQ(r.cells[i].outcome, BasinOutcome::Falls) << i;
    EXPECT_EQ(r.cells[i].steps, 1) << i;
    EXPECT_EQ(r.cells[i].status, Status::Fell) << i;
    EXPECT_TRUE(std::isnan(r.cells[i].period)) << i;
  }

  // past the doubling the period-one gait is unstable: a start near it ends on the period-two
  // attractor
  const PlanarParams steep = engine::withParameter({}, Parameter::Slope, 4.5 * kDegree);
  const auto unstable = engine::findFixedPoint(steep, {-0.31, 1.15, 0.15}, Settings{});
  ASSERT_EQ(unstable.status, Status::Ok);
  EXPECT_LT(unstable.eigenvalues[0].real(), -1);
  Reduced nearby = unstable.x;
  nearby[1] += 1e-3;
  Settings longer = basinSettings(0);
  longer.MaxSteps = 200;
  longer.SettleTol = 1e-7;
  const auto two = engine::basinCells(steep, unstable.x, {nearby}, longer);
  EXPECT_EQ(two.cells[0].outcome, BasinOutcome::OtherAttractor);
  EXPECT_EQ(two.cells[0].period, 2);
  // and with too few steps to settle, undecided
  const auto undecided = engine::basinCells(steep, unstable.x, {nearby}, basinSettings(0));
  EXPECT_EQ(undecided.cells[0].outcome, BasinOutcome::Undecided);
  EXPECT_EQ(undecided.cells[0].steps, basinSettings(0).MaxSteps);
}

// The start whose swing grazes (see engine_step_test) carries the flag on its basin cell; the
// gait's own cell does not.
TEST(EngineBatch, BasinCellsCarryTheGrazingFlag) {
  PlanarParams light;
  light.M = 4;
  light.Mp = 12;
  light.L = 0.9;
  light.slope = 2.5 * kDegree;
  const auto gait = engine::findFixedPoint(light, {-0.27, 1.09, 0.38}, Settings{});
  ASSERT_EQ(gait.status, Status::Ok);
  const auto r =
      engine::basinCells(light, gait.x, {gait.x, {-0.273, 0.92, 0.3914}}, basinSettings(0));
  ASSERT_EQ(r.status, Status::Ok) << r.detail;
  EXPECT_FALSE(r.cells[0].grazing);
  EXPECT_TRUE(r.cells[1].grazing);
}

TEST(EngineBatch, BasinMapIsTheSameBitForBitForAnyNumberOfThreads) {
  const auto starts = engine::gridStarts(kGait, 1, 0.6, 1.6, 6, 2, -0.2, 1.0, 5);
  ASSERT_EQ(starts.size(), 30u);
  // first axis fastest
  EXPECT_EQ(starts[1][1], 0.6 + 0.2);
  EXPECT_EQ(starts[1][2], -0.2);
  EXPECT_EQ(starts[6][2], -0.2 + 0.3);
  EXPECT_EQ(starts[29][0], kGait[0]);
  const auto one = engine::basinCells(PlanarParams{}, kGait, starts, basinSettings(1));
  int reached = 0, fell = 0;
  for (const auto& c : one.cells) {
    reached += c.outcome == BasinOutcome::ReachesGait;
    fell += c.outcome == BasinOutcome::Falls;
  }
  EXPECT_GT(reached, 0);
  EXPECT_GT(fell, 0);
  for (const int threads : {4, 15}) {
    const auto many = engine::basinCells(PlanarParams{}, kGait, starts, basinSettings(threads));
    for (std::size_t i = 0; i < starts.size(); ++i)
      EXPECT_TRUE(sameCells(one.cells[i], many.cells[i])) << threads << " threads, cell " << i;
    EXPECT_EQ(many.stats.rhsEvaluations, one.stats.rhsEvaluations);
  }
}

TEST(EngineBatch, BadBatchesAreRejected) {
  const double nan = std::nan("");
  Settings threads = sweepSettings(5000);
  EXPECT_EQ(engine::sweepAttractor({}, Parameter::Slope, {0.05}, {kGait}, threads).status,
            Status::BadInput);
  EXPECT_EQ(engine::sweepAttractor({}, Parameter::Slope, {0.05, 0.06}, {kGait, kGait, kGait},
                                   sweepSettings(1))
                .status,
            Status::BadInput);
  // one bad value spoils only its own point
  const auto mixed =
      engine::sweepAttractor({}, Parameter::LegLength, {1.0, -1.0}, {kGait}, sweepSettings(1));
  EXPECT_EQ(mixed.status, Status::Ok);
  EXPECT_EQ(mixed.points[1].status, Status::BadInput);
  EXPECT_EQ(engine::basinCells(PlanarParams{}, {nan, 0, 0}, {kGait}, basinSettings(1)).status,
            Status::BadInput);
  const auto cells = engine::basinCells(PlanarParams{}, kGait, {{nan, 1, 1}}, basinSettings(1));
  EXPECT_EQ(cells.cells[0].status, Status::BadInput);
  EXPECT_TRUE(engine::gridStarts(kGait, 1, 0, 1, 3, 1, 0, 1, 3).empty());
  EXPECT_TRUE(engine::gridStarts(kGait, 0, 0, 1, 0, 1, 0, 1, 3).empty());
  // an empty batch is done at once
  EXPECT_EQ(engine::basinCells(PlanarParams{}, kGait, {}, basinSettings(0)).status, Status::Ok);
}

}  // namespace
