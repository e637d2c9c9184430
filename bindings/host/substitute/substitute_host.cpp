// SPDX-License-Identifier: BSD-3-Clause
// The substitute host: arrays, global workspace, error and print services, and the call harness.
#include "substitute_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using substitute::ClassId;

// An array as the substitute host stores it. Element storage is a heap block of exactly the
// bytes the array holds (for a sparse array: its non-zero values only), so a sanitizer catches
// any read past it.
struct mxArray_tag {
  ClassId cls = ClassId::Double;
  std::size_t rows = 0;
  std::size_t cols = 0;
  bool complex = false;
  bool sparse = false;
  std::size_t stored = 0;  // elements held in `real` (and `imag`)
  void* real = nullptr;
  void* imag = nullptr;
  // cells: one array (or null) per element; structs: per element, one per field, element-major
  std::vector<std::string> fields;
  std::vector<mxArray*> children;
};

namespace {

// The error report ends a call by unwinding to the harness, as Octave does.
struct HostError {
  std::string message;
};

// The host's interrupt ends a call by unwinding too, with no message.
struct HostInterrupt {};

std::size_t elementSize(ClassId cls) {
  switch (cls) {
    case ClassId::Double:
      return sizeof(double);
    case ClassId::Single:
      return sizeof(float);
    case ClassId::Int8:
    case ClassId::UInt8:
    case ClassId::Logical:
      return 1;
    case ClassId::Int32:
      return sizeof(std::int32_t);
    case ClassId::UInt16:
    case ClassId::Char:
      return sizeof(char16_t);
    case ClassId::Cell:
    case ClassId::Struct:
      return 0;
  }
  return 0;
}

mxArray* newArray(ClassId cls, std::size_t rows, std::size_t cols, std::size_t stored,
                  bool complex) {
  auto* a = new mxArray;
  a->cls = cls;
  a->rows = rows;
  a->cols = cols;
  a->complex = complex;
  a->stored = stored;
  const std::size_t bytes = stored * elementSize(cls);
  if (elementSize(cls) > 0) {
    a->real = std::calloc(bytes > 0 ? bytes : 1, 1);
    if (complex) a->imag = std::calloc(bytes > 0 ? bytes : 1, 1);
  }
  if (cls == ClassId::Cell) a->children.assign(rows * cols, nullptr);
  return a;
}

void destroy(mxArray* a) {
  if (a == nullptr) return;
  for (mxArray* child : a->children) destroy(child);
  std::free(a->real);
  std::free(a->imag);
  delete a;
}

double readElement(const mxArray* a, const void* block, std::size_t k) {
  switch (a->cls) {
    case ClassId::Double:
      return static_cast<const double*>(block)[k];
    case ClassId::Single:
      return static_cast<const float*>(block)[k];
    case ClassId::Int8:
      return static_cast<const std::int8_t*>(block)[k];
    case ClassId::UInt8:
    case ClassId::Logical:
      return static_cast<const std::uint8_t*>(block)[k];
    case ClassId::Int32:
      return static_cast<const std::int32_t*>(block)[k];
    case ClassId::UInt16:
    case ClassId::Char:
      return static_cast<const char16_t*>(block)[k];
    case ClassId::Cell:
    case ClassId::Struct:
      return 0.0;
  }
  return 0.0;
}

void writeElement(mxArray* a, void* block, std::size_t k, double v) {
  switch (a->cls) {
    case ClassId::Double:
      static_cast<double*>(block)[k] = v;
      break;
    case ClassId::Single:
      static_cast<float*>(block)[k] = static_cast<float>(v);
      break;
    case ClassId::Int8:
      static_cast<std::int8_t*>(block)[k] = static_cast<std::int8_t>(v);
      break;
    case ClassId::UInt8:
      static_cast<std::uint8_t*>(block)[k] = static_cast<std::uint8_t>(v);
      break;
    case ClassId::Logical:
      static_cast<std::uint8_t*>(block)[k] = v != 0.0;
      break;
    case ClassId::Int32:
      static_cast<std::int32_t*>(block)[k] = static_cast<std::int32_t>(v);
      break;
    case ClassId::UInt16:
    case ClassId::Char:
      static_cast<char16_t*>(block)[k] = static_cast<char16_t>(v);
      break;
    case ClassId::Cell:
    case ClassId::Struct:
      break;
  }
}

// Everything the host keeps: the global workspace, the records of the current call, faults.
struct Host {
  std::map<std::string, mxArray*> globals;
  std::vector<mxArray*> callArrays;  // created during the call; reclaimed when it ends
  std::map<void*, std::size_t> scratch;
  substitute::CallRecord* record = nullptr;
  int scratchFaultAt = 0;
  int arrayFaultAt = 0;
  bool putFails = false;
  bool callFails = false;
  int interruptAt = 0;  // poll at which the injected interrupt becomes pending; 0: none
  std::function<bool(const substitute::CallRecord&)> interruptDue;  // or once this holds
  bool interruptTaken = false;
  int scratchCount = 0;
  int arrayCount = 0;
};

Host& host() {
  static Host h;
  return h;
}

// A new array created by the plug-in during a call, or null when the injected fault says so.
mxArray* createForCall(ClassId cls, std::size_t rows, std::size_t cols, bool complex) {
  Host& h = host();
  ++h.arrayCount;
  if (h.record != nullptr) ++h.record->arraysCreated;
  if (h.arrayFaultAt > 0 && h.arrayCount == h.arrayFaultAt) return nullptr;
  mxArray* a = newArray(cls, rows, cols, rows * cols, complex);
  h.callArrays.push_back(a);
  return a;
}

// An array placed into a struct or cell belongs to it: the call no longer reclaims it on its own.
void adopt(mxArray*& slot, mxArray* value) {
  Host& h = host();
  auto it = std::find(h.callArrays.begin(), h.callArrays.end(), value);
  if (it != h.callArrays.end()) h.callArrays.erase(it);
  if (slot != value) destroy(slot);
  slot = value;
}

int fieldIndex(const mxArray* a, const char* name) {
  for (std::size_t k = 0; k < a->fields.size(); ++k)
    if (a->fields[k] == name) return static_cast<int>(k);
  return -1;
}

void logWorkspace(const char* verb, const char* name) {
  Host& h = host();
  if (h.record == nullptr) return;
  h.record->workspaceLog.push_back(std::string(verb) + " " + name);
}

}  // namespace

extern "C" {

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity) {
  return createForCall(ClassId::Double, rows, cols, complexity == mxCOMPLEX);
}

mxArray* mxCreateDoubleScalar(double value) {
  mxArray* a = createForCall(ClassId::Double, 1, 1, false);
  if (a != nullptr) static_cast<double*>(a->real)[0] = value;
  return a;
}

std::size_t mxGetM(const mxArray* a) { return a->rows; }
std::size_t mxGetN(const mxArray* a) { return a->cols; }
std::size_t mxGetNumberOfElements(const mxArray* a) { return a->rows * a->cols; }

// Like the host's classic interface, the data pointer of any numeric or char array: reading it
// as doubles is only right for a double array.
double* mxGetPr(const mxArray* a) { return static_cast<double*>(a->real); }

double* mxGetPi(const mxArray* a) { return static_cast<double*>(a->imag); }

double mxGetScalar(const mxArray* a) {
  if (a->real == nullptr || a->stored == 0) return 0.0;
  return readElement(a, a->real, 0);
}

mxChar* mxGetChars(const mxArray* a) {
  return a->cls == ClassId::Char ? static_cast<mxChar*>(a->real) : nullptr;
}

bool mxIsChar(const mxArray* a) { return a->cls == ClassId::Char; }
bool mxIsDouble(const mxArray* a) { return a->cls == ClassId::Double; }
bool mxIsNumeric(const mxArray* a) {
  switch (a->cls) {
    case ClassId::Double:
    case ClassId::Single:
    case ClassId::Int8:
    case ClassId::Int32:
    case ClassId::UInt8:
    case ClassId::UInt16:
      return true;
    default:
      return false;
  }
}
bool mxIsComplex(const mxArray* a) { return a->complex; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsNaN(double x) { return std::isnan(x); }
bool mxIsInf(double x) { return std::isinf(x); }

mxArray* mxCreateLogicalMatrix(mwSize rows, mwSize cols) {
  return createForCall(ClassId::Logical, rows, cols, false);
}

mxArray* mxCreateLogicalScalar(mxLogical value) {
  mxArray* a = createForCall(ClassId::Logical, 1, 1, false);
  if (a != nullptr) static_cast<mxLogical*>(a->real)[0] = value != 0;
  return a;
}

mxLogical* mxGetLogicals(const mxArray* a) {
  return a->cls == ClassId::Logical ? static_cast<mxLogical*>(a->real) : nullptr;
}

bool mxIsLogical(const mxArray* a) { return a->cls == ClassId::Logical; }

mxArray* mxCreateString(const char* text) {
  const std::size_t n = std::strlen(text);
  mxArray* a = createForCall(ClassId::Char, n == 0 ? 0 : 1, n, false);
  if (a != nullptr)
    for (std::size_t k = 0; k < n; ++k)
      static_cast<char16_t*>(a->real)[k] = static_cast<unsigned char>(text[k]);
  return a;
}

int mxGetString(const mxArray* a, char* buf, mwSize buflen) {
  if (buflen == 0) return 1;
  buf[0] = '\0';
  if (a->cls != ClassId::Char) return 1;
  const std::size_t n = a->rows * a->cols;
  const auto* units = static_cast<const char16_t*>(a->real);
  std::size_t k = 0;
  for (; k < n && k + 1 < buflen; ++k) {
    if (units[k] > 0xFF) {
      buf[k] = '\0';
      return 1;
    }
    buf[k] = static_cast<char>(units[k]);
  }
  buf[k] = '\0';
  return k < n ? 1 : 0;
}

bool mxIsStruct(const mxArray* a) { return a->cls == ClassId::Struct; }

mxArray* mxCreateStructMatrix(mwSize rows, mwSize cols, int nfields, const char** names) {
  mxArray* a = createForCall(ClassId::Struct, rows, cols, false);
  if (a == nullptr) return nullptr;
  for (int k = 0; k < nfields; ++k) a->fields.emplace_back(names[k]);
  a->children.assign(rows * cols * a->fields.size(), nullptr);
  return a;
}

int mxGetNumberOfFields(const mxArray* a) {
  return a->cls == ClassId::Struct ? static_cast<int>(a->fields.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* a, int n) {
  if (a->cls != ClassId::Struct || n < 0 || n >= static_cast<int>(a->fields.size())) return nullptr;
  return a->fields[static_cast<std::size_t>(n)].c_str();
}

mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name) {
  if (a->cls != ClassId::Struct || index >= a->rows * a->cols) return nullptr;
  const int f = fieldIndex(a, name);
  if (f < 0) return nullptr;
  return a->children[index * a->fields.size() + static_cast<std::size_t>(f)];
}

void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value) {
  if (a->cls != ClassId::Struct || index >= a->rows * a->cols) return;
  const int f = fieldIndex(a, name);
  if (f < 0) return;
  adopt(a->children[index * a->fields.size() + static_cast<std::size_t>(f)], value);
}

bool mxIsCell(const mxArray* a) { return a->cls == ClassId::Cell; }

mxArray* mxCreateCellMatrix(mwSize rows, mwSize cols) {
  return createForCall(ClassId::Cell, rows, cols, false);
}

mxArray* mxGetCell(const mxArray* a, mwIndex index) {
  if (a->cls != ClassId::Cell || index >= a->children.size()) return nullptr;
  return a->children[index];
}

void mxSetCell(mxArray* a, mwIndex index, mxArray* value) {
  if (a->cls != ClassId::Cell || index >= a->children.size()) return;
  adopt(a->children[index], value);
}

// Only arrays the call created itself may be destroyed by it.
void mxDestroyArray(mxArray* a) {
  if (a == nullptr) return;
  Host& h = host();
  auto it = std::find(h.callArrays.begin(), h.callArrays.end(), a);
  if (it == h.callArrays.end()) throw std::logic_error("mxDestroyArray: not the call's own array");
  h.callArrays.erase(it);
  destroy(a);
}

// A copy of the named global, owned by the host and reclaimed when the call ends.
mxArray* mexGetVariable(const char* workspace, const char* name) {
  Host& h = host();
  logWorkspace("get", name);
  if (h.record != nullptr) h.record->variablesRead.emplace_back(name);
  if (std::strcmp(workspace, "global") != 0) return nullptr;
  auto it = h.globals.find(name);
  if (it == h.globals.end()) return nullptr;
  mxArray* copy = substitute::copyArray(it->second).release();
  h.callArrays.push_back(copy);
  return copy;
}

int mexPutVariable(const char* workspace, const char* name, const mxArray* a) {
  Host& h = host();
  logWorkspace("put", name);
  if (h.record != nullptr) {
    h.record->variablesWritten.emplace_back(name);
    h.record->valuesWritten.push_back(a != nullptr ? mxGetScalar(a) : std::nan(""));
  }
  if (h.putFails || a == nullptr || std::strcmp(workspace, "global") != 0) return 1;
  auto it = h.globals.find(name);
  if (it != h.globals.end()) destroy(it->second);
  h.globals[name] = substitute::copyArray(a).release();
  return 0;
}

void mexErrMsgTxt(const char* message) { throw HostError{message}; }

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  Host& h = host();
  for (int k = 0; k < nlhs; ++k) plhs[k] = nullptr;
  if (h.record != nullptr) {
    h.record->functionsCalled.emplace_back(name);
    std::vector<substitute::ArrayPtr> copies;
    for (int k = 0; k < nrhs; ++k) copies.push_back(substitute::copyArray(prhs[k]));
    h.record->functionArguments.push_back(std::move(copies));
  }
  return h.callFails ? 1 : 0;
}

bool substituteInterruptPending(void) {
  Host& h = host();
  if (h.record == nullptr) return false;
  const int polls = ++h.record->interruptPolls;
  if (h.interruptTaken) return false;
  if (h.interruptDue && h.interruptDue(*h.record)) return true;
  return h.interruptAt > 0 && polls >= h.interruptAt;
}

void substituteAcknowledgeInterrupt(void) {
  Host& h = host();
  h.interruptTaken = true;
  if (h.record != nullptr) h.record->interruptAcknowledged = true;
}

void substituteRaiseInterrupt(void) { throw HostInterrupt{}; }

int mexPrintf(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Host& h = host();
  if (h.record != nullptr) h.record->printed += buffer;
  return n;
}

void* substituteCalloc(std::size_t count, std::size_t size) {
  Host& h = host();
  ++h.scratchCount;
  if (h.scratchFaultAt > 0 && h.scratchCount == h.scratchFaultAt) return nullptr;
  void* block = std::calloc(count, size);
  if (block != nullptr) h.scratch[block] = count * size;
  return block;
}

void substituteFree(void* block) {
  if (block == nullptr) return;
  Host& h = host();
  h.scratch.erase(block);
  std::free(block);
}

}  // extern "C"

namespace substitute {

void ArrayDeleter::operator()(mxArray* a) const { destroy(a); }

ArrayPtr makeNumeric(ClassId cls, std::size_t rows, std::size_t cols,
                     const std::vector<double>& values) {
  ArrayPtr a(newArray(cls, rows, cols, rows * cols, false));
  for (std::size_t k = 0; k < values.size() && k < a->stored; ++k)
    writeElement(a.get(), a->real, k, values[k]);
  return a;
}

ArrayPtr makeDouble(std::size_t rows, std::size_t cols, const std::vector<double>& values) {
  return makeNumeric(ClassId::Double, rows, cols, values);
}
ArrayPtr makeColumn(const std::vector<double>& values) {
  return makeDouble(values.size(), 1, values);
}
ArrayPtr makeRow(const std::vector<double>& values) { return makeDouble(1, values.size(), values); }
ArrayPtr makeScalar(double value) { return makeDouble(1, 1, {value}); }

ArrayPtr makeComplex(std::size_t rows, std::size_t cols, const std::vector<double>& real,
                     const std::vector<double>& imag) {
  ArrayPtr a(newArray(ClassId::Double, rows, cols, rows * cols, true));
  for (std::size_t k = 0; k < a->stored; ++k) {
    if (k < real.size()) writeElement(a.get(), a->real, k, real[k]);
    if (k < imag.size()) writeElement(a.get(), a->imag, k, imag[k]);
  }
  return a;
}

ArrayPtr makeSparse(std::size_t rows, std::size_t cols, const std::vector<double>& values) {
  std::vector<double> nonzeros;
  for (std::size_t k = 0; k < values.size() && k < rows * cols; ++k)
    if (values[k] != 0.0) nonzeros.push_back(values[k]);
  ArrayPtr a(newArray(ClassId::Double, rows, cols, nonzeros.size(), false));
  a->sparse = true;
  for (std::size_t k = 0; k < nonzeros.size(); ++k) writeElement(a.get(), a->real, k, nonzeros[k]);
  return a;
}

ArrayPtr makeChar(const std::u16string& text) {
  ArrayPtr a(newArray(ClassId::Char, text.empty() ? 0 : 1, text.size(), text.size(), false));
  for (std::size_t k = 0; k < text.size(); ++k) static_cast<char16_t*>(a->real)[k] = text[k];
  return a;
}

ArrayPtr makeEmptyChar() { return makeChar(u""); }

ArrayPtr makeCell(std::size_t rows, std::size_t cols) {
  return ArrayPtr(newArray(ClassId::Cell, rows, cols, 0, false));
}
ArrayPtr makeStruct(std::size_t rows, std::size_t cols) {
  return ArrayPtr(newArray(ClassId::Struct, rows, cols, 0, false));
}

ArrayPtr makeStruct(std::vector<std::pair<std::string, ArrayPtr>> fields) {
  ArrayPtr a = makeStruct(1, 1);
  for (auto& field : fields) setField(a.get(), field.first, std::move(field.second));
  return a;
}

void setField(mxArray* s, const std::string& name, ArrayPtr value, std::size_t index) {
  if (s->cls != ClassId::Struct || index >= s->rows * s->cols)
    throw std::invalid_argument("setField: not a struct holding that element");
  int f = fieldIndex(s, name.c_str());
  if (f < 0) {
    // a new field: every element gets an empty slot for it
    const std::size_t n = s->fields.size(), count = s->rows * s->cols;
    std::vector<mxArray*> grown;
    for (std::size_t e = 0; e < count; ++e) {
      for (std::size_t k = 0; k < n; ++k) grown.push_back(s->children[e * n + k]);
      grown.push_back(nullptr);
    }
    s->children = std::move(grown);
    s->fields.push_back(name);
    f = static_cast<int>(n);
  }
  mxArray*& slot = s->children[index * s->fields.size() + static_cast<std::size_t>(f)];
  destroy(slot);
  slot = value.release();
}

void removeField(mxArray* s, const std::string& name) {
  const int f = fieldIndex(s, name.c_str());
  if (f < 0) return;
  const std::size_t n = s->fields.size(), count = s->rows * s->cols;
  std::vector<mxArray*> kept;
  for (std::size_t e = 0; e < count; ++e)
    for (std::size_t k = 0; k < n; ++k) {
      mxArray* child = s->children[e * n + k];
      if (static_cast<int>(k) == f)
        destroy(child);
      else
        kept.push_back(child);
    }
  s->children = std::move(kept);
  s->fields.erase(s->fields.begin() + f);
}

ArrayPtr copyArray(const mxArray* a) {
  ArrayPtr c(newArray(a->cls, a->rows, a->cols, a->stored, a->complex));
  c->sparse = a->sparse;
  c->fields = a->fields;
  c->children.clear();
  for (const mxArray* child : a->children)
    c->children.push_back(child != nullptr ? copyArray(child).release() : nullptr);
  const std::size_t bytes = a->stored * elementSize(a->cls);
  if (bytes > 0) {
    std::memcpy(c->real, a->real, bytes);
    if (a->complex) std::memcpy(c->imag, a->imag, bytes);
  }
  return c;
}

double elementOf(const mxArray* a, std::size_t k) {
  if (a->cls != ClassId::Double || a->sparse || k >= a->stored)
    throw std::out_of_range("elementOf: not a full double array holding that element");
  return static_cast<const double*>(a->real)[k];
}

void setGlobal(const std::string& name, ArrayPtr value) {
  Host& h = host();
  clearGlobal(name);
  h.globals[name] = value.release();
}
void setGlobal(const std::string& name, double value) { setGlobal(name, makeScalar(value)); }

void clearGlobal(const std::string& name) {
  Host& h = host();
  auto it = h.globals.find(name);
  if (it == h.globals.end()) return;
  destroy(it->second);
  h.globals.erase(it);
}

void clearGlobals() {
  Host& h = host();
  for (auto& entry : h.globals) destroy(entry.second);
  h.globals.clear();
}

const mxArray* global(const std::string& name) {
  Host& h = host();
  auto it = h.globals.find(name);
  return it == h.globals.end() ? nullptr : it->second;
}

void failScratchAllocation(int nth) { host().scratchFaultAt = nth; }
void failArrayCreation(int nth) { host().arrayFaultAt = nth; }
void failPutVariable(bool fail) { host().putFails = fail; }
void failCallMATLAB(bool fail) { host().callFails = fail; }
void injectInterrupt(int nthPoll) { host().interruptAt = nthPoll; }
void injectInterruptWhen(std::function<bool(const CallRecord&)> due) {
  host().interruptDue = std::move(due);
}

void reset() {
  clearGlobals();
  Host& h = host();
  h.scratchFaultAt = 0;
  h.arrayFaultAt = 0;
  h.putFails = false;
  h.callFails = false;
  h.interruptAt = 0;
  h.interruptDue = nullptr;
}

Plugin::Plugin(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr)
    throw std::runtime_error("cannot load plug-in: " + std::string(dlerror()));
  entry_ = reinterpret_cast<MexFunction>(dlsym(handle_, "mexFunction"));
  if (entry_ == nullptr) {
    dlclose(handle_);
    throw std::runtime_error("plug-in exports no mexFunction: " + path);
  }
}

Plugin::~Plugin() { dlclose(handle_); }

CallRecord call(const Plugin& plugin, const std::vector<const mxArray*>& inputs, int nlhs) {
  Host& h = host();
  CallRecord record;
  h.record = &record;
  h.scratchCount = 0;
  h.interruptTaken = false;
  h.arrayCount = 0;
  std::vector<mxArray*> outputs(nlhs > 0 ? nlhs : 1, nullptr);
  try {
    plugin.entry()(nlhs, outputs.data(), static_cast<int>(inputs.size()),
                   const_cast<const mxArray**>(inputs.data()));
  } catch (const HostError& e) {
    record.failed = true;
    record.error = e.message;
  } catch (const HostInterrupt&) {
    record.failed = true;
    record.interrupted = true;
  }
  // The host takes over output slot 1 of a call that ended normally; every other array the call
  // created or fetched is reclaimed now.
  mxArray* handedOver = record.failed ? nullptr : outputs[0];
  for (mxArray* a : h.callArrays) {
    if (a == handedOver)
      record.result.reset(a);
    else
      destroy(a);
  }
  h.callArrays.clear();
  record.scratchLeaked = h.scratch.size();
  for (auto& block : h.scratch) std::free(block.first);
  h.scratch.clear();
  h.record = nullptr;
  h.scratchFaultAt = 0;
  h.arrayFaultAt = 0;
  h.interruptAt = 0;
  h.interruptDue = nullptr;
  h.interruptTaken = false;
  return record;
}

}  // namespace substitute
