// SPDX-License-Identifier: BSD-3-Clause
// The substitute host: what a test or a fuzz target uses to play the part of Octave or MATLAB.
//
// It makes arrays of every class a script can pass (double, single, integer, logical, char,
// cell, struct; complex and sparse), keeps a global workspace, loads a plug-in by file name and
// calls its mexFunction the way a host does, and records what the call did: the error it raised,
// the text it printed, the workspace names it asked for and wrote, in order. Faults can be
// injected: a chosen scratch allocation or array creation fails, or a workspace write reports
// failure.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "substitute_mex.h"

namespace substitute {

enum class ClassId { Double, Single, Int8, Int32, UInt8, UInt16, Logical, Char, Cell, Struct };

struct ArrayDeleter {
  void operator()(mxArray* a) const;
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// Arrays a script could pass. Values fill the array in column order; missing ones are zero.
ArrayPtr makeDouble(std::size_t rows, std::size_t cols, const std::vector<double>& values = {});
ArrayPtr makeColumn(const std::vector<double>& values);
ArrayPtr makeRow(const std::vector<double>& values);
ArrayPtr makeScalar(double value);
ArrayPtr makeNumeric(ClassId cls, std::size_t rows, std::size_t cols,
                     const std::vector<double>& values = {});
ArrayPtr makeComplex(std::size_t rows, std::size_t cols, const std::vector<double>& real,
                     const std::vector<double>& imag);
// Sparse double: only the non-zero values are stored, as a real host does.
ArrayPtr makeSparse(std::size_t rows, std::size_t cols, const std::vector<double>& values);
ArrayPtr makeChar(const std::u16string& text);
ArrayPtr makeEmptyChar();
ArrayPtr makeCell(std::size_t rows, std::size_t cols);
ArrayPtr makeStruct(std::size_t rows, std::size_t cols);  // no fields
// A 1x1 struct with these fields, in this order.
ArrayPtr makeStruct(std::vector<std::pair<std::string, ArrayPtr>> fields);
// Sets (adding the field to every element when it is new) or removes a field of a struct.
void setField(mxArray* s, const std::string& name, ArrayPtr value, std::size_t index = 0);
void removeField(mxArray* s, const std::string& name);
ArrayPtr copyArray(const mxArray* a);

// Element k of a double array, in column order.
double elementOf(const mxArray* a, std::size_t k);

// The global workspace.
void setGlobal(const std::string& name, ArrayPtr value);
void setGlobal(const std::string& name, double value);
void clearGlobal(const std::string& name);
void clearGlobals();
const mxArray* global(const std::string& name);

// Fault injection, counted from the next call on: the n-th (1-based) scratch allocation or array
// creation of that call returns null; 0 disarms. A failing workspace write returns 1.
void failScratchAllocation(int nth);
void failArrayCreation(int nth);
void failPutVariable(bool fail);
void failCallMATLAB(bool fail);

// The user's interrupt: pending from the n-th (1-based) time the next call asks whether it is;
// 0 disarms.
void injectInterrupt(int nthPoll);
struct CallRecord;
// The user's interrupt once the next call has done some work: pending from the first poll at
// which `due` holds for what the call has recorded so far (its printed progress lines, say).
void injectInterruptWhen(std::function<bool(const CallRecord&)> due);

// Everything back to a fresh host: no globals, no faults, empty records.
void reset();

using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// A plug-in opened by file name, as a host loads it.
class Plugin {
 public:
  explicit Plugin(const std::string& path);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  MexFunction entry() const { return entry_; }

 private:
  void* handle_ = nullptr;
  MexFunction entry_ = nullptr;
};

// What one call did.
struct CallRecord {
  bool failed = false;
  std::string error;                          // the text passed to mexErrMsgTxt
  ArrayPtr result;                            // output slot 1, handed over on success
  std::string printed;                        // everything mexPrintf printed
  std::vector<std::string> variablesRead;     // names passed to mexGetVariable, in order
  std::vector<std::string> variablesWritten;  // names passed to mexPutVariable, in order
  std::vector<double> valuesWritten;          // first element of each array written
  std::vector<std::string> workspaceLog;      // "get M", "put invalidResults", ... in order
  std::size_t scratchLeaked = 0;              // scratch blocks still held when the call ended
  std::size_t arraysCreated = 0;              // arrays the plug-in created during the call
  bool interrupted = false;                   // the call ended with the host's interrupt
  int interruptPolls = 0;                     // times the call asked whether one is pending
  bool interruptAcknowledged = false;         // the plug-in took the interrupt over
  std::vector<std::string> functionsCalled;   // names passed to mexCallMATLAB, in order
  std::vector<std::vector<ArrayPtr>> functionArguments;  // copies of their arguments
};

// Calls the plug-in with these inputs as a host does, and reclaims the call's temporaries.
CallRecord call(const Plugin& plugin, const std::vector<const mxArray*>& inputs, int nlhs = 1);

}  // namespace substitute
