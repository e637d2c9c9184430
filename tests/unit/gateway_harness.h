// SPDX-License-Identifier: BSD-3-Clause
// Shared pieces of the gateway tests: a fresh substitute host per test and short array makers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "substitute_host.h"

namespace harness {

using substitute::ArrayPtr;

// Owns the arrays a test passes, so a call reads like the script line it stands for.
class Inputs {
 public:
  const mxArray* add(ArrayPtr a) {
    owned_.push_back(std::move(a));
    return owned_.back().get();
  }
  const mxArray* col(const std::vector<double>& v) { return add(substitute::makeColumn(v)); }
  const mxArray* row(const std::vector<double>& v) { return add(substitute::makeRow(v)); }
  const mxArray* num(double x) { return add(substitute::makeScalar(x)); }
  const mxArray* str(const std::u16string& s) { return add(substitute::makeChar(s)); }
  const mxArray* zeros(std::size_t rows, std::size_t cols) {
    return add(substitute::makeDouble(rows, cols));
  }

 private:
  std::vector<ArrayPtr> owned_;
};

inline std::vector<double> column(const mxArray* a) {
  std::vector<double> v;
  for (std::size_t k = 0; k < mxGetNumberOfElements(a); ++k)
    v.push_back(substitute::elementOf(a, k));
  return v;
}

class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override { substitute::reset(); }
  void TearDown() override { substitute::reset(); }
  Inputs in;
};

}  // namespace harness
