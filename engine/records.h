// SPDX-License-Identifier: BSD-3-Clause
// The engine's results that both bindings hand back field by field, named once: the gait of
// 'fixedpoint' (and of every point of a continuation), the period-k gait of 'periodic' and the
// cascade, the Lyapunov exponent, the terrain's analyses, the solver's statistics. Each function
// below writes one result into a host's Record, in the order of the fields; the Octave gateway's
// Record sets the fields of a struct, the Python binding's the keys of a dict, so that a field's
// name, and what it holds, are written here only.
//
// A Record has one method for each kind of field, each taking the field's name first:
//   logical(name, bool)                 number(name, double)
//   count(name, double)  a whole number  text(name, const char*)
//   column(name, const double*, n)  a state or another vector of n numbers
//   row(name, const std::vector<double>&)  one number per step
//   flags(name, const std::vector<bool>&)  one logical per step
//   texts(name, const std::vector<const char*>&)  one text per point (Octave: a row of cells)
//   labels(name, const std::vector<const char*>&)  one text per element of a column (the modes)
//   labelSeries(name, const std::vector<std::vector<const char*>>&)  such a column per point
//   matrix(name, const double*, rows, cols)  row after row
//   complexColumn(name, const std::complex<double>*, n)
//   complexSeries(name, const std::vector<const std::complex<double>*>&, n)  n each
//   record(name, write, const Result&)  a record of its own, written by write(result, record)
//   records(name, write, const std::vector<const Result*>&)  one record each (a struct array,
//                                                            a list of dicts)
//   series(name, const std::vector<const double*>&, n)  one state of n numbers per step
//   states(name, const std::vector<Reduced>&)  reduced states, one per step
//   matrix3(name, const Matrix3&)       matrices(name, const std::vector<Matrix3>&)
//   eigenvalues(name, const std::array<std::complex<double>, 3>&)
//   stats(name, const SolverStats&)  written by stats() below into a Record of its own
//
// What an outcome does not define is written here as NaN too (a failed step, a gait not found),
// so that both bindings fill it alike.
//
// Host-free, header only.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <variant>
#include <vector>

#include "cascade.h"
#include "engine.h"
#include "spatial_continuation.h"
#include "spatial_control.h"
#include "spatial_gait.h"
#include "terrain.h"

namespace engine::records {

// "completed" for a run that ended as it should, else the engine's word for why not.
inline const char* reasonOf(Status status) {
  return status == Status::Ok ? "completed" : statusText(status);
}

template <class Record>
void stats(const SolverStats& s, Record& r) {
  r.count("solver_steps", static_cast<double>(s.steps));
  r.count("evaluations", static_cast<double>(s.rhsEvaluations));
  r.count("event_iterations", static_cast<double>(s.eventIterations));
  r.number("RelTol", s.relTol);
  r.number("AbsTol", s.absTol);
}

// The period-one gait found by Newton's method (or not: see converged and reason).
template <class Record>
void gait(const FixedPointResult& f, Record& r) {
  const bool ok = f.status == Status::Ok;
  char text[64];
  r.logical("converged", ok);
  r.text("reason", ok ? "converged" : statusText(f.status));
  r.column("x", f.x.data(), 3);
  r.column("q", f.q.data(), f.fullSize);
  r.number("residual", f.residual);
  r.count("iterations", f.iterations);
  r.matrix3("J", f.jacobian);
  r.eigenvalues("eigs", f.eigenvalues);
  r.number("period", f.period);
  r.number("step_length", f.stepLength);
  r.number("speed", f.speed);
  r.number("half_angle", f.halfAngle);
  r.number("spectral_radius", f.spectralRadius);
  r.logical("stable", f.stable);
  r.text("stability", stabilityText(f, text, sizeof text));
  r.text("branch", ok ? planarBranchText(f.branch) : "");
  r.text("detail", ok ? "" : f.detail);
  r.stats("stats", f.stats);
}

// A cycle of k steps found by multiple shooting.
template <class Record>
void periodicGait(const PeriodicGaitResult& g, Record& r) {
  const bool ok = g.status == Status::Ok;
  char text[64];
  r.logical("converged", ok);
  r.text("reason", ok ? "converged" : statusText(g.status));
  r.count("period", g.period);
  r.count("least_period", g.leastPeriod);
  r.states("x", g.x);
  r.eigenvalues("eigs", g.eigenvalues);
  r.column("eig_errors", g.eigenvalueErrors.data(), 3);
  r.matrix3("monodromy", g.monodromy);
  r.matrices("J", g.jacobians);
  r.row("step_time", g.stepTimes);
  r.row("half_angle", g.halfAngles);
  r.row("step_length", g.stepLengths);
  r.number("cycle_time", g.cycleTime);
  r.number("residual", g.residual);
  r.count("iterations", g.iterations);
  r.number("spectral_radius", g.spectralRadius);
  r.logical("stable", g.stable);
  r.text("stability", stabilityText(g, text, sizeof text));
  r.text("detail", ok ? "" : g.detail);
  r.stats("stats", g.stats);
}

// The largest Lyapunov exponent of a walk.
template <class Record>
void lyapunov(const LyapunovResult& l, Record& r) {
  r.text("reason", reasonOf(l.status));
  r.text("detail", l.status == Status::Ok ? "" : l.detail);
  r.number("per_step", l.perStep);
  r.number("per_step_error", l.perStepError);
  r.number("per_second", l.perSecond);
  r.number("per_second_error", l.perSecondError);
  r.count("transient", static_cast<double>(l.transient));
  r.count("steps", static_cast<double>(l.steps));
  r.count("blocks", static_cast<double>(l.blocks));
  r.number("time", l.time);
  r.column("x", l.x.data(), 3);
  r.stats("stats", l.stats);
}

// One step ('step'): heel strike, or why not; what a step that did not end in heel strike does
// not define is NaN (the contact's period, states and energies). States of n numbers (5 planar,
// 6 spatial); w is the spatial walker's hip width for the next step (NaN for the planar walker).
template <class Record>
void step(const StepResult& s, std::size_t n, Record& r) {
  const bool ok = s.status == Status::Ok;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  State undefined;
  undefined.fill(nan);
  r.logical("ok", ok);
  r.text("reason", ok ? "heel strike" : statusText(s.status));
  r.number("period", ok ? s.period : nan);
  r.column("qminus", ok ? s.qminus.data() : undefined.data(), n);
  r.column("qplus", ok ? s.qplus.data() : undefined.data(), n);
  r.number("guard", ok ? s.guard : nan);
  r.number("ahead", ok ? s.ahead : nan);
  r.number("half_angle", ok ? s.halfAngle : nan);
  r.number("Tminus", ok ? s.Tminus : nan);
  r.number("Vminus", ok ? s.Vminus : nan);
  r.number("Tplus", ok ? s.Tplus : nan);
  r.number("Vplus", ok ? s.Vplus : nan);
  r.number("lost", ok ? s.lost : nan);
  r.number("tend", s.tend);
  r.column("qend", s.qend.data(), n);
  r.number("w", s.w);
  r.logical("grazing", s.grazing);
  r.stats("stats", s.stats);
}

// The planar step map at x ('map'): P(x) and its Jacobian J, NaN unless the step ended in heel
// strike (J also when it was not asked for).
template <class Record>
void stepMap(const StepMapResult& m, const Reduced& x, Record& r) {
  const bool ok = m.status == Status::Ok;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Reduced next = m.next;
  Matrix3 jacobian = m.jacobian;
  if (!ok) next.fill(nan);
  if (!ok || !m.hasJacobian)
    for (auto& row : jacobian) row.fill(nan);
  r.logical("ok", ok);
  r.text("reason", ok ? "heel strike" : statusText(m.status));
  r.column("x", x.data(), 3);
  r.column("P", next.data(), 3);
  r.matrix3("J", jacobian);
  r.number("period", ok ? m.step.period : nan);
  r.number("half_angle", ok ? m.step.halfAngle : nan);
  r.stats("stats", m.step.stats);
}

// A gait that was not found (the doubling of a continuation that has none, a point of the
// boundary where none was found): every number NaN, written as gait() writes a gait.
inline FixedPointResult notFoundGait() {
  FixedPointResult g;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  g.status = Status::NotFound;
  g.detail = "not found";
  g.x.fill(nan);
  g.q.fill(nan);
  g.residual = g.period = g.stepLength = g.speed = g.halfAngle = g.spectralRadius = nan;
  for (auto& row : g.jacobian) row.fill(nan);
  g.eigenvalues.fill({nan, nan});
  return g;
}

// A change of the gait's stability along a continuation.
template <class Record>
void bifurcation(const Bifurcation& b, Record& r) {
  r.text("kind", bifurcationText(b.kind));
  r.number("value", b.value);
  r.text("direction", b.losesStability ? "loses stability" : "gains stability");
  r.record(
      "gait", [](const FixedPointResult& g, auto& w) { gait(g, w); }, b.gait);
  r.eigenvalues("eigs", b.gait.eigenvalues);
}

// The first period doubling of a continuation: found, reason ('eigenvalue -1' or why not, in the
// engine's words), value and gait (NaN when not found), direction.
template <class Record>
void doubling(const PeriodDoublingResult& d, Record& r) {
  const bool found = d.status == Status::Ok;
  r.logical("found", found);
  r.text("reason", found ? "eigenvalue -1" : d.detail);
  r.number("value", found ? d.value : std::numeric_limits<double>::quiet_NaN());
  r.record(
      "gait", [](const FixedPointResult& g, auto& w) { gait(g, w); },
      found ? d.gait : notFoundGait());
  r.text("direction", !found ? "" : d.losesStability ? "loses stability" : "gains stability");
  r.text("detail", d.detail);
}

// Gaits one element, state or set of eigenvalues each: their reduced states x (series of 3),
// multipliers and periods.
template <class Record>
void gaitSeries(const std::vector<const FixedPointResult*>& gaits, Record& r) {
  std::vector<const double*> x(gaits.size());
  std::vector<const std::complex<double>*> eigs(gaits.size());
  for (std::size_t k = 0; k < gaits.size(); ++k) {
    x[k] = gaits[k]->x.data();
    eigs[k] = gaits[k]->eigenvalues.data();
  }
  r.series("x", x, 3);
  r.complexSeries("eigs", eigs, 3);
}

// The gait along a parameter ('continue'): per point one element or state each, the first period
// doubling, every change of stability; with `points` (Python's) also the gait at each point.
template <class Record>
void continuation(const ContinuationResult& c, const PeriodDoublingResult& d, const char* parameter,
                  bool points, Record& r) {
  const std::size_t n = c.points.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<const FixedPointResult*> gaits(n);
  std::vector<double> values(n), period(n), half(n), residual(n), radius(n);
  std::vector<bool> converged(n), stable(n);
  for (std::size_t k = 0; k < n; ++k) {
    const FixedPointResult& p = c.points[k];
    gaits[k] = &p;
    values[k] = k < c.values.size() ? c.values[k] : nan;
    period[k] = p.period;
    half[k] = p.halfAngle;
    residual[k] = p.residual;
    radius[k] = p.spectralRadius;
    converged[k] = p.status == Status::Ok;
    stable[k] = p.stable;
  }
  std::vector<const Bifurcation*> list;
  for (const Bifurcation& b : c.bifurcations) list.push_back(&b);
  r.text("parameter", parameter);
  r.text("reason", reasonOf(c.status));
  r.row("values", values);
  gaitSeries(gaits, r);
  r.row("period", period);
  r.row("half_angle", half);
  r.row("residual", residual);
  r.flags("converged", converged);
  r.row("spectral_radius", radius);
  r.flags("stable", stable);
  r.record(
      "doubling", [](const PeriodDoublingResult& x, auto& w) { doubling(x, w); }, d);
  r.records(
      "bifurcations", [](const Bifurcation& b, auto& w) { bifurcation(b, w); }, list);
  r.text("detail", c.status == Status::Ok ? "" : c.detail);
  r.stats("stats", c.stats);
  if (points)
    r.records(
        "points", [](const FixedPointResult& g, auto& w) { gait(g, w); }, gaits);
}

// A curve of bifurcations in two parameters ('boundary', 'curve'): per point along the curve one
// element or state each; at each point both parameters' values and the gait there (NaN when the
// curve's first point was not found).
template <class Record>
void boundary(const BoundaryResult& b, const char* first, const char* second, Record& r) {
  const std::size_t n = b.points.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<FixedPointResult> found(n);
  std::vector<const FixedPointResult*> gaits(n);
  std::vector<double> values(n), at(n), period(n);
  std::vector<bool> ok(n);
  for (std::size_t k = 0; k < n; ++k) {
    const BoundaryPoint& p = b.points[k];
    ok[k] = p.status == Status::Ok;
    found[k] = ok[k] ? p.gait : notFoundGait();
    gaits[k] = &found[k];
    values[k] = p.second;
    at[k] = ok[k] ? p.first : nan;
    period[k] = found[k].period;
  }
  r.text("first", first);
  r.text("second", second);
  r.text("kind", bifurcationText(b.kind));
  r.text("reason", reasonOf(b.status));
  r.text("detail", b.status == Status::Ok ? "" : b.detail);
  r.row("values", values);
  r.row("at", at);
  r.flags("found", ok);
  gaitSeries(gaits, r);
  r.row("period", period);
  r.records(
      "gaits", [](const FixedPointResult& g, auto& w) { gait(g, w); }, gaits);
  r.stats("stats", b.stats);
}

// The attractor at each value of a sweep ('sweep'): per value one element, or its last block's
// half angles (series of `block`, NaN beyond what the walk filled), reason the value's (a walk
// that used up its steps without settling still completed them).
template <class Record>
void sweep(const SweepResult& s, const char* parameter, std::size_t block, Record& r) {
  const std::size_t n = s.points.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto row = [&](const char* name, auto field) {
    std::vector<double> values(n);
    for (std::size_t k = 0; k < n; ++k) values[k] = static_cast<double>(s.points[k].*field);
    r.row(name, values);
  };
  std::vector<double> angles(n * block, nan);
  std::vector<const double*> lastBlocks(n);
  std::vector<bool> settled(n);
  std::vector<const char*> reasons(n);
  for (std::size_t k = 0; k < n; ++k) {
    const SweepPoint& p = s.points[k];
    for (std::size_t i = 0; i < block && i < static_cast<std::size_t>(p.block); ++i)
      angles[k * block + i] = p.angles[i];
    lastBlocks[k] = angles.data() + k * block;
    settled[k] = p.settled;
    reasons[k] = p.status == Status::BudgetExhausted ? "completed" : reasonOf(p.status);
  }
  r.text("parameter", parameter);
  row("values", &SweepPoint::value);
  r.series("angles", lastBlocks, block);
  row("steps", &SweepPoint::steps);
  r.flags("settled", settled);
  row("period", &SweepPoint::period);
  r.texts("reason", reasons);
  row("spectral_radius", &SweepPoint::spectralRadius);
  row("perturbed", &SweepPoint::perturbed);
  row("lyapunov", &SweepPoint::lyapunov);
  row("lyapunov_error", &SweepPoint::lyapunovError);
  row("lyapunov_per_second", &SweepPoint::lyapunovPerSecond);
  r.stats("stats", s.stats);
}

// A walk ('walk'): per heel strike one element (a row) or one state (series: Octave's columns,
// Python's rows) each; where the walk stopped (tend, qend: the end of the step that failed, or
// the last contact); w the spatial walker's final hip width (NaN for the planar walker).
template <class Record>
void walk(const WalkResult& w, const Walker& walker, std::size_t n, Record& r) {
  const std::vector<StepResult>& steps = w.records;
  const std::size_t strikes = static_cast<std::size_t>(w.steps);
  const StepResult* last = steps.empty() ? nullptr : &steps.back();
  const bool stopped = last != nullptr && last->status != Status::Ok;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto row = [&](const char* name, double StepResult::*field) {
    std::vector<double> values(strikes);
    for (std::size_t k = 0; k < strikes; ++k) values[k] = steps[k].*field;
    r.row(name, values);
  };
  const auto series = [&](const char* name, State StepResult::*field) {
    std::vector<const double*> states(strikes);
    for (std::size_t k = 0; k < strikes; ++k) states[k] = (steps[k].*field).data();
    r.series(name, states, n);
  };
  r.text("reason", reasonOf(w.status));
  r.count("steps", static_cast<double>(strikes));
  r.column("q", w.q.data(), n);
  // the spatial walker's hip width after the walk; a planar walker has none
  bool spatial = false;
  double width = nan;
  switch (walker.kind()) {
    case WalkerKind::Planar:
    case WalkerKind::PlanarAB:
      break;
    case WalkerKind::Spatial:
      spatial = true;
      width = std::get<SpatialParams>(walker.record).w;
      break;
  }
  r.number("w", width);
  row("period", &StepResult::period);
  series("qminus", &StepResult::qminus);
  series("qplus", &StepResult::qplus);
  row("guard", &StepResult::guard);
  row("ahead", &StepResult::ahead);
  row("half_angle", &StepResult::halfAngle);
  row("Tminus", &StepResult::Tminus);
  row("Vminus", &StepResult::Vminus);
  row("Tplus", &StepResult::Tplus);
  row("Vplus", &StepResult::Vplus);
  row("lost", &StepResult::lost);
  std::vector<double> next(strikes);
  for (std::size_t k = 0; k < strikes; ++k) next[k] = spatial ? steps[k].w : nan;
  r.row("w_next", next);
  r.number("tend", last != nullptr ? last->tend : 0.0);
  r.column("qend", stopped ? last->qend.data() : w.q.data(), n);
  std::vector<bool> grazing(strikes);
  for (std::size_t k = 0; k < strikes; ++k) grazing[k] = steps[k].grazing;
  r.flags("grazing", grazing);
  r.count("grazed", static_cast<double>(w.grazing));
  r.stats("stats", w.stats);
}

// The spatial walker's symmetric gait ('fixedpoint' of the spatial walker): the Floquet
// multipliers of S DP with their modes and roll weights, the two-step product's eigenvalues; w the
// hip width the gait is of.
template <class Record>
void spatialGait(const SpatialGaitResult& g, double w, Record& r) {
  constexpr std::size_t n = kSpatialReduced;
  const bool ok = g.status == Status::Ok;
  std::array<std::complex<double>, n> values{};
  std::array<double, n> weights{};
  std::vector<const char*> modes(n);
  for (std::size_t k = 0; k < n; ++k) {
    values[k] = g.multipliers[k].value;
    weights[k] = g.multipliers[k].rollWeight;
    modes[k] = modeText(g.multipliers[k].mode);
  }
  std::vector<double> jacobian;
  for (const auto& row : g.jacobian) jacobian.insert(jacobian.end(), row.begin(), row.end());
  char text[64];
  r.logical("converged", ok);
  r.text("reason", ok ? "converged" : statusText(g.status));
  r.column("x", g.x.data(), n);
  r.column("q", g.q.data(), 6);
  r.number("w", w);
  r.number("residual", g.residual);
  r.count("iterations", g.iterations);
  r.matrix("J", jacobian.data(), n, n);
  r.complexColumn("eigs", values.data(), n);
  r.labels("modes", modes);
  r.column("roll_weight", weights.data(), n);
  r.complexColumn("eigs_two_step", g.twoStep.data(), n);
  r.number("period", g.period);
  r.number("step_length", g.stepLength);
  r.number("speed", g.speed);
  r.number("half_angle", g.halfAngle);
  r.number("spectral_radius", g.spectralRadius);
  r.number("roll_radius", g.rollRadius);
  r.number("pitch_radius", g.pitchRadius);
  r.logical("stable", g.stable);
  r.text("stability", stabilityText(g, text, sizeof text));
  char branch[96];
  r.text("branch", branchText(g, w, branch, sizeof branch));
  r.number("planar_period", g.planarPeriod);
  r.text("detail", ok ? "" : g.detail);
  r.stats("stats", g.stats);
}

// The spatial walker's step map at x ('map' of the spatial walker): P(x) and J NaN unless the
// step ended in heel strike, Jw (dP/dw, from the width map's second swing) NaN unless that one
// did too; w and w_next the widths before and after the step.
template <class Record>
void spatialStepMap(const SpatialStepMapResult& m, const SpatialWidthMapResult& widthMap,
                    const SpatialReduced& x, double w, Record& r) {
  constexpr std::size_t n = kSpatialReduced;
  const bool ok = m.status == Status::Ok;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SpatialReduced next = m.next;
  if (!ok) next.fill(nan);
  std::vector<double> jacobian;
  for (const auto& row : m.jacobian) jacobian.insert(jacobian.end(), row.begin(), row.end());
  if (!ok || !m.hasJacobian) std::fill(jacobian.begin(), jacobian.end(), nan);
  Vector5 width = widthMap.widthJacobian;
  if (widthMap.status != Status::Ok) width.fill(nan);
  r.logical("ok", ok);
  r.text("reason", ok ? "heel strike" : statusText(m.status));
  r.column("x", x.data(), n);
  r.column("P", next.data(), n);
  r.matrix("J", jacobian.data(), n, n);
  r.column("Jw", width.data(), n);
  r.number("period", ok ? m.step.period : nan);
  r.number("half_angle", ok ? m.step.halfAngle : nan);
  r.number("w", w);
  r.number("w_next", -w);
  r.text("detail", m.detail);
  r.stats("stats", m.step.stats);
}

// The LQR foot-placement design at the spatial walker's gait ('lqr'): the gait (converged), the
// linearisation in the state and the width, the gain K and the Riccati solution (designed), the
// open- and closed-loop multipliers and which of them the width cannot move; w the gait's width.
template <class Record>
void lqr(const SpatialLqrResult& c, double w, Record& r) {
  constexpr std::size_t n = kSpatialReduced;
  const SpatialGaitResult& g = c.gait;
  const bool found = g.status == Status::Ok;
  const bool ok = c.status == Status::Ok;
  const auto flat = [](const Matrix5& m) {
    std::vector<double> rows;
    for (const auto& row : m) rows.insert(rows.end(), row.begin(), row.end());
    return rows;
  };
  std::array<std::complex<double>, n> open{};
  std::vector<const char*> modes(n);
  for (std::size_t k = 0; k < n; ++k) {
    open[k] = g.multipliers[k].value;
    modes[k] = modeText(g.multipliers[k].mode);
  }
  r.logical("converged", found);
  r.logical("designed", ok);
  r.text("reason", ok ? "designed" : statusText(c.status));
  r.text("detail", ok ? "" : c.detail);
  r.column("x", g.x.data(), n);
  r.column("q", g.q.data(), 6);
  r.number("w", w);
  r.number("period", g.period);
  r.matrix("J", flat(c.jacobian).data(), n, n);
  r.column("Jw", c.widthJacobian.data(), n);
  r.matrix("A", flat(c.A).data(), n, n);
  r.column("B", c.B.data(), n);
  r.matrix("Q", flat(c.Q).data(), n, n);
  r.number("R", c.R);
  r.row("K", std::vector<double>(c.K.begin(), c.K.end()));
  r.matrix("X", flat(c.X).data(), n, n);
  r.number("riccati_residual", c.riccatiResidual);
  r.count("riccati_iterations", c.riccatiIterations);
  r.complexColumn("eigs_open", open.data(), n);
  r.labels("modes", modes);
  r.complexColumn("eigs_closed", c.closedLoop.data(), n);
  r.number("closed_radius", c.closedRadius);
  r.logical("stable_closed", c.stableClosed);
  r.logical("controllable", found && c.controllable);
  r.complexColumn("uncontrollable", c.uncontrollable.data(), c.uncontrollable.size());
  r.stats("stats", c.stats);
}

// A walk of the spatial walker under its controller ('control'): the post-impact states x and
// their mirror images z onto the gait's side (series of 5, the start first), each step's width
// and its statistics, the roll and the deviation from the controller's gait at every heel strike.
template <class Record>
void controlledWalk(const SpatialControlledWalk& w, const SpatialController& controller,
                    Record& r) {
  constexpr std::size_t n = kSpatialReduced;
  const std::size_t steps = static_cast<std::size_t>(w.steps);
  double mean = 0, spread = 0, lowest = HUGE_VAL, highest = -HUGE_VAL;
  for (double m : w.magnitudes) {
    mean += m;
    lowest = std::fmin(lowest, m);
    highest = std::fmax(highest, m);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  mean = steps > 0 ? mean / static_cast<double>(steps) : nan;
  for (double m : w.magnitudes) spread += (m - mean) * (m - mean);
  spread = steps > 0 ? std::sqrt(spread / static_cast<double>(steps)) : nan;
  if (steps == 0) lowest = highest = nan;
  std::vector<double> roll(w.x.size()), deviation(w.z.size());
  std::vector<const double*> x(w.x.size()), z(w.z.size());
  for (std::size_t k = 0; k < w.x.size(); ++k) {
    roll[k] = w.x[k][0];
    x[k] = w.x[k].data();
  }
  for (std::size_t k = 0; k < w.z.size(); ++k) {
    double d = 0;
    for (std::size_t i = 0; i < n; ++i) d = std::fmax(d, std::fabs(w.z[k][i] - controller.gait[i]));
    deviation[k] = d;
    z[k] = w.z[k].data();
  }
  const bool crossed = w.status == Status::NotFound && std::strcmp(w.detail, kLegsWouldCross) == 0;
  r.text("reason", crossed ? kLegsWouldCrossReason : reasonOf(w.status));
  r.count("steps", static_cast<double>(steps));
  r.text("detail", w.status == Status::Ok ? "" : w.detail);
  r.series("x", x, n);
  r.series("z", z, n);
  r.row("widths", w.widths);
  r.row("width_magnitude", w.magnitudes);
  r.number("width_mean", mean);
  r.number("width_std", spread);
  r.number("width_min", lowest);
  r.number("width_max", highest);
  r.row("period", w.periods);
  r.row("roll", roll);
  r.row("deviation", deviation);
  r.column("q", w.q.data(), 6);
  r.column("qend", w.qend.data(), 6);
  r.number("tend", w.tend);
  r.count("grazed", static_cast<double>(w.grazing));
  r.stats("stats", w.stats);
}

// A change of the spatial gait's stability: its kind and the mode of the multiplier that
// crosses, the gait's state and multipliers there; with `gait` (Python's) the whole gait too.
template <class Record>
void spatialBifurcation(const SpatialBifurcation& b, double w, bool gaitToo, Record& r) {
  constexpr std::size_t n = kSpatialReduced;
  std::array<std::complex<double>, n> values{};
  for (std::size_t i = 0; i < n; ++i) values[i] = b.gait.multipliers[i].value;
  r.text("kind", bifurcationText(b.kind));
  r.text("mode", modeText(b.mode));
  r.text("name", bifurcationName(b.kind, b.mode));
  r.number("value", b.value);
  char direction[128];
  r.text("direction", directionText(b, direction, sizeof direction));
  r.column("x", b.gait.x.data(), n);
  r.complexColumn("eigs", values.data(), n);
  if (gaitToo)
    r.record(
        "gait", [w](const SpatialGaitResult& g, auto& x) { spatialGait(g, w, x); }, b.gait);
}

// The spatial gait along w, slope or Mp/M ('continue' of the spatial walker): per point one
// element or state each, its multipliers with their modes and roll weights; every change of
// stability; with `points` (Python's) also the gait at each point (of width w).
template <class Record>
void spatialContinuation(const SpatialContinuationResult& c, const char* parameter, double w,
                         bool points, Record& r) {
  constexpr std::size_t n = kSpatialReduced;
  const std::size_t count = c.points.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values(count), period(count), half(count), residual(count), radius(count),
      roll(count), pitch(count), weights(count * n);
  std::vector<bool> converged(count), stable(count);
  std::vector<std::complex<double>> eigs(count * n);
  std::vector<const double*> x(count), weightSeries(count);
  std::vector<const std::complex<double>*> eigSeries(count);
  std::vector<std::vector<const char*>> modes(count, std::vector<const char*>(n));
  std::vector<const SpatialGaitResult*> gaits(count);
  for (std::size_t k = 0; k < count; ++k) {
    const SpatialGaitResult& g = c.points[k];
    values[k] = k < c.values.size() ? c.values[k] : nan;
    x[k] = g.x.data();
    for (std::size_t i = 0; i < n; ++i) {
      eigs[n * k + i] = g.multipliers[i].value;
      weights[n * k + i] = g.multipliers[i].rollWeight;
      modes[k][i] = modeText(g.multipliers[i].mode);
    }
    eigSeries[k] = eigs.data() + n * k;
    weightSeries[k] = weights.data() + n * k;
    period[k] = g.period;
    half[k] = g.halfAngle;
    residual[k] = g.residual;
    radius[k] = g.spectralRadius;
    roll[k] = g.rollRadius;
    pitch[k] = g.pitchRadius;
    converged[k] = g.status == Status::Ok;
    stable[k] = g.stable;
    gaits[k] = &g;
  }
  std::vector<const SpatialBifurcation*> list;
  for (const SpatialBifurcation& b : c.bifurcations) list.push_back(&b);
  r.text("parameter", parameter);
  r.text("reason", reasonOf(c.status));
  r.row("values", values);
  r.series("x", x, n);
  r.complexSeries("eigs", eigSeries, n);
  r.labelSeries("modes", modes);
  r.series("roll_weight", weightSeries, n);
  r.row("period", period);
  r.row("half_angle", half);
  r.row("residual", residual);
  r.flags("converged", converged);
  r.row("spectral_radius", radius);
  r.row("roll_radius", roll);
  r.row("pitch_radius", pitch);
  r.flags("stable", stable);
  r.records(
      "bifurcations",
      [w, points](const SpatialBifurcation& b, auto& x) { spatialBifurcation(b, w, points, x); },
      list);
  r.text("detail", c.status == Status::Ok ? "" : c.detail);
  r.stats("stats", c.stats);
  if (points)
    r.records(
        "points", [w](const SpatialGaitResult& g, auto& x) { spatialGait(g, w, x); }, gaits);
}

// What a basin's cells were judged against: the gait's reduced state (n numbers) and the
// solver's statistics of the whole run; the spatial walker's also its width and whether a
// controller chose the widths.
struct BasinOf {
  const double* gait = nullptr;
  std::size_t n = 3;
  bool spatial = false;
  double w = 0;
  bool controlled = false;
  SolverStats stats;
};

// The outcome of every start ('basin'): per start its outcome (BasinOutcome: 0 falls or rolls
// over, 1 reaches the gait, 2 another attractor, 3 undecided), the steps, the period of what it
// reached, whether a swing grazed; the spatial walker's also whether it rolled over. A start
// never walked (the run was stopped) has no outcome: NaN with `unwalkedNaN` (Octave's), else
// the cell's undecided (Python's, which the suites pin).
template <class Record>
void basin(const BasinResult& b, const BasinOf& of, bool unwalkedNaN, Record& r) {
  const std::size_t count = b.cells.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> outcome(count), steps(count), period(count);
  std::vector<bool> rolled(count), grazing(count);
  std::size_t grazed = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const BasinCell& cell = b.cells[k];
    const bool known = cell.status != Status::Cancelled || !unwalkedNaN;
    outcome[k] = known ? static_cast<double>(static_cast<int>(cell.outcome)) : nan;
    steps[k] = known ? cell.steps : nan;
    period[k] = cell.period;
    rolled[k] = cell.status == Status::RolledOver;
    grazing[k] = cell.grazing;
    grazed += cell.grazing;
  }
  r.row("outcome", outcome);
  r.row("steps", steps);
  if (of.spatial) r.flags("rolled", rolled);
  r.row("period", period);
  r.column("gait", of.gait, of.n);
  if (of.spatial) {
    r.number("w", of.w);
    r.logical("controlled", of.controlled);
  }
  r.flags("grazing", grazing);
  r.count("grazed", static_cast<double>(grazed));
  r.stats("stats", of.stats);
}

// One branch of a cascade: its period k, where it starts, and along it the values, the half
// angles of every step (series of k), the multipliers, spectral radius and stability; with
// `points` (Python's) also the gait at each value.
template <class Record>
void cascadeBranch(const CascadeBranch& b, bool points, Record& r) {
  const std::size_t n = b.points.size(), k = static_cast<std::size_t>(b.period);
  std::vector<double> half(n * k, 0.0), radius(n);
  std::vector<const double*> halves(n);
  std::vector<const std::complex<double>*> eigs(n);
  std::vector<const PeriodicGaitResult*> gaits(n);
  std::vector<bool> stable(n);
  for (std::size_t j = 0; j < n; ++j) {
    const PeriodicGaitResult& g = b.points[j];
    for (std::size_t i = 0; i < k && i < g.halfAngles.size(); ++i)
      half[j * k + i] = g.halfAngles[i];
    halves[j] = half.data() + j * k;
    eigs[j] = g.eigenvalues.data();
    radius[j] = g.spectralRadius;
    stable[j] = g.stable;
    gaits[j] = &g;
  }
  r.count("period", b.period);
  r.number("starts_at", b.startsAt);
  r.row("values", b.values);
  r.series("half_angle", halves, k);
  r.complexSeries("eigs", eigs, 3);
  r.row("spectral_radius", radius);
  r.flags("stable", stable);
  r.text("reason", reasonOf(b.status));
  r.text("detail", b.status == Status::Ok ? "" : b.detail);
  r.count("unresolved", b.unresolved);
  r.number("unresolved_from", b.unresolvedFrom);
  r.text("unresolved_why", b.unresolvedWhy);
  if (points)
    r.records(
        "points", [](const PeriodicGaitResult& g, auto& w) { periodicGait(g, w); }, gaits);
}

// A change of stability on a branch of the cascade.
template <class Record>
void cascadeBifurcation(const CascadeBifurcation& b, Record& r) {
  r.count("period", b.period);
  r.text("kind", bifurcationText(b.kind));
  r.number("value", b.value);
  r.text("direction", b.losesStability ? "loses stability" : "gains stability");
  r.record(
      "gait", [](const PeriodicGaitResult& g, auto& w) { periodicGait(g, w); }, b.gait);
  r.eigenvalues("eigs", b.gait.eigenvalues);
}

// The cascade of period doublings ('cascade'): where each period doubles, the ratios of their
// spacings, the gaits that double, every branch and every change of stability on them.
template <class Record>
void cascade(const CascadeResult& c, const char* parameter, bool points, Record& r) {
  std::vector<const PeriodicGaitResult*> gaits;
  for (const PeriodicGaitResult& g : c.doublingGaits) gaits.push_back(&g);
  std::vector<const CascadeBranch*> branches;
  for (const CascadeBranch& b : c.branches) branches.push_back(&b);
  std::vector<const CascadeBifurcation*> list;
  for (const CascadeBifurcation& b : c.bifurcations) list.push_back(&b);
  r.text("parameter", parameter);
  r.text("reason", reasonOf(c.status));
  r.text("detail", c.status == Status::Ok ? "" : c.detail);
  r.row("doublings", c.doublings);
  r.row("ratios", c.ratios);
  r.records(
      "gaits", [](const PeriodicGaitResult& g, auto& w) { periodicGait(g, w); }, gaits);
  r.records(
      "branches", [points](const CascadeBranch& b, auto& w) { cascadeBranch(b, points, w); },
      branches);
  r.records(
      "bifurcations", [](const CascadeBifurcation& b, auto& w) { cascadeBifurcation(b, w); }, list);
  r.count("evaluations", c.evaluations);
  r.stats("stats", c.stats);
}

// --- rough terrain ('terrain') ------------------------------------------------------------------

// What a terrain record states besides the analysis's result: the terrain asked for and the
// period-one gait every analysis starts from (its post-impact state of n numbers, its step).
struct TerrainOf {
  const FixedPointResult* gait = nullptr;
  std::size_t n = 5;
  double L = 1;  // the walker's leg length (m), the unit of the engine's survival scan
  double sigma = 0;
  std::uint64_t seed = 1, first = 1;
  std::size_t walkers = 0;
  int maxSteps = 0;
  const std::vector<double>* dh = nullptr;  // a walk's footfalls
  double tol = 0;                           // the largest step's bisection tolerance
};

// The Monte Carlo ('walkers'): per walker its steps before the fall (NaN for one not finished
// when the run was stopped), whether it fell and whether a swing of its walk grazed (grazed: the
// walkers that grazed); the mean with its standard error, interval and
// estimate; survival(k + 1), the share of the finished walkers with at least k steps.
template <class Record>
void terrainWalkers(const TerrainWalkers& w, const TerrainOf& of, Record& r) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = w.steps.size();
  std::vector<double> steps(n);
  std::vector<bool> fell(n), grazing(n);
  std::vector<double> survival(static_cast<std::size_t>(of.maxSteps) + 1, 0);
  std::size_t finished = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool cancelled = w.endings[i] == Status::Cancelled;
    steps[i] = cancelled ? nan : w.steps[i];
    fell[i] = !cancelled && w.endings[i] != Status::Ok;
    grazing[i] = w.grazes[i] > 0;
    if (cancelled) continue;
    ++finished;
    survival[static_cast<std::size_t>(w.steps[i])] += 1;
  }
  double remaining = static_cast<double>(finished);
  for (double& v : survival) {
    const double here = v;
    v = finished > 0 ? remaining / static_cast<double>(finished) : nan;
    remaining -= here;
  }
  r.text("reason", reasonOf(w.status));
  r.number("sigma", of.sigma);
  r.count("seed", static_cast<double>(of.seed));
  r.count("first", static_cast<double>(of.first));
  r.count("walkers", static_cast<double>(of.walkers));
  r.row("steps", steps);
  r.flags("fell", fell);
  r.number("mean", w.mean);
  r.number("stderr", w.standardError);
  r.row("ci", std::vector<double>{w.lower, w.upper});
  r.text("estimate", w.estimate);
  r.text("note", w.note.c_str());
  r.count("falls", static_cast<double>(w.falls));
  r.count("censored", static_cast<double>(w.censored));
  r.number("steps_walked", w.stepsWalked);
  r.row("survival", survival);
  r.count("MaxSteps", of.maxSteps);
  r.column("gait", of.gait->q.data(), of.n);
  r.flags("grazing", grazing);
  r.count("grazed", static_cast<double>(w.grazed));
  r.stats("stats", w.stats);
}

// A walk over footfalls ('replay', 'heights'): the footfalls met (and the one it fell before
// reaching), per heel strike one element or state each (grazing: that swing grazed; grazed: the
// swings that grazed, the one that ended the walk too), where the walk stopped (the end of the
// step that failed, or the last contact).
template <class Record>
void terrainWalk(const TerrainWalkResult& w, const TerrainOf& of, Record& r) {
  const std::vector<double>& dh = *of.dh;
  const std::size_t n = static_cast<std::size_t>(w.strikes);
  // a step that failed (not a walk stopped by the user, which ends after its last heel strike)
  const bool stopped = w.status != Status::Ok && w.status != Status::BudgetExhausted &&
                       w.status != Status::Cancelled;
  const std::size_t used = std::min(dh.size(), n + (stopped ? 1 : 0));
  const auto row = [&](const char* name, double StepResult::*field) {
    std::vector<double> values(n);
    for (std::size_t k = 0; k < n; ++k) values[k] = w.steps[k].*field;
    r.row(name, values);
  };
  const auto series = [&](const char* name, State StepResult::*field) {
    std::vector<const double*> states(n);
    for (std::size_t k = 0; k < n; ++k) states[k] = (w.steps[k].*field).data();
    r.series(name, states, of.n);
  };
  const StepResult* last = w.steps.empty() ? nullptr : &w.steps.back();
  r.text("reason", w.status == Status::BudgetExhausted ? "completed" : reasonOf(w.status));
  r.count("steps", static_cast<double>(n));
  r.row("dh", std::vector<double>(dh.begin(), dh.begin() + static_cast<std::ptrdiff_t>(used)));
  row("period", &StepResult::period);
  row("ahead", &StepResult::ahead);
  row("half_angle", &StepResult::halfAngle);
  series("qminus", &StepResult::qminus);
  series("qplus", &StepResult::qplus);
  row("lost", &StepResult::lost);
  r.number("tend", last != nullptr ? last->tend : 0.0);
  r.column("qend", stopped && last != nullptr ? last->qend.data() : w.q.data(), of.n);
  r.column("gait", of.gait->q.data(), of.n);
  std::vector<bool> grazing(n);
  for (std::size_t k = 0; k < n; ++k) grazing[k] = w.steps[k].grazing;
  r.flags("grazing", grazing);
  r.count("grazed", static_cast<double>(w.grazing));
  r.stats("stats", w.stats);
}

// The survival set of single steps ('largest'): its intervals [low, high], one per row; the
// edges of the one around zero, the farthest steps survived and the returns to the gait (NaN when
// the search was stopped).
template <class Record>
void largestStep(const LargestStepResult& l, const TerrainOf& of, Record& r) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // a search stopped by the user has found no bound
  const bool cancelled = l.status == Status::Cancelled;
  const auto found = [cancelled, nan](double v) { return cancelled ? nan : v; };
  std::vector<double> set(2 * l.lows.size());
  for (std::size_t k = 0; k < l.lows.size(); ++k) {
    set[2 * k] = l.lows[k];
    set[2 * k + 1] = l.highs[k];
  }
  r.text("reason", l.status == Status::NotFound ? l.detail : reasonOf(l.status));
  r.number("down", found(l.down));
  r.number("up", found(l.up));
  r.matrix("survived", set.data(), l.lows.size(), 2);
  r.number("farthest_down", found(l.farthestDown));
  r.number("farthest_up", found(l.farthestUp));
  const double L = of.L;  // the engine's scan is in leg lengths, the record's in metres
  r.row("scan", std::vector<double>{l.scan.from * L, l.scan.to * L, l.scan.step * L});
  r.number("down_return_steps", found(l.downReturnSteps));
  r.number("up_return_steps", found(l.upReturnSteps));
  r.number("small_return_steps", found(l.smallReturnSteps));
  r.number("return_tol", kReturnTol * of.L);
  r.number("tol", of.tol);
  r.count("evaluations", l.evaluations);
  r.column("gait", of.gait->q.data(), of.n);
  r.stats("stats", l.stats);
}

// The gait sensitivity norm ('sensitivity'), NaN unless the linearised map was found; the map's
// A = dz'/dz and B = dz'/d dh at the gait, and the gait's step.
template <class Record>
void gaitSensitivity(const SensitivityResult& s, const TerrainOf& of, Record& r) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const bool ok = s.status == Status::Ok;
  const auto defined = [ok, nan](double v) { return ok ? v : nan; };
  double A[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) A[4 * i + j] = defined(s.map.A[i][j]);
  r.text("reason", ok ? "completed" : statusText(s.status));
  r.number("norm", defined(s.norm));
  r.number("norm_after", defined(s.normAfter));
  r.number("period_norm", defined(s.periodNorm));
  r.number("length_norm", defined(s.lengthNorm));
  r.row("period_response", s.periodResponse);
  r.row("length_response", s.lengthResponse);
  r.matrix("A", A, 4, 4);
  r.column("B", s.map.B.data(), 4);
  r.number("period", of.gait->period);
  r.number("step_length", of.gait->stepLength);
  r.column("gait", of.gait->q.data(), of.n);
}

// The Markov chain of the step map ('markov'): its figures NaN and the reason in words where it
// did not resolve the fall; the mesh's nodes one state each.
template <class Record>
void terrainChain(const ChainResult& c, const TerrainOf& of, Record& r) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const bool ok = c.status == Status::Ok;
  const auto defined = [ok, nan](double v) { return ok ? v : nan; };
  std::vector<const double*> nodes(c.nodes.size());
  for (std::size_t k = 0; k < c.nodes.size(); ++k) nodes[k] = c.nodes[k].data();
  r.text("reason", ok ? "completed" : c.why());
  r.number("sigma", of.sigma);
  r.number("lambda2", defined(c.lambda2));
  r.number("mfpt", defined(c.mfpt));
  r.number("mean_from_gait", defined(c.meanFromGait));
  r.row("distribution", c.distribution);
  r.series("nodes", nodes, 3);
  r.count("visited", static_cast<double>(c.visited));
  r.count("nonzeros", static_cast<double>(c.nonzeros));
  r.count("transitions", static_cast<double>(c.transitions));
  r.number("build_seconds", c.buildSeconds);
  r.number("eigen_seconds", c.eigenSeconds);
  r.number("solve_seconds", c.solveSeconds);
  r.number("megabytes", c.megabytes);
  r.number("off_mesh", defined(c.offMesh));
  r.logical("adequate", ok && c.adequate);
  r.text("note", ok ? c.note.c_str() : "");
  r.text("to_raise", ok ? c.toRaise.c_str() : "");
  r.number("change", defined(c.change));
  r.count("nodes_wanted", static_cast<double>(c.nodesWanted));
  r.count("explorers", static_cast<double>(c.explorers));
  r.number("refined_mean_from_gait", defined(c.refinedMeanFromGait));
  r.number("refined_mfpt", defined(c.refinedMfpt));
  r.number("refined_off_mesh", defined(c.refinedOffMesh));
  r.count("refined_nodes_wanted", static_cast<double>(c.refinedNodesWanted));
  r.count("refined_nodes", static_cast<double>(c.refinedNodes));
  r.count("refined_explorers", static_cast<double>(c.refinedExplorers));
  r.count("refinements", static_cast<double>(c.refinements));
  r.number("chain_seconds", c.seconds);
  r.column("gait", of.gait->q.data(), of.n);
}

// The names of the fields a writer gives, in order: for a host that makes its record with every
// name first (Octave's struct arrays).
class FieldNames {
 public:
  template <class Result, class Write>
  FieldNames(const Write& write, const Result& example) {
    write(example, *this);
  }
  const std::vector<const char*>& names() const { return names_; }

  template <class... Values>
  void logical(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void number(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void count(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void text(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void column(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void row(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void labelSeries(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void labels(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void matrix(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void complexColumn(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void complexSeries(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void record(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void records(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void texts(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void flags(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void series(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void states(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void matrix3(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void matrices(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void eigenvalues(const char* name, const Values&...) {
    names_.push_back(name);
  }
  template <class... Values>
  void stats(const char* name, const Values&...) {
    names_.push_back(name);
  }

 private:
  std::vector<const char*> names_;
};

}  // namespace engine::records
