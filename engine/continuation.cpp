// SPDX-License-Identifier: BSD-3-Clause
// The planar gait followed along a parameter: natural continuation, the changes of stability on
// the branch (period doubling, fold, Neimark-Sacker) located by bracketing root finding, the first
// period doubling, and the curves of those bifurcations in two parameters.
#include <cmath>

#include "curve_analysis.h"
#include "engine.h"
#include "gait_analysis.h"
#include "gait_internal.h"
#include "planar_ab_walker.h"

namespace engine {

// Follows a gait along one parameter, reads the stability changes off the resulting branch, and
// traces such a change as a curve in two parameters. Ranges become value lists through rangeValues
// and are checked before the templates of the detail namespace follow the gait. doublingOf and
// crossingOf reduce a branch to its first change of the wanted kind; curveOf takes that point as
// the start of its curve. Both planar walkers share curveOf through their description types.
// Outcomes travel as a status with a detail text, and no state is kept between calls.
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

// The inverse of parameterValue: params is a copy, so the caller's walker is untouched. The mass
// ratio is set through Mp with M held fixed: with M = 10, a value of 0.5 gives Mp = 5, which
// parameterValue reads back as 0.5.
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

// A branch whose first Newton solve failed, for the first doubling and for any crossing.
constexpr const char* kNoGaitAtStart = "no gait at the start of the range";

bool realBelowMinusOne(const FixedPointResult& gait) {
  // An imaginary part of exactly zero marks an eigenvalue as real, so complex pairs do not count
  // here however large they are. The bound is strict: -1.02 counts, -1 does not.
  for (const auto& e : gait.eigenvalues)
    if (e.imag() == 0 && e.real() < -1) return true;
  return false;
}

// A complex pair with modulus 1 (to the accuracy of a located boundary).
bool complexPairOnCircle(const FixedPointResult& gait) {
  // The modulus may miss 1 by less than 1e-4 either way: 1.00005 passes and 1.0002 does not. Real
  // eigenvalues are skipped even when they are exactly 1 or -1.
  for (const auto& e : gait.eigenvalues)
    if (e.imag() != 0 && std::fabs(std::abs(e) - 1) < 1e-4) return true;
  return false;
}

// The real eigenvalue nearest +1, or NaN.
double realNearestOne(const FixedPointResult& gait) {
  // Starting from NaN makes the first real eigenvalue win: a comparison with NaN is false, and its
  // negation accepts the candidate. Written with a plain < the loop would never leave NaN. For 0.4
  // and 0.97, best becomes 0.4, then 0.97, as 0.03 is less than 0.6.
  double best = NAN;
  for (const auto& e : gait.eigenvalues)
    if (e.imag() == 0 && !(std::fabs(e.real() - 1) >= std::fabs(best - 1))) best = e.real();
  return best;
}

}  // namespace

bool detail::PlanarRecords::readCrossing(BifurcationKind kind, BifurcationResult& found) {
  // Doublings and folds are accepted as they come. A Neimark-Sacker crossing counts only if the
  // located gait has a complex pair on the circle, so one made by real eigenvalues alone is
  // refused.
  return kind != BifurcationKind::NeimarkSacker || complexPairOnCircle(found.gait);
}

bool detail::PlanarRecords::readEnd(const GaitResult&, const GaitResult& end,
                                    BifurcationResult& found) {
  const double nearest = realNearestOne(end);
  // The end of the branch is read as a fold only when a real eigenvalue lies within 0.05 of +1:
  // 0.97 qualifies, 0.94 does not. Without a real eigenvalue nearest is NaN, and the negated
  // comparison sends that case here too. On this return found is left unchanged.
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
  // NaN keeps a result without a doubling from showing numbers that could be taken for
  // eigenvalues.
  r.gait.eigenvalues.fill({NAN, NAN});
  // The emptiness test must come first, since front() needs a point. A start with, say, -1.1 among
  // its eigenvalues has already passed the doubling, which changes how both success and failure
  // are worded below.
  const bool beyond = !branch.points.empty() && realBelowMinusOne(branch.points.front());
  const char* kBeyond = "an eigenvalue is already below -1 at the start of the range";
  // The first recorded doubling decides the result whatever the branch's status, so a gait lost
  // further along still gives Ok here.
  for (const Bifurcation& b : branch.bifurcations) {
    if (b.kind != BifurcationKind::PeriodDoubling) continue;
    r.status = Status::Ok;
    r.detail = beyond ? kBeyond : "";
    r.value = b.value;
    r.losesStability = b.losesStability;
    r.gait = b.gait;
    return r;
  }
  // The order of these cases matters: each later one relies on the earlier ones being excluded. An
  // empty branch comes before the remaining failures because "lost" would suggest a gait had been
  // found, and cancellation comes before beyond so that a stopped search is not reported as
  // NotFound.
  if (branch.status == Status::BadInput) {
    r.detail = branch.detail;
  } else if (branch.points.empty()) {
    r.status = branch.status;
    r.detail = kNoGaitAtStart;
  } else if (branch.status == Status::Cancelled) {
    r.status = Status::Cancelled;
    r.detail = branch.detail;
  } else if (beyond) {
    // This takes precedence over a failure later on the branch: with an eigenvalue at -1.1 from
    // the start, losing the gait afterwards still reads as NotFound with this text.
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
        // On a refusal only the detail is set and the status stays as constructed; the gait is not
        // followed until the check has passed.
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

// What a curve of each kind says when the branch along the first parameter is lost before its
// boundary, when the whole first range holds none, and when the curve is lost.
struct CurveTexts {
  const char* lost;
  const char* notFound;
  const char* curveLost;
};

CurveTexts curveTexts(BifurcationKind kind) {
  switch (kind) {
    case BifurcationKind::PeriodDoubling:
      // Leaves the switch for the return at the end, which gives null for lost and notFound. Those
      // two must not be used for this kind.
      break;
    case BifurcationKind::Fold:
      return {"the gait was lost before an eigenvalue reached +1",
              "no eigenvalue reaches +1 in the range",
              "the fold curve was lost: no eigenvalue +1 near the last point"};
    case BifurcationKind::NeimarkSacker:
      return {"the gait was lost before a complex pair reached the unit circle",
              "no complex pair reaches the unit circle in the range",
              "the Neimark-Sacker curve was lost: no complex pair on the unit circle near the "
              "last point"};
  }
  // the period doubling's start says doublingOf's texts
  return {nullptr, nullptr,
          "the period-doubling boundary was lost: no eigenvalue -1 near the last point"};
}

// The first boundary of this kind along a branch, as doublingOf reports the first doubling.
PeriodDoublingResult crossingOf(const ContinuationResult& branch, BifurcationKind kind) {
  // This return has to precede the use of the texts, because curveTexts holds null start messages
  // for the doubling.
  if (kind == BifurcationKind::PeriodDoubling) return doublingOf(branch);
  const CurveTexts texts = curveTexts(kind);
  PeriodDoublingResult r;
  r.stats = branch.stats;
  r.evaluations = branch.evaluations;
  r.gait.eigenvalues.fill({NAN, NAN});
  for (const Bifurcation& b : branch.bifurcations) {
    if (b.kind != kind) continue;
    r.status = Status::Ok;
    r.value = b.value;
    r.losesStability = b.losesStability;
    r.gait = b.gait;
    return r;
  }
  // A branch followed to its end without this crossing is Ok in itself but NotFound as a search;
  // other statuses pass through. The detail then separates a gait that never existed from one lost
  // on the way.
  r.status = branch.status == Status::Ok ? Status::NotFound : branch.status;
  if (branch.status == Status::BadInput || branch.status == Status::Cancelled)
    r.detail = branch.detail;
  else if (branch.points.empty())
    r.detail = kNoGaitAtStart;
  else
    r.detail = branch.status == Status::Ok ? texts.notFound : texts.lost;
  return r;
}

// The curve of a bifurcation of this kind of a walker with the planar records, through its
// description D: its start located along the first parameter at the second's first value, then
// the curve by arclength to the second's last value (curve_analysis.h).
template <class D>
BoundaryResult curveOf(const typename D::Params& params, const Reduced& guess, BifurcationKind kind,
                       typename D::Parameter first, double firstFrom, double firstTo,
                       double firstStep, typename D::Parameter second, double from, double to,
                       double stepSize, const Settings& settings, const Progress& progress) {
  BoundaryResult r;
  r.kind = kind;
  try {
    // Two equal parameters span no plane for a curve to run in.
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
    // Only the two ends of the second range are checked here, not the values between them.
    for (const double v : {from, to})
      if (const char* bad = detail::checkValueOf<D>(params, second, v, settings)) {
        r.detail = bad;
        return r;
      }
    // The search for the first point runs with the second parameter fixed at from; the curve
    // itself is later given the unmodified params and sets out from that point.
    const typename D::Params start = D::withValue(params, second, from);
    if (const char* bad =
            detail::checkBranch<D>(start, guess, first, firstFrom, firstTo, firsts, settings)) {
      r.detail = bad;
      return r;
    }

    // the first point's search can be stopped as well
    const Progress firstPoint = [&](std::size_t, std::size_t) {
      // The search's own counts are dropped and the caller sees 0 of the second range's size, as
      // no curve point exists yet. Its answer is passed back; without a callback the search simply
      // goes on.
      return !progress || progress(0, seconds.size());
    };
    const PeriodDoublingResult d =
        crossingOf(detail::followGait<D>(start, guess, first, firsts, settings,
                                         kind == BifurcationKind::PeriodDoubling, firstPoint),
                   kind);
    // Added before the status is looked at, so that the work of a failed search is counted as
    // well.
    accumulate(r.stats, d.stats);
    if (d.status != Status::Ok) {
      // A failed start still yields one point, holding the second parameter's value and the
      // status, so the caller can see where the curve failed to begin.
      BoundaryPoint none;
      none.second = from;
      none.status = d.status;
      r.points.push_back(none);
      // The inputs have passed the checks above by now, so BadInput from the search is handed on
      // as NotFound.
      r.status = d.status == Status::BadInput ? Status::NotFound : d.status;
      r.detail = d.detail;
      return r;
    }
    const auto curve =
        detail::followCurve<D>(params, kind, first, firstStep, second, d.gait.x, d.value, from, to,
                               stepSize, settings, r.stats, progress);
    for (const auto& p : curve.points) {
      BoundaryPoint point;
      point.first = p.first;
      point.second = p.second;
      point.gait = p.gait;
      point.status = p.gait.status;
      r.points.push_back(point);
    }
    r.status = curve.status;
    // The kind's own text fills in only where the curve ended as NotFound with an empty detail; a
    // text given by followCurve is kept.
    r.detail = curve.status == Status::NotFound && *curve.detail == '\0'
                   ? curveTexts(kind).curveLost
                   : curve.detail;
  } catch (...) {
    // The reset discards points and statistics gathered before the exception, so no partial curve
    // is returned. It also clears the kind, which is therefore set again.
    r = BoundaryResult{};
    r.kind = kind;
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the boundary's continuation";
  }
  return r;
}

}  // namespace

BoundaryResult followBifurcationCurve(const PlanarParams& params, const Reduced& guess,
                                      BifurcationKind kind, Parameter first, double firstFrom,
                                      double firstTo, double firstStep, Parameter second,
                                      double from, double to, double stepSize,
                                      const Settings& settings, const Progress& progress) {
  return curveOf<PlanarWalker>(params, guess, kind, first, firstFrom, firstTo, firstStep, second,
                               from, to, stepSize, settings, progress);
}

BoundaryResult followBifurcationCurve(const PlanarABParams& params, const Reduced& guess,
                                      BifurcationKind kind, PlanarABVariable first,
                                      double firstFrom, double firstTo, double firstStep,
                                      PlanarABVariable second, double from, double to,
                                      double stepSize, const Settings& settings,
                                      const Progress& progress) {
  return curveOf<PlanarABWalker>(params, guess, kind, first, firstFrom, firstTo, firstStep, second,
                                 from, to, stepSize, settings, progress);
}

BoundaryResult followDoublingBoundary(const PlanarParams& params, const Reduced& guess,
                                      Parameter first, double firstFrom, double firstTo,
                                      double firstStep, Parameter second, double from, double to,
                                      double stepSize, const Settings& settings,
                                      const Progress& progress) {
  return followBifurcationCurve(params, guess, BifurcationKind::PeriodDoubling, first, firstFrom,
                                firstTo, firstStep, second, from, to, stepSize, settings, progress);
}

BoundaryResult followDoublingBoundary(const PlanarABParams& params, const Reduced& guess,
                                      PlanarABVariable first, double firstFrom, double firstTo,
                                      double firstStep, PlanarABVariable second, double from,
                                      double to, double stepSize, const Settings& settings,
                                      const Progress& progress) {
  return followBifurcationCurve(params, guess, BifurcationKind::PeriodDoubling, first, firstFrom,
                                firstTo, firstStep, second, from, to, stepSize, settings, progress);
}

namespace detail {

// The values from `from` to `to` in steps of |stepSize|, `to` included; empty when the range is
// not finite or would hold more than a million values.
std::vector<double> rangeValues(double from, double to, double stepSize) {
  std::vector<double> values;
  // An empty list is the sign of a refused range; curveOf turns it into its message for the second
  // parameter.
  if (!(std::isfinite(from) && std::isfinite(to) && std::isfinite(stepSize) && stepSize != 0))
    return values;
  const double span = std::fabs(to - from);
  // The small addend absorbs rounding in the quotient: 0.3 / 0.1 comes out just below 3 in
  // doubles, and a bare floor would give 2 steps.
  const double n = std::floor(span / std::fabs(stepSize) + 1e-9);
  // Tested while n is still a double, because a huge or infinite count would not fit the cast to
  // int below.
  if (n > 1e6) return values;
  // The direction comes from the ends alone and the sign of stepSize is ignored: from 1 to 0 with
  // 0.25 runs 1, 0.75, 0.5, 0.25, 0.
  const double d = to >= from ? std::fabs(stepSize) : -std::fabs(stepSize);
  // Each value is computed from the start, so rounding does not build up over a long range. Index
  // 0 is always pushed, so back() below is valid even when from equals to.
  for (int i = 0; i <= static_cast<int>(n); ++i) values.push_back(from + i * d);
  // Adds the end when the steps do not land on it: 0 to 1 by 0.3 gives 0, 0.3, 0.6, 0.9 and then
  // 1. The tolerance avoids a near duplicate of the last value.
  if (std::fabs(values.back() - to) > 1e-12 * (1 + std::fabs(to))) values.push_back(to);
  return values;
}

const char* checkParameterValue(const PlanarParams& params, Parameter which, double value,
                                const Settings& settings) {
  return checkValueOf<PlanarWalker>(params, which, value, settings);
}

}  // namespace detail

}  // namespace engine
