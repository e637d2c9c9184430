// SPDX-License-Identifier: BSD-3-Clause
// The walking engine's benchmarks, against its targets:
//   one planar step at RelTol 1e-11       <= 200 us on one core, <= 2x its model evaluations
//   the guard's check points in each step  within 10% of the step without them: <= 1.36x its
//                                          model evaluations (1.24x without)
//   fixed point with eigenvalues          <= 10 ms
//   batch speed-up at 15 threads          >= 70% parallel efficiency
//   memory per thread                     constant in the number of steps (no allocation)
//   501-slope sweep, 512 steps at most    <= 60 s on 15 cores
//   201x201 basin, 60 steps at most       <= 60 s on 15 cores
// The sweep and the basin are the workloads of make sweep and make basin: the same slopes and
// start states (toolbox/demos/sweep_main.m), the same plane of starts (toolbox/demos/basin_main.m).
// Times are medians of repeated runs; the machine is shared, so ratios measured in one run are what
// to compare. Usage: engine_bench [--quick] (--quick skips the two full-size batches).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "planar_model.h"
#include "spatial_gait.h"

// Every allocation of the process is counted, to show that steps allocate nothing. (GCC takes
// the replaced operator delete's free for a mismatch with the replaced operator new.)
static std::atomic<long> allocations{0};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDegree = M_PI / 180;
const engine::Reduced kGait{-0.271028680498840, 1.092383589884323, 0.377373948908717};

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Median over `runs` of the time of fn(), in seconds.
double median(int runs, const std::function<void()>& fn) {
  std::vector<double> t(runs);
  for (double& x : t) {
    const auto a = Clock::now();
    fn();
    x = seconds(a, Clock::now());
  }
  std::sort(t.begin(), t.end());
  return t[runs / 2];
}

long peakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

const char* verdict(bool ok) { return ok ? "meets" : "MISSES"; }

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Element i of Octave's linspace(from, to, n).
double linspaceAt(double from, double to, int n, int i) {
  return i == n - 1 ? to : from + i * ((to - from) / (n - 1));
}

// The plane of starts of make basin (toolbox/batches/basin_map.m), n x n: stance angle -0.40..-0.18
// rad, stance rate 0.80..1.60 rad/s (varying fastest), the swing rate in the gait's proportion to
// the stance rate.
std::vector<engine::Reduced> basinPlane(const engine::Reduced& gait, int n) {
  std::vector<engine::Reduced> starts;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double rate = linspaceAt(0.80, 1.60, n, i);
      starts.push_back({linspaceAt(-0.40, -0.18, n, j), rate, gait[2] * rate / gait[1]});
    }
  return starts;
}

// Slopes of a shape-preserving piecewise cubic through (x, y), x increasing (the derivatives of
// Fritsch and Carlson's monotone interpolation, three-point formulas at the ends): what Octave's
// interp1(..., 'pchip') computes.
std::vector<double> pchipSlopes(const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t n = x.size();
  std::vector<double> h(n - 1), del(n - 1), d(n, 0.0);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    h[k] = x[k + 1] - x[k];
    del[k] = (y[k + 1] - y[k]) / h[k];
  }
  const auto sameSign = [](double a, double b) { return (a > 0 && b > 0) || (a < 0 && b < 0); };
  const auto opposite = [](double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); };
  if (n == 2) return {del[0], del[0]};
  // an end: the three-point formula, kept to the data's shape
  const auto end = [&](double hNear, double hFar, double dNear, double dFar) {
    const double v = ((2 * hNear + hFar) * dNear - hNear * dFar) / (hNear + hFar);
    if (!sameSign(v, dNear)) return 0.0;
    if (opposite(dNear, dFar) && std::fabs(v) > std::fabs(3 * dNear)) return 3 * dNear;
    return v;
  };
  d[0] = end(h[0], h[1], del[0], del[1]);
  d[n - 1] = end(h[n - 2], h[n - 3], del[n - 2], del[n - 3]);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    if (!sameSign(del[k - 1], del[k])) continue;  // an extremum or a flat piece: zero slope
    const double hsum = h[k - 1] + h[k];
    const double w1 = (hsum + h[k - 1]) / (3 * hsum), w2 = (hsum + h[k]) / (3 * hsum);
    const double big = std::max(std::fabs(del[k - 1]), std::fabs(del[k]));
    const double small = std::min(std::fabs(del[k - 1]), std::fabs(del[k]));
    d[k] = small / (w1 * del[k - 1] / big + w2 * del[k] / big);
  }
  return d;
}

double pchipAt(const std::vector<double>& x, const std::vector<double>& y,
               const std::vector<double>& d, double at) {
  std::size_t k = 0;
  while (k + 2 < x.size() && at >= x[k + 1]) ++k;
  const double h = x[k + 1] - x[k], s = at - x[k];
  const double delta = (y[k + 1] - y[k]) / h;
  const double del1 = (d[k] - delta) / h, del2 = (d[k + 1] - delta) / h;
  const double c3 = (del1 + del2) / h, c2 = -(del1 + del2) - del1;
  return ((c3 * s + c2) * s + d[k]) * s + y[k];
}

// The start states of make sweep (toolbox/demos/sweep_main.m): the period-one gait by Newton's
// method at 3, 4, 5 and 5.5 degrees and from 3 down to 2, 1 and 0.5, each from the one before,
// interpolated to every slope.
std::vector<engine::Reduced> sweepStarts(const std::vector<double>& slopes,
                                         const engine::Settings& s) {
  std::vector<double> at;
  std::vector<engine::Reduced> gait;
  const auto follow = [&](std::initializer_list<double> degrees, engine::Reduced x) {
    for (const double deg : degrees) {
      engine::PlanarParams p;
      p.slope = deg * kDegree;
      x = engine::findFixedPoint(p, x, s).x;
      at.push_back(p.slope);
      gait.push_back(x);
    }
  };
  follow({3, 4, 5, 5.5}, {-0.27, 1.09, 0.38});
  follow({2, 1, 0.5}, gait[0]);
  std::vector<std::size_t> order(at.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
  std::vector<double> x;
  for (const std::size_t k : order) x.push_back(at[k]);
  std::vector<engine::Reduced> starts(slopes.size());
  for (int c = 0; c < 3; ++c) {
    std::vector<double> y;
    for (const std::size_t k : order) y.push_back(gait[k][c]);
    const std::vector<double> d = pchipSlopes(x, y);
    for (std::size_t i = 0; i < slopes.size(); ++i) starts[i][c] = pchipAt(x, y, d, slopes[i]);
  }
  return starts;
}

// The planar model alone: one evaluation, in seconds.
double kernelTime() {
  const PlanarParams p{5, 10, 9.81, 1, 0, 3 * kDegree, 0.5};
  volatile double sink = 0;
  const int n = 200000;
  return median(15,
                [&] {
                  double acc = 0;
                  for (int i = 0; i < n; ++i) {
                    const PlanarState q{-0.27 + 1e-9 * i, 0.27, 1.09, 0.38, 0};
                    acc += computePlanarDynamics(q, p)[2];
                  }
                  sink = sink + acc;
                }) /
         n;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  // the machine may be shared: its load caps what the last cores can give
  std::printf("walking engine benchmarks (%d cores, load average %s)\n\n", cores,
              load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1)).c_str());

  // --- one step, against its model evaluations -------------------------------------------------
  const double kernel = kernelTime();
  std::printf("planar model evaluation: %.3f us\n\n", kernel * 1e6);
  std::printf("%-28s %8s %8s %10s %12s %8s\n", "planar step (3 deg gait)", "RelTol", "evals",
              "us/step", "us of evals", "ratio");
  double stepAt11 = 0, ratioAt11 = 0;
  for (const double tol : {1e-10, 1e-11, 1e-12}) {
    engine::Settings s;
    s.RelTol = tol;
    s.AbsTol = tol / 10;
    engine::Walker walker;
    const engine::State q = engine::expandPlanar(kGait);
    const long evals = engine::step(walker, q, s).stats.rhsEvaluations;
    const int reps = 200;
    const double t = median(21,
                            [&] {
                              for (int i = 0; i < reps; ++i) engine::step(walker, q, s);
                            }) /
                     reps;
    const double ratio = t / (evals * kernel);
    std::printf("%-28s %8.0e %8ld %10.1f %12.1f %8.2f\n", "", tol, evals, t * 1e6,
                evals * kernel * 1e6, ratio);
    if (tol == 1e-11) {
      stepAt11 = t;
      ratioAt11 = ratio;
    }
  }
  std::printf("target: step at 1e-11 <= 200 us: %.1f us, %s; <= 2x its evaluations: %.2fx, %s\n",
              stepAt11 * 1e6, verdict(stepAt11 <= 200e-6), ratioAt11, verdict(ratioAt11 <= 2));
  // the guard read at three points inside every accepted step (crossing pairs between two step
  // ends): within 10% of the step's cost without them, 1.24x its evaluations
  std::printf("target: with the guard's check points, step <= 1.36x its evaluations: %.2fx, %s\n\n",
              ratioAt11, verdict(ratioAt11 <= 1.24 * 1.1));

  // --- step map with Jacobian, fixed point, period doubling --------------------------------------
  const engine::Settings defaults;
  const double mapTime =
      median(51, [&] { engine::stepMap(engine::PlanarParams{}, kGait, defaults, true); });
  const engine::Reduced rough{-0.27, 1.08, 0.30};
  engine::FixedPointResult fp;
  const double fpTime =
      median(21, [&] { fp = engine::findFixedPoint(engine::PlanarParams{}, rough, defaults); });
  std::printf("step map with Jacobian (variational): %.2f ms\n", mapTime * 1e3);
  // the spatial walker's (five sensitivity columns) on its gait at w = 0.1
  // (followed in w from the planar gait at w = 0)
  engine::SpatialParams spatialWalker{5, 10, 9.81, 1, 3 * kDegree, 0};
  engine::SpatialReduced spatialGait{0, kGait[0], 0, kGait[1], kGait[2] - kGait[1]};
  for (int k = 0; k <= 4; ++k) {
    spatialWalker.w = 0.1 * k / 4;
    spatialGait = engine::findSpatialGait(spatialWalker, spatialGait, defaults).x;
  }
  const double spatialMapTime =
      median(51, [&] { engine::spatialStepMap(spatialWalker, spatialGait, defaults, true); });
  std::printf("spatial step map with Jacobian (variational, w = 0.1): %.2f ms\n",
              spatialMapTime * 1e3);
  std::printf(
      "fixed point with eigenvalues from [-0.27 1.08 0.30]: %.2f ms (%d Newton iterations,"
      " residual %.1e), target <= 10 ms: %s\n",
      fpTime * 1e3, fp.iterations, fp.residual, verdict(fpTime <= 10e-3));
  engine::PeriodDoublingResult pd;
  const double pdTime = median(3, [&] {
    pd = engine::locatePeriodDoubling({}, kGait, engine::Parameter::Slope, 3 * kDegree, 5 * kDegree,
                                      0.25 * kDegree, defaults);
  });
  std::printf("first period doubling: slope %.6f deg in %.1f ms (%d gait solves)\n\n",
              pd.value / kDegree, pdTime * 1e3, pd.evaluations);

  // --- memory: allocations per step, and the peak RSS after walks of growing length ------------
  {
    engine::Walker walker;
    engine::Settings s;
    s.MaxSteps = 40000;
    const long before = allocations.load();
    engine::step(walker, engine::expandPlanar(kGait), defaults);
    const long perStep = allocations.load() - before;
    long walkAllocations = 0;
    std::printf("memory: %ld allocations per step; peak RSS after walks of", perStep);
    std::vector<long> peaks;
    for (const int n : {200, 20000, 40000}) {
      const long allocs0 = allocations.load();
      engine::walk(walker, engine::expandPlanar(kGait), n, s);
      walkAllocations += allocations.load() - allocs0;
      peaks.push_back(peakRssKb());
      std::printf(" %d: %ld kB,", n, peaks.back());
    }
    std::printf(" %ld allocations in all: constant per thread: %s\n\n", walkAllocations,
                verdict(perStep == 0 && walkAllocations == 0 && peaks[2] == peaks[1]));
  }

  // --- speed-up of a batch from 1 to all cores ---------------------------------------------------
  // After a warm-up on every core, each round times every thread count once, in an order that
  // rotates from round to round (so that no count always runs first or last, on a machine whose
  // load drifts); the speed-up at n threads is the median over the rounds of the round's
  // one-thread time over its n-thread time.
  const engine::Reduced gait3 =
      engine::findFixedPoint(engine::PlanarParams{}, {-0.27, 1.09, 0.38}, {}).x;
  {
    const int side = 61;
    const auto starts = basinPlane(gait3, side);
    engine::Settings s;
    s.MaxSteps = 60;
    std::vector<int> counts = {1, 2, 4, 8, 12, cores};
    counts.erase(std::remove_if(counts.begin(), counts.end(), [&](int n) { return n > cores; }),
                 counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    const int rounds = 7;
    // warm-up: every core, the caches, the pages
    engine::basinCells(engine::PlanarParams{}, gait3, starts, s);
    std::vector<std::vector<double>> times(counts.size(), std::vector<double>(rounds));
    for (int r = 0; r < rounds; ++r)
      for (std::size_t k = 0; k < counts.size(); ++k) {
        const std::size_t c = (k + r) % counts.size();
        s.Threads = counts[c];
        const auto a = Clock::now();
        engine::basinCells(engine::PlanarParams{}, gait3, starts, s);
        times[c][r] = seconds(a, Clock::now());
      }
    std::printf(
        "basin %dx%d (plane of make basin), 60 steps, %d interleaved rounds after a warm-up\n",
        side, side, rounds);
    std::printf("%-34s %8s %10s %9s %11s\n", "threads", "", "seconds", "speed-up", "efficiency");
    double efficiencyAll = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
      std::vector<double> ratios(rounds);
      for (int r = 0; r < rounds; ++r) ratios[r] = times[0][r] / times[c][r];
      const double speedUp = medianOf(ratios), efficiency = speedUp / counts[c];
      if (counts[c] == cores) efficiencyAll = efficiency;
      std::printf("%34d %8s %10.3f %9.2f %10.0f%%\n", counts[c], "", medianOf(times[c]), speedUp,
                  100 * efficiency);
    }
    std::printf(
        "(seconds: median time; speed-up: median of the per-round ratios to one thread)\n"
        "target: efficiency >= 70%% at %d threads: %.0f%%, %s\n\n",
        cores, 100 * efficiencyAll, verdict(efficiencyAll >= 0.7));
  }
  if (quick) return 0;

  // --- the full-size batches on every core -----------------------------------------------------
  {
    // the slopes and start states of make sweep, at its tolerances
    std::vector<double> slopes;
    for (int i = 50; i <= 550; ++i) slopes.push_back(i / 100.0 * kDegree);
    engine::Settings s;
    s.RelTol = 1e-9;
    s.AbsTol = 1e-10;
    s.NewtonTol = 1e-8;
    const auto t0 = Clock::now();
    const std::vector<engine::Reduced> starts = sweepStarts(slopes, s);
    const auto t1 = Clock::now();
    const auto sweep = engine::sweepAttractor({}, engine::Parameter::Slope, slopes, starts, s);
    const auto t2 = Clock::now();
    long steps = 0, fell = 0;
    for (const auto& p : sweep.points) {
      steps += p.steps;
      // a walk that used up its steps without settling did not fall
      fell += p.status != engine::Status::Ok && p.status != engine::Status::BudgetExhausted;
    }
    std::printf(
        "sweep: 501 slopes 0.5..5.5 deg, up to 512 steps, %d threads: %.2f s (%ld steps, "
        "%ld fell; start states %.2f s), target <= 60 s: %s\n",
        cores, seconds(t1, t2), steps, fell, seconds(t0, t1), verdict(seconds(t1, t2) <= 60));
  }
  {
    const auto starts = basinPlane(gait3, 201);
    engine::Settings s;
    s.MaxSteps = 60;
    const auto t0 = Clock::now();
    const auto basin = engine::basinCells(engine::PlanarParams{}, gait3, starts, s);
    const double t = seconds(t0, Clock::now());
    long counts[4] = {0, 0, 0, 0};
    for (const auto& c : basin.cells) ++counts[static_cast<int>(c.outcome)];
    std::printf(
        "basin: 201x201 starts (plane of make basin), up to 60 steps, %d threads: %.2f s "
        "(falls %ld, gait %ld, other %ld, undecided %ld), "
        "target <= 60 s: %s\n",
        cores, t, counts[0], counts[1], counts[2], counts[3], verdict(t <= 60));
  }
  return 0;
}
