// Declarations of the host operations the plug-ins call, as the substitute host provides them.
//
// Same names and shapes as the host's published interface; characters are 16-bit units, as in
// MATLAB, so the plug-ins' low-byte rule is exercised. Only test builds see this header (through
// host/mex_host.h); a real plug-in build uses the host's own <mex.h> instead.
#pragma once

#include <cstddef>

typedef struct mxArray_tag mxArray;
typedef std::size_t mwSize;
typedef char16_t mxChar;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

extern "C" {

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
double* mxGetPr(const mxArray* a);
double mxGetScalar(const mxArray* a);
mxChar* mxGetChars(const mxArray* a);
bool mxIsChar(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsNaN(double x);
bool mxIsInf(double x);
mxArray* mexGetVariable(const char* workspace, const char* name);
int mexPutVariable(const char* workspace, const char* name, const mxArray* a);
[[noreturn]] void mexErrMsgTxt(const char* message);
int mexPrintf(const char* format, ...);

// Scratch heap blocks (zero-filled), counted so that tests see leaks and can make one fail.
void* substituteCalloc(std::size_t count, std::size_t size);
void substituteFree(void* block);
}
