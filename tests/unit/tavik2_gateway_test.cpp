// SPDX-License-Identifier: BSD-3-Clause
// tavik2 as a host sees it: loaded by file name, called through mexFunction, on the substitute
// host. Call forms, messages, the invalidResults flag, injected faults and hostile inputs.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gateway_harness.h"
#include "planar_model.h"

namespace {

using harness::column;
using substitute::CallRecord;

const char kUsage[] =
    "tavik2 error:\nThe following calls are allowed:\nnrhs == 1:\n   tavik2(q)\nnrhs == 2:\n"
    "   tavik2(t, q)\n   tavik?(q, flag)\nnrhs == 3:\n   tavik2(t, q, flag)\n\nt = time (but "
    "only if called by ode45), q = state vector, flag = 's' or 'i' or 'g'.\n";
const char kStateVector[] =
    "tavik2 error:\nMake sure that the input state vector has the right dimensions, is either a "
    "column or row vector, and is the first or second argument.";
const char kFlag[] =
    "tavik2 error:\nThe flag must be 's' to compute dynamics, 'i' to compute impact, or 'g' to "
    "compute the guard function.\n";
const char kGlobals[] = "tavik2 error:\nDefine your global variables first: try running pop.\n";
const char kAllocation[] = "tavik2 error: Cannot allocate memory for calloc.\n";
const char kInternal[] = "tavik2 error: The sky is falling, or Orvan made a logical typo.\n";

const std::vector<double> kQ = {0.2, -0.3, -1.1, 0.4, 0.25};
const PlanarParams kParams{5, 10, 9.81, 1, 0, 0.05, 0.5};
const char* const kNames[] = {"M", "Mp", "g", "L", "alpha", "slope", "c"};

void defineGlobals(const PlanarParams& p = kParams) {
  const double values[] = {p.M, p.Mp, p.g, p.L, p.alpha, p.slope, p.c};
  for (int k = 0; k < 7; ++k) substitute::setGlobal(kNames[k], values[k]);
}

PlanarState stateOf(const std::vector<double>& q) { return {q[0], q[1], q[2], q[3], q[4]}; }

std::vector<double> expectedDynamics(const std::vector<double>& q) {
  const PlanarResult r = computePlanarDynamics(stateOf(q), kParams);
  return {r.begin(), r.end()};
}
std::vector<double> expectedImpact(const std::vector<double>& q) {
  const PlanarResult r = computePlanarImpact(stateOf(q), kParams);
  return {r.begin(), r.end()};
}

class Tavik2 : public harness::GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    plugin_ = std::make_unique<substitute::Plugin>(TAVIK2_PLUGIN);
  }

  // Every call, whatever its outcome, must give back its scratch copy.
  CallRecord call(const std::vector<const mxArray*>& inputs) {
    CallRecord r = substitute::call(*plugin_, inputs);
    EXPECT_EQ(r.scratchLeaked, 0u) << "scratch copy not released";
    return r;
  }
  std::string errorOf(const std::vector<const mxArray*>& inputs) {
    CallRecord r = call(inputs);
    EXPECT_TRUE(r.failed);
    return r.error;
  }
  std::vector<double> resultOf(const std::vector<const mxArray*>& inputs) {
    CallRecord r = call(inputs);
    EXPECT_FALSE(r.failed) << r.error;
    if (r.failed) return {};
    EXPECT_EQ(mxGetN(r.result.get()), 1u) << "results are columns";
    return column(r.result.get());
  }

  std::unique_ptr<substitute::Plugin> plugin_;
};

TEST_F(Tavik2, CallFormsSelectStateAndFlag) {
  defineGlobals();
  const std::vector<double> other = {-0.15, 0.25, 0.9, -1.8, -0.6};
  const std::vector<double> dynamics = expectedDynamics(kQ), impact = expectedImpact(kQ);
  const std::vector<double> guard = {computePlanarGuard(stateOf(kQ), kParams)};
  struct Case {
    const char* form;
    std::vector<const mxArray*> inputs;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"(q) column", {in.col(kQ)}, dynamics},
      {"(q) row gives a column", {in.row(kQ)}, dynamics},
      {"(t, q)", {in.num(0.3), in.col(kQ)}, dynamics},
      {"(t, q) with a 3x4 t", {in.zeros(3, 4), in.row(kQ)}, dynamics},
      {"(q, 'i')", {in.col(kQ), in.str(u"i")}, impact},
      {"(t, q, 'g')", {in.num(0), in.col(kQ), in.str(u"g")}, guard},
      {"(q, 'impact')", {in.col(kQ), in.str(u"impact")}, impact},
      {"(q, 'guard')", {in.row(kQ), in.str(u"guard")}, guard},
      {"(q, 's')", {in.col(kQ), in.str(u"s")}, dynamics},
      {"(q, 3): a flag must be text", {in.col(kQ), in.num(3)}, dynamics},
      {"(q, t, 'i'): flag not right after q", {in.col(kQ), in.num(1), in.str(u"i")}, dynamics},
      {"(q, 'i', 'g'): flag not last", {in.col(kQ), in.str(u"i"), in.str(u"g")}, dynamics},
      {"(a, b, q, 'g')", {in.num(1), in.num(2), in.col(kQ), in.str(u"g")}, guard},
      {"5x5 then 1x5: the second is the state", {in.zeros(5, 5), in.row(kQ)}, dynamics},
      {"(q1, q2): the first qualifying input wins", {in.col(kQ), in.col(other)}, dynamics},
      {"upper bits of the flag character are ignored", {in.col(kQ), in.str(u"\u0169")}, impact},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = resultOf(c.inputs);
    ASSERT_EQ(got.size(), c.want.size()) << c.form;
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], c.want[k]) << c.form << " " << k;
  }
  EXPECT_EQ(resultOf({in.col(other), in.col(kQ)}), expectedDynamics(other));
}

TEST_F(Tavik2, MessagesWordForWord) {
  // no inputs: the usage text, before any global is looked at
  EXPECT_EQ(errorOf({}), kUsage);
  EXPECT_TRUE(call({}).variablesRead.empty());
  // with the parameters missing, message 4 comes before any look at the inputs
  EXPECT_EQ(errorOf({in.col(kQ), in.str(u"x")}), kGlobals);
  EXPECT_EQ(errorOf({in.num(1)}), kGlobals);

  defineGlobals();
  struct Case {
    const char* form;
    std::vector<const mxArray*> inputs;
    const char* message;
  };
  const Case cases[] = {
      {"no 5-element input", {in.num(1), in.zeros(5, 2)}, kStateVector},
      {"a 6-element state", {in.col({1, 2, 3, 4, 5, 6})}, kStateVector},
      {"(t, q, 'x')", {in.num(0), in.col(kQ), in.str(u"x")}, kFlag},
      {"flags are case-sensitive", {in.col(kQ), in.str(u"S")}, kFlag},
      {"an empty flag holds no letter", {in.col(kQ), in.add(substitute::makeEmptyChar())}, kFlag},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.inputs), c.message) << c.form;
}

TEST_F(Tavik2, ReadsParametersInTableOrderAndStopsAtTheFirstMissing) {
  defineGlobals();
  substitute::clearGlobal("c");
  CallRecord r = call({in.col(kQ)});
  EXPECT_EQ(r.error, kGlobals);
  EXPECT_EQ(r.variablesRead,
            (std::vector<std::string>{"M", "Mp", "g", "L", "alpha", "slope", "c"}));

  defineGlobals();
  substitute::clearGlobal("Mp");
  r = call({in.col(kQ)});
  EXPECT_EQ(r.error, kGlobals);
  EXPECT_EQ(r.variablesRead, (std::vector<std::string>{"M", "Mp"}));
}

TEST_F(Tavik2, NaNAndInfinitySetInvalidResultsAndTheCallGoesOn) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* what;
    double slope, alpha;
    std::vector<double> q;
    const char* flag;
    std::size_t writes;
  };
  const Case cases[] = {
      {"finite everything", 0.05, 0, kQ, "s", 0},
      {"slope and alpha infinite: phi is NaN", inf, inf, kQ, "g", 1},
      {"NaN in q0 spreads to every acceleration", 0.05, 0, {nan, -0.3, -1.1, 0.4, 0.25}, "s", 4},
      {"NaN in q4: once for the state, once for the result",
       0.05,
       0,
       {0.2, -0.3, -1.1, 0.4, nan},
       "i",
       2},
      {"infinite rate", 0.05, 0, {0.2, -0.3, inf, 0.4, 0.25}, "g", 1},
  };
  for (const Case& c : cases) {
    PlanarParams p = kParams;
    p.slope = c.slope;
    p.alpha = c.alpha;
    defineGlobals(p);
    substitute::clearGlobal("invalidResults");
    std::u16string flag(c.flag, c.flag + 1);
    CallRecord r = call({in.col(c.q), in.str(flag)});
    EXPECT_FALSE(r.failed) << c.what << ": " << r.error;
    EXPECT_EQ(r.variablesWritten.size(), c.writes) << c.what;
    for (double v : r.valuesWritten) EXPECT_EQ(v, 1.0) << c.what;
    if (c.writes > 0) {
      ASSERT_NE(substitute::global("invalidResults"), nullptr);
      EXPECT_EQ(mxGetScalar(substitute::global("invalidResults")), 1.0);
    }
  }
}

TEST_F(Tavik2, InjectedFaultsReportTheirMessagesAndReleaseTheScratchCopy) {
  defineGlobals();
  const double nan = std::nan("");
  struct Case {
    const char* what;
    int failScratch, failArray;
    bool failPut;
    std::vector<double> q;
    const char16_t* flag;
    const char* message;
  };
  const Case cases[] = {
      {"scratch copy cannot be allocated", 1, 0, false, kQ, u"s", kAllocation},
      {"output for 's' cannot be created", 0, 1, false, kQ, u"s", kInternal},
      {"output for 'i' cannot be created", 0, 1, false, kQ, u"i", kAllocation},
      {"output for 'g' cannot be created", 0, 1, false, kQ, u"g", kAllocation},
      {"invalidResults cannot be written", 0, 0, true, {nan, 0, 0, 0, 0}, u"s", kInternal},
      {"flag value for invalidResults cannot be created",
       0,
       1,
       false,
       {nan, 0, 0, 0, 0},
       u"s",
       kInternal},
  };
  for (const Case& c : cases) {
    substitute::failScratchAllocation(c.failScratch);
    substitute::failArrayCreation(c.failArray);
    substitute::failPutVariable(c.failPut);
    EXPECT_EQ(errorOf({in.col(c.q), in.str(c.flag)}), c.message) << c.what;
    substitute::failPutVariable(false);
  }
  // allocation comes first of all, even before the usage text
  substitute::failScratchAllocation(1);
  EXPECT_EQ(errorOf({}), kAllocation);
}

TEST_F(Tavik2, HostileInputsNeverReadStorageThatIsNotThere) {
  using substitute::ClassId;
  defineGlobals();
  // a state of the right shape that does not hold five real doubles
  const std::vector<const mxArray*> badStates = {
      in.add(substitute::makeNumeric(ClassId::Int32, 5, 1, {1, 2, 3, 4, 5})),
      in.add(substitute::makeNumeric(ClassId::Single, 1, 5, {1, 2, 3, 4, 5})),
      in.add(substitute::makeNumeric(ClassId::Logical, 5, 1, {1, 0, 1, 0, 1})),
      in.add(substitute::makeChar(u"abcde")),
      in.add(substitute::makeCell(5, 1)),
      in.add(substitute::makeStruct(1, 5)),
      in.add(substitute::makeComplex(5, 1, kQ, {0, 0, 1, 0, 0})),
      in.add(substitute::makeSparse(5, 1, {0, 0, 1, 0, 0})),
  };
  for (const mxArray* q : badStates) EXPECT_EQ(errorOf({q}), kStateVector);

  // a parameter global that holds no real value counts as not defined (`global g` alone makes
  // an empty double)
  auto noValue = [](int k) -> substitute::ArrayPtr {
    switch (k) {
      case 0:
        return substitute::makeDouble(0, 0);
      case 1:
        return substitute::makeChar(u"9.81");
      case 2:
        return substitute::makeNumeric(ClassId::Logical, 1, 1, {1});
      case 3:
        return substitute::makeCell(1, 1);
      case 4:
        return substitute::makeStruct(1, 1);
      case 5:
        return substitute::makeComplex(1, 1, {9.81}, {1});
      default:
        return substitute::makeSparse(1, 1, {9.81});
    }
  };
  for (int k = 0; k < 7; ++k) {
    defineGlobals();
    substitute::setGlobal("g", noValue(k));
    CallRecord r = call({in.col(kQ)});
    EXPECT_EQ(r.error, kGlobals) << "global g, kind " << k;
    EXPECT_EQ(r.variablesRead.size(), 3u) << "the later globals are not requested";
  }

  // a numeric global of another class supplies its first element converted to double
  defineGlobals();
  substitute::setGlobal("M", substitute::makeNumeric(ClassId::Int32, 1, 1, {5}));
  substitute::setGlobal("L", substitute::makeNumeric(ClassId::Single, 1, 2, {1, 7}));
  EXPECT_EQ(resultOf({in.col(kQ)}), expectedDynamics(kQ));
}

}  // namespace
