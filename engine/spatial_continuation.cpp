// SPDX-License-Identifier: BSD-3-Clause
// The spatial gait followed along a parameter, its changes of stability located and named.
// Eigen's triangular solves keep a result that GCC cannot prove initialized once inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <Eigen/Dense>
#pragma GCC diagnostic pop
#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>

#include "gait_internal.h"
#include "spatial_continuation.h"
#include "spatial_internal.h"

namespace engine {

namespace {

using detail::checkSpatialInput;
constexpr int n = kSpatialReduced;
using Matrix = Eigen::Matrix<double, n, n>;

// A = S DP: the roll rows of DP negated.
Matrix mirroredJacobian(const SpatialGaitResult& gait) {
  Matrix a;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a(i, j) = (i == 0 || i == 2 ? -1 : 1) * gait.jacobian[i][j];
  return a;
}

// A function of the gait that changes sign where its kind of boundary is crossed: det(A + I) for
// a multiplier at -1, det(A - I) at +1, and prod_{i<j}(λi λj - 1) for a complex pair on the unit
// circle (it also vanishes where two real multipliers have product 1, as the roll pair does at
// w = 0, where the roll is conservative: such zeros are no boundary and are discarded).
double testFunction(const SpatialGaitResult& gait, BifurcationKind kind) {
  const Matrix a = mirroredJacobian(gait);
  switch (kind) {
    case BifurcationKind::PeriodDoubling:
      return (a + Matrix::Identity()).determinant();
    case BifurcationKind::Fold:
      return (a - Matrix::Identity()).determinant();
    case BifurcationKind::NeimarkSacker: {
      std::complex<double> p = 1;
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
          p *= gait.multipliers[i].value * gait.multipliers[j].value - 1.0;
      return p.real();
    }
  }
  return NAN;
}

constexpr BifurcationKind kKinds[] = {BifurcationKind::PeriodDoubling, BifurcationKind::Fold,
                                      BifurcationKind::NeimarkSacker};

int outsideCircle(const SpatialGaitResult& gait) {
  int count = 0;
  for (const SpatialMultiplier& m : gait.multipliers) count += std::abs(m.value) > 1;
  return count;
}

int complexOutside(const SpatialGaitResult& gait) {
  int count = 0;
  for (const SpatialMultiplier& m : gait.multipliers)
    count += m.value.imag() != 0 && std::abs(m.value) > 1;
  return count;
}

// The multiplier that sits on the boundary of this kind: the one nearest -1, +1, or the complex
// one nearest the unit circle; null when there is none of that kind.
const SpatialMultiplier* crossing(const SpatialGaitResult& gait, BifurcationKind kind) {
  const SpatialMultiplier* best = nullptr;
  double nearest = HUGE_VAL;
  for (const SpatialMultiplier& m : gait.multipliers) {
    double d = HUGE_VAL;
    if (kind == BifurcationKind::PeriodDoubling) d = std::abs(m.value + 1.0);
    if (kind == BifurcationKind::Fold) d = std::abs(m.value - 1.0);
    if (kind == BifurcationKind::NeimarkSacker && m.value.imag() != 0)
      d = std::fabs(std::abs(m.value) - 1);
    if (d < nearest) {
      nearest = d;
      best = &m;
    }
  }
  return best;
}

const char* checkValue(const SpatialParams& params, SpatialParameter which, double value,
                       const Settings& settings) {
  if (which == SpatialParameter::MassRatio && !(params.M > 0))
    return "the mass ratio Mp/M needs a positive leg mass M";
  return checkSpatialInput(withSpatialParameter(params, which, value), settings);
}

// The gait followed along one parameter: Newton solves, counted, and the boundaries between two
// of them located.
class Branch {
 public:
  Branch(const SpatialParams& params, SpatialParameter which, const Settings& settings,
         SolverStats& stats)
      : params_(params), which_(which), settings_(settings), stats_(stats) {}

  SpatialGaitResult solve(double value, const SpatialReduced& predictor) {
    ++evaluations;
    SpatialGaitResult g =
        findSpatialGait(withSpatialParameter(params_, which_, value), predictor, settings_);
    accumulate(stats_, g.stats);
    return g;
  }

  // The boundary of this kind between the gaits atA (at a) and atB (at b), whose test functions
  // differ in sign; a is the earlier in the direction of travel. False when the gait is lost on
  // the way or the zero is no boundary of this kind.
  bool locate(BifurcationKind kind, double a, double b, const SpatialGaitResult& atA,
              const SpatialGaitResult& atB, SpatialBifurcation& found) {
    const bool up = a < b;
    const double lo = up ? a : b, hi = up ? b : a;
    const SpatialGaitResult& atLo = up ? atA : atB;
    const SpatialGaitResult& atHi = up ? atB : atA;
    const auto predict = [&](double v) {
      const double s = (v - lo) / (hi - lo);
      SpatialReduced x;
      for (int k = 0; k < n; ++k) x[k] = (1 - s) * atLo.x[k] + s * atHi.x[k];
      return x;
    };
    bool lost = false;
    const auto test = [&](double v) {
      const SpatialGaitResult g = solve(v, predict(v));
      if (g.status != Status::Ok) {
        lost = true;
        return 0.0;
      }
      return testFunction(g, kind);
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
    const SpatialMultiplier* m = crossing(found.gait, kind);
    if (m == nullptr) return false;
    if (kind == BifurcationKind::NeimarkSacker && !(std::fabs(std::abs(m->value) - 1) < 1e-4))
      return false;
    found.mode = m->mode;
    const int before = outsideCircle(atA), after = outsideCircle(atB);
    found.losesStability =
        after != before ? after > before : atB.spectralRadius > atA.spectralRadius;
    return true;
  }

  // The end of the branch between a (gait atA) and b (no gait found), located to ParamTol by
  // bisection; a fold when the gait there has a real multiplier near +1.
  bool locateEnd(double a, double b, SpatialGaitResult atA, SpatialBifurcation& found) {
    // the multiplier that reaches +1 comes from inside the circle or from outside it; at the
    // located end it sits at +1 to within the location's accuracy, on either side
    const SpatialMultiplier* approaching = crossing(atA, BifurcationKind::Fold);
    const bool fromInside = approaching != nullptr && std::abs(approaching->value) < 1;
    double lo = a, hi = b;
    for (int k = 0; k < 80 && std::fabs(hi - lo) > settings_.ParamTol; ++k) {
      const double mid = (lo + hi) / 2;
      const SpatialGaitResult g = solve(mid, atA.x);
      if (g.status == Status::Ok) {
        lo = mid;
        atA = g;
      } else {
        hi = mid;
      }
    }
    const SpatialMultiplier* m = crossing(atA, BifurcationKind::Fold);
    if (m == nullptr || m->value.imag() != 0 || !(std::abs(m->value - 1.0) < 0.05)) return false;
    found.kind = BifurcationKind::Fold;
    found.mode = m->mode;
    found.value = lo;
    found.gait = atA;
    // past the fold the branch turns back as the other gait, with this multiplier across +1
    found.losesStability = fromInside;
    return true;
  }

  int evaluations = 0;

 private:
  const SpatialParams params_;
  SpatialParameter which_;
  const Settings& settings_;
  SolverStats& stats_;
};

SpatialContinuationResult followBranch(const SpatialParams& params, const SpatialReduced& guess,
                                       SpatialParameter which, const std::vector<double>& values,
                                       const Settings& settings, const Progress& progress) {
  SpatialContinuationResult r;
  r.values.reserve(values.size());
  r.points.reserve(values.size());
  Branch branch(params, which, settings, r.stats);
  SpatialReduced predictor = guess;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    // natural-parameter continuation: the previous gait predicts the next
    const SpatialGaitResult g = branch.solve(v, predictor);
    r.evaluations = branch.evaluations;
    if (g.status != Status::Ok) {
      r.status = g.status;
      r.detail = g.detail;
      SpatialBifurcation fold;
      if (i > 0 && branch.locateEnd(values[i - 1], v, r.points.back(), fold)) {
        r.bifurcations.push_back(fold);
        r.detail = "the gait ends in a fold: a multiplier reaches +1";
      }
      r.evaluations = branch.evaluations;
      return r;
    }
    if (i > 0) {
      const SpatialGaitResult& previous = r.points.back();
      std::vector<SpatialBifurcation> here;
      for (const BifurcationKind kind : kKinds) {
        const double t0 = testFunction(previous, kind), t1 = testFunction(g, kind);
        if (!(t0 * t1 < 0 || (t1 == 0 && t0 != 0))) continue;
        // a complex pair crossing the circle changes how many lie outside it
        if (kind == BifurcationKind::NeimarkSacker && complexOutside(previous) == complexOutside(g))
          continue;
        SpatialBifurcation b;
        if (branch.locate(kind, values[i - 1], v, previous, g, b)) here.push_back(b);
      }
      const bool up = v > values[i - 1];
      std::sort(here.begin(), here.end(),
                [up](const SpatialBifurcation& x, const SpatialBifurcation& y) {
                  return up ? x.value < y.value : x.value > y.value;
                });
      r.bifurcations.insert(r.bifurcations.end(), here.begin(), here.end());
    }
    r.values.push_back(v);
    r.points.push_back(g);
    predictor = g.x;
    r.evaluations = branch.evaluations;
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

double spatialParameterValue(const SpatialParams& params, SpatialParameter which) {
  switch (which) {
    case SpatialParameter::Width:
      return params.w;
    case SpatialParameter::Slope:
      return params.slope;
    case SpatialParameter::MassRatio:
      return params.Mp / params.M;
  }
  return NAN;
}

SpatialParams withSpatialParameter(SpatialParams params, SpatialParameter which, double value) {
  switch (which) {
    case SpatialParameter::Width:
      params.w = value;
      break;
    case SpatialParameter::Slope:
      params.slope = value;
      break;
    case SpatialParameter::MassRatio:
      params.Mp = value * params.M;
      break;
  }
  return params;
}

const char* bifurcationName(BifurcationKind kind, SpatialMode mode) {
  const bool roll = mode == SpatialMode::Roll;
  switch (kind) {
    case BifurcationKind::PeriodDoubling:
      return roll ? "period doubling of the roll mode" : "period doubling of the pitch mode";
    case BifurcationKind::Fold:
      return roll ? "fold of the roll mode" : "fold of the pitch mode";
    case BifurcationKind::NeimarkSacker:
      return roll ? "Neimark-Sacker of the roll mode" : "Neimark-Sacker of the pitch mode";
  }
  return "";
}

SpatialContinuationResult continueSpatialGait(const SpatialParams& params,
                                              const SpatialReduced& guess, SpatialParameter which,
                                              double from, double to, double stepSize,
                                              const Settings& settings, const Progress& progress) {
  SpatialContinuationResult r;
  try {
    const std::vector<double> values = detail::rangeValues(from, to, stepSize);
    if (values.empty()) {
      r.detail = "the range must be finite, with a nonzero step and at most a million values";
      return r;
    }
    if (!detail::finiteReduced(guess)) {
      r.detail = "the guess must be finite";
      return r;
    }
    for (const double v : {from, to})
      if (const char* bad = checkValue(params, which, v, settings)) {
        r.detail = bad;
        return r;
      }
    return followBranch(params, guess, which, values, settings, progress);
  } catch (...) {
    r = SpatialContinuationResult{};
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the continuation";
  }
  return r;
}

}  // namespace engine
