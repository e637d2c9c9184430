// SPDX-License-Identifier: BSD-3-Clause
// Declarations of the host operations the plug-ins call, as the substitute host provides them.
//
// Same names and shapes as the host's published interface; characters are 16-bit units, as in
// MATLAB, so the plug-ins' low-byte rule is exercised. Only test builds see this header (through
// bindings/host/mex_host.h); a real plug-in build uses the host's own <mex.h> instead.
#pragma once

#include <cstddef>

typedef struct mxArray_tag mxArray;
typedef std::size_t mwSize;
typedef std::size_t mwIndex;
typedef char16_t mxChar;
typedef unsigned char mxLogical;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

extern "C" {

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
double* mxGetPr(const mxArray* a);
double* mxGetPi(const mxArray* a);  // imaginary parts of a complex double array, else null
double mxGetScalar(const mxArray* a);
mxChar* mxGetChars(const mxArray* a);
bool mxIsChar(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsNaN(double x);
bool mxIsInf(double x);
mxArray* mxCreateLogicalMatrix(mwSize rows, mwSize cols);
mxArray* mxCreateLogicalScalar(mxLogical value);
mxLogical* mxGetLogicals(const mxArray* a);
bool mxIsLogical(const mxArray* a);
mxArray* mxCreateString(const char* text);
// Copies a character array, as 8-bit text ended by NUL, into buf; 1 when it does not fit, when a
// character needs more than 8 bits, or when a is no character array.
int mxGetString(const mxArray* a, char* buf, mwSize buflen);

// Structs: each element holds one array (or null) per field; arrays set into a struct or a cell
// belong to it from then on.
bool mxIsStruct(const mxArray* a);
mxArray* mxCreateStructMatrix(mwSize rows, mwSize cols, int nfields, const char** names);
int mxGetNumberOfFields(const mxArray* a);
const char* mxGetFieldNameByNumber(const mxArray* a, int n);
mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name);
void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value);
bool mxIsCell(const mxArray* a);
mxArray* mxCreateCellMatrix(mwSize rows, mwSize cols);
mxArray* mxGetCell(const mxArray* a, mwIndex index);
void mxSetCell(mxArray* a, mwIndex index, mxArray* value);
void mxDestroyArray(mxArray* a);

mxArray* mexGetVariable(const char* workspace, const char* name);
int mexPutVariable(const char* workspace, const char* name, const mxArray* a);
[[noreturn]] void mexErrMsgTxt(const char* message);
int mexPrintf(const char* format, ...);

// Calls a function of the host's language; the substitute records the name and copies of the
// arguments, runs nothing and returns 0 (or 1 when the injected fault says so).
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);

// The user's interrupt (Ctrl-C), as the substitute host injects it: pending, taken over by the
// plug-in (so that it may call the host again), and raised, which ends the call as the host's own
// interrupt does.
bool substituteInterruptPending(void);
void substituteAcknowledgeInterrupt(void);
[[noreturn]] void substituteRaiseInterrupt(void);

// Scratch heap blocks (zero-filled), counted so that tests see leaks and can make one fail.
void* substituteCalloc(std::size_t count, std::size_t size);
void substituteFree(void* block);
}
