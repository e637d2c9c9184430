// SPDX-License-Identifier: BSD-3-Clause
// What the planar gait code (step_map.cpp, fixed_point.cpp, continuation.cpp) shares with the
// period-k gaits, the cascade and the batches: input checks, the eigenvalues of a 3x3 Jacobian
// and the values of a parameter range (the planar instances of gait_analysis.h). Internal to the
// engine.
#pragma once

#include <array>
#include <complex>
#include <vector>

#include "engine.h"

namespace engine::detail {

// max_i |a_i - b_i|; HUGE_VAL when a difference is NaN.
double maxAbs(const Reduced& a, const Reduced& b);

bool finiteReduced(const Reduced& x);

// Null when the planar walker and the settings are valid; else what is wrong.
const char* checkPlanarInput(const PlanarParams& params, const Settings& settings);

// max |eigenvalue|; NaN when the eigenvalues are (Eigen failed).
double spectralRadiusOf(const std::array<std::complex<double>, 3>& eigenvalues);

// An entry point's run, with any exception (none is expected) reported as SolverFailed with the
// given text rather than crossing the engine's interface.
template <class Result, class Run>
Result guarded(const char* failure, Run run) {
  try {
    return run();
  } catch (...) {
    Result r;
    r.status = Status::SolverFailed;
    r.detail = failure;
    return r;
  }
}

// Eigenvalues of a 3x3 matrix, by ascending real part (then imaginary part); NaN when Eigen fails.
std::array<std::complex<double>, 3> eigenvaluesOf(const Matrix3& m);

// The values from `from` to `to` in steps of |stepSize|, `to` included; empty when the range is
// not finite or would hold more than a million values.
std::vector<double> rangeValues(double from, double to, double stepSize);

// Null when the walker with the parameter set to `value` is valid; else what is wrong.
const char* checkParameterValue(const PlanarParams& params, Parameter which, double value,
                                const Settings& settings);

}  // namespace engine::detail
