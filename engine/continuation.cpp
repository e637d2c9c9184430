// SPDX-License-Identifier: BSD-3-Clause
// The planar gait followed along a parameter: natural continuation, the changes of stability on
// the branch (period doubling, fold, Neimark-Sacker) located by bracketing root finding, the first
// period doubling, and the period-doubling boundary in two parameters.
#include <cmath>

#include "engine.h"
#include "gait_analysis.h"
#include "gait_internal.h"
#include "planar_ab_walker.h"

namespace engine {

const char* bifurcationText(BifurcationKind kind) {
  switch (kind) {
    case BifurcationKind::PeriodDoubling:
      return "period doubling";
    case BifurcationKind::Fold:
      return "fold";
    case BifurcationKind::NeimarkSacker:
      return "Neimark-Sacker";
  }
  return "";
}

double parameterValue(const PlanarParams& params, Parameter which) {
  switch (which) {
    case Parameter::Slope:
      return params.slope;
    case Parameter::MassRatio:
      return params.Mp / params.M;
    case Parameter::LegLength:
      return params.L;
    case Parameter::Damping:
      return params.c;
  }
  return NAN;
}

PlanarParams withParameter(PlanarParams params, Parameter which, double value) {
  switch (which) {
    case Parameter::Slope:
      params.slope = value;
      break;
    case Parameter::MassRatio:
      params.Mp = value * params.M;
      break;
    case Parameter::LegLength:
      params.L = value;
      break;
    case Parameter::Damping:
      params.c = value;
      break;
  }
  return params;
}

namespace {

using detail::rangeValues;

bool realBelowMinusOne(const FixedPointResult& gait) {
  for (const auto& e : gait.eigenvalues)
    if (e.imag() == 0 && e.real() < -1) return true;
  return false;
}

// A complex pair with modulus 1 (to the accuracy of a located boundary).
bool complexPairOnCircle(const FixedPointResult& gait) {
  for (const auto& e : gait.eigenvalues)
    if (e.imag() != 0 && std::fabs(std::abs(e) - 1) < 1e-4) return true;
  return false;
}

// The real eigenvalue nearest +1, or NaN.
double realNearestOne(const FixedPointResult& gait) {
  double best = NAN;
  for (const auto& e : gait.eigenvalues)
    if (e.imag() == 0 && !(std::fabs(e.real() - 1) >= std::fabs(best - 1))) best = e.real();
  return best;
}

}  // namespace

bool detail::PlanarRecords::readCrossing(BifurcationKind kind, BifurcationResult& found) {
  return kind != BifurcationKind::NeimarkSacker || complexPairOnCircle(found.gait);
}

bool detail::PlanarRecords::readEnd(const GaitResult&, const GaitResult& end,
                                    BifurcationResult& found) {
  const double nearest = realNearestOne(end);
  if (!(std::fabs(nearest - 1) < 0.05)) return false;
  found.kind = BifurcationKind::Fold;
  // past the fold the branch turns back as the other gait, with this eigenvalue across +1
  found.losesStability = nearest < 1;
  return true;
}

ContinuationResult continueGait(const PlanarParams& params, const Reduced& guess, Parameter which,
                                double from, double to, double stepSize, const Settings& settings,
                                const Progress& progress) {
  return detail::checkedBranch<PlanarWalker>(params, guess, which, from, to, stepSize, settings,
                                             false, progress);
}

PeriodDoublingResult doublingOf(const ContinuationResult& branch) {
  PeriodDoublingResult r;
  r.stats = branch.stats;
  r.evaluations = branch.evaluations;
  r.gait.eigenvalues.fill({NAN, NAN});
  const bool beyond = !branch.points.empty() && realBelowMinusOne(branch.points.front());
  const char* kBeyond = "an eigenvalue is already below -1 at the start of the range";
  for (const Bifurcation& b : branch.bifurcations) {
    if (b.kind != BifurcationKind::PeriodDoubling) continue;
    r.status = Status::Ok;
    r.detail = beyond ? kBeyond : "";
    r.value = b.value;
    r.losesStability = b.losesStability;
    r.gait = b.gait;
    return r;
  }
  if (branch.status == Status::BadInput) {
    r.detail = branch.detail;
  } else if (branch.points.empty()) {
    r.status = branch.status;
    r.detail = "no gait at the start of the range";
  } else if (branch.status == Status::Cancelled) {
    r.status = Status::Cancelled;
    r.detail = branch.detail;
  } else if (beyond) {
    r.status = Status::NotFound;
    r.detail = kBeyond;
  } else if (branch.status != Status::Ok) {
    r.status = branch.status;
    r.detail = "the gait was lost before an eigenvalue reached -1";
  } else {
    r.status = Status::NotFound;
    r.detail = "no eigenvalue reaches -1 in the range";
  }
  return r;
}

PeriodDoublingResult locatePeriodDoubling(const PlanarParams& params, const Reduced& guess,
                                          Parameter which, double from, double to, double stepSize,
                                          const Settings& settings, const Progress& progress) {
  return detail::guarded<PeriodDoublingResult>(
      "internal failure of the period-doubling search", [&] {
        PeriodDoublingResult r;
        const std::vector<double> values = rangeValues(from, to, stepSize);
        if (const char* bad = detail::checkBranch<PlanarWalker>(params, guess, which, from, to,
                                                                values, settings)) {
          r.detail = bad;
          return r;
        }
        return doublingOf(detail::followGait<PlanarWalker>(params, guess, which, values, settings,
                                                           true, progress));
      });
}

namespace {

// The doubling at one value of the second parameter, near the prediction `guessValue` with the
// gait guess `guessGait`: bracketed by widening steps around the prediction, then located.
template <class D>
bool doublingNear(detail::GaitBranch<D>& branch, double guessValue, const Reduced& guessGait,
                  double width, Bifurcation& found) {
  const auto testFunction = [](const FixedPointResult& gait, BifurcationKind kind) {
    return detail::gaitTest<D>(gait, kind);
  };
  const FixedPointResult centre = branch.solve(guessValue, guessGait);
  if (centre.status != Status::Ok) return false;
  const double t0 = testFunction(centre, BifurcationKind::PeriodDoubling);
  if (t0 == 0) {
    found.kind = BifurcationKind::PeriodDoubling;
    found.value = guessValue;
    found.gait = centre;
    return true;
  }
  FixedPointResult side[2] = {centre, centre};  // the last gait reached below and above
  for (int k = 0; k < 12; ++k, width *= 2) {
    for (int s = 0; s < 2; ++s) {
      const double v = guessValue + (s == 0 ? -width : width);
      const FixedPointResult fp = branch.solve(v, side[s].x);
      if (fp.status != Status::Ok) continue;
      const double t = testFunction(fp, BifurcationKind::PeriodDoubling);
      const double previousValue = k == 0 ? guessValue : guessValue + (s == 0 ? -1 : 1) * width / 2;
      if (t * testFunction(side[s], BifurcationKind::PeriodDoubling) <= 0 &&
          branch.locate(BifurcationKind::PeriodDoubling, previousValue, v, side[s], fp, found))
        return true;
      side[s] = fp;
    }
  }
  return false;
}

// The period-doubling boundary of a walker with the planar records, through its description D.
template <class D>
BoundaryResult boundaryOf(const typename D::Params& params, const Reduced& guess,
                          typename D::Parameter first, double firstFrom, double firstTo,
                          double firstStep, typename D::Parameter second, double from, double to,
                          double stepSize, const Settings& settings, const Progress& progress) {
  BoundaryResult r;
  try {
    if (first == second) {
      r.detail = "the two parameters must differ";
      return r;
    }
    const std::vector<double> seconds = rangeValues(from, to, stepSize);
    const std::vector<double> firsts = rangeValues(firstFrom, firstTo, firstStep);
    if (seconds.empty()) {
      r.detail = "the range must be finite, with a nonzero step and at most a million values";
      return r;
    }
    for (const double v : {from, to})
      if (const char* bad = detail::checkValueOf<D>(params, second, v, settings)) {
        r.detail = bad;
        return r;
      }
    const typename D::Params start = D::withValue(params, second, from);
    if (const char* bad =
            detail::checkBranch<D>(start, guess, first, firstFrom, firstTo, firsts, settings)) {
      r.detail = bad;
      return r;
    }
    r.points.resize(seconds.size());
    for (std::size_t j = 0; j < seconds.size(); ++j) r.points[j].second = seconds[j];

    // the first point's search can be stopped as well
    const Progress firstPoint = [&](std::size_t, std::size_t) {
      return !progress || progress(0, seconds.size());
    };
    const PeriodDoublingResult d =
        doublingOf(detail::followGait<D>(start, guess, first, firsts, settings, true, firstPoint));
    accumulate(r.stats, d.stats);
    r.points[0].status = d.status;
    if (d.status != Status::Ok) {
      r.status = d.status == Status::BadInput ? Status::NotFound : d.status;
      r.detail = d.detail;
      return r;
    }
    r.points[0].first = d.value;
    r.points[0].gait = d.gait;
    for (std::size_t j = 1; j < seconds.size(); ++j) {
      if (progress && !progress(j, seconds.size())) {
        r.status = Status::Cancelled;
        r.detail = "stopped before the end of the range";
        return r;
      }
      // predicted from the last two points, along the second parameter
      const BoundaryPoint& last = r.points[j - 1];
      double predicted = last.first;
      Reduced gait = last.gait.x;
      if (j >= 2) {
        const BoundaryPoint& before = r.points[j - 2];
        const double s = (seconds[j] - last.second) / (last.second - before.second);
        predicted += s * (last.first - before.first);
        for (int k = 0; k < 3; ++k) gait[k] += s * (last.gait.x[k] - before.gait.x[k]);
      }
      detail::GaitBranch<D> branch(D::withValue(params, second, seconds[j]), first, settings,
                                   r.stats);
      Bifurcation found;
      if (!doublingNear(branch, predicted, gait, std::fabs(firstStep) / 8, found) &&
          !doublingNear(branch, last.first, last.gait.x, std::fabs(firstStep) / 8, found)) {
        r.points[j].status = Status::NotFound;
        r.status = Status::NotFound;
        r.detail = "the period-doubling boundary was lost: no eigenvalue -1 near the last point";
        return r;
      }
      r.points[j].first = found.value;
      r.points[j].gait = found.gait;
      r.points[j].status = Status::Ok;
    }
    r.status = Status::Ok;
  } catch (...) {
    r = BoundaryResult{};
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the boundary's continuation";
  }
  return r;
}

}  // namespace

BoundaryResult followDoublingBoundary(const PlanarParams& params, const Reduced& guess,
                                      Parameter first, double firstFrom, double firstTo,
                                      double firstStep, Parameter second, double from, double to,
                                      double stepSize, const Settings& settings,
                                      const Progress& progress) {
  return boundaryOf<PlanarWalker>(params, guess, first, firstFrom, firstTo, firstStep, second, from,
                                  to, stepSize, settings, progress);
}

BoundaryResult followDoublingBoundary(const PlanarABParams& params, const Reduced& guess,
                                      PlanarABVariable first, double firstFrom, double firstTo,
                                      double firstStep, PlanarABVariable second, double from,
                                      double to, double stepSize, const Settings& settings,
                                      const Progress& progress) {
  return boundaryOf<PlanarABWalker>(params, guess, first, firstFrom, firstTo, firstStep, second,
                                    from, to, stepSize, settings, progress);
}

namespace detail {

// The values from `from` to `to` in steps of |stepSize|, `to` included; empty when the range is
// not finite or would hold more than a million values.
std::vector<double> rangeValues(double from, double to, double stepSize) {
  std::vector<double> values;
  if (!(std::isfinite(from) && std::isfinite(to) && std::isfinite(stepSize) && stepSize != 0))
    return values;
  const double span = std::fabs(to - from);
  const double n = std::floor(span / std::fabs(stepSize) + 1e-9);
  if (n > 1e6) return values;
  const double d = to >= from ? std::fabs(stepSize) : -std::fabs(stepSize);
  for (int i = 0; i <= static_cast<int>(n); ++i) values.push_back(from + i * d);
  if (std::fabs(values.back() - to) > 1e-12 * (1 + std::fabs(to))) values.push_back(to);
  return values;
}

const char* checkParameterValue(const PlanarParams& params, Parameter which, double value,
                                const Settings& settings) {
  return checkValueOf<PlanarWalker>(params, which, value, settings);
}

}  // namespace detail

}  // namespace engine
