// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: tavik2 loaded as a host loads it, called with whatever the bytes make.
//
// Every call is checked against what the planar gateway must do with those inputs, globals and
// faults: the one message that ends it, or a 5x1 column (1x1 for the guard) holding exactly the
// model's values; invalidResults written only with 1 and exactly once per NaN or infinity met;
// nothing printed; the scratch copy released on every path. Reads or writes outside an array's
// storage and undefined behaviour are the sanitizers' to catch.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "planar_model.h"

namespace {

using fuzz::Array;
using fuzz::violated;

const std::string kHead = "tavik2 error:";
const std::string kUsage =
    kHead +
    "\nThe following calls are allowed:\nnrhs == 1:\n   tavik2(q)\nnrhs == 2:\n   tavik2(t, q)\n"
    "   tavik?(q, flag)\nnrhs == 3:\n   tavik2(t, q, flag)\n\nt = time (but only if called by "
    "ode45), q = state vector, flag = 's' or 'i' or 'g'.\n";
const std::string kStateVector =
    kHead +
    "\nMake sure that the input state vector has the right dimensions, is either a column or row "
    "vector, and is the first or second argument.";
const std::string kFlag = kHead +
                          "\nThe flag must be 's' to compute dynamics, 'i' to compute impact, or "
                          "'g' to compute the guard function.\n";
const std::string kGlobals = kHead + "\nDefine your global variables first: try running pop.\n";
const std::string kAllocation = "tavik2 error: Cannot allocate memory for calloc.\n";
const std::string kInternal = "tavik2 error: The sky is falling, or Orvan made a logical typo.\n";

const std::vector<std::string> kNames = {"M", "Mp", "g", "L", "alpha", "slope", "c"};

bool nanOrInf(double x) { return std::isnan(x) || std::isinf(x); }

// A global supplies a parameter when it is a real, full numeric array with an element.
bool suppliesValue(const Array* g) {
  return g != nullptr && g->numeric() && !g->complex && !g->sparse && g->elements() > 0;
}

// What the call must end with when no fault strikes, and the invalidResults writes met on the
// way: `before` ahead of the output array's creation (or of the error), `after` behind it.
struct Outcome {
  std::string error;  // empty: a result
  char flag = 's';
  int before = 0, after = 0;
  std::vector<double> result;
};

Outcome expected(const fuzz::Call& call) {
  Outcome o;
  const std::size_t n = call.inputs.size();
  if (n == 0) {
    o.error = kUsage;
    return o;
  }
  double p[7];
  for (int k = 0; k < 7; ++k) {
    const Array* g = call.global(kNames[k]);
    if (!suppliesValue(g)) {
      o.error = kGlobals;
      return o;
    }
    p[k] = mxGetScalar(g->array.get());
  }
  const PlanarParams params{p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
  if (nanOrInf(params.slope - params.alpha)) ++o.before;

  std::size_t at = n;
  for (std::size_t k = 0; k < n && at == n; ++k) {
    const Array& a = call.inputs[k];
    if ((a.rows == 5 && a.cols == 1) || (a.rows == 1 && a.cols == 5)) at = k;
  }
  if (at == n || !call.inputs[at].realFullDouble()) {
    o.error = kStateVector;
    return o;
  }
  const std::vector<double>& q = call.inputs[at].values;
  for (int k = 0; k < 5; ++k) o.before += nanOrInf(q[k]);

  if (at + 2 == n && call.inputs[n - 1].cls == fuzz::ClassId::Char) {
    const std::u16string& text = call.inputs[n - 1].chars;
    o.flag = text.empty() ? '\0' : static_cast<char>(text[0] & 0xFF);
    if (o.flag != 's' && o.flag != 'i' && o.flag != 'g') {
      o.error = kFlag;
      return o;
    }
  }

  const PlanarState state{q[0], q[1], q[2], q[3], q[4]};
  if (o.flag == 'g') {
    const double height = computePlanarGuard(state, params);
    o.before += nanOrInf(height);
    o.result = {height};
  } else if (o.flag == 'i') {
    const PlanarResult r = computePlanarImpact(state, params);
    o.result = {q[1], q[0], r[2], r[3], q[4]};
    for (int k = 2; k < 5; ++k) o.after += nanOrInf(o.result[k]);
  } else {
    const PlanarResult r = computePlanarDynamics(state, params);
    o.result = {q[2], q[3], r[2], r[3], r[4]};
    for (int k = 2; k < 5; ++k) o.after += nanOrInf(o.result[k]);
  }
  return o;
}

// The same call as the faults change it: which array creation or workspace write fails first,
// and so which message ends the call, how many writes reached the host and how many arrays
// were asked for.
struct Faulted {
  std::string error;
  std::size_t writes = 0, arrays = 0;
};

Faulted underFaults(const Outcome& o, const fuzz::Faults& f) {
  Faulted r;
  if (f.scratchAt == 1) {
    r.error = kAllocation;
    return r;
  }
  auto flagWrite = [&]() {
    ++r.arrays;
    if (static_cast<int>(r.arrays) == f.arrayAt) return false;
    ++r.writes;
    return !f.putFails;
  };
  for (int k = 0; k < o.before; ++k)
    if (!flagWrite()) {
      r.error = kInternal;
      return r;
    }
  if (!o.error.empty()) {
    r.error = o.error;
    return r;
  }
  ++r.arrays;
  if (static_cast<int>(r.arrays) == f.arrayAt) {
    r.error = o.flag == 's' ? kInternal : kAllocation;
    return r;
  }
  for (int k = 0; k < o.after; ++k)
    if (!flagWrite()) {
      r.error = kInternal;
      return r;
    }
  return r;
}

const substitute::Plugin& plugin() {
  static const auto* loaded = new substitute::Plugin(TAVIK2_PLUGIN);
  return *loaded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plugin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  substitute::reset();
  {
    fuzz::ByteReader bytes(data, size);
    const fuzz::Call call = fuzz::decodeCall(bytes, kNames);
    const Outcome want = expected(call);
    const Faulted faulted = underFaults(want, call.faults);
    fuzz::armFaults(call.faults);
    const substitute::CallRecord got = substitute::call(plugin(), call.handles, call.nlhs);
    substitute::failPutVariable(false);
    if (std::getenv("TAVIK_FUZZ_TRACE") != nullptr) fuzz::trace(call, got);

    if (got.scratchLeaked != 0) violated("the scratch copy was not released");
    if (!got.printed.empty()) violated("tavik2 printed: " + got.printed);
    if (got.failed != !faulted.error.empty())
      violated(got.failed ? "unexpected error: " + got.error : "expected error: " + faulted.error);
    if (got.failed && got.error != faulted.error)
      violated("message\n" + got.error + "\ninstead of\n" + faulted.error);
    if (got.variablesWritten.size() != faulted.writes)
      violated("invalidResults written " + std::to_string(got.variablesWritten.size()) +
               " times instead of " + std::to_string(faulted.writes));
    for (std::size_t k = 0; k < got.variablesWritten.size(); ++k) {
      if (got.variablesWritten[k] != "invalidResults")
        violated("wrote the global " + got.variablesWritten[k]);
      if (got.valuesWritten[k] != 1.0) violated("invalidResults written with another value");
    }
    if (got.arraysCreated != faulted.arrays)
      violated("created " + std::to_string(got.arraysCreated) + " arrays instead of " +
               std::to_string(faulted.arrays));

    if (!got.failed) {
      const mxArray* out = got.result.get();
      if (out == nullptr) violated("no result in output slot 1");
      if (!mxIsDouble(out) || mxIsComplex(out) || mxIsSparse(out))
        violated("result is not a real double array");
      if (mxGetM(out) != want.result.size() || mxGetN(out) != 1)
        violated("result of the wrong shape");
      for (std::size_t k = 0; k < want.result.size(); ++k)
        if (!fuzz::sameValue(substitute::elementOf(out, k), want.result[k]))
          violated("result element " + std::to_string(k) + " differs from the model");
      if (faulted.writes > 0 && !call.faults.putFails) {
        const mxArray* flag = substitute::global("invalidResults");
        if (flag == nullptr || mxGetNumberOfElements(flag) != 1 || mxGetScalar(flag) != 1.0)
          violated("invalidResults is not 1 after the call");
      }
    }
  }
  substitute::reset();
  return 0;
}
