// SPDX-License-Identifier: BSD-3-Clause
// The host-call floor of a walker plug-in: the host work that every call of tavik2 or tavik3 has
// to do, and nothing else. It reads the same globals with the same service, finds the state among
// the inputs, reads the flag, creates the same result array and fills it from the state. No model
// is evaluated and nothing is tested, so the time of a call of this plug-in is the least that a
// call of the real one can cost through the same host.
//
// Built twice from this file: with FLOOR_PLANAR as tavik2_floor (seven globals, a 5x1 result or a
// scalar for flag 'g'), with FLOOR_SPATIAL as tavik3_floor (six globals, always a 6x1 result).
#include <mex.h>

#include <cstddef>

namespace {

#if defined(FLOOR_PLANAR)
constexpr std::size_t kStateLength = 5;
constexpr const char* kParameterNames[] = {"M", "Mp", "g", "L", "alpha", "slope", "c"};
// the first input that is 5x1 or 1x5
bool isState(const mxArray* a) {
  const std::size_t rows = mxGetM(a), cols = mxGetN(a);
  return (rows == kStateLength && cols == 1) || (rows == 1 && cols == kStateLength);
}
constexpr int kStateSearchEnd = 1 << 30;  // every input is examined
#elif defined(FLOOR_SPATIAL)
constexpr std::size_t kStateLength = 6;
constexpr const char* kParameterNames[] = {"M", "Mp", "g", "l", "slope", "w"};
// six rows or six columns, first or second input
bool isState(const mxArray* a) { return mxGetM(a) == kStateLength || mxGetN(a) == kStateLength; }
constexpr int kStateSearchEnd = 2;
#else
#error "define FLOOR_PLANAR or FLOOR_SPATIAL"
#endif

}  // namespace

extern "C" void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // every parameter is fetched from the global workspace on every call
  double parameters = 0;
  for (const char* name : kParameterNames) {
    const mxArray* variable = mexGetVariable("global", name);
    if (variable == nullptr) mexErrMsgTxt("floor: a global variable is missing");
    parameters += mxGetScalar(variable);
  }

  int stateInput = -1;
  for (int k = 0; k < nrhs && k < kStateSearchEnd; ++k) {
    if (isState(prhs[k])) {
      stateInput = k;
      break;
    }
  }
  if (stateInput < 0) mexErrMsgTxt("floor: no state vector");
  const double* q = mxGetPr(prhs[stateInput]);

  char flag = 's';
  if (stateInput + 2 == nrhs && mxIsChar(prhs[nrhs - 1]))
    flag = static_cast<char>(static_cast<unsigned>(mxGetChars(prhs[nrhs - 1])[0]) & 0xFFu);

#if defined(FLOOR_PLANAR)
  if (flag == 'g') {
    plhs[0] = mxCreateDoubleScalar(q[0] + parameters);
    return;
  }
#endif
  plhs[0] = mxCreateDoubleMatrix(kStateLength, 1, mxREAL);
  double* out = mxGetPr(plhs[0]);
  for (std::size_t k = 0; k < kStateLength; ++k) out[k] = q[k];
  // the values read are used, so that no read can be left out
  out[0] += parameters;
  out[1] += flag == 'g';
}
