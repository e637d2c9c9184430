// SPDX-License-Identifier: BSD-3-Clause
// The commands' argument reader (engine/arguments.h) on what only it decides: the same storage is
// one set of states read as Octave's columns or as Python's rows, each host names its own layout
// in the text, and the terrain record is read whole before any gait is searched for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arguments.h"

namespace {

using namespace engine::request;

constexpr Host kColumns{true, false, true, true, false};  // Octave's
constexpr Host kRows{false, true, false, false, true};    // Python's

Argument array(std::vector<std::size_t> dims, std::vector<double> values) {
  Argument a;
  a.array.real = true;
  a.array.dims = std::move(dims);
  a.array.values = std::move(values);
  return a;
}

Argument number(double v) {
  Argument a = array({1, 1}, {v});
  a.value.kind = Value::Kind::Number;
  a.value.number = v;
  return a;
}

Rejection read(const std::string& command, const std::vector<Argument>& args, const Host& host,
               Arguments& out) {
  return readArguments(command, args, engine::WalkerKind::Planar, Options{}, host, out);
}

TEST(Arguments, StatesAreOctavesColumnsAndPythonsRowsOfOneStorage) {
  const std::vector<double> storage{-0.27, 1.09, 0.38, -0.25, 1.0, 0.3};
  Arguments columns, rows;
  EXPECT_EQ(read("periodic", {array({3, 2}, storage), number(2)}, kColumns, columns).fault,
            Fault::None);
  EXPECT_EQ(read("periodic", {array({2, 3}, storage), number(2)}, kRows, rows).fault, Fault::None);
  EXPECT_EQ(columns.states, rows.states);
  ASSERT_EQ(rows.states.size(), 2u);
  EXPECT_EQ(rows.states[1][0], -0.25);
  // each layout refused in the other host, in that host's own words
  Arguments unused;
  const Rejection octave = read("basin", {array({2, 3}, storage), number(0)}, kColumns, unused);
  const Rejection python = read("basin", {array({3, 2}, storage), number(0)}, kRows, unused);
  EXPECT_EQ(octave.message,
            "the starts X must be a 3-by-n matrix (n >= 1), one post-impact start per column");
  EXPECT_EQ(python.message,
            "the starts X must be an array of shape (..., 3) (at least one start), one "
            "post-impact start per row");
  EXPECT_EQ(python.fault, Fault::Value);
}

TEST(Arguments, TheTerrainRecordIsReadWholeFirst) {
  // a guess no Newton search could start from, and a bad sigma: the record's fault is the one
  // reported, before any gait is searched for
  Value analysis;
  analysis.kind = Value::Kind::Text;
  analysis.text = "walkers";
  const std::vector<std::string> fields{"gait", "sigma", "walkers"};
  const auto find = [](const char* name, Argument& a) {
    const std::string n = name;
    if (n == "gait")
      a = array({3, 1}, {10, 10, 10});
    else if (n == "sigma")
      a = number(-1);
    else if (n == "walkers")
      a = number(4);
    else
      return false;
    return true;
  };
  TerrainRequest request;
  const Rejection r = readTerrain(analysis, true, fields, find, engine::PlanarParams{},
                                  engine::Settings{}, request);
  EXPECT_EQ(r.message,
            "terrain.sigma must lie between 0 and 1 (standard deviation of the footfall heights, a "
            "length like L)");
  EXPECT_EQ(r.fault, Fault::Value);
}

}  // namespace
