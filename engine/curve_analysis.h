// SPDX-License-Identifier: BSD-3-Clause
// A curve of bifurcations of the period-one gait in two parameters, written once over a walker's
// description (walker_description.h): the gait's fold (a multiplier at +1, det(S DP - I) = 0), its
// flip (a multiplier at -1, det(S DP + I) = 0) or its Neimark-Sacker point (a complex pair on the
// unit circle, prod(λi λj - 1) = 0), followed by pseudo-arclength continuation (arclength.h) in
// z = (x, p1, p2) on the equations S P(x; p) - x = 0 and test(x; p) = 0, so that the curve may
// turn in either parameter. The Jacobian's state columns of the gait equations are the step map's
// exact ones; the parameter columns, and the test's derivatives (from the exact Jacobians at
// nearby points), are forward differences: they set Newton's rate, not where it lands.
// Internal to the engine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "arclength.h"
#include "gait_analysis.h"

namespace engine::detail {

// A point of the curve: both parameters and the gait there.
template <class D>
struct CurvePointOf {
  double first = NAN, second = NAN;
  typename D::GaitResult gait;
};

// How the curve ended, and its points in the order of travel.
template <class D>
struct CurveOf {
  Status status = Status::NotFound;
  const char* detail = "";
  std::vector<CurvePointOf<D>> points;
};

// The most points a curve may hold (a closed curve would otherwise run for ever).
inline constexpr std::size_t kMaxCurvePoints = 100000;

// The gait record the test functions read (its Jacobian and multipliers) from a step map's result.
template <class D>
typename D::GaitResult gaitOfMap(const typename D::MapResult& m) {
  typename D::GaitResult g = D::emptyGait();
  g.jacobian = m.jacobian;
  D::setSpectrum(g, spectrumOf<D::kReduced>(mirroredJacobian<D>(m.jacobian),
                                            D::kModes ? &D::kSymmetry : nullptr));
  return g;
}

// A complex pair among the gait's multipliers (a Neimark-Sacker curve holds one all along).
template <class D>
bool hasComplexPair(const typename D::GaitResult& g) {
  for (std::size_t i = 0; i < D::kReduced; ++i)
    if (D::multiplier(g, i).imag() != 0) return true;
  return false;
}

// The curve of `kind` from the point (x, p1 = firstValue, p2 = from) near it, followed until p2
// reaches an end of its range: `to`, or `from` again where the curve turns back in p2 (each
// exactly). The arclength counts the second parameter in its own units, the first scaled by
// the ratio of the two steps the caller gives (so that a step of the first parameter's search
// weighs as one of the second's), and the state so that a change of 1 weighs a tenth of a step.
// Steps lie between |stepSize| / 10^4 and |stepSize|. Progress: the second parameter's advance
// across its range, in steps of |stepSize|. A curve lost (no step, even the smallest, corrects
// onto it) ends NotFound with an empty detail, for the caller to name its kind.
template <class D>
CurveOf<D> followCurve(const typename D::Params& params, BifurcationKind kind,
                       typename D::Parameter first, double firstStep, typename D::Parameter second,
                       const typename D::X& x, double firstValue, double from, double to,
                       double stepSize, const Settings& settings, SolverStats& stats,
                       const Progress& progress) {
  constexpr std::size_t R = D::kReduced;
  constexpr Eigen::Index kFirst = R, kSecond = R + 1;
  using Map = typename D::MapResult;
  struct Payload {
    bool complexPair = false;
  };
  using Evaluation = ArcEvaluation<Payload>;
  CurveOf<D> curve;

  const auto paramsAt = [&](double p1, double p2) {
    return D::withValue(D::withValue(params, first, p1), second, p2);
  };
  const auto stateOf = [](const ArcVector& z) {
    typename D::X s;
    for (std::size_t i = 0; i < R; ++i) s[i] = z[static_cast<Eigen::Index>(i)];
    return s;
  };
  // the step map at z, or a result whose status says why there is none
  const auto mapAt = [&](const ArcVector& z) {
    const typename D::Params p = paramsAt(z[kFirst], z[kSecond]);
    if (D::check(p, settings) != nullptr) {
      Map m;
      m.status = Status::BadInput;
      return m;
    }
    Map m = mapWithJacobian<D>(p, stateOf(z), settings);
    accumulate(stats, m.step.stats);
    return m;
  };
  const auto evaluate = [&](const ArcVector& z) {
    Evaluation e;
    const Map m = mapAt(z);
    if (m.status != Status::Ok) return e;
    const typename D::Jacobian sj = mirroredJacobian<D>(m.jacobian);
    const typename D::X image = mirrorOf<D>(m.next);
    const typename D::GaitResult g = gaitOfMap<D>(m);
    const double test = gaitTest<D>(g, kind);
    e.f.resize(R + 1);
    e.jacobian.setZero(R + 1, R + 2);
    for (std::size_t i = 0; i < R; ++i) {
      const auto row = static_cast<Eigen::Index>(i);
      e.f[row] = image[i] - z[row];
      for (std::size_t j = 0; j < R; ++j)
        e.jacobian(row, static_cast<Eigen::Index>(j)) = sj[i][j] - (i == j ? 1 : 0);
    }
    e.f[R] = test;
    // the columns by forward differences: of the test along every unknown, of the gait equations
    // along the parameters (their state columns are the exact S DP - I above)
    for (Eigen::Index j = 0; j < kSecond + 1; ++j) {
      const double h = 1e-7 * std::max(1.0, std::fabs(z[j]));
      ArcVector zh = z;
      zh[j] += h;
      const Map mh = mapAt(zh);
      if (mh.status != Status::Ok) return e;
      e.jacobian(R, j) = (gaitTest<D>(gaitOfMap<D>(mh), kind) - test) / h;
      if (j < kFirst) continue;
      const typename D::X imageH = mirrorOf<D>(mh.next);
      for (std::size_t i = 0; i < R; ++i)
        e.jacobian(static_cast<Eigen::Index>(i), j) = (imageH[i] - image[i]) / h;
    }
    e.payload.complexPair = hasComplexPair<D>(g);
    e.ok = e.f.allFinite() && e.jacobian.allFinite();
    return e;
  };

  const double largest = std::fabs(stepSize);
  ArcSettings arc;
  arc.weights = ArcVector::Constant(R + 2, 0.01 * largest * largest);
  arc.weights[kFirst] = (stepSize / firstStep) * (stepSize / firstStep);
  arc.weights[kSecond] = 1;
  arc.maxStep = largest;
  arc.minStep = smallestStep(stepSize, settings);
  arc.firstStep = largest;
  arc.tolerance = settings.NewtonTol;
  arc.parameter = static_cast<int>(kSecond);
  arc.lower = std::min(from, to);
  arc.upper = std::max(from, to);
  auto continuation = arcContinuation<Payload>(evaluate, arc);

  ArcVector z0(R + 2), direction = ArcVector::Zero(R + 2);
  for (std::size_t i = 0; i < R; ++i) z0[static_cast<Eigen::Index>(i)] = x[i];
  z0[kFirst] = firstValue;
  z0[kSecond] = from;
  direction[kSecond] = to >= from ? 1 : -1;

  // each point with its gait record (Newton ends at once: the point is a gait to NewtonTol)
  const auto keep = [&](const ArcPoint<Payload>& p) {
    CurvePointOf<D> point;
    point.first = p.z[kFirst];
    point.second = p.z[kSecond];
    point.gait = gaitNewton<D>(paramsAt(point.first, point.second), stateOf(p.z), settings, {});
    accumulate(stats, point.gait.stats);
    curve.points.push_back(point);
  };
  if (continuation.start(z0, direction) == ArcOutcome::Failed) {
    curve.detail = "the curve's first point was not found";
    return curve;
  }
  keep(continuation.current());
  if (from == to) {
    curve.status = Status::Ok;
    return curve;
  }
  const std::size_t total = rangeValues(from, to, stepSize).size();
  std::size_t reported = 0;
  // a candidate outside the second parameter's range is refused (a shorter step lands on the
  // bound); a Neimark-Sacker curve ends where its pair of multipliers turns real
  const auto accept = [&](const ArcPoint<Payload>& candidate, const ArcPoint<Payload>&) {
    const double p2 = candidate.z[kSecond];
    if (p2 < arc.lower || p2 > arc.upper) return false;
    return kind != BifurcationKind::NeimarkSacker || candidate.at.payload.complexPair;
  };
  while (curve.points.size() < kMaxCurvePoints) {
    const ArcOutcome outcome = continuation.advance(accept);
    if (outcome == ArcOutcome::Failed) {
      curve.status = Status::NotFound;
      curve.detail =
          continuation.failure() == ArcFailure::Refused && kind == BifurcationKind::NeimarkSacker
              ? "the Neimark-Sacker curve ends: its pair of multipliers turns real"
              : "";
      return curve;
    }
    keep(continuation.current());
    const double p2 = continuation.current().z[kSecond];
    // on either end of the range: at `to`, or at `from` once the curve turned back
    if (outcome == ArcOutcome::ReachedBound) {
      curve.status = Status::Ok;
      return curve;
    }
    reported = std::max(
        reported, std::min(total - 1, static_cast<std::size_t>(std::fabs(p2 - from) / largest)));
    if (progress && !progress(reported, total)) {
      curve.status = Status::Cancelled;
      curve.detail = "stopped before the end of the range";
      return curve;
    }
  }
  curve.status = Status::NotFound;
  curve.detail = "the curve did not reach the end of the second parameter's range in 100000 points";
  return curve;
}

}  // namespace engine::detail
