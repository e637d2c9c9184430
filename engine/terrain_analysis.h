// SPDX-License-Identifier: BSD-3-Clause
// The analyses of rough terrain written once over a walker's description (walker_description.h)
// for a planar compass-gait walker: its full state begins with the stance angle, the swing angle
// and their rates (any further elements zero after heel strike), its records are the planar
// walker's. The step onto a footfall dh, walks over given footfalls, the Monte Carlo of walkers,
// single steps and the largest survived, the linearised terrain step map behind the gait
// sensitivity norm, and the Markov chain's step map between mid-swing states; the entry points of
// terrain.h are their planar instances. Internal to the engine.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

#include "batch_internal.h"
#include "step_internal.h"
#include "terrain.h"

namespace engine::detail {

// A terrain walker is a planar one: three reduced coordinates, none odd under S, and a full state
// of four numbers or more, the first four both angles and their rates.
template <class D>
constexpr bool kTerrainWalker =
    std::is_same_v<typename D::X, Reduced> && !D::kModes && D::kFull >= 4;

// The walker whose next footfall lies dh above the stance foot: its guard is the swing foot's
// height above that footfall, so the swing integrator's heel-strike event (first downward
// crossing with the foot MinAhead ahead) places the contact there unchanged.
template <class Model>
struct TerrainModel : Model {
  double dh;
  template <class Params>
  TerrainModel(const Params& params, long* counter, double footfall)
      : Model(params, counter), dh(footfall) {}
  double guard(const Vec<Model::N>& q) const { return Model::guard(q) - dh; }
  // the same in any scalar S, for the guard's exact gradient at contact (dual.h)
  template <class S>
  S guardOf(const std::array<S, Model::N>& q) const {
    return Model::guardOf(q) - dh;
  }
};

// The walker whose event is the legs crossing mid-swing: the swing angle falls through the stance
// angle. It qualifies wherever it happens (the swing foot's `ahead` is not asked of it).
template <class Model>
struct CrossingModel : Model {
  using Model::Model;
  // in any scalar S, so that a derivative of this walker's guard is of this one (dual.h)
  template <class S>
  S guardOf(const std::array<S, Model::N>& q) const {
    return this->p.L * (q[1] - q[0]);
  }
  double guard(const Vec<Model::N>& q) const { return guardOf(q); }
  double ahead(const Vec<Model::N>& /*q*/) const { return 3 * this->p.L; }
};

// The Monte Carlo's mean steps before the fall of the finished walkers, as terrain.h says.
void summarizeWalkers(TerrainWalkers& r, int maxSteps);

// The step map between mid-swing states onto a footfall dh, as the chain walks it.
using MidSwingMap = std::function<MidSwingStep(const MidSwing& s, double dh)>;

// The chain of terrain.h from the first mid-swing state `start`, its inputs checked, with the
// walker's step map.
ChainResult chainFrom(const MidSwing& start, double sigma, const ChainSettings& chain,
                      const Settings& settings, const MidSwingMap& map, const Progress& progress,
                      const Progress& exploring);

namespace terrain {

template <class D>
bool finiteState(const State& q) {
  for (std::size_t i = 0; i < D::kFull; ++i)
    if (!std::isfinite(q[i])) return false;
  return true;
}

// The max norm of the difference of two post-impact states over both angles and both rates.
inline double maxDeviation(const State& a, const State& b) {
  double m = 0;
  for (int i = 0; i < 4; ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
  return std::isnan(m) ? HUGE_VAL : m;
}

}  // namespace terrain

// One step of the walker of D from the full state q onto a footfall dh above the stance foot;
// dh = 0 takes the ramp's own step (the same bits as D::step).
template <class D>
StepResult terrainStepOf(const typename D::Params& params, const State& q, double dh,
                         const Settings& settings) {
  static_assert(kTerrainWalker<D>, "the terrain's footfalls are a planar walker's");
  if (dh == 0) return D::step(params, q, settings);
  long evaluations = 0;
  using Model = typename D::Model;
  const TerrainModel<Model> model(params, &evaluations, dh);
  StepResult r = swingAndImpact(model, head<D::kFull>(q), settings);
  if (r.status == Status::Ok) {
    // guard reported as the swing foot's height above the ramp line, as on the ramp
    r.guard = static_cast<const Model&>(model).guard(head<D::kFull>(r.qminus));
    setEnergies(r, D::energy(params, r.qminus), D::energy(D::mirrored(params), r.qplus));
  }
  return r;
}

template <class D>
TerrainWalkResult terrainWalkOf(const typename D::Params& params, const State& q,
                                const std::vector<double>& dh, const Settings& settings,
                                const Progress& progress) {
  TerrainWalkResult r;
  r.q = q;
  if (const char* bad = D::check(params, settings)) {
    r.detail = bad;
    return r;
  }
  if (!terrain::finiteState<D>(q)) {
    r.detail = "the state must be finite";
    return r;
  }
  for (double h : dh)
    if (!std::isfinite(h) || std::fabs(h) > params.L) {
      r.detail = "the footfall heights must be finite and at most L in size";
      return r;
    }
  r.status = Status::Ok;
  const std::size_t limit = std::min(dh.size(), static_cast<std::size_t>(settings.MaxSteps));
  r.steps.reserve(limit);
  for (std::size_t k = 0; k < limit; ++k) {
    r.steps.push_back(terrainStepOf<D>(params, r.q, dh[k], settings));
    const StepResult& s = r.steps.back();
    accumulate(r.stats, s.stats);
    if (s.grazing) ++r.grazing;
    if (s.status != Status::Ok) {
      r.status = s.status;
      return r;
    }
    ++r.strikes;
    r.q = s.qplus;
    if (progress && k + 1 < limit && !progress(k + 1, limit)) {
      r.status = Status::Cancelled;
      return r;
    }
  }
  if (limit < dh.size()) r.status = Status::BudgetExhausted;
  return r;
}

template <class D>
TerrainWalkers terrainWalkersOf(const typename D::Params& params, const State& q0, double sigma,
                                std::uint64_t seed, std::uint64_t first, std::size_t count,
                                const Settings& settings, const Progress& progress) {
  TerrainWalkers r;
  if (const char* bad = D::check(params, settings)) {
    r.detail = bad;
    return r;
  }
  if (!terrain::finiteState<D>(q0)) {
    r.detail = "the start must be finite";
    return r;
  }
  if (!(std::isfinite(sigma) && sigma >= 0 && sigma <= params.L)) {
    r.detail = "sigma must lie between 0 and L";
    return r;
  }
  if (count == 0 || count > 100000000) {
    r.detail = "the number of walkers must lie between 1 and 1e8";
    return r;
  }
  r.steps.assign(count, 0);
  r.endings.assign(count, Status::Cancelled);
  r.grazes.assign(count, 0);
  std::vector<SolverStats> stats(count);
  const bool complete =
      runIndexed(count, settings, progress, [&](std::size_t i, const std::atomic<bool>& stop) {
        const std::uint64_t index = first + i;
        State q = q0;
        Status ending = Status::Ok;
        int strikes = 0;
        while (strikes < settings.MaxSteps) {
          // a cancelled batch stops the walkers being walked too: they count as not walked
          if (stop.load(std::memory_order_relaxed)) {
            ending = Status::Cancelled;
            break;
          }
          const double dh =
              terrainHeight(seed, index, static_cast<std::uint64_t>(strikes) + 1, sigma);
          const StepResult s = terrainStepOf<D>(params, q, dh, settings);
          accumulate(stats[i], s.stats);
          if (s.grazing) ++r.grazes[i];
          if (s.status != Status::Ok) {
            ending = s.status;
            break;
          }
          ++strikes;
          q = s.qplus;
        }
        r.steps[i] = strikes;
        r.endings[i] = ending;
      });
  for (std::size_t i = 0; i < count; ++i) {
    accumulate(r.stats, stats[i]);
    if (r.grazes[i] > 0) ++r.grazed;
  }
  summarizeWalkers(r, settings.MaxSteps);
  r.status = complete ? Status::Ok : Status::Cancelled;
  return r;
}

template <class D>
SingleStepResponse singleStepResponseOf(const typename D::Params& params, const State& q0,
                                        double dh, double returnTol, const Settings& settings,
                                        const std::function<bool()>& goOn) {
  SingleStepResponse r;
  r.status = Status::Ok;
  State q = q0;
  for (int k = 0; k < settings.MaxSteps; ++k) {
    if (goOn && k > 0 && !goOn()) {
      r.status = Status::Cancelled;
      return r;
    }
    const StepResult s = terrainStepOf<D>(params, q, k == 0 ? dh : 0.0, settings);
    accumulate(r.stats, s.stats);
    if (s.status != Status::Ok) {
      r.status = s.status;
      return r;
    }
    ++r.strikes;
    q = s.qplus;
    if (!r.returned && terrain::maxDeviation(q, q0) <= returnTol) {
      r.returned = true;
      r.returnSteps = r.strikes - 1;
      break;
    }
  }
  // back at the gait (to returnTol) it walks on as the gait does: it survives
  r.survived = true;
  return r;
}

template <class D>
LargestStepResult largestSingleStepOf(const typename D::Params& params, const State& q0, double tol,
                                      const SurvivalScan& scan, const Settings& settings,
                                      const Progress& progress) {
  LargestStepResult r;
  r.scan = scan;
  if (const char* bad = D::check(params, settings)) {
    r.detail = bad;
    return r;
  }
  if (!terrain::finiteState<D>(q0)) {
    r.detail = "the start must be finite";
    return r;
  }
  if (!(std::isfinite(tol) && tol >= 1e-12 && tol <= 0.1)) {
    r.detail = "the bisection tolerance must lie between 1e-12 and 0.1 leg lengths";
    return r;
  }
  if (!(std::isfinite(scan.from) && std::isfinite(scan.to) && std::isfinite(scan.step) &&
        scan.from >= -1 && scan.from < 0 && scan.to > 0 && scan.to <= 1 && scan.step > 0 &&
        (scan.to - scan.from) / scan.step <= 100000)) {
    r.detail =
        "the scan must run from -1 <= from < 0 to 0 < to <= 1 leg lengths, at most 1e5 steps";
    return r;
  }
  const double L = params.L;
  const double returnTol = kReturnTol * L;
  const auto respond = [&](double dh) {
    return singleStepResponseOf<D>(params, q0, dh, returnTol, settings, {});
  };
  const auto first = static_cast<long>(std::ceil(scan.from / scan.step));
  const auto last = static_cast<long>(std::floor(scan.to / scan.step));
  const auto points = static_cast<std::size_t>(last - first + 1);
  const auto height = [&](long k) { return static_cast<double>(k) * scan.step * L; };
  // walks counted against an estimate: the grid, about one edge in twenty points, three returns
  const std::size_t perEdge =
      1 + static_cast<std::size_t>(std::ceil(std::log2(std::fmax(scan.step / tol, 1))));
  std::size_t estimate = points + 2 * perEdge + 3;
  std::atomic<std::size_t> walks{0};
  std::vector<SolverStats> stats(points);
  std::vector<char> survived(points, 0);
  const auto gridProgress = [&](std::size_t done, std::size_t /*total*/) {
    return !progress || progress(done, estimate);
  };
  bool complete = runIndexed(
      points, settings, gridProgress, [&](std::size_t i, const std::atomic<bool>& /*stop*/) {
        const SingleStepResponse s = respond(height(first + static_cast<long>(i)));
        stats[i] = s.stats;
        survived[i] = s.survived;
      });
  std::size_t done = points;
  // the edges: between neighbours of the grid where survival changes, bisected on the workers
  std::vector<std::size_t> edges;  // i: between grid points i and i + 1
  for (std::size_t i = 0; complete && i + 1 < points; ++i)
    if (survived[i] != survived[i + 1]) edges.push_back(i);
  estimate = done + edges.size() * perEdge + 3;
  std::vector<double> edge(edges.size());
  std::vector<SolverStats> edgeStats(edges.size());
  const auto edgeProgress = [&](std::size_t finished, std::size_t /*total*/) {
    return !progress || progress(done + finished * perEdge, estimate);
  };
  if (complete)
    complete = runIndexed(
        edges.size(), settings, edgeProgress, [&](std::size_t e, const std::atomic<bool>& stop) {
          const long k = first + static_cast<long>(edges[e]);
          double good = height(k), bad = height(k + 1);
          if (!survived[edges[e]]) std::swap(good, bad);
          while (std::fabs(bad - good) > tol * L && !stop.load(std::memory_order_relaxed)) {
            const double mid = (good + bad) / 2;
            const SingleStepResponse s = respond(mid);
            accumulate(edgeStats[e], s.stats);
            walks.fetch_add(1);
            (s.survived ? good : bad) = mid;
          }
          edge[e] = good;
        });
  for (const SolverStats& s : stats) accumulate(r.stats, s);
  for (const SolverStats& s : edgeStats) accumulate(r.stats, s);
  r.evaluations = static_cast<int>(points + walks.load());
  if (!complete) {
    r.status = Status::Cancelled;
    r.detail = "cancelled";
    return r;
  }
  // the intervals: runs of survived grid points, their ends at the bisected edges
  std::vector<double> edgeAfter(points, NAN);  // the edge between grid points i and i + 1
  for (std::size_t k = 0; k < edges.size(); ++k) edgeAfter[edges[k]] = edge[k];
  for (std::size_t i = 0; i < points; ++i) {
    if (!survived[i]) continue;
    const std::size_t start = i;
    while (i + 1 < points && survived[i + 1]) ++i;
    r.lows.push_back(start == 0 ? height(first) : edgeAfter[start - 1]);
    r.highs.push_back(i + 1 == points ? height(last) : edgeAfter[i]);
  }
  const auto zero = static_cast<std::size_t>(-first);
  bool inside = survived[zero] != 0;
  for (std::size_t k = 0; k < r.lows.size(); ++k)
    if (r.lows[k] <= 0 && r.highs[k] >= 0) {
      r.down = r.lows[k];
      r.up = r.highs[k];
      inside = inside && r.down > height(first) && r.up < height(last);
    }
  if (!r.lows.empty()) {
    r.farthestDown = std::fmin(r.lows.front(), 0.0);
    r.farthestUp = std::fmax(r.highs.back(), 0.0);
  }
  // the return to the gait after the interval's edges and after a small step down
  const auto returnSteps = [&](double dh) {
    const SingleStepResponse s = respond(dh);
    accumulate(r.stats, s.stats);
    ++r.evaluations;
    return s.returned ? s.returnSteps : -1;
  };
  r.downReturnSteps = returnSteps(r.down);
  r.upReturnSteps = returnSteps(r.up);
  r.smallReturnSteps = returnSteps(-1e-3 * L);
  if (progress && !progress(estimate, estimate)) {
    r.status = Status::Cancelled;
    r.detail = "cancelled";
    return r;
  }
  r.status = inside ? Status::Ok : Status::NotFound;
  if (!inside) r.detail = "the walker survives every step of the scan on one side: widen the scan";
  return r;
}

template <class D>
TerrainMapResult terrainMapOf(const typename D::Params& params, const TerrainState& z, double dh,
                              const Settings& settings) {
  static_assert(kTerrainWalker<D>, "the terrain's footfalls are a planar walker's");
  constexpr std::size_t n = D::kFull;
  TerrainMapResult r;
  r.z = z;
  r.dh = dh;
  if (const char* bad = D::check(params, settings)) {
    r.detail = bad;
    return r;
  }
  long evaluations = 0;
  using Model = TerrainModel<typename D::Model>;
  const Model model(params, &evaluations, dh);
  using Flow = SensitivityFlow<Model, 4>;
  const Flow flow{model};
  Vec<Flow::N> y0{};
  for (std::size_t i = 0; i < 4; ++i) {
    y0[i] = z[i];
    y0[n * (1 + i) + i] = 1;
  }
  SolverStats stats;
  const auto end = integrateSwing(model, flow, y0, settings, stats);
  const Vec<n> qc = Flow::base(end.y);
  r.step = finishStep(model, end, qc);
  stats.rhsEvaluations = evaluations;
  r.step.stats = stats;
  if (end.status != Status::Ok) {
    r.status = end.status;
    return r;
  }
  const ContactDerivatives<Model> at(model, qc);
  if (!at.transversal()) {
    r.status = Status::SolverFailed;
    r.detail = "the swing foot meets the footfall tangentially";
    return r;
  }
  const double guardRate = at.guardRate;
  // the step length's gradient at contact
  const Vec<n> aheadGradient = model.aheadOf(seeded(qc)).d;
  // the state at contact moves with dz along Phi - f (grad g . Phi) / (grad g . f), and with the
  // footfall along f / (grad g . f)
  const auto propagate = [&](const Vec<n>& dminus, std::array<double, 4>& next, double& length) {
    const Vec<n> dplus = at.impactAlong(dminus);
    for (int i = 0; i < 4; ++i) next[i] = dplus[i];
    length = dot(aheadGradient, dminus);
  };
  for (std::size_t k = 0; k < 4; ++k) {
    const Vec<n> phi = Flow::column(end.y, k);
    std::array<double, 4> column{};
    propagate(at.alongContact(phi), column, r.lengthByZ[k]);
    for (int i = 0; i < 4; ++i) r.A[i][k] = column[i];
    r.periodByZ[k] = -at.guardAlong(phi) / guardRate;
  }
  Vec<n> byHeight;
  for (std::size_t i = 0; i < n; ++i) byHeight[i] = at.rate[i] / guardRate;
  propagate(byHeight, r.B, r.lengthByDh);
  r.periodByDh = 1 / guardRate;
  r.next = reduceTerrain(r.step.qplus);
  r.period = r.step.period;
  r.length = r.step.ahead;
  r.status = Status::Ok;
  return r;
}

template <class D>
SensitivityResult gaitSensitivityOf(const typename D::Params& params, const State& q0, int steps,
                                    const Settings& settings) {
  SensitivityResult r;
  if (steps < 1 || steps > 100000) {
    r.detail = "the steps of the response must lie between 1 and 100000";
    return r;
  }
  r.map = terrainMapOf<D>(params, reduceTerrain(q0), 0, settings);
  r.status = r.map.status;
  r.detail = r.map.detail;
  if (r.status != Status::Ok) return r;
  const TerrainMapResult& m = r.map;
  // step 1 answers the footfall directly; later steps answer the state it left, dz_{k+1} = A dz_k
  std::array<double, 4> dz = m.B;
  r.periodResponse.push_back(m.periodByDh);
  r.lengthResponse.push_back(m.lengthByDh);
  for (int k = 1; k < steps; ++k) {
    double dt = 0, dl = 0;
    std::array<double, 4> next{};
    for (int i = 0; i < 4; ++i) {
      dt += m.periodByZ[i] * dz[i];
      dl += m.lengthByZ[i] * dz[i];
      for (int j = 0; j < 4; ++j) next[i] += m.A[i][j] * dz[j];
    }
    r.periodResponse.push_back(dt);
    r.lengthResponse.push_back(dl);
    dz = next;
  }
  double sumT = 0, sumL = 0;
  for (double v : r.periodResponse) sumT += v * v;
  for (double v : r.lengthResponse) sumL += v * v;
  r.periodNorm = std::sqrt(sumT);
  r.lengthNorm = std::sqrt(sumL);
  r.norm = std::sqrt(sumT + sumL);
  double after = 0;
  for (std::size_t k = 1; k < r.periodResponse.size(); ++k)
    after += r.periodResponse[k] * r.periodResponse[k] + r.lengthResponse[k] * r.lengthResponse[k];
  r.normAfter = std::sqrt(after);
  return r;
}

// The first mid-swing state of a swing from the full post-impact state q.
template <class D>
MidSwingStep firstMidSwingOf(const typename D::Params& params, const State& q,
                             const Settings& settings) {
  long evaluations = 0;
  using Model = CrossingModel<typename D::Model>;
  const Model model(params, &evaluations);
  SolverStats stats;
  const SwingFlow<Model> flow{model};
  const auto end = integrateSwing(model, flow, head<D::kFull>(q), settings, stats);
  MidSwingStep r;
  r.status = end.status;
  if (end.status == Status::Ok) r.next = {end.y[0], end.y[2], end.y[3]};
  return r;
}

// From mid-swing s (the legs crossing: both angles s[0]), the rest of the swing onto a footfall
// dh, the impact, and the next swing up to its legs crossing.
template <class D>
MidSwingStep midSwingStepOf(const typename D::Params& params, const MidSwing& s, double dh,
                            const Settings& settings) {
  const State q{s[0], s[0], s[1], s[2], 0, 0};
  const StepResult strike = terrainStepOf<D>(params, q, dh, settings);
  if (strike.status != Status::Ok) {
    MidSwingStep r;
    r.status = strike.status;
    return r;
  }
  MidSwingStep r = firstMidSwingOf<D>(params, strike.qplus, settings);
  r.struck = true;
  return r;
}

template <class D>
ChainResult terrainChainOf(const typename D::Params& params, const State& q0, double sigma,
                           const ChainSettings& chain, const Settings& settings,
                           const Progress& progress, const Progress& exploring) {
  ChainResult r;
  if (const char* bad = D::check(params, settings)) {
    r.detail = bad;
    return r;
  }
  if (!(std::isfinite(sigma) && sigma > 0 && sigma <= 0.1 * params.L)) {
    r.detail = "sigma must lie in (0, 0.1 L] for the Markov chain";
    return r;
  }
  ChainSettings mesh = chain;
  if (mesh.nodes == 0) mesh.nodes = defaultChainNodes(sigma, params.L);
  if (mesh.nodes < 8 || mesh.nodes > 1000000 || mesh.heights < 4 || mesh.heights > 400 ||
      mesh.explorers < 1 || mesh.explorers > 100000 || mesh.exploreSteps < 10 ||
      mesh.exploreSteps > 1000000) {
    r.detail = "nodes 8..1e6, heights 4..400, explorers 1..1e5, explore steps 10..1e6";
    return r;
  }
  const MidSwingStep start = firstMidSwingOf<D>(params, q0, settings);
  if (start.status != Status::Ok) {
    r.status = Status::NotFound;
    r.detail = "the start does not reach mid-swing";
    return r;
  }
  const MidSwingMap map = [&](const MidSwing& s, double dh) {
    return midSwingStepOf<D>(params, s, dh, settings);
  };
  return chainFrom(start.next, sigma, mesh, settings, map, progress, exploring);
}

}  // namespace engine::detail
