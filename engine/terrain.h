// SPDX-License-Identifier: BSD-3-Clause
// A planar walker on rough terrain (the entry points below take the planar walker's parameters,
// those at the end any walker, engine/terrain_analysis.h being written once over a description):
// the ramp of `slope` with every footfall moved along the ramp's normal. The footfall of step k
// lies dh(k) above the stance foot (positive up, a length in L's unit, m for L in m); the dh(k) are
// independent, each drawn from a normal distribution of mean 0 and standard deviation sigma, or
// given as a fixed sequence (a single step down, a staircase).
//
// Heel strike of step k is the first downward crossing of guard - dh(k) = 0, that is
// L (cos q0 - cos q1) = dh(k), with the swing foot at least MinAhead ahead; then the impact map
// as on the ramp. A fall is the hip reaching the ground or no heel strike within MaxTime. After a
// footfall at dh != 0 the legs are no longer mirrored (cos q0 - cos q1 = -dh/L just after the
// impact), so the state between steps has four numbers: both angles and both rates.
//
// Host-free like the rest of the engine: outcomes carry a Status, batches run on every core with
// results the same bits for any number of threads (each walker's terrain is a counter-based random
// stream keyed by the seed and the walker's index).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine.h"

namespace engine {

// The post-impact state between terrain steps: q0 stance angle, q1 swing angle, q2, q3 their rates
// (the auxiliary rate is zero after every impact).
using TerrainState = std::array<double, 4>;
State expandTerrain(const TerrainState& z);
TerrainState reduceTerrain(const State& q);

// --- the terrain --------------------------------------------------------------------------------

// The height dh of footfall `step` (1-based) of walker `index` for terrain `seed`: sigma times a
// standard normal number from the Philox-4x64 stream keyed by (seed, index) at counter `step`.
double terrainHeight(std::uint64_t seed, std::uint64_t index, std::uint64_t step, double sigma);

// --- one step and a walk
// --------------------------------------------------------------------------

// One planar step from the full state q onto a footfall dh above the stance foot. dh = 0 takes
// the ramp's own step (the same bits as step()).
StepResult terrainStep(const PlanarParams& params, const State& q, double dh,
                       const Settings& settings);

struct TerrainWalkResult {
  Status status = Status::BadInput;  // Ok when every footfall of the sequence was reached
  const char* detail = "";
  std::vector<StepResult> steps;  // every step taken, the last one also when it failed
  int strikes = 0;                // completed heel strikes
  State q{};                      // post-impact state after the last heel strike
  int grazing = 0;  // swings that grazed (StepResult::grazing), the one that ended the walk too
  SolverStats stats;
};

// Steps from q onto the footfalls dh[0], dh[1], ... (at most MaxSteps of them) until a fall.
// Progress (done steps, footfalls) is called after every step; false stops the walk (Cancelled).
TerrainWalkResult terrainWalk(const PlanarParams& params, const State& q,
                              const std::vector<double>& dh, const Settings& settings,
                              const Progress& progress = {});

// --- Monte Carlo
// ----------------------------------------------------------------------------------

struct TerrainWalkers {
  Status status = Status::BadInput;  // Ok, Cancelled, or BadInput for the batch itself
  const char* detail = "";
  std::vector<int> steps;       // steps before the fall, one per walker (MaxSteps: censored)
  std::vector<Status> endings;  // how each walk ended (Ok: censored at MaxSteps; Cancelled)
  std::vector<int> grazes;      // swings of each walk that grazed (StepResult::grazing)
  std::size_t grazed = 0;       // walkers some swing of whose walk grazed
  std::size_t falls = 0;        // walkers that fell
  std::size_t censored = 0;     // walkers still walking after MaxSteps
  double stepsWalked = 0;       // heel strikes of every finished walker, censored ones included
  // Mean steps before the fall. With no walk censored, the sample mean with its standard error
  // (sample standard deviation / sqrt(count)) and the interval mean +- 1.96 standard errors.
  // With censored walks, the estimate of a constant fall rate per step (a geometric number of
  // steps): steps walked over falls, its standard error sqrt(m (m + 1) / falls), and the exact
  // (Poisson) 95% interval; with no fall at all, mean NaN and the interval's lower bound alone.
  double mean = 0;
  double standardError = 0;
  double lower = 0, upper = 0;  // the 95% interval of the mean
  const char* estimate = "";    // which of the estimates above: kSampleMean, kConstantFallRate
  std::string note;             // a sentence when more than kCensoredShare of the walks were
                                // censored (empty otherwise): what the mean is, what to change
  SolverStats stats;
};

inline constexpr const char* kSampleMean = "sample mean";
inline constexpr const char* kConstantFallRate = "constant fall rate (steps walked / falls)";
inline constexpr double kCensoredShare = 0.05;

// Walkers first .. first + count - 1 of terrain (seed, sigma), each from the gait's post-impact
// state q0, up to MaxSteps steps; every footfall, the first included, drawn from its stream.
TerrainWalkers terrainWalkers(const PlanarParams& params, const State& q0, double sigma,
                              std::uint64_t seed, std::uint64_t first, std::size_t count,
                              const Settings& settings, const Progress& progress = {});

// The footfalls of one walker up to MaxSteps, for replaying its walk with terrainWalk.
std::vector<double> terrainHeights(std::uint64_t seed, std::uint64_t index, double sigma,
                                   int count);

// --- single steps: the largest survived and the return to the gait
// --------------------------------

struct SingleStepResponse {
  Status status = Status::BadInput;  // Ok, or how the walk ended (Fell, NoContact, ...)
  bool survived = false;             // no fall within MaxSteps steps
  bool returned = false;             // came back within returnTol of the gait
  int returnSteps = 0;               // steps after the disturbed one until back within returnTol
  int strikes = 0;                   // heel strikes taken
  SolverStats stats;
};

// From the gait's post-impact state q0, one footfall at dh and then the ramp, until the
// post-impact state is within returnTol (max norm) of q0's, a fall, or MaxSteps steps.
// goOn, when given, is asked before every step after the first; false stops the walk (Cancelled).
SingleStepResponse singleStepResponse(const PlanarParams& params, const State& q0, double dh,
                                      double returnTol, const Settings& settings,
                                      const std::function<bool()>& goOn = {});

// The single steps tried: dh = k step L for every whole k with from <= k step <= to (leg lengths);
// from < 0 < to.
struct SurvivalScan {
  double from = -0.1;
  double to = 0.1;
  double step = 1e-4;
};

struct LargestStepResult {
  Status status = Status::BadInput;  // Ok when the interval around zero ends inside the scan
  const char* detail = "";
  // The survival set of single steps: the intervals of dh (lows and highs, in order) whose steps
  // the walker survives (no fall within MaxSteps steps), found on the scan's grid, each edge
  // between a survived and a fatal grid point bisected to tol L; an edge at the scan's end is
  // the scan's end. A gap narrower than the scan's step can be missed.
  std::vector<double> lows, highs;
  double down = 0;  // the edges of the interval around zero: every smaller step down (dh < 0)
  double up = 0;    // and up survives; the set goes on beyond a gap where the walker falls
  double farthestDown = 0;  // the largest step down and up the scan saw survived, anywhere
  double farthestUp = 0;
  SurvivalScan scan;
  int downReturnSteps = 0;  // steps back at the gait (kReturnTol) after `down` (-1: not back)
  int upReturnSteps = 0;
  int smallReturnSteps = 0;  // after a step of 1e-3 L down (-1: not back)
  int evaluations = 0;       // walks spent
  SolverStats stats;
};

// Back at the gait: every number of the post-impact state, both angles (rad) and both rates
// (rad/s), within kReturnTol L of the gait's (the max norm over the four).
inline constexpr double kReturnTol = 1e-6;

// The survival set of single steps on the scan's grid (walked on the workers), each edge
// bisected to `tol` (leg lengths: multiples of L; the request layer takes metres). Progress (walks
// done, walks estimated) follows the grid and then the edges; false stops the search (Cancelled,
// nothing found).
LargestStepResult largestSingleStep(const PlanarParams& params, const State& q0, double tol,
                                    const SurvivalScan& scan, const Settings& settings,
                                    const Progress& progress = {});

// --- the gait sensitivity norm ------------------------------------------------------------------

struct TerrainMapResult {
  Status status = Status::BadInput;
  const char* detail = "";
  TerrainState z{};                          // where the map was evaluated
  double dh = 0;                             // the footfall
  TerrainState next{};                       // the post-impact state after heel strike on it
  double period = 0;                         // step time (s)
  double length = 0;                         // step length: swing foot ahead at contact (m)
  std::array<std::array<double, 4>, 4> A{};  // d next / d z
  std::array<double, 4> B{};                 // d next / d dh
  std::array<double, 4> periodByZ{};         // d period / d z
  double periodByDh = 0;
  std::array<double, 4> lengthByZ{};  // d length / d z
  double lengthByDh = 0;
  StepResult step;
};

// The terrain step map z -> P(z, dh) with its derivatives, from the variational equations and the
// contact-time correction: the contact time moves by (d dh - grad g . Phi dz) / (grad g . f).
TerrainMapResult terrainMap(const PlanarParams& params, const TerrainState& z, double dh,
                            const Settings& settings);

struct SensitivityResult {
  Status status = Status::BadInput;
  const char* detail = "";
  double norm = 0;        // the gait sensitivity norm: sqrt(sum over steps of the squared
                          // responses of step time and step length), per unit dh; the steps
                          // are the disturbed one (onto the footfall dh) and those after it
  double normAfter = 0;   // the same without the disturbed step
  double periodNorm = 0;  // step time's part (s per unit dh)
  double lengthNorm = 0;  // step length's part (m per unit dh)
  std::vector<double> periodResponse;  // d period of step k / d dh of step 1, k = 1..steps
  std::vector<double> lengthResponse;
  TerrainMapResult map;  // the linearised map at the gait
};

// The linear response of step time and step length to one footfall dh at the gait's first step,
// summed over `steps` steps (the response decays with the gait's eigenvalues).
SensitivityResult gaitSensitivity(const PlanarParams& params, const State& q0, int steps,
                                  const Settings& settings);

// --- the Markov chain of the step map -----------------------------------------------------------

// The walker's state once a step, where it is three numbers: mid-swing, the legs crossing
// (q1 = q0), [stance angle; stance rate; swing rate]. Every post-impact state (four numbers after
// an uneven footfall) leads to exactly one such state, and no heel strike can come before it (the
// swing foot is still behind), so a chain over it counts the same steps as the walk.
using MidSwing = std::array<double, 3>;

struct MidSwingStep {
  Status status = Status::BadInput;  // Ok: reached the next mid-swing
  bool struck = false;               // the heel strike of the step was completed
  MidSwing next{};
};

// From mid-swing s: the rest of the swing onto a footfall dh, the impact, and the next swing up
// to its legs crossing.
MidSwingStep midSwingStep(const PlanarParams& params, const MidSwing& s, double dh,
                          const Settings& settings);

// The first mid-swing state of a swing from the full post-impact state q.
MidSwingStep firstMidSwing(const PlanarParams& params, const State& q, const Settings& settings);

// The mesh nodes wanted by default: 16,000 where sigma is below 1.75e-3 L (the falls are rare and
// come from the edge of the visited states), 4,000 above.
inline int defaultChainNodes(double sigma, double L) { return sigma < 1.75e-3 * L ? 16000 : 4000; }

struct ChainSettings {
  int nodes = 0;            // mesh nodes wanted, spread evenly over the visited states (0: by
                            // sigma, defaultChainNodes)
  int heights = 24;         // footfall heights per node: centres of equal bins over +-6 sigma
  int explorers = 512;      // walks that find the visited states
  int exploreSteps = 1000;  // steps of each such walk at most
  std::uint64_t seed = 1;   // terrain seed of the explorers
};

struct ChainResult {
  Status status = Status::BadInput;
  const char* detail = "";
  double lambda2 = 0;                // the largest eigenvalue of the chain without the fall
  double mfpt = 0;                   // 1 / (1 - lambda2): mean steps before the fall, metastable
  double meanFromGait = 0;           // mean steps before the fall of a walker starting at the gait
  std::vector<double> distribution;  // metastable distribution over the nodes (sums to 1)
  std::vector<MidSwing> nodes;       // the mesh's states
  std::size_t visited = 0;           // visited states the mesh was drawn from
  std::size_t nonzeros = 0;          // of the transition matrix
  std::size_t transitions = 0;       // step-map evaluations
  double buildSeconds = 0;           // the transition matrix, on the workers
  double eigenSeconds = 0;           // lambda2 and the metastable distribution (Spectra)
  double solveSeconds = 0;           // mean steps from every node (Eigen's sparse LU)
  double megabytes = 0;              // memory of the matrix and the factorization, estimated
  // The mesh's adequacy: offMesh, the probability per step that the metastable walker survives
  // onto a state 8 cells or more from every node, outside the visited states (walked on from
  // the nearest node all the same), small when it is at most kAdequate of the fall per step,
  // 1 - lambda2: the falls then come from states the mesh holds. The chain is solved again on
  // the refined mesh (twice the nodes wanted, the same explorers); adequate when offMesh is small
  // on both meshes, the refined one holds the nodes it wanted and the mean steps from the gait
  // of the two agree within Settings::ChainTol of the refined one's. toRaise names the setting to
  // raise when not ("nodes", "explorers" or both), note says why.
  double offMesh = 0;
  bool adequate = false;
  std::string note;
  std::string toRaise;
  int nodesWanted = 0;  // the mesh the numbers above are of
  int explorers = 0;
  int refinedNodesWanted = 0;  // its refinement
  int refinedExplorers = 0;
  std::size_t refinedNodes = 0;    // nodes the refinement holds
  double refinedMeanFromGait = 0;  // mean steps from the gait on the refined mesh
  double refinedMfpt = 0;
  double refinedOffMesh = 0;
  double change = 0;    // |refined - mean from gait| / refined
  int refinements = 0;  // meshes solved after the first: one check each, and the explorers
                        // doubled a fresh mesh (2 ChainRefine + 1 at most)
  double seconds = 0;   // every mesh's build, eigen and solve seconds
  std::string reason;   // why the chain cannot resolve sigma (with its numbers), or empty
  SolverStats stats;
  // what went wrong, in words: the reason with its numbers, else detail
  const char* why() const { return reason.empty() ? detail : reason.c_str(); }
};

// Below this fall per step (1 - lambda2) the chain does not resolve the fall.
inline constexpr double kLeastFall = 1e-9;
// The mesh is adequate while at most this share of the fall per step leaves it.
inline constexpr double kAdequate = 0.25;

// With ChainRefine r > 0, a mesh that is not adequate is replaced by its refinement (the setting
// to raise doubled: the nodes, or the explorers and the nodes together), and that one checked in
// turn, at most r times: the result is the last mesh checked, with its refinement's figures.
//
// The chain over a mesh of the mid-swing states that walkers on terrain sigma visit (one node per
// occupied cell of an even grid in the visited states' principal coordinates, each scaled by its
// spread): from each node the step map at `heights` footfalls, the boundary between surviving and
// falling footfalls bisected, each survivor sent to the node nearest to it; the fall is absorbing.
// Progress follows the rows of the matrix (nodes), `exploring` the explorers' walks; either can
// stop the chain (Cancelled, no result).
ChainResult terrainChain(const PlanarParams& params, const State& q0, double sigma,
                         const ChainSettings& chain, const Settings& settings,
                         const Progress& progress = {}, const Progress& exploring = {});

// --- any walker on the terrain ------------------------------------------------------------------

// The analyses above for the walker of walker.kind, through its description: the planar walkers
// (a full state that begins with both angles and their rates) walk the terrain; any other kind is
// BadInput with kNotOnTerrain.
inline constexpr const char* kNotOnTerrain =
    "the terrain's footfalls are a planar walker's: this walker does not walk them";

// The walker's leg length L, the unit of the footfalls (NaN for a walker not on the terrain).
double terrainLegLength(const Walker& walker);
// The period-one gait every analysis starts from, by Newton's method from the guess.
FixedPointResult terrainGait(const Walker& walker, const Reduced& guess, const Settings& settings);
// The walker's own gait with no guess (findOwnGait).
OwnGaitResult terrainOwnGait(const Walker& walker, const Settings& settings);
TerrainWalkResult terrainWalk(const Walker& walker, const State& q, const std::vector<double>& dh,
                              const Settings& settings, const Progress& progress = {});
TerrainWalkers terrainWalkers(const Walker& walker, const State& q0, double sigma,
                              std::uint64_t seed, std::uint64_t first, std::size_t count,
                              const Settings& settings, const Progress& progress = {});
LargestStepResult largestSingleStep(const Walker& walker, const State& q0, double tol,
                                    const SurvivalScan& scan, const Settings& settings,
                                    const Progress& progress = {});
SensitivityResult gaitSensitivity(const Walker& walker, const State& q0, int steps,
                                  const Settings& settings);
ChainResult terrainChain(const Walker& walker, const State& q0, double sigma,
                         const ChainSettings& chain, const Settings& settings,
                         const Progress& progress = {}, const Progress& exploring = {});

}  // namespace engine
