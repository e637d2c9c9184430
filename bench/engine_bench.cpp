// The walking engine's benchmarks, against its targets:
//   one planar step at RelTol 1e-11       <= 200 us on one core, <= 2x its model evaluations
//   fixed point with eigenvalues          <= 10 ms
//   batch speed-up at 15 threads          >= 70% parallel efficiency
//   memory per thread                     constant in the number of steps (no allocation)
//   501-slope sweep, 512 steps at most    <= 60 s on 15 cores
//   201x201 basin, 60 steps at most       <= 60 s on 15 cores
// Times are medians of repeated runs; the machine is shared, so ratios measured in one run are
// what to compare. Usage: engine_bench [--quick] (--quick skips the two full-size batches).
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
  std::printf("target: step at 1e-11 <= 200 us: %.1f us, %s; <= 2x its evaluations: %.2fx, %s\n\n",
              stepAt11 * 1e6, verdict(stepAt11 <= 200e-6), ratioAt11, verdict(ratioAt11 <= 2));

  // --- step map with Jacobian, fixed point, period doubling --------------------------------------
  const engine::Settings defaults;
  const double mapTime = median(51, [&] { engine::stepMap({}, kGait, defaults, true); });
  const engine::Reduced rough{-0.27, 1.08, 0.30};
  engine::FixedPointResult fp;
  const double fpTime = median(21, [&] { fp = engine::findFixedPoint({}, rough, defaults); });
  std::printf("step map with Jacobian (variational): %.2f ms\n", mapTime * 1e3);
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
  {
    const auto starts = engine::gridStarts(kGait, 1, 0.6, 1.6, 60, 2, -0.2, 1.0, 60);
    engine::Settings s;
    s.MaxSteps = 60;
    std::printf("%-34s %8s %10s %9s %11s\n", "basin 60x60, 60 steps: threads", "", "seconds",
                "speed-up", "efficiency");
    double serial = 0, efficiencyAll = 0;
    std::vector<int> counts = {1, 2, 4, 8, 12, cores};
    counts.erase(std::remove_if(counts.begin(), counts.end(), [&](int n) { return n > cores; }),
                 counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    for (const int n : counts) {
      s.Threads = n;
      const double t = median(5, [&] { engine::basinCells({}, kGait, starts, s); });
      if (n == 1) serial = t;
      const double efficiency = serial / (n * t);
      if (n == cores) efficiencyAll = efficiency;
      std::printf("%34d %8s %10.3f %9.2f %10.0f%%\n", n, "", t, serial / t, 100 * efficiency);
    }
    std::printf("target: efficiency >= 70%% at %d threads: %.0f%%, %s\n\n", cores,
                100 * efficiencyAll, verdict(efficiencyAll >= 0.7));
  }
  if (quick) return 0;

  // --- the full-size batches on every core -----------------------------------------------------
  {
    // start states: the period-one gait along the whole range, by continuation
    std::vector<double> slopes;
    for (int i = 0; i <= 500; ++i) slopes.push_back((0.5 + 0.01 * i) * kDegree);
    engine::Settings s;
    s.RelTol = 1e-9;  // the walking library's sweep tolerances
    s.AbsTol = 1e-10;
    s.NewtonTol = 1e-8;
    const auto t0 = Clock::now();
    const auto up = engine::continueGait({}, kGait, engine::Parameter::Slope, 3 * kDegree,
                                         5.5 * kDegree, 0.01 * kDegree, s);
    const auto down = engine::continueGait({}, kGait, engine::Parameter::Slope, 3 * kDegree,
                                           0.5 * kDegree, 0.01 * kDegree, s);
    std::vector<engine::Reduced> starts(slopes.size(), kGait);
    for (std::size_t i = 0; i < down.points.size(); ++i)
      starts[250 - i] = down.points[i].x;  // 3 degrees is slope index 250
    for (std::size_t i = 0; i < up.points.size(); ++i) starts[250 + i] = up.points[i].x;
    const auto t1 = Clock::now();
    const auto sweep = engine::sweepAttractor({}, engine::Parameter::Slope, slopes, starts, s);
    const auto t2 = Clock::now();
    long steps = 0, fell = 0;
    for (const auto& p : sweep.points) {
      steps += p.steps;
      fell += p.status != engine::Status::Ok;
    }
    std::printf(
        "sweep: 501 slopes 0.5..5.5 deg, up to 512 steps, %d threads: %.2f s (%ld steps, "
        "%ld fell; start states by continuation %.2f s), target <= 60 s: %s\n",
        cores, seconds(t1, t2), steps, fell, seconds(t0, t1), verdict(seconds(t1, t2) <= 60));
  }
  {
    const auto starts = engine::gridStarts(kGait, 1, 0.6, 1.6, 201, 2, -0.2, 1.0, 201);
    engine::Settings s;
    s.MaxSteps = 60;
    const auto t0 = Clock::now();
    const auto basin = engine::basinCells({}, kGait, starts, s);
    const double t = seconds(t0, Clock::now());
    long counts[4] = {0, 0, 0, 0};
    for (const auto& c : basin.cells) ++counts[static_cast<int>(c.outcome)];
    std::printf(
        "basin: 201x201 starts (stance rate 0.6..1.6, swing rate -0.2..1.0), up to 60 "
        "steps, %d threads: %.2f s (falls %ld, gait %ld, other %ld, undecided %ld), "
        "target <= 60 s: %s\n",
        cores, t, counts[0], counts[1], counts[2], counts[3], verdict(t <= 60));
  }
  return 0;
}
