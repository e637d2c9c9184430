// SPDX-License-Identifier: BSD-3-Clause
// The period-one planar gait: the fixed point of the step map by Newton's method, its
// eigenvalues and its stability (the analyses of gait_analysis.h for the planar walker).
#include <cmath>

#include "engine.h"
#include "gait_analysis.h"
#include "gait_internal.h"
#include "newton_internal.h"

namespace engine {

void detail::PlanarRecords::setSpectrum(GaitResult& g, const Spectrum<kReduced>& s) {
  g.eigenvalues = s.values;
  g.spectralRadius = radiusOf(s.values);
}

namespace detail {

std::array<std::complex<double>, 3> eigenvaluesOf(const Matrix3& m) { return spectrumOf(m).values; }

double spectralRadiusOf(const std::array<std::complex<double>, 3>& eigenvalues) {
  return radiusOf(eigenvalues);
}

}  // namespace detail

const char* stabilityText(const FixedPointResult& gait, char* buffer, std::size_t size) {
  return detail::stabilityTextOf(gait, buffer, size);
}

FixedPointResult findFixedPoint(const PlanarParams& params, const Reduced& guess,
                                const Settings& settings, const Progress& progress) {
  return detail::checkedGait<PlanarWalker>(params, guess, settings, progress);
}

}  // namespace engine
