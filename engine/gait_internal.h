// SPDX-License-Identifier: BSD-3-Clause
// What the period-one gait code shares with the period-k gaits and the cascade: the eigenvalues
// of a 3x3 Jacobian, the test functions whose sign change marks a bifurcation, and the values of
// a parameter range. Internal to the engine.
#pragma once

#include <array>
#include <complex>
#include <vector>

#include "engine.h"

namespace engine::detail {

// Eigenvalues of a 3x3 matrix, by ascending real part (then imaginary part); NaN when Eigen fails.
std::array<std::complex<double>, 3> eigenvaluesOf(const Matrix3& m);

// det(J + I) for an eigenvalue at -1, det(J - I) at +1, prod_{i<j}(λi λj - 1) for a complex pair
// on the unit circle: each changes sign where its kind of boundary is crossed.
double bifurcationTest(const Matrix3& jacobian, const std::array<std::complex<double>, 3>& eigs,
                       BifurcationKind kind);

// The values from `from` to `to` in steps of |stepSize|, `to` included; empty when the range is
// not finite or would hold more than a million values.
std::vector<double> rangeValues(double from, double to, double stepSize);

// Null when the walker with the parameter set to `value` is valid; else what is wrong.
const char* checkParameterValue(const PlanarParams& params, Parameter which, double value,
                                const Settings& settings);

}  // namespace engine::detail
