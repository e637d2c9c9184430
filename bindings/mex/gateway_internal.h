// SPDX-License-Identifier: BSD-3-Clause
// What the tavik_walk gateway's commands share: the rejection of an input, the readers of short
// inputs, the builders of result arrays, the options beyond the engine's settings, and the
// progress lines that also watch for the user's interrupt. Internal to the gateway.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <complex>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "engine.h"
#include "interface.h"
#include "mex_host.h"
#include "progress.h"
#include "records.h"

namespace gateway {

// The one kind of exception the gateway raises itself: the text of the message that ends the call.
struct Rejected {
  std::string message;
};

[[noreturn]] inline void reject(const std::string& message) { throw Rejected{message}; }

// One number: a real, full numeric or logical array with exactly one element.
inline bool isRealScalar(const mxArray* a) {
  return (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a) && !mxIsSparse(a) &&
         mxGetNumberOfElements(a) == 1;
}

// Short text (a command, a walker, a parameter name): a character row of at most 31 characters.
// Anything else gives an empty string, which matches no name.
inline std::string readName(const mxArray* a) {
  char buffer[32];
  if (!mxIsChar(a) || mxGetM(a) > 1 || mxGetNumberOfElements(a) >= sizeof buffer) return "";
  if (mxGetString(a, buffer, sizeof buffer) != 0) return "";
  return std::string(buffer, std::strlen(buffer));
}

// What the options struct sets: the engine's settings and the gateway's own.
using Options = engine::request::Options;

// The most steps of one walk, the largest MaxSteps.
using engine::request::kMaxWalkSteps;

// The host's part of reading a value: what kind of value it is (a logical is a number here).
inline engine::request::Value valueOf(const mxArray* a) {
  using engine::request::Value;
  Value v;
  if (a == nullptr) return v;
  if (mxIsChar(a)) {
    v.kind = Value::Kind::Text;
    const std::size_t n = mxGetNumberOfElements(a);
    if (n == 0) return v;
    // a character row holding a NUL would name another file than it shows
    std::vector<char> buffer(n + 1);
    v.plainText = mxGetM(a) == 1 && mxGetString(a, buffer.data(), buffer.size()) == 0;
    if (v.plainText) v.text = buffer.data();
    v.plainText = v.plainText && v.text.size() == n;
    return v;
  }
  if (isRealScalar(a)) {
    v.kind = mxIsLogical(a) ? Value::Kind::Logical : Value::Kind::Number;
    v.number = mxGetScalar(a);
  }
  return v;
}

// A command's argument for the engine's argument reader (engine/arguments.h): its value, and
// its rows and columns with, when it is a real full double array, its elements.
inline engine::request::Argument argumentOf(const mxArray* a) {
  engine::request::Argument arg;
  arg.value = valueOf(a);
  arg.array.dims = {mxGetM(a), mxGetN(a)};
  arg.array.real = host::isRealFullDouble(a);
  arg.array.numeric = mxIsNumeric(a);
  if (arg.array.real) {
    const double* data = mxGetPr(a);
    arg.array.values.assign(data, data + mxGetNumberOfElements(a));
  }
  // a struct's fields, when it is one record (a field never set is none)
  arg.record = mxIsStruct(a);
  arg.single = arg.record && mxGetNumberOfElements(a) == 1;
  if (arg.single)
    for (int k = 0; k < mxGetNumberOfFields(a); ++k)
      if (const mxArray* value = mxGetField(a, 0, mxGetFieldNameByNumber(a, k))) {
        arg.fieldNames.emplace_back(mxGetFieldNameByNumber(a, k));
        arg.fieldValues.push_back(argumentOf(value));
      }
  return arg;
}

// Arrays for the result. A real host raises its own error when it runs out of memory; the
// substitute host returns null, which is reported here.
inline mxArray* created(mxArray* a) {
  if (a == nullptr) reject("cannot create the result arrays (out of memory)");
  return a;
}

inline mxArray* newMatrix(std::size_t rows, std::size_t cols) {
  return created(
      mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL));
}
inline mxArray* newScalar(double value) { return created(mxCreateDoubleScalar(value)); }
inline mxArray* newLogical(bool value) { return created(mxCreateLogicalScalar(value)); }
inline mxArray* newText(const char* text) { return created(mxCreateString(text)); }

inline mxArray* newColumn(const double* values, std::size_t n) {
  mxArray* a = newMatrix(n, 1);
  std::copy(values, values + n, mxGetPr(a));
  return a;
}

// A 1-by-1 struct built field by field; the field names are fixed when it is created.
class ResultStruct {
 public:
  explicit ResultStruct(const std::vector<const char*>& names)
      : array_(created(mxCreateStructMatrix(1, 1, static_cast<int>(names.size()),
                                            const_cast<const char**>(names.data())))) {}
  void set(const char* name, mxArray* value) { mxSetField(array_, 0, name, value); }
  void set(const char* name, double value) { set(name, newScalar(value)); }
  mxArray* array() const { return array_; }

 private:
  mxArray* array_;
};

inline mxArray* newStats(const engine::SolverStats& stats);

inline mxArray* newMatrix3(const engine::Matrix3& m) {
  mxArray* a = newMatrix(3, 3);
  double* data = mxGetPr(a);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) data[col * 3 + row] = m[row][col];
  return a;
}

inline mxArray* newEigenvalues(const std::array<std::complex<double>, 3>& eigs) {
  mxArray* a = created(mxCreateDoubleMatrix(3, 1, mxCOMPLEX));
  double* re = mxGetPr(a);
  double* im = mxGetPi(a);
  for (int k = 0; k < 3; ++k) {
    re[k] = eigs[k].real();
    im[k] = eigs[k].imag();
  }
  return a;
}

// A Record of engine/records.h: element `index` of a struct array whose fields it sets.
class StructRecord {
 public:
  StructRecord(mxArray* a, std::size_t index) : a_(a), index_(index) {}
  void logical(const char* name, bool v) { set(name, newLogical(v)); }
  void number(const char* name, double v) { set(name, newScalar(v)); }
  void count(const char* name, double v) { set(name, newScalar(v)); }
  void text(const char* name, const char* v) { set(name, newText(v)); }
  void column(const char* name, const double* v, std::size_t n) { set(name, newColumn(v, n)); }
  void row(const char* name, const std::vector<double>& v) {
    mxArray* a = newMatrix(1, v.size());
    std::copy(v.begin(), v.end(), mxGetPr(a));
    set(name, a);
  }
  // a cell of n rows, a column per point
  void labelSeries(const char* name, const std::vector<std::vector<const char*>>& v) {
    const std::size_t n = v.empty() ? 0 : v[0].size();
    mxArray* a = created(mxCreateCellMatrix(static_cast<mwSize>(n), static_cast<mwSize>(v.size())));
    for (std::size_t k = 0; k < v.size(); ++k)
      for (std::size_t i = 0; i < n; ++i) mxSetCell(a, n * k + i, newText(v[k][i]));
    set(name, a);
  }
  void labels(const char* name, const std::vector<const char*>& v) {
    mxArray* a = created(mxCreateCellMatrix(static_cast<mwSize>(v.size()), 1));
    for (std::size_t k = 0; k < v.size(); ++k) mxSetCell(a, k, newText(v[k]));
    set(name, a);
  }
  void matrix(const char* name, const double* rows, std::size_t m, std::size_t n) {
    mxArray* a = newMatrix(m, n);
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < n; ++j) mxGetPr(a)[j * m + i] = rows[i * n + j];
    set(name, a);
  }
  void complexColumn(const char* name, const std::complex<double>* v, std::size_t n) {
    mxArray* a = created(mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxCOMPLEX));
    for (std::size_t k = 0; k < n; ++k) {
      mxGetPr(a)[k] = v[k].real();
      mxGetPi(a)[k] = v[k].imag();
    }
    set(name, a);
  }
  // one set of n per column
  void complexSeries(const char* name, const std::vector<const std::complex<double>*>& x,
                     std::size_t n) {
    mxArray* a = created(
        mxCreateDoubleMatrix(static_cast<mwSize>(n), static_cast<mwSize>(x.size()), mxCOMPLEX));
    for (std::size_t k = 0; k < x.size(); ++k)
      for (std::size_t i = 0; i < n; ++i) {
        mxGetPr(a)[n * k + i] = x[k][i].real();
        mxGetPi(a)[n * k + i] = x[k][i].imag();
      }
    set(name, a);
  }
  // a 1-by-1 struct
  template <class Write, class Result>
  void record(const char* name, const Write& write, const Result& r);
  // a 1-by-n struct array
  template <class Write, class Result>
  void records(const char* name, const Write& write, const std::vector<const Result*>& list);
  void texts(const char* name, const std::vector<const char*>& v) {
    mxArray* a = created(mxCreateCellMatrix(1, static_cast<mwSize>(v.size())));
    for (std::size_t k = 0; k < v.size(); ++k) mxSetCell(a, k, newText(v[k]));
    set(name, a);
  }
  void flags(const char* name, const std::vector<bool>& v) {
    mxArray* a = created(mxCreateLogicalMatrix(1, static_cast<mwSize>(v.size())));
    for (std::size_t k = 0; k < v.size(); ++k) mxGetLogicals(a)[k] = v[k];
    set(name, a);
  }
  // one state per column, n rows
  void series(const char* name, const std::vector<const double*>& x, std::size_t n) {
    mxArray* a = newMatrix(n, x.size());
    for (std::size_t k = 0; k < x.size(); ++k) std::copy(x[k], x[k] + n, mxGetPr(a) + n * k);
    set(name, a);
  }
  // one state per column
  void states(const char* name, const std::vector<engine::Reduced>& x) {
    mxArray* a = newMatrix(3, x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
      std::copy(x[k].begin(), x[k].end(), mxGetPr(a) + 3 * k);
    set(name, a);
  }
  void matrix3(const char* name, const engine::Matrix3& m) { set(name, newMatrix3(m)); }
  // side by side: J(:, 3*i-2:3*i) is the i-th
  void matrices(const char* name, const std::vector<engine::Matrix3>& list) {
    mxArray* a = newMatrix(3, 3 * list.size());
    for (std::size_t k = 0; k < list.size(); ++k)
      for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t col = 0; col < 3; ++col)
          mxGetPr(a)[(3 * k + col) * 3 + row] = list[k][row][col];
    set(name, a);
  }
  void eigenvalues(const char* name, const std::array<std::complex<double>, 3>& e) {
    set(name, newEigenvalues(e));
  }
  void stats(const char* name, const engine::SolverStats& s) { set(name, newStats(s)); }

 private:
  void set(const char* name, mxArray* value) { mxSetField(a_, index_, name, value); }
  mxArray* a_;
  std::size_t index_;
};

// A 1-by-n struct array of results, each written by `write` (a function of engine/records.h).
template <class Result, class Write>
mxArray* newRecords(const Write& write, const std::vector<const Result*>& results) {
  const engine::records::FieldNames fields(write, Result{});
  mxArray* a = created(mxCreateStructMatrix(1, static_cast<mwSize>(results.size()),
                                            static_cast<int>(fields.names().size()),
                                            const_cast<const char**>(fields.names().data())));
  for (std::size_t k = 0; k < results.size(); ++k) {
    StructRecord record(a, k);
    write(*results[k], record);
  }
  return a;
}

template <class Write, class Result>
void StructRecord::record(const char* name, const Write& write, const Result& r) {
  set(name, newRecords(write, std::vector<const Result*>{&r}));
}

template <class Write, class Result>
void StructRecord::records(const char* name, const Write& write,
                           const std::vector<const Result*>& list) {
  set(name, newRecords(write, list));
}

inline mxArray* newStats(const engine::SolverStats& stats) {
  const auto write = [](const engine::SolverStats& s, auto& r) { engine::records::stats(s, r); };
  return newRecords(write, std::vector<const engine::SolverStats*>{&stats});
}

// The reason a step, a walk or a walk of a batch ended, in the walking library's words.
inline const char* reasonOf(engine::Status status) { return engine::records::reasonOf(status); }

// --- progress -----------------------------------------------------------------------------------

// Progress lines of a long run, whole lines on the calling thread, about every ProgressInterval
// seconds (none for a run that ends before the first), with the time left estimated from the rate
// so far, and one final line (the batch and the gateway may both report the end). Every call also
// asks the host whether the user interrupted the run; if so, it records that and stops the run.
class ProgressLines {
 public:
  ProgressLines(const char* what, const char* unit, const Options& options, bool& interrupted)
      : what_(what),
        unit_(unit),
        enabled_(options.progress),
        interval_(options.settings.ProgressInterval),
        interrupted_(interrupted) {}
  // A run of several phases starts the clock of the next one when the one before it ends.
  void restart() {
    start_ = last_ = std::chrono::steady_clock::now();
    ended_ = false;
  }

  bool operator()(std::size_t done, std::size_t total) {
    if (host::interruptPending()) {
      interrupted_ = true;
      return false;
    }
    if (!enabled_) return true;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (done >= total) {
      if (printed_ && !ended_) print(done, total, seconds);
      ended_ = true;
      return true;
    }
    if (std::chrono::duration<double>(now - last_).count() < interval_) return true;
    last_ = now;
    printed_ = true;
    print(done, total, seconds);
    return true;
  }

 private:
  void print(std::size_t done, std::size_t total, double seconds) const {
    mexPrintf("tavik_walk %s\n", engine::progressLine(what_, done, total, unit_, seconds).c_str());
  }

  const char* what_;
  const char* unit_;
  bool enabled_;
  double interval_;
  bool& interrupted_;
  bool printed_ = false;
  bool ended_ = false;  // the final line is printed (or, with none before it, passed over)
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
};

}  // namespace gateway
