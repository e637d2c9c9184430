// SPDX-License-Identifier: BSD-3-Clause
// The road to chaos against its targets: a period-k gait's Newton solve (multiple shooting)
// against k period-one solves, the whole cascade of the default walker to its fourth doubling,
// and what the sweep's Lyapunov exponents cost. Prints one table; run by bench/run.sh.
//
//   cascade_bench [--quick]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "cascade.h"
#include "engine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDegree = M_PI / 180;
const engine::Reduced kGait{-0.271028680498840, 1.092383589884323, 0.377373948908717};

// Median over `runs` of the time of fn(), in seconds.
double medianTime(int runs, const std::function<void()>& fn) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto a = Clock::now();
    fn();
    times.push_back(std::chrono::duration<double>(Clock::now() - a).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

engine::PlanarParams onSlope(double degrees) {
  engine::PlanarParams p;
  p.slope = degrees * kDegree;
  return p;
}

// The period-k cycle the walk settles on at the slope, from the period-one gait followed there.
std::vector<engine::Reduced> attractor(double degrees, int k) {
  const auto c = engine::continueGait(engine::PlanarParams{}, kGait, engine::Parameter::Slope,
                                      3 * kDegree, degrees * kDegree, 0.25 * kDegree, {});
  engine::Reduced x = c.points.back().x;
  x[0] += 1e-4;
  const auto p = onSlope(degrees);
  for (int s = 0; s < 2000; ++s) x = engine::stepMap(p, x, {}, false).next;
  std::vector<engine::Reduced> cycle{x};
  for (int s = 1; s < k; ++s) cycle.push_back(engine::stepMap(p, cycle.back(), {}, false).next);
  return cycle;
}

// The same offset of every state of a cycle: each Newton solve starts as far from its answer.
std::vector<engine::Reduced> offset(std::vector<engine::Reduced> x, double by) {
  for (auto& s : x)
    for (double& c : s) c += by;
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int runs = quick ? 3 : 15;
  std::printf("road to chaos (%u cores)\n\n", std::thread::hardware_concurrency());

  // period-one solve: the existing Newton on P(x) - x, from the gait offset by 1e-4
  const auto p1 = onSlope(4.6);
  const auto one = attractor(4.6, 1);
  const engine::FixedPointResult gait1 = engine::findFixedPoint(p1, one[0], {});
  const auto guess1 = offset({gait1.x}, 1e-4);
  int iterations1 = 0;
  const double t1 =
      medianTime(runs, [&] { iterations1 = engine::findFixedPoint(p1, guess1[0], {}).iterations; });
  std::printf("period-one solve (4.6 deg, guess off by 1e-4): %.2f ms, %d iterations\n\n", t1 * 1e3,
              iterations1);
  std::printf("%-8s %-8s %12s %11s %14s %8s\n", "period", "slope", "solve (ms)", "iterations",
              "/ (k x one)", "target");
  struct Case {
    int k;
    double slope;
  };
  bool allMet = true;
  for (const Case c : {Case{2, 4.6}, Case{4, 4.95}, Case{8, 5.02}, Case{16, 5.036}}) {
    const auto p = onSlope(c.slope);
    const auto cycle = engine::findPeriodicGait(p, attractor(c.slope, c.k), c.k, {});
    const auto guess = offset(cycle.x, 1e-4);
    int iterations = 0, least = 0;
    const double t = medianTime(runs, [&] {
      const auto g = engine::findPeriodicGait(p, guess, c.k, {});
      iterations = g.iterations;
      least = g.leastPeriod;
    });
    const double ratio = t / (c.k * t1);
    const bool met = ratio <= 1.2 && least == c.k;
    allMet = allMet && met;
    std::printf("%-8d %-8.3f %12.2f %11d %14.2f %8s\n", c.k, c.slope, t * 1e3, iterations, ratio,
                met ? "met" : "MISSED");
  }
  std::printf("target: a period-k solve within k x a period-one solve + 20%%: %s\n\n",
              allMet ? "met" : "MISSED");

  // the whole cascade to the fourth doubling
  engine::CascadeResult cascade;
  const double tc = medianTime(quick ? 1 : 5, [&] {
    cascade = engine::followCascade(engine::PlanarParams{}, {kGait}, engine::Parameter::Slope,
                                    3 * kDegree, 5.1 * kDegree, 0.1 * kDegree, 4, {});
  });
  std::printf(
      "cascade of the default walker, 3 to 5.1 deg, to the 4th doubling: %.2f s, %d gait "
      "solves; doublings",
      tc, cascade.evaluations);
  for (const double d : cascade.doublings) std::printf(" %.6f", d / kDegree);
  std::printf(" deg\ntarget: <= 5 s on 15 cores: %.2f s, %s\n\n", tc, tc <= 5 ? "met" : "MISSED");

  // the sweep's Lyapunov exponents: what they add to a sweep's walks
  // (each value from its period-one gait, followed there, a little off it: the sweep's starts)
  const double spacing = (quick ? 0.1 : 0.02) * kDegree;
  engine::Settings onRange;  // the gaits at the values `spacing` apart
  onRange.OnRange = true;
  const auto branch =
      engine::continueGait(engine::PlanarParams{}, attractor(4.2, 1)[0], engine::Parameter::Slope,
                           4.2 * kDegree, 5.1 * kDegree, spacing, onRange);
  const std::vector<double>& values = branch.values;
  std::vector<engine::Reduced> starts;
  for (const auto& g : branch.points) starts.push_back({g.x[0] + 1e-4, g.x[1], g.x[2]});
  engine::Settings plain, with;
  with.LyapunovSteps = 256;
  const double ts = medianTime(quick ? 1 : 3, [&] {
    engine::sweepAttractor(engine::PlanarParams{}, engine::Parameter::Slope, values, {kGait},
                           plain);
  });
  const double tl = medianTime(quick ? 1 : 3, [&] {
    engine::sweepAttractor(engine::PlanarParams{}, engine::Parameter::Slope, values, starts, with);
  });
  std::printf(
      "sweep of %zu slopes: %.2f s; with LyapunovSteps 256: %.2f s (+%.0f%%): off by "
      "default\n",
      values.size(), ts, tl, 100 * (tl / ts - 1));
  return 0;
}
