// SPDX-License-Identifier: BSD-3-Clause
// Turns a fuzzer's bytes into one hostile call of a walker plug-in on the substitute host: the
// inputs a script passes, the globals it has defined (or declared without a value, or filled with
// something else), and the host faults of that call. Shared by both fuzz targets.
//
// Layout, read front to back (bytes past the end read as zero, so every input decodes):
//   nlhs byte, input-count byte (count % 6), fault byte,
//   one array for each parameter global and for invalidResults (kind byte 0: not defined),
//   then the inputs, one array each.
// An array is a class byte, a shape byte (with one or two size bytes for the open shapes) and
// its elements: a value byte each (two bytes per character unit; a complex element has a real
// and an imaginary value).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "substitute_host.h"

namespace fuzz {

using substitute::ArrayPtr;
using substitute::ClassId;

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  unsigned pick(unsigned n) { return byte() % n; }
  double rawDouble() {
    std::uint8_t bytes[8];
    for (std::uint8_t& b : bytes) b = byte();
    double x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The values a script is most likely to trip a plug-in with; the rest of the byte range gives
// small steps around zero, and 255 is followed by any bit pattern at all.
inline double decodeValue(ByteReader& in) {
  static const double kPool[] = {0.0,
                                 -0.0,
                                 1.0,
                                 -1.0,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::max(),
                                 -std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::min(),
                                 1e154,
                                 -1e154,
                                 1e-300,
                                 5.0,
                                 10.0,
                                 9.81,
                                 0.05,
                                 0.1,
                                 0.2,
                                 -0.3,
                                 -1.1,
                                 0.4,
                                 0.25,
                                 3.141592653589793,
                                 -3.141592653589793,
                                 1e6,
                                 -1e6,
                                 2147483648.0,
                                 -2147483649.0,
                                 65536.0,
                                 256.0};
  constexpr unsigned kPoolSize = sizeof kPool / sizeof kPool[0];
  const std::uint8_t v = in.byte();
  if (v < kPoolSize) return kPool[v];
  if (v == 255) return in.rawDouble();
  return (static_cast<int>(v) - 143) / 16.0;
}

// What a host would store in an element of an integer or logical class for the value x:
// rounded, saturated, NaN as zero.
inline double storableAs(ClassId cls, double x) {
  double lo = 0, hi = 0;
  switch (cls) {
    case ClassId::Int8:
      lo = -128, hi = 127;
      break;
    case ClassId::Int32:
      lo = -2147483648.0, hi = 2147483647.0;
      break;
    case ClassId::UInt8:
      lo = 0, hi = 255;
      break;
    case ClassId::UInt16:
      lo = 0, hi = 65535;
      break;
    case ClassId::Logical:
      return x != 0.0 && !std::isnan(x) ? 1.0 : 0.0;
    default:
      return x;
  }
  if (std::isnan(x)) return 0.0;
  x = std::round(x);
  return x < lo ? lo : x > hi ? hi : x;
}

// One decoded array, and what was put into it.
struct Array {
  ArrayPtr array;
  ClassId cls = ClassId::Double;
  bool complex = false;
  bool sparse = false;
  std::size_t rows = 0, cols = 0;
  std::vector<double> values;  // in column order, as stored (converted for the class)
  std::u16string chars;        // character units of a char array

  std::size_t elements() const { return rows * cols; }
  bool realFullDouble() const { return cls == ClassId::Double && !complex && !sparse; }
  // Of a numeric class (double, single, integer): not logical, char, cell or struct.
  bool numeric() const {
    return cls != ClassId::Logical && cls != ClassId::Char && cls != ClassId::Cell &&
           cls != ClassId::Struct;
  }
};

constexpr std::size_t kMaxSide = 8;

inline Array decodeArray(ByteReader& in) {
  Array a;
  const unsigned kind = in.pick(12);
  // 0-9 are the classes in order; 10 and 11 are complex and sparse doubles
  a.cls = kind < 10 ? static_cast<ClassId>(kind) : ClassId::Double;
  a.complex = kind == 10;
  a.sparse = kind == 11;

  // shapes a state search meets: the state's own, its transposes, empties, 6xK and Kx6
  struct Shape {
    std::size_t rows, cols;
  };
  static const Shape kShapes[] = {{1, 1}, {5, 1}, {1, 5}, {6, 1}, {1, 6}, {0, 0},
                                  {6, 0}, {0, 6}, {5, 0}, {0, 5}, {5, 5}, {2, 3}};
  const unsigned shape = in.pick(16);
  if (shape < 12) {
    a.rows = kShapes[shape].rows;
    a.cols = kShapes[shape].cols;
  } else if (shape == 12) {
    a.rows = 6, a.cols = in.pick(kMaxSide + 1);
  } else if (shape == 13) {
    a.rows = in.pick(kMaxSide + 1), a.cols = 6;
  } else {
    a.rows = in.pick(kMaxSide + 1), a.cols = in.pick(kMaxSide + 1);
  }

  switch (a.cls) {
    case ClassId::Char: {
      // a character array is a row of 16-bit units, or empty
      const std::size_t n = a.rows * a.cols == 0 ? 0 : a.cols;
      for (std::size_t k = 0; k < n; ++k) {
        const unsigned lo = in.byte(), hi = in.byte();
        a.chars.push_back(static_cast<char16_t>(hi << 8 | lo));
      }
      a.rows = n == 0 ? 0 : 1;
      a.cols = n;
      a.array = substitute::makeChar(a.chars);
      break;
    }
    case ClassId::Cell:
      a.array = substitute::makeCell(a.rows, a.cols);
      break;
    case ClassId::Struct:
      a.array = substitute::makeStruct(a.rows, a.cols);
      break;
    default: {
      std::vector<double> imag;
      for (std::size_t k = 0; k < a.elements(); ++k) {
        a.values.push_back(storableAs(a.cls, decodeValue(in)));
        if (a.complex) imag.push_back(decodeValue(in));
      }
      if (a.complex)
        a.array = substitute::makeComplex(a.rows, a.cols, a.values, imag);
      else if (a.sparse)
        a.array = substitute::makeSparse(a.rows, a.cols, a.values);
      else
        a.array = substitute::makeNumeric(a.cls, a.rows, a.cols, a.values);
    }
  }
  return a;
}

// Host faults for one call.
struct Faults {
  int scratchAt = 0;  // the n-th scratch allocation fails (0: none)
  int arrayAt = 0;    // the n-th array creation fails (0: none)
  bool putFails = false;
  bool any() const { return scratchAt != 0 || arrayAt != 0 || putFails; }
};

inline Faults decodeFaults(ByteReader& in) {
  const std::uint8_t b = in.byte();
  Faults f;
  f.scratchAt = b & 0x3;
  f.arrayAt = (b >> 2) & 0x7;
  f.putFails = (b & 0x20) != 0;
  return f;
}

// A whole call: globals defined in the substitute host's workspace, the inputs kept alive here.
struct Call {
  int nlhs = 1;
  Faults faults;
  std::vector<std::string> names;  // the globals the plug-in reads, and invalidResults
  std::vector<bool> defined;       // per name
  std::vector<Array> globals;      // per name; meaningful where defined
  std::vector<Array> inputs;
  std::vector<const mxArray*> handles;

  const Array* global(const std::string& name) const {
    for (std::size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) return defined[k] ? &globals[k] : nullptr;
    return nullptr;
  }
};

inline Call decodeCall(ByteReader& in, const std::vector<std::string>& globalNames) {
  Call c;
  c.nlhs = static_cast<int>(in.pick(3));
  const unsigned count = in.pick(6);
  c.faults = decodeFaults(in);
  c.names = globalNames;
  c.names.push_back("invalidResults");
  for (const std::string& name : c.names) {
    const bool defined = in.byte() != 0;
    c.defined.push_back(defined);
    c.globals.push_back(defined ? decodeArray(in) : Array{});
    if (defined) substitute::setGlobal(name, substitute::copyArray(c.globals.back().array.get()));
  }
  for (unsigned k = 0; k < count; ++k) {
    c.inputs.push_back(decodeArray(in));
    c.handles.push_back(c.inputs.back().array.get());
  }
  return c;
}

inline void armFaults(const Faults& f) {
  substitute::failScratchAllocation(f.scratchAt);
  substitute::failArrayCreation(f.arrayAt);
  substitute::failPutVariable(f.putFails);
}

// Results compare bit for bit, except that any NaN equals any NaN.
inline bool sameValue(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One line per call on stderr, to see what a corpus file stands for (TAVIK_FUZZ_TRACE set).
inline void trace(const Call& c, const substitute::CallRecord& r) {
  std::fprintf(stderr, "%zu inputs, faults %d/%d/%d, %zu written, ", c.inputs.size(),
               c.faults.scratchAt, c.faults.arrayAt, c.faults.putFails ? 1 : 0,
               r.variablesWritten.size());
  if (r.failed) {
    std::string first = r.error.substr(0, r.error.find('\n', 14));
    std::fprintf(stderr, "error: %s\n", first.c_str());
  } else {
    std::fprintf(stderr, "result %zux%zu%s\n", mxGetM(r.result.get()), mxGetN(r.result.get()),
                 r.printed.empty() ? "" : ", notice");
  }
}

// A broken invariant: the message names it, and abort() hands the input back to the fuzzer.
[[noreturn]] inline void violated(const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
