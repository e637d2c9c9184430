// SPDX-License-Identifier: BSD-3-Clause
// The one seam between the walker plug-ins and their host.
//
// Plug-in code includes this header and nothing else to reach the host's array, workspace and
// message services. A real plug-in build compiles against the host's own published <mex.h>
// (Octave's or MATLAB's): the two hosts differ in ABI (mxChar is 8-bit in Octave, 16-bit in
// MATLAB), so our own declarations must never be linked against a real host. A test build
// (TAVIK_SUBSTITUTE_HOST) declares the same operations, with the same names and shapes, and
// links them to our substitute host.
#pragma once

#include <cstddef>

#ifdef TAVIK_SUBSTITUTE_HOST
#include "substitute/substitute_mex.h"
#else
#include <mex.h>

#include <cstdlib>
#if defined(HAVE_OCTAVE)
// Octave's own interrupt state: its SIGINT handler sets octave_interrupt_state > 0 at once, and
// octave_quit() turns the pending signal into an octave::interrupt_exception.
#include <quit.h>
#else
// MATLAB's interrupt flag, from its libut.
extern "C" bool utIsInterruptPending(void);
extern "C" bool utSetInterruptPending(bool);
#endif
#endif

namespace host {

// The first character of a character array, as its low 8 bits. Octave stores characters as
// 8-bit chars and MATLAB as 16-bit units; the flag letters live in the low byte of either.
inline unsigned char lowByteOfFirstChar(const mxArray* chars) {
  return static_cast<unsigned char>(static_cast<unsigned>(mxGetChars(chars)[0]) & 0xFFu);
}

// A real, full (non-sparse) double array: the only kind whose mxGetPr storage holds its
// elements as plain doubles in column order.
inline bool isRealFullDouble(const mxArray* a) {
  return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

// A global that can supply a model parameter: a real, full numeric array with at least one
// element. Its value is its first element converted to double (mxGetScalar). Anything else (an
// empty `global M` declared without a value, char, logical, cell, struct, complex, sparse)
// holds no parameter value and is treated as not defined.
inline bool holdsParameterValue(const mxArray* a) {
  return mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetNumberOfElements(a) > 0;
}

// Per-call scratch memory from the C heap, zero-filled. The substitute host counts these blocks
// and can make one fail; a real host build uses the C library directly.
#ifdef TAVIK_SUBSTITUTE_HOST
inline void* allocateScratch(std::size_t count, std::size_t size) {
  return substituteCalloc(count, size);
}
inline void releaseScratch(void* block) { substituteFree(block); }
#else
inline void* allocateScratch(std::size_t count, std::size_t size) {
  return std::calloc(count, size);
}
inline void releaseScratch(void* block) { std::free(block); }
#endif

// The user's interrupt (Ctrl-C in the terminal or the GUI). A long run asks interruptPending()
// on the calling thread, stops, may take the interrupt over (acknowledgeInterrupt: the host runs
// code again, e.g. to save what was done), releases what it holds, and ends the call with
// raiseInterrupt(), as an interrupted builtin of the host ends.
#if defined(TAVIK_SUBSTITUTE_HOST)
inline bool interruptPending() { return substituteInterruptPending(); }
inline void acknowledgeInterrupt() { substituteAcknowledgeInterrupt(); }
[[noreturn]] inline void raiseInterrupt() { substituteRaiseInterrupt(); }
#elif defined(HAVE_OCTAVE)
inline bool interruptPending() { return octave_interrupt_state > 0; }
inline void acknowledgeInterrupt() {
  // handle the pending signal as the interpreter would, keeping its interrupt for later
  try {
    octave_quit();
  } catch (const octave::interrupt_exception&) {
  }
  octave_interrupt_state = 0;
}
[[noreturn]] inline void raiseInterrupt() { throw octave::interrupt_exception(); }
#else
inline bool interruptPending() { return utIsInterruptPending(); }
inline void acknowledgeInterrupt() { utSetInterruptPending(false); }
[[noreturn]] inline void raiseInterrupt() {
  mexErrMsgIdAndTxt("MATLAB:interrupted", "interrupted (Ctrl-C)");
}
#endif

}  // namespace host
