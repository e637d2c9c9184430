// SPDX-License-Identifier: BSD-3-Clause
// Kernel benchmarks: nanoseconds per evaluation of each model operation over a fixed table of
// states along a step, against the pivoted solve of the same systems in the same precision and
// against the floor, the bare cost of the operation's sin, cos and pow calls.
//
// Each benchmark is named <operation>/<candidate>, candidate being closed (the model as the
// plug-ins run it), pivoted or floor. Every iteration evaluates the next state of the table, so
// the time per iteration is the time per evaluation. Before timing, the pivoted solves are
// checked against the closed forms on every state of the table, so that both compute the same.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "planar_model.h"
#include "planar_pivoted.h"
#include "spatial_model.h"
#include "spatial_reference.h"
#include "trig_floor.h"

namespace {

constexpr std::size_t kTableSize = 16;

constexpr double kPi = 3.14159265358979323846;

// The planar walker's parameters on a 3 degree slope, and its states along one swing of the
// passive gait, from heel strike to heel strike.
const PlanarParams kPlanarParams{5, 10, 9.81, 1, 0, 3 * kPi / 180, 0.5};
const std::array<PlanarState, kTableSize> kPlanarStates{{
    {-0.271136, 0.271292, 1.093016, 0.377126, 0.055173},
    {-0.224114, 0.276328, 0.925981, -0.159872, 0.055064},
    {-0.184382, 0.256673, 0.780156, -0.677307, 0.054957},
    {-0.150990, 0.213792, 0.654317, -1.150902, 0.054852},
    {-0.122976, 0.150386, 0.550234, -1.551662, 0.054748},
    {-0.099224, 0.070611, 0.472608, -1.846961, 0.054644},
    {-0.078361, -0.019873, 0.427401, -2.006131, 0.054542},
    {-0.058761, -0.114199, 0.418818, -2.009836, 0.054439},
    {-0.038701, -0.205026, 0.446737, -1.857863, 0.054338},
    {-0.016566, -0.285465, 0.506704, -1.569062, 0.054237},
    {0.008993, -0.349810, 0.592490, -1.173481, 0.054137},
    {0.039055, -0.393827, 0.699104, -0.702969, 0.054037},
    {0.074533, -0.414693, 0.824484, -0.185554, 0.053938},
    {0.116313, -0.410776, 0.969589, 0.355709, 0.053838},
    {0.165383, -0.381426, 1.137551, 0.901374, 0.053737},
    {0.222904, -0.326858, 1.332508, 1.433539, 0.053634},
}};

// The spatial walker with a 10 cm hip bar, and its states along a swing that starts rolling.
const SpatialParams kSpatialParams{5, 10, 9.81, 1, 0.1};
const std::array<SpatialState, kTableSize> kSpatialStates{{
    {0.020000, -0.250000, 0.500000, -0.080000, 1.000000, -1.600000},
    {0.018184, -0.224769, 0.454869, -0.056250, 0.893422, -1.784183},
    {0.017001, -0.202291, 0.404904, -0.032427, 0.793538, -1.961532},
    {0.016459, -0.182384, 0.350369, -0.008126, 0.700717, -2.125959},
    {0.016574, -0.164851, 0.291690, 0.016975, 0.615689, -2.271269},
    {0.017373, -0.149469, 0.229459, 0.043102, 0.539488, -2.391342},
    {0.018884, -0.135989, 0.164427, 0.070386, 0.473303, -2.480449},
    {0.021138, -0.124127, 0.097487, 0.098860, 0.418271, -2.533695},
    {0.024166, -0.113574, 0.029648, 0.128478, 0.375230, -2.547511},
    {0.027999, -0.104005, -0.038012, 0.159152, 0.344507, -2.520050},
    {0.032663, -0.095094, -0.104388, 0.190793, 0.325811, -2.451386},
    {0.038183, -0.086530, -0.168403, 0.223362, 0.318256, -2.343415},
    {0.044584, -0.078033, -0.229051, 0.256907, 0.320522, -2.199517},
    {0.051895, -0.069361, -0.285430, 0.291587, 0.331075, -2.024071},
    {0.060148, -0.060315, -0.336764, 0.327677, 0.348405, -1.821962},
    {0.069387, -0.050731, -0.382409, 0.365562, 0.371205, -1.598188},
}};

// Times f over the table, one state per iteration.
template <class State, class Params, class Operation>
void timeOverTable(benchmark::State& timer, const std::array<State, kTableSize>& states,
                   const Params& params, Operation operation) {
  std::size_t k = 0;
  for (auto _ : timer) {
    auto result = operation(states[k], params);
    benchmark::DoNotOptimize(result);
    k = (k + 1) % kTableSize;
  }
}

template <class Result>
double largestRelativeDifference(const Result& a, const Result& b) {
  double worst = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const double scale = std::max({std::fabs(a[k]), std::fabs(b[k]), 1.0});
    worst = std::max(worst, std::fabs(a[k] - b[k]) / scale);
  }
  return worst;
}

// The pivoted solves must compute what the closed forms compute, or their times compare nothing.
bool peersAgree() {
  constexpr double kTolerance = 1e-12;
  double worst = 0;
  for (const PlanarState& q : kPlanarStates) {
    worst = std::max(worst, largestRelativeDifference(computePlanarDynamics(q, kPlanarParams),
                                                      pivotedPlanarDynamics(q, kPlanarParams)));
    worst = std::max(worst, largestRelativeDifference(computePlanarImpact(q, kPlanarParams),
                                                      pivotedPlanarImpact(q, kPlanarParams)));
  }
  for (const SpatialState& q : kSpatialStates) {
    worst = std::max(worst, largestRelativeDifference(computeSpatialDynamics(q, kSpatialParams),
                                                      referenceSpatialDynamics(q, kSpatialParams)));
    worst = std::max(worst, largestRelativeDifference(computeSpatialImpact(q, kSpatialParams),
                                                      referenceSpatialImpact(q, kSpatialParams)));
  }
  if (worst > kTolerance) {
    std::fprintf(stderr, "pivoted solves differ from the closed forms by %g\n", worst);
    return false;
  }
  return true;
}

template <class State, class Params, class Operation>
void add(const std::string& name, const std::array<State, kTableSize>& states, const Params& params,
         Operation operation) {
  benchmark::RegisterBenchmark(name.c_str(), [&states, &params, operation](benchmark::State& t) {
    timeOverTable(t, states, params, operation);
  });
}

void registerAll() {
  const auto& ps = kPlanarStates;
  const auto& pp = kPlanarParams;
  add("planar_dynamics/closed", ps, pp, computePlanarDynamics);
  add("planar_dynamics/pivoted", ps, pp, pivotedPlanarDynamics);
  add("planar_dynamics/floor", ps, pp, planarDynamicsFloor);
  add("planar_impact/closed", ps, pp, computePlanarImpact);
  add("planar_impact/pivoted", ps, pp, pivotedPlanarImpact);
  add("planar_impact/floor", ps, pp, planarImpactFloor);
  add("planar_guard/closed", ps, pp, computePlanarGuard);
  add("planar_guard/floor", ps, pp, planarGuardFloor);

  const auto& ss = kSpatialStates;
  const auto& sp = kSpatialParams;
  add("spatial_dynamics/closed", ss, sp, computeSpatialDynamics);
  add("spatial_dynamics/pivoted", ss, sp, referenceSpatialDynamics);
  add("spatial_dynamics/floor", ss, sp, spatialDynamicsFloor);
  add("spatial_impact/closed", ss, sp, computeSpatialImpact);
  add("spatial_impact/pivoted", ss, sp, referenceSpatialImpact);
  add("spatial_impact/floor", ss, sp, spatialImpactFloor);
  add("spatial_guard/closed", ss, sp, computeSpatialGuard);
  add("spatial_guard/floor", ss, sp, spatialGuardFloor);
}

}  // namespace

int main(int argc, char** argv) {
  if (!peersAgree()) return 1;
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
