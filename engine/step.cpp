// SPDX-License-Identifier: BSD-3-Clause
// Steps and walks of either walker, input checks, energies and outcome texts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "engine.h"
#include "interface.h"
#include "planar_model.h"
#include "spatial_ramp_model.h"
#include "step_internal.h"
#include "walkers.h"

namespace engine {

const char* statusText(Status status) {
  switch (status) {
    case Status::Ok:
      return "ok";
    case Status::Fell:
      return "fell";
    case Status::RolledOver:
      return "rolled over";
    case Status::NoContact:
      return "no contact";
    case Status::BudgetExhausted:
      return "budget exhausted";
    case Status::SolverFailed:
      return "solver failed";
    case Status::BadInput:
      return "bad input";
    case Status::NotFound:
      return "not found";
    case Status::Cancelled:
      return "cancelled";
  }
  return "unknown";
}

void accumulate(SolverStats& total, const SolverStats& more) {
  total.steps += more.steps;
  total.rhsEvaluations += more.rhsEvaluations;
  total.eventIterations += more.eventIterations;
  // the tolerances of work done: a record of work never started (a cell an interrupt left
  // unwalked) has none
  if (more.relTol > 0) total.relTol = more.relTol;
  if (more.absTol > 0) total.absTol = more.absTol;
}

State expandPlanar(const Reduced& x) { return PlanarWalker::expand(PlanarParams{}, x); }

Reduced reducePlanar(const State& q) { return PlanarWalker::reduce(q); }

namespace {

bool finite(double x) { return std::isfinite(x); }

// Each setting within the range of its row in the option table (interface.h), the first one
// outside it named with the table's text. A check that is no range of one setting (a relation
// between two) follows the table's, by name.
const char* checkSettings(const Settings& s) { return request::settingOutOfRange(s); }

template <std::size_t N>
bool finiteState(const State& q) {
  for (std::size_t i = 0; i < N; ++i)
    if (!finite(q[i])) return false;
  return true;
}

StepResult badStep(const char* detail) {
  StepResult r;
  r.status = Status::BadInput;
  r.detail = detail;
  return r;
}

}  // namespace

// Mass, gravity and leg length as the equations of motion need them: finite, masses not negative
// and not both zero (the inertia matrix would vanish), gravity positive (without it the walker
// has no downhill gait to fall into), a positive leg length.
const char* PlanarWalker::checkParams(const Params& p) {
  if (!(finite(p.M) && finite(p.Mp) && finite(p.g) && finite(p.L) && finite(p.alpha) &&
        finite(p.slope) && finite(p.c)))
    return "the planar parameters must be finite";
  if (p.M < 0 || p.Mp < 0 || p.M + p.Mp <= 0)
    return "the masses M and Mp must not be negative, nor both zero";
  if (p.g <= 0) return "gravity g must be positive";
  if (p.L <= 0) return "the leg length L must be positive";
  return nullptr;
}

// as for the planar walker
const char* SpatialWalker::checkParams(const Params& p) {
  if (!(finite(p.M) && finite(p.Mp) && finite(p.g) && finite(p.l) && finite(p.slope) &&
        finite(p.w)))
    return "the spatial parameters must be finite";
  if (p.M < 0 || p.Mp < 0 || p.M + p.Mp <= 0)
    return "the masses M and Mp must not be negative, nor both zero";
  if (p.g <= 0) return "gravity g must be positive";
  if (p.l <= 0) return "the leg length l must be positive";
  return nullptr;
}

Status checkInput(const Walker& walker, const Settings& settings, const char*& detail) {
  detail = visitWalker(walker, [](auto d, const auto& params) {
    using D = decltype(d);
    return D::checkParams(params);
  });
  if (!detail) detail = checkSettings(settings);
  if (!detail) {
    detail = "";
    return Status::Ok;
  }
  return Status::BadInput;
}

Energy PlanarWalker::energy(const Params& params, const State& q) {
  const PlanarEnergy m = computePlanarEnergy({q[0], q[1], q[2], q[3], q[4]}, params);
  return {m.kinetic, m.potential};
}

Energy SpatialWalker::energy(const Params& p, const State& q) {
  const SpatialEnergy m = computeSpatialRampEnergy({q[0], q[1], q[2], q[3], q[4], q[5]},
                                                   {p.M, p.Mp, p.g, p.l, p.w, p.slope});
  return {m.kinetic, m.potential};
}

Energy walkerEnergy(const Walker& walker, const State& q) {
  return visitWalker(walker, [&](auto d, const auto& params) {
    using D = decltype(d);
    return D::energy(params, q);
  });
}

namespace detail {

StepResult planarStep(const PlanarParams& params, const State& q, const Settings& settings) {
  return describedStep<PlanarWalker>(params, q, settings);
}

}  // namespace detail

StepResult step(Walker& walker, const State& q, const Settings& settings) {
  try {
    const char* detail = "";
    if (checkInput(walker, settings, detail) != Status::Ok) return badStep(detail);
    return visitWalker(walker, [&](auto d, auto& params) {
      using D = decltype(d);
      if (!finiteState<D::kFull>(q)) return badStep("the state must be finite");
      StepResult r = detail::describedStep<D>(params, q, settings);
      // the impact hands the state to the mirrored walker (the spatial one: its hip width
      // negated; a planar walker is its own mirror image)
      if (r.status == Status::Ok) params = D::mirrored(params);
      if constexpr (std::is_same_v<D, SpatialWalker>) r.w = params.w;
      return r;
    });
  } catch (...) {
    StepResult r;
    r.status = Status::SolverFailed;
    r.detail = "internal failure of the step";
    return r;
  }
}

WalkResult walk(Walker& walker, const State& q, int steps, const Settings& settings,
                const StepObserver& observer) {
  WalkResult r;
  r.q = q;
  const char* detail = "";
  if (checkInput(walker, settings, detail) != Status::Ok || steps < 0) {
    r.detail = steps < 0 ? "the number of steps must not be negative" : detail;
    return r;
  }
  r.status = Status::Ok;
  const int limit = std::min(steps, settings.MaxSteps);
  r.records.reserve(static_cast<std::size_t>(std::min(limit, 4096)));
  for (int k = 1; k <= limit; ++k) {
    r.records.push_back(step(walker, r.q, settings));
    const StepResult& s = r.records.back();
    accumulate(r.stats, s.stats);
    if (s.grazing) ++r.grazing;
    bool goOn = true;
    try {
      if (observer) goOn = observer(k, s);
    } catch (...) {
      goOn = false;
    }
    if (s.status != Status::Ok) {
      r.status = s.status;
      r.detail = s.detail;
      r.q = s.qend;
      return r;
    }
    ++r.steps;
    r.q = s.qplus;
    if (!goOn) {
      r.status = Status::Cancelled;
      return r;
    }
  }
  if (limit < steps) r.status = Status::BudgetExhausted;
  return r;
}

}  // namespace engine
