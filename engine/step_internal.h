// SPDX-License-Identifier: BSD-3-Clause
// One step of either walker, shared by the public entry points and the batches. Internal.
#pragma once

#include "swing.h"
#include "walker_description.h"

namespace engine::detail {

// The record of a step from the end of its swing: contact geometry and the impact map. The
// energies are left to the caller, which knows the walker record.
template <class Model, std::size_t M>
StepResult finishStep(const Model& model, const SwingEnd<M>& end, const Vec<Model::N>& qEnd) {
  constexpr std::size_t N = Model::N;
  StepResult r;
  r.status = end.status;
  r.tend = end.t;
  r.qend = widen<N>(qEnd);
  r.grazing = end.grazing;
  if (end.status != Status::Ok) return r;
  r.period = end.t;
  r.qminus = r.qend;
  r.guard = model.guard(qEnd);
  r.ahead = model.ahead(qEnd);
  r.halfAngle = model.halfAngle(qEnd);
  r.qplus = widen<N>(model.impact(qEnd));
  return r;
}

// The start of a swing with sensitivities: the state q0 and, after it, the columns of its
// derivative along each direction.
template <class Flow>
Vec<Flow::N> sensitivityStart(const Vec<Flow::n>& q0,
                              const std::array<Vec<Flow::n>, Flow::columns>& columns) {
  constexpr std::size_t n = Flow::n;
  Vec<Flow::N> y0{};
  for (std::size_t i = 0; i < n; ++i) y0[i] = q0[i];
  for (std::size_t k = 0; k < Flow::columns; ++k)
    for (std::size_t i = 0; i < n; ++i) y0[n * (1 + k) + i] = columns[k][i];
  return y0;
}

// The derivative of the state just after the impact along each sensitivity column of a swing that
// ended at contact in y, the contact time moving with the start:
//   dq+/dy = DDelta (Phi - f (grad g . Phi) / (grad g . f)).
// take(k, dq+) receives column k. False when the guard's rate at contact is zero or not finite,
// where the correction means nothing.
template <class Model, class Flow, class Take>
bool impactSensitivities(const Model& model, const Vec<Flow::N>& y, Take take) {
  const ContactDerivatives<Model> at(model, Flow::base(y));
  for (std::size_t k = 0; k < Flow::columns; ++k)
    take(k, at.impactAlong(at.alongContact(Flow::column(y, k))));
  return at.transversal();
}

// One step without sensitivities: swing, heel strike, impact.
template <class Model>
StepResult swingAndImpact(const Model& model, const Vec<Model::N>& q, const Settings& settings) {
  SolverStats stats;
  const long before = *model.evaluations;
  const SwingFlow<Model> flow{model};
  const auto end = integrateSwing(model, flow, q, settings, stats);
  StepResult r = finishStep(model, end, end.y);
  stats.rhsEvaluations = *model.evaluations - before;
  r.stats = stats;
  return r;
}

// The energies of a step before and after its impact, and the kinetic energy the impact took.
inline void setEnergies(StepResult& r, const Energy& minus, const Energy& plus) {
  r.Tminus = minus.kinetic;
  r.Vminus = minus.potential;
  r.Tplus = plus.kinetic;
  r.Vplus = plus.potential;
  r.lost = r.Tminus - r.Tplus;
}

// One step of a described walker from a full state: swing, heel strike and impact, with the
// energies before the impact (of the walker) and after it (of the mirrored walker, whose state it
// then is).
template <class D>
StepResult describedStep(const typename D::Params& params, const State& q,
                         const Settings& settings) {
  long evaluations = 0;
  const typename D::Model model(params, &evaluations);
  StepResult r = swingAndImpact(model, head<D::kFull>(q), settings);
  if (r.status == Status::Ok)
    setEnergies(r, D::energy(params, r.qminus), D::energy(D::mirrored(params), r.qplus));
  return r;
}

// A planar step from a full state, with energies; the common path of walks and batches.
StepResult planarStep(const PlanarParams& params, const State& q, const Settings& settings);

}  // namespace engine::detail
