// SPDX-License-Identifier: BSD-3-Clause
// The planar gait followed along a parameter: natural continuation, the changes of stability on
// the branch (period doubling, fold, Neimark-Sacker) located by bracketing root finding, the first
// period doubling, and the period-doubling boundary in two parameters.
#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>

#include "engine.h"
#include "gait_internal.h"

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

using detail::checkParameterValue;
using detail::rangeValues;

// What following the gait along a parameter needs before any solve: a usable range, a finite
// guess, and valid parameters at both ends of the range. Null when all hold.
const char* checkBranchInput(const PlanarParams& params, const Reduced& guess, Parameter which,
                             double from, double to, const std::vector<double>& values,
                             const Settings& settings) {
  if (values.empty())
    return "the range must be finite, with a nonzero step and at most a million values";
  if (!detail::finiteReduced(guess)) return "the guess must be finite";
  for (const double v : {from, to})
    if (const char* bad = checkParameterValue(params, which, v, settings)) return bad;
  return nullptr;
}

}  // namespace

namespace {

// det(m + shift I)
double shiftedDeterminant(const Matrix3& m, double shift) {
  Matrix3 a = m;
  for (int i = 0; i < 3; ++i) a[i][i] += shift;
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
         a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// A function of the gait that changes sign where its kind of boundary is crossed: det(J + I) for
// an eigenvalue at -1, det(J - I) at +1, and prod_{i<j}(λi λj - 1) for a complex pair on the unit
// circle (it also vanishes where two real eigenvalues have product 1, which is no boundary and is
// discarded once located). Each is a polynomial in J's entries, so it is smooth along the branch
// whatever the eigenvalues do.
double testFunction(const FixedPointResult& gait, BifurcationKind kind) {
  return detail::bifurcationTest(gait.jacobian, gait.eigenvalues, kind);
}

constexpr BifurcationKind kKinds[] = {BifurcationKind::PeriodDoubling, BifurcationKind::Fold,
                                      BifurcationKind::NeimarkSacker};

// Eigenvalues outside the unit circle.
int outsideCircle(const FixedPointResult& gait) {
  int n = 0;
  for (const auto& e : gait.eigenvalues) n += std::abs(e) > 1;
  return n;
}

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

// The gait followed along one parameter: Newton solves, counted, and the boundaries between two
// of them located.
class Branch {
 public:
  Branch(const PlanarParams& params, Parameter which, const Settings& settings, SolverStats& stats)
      : params_(params), which_(which), settings_(settings), stats_(stats) {}

  FixedPointResult solve(double value, const Reduced& predictor) {
    ++evaluations;
    FixedPointResult fp =
        detail::planarNewton(withParameter(params_, which_, value), predictor, settings_);
    accumulate(stats_, fp.stats);
    return fp;
  }

  // The boundary of this kind between the gaits atA (at a) and atB (at b), whose test functions
  // differ in sign; a is the earlier in the direction of travel. False when the gait is lost on
  // the way or the zero is no boundary of this kind.
  bool locate(BifurcationKind kind, double a, double b, const FixedPointResult& atA,
              const FixedPointResult& atB, Bifurcation& found) {
    const bool up = a < b;
    const double lo = up ? a : b, hi = up ? b : a;
    const FixedPointResult& atLo = up ? atA : atB;
    const FixedPointResult& atHi = up ? atB : atA;
    const auto predict = [&](double v) {
      const double s = (v - lo) / (hi - lo);
      Reduced x;
      for (int k = 0; k < 3; ++k) x[k] = (1 - s) * atLo.x[k] + s * atHi.x[k];
      return x;
    };
    bool lost = false;
    const auto test = [&](double v) {
      const FixedPointResult fp = solve(v, predict(v));
      if (fp.status != Status::Ok) {
        lost = true;
        return 0.0;
      }
      return testFunction(fp, kind);
    };
    const double tol = settings_.ParamTol / 4;  // each midpoint well within ParamTol of the root
    try {
      std::uintmax_t iterations = 100;
      const auto bracket = boost::math::tools::toms748_solve(
          test, lo, hi, testFunction(atLo, kind), testFunction(atHi, kind),
          [tol](double l, double h) { return std::fabs(h - l) <= tol; }, iterations);
      if (lost) return false;
      found.value = (bracket.first + bracket.second) / 2;
    } catch (...) {
      return false;
    }
    found.kind = kind;
    found.gait = solve(found.value, predict(found.value));
    if (found.gait.status != Status::Ok) return false;
    if (kind == BifurcationKind::NeimarkSacker && !complexPairOnCircle(found.gait)) return false;
    const int before = outsideCircle(atA), after = outsideCircle(atB);
    found.losesStability =
        after != before ? after > before : atB.spectralRadius > atA.spectralRadius;
    return true;
  }

  // The end of the branch between a (gait atA) and b (no gait found), located to ParamTol by
  // bisection; a fold when the gait there has a real eigenvalue near +1.
  bool locateEnd(double a, double b, FixedPointResult atA, Bifurcation& found) {
    double lo = a, hi = b;
    for (int k = 0; k < 80 && std::fabs(hi - lo) > settings_.ParamTol; ++k) {
      const double mid = (lo + hi) / 2;
      const FixedPointResult fp = solve(mid, atA.x);
      if (fp.status == Status::Ok) {
        lo = mid;
        atA = fp;
      } else {
        hi = mid;
      }
    }
    const double nearest = realNearestOne(atA);
    if (!(std::fabs(nearest - 1) < 0.05)) return false;
    found.kind = BifurcationKind::Fold;
    found.value = lo;
    found.gait = atA;
    // past the fold the branch turns back as the other gait, with this eigenvalue across +1
    found.losesStability = nearest < 1;
    return true;
  }

  int evaluations = 0;

 private:
  const PlanarParams params_;  // a copy: a branch may be made for a record built on the spot
  Parameter which_;
  const Settings& settings_;
  SolverStats& stats_;
};

// Follows the gait over `values`; stops after the first period doubling when asked.
ContinuationResult followBranch(const PlanarParams& params, const Reduced& guess, Parameter which,
                                const std::vector<double>& values, const Settings& settings,
                                bool stopAtDoubling, const Progress& progress) {
  ContinuationResult r;
  r.values.reserve(values.size());
  r.points.reserve(values.size());
  Branch branch(params, which, settings, r.stats);
  Reduced predictor = guess;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    // natural-parameter continuation: the previous gait predicts the next
    const FixedPointResult fp = branch.solve(v, predictor);
    r.evaluations = branch.evaluations;
    if (fp.status != Status::Ok) {
      r.status = fp.status;
      r.detail = fp.detail;
      Bifurcation fold;
      if (i > 0 && branch.locateEnd(values[i - 1], v, r.points.back(), fold)) {
        r.bifurcations.push_back(fold);
        r.detail = "the gait ends in a fold: an eigenvalue reaches +1";
      }
      r.evaluations = branch.evaluations;
      return r;
    }
    if (i > 0) {
      const FixedPointResult& previous = r.points.back();
      std::vector<Bifurcation> here;
      for (const BifurcationKind kind : kKinds) {
        const double t0 = testFunction(previous, kind), t1 = testFunction(fp, kind);
        if (!(t0 * t1 < 0 || (t1 == 0 && t0 != 0))) continue;
        Bifurcation b;
        if (branch.locate(kind, values[i - 1], v, previous, fp, b)) here.push_back(b);
      }
      const bool up = v > values[i - 1];
      std::sort(here.begin(), here.end(), [up](const Bifurcation& x, const Bifurcation& y) {
        return up ? x.value < y.value : x.value > y.value;
      });
      r.bifurcations.insert(r.bifurcations.end(), here.begin(), here.end());
    }
    r.values.push_back(v);
    r.points.push_back(fp);
    predictor = fp.x;
    r.evaluations = branch.evaluations;
    if (stopAtDoubling)
      for (const Bifurcation& b : r.bifurcations)
        if (b.kind == BifurcationKind::PeriodDoubling) {
          r.status = Status::Ok;
          return r;
        }
    if (progress && i + 1 < values.size() && !progress(i + 1, values.size())) {
      r.status = Status::Cancelled;
      r.detail = "stopped before the end of the range";
      return r;
    }
  }
  r.status = Status::Ok;
  return r;
}

}  // namespace

ContinuationResult continueGait(const PlanarParams& params, const Reduced& guess, Parameter which,
                                double from, double to, double stepSize, const Settings& settings,
                                const Progress& progress) {
  return detail::guarded<ContinuationResult>("internal failure of the continuation", [&] {
    ContinuationResult r;
    const std::vector<double> values = rangeValues(from, to, stepSize);
    if (const char* bad = checkBranchInput(params, guess, which, from, to, values, settings)) {
      r.detail = bad;
      return r;
    }
    return followBranch(params, guess, which, values, settings, false, progress);
  });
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
        if (const char* bad = checkBranchInput(params, guess, which, from, to, values, settings)) {
          r.detail = bad;
          return r;
        }
        return doublingOf(followBranch(params, guess, which, values, settings, true, progress));
      });
}

namespace {

// The doubling at one value of the second parameter, near the prediction `guessValue` with the
// gait guess `guessGait`: bracketed by widening steps around the prediction, then located.
bool doublingNear(Branch& branch, double guessValue, const Reduced& guessGait, double width,
                  Bifurcation& found) {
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

}  // namespace

BoundaryResult followDoublingBoundary(const PlanarParams& params, const Reduced& guess,
                                      Parameter first, double firstFrom, double firstTo,
                                      double firstStep, Parameter second, double from, double to,
                                      double stepSize, const Settings& settings,
                                      const Progress& progress) {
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
      if (const char* bad = checkParameterValue(params, second, v, settings)) {
        r.detail = bad;
        return r;
      }
    const PlanarParams start = withParameter(params, second, from);
    if (const char* bad =
            checkBranchInput(start, guess, first, firstFrom, firstTo, firsts, settings)) {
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
        doublingOf(followBranch(start, guess, first, firsts, settings, true, firstPoint));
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
      Branch branch(withParameter(params, second, seconds[j]), first, settings, r.stats);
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
  if (which == Parameter::MassRatio && !(params.M > 0))
    return "the mass ratio Mp/M needs a positive leg mass M";
  return detail::checkPlanarInput(withParameter(params, which, value), settings);
}

double bifurcationTest(const Matrix3& jacobian, const std::array<std::complex<double>, 3>& eigs,
                       BifurcationKind kind) {
  switch (kind) {
    case BifurcationKind::PeriodDoubling:
      return shiftedDeterminant(jacobian, 1);
    case BifurcationKind::Fold:
      return shiftedDeterminant(jacobian, -1);
    case BifurcationKind::NeimarkSacker: {
      const auto& e = eigs;
      const std::complex<double> p =
          (e[0] * e[1] - 1.0) * (e[0] * e[2] - 1.0) * (e[1] * e[2] - 1.0);
      return p.real();
    }
  }
  return NAN;
}

}  // namespace detail

}  // namespace engine
