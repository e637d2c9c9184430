// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: tavik3 loaded as a host loads it, called with whatever the bytes make.
//
// Every call is checked against what the spatial gateway must do with those inputs, globals and
// faults: the one message that ends it, or a 6x1 column holding exactly the model's values; the
// notice printed once for an unrecognised flag and never otherwise; no global written; no
// global requested before the argument list was accepted; exactly one array created. Reads or
// writes outside an array's storage and undefined behaviour are the sanitizers' to catch.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "spatial_model.h"

namespace {

using fuzz::Array;
using fuzz::violated;

const std::string kMsg1 =
    "If the 1st input is the state vector, the 2nd must be the flag 's' or 'i' or 'g'.";
const std::string kMsg2 =
    "If the 1st input is the state vector, you can only have 2 inputs and the 2nd must be the "
    "flag 's' or 'i'.";
const std::string kMsg3 =
    "If the 1st input is time, from ode45, and the 2nd is the state vector, then the 3rd must be "
    "the flag 's' or 'i' or 'g'.";
const std::string kMsg4 =
    "If the 2nd input is the state vector, you can only have 3 inputs and the 3rd must be the "
    "flag 's' or 'i' or 'g'. The 1st can be anything.";
const std::string kMsg5 =
    "The input state vector must be either the 1st or the 2nd argument, only.";
const std::string kMsg6 = "The global workspace must contain the variables M, Mp, g, L and slope.";
const std::string kUnreadable =
    "The input state vector must be a real double array with at least six elements.";
const std::string kNoOutput = "Cannot create the 6x1 output array.";
const std::string kNotice = "\n Bad inputs! Calculating equations of state by default. \n";

const std::vector<std::string> kNames = {"M", "Mp", "g", "l", "slope", "w"};

bool qualifies(const Array& a) { return a.rows == 6 || a.cols == 6; }
bool isChar(const Array& a) { return a.cls == fuzz::ClassId::Char; }

struct Outcome {
  std::string error;  // empty: a result
  bool argumentsAccepted = false;
  bool notice = false;
  std::vector<double> result;
};

Outcome expected(const fuzz::Call& call) {
  Outcome o;
  const std::vector<Array>& in = call.inputs;
  const std::size_t n = in.size();
  int state = -1, flag = -1;
  if (n >= 1 && qualifies(in[0])) {
    state = 0;
    if (n == 2) {
      if (!isChar(in[1])) o.error = kMsg1;
      flag = 1;
    } else if (n != 1) {
      o.error = kMsg2;
    }
  } else if (n >= 2 && qualifies(in[1])) {
    state = 1;
    if (n == 3) {
      if (!isChar(in[2])) o.error = kMsg3;
      flag = 2;
    } else if (n != 2) {
      o.error = kMsg4;
    }
  } else {
    o.error = kMsg5;
  }
  if (!o.error.empty()) return o;
  const Array& q = in[state];
  if (!q.realFullDouble() || q.elements() < 6) {
    o.error = kUnreadable;
    return o;
  }
  o.argumentsAccepted = true;

  long double p[6];
  for (int k = 0; k < 6; ++k) {
    const Array* g = call.global(kNames[k]);
    if (g == nullptr || !g->numeric() || g->complex || g->sparse || g->elements() == 0) {
      o.error = kMsg6;
      return o;
    }
    p[k] = mxGetScalar(g->array.get());
  }
  const SpatialParams params{p[0], p[1], p[2], p[3], p[5]};
  const SpatialState s{q.values[0], q.values[1], q.values[2],
                       q.values[3], q.values[4], q.values[5]};

  char letter = 's';
  if (flag >= 0)
    letter = in[flag].chars.empty() ? '\0' : static_cast<char>(in[flag].chars[0] & 0xFF);
  if (letter != 's' && letter != 'i' && letter != 'g') {
    o.notice = true;
    letter = 's';
  }
  SpatialResult r;
  if (letter == 'g')
    r.fill(computeSpatialGuard(s, params));
  else if (letter == 'i')
    r = computeSpatialImpact(s, params);
  else
    r = computeSpatialDynamics(s, params);
  o.result.assign(r.begin(), r.end());
  return o;
}

const substitute::Plugin& plugin() {
  static const auto* loaded = new substitute::Plugin(TAVIK3_PLUGIN);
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
    Outcome want = expected(call);
    // the output array is created first of all; no other host service here can be made to fail
    if (call.faults.arrayAt == 1) want = Outcome{kNoOutput, false, false, {}};
    fuzz::armFaults(call.faults);
    const substitute::CallRecord got = substitute::call(plugin(), call.handles, call.nlhs);
    substitute::failPutVariable(false);
    if (std::getenv("TAVIK_FUZZ_TRACE") != nullptr) fuzz::trace(call, got);

    if (got.scratchLeaked != 0) violated("scratch memory not released");
    if (!got.variablesWritten.empty())
      violated("tavik3 wrote the global " + got.variablesWritten[0]);
    if (got.arraysCreated != 1)
      violated("created " + std::to_string(got.arraysCreated) + " arrays instead of 1");
    if (got.printed != (want.notice ? kNotice : std::string()))
      violated("printed <" + got.printed + ">");
    const std::vector<std::string> fetched =
        want.argumentsAccepted ? kNames : std::vector<std::string>{};
    if (got.variablesRead != fetched) violated("globals requested out of turn");
    if (got.failed != !want.error.empty())
      violated(got.failed ? "unexpected error: " + got.error : "expected error: " + want.error);
    if (got.failed && got.error != want.error)
      violated("message\n" + got.error + "\ninstead of\n" + want.error);

    if (!got.failed) {
      const mxArray* out = got.result.get();
      if (out == nullptr) violated("no result in output slot 1");
      if (!mxIsDouble(out) || mxIsComplex(out) || mxIsSparse(out))
        violated("result is not a real double array");
      if (mxGetM(out) != 6 || mxGetN(out) != 1) violated("result is not 6x1");
      for (std::size_t k = 0; k < 6; ++k)
        if (!fuzz::sameValue(substitute::elementOf(out, k), want.result[k]))
          violated("result element " + std::to_string(k) + " differs from the model");
    }
  }
  substitute::reset();
  return 0;
}
