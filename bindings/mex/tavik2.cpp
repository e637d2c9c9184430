// SPDX-License-Identifier: BSD-3-Clause
// tavik2: the planar walker plug-in.
//
//   tavik2(q), tavik2(t, q), tavik2(q, flag), tavik2(t, q, flag)
//
// finds the 5-element state among the inputs, reads the seven parameters from the global
// workspace, and returns the swing dynamics (flag 's', the default), the impact map ('i') or the
// guard ('g'). A NaN or infinity met in phi, the state or a result never stops the call: it sets
// the global invalidResults to 1 and the values are returned as computed.
#include <cstddef>
#include <cstdlib>

#include "mex_host.h"
#include "planar_model.h"

namespace {

// Error codes of the one reporter; every other value is an internal error.
constexpr int ErrUsage = 0;
constexpr int ErrStateVector = 1;
constexpr int ErrFlag = 3;
constexpr int ErrGlobals = 4;
constexpr int ErrAllocation = 6;
constexpr int ErrInternal = -1;

constexpr std::size_t kStateLength = 5;

// The globals that supply the parameters, in the order they are read.
constexpr const char* kParameterNames[] = {"M", "Mp", "g", "L", "alpha", "slope", "c"};
constexpr int kParameterCount = 7;

// The fixed text of each error code; every unknown code is an internal error.
const char* errorText(int code) {
  switch (code) {
    case ErrUsage:
      return "tavik2 error:\nThe following calls are allowed:\nnrhs == 1:\n   tavik2(q)\n"
             "nrhs == 2:\n   tavik2(t, q)\n   tavik?(q, flag)\nnrhs == 3:\n   tavik2(t, q, flag)\n"
             "\nt = time (but only if called by ode45), q = state vector, flag = 's' or 'i' or "
             "'g'.\n";
    case ErrStateVector:
      return "tavik2 error:\nMake sure that the input state vector has the right dimensions, is "
             "either a column or row vector, and is the first or second argument.";
    case ErrFlag:
      return "tavik2 error:\nThe flag must be 's' to compute dynamics, 'i' to compute impact, or "
             "'g' to compute the guard function.\n";
    case ErrGlobals:
      return "tavik2 error:\nDefine your global variables first: try running pop.\n";
    case ErrAllocation:
      return "tavik2 error: Cannot allocate memory for calloc.\n";
    default:
      return "tavik2 error: The sky is falling, or Orvan made a logical typo.\n";
  }
}

// Raises the message of the code through the host's error report, which ends the call.
[[noreturn]] void reportError(int code) {
  mexErrMsgTxt(errorText(code));
  // mexErrMsgTxt does not return; not every host's header says so.
  std::abort();
}

bool isNaNOrInf(double x) { return mxIsNaN(x) || mxIsInf(x); }

// One call of the plug-in. It owns the per-call scratch copy of the state and releases it
// before any error is reported: MATLAB's error report need not unwind these frames.
class PlanarCall {
 public:
  PlanarCall(int nrhs, const mxArray* prhs[]) : nrhs_(nrhs), prhs_(prhs) {}

  void run(mxArray* plhs[]) {
    scratch_ = static_cast<PlanarState*>(host::allocateScratch(kStateLength, sizeof(double)));
    if (scratch_ == nullptr) fail(ErrAllocation);
    if (nrhs_ == 0) fail(ErrUsage);

    const PlanarParams params = readParameters();
    // phi = slope - alpha is the only parameter combination that is tested
    const double phi = params.slope - params.alpha;
    if (isNaNOrInf(phi)) flagInvalidResults();

    const int stateIndex = findStateInput();
    copyState(prhs_[stateIndex]);
    const char flag = readFlag(stateIndex);

    switch (flag) {
      case 's':
        plhs[0] = dynamicsResult(params);
        break;
      case 'i':
        plhs[0] = impactResult(params);
        break;
      case 'g':
        plhs[0] = guardResult(params);
        break;
      default:
        fail(ErrFlag);
    }
    release();
  }

 private:
  [[noreturn]] void fail(int code) {
    release();
    reportError(code);
  }

  void release() {
    host::releaseScratch(scratch_);
    scratch_ = nullptr;
  }

  // Sets the global invalidResults to 1; a failed workspace write is an internal error.
  void flagInvalidResults() {
    mxArray* one = mxCreateDoubleScalar(1.0);
    if (one == nullptr || mexPutVariable("global", "invalidResults", one) == 1) fail(ErrInternal);
  }

  void flagIfInvalid(double x) {
    if (isNaNOrInf(x)) flagInvalidResults();
  }

  // The first missing global, in table order, ends the call; later names are not requested.
  PlanarParams readParameters() {
    double values[kParameterCount];
    for (int k = 0; k < kParameterCount; ++k) {
      const mxArray* variable = mexGetVariable("global", kParameterNames[k]);
      if (variable == nullptr || !host::holdsParameterValue(variable)) fail(ErrGlobals);
      values[k] = mxGetScalar(variable);
    }
    return {values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
  }

  // The first input that is 5x1 or 1x5 is the state: the time ode45 passes first is 1x1, so
  // (t, q) and (q) both find q, and a 5-element t would win.
  int findStateInput() {
    for (int k = 0; k < nrhs_; ++k) {
      const std::size_t rows = mxGetM(prhs_[k]), cols = mxGetN(prhs_[k]);
      if ((rows == kStateLength && cols == 1) || (rows == 1 && cols == kStateLength)) {
        // five doubles can only be read from a real, full double array
        if (!host::isRealFullDouble(prhs_[k])) fail(ErrStateVector);
        return k;
      }
    }
    fail(ErrStateVector);
  }

  void copyState(const mxArray* input) {
    const double* data = mxGetPr(input);
    double* copy = &scratch_->q0;
    for (std::size_t k = 0; k < kStateLength; ++k) {
      copy[k] = data[k];
      flagIfInvalid(copy[k]);
    }
  }

  // The flag counts only right after the state and last among the inputs; otherwise 's'.
  char readFlag(int stateIndex) {
    if (stateIndex + 2 != nrhs_) return 's';
    const mxArray* last = prhs_[nrhs_ - 1];
    if (!mxIsChar(last)) return 's';
    // an empty character array holds no letter: it is no valid flag
    if (mxGetNumberOfElements(last) == 0) fail(ErrFlag);
    return static_cast<char>(host::lowByteOfFirstChar(last));
  }

  mxArray* dynamicsResult(const PlanarParams& params) {
    mxArray* out = mxCreateDoubleMatrix(kStateLength, 1, mxREAL);
    if (out == nullptr) fail(ErrInternal);
    const PlanarResult rates = computePlanarDynamics(*scratch_, params);
    double* y = mxGetPr(out);
    y[2] = rates[2];
    y[3] = rates[3];
    y[4] = rates[4];
    const double* state = &scratch_->q0;
    for (int k = 0; k < 2; ++k) {
      flagIfInvalid(y[k + 2]);
      y[k] = state[k + 2];
    }
    flagIfInvalid(y[4]);
    return out;
  }

  mxArray* impactResult(const PlanarParams& params) {
    mxArray* out = mxCreateDoubleMatrix(kStateLength, 1, mxREAL);
    if (out == nullptr) fail(ErrAllocation);
    const PlanarResult after = computePlanarImpact(*scratch_, params);
    double* y = mxGetPr(out);
    y[2] = after[2];
    y[3] = after[3];
    y[4] = scratch_->q4;
    for (int k = 2; k < 5; ++k) flagIfInvalid(y[k]);
    // the legs exchange roles
    y[0] = scratch_->q1;
    y[1] = scratch_->q0;
    return out;
  }

  mxArray* guardResult(const PlanarParams& params) {
    const double height = computePlanarGuard(*scratch_, params);
    flagIfInvalid(height);
    mxArray* out = mxCreateDoubleScalar(height);
    if (out == nullptr) fail(ErrAllocation);
    return out;
  }

  const int nrhs_;
  const mxArray** const prhs_;
  PlanarState* scratch_ = nullptr;
};

}  // namespace

extern "C" void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  PlanarCall(nrhs, prhs).run(plhs);
}
