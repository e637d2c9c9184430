// SPDX-License-Identifier: BSD-3-Clause
// tavik3 as a host sees it: loaded by file name, called through mexFunction, on the substitute
// host. The decision table of call forms, the messages, the notice, and hostile inputs.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gateway_harness.h"
#include "spatial_model.h"

namespace {

using harness::column;
using substitute::CallRecord;

const char kMsg1[] =
    "If the 1st input is the state vector, the 2nd must be the flag 's' or 'i' or 'g'.";
const char kMsg2[] =
    "If the 1st input is the state vector, you can only have 2 inputs and the 2nd must be the "
    "flag 's' or 'i'.";
const char kMsg3[] =
    "If the 1st input is time, from ode45, and the 2nd is the state vector, then the 3rd must be "
    "the flag 's' or 'i' or 'g'.";
const char kMsg4[] =
    "If the 2nd input is the state vector, you can only have 3 inputs and the 3rd must be the "
    "flag 's' or 'i' or 'g'. The 1st can be anything.";
const char kMsg5[] = "The input state vector must be either the 1st or the 2nd argument, only.";
const char kMsg6[] = "The global workspace must contain the variables M, Mp, g, L and slope.";
const char kUnreadable[] =
    "The input state vector must be a real double array with at least six elements.";
const char kNotice[] = "\n Bad inputs! Calculating equations of state by default. \n";

const std::vector<double> kQ = {0.03, 0.05, -0.1, -0.1, 0.6, -1.5};
const SpatialParams kParams{5, 10, 9.81, 1, 0.1};
const char* const kNames[] = {"M", "Mp", "g", "l", "slope", "w"};

void defineGlobals() {
  const double values[] = {5, 10, 9.81, 1, 0.05, 0.1};
  for (int k = 0; k < 6; ++k) substitute::setGlobal(kNames[k], values[k]);
}

SpatialState stateOf(const std::vector<double>& q) { return {q[0], q[1], q[2], q[3], q[4], q[5]}; }
std::vector<double> asVector(const SpatialResult& r) { return {r.begin(), r.end()}; }

class Tavik3 : public harness::GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    plugin_ = std::make_unique<substitute::Plugin>(TAVIK3_PLUGIN);
  }
  CallRecord call(const std::vector<const mxArray*>& inputs) {
    return substitute::call(*plugin_, inputs);
  }
  std::unique_ptr<substitute::Plugin> plugin_;
};

TEST_F(Tavik3, DecisionTableOfCallForms) {
  defineGlobals();
  const std::vector<double> dynamics = asVector(computeSpatialDynamics(stateOf(kQ), kParams));
  const std::vector<double> impact = asVector(computeSpatialImpact(stateOf(kQ), kParams));
  const std::vector<double> guard(6, computeSpatialGuard(stateOf(kQ), kParams));
  // Q qualifies (six rows or columns), X does not, C is text, N is not
  auto Q = [&] { return in.col(kQ); };
  auto X = [&] { return in.num(0.5); };
  struct Case {
    const char* row;
    std::vector<const mxArray*> inputs;
    const char* message;  // null: a result
    std::vector<double> want;
  };
  const Case cases[] = {
      {"0", {}, kMsg5, {}},
      {"1 Q", {Q()}, nullptr, dynamics},
      {"1 X", {X()}, kMsg5, {}},
      {"2 Q C", {Q(), in.str(u"i")}, nullptr, impact},
      {"2 Q N", {Q(), in.num(7)}, kMsg1, {}},
      {"2 X Q", {X(), Q()}, nullptr, dynamics},
      {"2 X X", {X(), X()}, kMsg5, {}},
      {"3 Q any any", {Q(), in.str(u"g"), X()}, kMsg2, {}},
      {"3 X Q C", {X(), Q(), in.str(u"g")}, nullptr, guard},
      {"3 X Q N", {X(), Q(), in.num(5)}, kMsg3, {}},
      {"3 X X any", {X(), X(), Q()}, kMsg5, {}},
      {"4 Q", {Q(), X(), X(), X()}, kMsg2, {}},
      {"4 X Q", {X(), Q(), in.str(u"s"), X()}, kMsg4, {}},
      {"4 X X", {X(), X(), Q(), Q()}, kMsg5, {}},
      {"2 Q Q: a six-row t is the state", {Q(), Q()}, kMsg1, {}},
      {"row state", {in.row(kQ)}, nullptr, dynamics},
      {"6x2 state: its first column",
       {in.add(substitute::makeDouble(6, 2,
                                      [] {
                                        std::vector<double> v = kQ;
                                        v.insert(v.end(), 6, 9.0);
                                        return v;
                                      }()))},
       nullptr,
       dynamics},
      {"a word beginning with g", {in.col(kQ), in.str(u"guard")}, nullptr, guard},
      {"upper bits ignored", {in.col(kQ), in.str(u"\u0369")}, nullptr, impact},
  };
  for (const Case& c : cases) {
    CallRecord r = call(c.inputs);
    if (c.message != nullptr) {
      EXPECT_TRUE(r.failed) << c.row;
      EXPECT_EQ(r.error, c.message) << c.row;
      EXPECT_TRUE(r.variablesRead.empty()) << c.row << ": arguments come before globals";
    } else {
      ASSERT_FALSE(r.failed) << c.row << ": " << r.error;
      EXPECT_EQ(mxGetM(r.result.get()), 6u);
      EXPECT_EQ(mxGetN(r.result.get()), 1u);
      EXPECT_EQ(column(r.result.get()), c.want) << c.row;
      EXPECT_TRUE(r.printed.empty()) << c.row;
    }
  }
}

TEST_F(Tavik3, FetchesAllSixGlobalsBeforeTestingAny) {
  for (const char* missing : kNames) {
    defineGlobals();
    substitute::clearGlobal(missing);
    CallRecord r = call({in.col(kQ), in.str(u"s")});
    EXPECT_EQ(r.error, kMsg6) << missing;
    EXPECT_EQ(r.variablesRead, (std::vector<std::string>{"M", "Mp", "g", "l", "slope", "w"}));
  }
  // a bad argument list wins over missing globals
  EXPECT_EQ(call({in.num(1), in.num(2)}).error, kMsg5);
  // a global declared without a value, or holding no number, counts as missing
  for (int kind = 0; kind < 4; ++kind) {
    defineGlobals();
    substitute::ArrayPtr bad = kind == 0   ? substitute::makeDouble(0, 0)
                               : kind == 1 ? substitute::makeCell(1, 1)
                               : kind == 2 ? substitute::makeStruct(1, 1)
                                           : substitute::makeChar(u"w");
    substitute::setGlobal("w", std::move(bad));
    EXPECT_EQ(call({in.col(kQ)}).error, kMsg6) << "kind " << kind;
  }
  // slope is required but enters nothing
  defineGlobals();
  const std::vector<double> before = column(call({in.col(kQ)}).result.get());
  substitute::setGlobal("slope", 0.7);
  EXPECT_EQ(column(call({in.col(kQ)}).result.get()), before);
}

TEST_F(Tavik3, UnrecognisedFlagPrintsTheNoticeOnceAndGivesTheDynamics) {
  defineGlobals();
  const std::vector<double> dynamics = asVector(computeSpatialDynamics(stateOf(kQ), kParams));
  for (const std::u16string& flag :
       {std::u16string(u"x"), std::u16string(u"S"), std::u16string()}) {
    CallRecord r = call({in.num(0), in.col(kQ), in.str(flag)});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.printed, kNotice);
    EXPECT_EQ(column(r.result.get()), dynamics);
  }
}

TEST_F(Tavik3, UnreadableStatesAreRejectedBeforeAnyElementIsRead) {
  using substitute::ClassId;
  defineGlobals();
  const std::vector<const mxArray*> bad = {
      in.zeros(6, 0),
      in.zeros(0, 6),
      in.add(substitute::makeNumeric(ClassId::Int32, 6, 1, kQ)),
      in.add(substitute::makeNumeric(ClassId::Single, 1, 6, kQ)),
      in.add(substitute::makeNumeric(ClassId::Logical, 6, 1)),
      in.add(substitute::makeChar(u"abcdef")),
      in.add(substitute::makeCell(6, 1)),
      in.add(substitute::makeStruct(1, 6)),
      in.add(substitute::makeComplex(6, 1, kQ, kQ)),
      in.add(substitute::makeSparse(6, 1, {0, 1, 0, 0, 0, 0})),
  };
  for (const mxArray* q : bad) EXPECT_EQ(call({q}).error, kUnreadable);
}

TEST_F(Tavik3, OutputThatCannotBeCreatedIsAnErrorNotACrash) {
  defineGlobals();
  substitute::failArrayCreation(1);
  CallRecord r = call({in.col(kQ)});
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.error, "Cannot create the 6x1 output array.");
}

}  // namespace
