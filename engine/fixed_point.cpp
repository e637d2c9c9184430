// SPDX-License-Identifier: BSD-3-Clause
// The period-one planar gait: the fixed point of the step map by Newton's method, its
// eigenvalues and its stability (the analyses of gait_analysis.h for the planar walker).
#include <cmath>

#include "engine.h"
#include "gait_analysis.h"
#include "gait_homotopy.h"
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

const char* planarBranchText(PlanarGaitBranch branch) {
  switch (branch) {
    case PlanarGaitBranch::LongStep:
      return "long step";
    case PlanarGaitBranch::ShortStep:
      return "short step";
    case PlanarGaitBranch::Unnamed:
      return "";
  }
  return "";
}

PlanarGaitBranch planarBranchOf(const std::array<std::complex<double>, 3>& eigenvalues,
                                double scaledPeriod) {
  // det(I - DP): the product of 1 - λ over the eigenvalues (real for a real matrix)
  std::complex<double> index = 1;
  for (const std::complex<double>& e : eigenvalues) index *= 1.0 - e;
  if (!(scaledPeriod > 0 && scaledPeriod < 4) || !std::isfinite(index.real()))
    return PlanarGaitBranch::Unnamed;
  if (index.real() > 0) return PlanarGaitBranch::LongStep;
  if (index.real() < 0) return PlanarGaitBranch::ShortStep;
  return PlanarGaitBranch::Unnamed;
}

const char* stabilityText(const FixedPointResult& gait, char* buffer, std::size_t size) {
  return detail::stabilityTextOf(gait, buffer, size);
}

FixedPointResult findFixedPoint(const PlanarParams& params, const Reduced& guess,
                                const Settings& settings, const Progress& progress) {
  return detail::checkedGait<PlanarWalker>(params, guess, settings, progress);
}

OwnGaitResult findOwnGait(const PlanarParams& params, const Settings& settings) {
  try {
    return detail::ownGait(params, settings);
  } catch (...) {
    OwnGaitResult r;
    r.gait.status = Status::SolverFailed;
    r.gait.detail = "internal failure of the gait search";
    r.lost = r.gait.detail;
    return r;
  }
}

}  // namespace engine
