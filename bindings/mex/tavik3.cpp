// SPDX-License-Identifier: BSD-3-Clause
// tavik3: the spatial walker plug-in.
//
//   tavik3(q), tavik3(q, flag), tavik3(t, q), tavik3(t, q, flag)
//
// returns, always as a 6x1 column, the swing dynamics (flag 's', the default), the impact map
// ('i') or the guard ('g', in all six rows) of the spatial walker. The state is the first or
// second input, recognised by six rows or six columns; the parameters M, Mp, g, l, slope and w
// are read from the global workspace on every call. An unrecognised flag is not an error: a
// notice is printed and the dynamics are returned.
#include <cstddef>

#include "mex_host.h"
#include "spatial_model.h"

namespace {

constexpr std::size_t kStateLength = 6;

constexpr const char* kFlagAfterState =
    "If the 1st input is the state vector, the 2nd must be the flag 's' or 'i' or 'g'.";
constexpr const char* kTooManyAfterState =
    "If the 1st input is the state vector, you can only have 2 inputs and the 2nd must be the "
    "flag 's' or 'i'.";
constexpr const char* kFlagAfterTime =
    "If the 1st input is time, from ode45, and the 2nd is the state vector, then the 3rd must be "
    "the flag 's' or 'i' or 'g'.";
constexpr const char* kTooManyAfterTime =
    "If the 2nd input is the state vector, you can only have 3 inputs and the 3rd must be the "
    "flag 's' or 'i' or 'g'. The 1st can be anything.";
constexpr const char* kNoState =
    "The input state vector must be either the 1st or the 2nd argument, only.";
constexpr const char* kMissingGlobals =
    "The global workspace must contain the variables M, Mp, g, L and slope.";
// Not every array of six rows or six columns holds six doubles.
constexpr const char* kUnreadableState =
    "The input state vector must be a real double array with at least six elements.";
constexpr const char* kNoOutput = "Cannot create the 6x1 output array.";
constexpr const char* kBadFlagNotice =
    "\n Bad inputs! Calculating equations of state by default. \n";

// The globals, in the order they are fetched. slope must exist although no equation uses it.
constexpr const char* kParameterNames[] = {"M", "Mp", "g", "l", "slope", "w"};
constexpr int kParameterCount = 6;

// Six rows or six columns make an input the state vector; its dimensions alone decide.
bool qualifiesAsState(const mxArray* a) {
  return mxGetM(a) == kStateLength || mxGetN(a) == kStateLength;
}

// Where the state stands among the inputs, and which input, if any, holds the flag.
struct CallForm {
  int stateInput;
  int flagInput;  // -1: no flag, the dynamics
};

CallForm resolveCallForm(int nrhs, const mxArray* prhs[]) {
  if (nrhs >= 1 && qualifiesAsState(prhs[0])) {
    if (nrhs == 1) return {0, -1};
    if (nrhs == 2) {
      if (!mxIsChar(prhs[1])) mexErrMsgTxt(kFlagAfterState);
      return {0, 1};
    }
    mexErrMsgTxt(kTooManyAfterState);
  }
  if (nrhs >= 2 && qualifiesAsState(prhs[1])) {
    if (nrhs == 2) return {1, -1};
    if (nrhs == 3) {
      if (!mxIsChar(prhs[2])) mexErrMsgTxt(kFlagAfterTime);
      return {1, 2};
    }
    mexErrMsgTxt(kTooManyAfterTime);
  }
  mexErrMsgTxt(kNoState);
  return {-1, -1};  // not reached: the error report ends the call
}

// The first six elements in storage order, from an array that really holds them as doubles.
SpatialState readState(const mxArray* input) {
  if (!host::isRealFullDouble(input) || mxGetNumberOfElements(input) < kStateLength)
    mexErrMsgTxt(kUnreadableState);
  const double* q = mxGetPr(input);
  return {q[0], q[1], q[2], q[3], q[4], q[5]};
}

// All six globals are fetched before any is tested; one missing (or holding no numeric value,
// like a `global w` declared without one) fails the call.
SpatialParams readParameters() {
  const mxArray* variables[kParameterCount];
  for (int k = 0; k < kParameterCount; ++k)
    variables[k] = mexGetVariable("global", kParameterNames[k]);
  for (const mxArray* v : variables)
    if (v == nullptr || !host::holdsParameterValue(v)) mexErrMsgTxt(kMissingGlobals);
  long double values[kParameterCount];
  for (int k = 0; k < kParameterCount; ++k) values[k] = mxGetScalar(variables[k]);
  // values[4] is slope: the ground of this walker is level
  return {values[0], values[1], values[2], values[3], values[5]};
}

// The flag letter, from the low 8 bits of the first character; an empty flag has none.
char readFlag(const mxArray* flag) {
  if (mxGetNumberOfElements(flag) == 0) return '\0';
  return static_cast<char>(host::lowByteOfFirstChar(flag));
}

}  // namespace

extern "C" void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // the result exists before any input is looked at; from here on the host owns it
  plhs[0] = mxCreateDoubleMatrix(kStateLength, 1, mxREAL);
  if (plhs[0] == nullptr) mexErrMsgTxt(kNoOutput);
  double* out = mxGetPr(plhs[0]);

  const CallForm form = resolveCallForm(nrhs, prhs);
  const SpatialState q = readState(prhs[form.stateInput]);
  const SpatialParams p = readParameters();

  char flag = form.flagInput < 0 ? 's' : readFlag(prhs[form.flagInput]);
  if (flag != 's' && flag != 'i' && flag != 'g') {
    mexPrintf("%s", kBadFlagNotice);
    flag = 's';
  }

  SpatialResult result;
  if (flag == 'g') {
    result.fill(computeSpatialGuard(q, p));
  } else if (flag == 'i') {
    result = computeSpatialImpact(q, p);
  } else {
    result = computeSpatialDynamics(q, p);
  }
  for (std::size_t k = 0; k < kStateLength; ++k) out[k] = result[k];
}
