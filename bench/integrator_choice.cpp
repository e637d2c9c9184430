// SPDX-License-Identifier: BSD-3-Clause
// Chooses the swing integrator by measurement: one swing of the planar walker's 3-degree gait,
// from its post-impact state to its contact time, with each candidate of Boost.Odeint and of
// SUNDIALS (CVODE's Adams method, ARKODE's explicit Runge-Kutta tables) at relative tolerances
// 1e-10, 1e-11 and 1e-12. Prints model evaluations, time per swing, the time of those
// evaluations alone, and the error of the end state against a 1e-14 reference.
#include <arkode/arkode_erkstep.h>
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunnonlinsol/sunnonlinsol_fixedpoint.h>

#include <array>
// odeint's steppers copy stage buffers that are filled only when a step is taken
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/numeric/odeint.hpp>
#pragma GCC diagnostic pop
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "planar_model.h"

namespace {

using State5 = std::array<double, 5>;
namespace odeint = boost::numeric::odeint;

const PlanarParams kParams{5, 10, 9.81, 1, 0, 3 * M_PI / 180, 0.5};
const State5 kStart{-0.271028680498840, 0.271028680498840, 1.092383589884323, 0.377373948908717, 0};
const double kContactTime = 0.734346391;

long evaluations = 0;

void swingRate(const State5& q, State5& dq) {
  ++evaluations;
  const PlanarResult r = computePlanarDynamics({q[0], q[1], q[2], q[3], q[4]}, kParams);
  for (int i = 0; i < 5; ++i) dq[i] = r[i];
}

struct Run {
  long rhs;
  State5 end;
};

Run odeintDopri5(double rtol, double atol) {
  evaluations = 0;
  State5 q = kStart;
  auto stepper = odeint::make_dense_output(atol, rtol, odeint::runge_kutta_dopri5<State5>());
  odeint::integrate_adaptive(
      stepper, [](const State5& x, State5& dx, double) { swingRate(x, dx); }, q, 0.0, kContactTime,
      1e-3);
  return {evaluations, q};
}

Run odeintFehlberg78(double rtol, double atol) {
  evaluations = 0;
  State5 q = kStart;
  auto stepper = odeint::make_controlled(atol, rtol, odeint::runge_kutta_fehlberg78<State5>());
  odeint::integrate_adaptive(
      stepper, [](const State5& x, State5& dx, double) { swingRate(x, dx); }, q, 0.0, kContactTime,
      1e-2);
  return {evaluations, q};
}

Run odeintBulirschStoer(double rtol, double atol) {
  evaluations = 0;
  State5 q = kStart;
  odeint::bulirsch_stoer<State5> stepper(atol, rtol);
  odeint::integrate_adaptive(
      stepper, [](const State5& x, State5& dx, double) { swingRate(x, dx); }, q, 0.0, kContactTime,
      1e-2);
  return {evaluations, q};
}

int sundialsRate(realtype, N_Vector y, N_Vector ydot, void*) {
  State5 q, dq;
  const double* yy = N_VGetArrayPointer(y);
  for (int i = 0; i < 5; ++i) q[i] = yy[i];
  swingRate(q, dq);
  double* d = N_VGetArrayPointer(ydot);
  for (int i = 0; i < 5; ++i) d[i] = dq[i];
  return 0;
}

// Solver memory is created once and re-initialised per swing, as the engine would.
struct Sundials {
  SUNContext context = nullptr;
  N_Vector y = nullptr;
  void* cvode = nullptr;
  void* erk = nullptr;
  ARKODE_ERKTableID erkTable = ARKODE_ERK_NONE;  // the stage storage is sized for one table
  SUNNonlinearSolver fixedPoint = nullptr;
  Sundials() {
    SUNContext_Create(nullptr, &context);
    y = N_VNew_Serial(5, context);
  }
  ~Sundials() {
    if (cvode) CVodeFree(&cvode);
    if (erk) ERKStepFree(&erk);
    if (fixedPoint) SUNNonlinSolFree(fixedPoint);
    N_VDestroy(y);
    SUNContext_Free(&context);
  }
  void load() {
    double* yy = N_VGetArrayPointer(y);
    for (int i = 0; i < 5; ++i) yy[i] = kStart[i];
  }
  State5 stored() const {
    State5 q;
    const double* yy = N_VGetArrayPointer(y);
    for (int i = 0; i < 5; ++i) q[i] = yy[i];
    return q;
  }
};

Run cvodeAdams(Sundials& s, double rtol, double atol) {
  s.load();
  if (!s.cvode) {
    s.cvode = CVodeCreate(CV_ADAMS, s.context);
    CVodeInit(s.cvode, sundialsRate, 0.0, s.y);
    s.fixedPoint = SUNNonlinSol_FixedPoint(s.y, 0, s.context);
    CVodeSetNonlinearSolver(s.cvode, s.fixedPoint);
    CVodeSetMaxNumSteps(s.cvode, 100000);
  } else {
    CVodeReInit(s.cvode, 0.0, s.y);
  }
  CVodeSStolerances(s.cvode, rtol, atol);
  CVodeSetStopTime(s.cvode, kContactTime);
  evaluations = 0;
  realtype t = 0;
  CVode(s.cvode, kContactTime, s.y, &t, CV_NORMAL);
  return {evaluations, s.stored()};
}

Run arkodeTable(Sundials& s, ARKODE_ERKTableID table, double rtol, double atol) {
  s.load();
  if (s.erk && s.erkTable != table) ERKStepFree(&s.erk);
  if (!s.erk) {
    s.erk = ERKStepCreate(sundialsRate, 0.0, s.y, s.context);
    ERKStepSetTableNum(s.erk, table);
    ERKStepSetMaxNumSteps(s.erk, 100000);
    s.erkTable = table;
  } else {
    ERKStepReInit(s.erk, sundialsRate, 0.0, s.y);
  }
  ERKStepSStolerances(s.erk, rtol, atol);
  ERKStepSetStopTime(s.erk, kContactTime);
  evaluations = 0;
  realtype t = 0;
  ERKStepEvolve(s.erk, kContactTime, s.y, &t, ARK_NORMAL);
  return {evaluations, s.stored()};
}

double maxError(const State5& a, const State5& b) {
  double e = 0;
  for (int i = 0; i < 5; ++i) e = std::fmax(e, std::fabs(a[i] - b[i]));
  return e;
}

// Median-free but repeated: the best of several batches of runs, in microseconds per run.
double microsecondsPerRun(const std::function<void()>& run) {
  double best = 1e300;
  for (int batch = 0; batch < 5; ++batch) {
    const int reps = 50;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) run();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::fmin(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / reps);
  }
  return best;
}

}  // namespace

int main() {
  // the model alone, per evaluation
  State5 q = kStart, dq;
  const double perEvaluation = microsecondsPerRun([&] {
                                 for (int i = 0; i < 1000; ++i) {
                                   q[4] = 1e-9 * i;
                                   swingRate(q, dq);
                                 }
                               }) /
                               1000;
  std::printf("model evaluation: %.3f us\n", perEvaluation);

  // reference end state
  const State5 reference = odeintFehlberg78(1e-14, 1e-16).end;

  Sundials sundials;
  struct Candidate {
    const char* name;
    std::function<Run(double, double)> run;
  };
  const Candidate candidates[] = {
      {"odeint dopri5 (dense)", odeintDopri5},
      {"odeint fehlberg78", odeintFehlberg78},
      {"odeint bulirsch-stoer", odeintBulirschStoer},
      {"cvode adams (fixed point)", [&](double r, double a) { return cvodeAdams(sundials, r, a); }},
      {"arkode dormand-prince 7-4-5",
       [&](double r, double a) {
         return arkodeTable(sundials, ARKODE_DORMAND_PRINCE_7_4_5, r, a);
       }},
      {"arkode verner 8-5-6",
       [&](double r, double a) { return arkodeTable(sundials, ARKODE_VERNER_8_5_6, r, a); }},
      {"arkode fehlberg 13-7-8",
       [&](double r, double a) { return arkodeTable(sundials, ARKODE_FEHLBERG_13_7_8, r, a); }},
  };
  std::printf("%-30s %8s %8s %10s %10s %8s %10s\n", "integrator", "RelTol", "evals", "us/swing",
              "us evals", "ratio", "error");
  for (const double rtol : {1e-10, 1e-11, 1e-12}) {
    const double atol = rtol / 10;
    for (const auto& c : candidates) {
      const Run r = c.run(rtol, atol);
      const double us = microsecondsPerRun([&] { c.run(rtol, atol); });
      std::printf("%-30s %8.0e %8ld %10.1f %10.1f %8.2f %10.2e\n", c.name, rtol, r.rhs, us,
                  r.rhs * perEvaluation, us / (r.rhs * perEvaluation), maxError(r.end, reference));
    }
  }
}
