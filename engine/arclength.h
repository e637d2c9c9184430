// SPDX-License-Identifier: BSD-3-Clause
// A curve F(z) = 0 of N equations in N + 1 unknowns followed by pseudo-arclength continuation.
// From a point z on the curve with its unit tangent t (the null vector of the N x (N + 1)
// Jacobian, oriented by the tangent before it), a step of length h predicts z + h t and corrects
// by Newton's method on F(z) = 0 together with t . W (z - z_pred) = 0, W the caller's weights
// per component (so that a parameter in metres and angles in radians both count in the length).
// A step whose corrector fails, whose corrected point lies too far from its prediction for the
// step (a jump onto another branch), or which the caller's check refuses, is halved; a step
// corrected in few iterations lets the next grow; every step lies between the caller's smallest
// and largest ones. A step that would carry one component (the parameter) past a bound of its
// range is clipped so that the point lands on the bound exactly. Between two consecutive points
// a zero of any test function of the points is located by bracketing root finding on the
// arclength from the earlier point along its tangent. The caller evaluates F and its Jacobian
// (and whatever it keeps with a point, the payload); nothing here knows what the unknowns are.
// Internal to the engine.
#pragma once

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
#include <utility>

namespace engine::detail {

using ArcVector = Eigen::VectorXd;
using ArcMatrix = Eigen::MatrixXd;

// F and its Jacobian at one z; ok false where the curve cannot be evaluated there. The payload is
// what the caller keeps with a point of the curve (a gait, say), made by the same evaluation.
template <class Payload>
struct ArcEvaluation {
  bool ok = false;
  ArcVector f;         // F(z), N values
  ArcMatrix jacobian;  // dF/dz, N x (N + 1)
  Payload payload{};
};

// A point of the curve.
template <class Payload>
struct ArcPoint {
  ArcVector z;         // max |F(z)| within the tolerance
  ArcVector tangent;   // the curve's tangent there, of unit weighted length, along the travel
  double step = 0;     // the weighted arclength from the point before (0 for the first)
  int iterations = 0;  // the corrector's Newton iterations
  ArcEvaluation<Payload> at;  // the evaluation at z
};

struct ArcSettings {
  ArcVector weights;                     // W: a positive weight per component of z
  double minStep = 1e-4, maxStep = 0.1;  // the bounds of every step (the clipped last one aside)
  double firstStep = 0.1;                // the first step tried (clamped to the bounds)
  double tolerance = 1e-11;              // max |F| at a corrected point
  double stall = 1e-9;     // below this a corrector whose residual stops falling has converged
  int maxIterations = 12;  // the corrector's Newton iterations
  int easyIterations = 3;  // a step corrected within as many lets the next one grow...
  double growth = 1.5;     // ...by this factor
  double jump = 0.5;       // a corrected point farther than jump * h from its prediction: refused
  int parameter = 0;       // the component whose range bounds the branch
  double lower = -HUGE_VAL, upper = HUGE_VAL;  // that range: the branch ends on either bound
};

// How a step (or the start) ended.
enum class ArcOutcome {
  Stepped,       // a new point, inside the range
  ReachedBound,  // a new point, with z[parameter] exactly on a bound of the range
  Failed,        // no new point even at the smallest step: see ArcFailure
};

// Why the last step tried at the smallest step was not taken.
enum class ArcFailure { None, Corrector, Jump, Refused };

// The continuation itself. Evaluate: ArcEvaluation<Payload>(const ArcVector& z).
template <class Payload, class Evaluate>
class ArcContinuation {
 public:
  using Point = ArcPoint<Payload>;

  ArcContinuation(Evaluate evaluate, const ArcSettings& settings)
      : evaluate_(std::move(evaluate)), settings_(settings) {
    step_ = std::clamp(settings_.firstStep, settings_.minStep, settings_.maxStep);
  }

  // The first point: z0 corrected with z0[parameter] held; its tangent oriented along
  // `direction` (e.g. the parameter's unit vector, signed towards the end of the range). Failed
  // when Newton does not converge there.
  ArcOutcome start(const ArcVector& z0, const ArcVector& direction) {
    Point p;
    const int k = settings_.parameter;
    if (!correct(z0, unitRow(k), z0[k], k, direction, p)) {
      failure_ = ArcFailure::Corrector;
      return ArcOutcome::Failed;
    }
    current_ = std::move(p);
    previous_ = current_;
    failure_ = ArcFailure::None;
    return ArcOutcome::Stepped;
  }

  // One step from the current point. Accept: bool(const Point& candidate, const Point& from),
  // false to refuse the candidate (it is then tried again at half the step). On Stepped or
  // ReachedBound, previous() is the point stepped from and current() the new one; on Failed
  // neither moves and failure() says why the step at the smallest length was not taken.
  template <class Accept>
  ArcOutcome advance(Accept accept) {
    const int k = settings_.parameter;
    for (double h = step_;;) {
      const Point& from = current_;
      // the bound the prediction would cross, and the step that lands on it
      const double tk = from.tangent[k];
      const double bound = tk > 0 ? settings_.upper : settings_.lower;
      const double toBound = tk != 0 ? (bound - from.z[k]) / tk : HUGE_VAL;
      const bool clipped = std::isfinite(toBound) && toBound >= 0 && toBound <= h;
      const double length = clipped ? toBound : h;
      const ArcVector predicted = from.z + length * from.tangent;
      Point candidate;
      bool ok;
      if (clipped) {
        ArcVector landing = predicted;
        landing[k] = bound;
        ok = correct(landing, unitRow(k), bound, k, from.tangent, candidate);
      } else {
        ok = correct(predicted, weightedRow(from.tangent), dotW(from.tangent, predicted), -1,
                     from.tangent, candidate);
      }
      ArcFailure why = ArcFailure::None;
      if (!ok)
        why = ArcFailure::Corrector;
      else if (normW(candidate.z - predicted) > settings_.jump * length)
        why = ArcFailure::Jump;
      else if (!accept(static_cast<const Point&>(candidate), from))
        why = ArcFailure::Refused;
      if (why == ArcFailure::None) {
        candidate.step = normW(candidate.z - from.z);
        if (!clipped) candidate.step = dotW(from.tangent, candidate.z - from.z);
        step_ = h;
        if (candidate.iterations <= settings_.easyIterations)
          step_ = std::min(settings_.maxStep, h * settings_.growth);
        previous_ = std::move(current_);
        current_ = std::move(candidate);
        failure_ = ArcFailure::None;
        return clipped ? ArcOutcome::ReachedBound : ArcOutcome::Stepped;
      }
      failure_ = why;
      if (h <= settings_.minStep) return ArcOutcome::Failed;
      h = std::max(settings_.minStep, h / 2);
    }
  }

  // The point at weighted arclength s from `from` along its tangent (the prediction
  // from.z + s from.tangent corrected in the hyperplane through it normal to the tangent).
  bool pointAt(const Point& from, double s, Point& out) {
    const ArcVector predicted = from.z + s * from.tangent;
    if (!correct(predicted, weightedRow(from.tangent), dotW(from.tangent, predicted), -1,
                 from.tangent, out))
      return false;
    out.step = s;
    return true;
  }

  // Where `to` (a point after `from`) lies along from's tangent: the s of pointAt that gives it.
  double arclengthOf(const Point& from, const Point& to) const {
    return dotW(from.tangent, to.z - from.z);
  }

  // The zero of test (double(const Point&)) between from and the next point `to`, whose test
  // values differ in sign: bracketed on the arclength s from `from` until the bracket is within
  // `tolerance` (weighted arclength; with parameter weight w, a bracket of length d moves the
  // parameter by at most d / sqrt(w)). `found` is the point at the bracket's middle. False when
  // the curve is lost on the way or the bracket does not close.
  template <class Test>
  bool locate(const Point& from, const Point& to, Test test, double tolerance, Point& found) {
    const double sTo = arclengthOf(from, to);
    const double f0 = test(from), f1 = test(to);
    if (!(sTo > 0) || !(f0 * f1 <= 0)) return false;
    bool lost = false;
    const auto along = [&](double s) {
      if (lost) return 0.0;
      Point p;
      if (!pointAt(from, s, p)) {
        lost = true;
        return 0.0;
      }
      return test(static_cast<const Point&>(p));
    };
    double middle;
    try {
      std::uintmax_t iterations = 100;
      const auto bracket = boost::math::tools::toms748_solve(
          along, 0.0, sTo, f0, f1,
          [tolerance](double a, double b) { return std::fabs(b - a) <= tolerance; }, iterations);
      if (lost) return false;
      middle = (bracket.first + bracket.second) / 2;
    } catch (...) {
      return false;
    }
    return pointAt(from, middle, found);
  }

  // The point between from and the next point `to` where z[k] = value (value between theirs):
  // predicted on the chord, corrected with z[k] held. False when the corrector fails.
  bool pointWhere(const Point& from, const Point& to, int k, double value, Point& out) {
    const double span = to.z[k] - from.z[k];
    const double s = span != 0 ? (value - from.z[k]) / span : 0.5;
    ArcVector predicted = from.z + s * (to.z - from.z);
    predicted[k] = value;
    if (!correct(predicted, unitRow(k), value, k, from.tangent, out)) return false;
    out.step = arclengthOf(from, out);
    return true;
  }

  const Point& current() const { return current_; }
  const Point& previous() const { return previous_; }
  ArcFailure failure() const { return failure_; }
  double nextStep() const { return step_; }  // the length the next advance tries first
  int evaluations = 0;                       // calls of Evaluate so far
  int corrections = 0;                       // runs of the corrector (Newton from a prediction)

 private:
  double dotW(const ArcVector& a, const ArcVector& b) const {
    return (a.array() * settings_.weights.array() * b.array()).sum();
  }
  double normW(const ArcVector& v) const { return std::sqrt(dotW(v, v)); }
  ArcVector weightedRow(const ArcVector& t) const {
    return (t.array() * settings_.weights.array()).matrix();
  }
  ArcVector unitRow(int k) const {
    ArcVector e = ArcVector::Zero(settings_.weights.size());
    e[k] = 1;
    return e;
  }

  ArcEvaluation<Payload> evaluated(const ArcVector& z) {
    ++evaluations;
    return evaluate_(z);
  }

  static double residualOf(const ArcEvaluation<Payload>& e) {
    if (!e.ok || !e.f.allFinite()) return HUGE_VAL;
    return e.f.size() ? e.f.cwiseAbs().maxCoeff() : 0.0;
  }

  // The tangent at an evaluation: [J; orient' W] t = [0; 1], scaled to unit weighted length, so
  // that t . W orient > 0. Empty when the system is singular.
  ArcVector tangentAt(const ArcEvaluation<Payload>& e, const ArcVector& orient) const {
    const Eigen::Index n = e.jacobian.rows(), m = e.jacobian.cols();
    ArcMatrix a(n + 1, m);
    a.topRows(n) = e.jacobian;
    a.row(n) = weightedRow(orient).transpose();
    ArcVector b = ArcVector::Zero(n + 1);
    b[n] = 1;
    const Eigen::FullPivLU<ArcMatrix> lu(a);
    if (!lu.isInvertible()) return {};
    ArcVector t = lu.solve(b);
    const double length = normW(t);
    if (!(length > 0) || !t.allFinite()) return {};
    return t / length;
  }

  // Newton's method on F(z) = 0 and c . z = target from z; with `held` >= 0 that component is set
  // to target exactly after every update (c is then its unit row). The tangent at the result is
  // oriented by `orient`. A residual that stops falling ends the search: converged when below
  // `stall` (the accuracy of the evaluation), failed otherwise.
  bool correct(ArcVector z, const ArcVector& c, double target, int held, const ArcVector& orient,
               Point& out) {
    ++corrections;
    ArcEvaluation<Payload> e = evaluated(z);
    double residual = residualOf(e);
    if (residual == HUGE_VAL) return false;
    int iterations = 0;
    while (residual > settings_.tolerance) {
      if (iterations >= settings_.maxIterations) return false;
      const Eigen::Index n = e.jacobian.rows(), m = e.jacobian.cols();
      ArcMatrix a(n + 1, m);
      a.topRows(n) = e.jacobian;
      a.row(n) = c.transpose();
      ArcVector b(n + 1);
      b.head(n) = -e.f;
      b[n] = target - c.dot(z);
      const ArcVector dz = a.fullPivLu().solve(b);
      if (!dz.allFinite()) return false;
      ArcVector next = z + dz;
      if (held >= 0) next[held] = target;
      ArcEvaluation<Payload> trial = evaluated(next);
      const double r = residualOf(trial);
      ++iterations;
      if (!(r < residual)) {
        if (residual < settings_.stall && r != HUGE_VAL) break;
        return false;
      }
      z = std::move(next);
      e = std::move(trial);
      residual = r;
    }
    ArcVector t = tangentAt(e, orient);
    if (t.size() == 0) return false;
    out.z = std::move(z);
    out.tangent = std::move(t);
    out.iterations = iterations;
    out.at = std::move(e);
    return true;
  }

  Evaluate evaluate_;
  ArcSettings settings_;
  Point current_, previous_;
  double step_ = 0;
  ArcFailure failure_ = ArcFailure::None;
};

// The continuation of a curve with this evaluation (deduces Evaluate).
template <class Payload, class Evaluate>
ArcContinuation<Payload, Evaluate> arcContinuation(Evaluate evaluate, const ArcSettings& settings) {
  return ArcContinuation<Payload, Evaluate>(std::move(evaluate), settings);
}

}  // namespace engine::detail
