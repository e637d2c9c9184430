// SPDX-License-Identifier: BSD-3-Clause
// The commands' argument reader (engine/arguments.h) on what only it decides: the same storage is
// one set of states read as Octave's columns or as Python's rows, each host names its own layout
// in the text, and the terrain record is read whole before any gait is searched for. And the
// settings held to the ranges of the option table (engine/interface.h) in the engine's words.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "interface.h"

namespace {

using namespace engine::request;

constexpr Host kColumns{true, false, true, true, false};      // Octave's
constexpr Host kRows{false, true, false, false, true, true};  // Python's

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
  const Rejection r = readTerrain(analysis, true, fields, find, engine::PlanarParams{}.L,
                                  engine::Settings{}, request);
  EXPECT_EQ(r.message,
            "terrain.sigma must lie between 0 and 1 (standard deviation of the footfall heights, a "
            "length like L)");
  EXPECT_EQ(r.fault, Fault::Value);
}

// Each setting is held to the range of its row in the option table, with the engine's own text
// word for word: the ends of a closed range are inside, the lower end of an open one outside, and
// NaN, an infinity or a whole number too large for its member (as Python's Settings may be given)
// is refused, never wrapped into the range.
TEST(Options, EachSettingIsHeldToItsRowsRangeInTheEnginesWords) {
  const double nan = std::nan(""), inf = INFINITY;
  struct Case {
    const char* name;
    std::vector<double> inside, outside;
    const char* text;
  };
  const Case cases[] = {
      {"RelTol", {1e-15, 0.1}, {1e-16, 0.11, nan}, "RelTol must lie between 1e-15 and 0.1"},
      {"AbsTol", {1e-300, 1}, {0, 1.5, inf}, "AbsTol must lie in (0, 1]"},
      {"GuardTol", {1e-15, 0.01}, {1e-20, 0.02}, "GuardTol must lie between 1e-15 and 0.01"},
      {"MinAhead", {0, 2}, {-0.01, 2.5}, "MinAhead must lie between 0 and 2 leg lengths"},
      {"MaxTime", {1e-9, 1e6}, {0, 2e6, inf}, "MaxTime must lie in (0, 1e6] s"},
      {"RollLimit", {1e-9, 10}, {0, 11}, "RollLimit must be positive"},
      {"MaxSteps", {0, 1e8}, {-1, 1e8 + 1, 1e12, nan}, "MaxSteps must lie between 0 and 1e8"},
      {"MaxSolverSteps", {1, 1e9}, {0, 1e9 + 1, 1e30}, "MaxSolverSteps must lie between 1 and 1e9"},
      {"NewtonTol", {1e-300, 1}, {0, 2}, "NewtonTol must lie in (0, 1]"},
      {"MaxNewton", {0, 1000}, {-1, 1001}, "MaxNewton must lie between 0 and 1000"},
      {"Block", {1, 64}, {0, 65}, "Block must lie between 1 and 64"},
      {"RepeatTol", {1}, {0, nan}, "RepeatTol must lie in (0, 1]"},
      {"PeriodTol", {1}, {0}, "PeriodTol must lie in (0, 1]"},
      {"SettleTol", {1}, {0, 1.1}, "SettleTol must lie in (0, 1]"},
      {"ParamTol", {1}, {0}, "ParamTol must lie in (0, 1]"},
      {"Threads", {0, 1024}, {-1, 1025}, "Threads must lie between 0 and 1024"},
      {"ProgressInterval", {3600}, {0, 3601}, "ProgressInterval must lie in (0, 3600] s"},
      {"ChainTol", {1e-9, 1}, {0, 1.5}, "ChainTol must lie in (0, 1]"},
      {"ChainRefine", {0, 8}, {-1, 9}, "ChainRefine must lie between 0 and 8"},
      // only a sweep measures the exponent, and it checks the steps itself (0, or from 16)
      {"LyapunovSteps", {-1, 5, 1e9}, {}, ""},
  };
  const engine::Walker walker;
  for (const Case& c : cases) {
    const OptionInfo* o = findOption(c.name, false);
    ASSERT_NE(o, nullptr) << c.name;
    for (const bool in : {true, false}) {
      for (const double v : in ? c.inside : c.outside) {
        engine::Settings s;
        o->set(s, v);
        const char* detail = "";
        const engine::Status status = engine::checkInput(walker, s, detail);
        if (in) {
          EXPECT_EQ(status, engine::Status::Ok) << c.name << " = " << v << ": " << detail;
        } else {
          EXPECT_EQ(status, engine::Status::BadInput) << c.name << " = " << v;
          EXPECT_STREQ(detail, c.text) << c.name << " = " << v;
        }
      }
    }
  }
}

// Every command's inputs counted from its call form: a bracket holds one input.
static_assert(inputCount(kCommands[0]) == 1 && inputCount(kCommands[7]) == 5 &&
                  inputCount(kCommands[12]) == 2,
              "step takes q; boundary its five inputs; lyapunov x0 and [transient, nsteps]");

TEST(Commands, EveryCommandRefusesTheWrongNumberOfInputsAndTheWrongWalkerOnEitherHost) {
  // what every path gives (tavik_walk's own count, and the reader that Python calls directly),
  // never an exception out of the reader for too few or too many inputs
  for (const CommandInfo& c : kCommands)
    for (const Host& host : {kColumns, kRows})
      for (const WalkerKindInfo& kind : kWalkerKinds) {
        const std::string what = std::string(c.name) + " " + kind.name;
        Arguments out;
        const Rejection none = readArguments(c.name, {}, kind.kind, Options{}, host, out);
        const std::size_t many = inputsOn(c, host) + 1;
        const Rejection more = readArguments(c.name, std::vector<Argument>(many, number(1)),
                                             kind.kind, Options{}, host, out);
        EXPECT_EQ(none.fault, Fault::Value) << what;
        EXPECT_EQ(more.message, none.message) << what;
        if (takes(c, kind.kind))
          EXPECT_EQ(none.message, "wrong number of inputs: use " + callForm(c)) << what;
        else
          EXPECT_EQ(none.message, checkWalker(c, kind.kind).message) << what;
      }
  EXPECT_EQ(wrongInputs(*findCommand("walk")).message,
            "wrong number of inputs: use tavik_walk('walk', kind, params, q, nsteps, opts)");
  EXPECT_EQ(checkWalker(*findCommand("lqr"), engine::WalkerKind::Planar).message,
            "the command 'lqr' is for the spatial walker only");
  EXPECT_EQ(
      checkWalker(*findCommand("terrain"), engine::WalkerKind::Spatial).message,
      "the command 'terrain' is for the planar walker only (the spatial walker has no gait on "
      "level ground)");
  EXPECT_EQ(checkWalker(*findCommand("terrain"), engine::WalkerKind::PlanarAB).fault, Fault::None);
}

TEST(Walkers, EachWalkerIsReadWholeFromItsOwnTableAndAnUnknownKindByName) {
  // every parameter a value of its own: each lands in its member, however many the table has
  const auto check = [](engine::WalkerKind kind, const auto& table, const auto& record) {
    const auto value = [](const char* name) { return 1 + static_cast<double>(name[0] % 17); };
    engine::Walker w;
    const Rejection r = readWalker(
        kind,
        [&](const char* name, Value& v) {
          v.kind = Value::Kind::Number;
          v.number = value(name) + std::string(name).size() / 8.0;
          return true;
        },
        w);
    ASSERT_EQ(r.fault, Fault::None);
    EXPECT_EQ(w.kind(), kind);
    for (const auto& p : table)
      EXPECT_EQ(record(w).*p.member, value(p.name) + std::string(p.name).size() / 8.0) << p.name;
    EXPECT_EQ(parameterNames(kind).size(), std::size(table));
  };
  check(engine::WalkerKind::Planar, kPlanarParameters,
        [](const engine::Walker& w) { return std::get<engine::PlanarParams>(w.record); });
  check(engine::WalkerKind::Spatial, kSpatialParameters,
        [](const engine::Walker& w) { return std::get<engine::SpatialParams>(w.record); });
  check(engine::WalkerKind::PlanarAB, kPlanarABParameterInfo,
        [](const engine::Walker& w) { return std::get<engine::PlanarABParams>(w.record); });

  // a refused parameter leaves the walker as it was
  engine::Walker w;
  std::get<engine::PlanarParams>(w.record).M = 7;
  const Rejection missing = readWalker(
      engine::WalkerKind::Planar, [](const char*, Value&) { return false; }, w);
  EXPECT_EQ(missing.message, "params.M is missing");
  EXPECT_EQ(std::get<engine::PlanarParams>(w.record).M, 7);

  Value kneed;
  kneed.kind = Value::Kind::Text;
  kneed.text = "kneed";
  engine::WalkerKind kind = engine::WalkerKind::Spatial;
  EXPECT_EQ(readKind(kneed, kind).message,
            "unknown walker 'kneed': use 'planar', 'spatial' or 'planar_ab'");
  EXPECT_EQ(kind, engine::WalkerKind::Spatial);
  EXPECT_EQ(readKind(Value{}, kind).message,
            "unknown walker (not text): use 'planar', 'spatial' or 'planar_ab'");
  // a record without its kind: by the parameters only one walker has, the planar one else
  EXPECT_EQ(kindOfRecord({"M", "w"}, nullptr, kind).fault, Fault::None);
  EXPECT_EQ(kind, engine::WalkerKind::Spatial);
  EXPECT_EQ(kindOfRecord({"M"}, nullptr, kind).fault, Fault::None);
  EXPECT_EQ(kind, engine::WalkerKind::Planar);
  EXPECT_EQ(kindOfRecord({"M", "a"}, nullptr, kind).fault, Fault::None);
  EXPECT_EQ(kind, engine::WalkerKind::PlanarAB);
  // L is the planar walkers' both, alpha the planar walker's own
  EXPECT_EQ(kindOfRecord({"L", "w"}, nullptr, kind).fault, Fault::None);
  EXPECT_EQ(kind, engine::WalkerKind::Spatial);
  EXPECT_EQ(kindOfRecord({"alpha", "w"}, nullptr, kind).fault, Fault::Value);
  EXPECT_EQ(kindOfRecord({"c", "I"}, nullptr, kind).fault, Fault::Value);
  EXPECT_EQ(kindOfRecord({"M", "w"}, &kneed, kind).message, readKind(kneed, kind).message);
}

}  // namespace
