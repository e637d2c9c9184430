// SPDX-License-Identifier: BSD-3-Clause
// The Markov chain of a walker on rough terrain: a mesh over the mid-swing states that walkers
// visit, the transition matrix from the step map and the normal distribution of the footfalls
// (the fall absorbing), its largest eigenvalue lambda2 and metastable distribution (Spectra's
// Arnoldi solver on the sparse matrix), and the mean steps before the fall from every node
// (Eigen's BiCGSTAB).
// GCC 12 takes Eigen's aligned buffers for freed ones once inlined, and its triangular solves for
// uninitialized ones.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include <Spectra/GenEigsSolver.h>
#include <Spectra/MatOp/SparseGenMatProd.h>

#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/Sparse>
#pragma GCC diagnostic pop

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "terrain_analysis.h"
#include "walker_description.h"

namespace engine {

namespace {

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The mesh: nodes among the visited states, one per occupied cell of an even grid (cell size h)
// in whitened principal coordinates w = D^(-1/2) U' (s - centre), and the nearest node of a state
// found through the cells around it.
class Mesh {
 public:
  Mesh(const std::vector<Eigen::Vector3d>& points, int wanted) {
    centre_ = Eigen::Vector3d::Zero();
    for (const auto& p : points) centre_ += p;
    centre_ /= static_cast<double>(points.size());
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    for (const auto& p : points) covariance += (p - centre_) * (p - centre_).transpose();
    covariance /= static_cast<double>(points.size());
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> pca(covariance);
    Eigen::Vector3d scale;
    for (int a = 0; a < 3; ++a)
      scale(a) =
          1 / std::sqrt(std::fmax(pca.eigenvalues()(a), 1e-24 + 1e-12 * pca.eigenvalues()(2)));
    whiten_ = scale.asDiagonal() * pca.eigenvectors().transpose();
    std::vector<Eigen::Vector3d> w;
    w.reserve(points.size());
    for (const auto& p : points) w.push_back(whiten_ * (p - centre_));
    // the cell size that leaves about `wanted` occupied cells, by bisection on its logarithm
    double lo = std::log(1e-4), hi = std::log(100.0);
    for (int it = 0; it < 40; ++it) {
      const double mid = (lo + hi) / 2;
      (occupied(w, std::exp(mid)) > static_cast<std::size_t>(wanted) ? lo : hi) = mid;
    }
    h_ = std::exp(hi);
    cells_.clear();
    for (std::size_t k = 0; k < points.size(); ++k) {
      const auto key = cellOf(w[k]);
      if (cells_.emplace(key, nodes_.size()).second) {
        nodes_.push_back({points[k](0), points[k](1), points[k](2)});
        whitened_.push_back(w[k]);
      }
    }
  }

  std::size_t size() const { return nodes_.size(); }
  const std::vector<MidSwing>& nodes() const { return nodes_; }

  // The node nearest to s (whitened distance), searched in growing shells of cells.
  std::size_t nearest(const MidSwing& s) const { return nearest(s, nullptr); }

  // The same, and the whitened distance to it in cells of the mesh.
  std::size_t nearest(const MidSwing& s, double* cells) const {
    const std::size_t n = nearestNode(s);
    if (cells != nullptr) {
      const Eigen::Vector3d w = whiten_ * (Eigen::Vector3d(s[0], s[1], s[2]) - centre_);
      *cells = (whitened_[n] - w).norm() / h_;
    }
    return n;
  }

 private:
  std::size_t nearestNode(const MidSwing& s) const {
    const Eigen::Vector3d w = whiten_ * (Eigen::Vector3d(s[0], s[1], s[2]) - centre_);
    const Key c = cellOf(w);
    std::size_t best = 0;
    double bestDistance = HUGE_VAL;
    for (long r = 1; r <= 8; ++r) {
      for (long i = -r; i <= r; ++i)
        for (long j = -r; j <= r; ++j)
          for (long k = -r; k <= r; ++k) {
            const auto it = cells_.find({c[0] + i, c[1] + j, c[2] + k});
            if (it == cells_.end()) continue;
            const double d = (whitened_[it->second] - w).squaredNorm();
            if (d < bestDistance) bestDistance = d, best = it->second;
          }
      // every node within r - 1 cells has been seen: a nearer one lies no farther out
      if (bestDistance <= std::pow((r - 1) * h_, 2) || (r == 8 && bestDistance < HUGE_VAL))
        return best;
    }
    for (std::size_t n = 0; n < whitened_.size(); ++n) {
      const double d = (whitened_[n] - w).squaredNorm();
      if (d < bestDistance) bestDistance = d, best = n;
    }
    return best;
  }

  using Key = std::array<long, 3>;
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return static_cast<std::size_t>(k[0] * 73856093L ^ k[1] * 19349663L ^ k[2] * 83492791L);
    }
  };
  Key cellOf(const Eigen::Vector3d& w) const { return cellOf(w, h_); }
  static Key cellOf(const Eigen::Vector3d& w, double h) {
    Key k;
    for (int a = 0; a < 3; ++a)
      k[a] = static_cast<long>(std::floor(std::clamp(w(a) / h, -1e9, 1e9)));
    return k;
  }
  static std::size_t occupied(const std::vector<Eigen::Vector3d>& w, double h) {
    std::unordered_set<Key, KeyHash> seen;
    for (const auto& p : w) seen.insert(cellOf(p, h));
    return seen.size();
  }

  Eigen::Vector3d centre_;
  Eigen::Matrix3d whiten_;
  double h_ = 1;
  std::unordered_map<Key, std::size_t, KeyHash> cells_;
  std::vector<MidSwing> nodes_;
  std::vector<Eigen::Vector3d> whitened_;
};

struct Row {
  std::vector<std::pair<std::size_t, double>> entries;
  double struck = 0;   // probability of a fall after this step's heel strike
  double offMesh = 0;  // probability of surviving onto a state kOffMesh cells or more from
                       // every node (sent to the nearest all the same)
  std::size_t transitions = 0;
};

// A surviving step that lands this many cells from its nearest node has left the mesh: it is
// outside the visited states, not between their nodes.
constexpr double kOffMesh = 8;

// Mean heel strikes before the fall from every node: the solution of (I - T) m = strikes. Eigen's
// BiCGSTAB with an incomplete LU preconditioner (drop tolerance 1e-4, fill factor 2): 3 s at
// 16,000 nodes, where Eigen's sparse LU fills in to take 80 s (and 11 s against 2 at 8,000) for
// the same answer, and a preconditioner of fill 4 and drop tolerance 1e-6 takes 13 s (measured).
Eigen::VectorXd meanSteps(const Eigen::SparseMatrix<double>& A, const Eigen::VectorXd& strikes,
                          ChainResult& r) {
  Eigen::BiCGSTAB<Eigen::SparseMatrix<double>, Eigen::IncompleteLUT<double>> solver;
  solver.preconditioner().setDroptol(1e-4);
  solver.preconditioner().setFillfactor(2);
  solver.setTolerance(1e-10);
  solver.setMaxIterations(5000);
  solver.compute(A);
  Eigen::VectorXd m;
  if (solver.info() == Eigen::Success) m = solver.solve(strikes);
  if (solver.info() != Eigen::Success) {
    r.status = Status::NotFound;
    r.detail = "the mean steps before the fall were not solved for";
    return m;
  }
  // the matrix, its transpose and the preconditioner's factors (at most twice the matrix)
  r.megabytes = (2.0 + 2.0) * static_cast<double>(r.nonzeros) * 12 / 1e6;
  return m;
}

}  // namespace

MidSwingStep firstMidSwing(const PlanarParams& params, const State& q, const Settings& settings) {
  return detail::firstMidSwingOf<PlanarWalker>(params, q, settings);
}

MidSwingStep midSwingStep(const PlanarParams& params, const MidSwing& s, double dh,
                          const Settings& settings) {
  return detail::midSwingStepOf<PlanarWalker>(params, s, dh, settings);
}

ChainResult terrainChain(const PlanarParams& params, const State& q0, double sigma,
                         const ChainSettings& chain, const Settings& settings,
                         const Progress& progress, const Progress& exploring) {
  return detail::terrainChainOf<PlanarWalker>(params, q0, sigma, chain, settings, progress,
                                              exploring);
}

namespace detail {

namespace {

// The chain on the one mesh of `chain`: adequate and note from offMesh alone.
ChainResult chainOnMesh(const MidSwing& first, double sigma, const ChainSettings& chain,
                        const Settings& settings, const MidSwingMap& map, const Progress& progress,
                        const Progress& exploring) {
  ChainResult r;
  const MidSwingStep start{Status::Ok, false, first};
  // the visited states: walks on terrains of the explorers' seed
  std::vector<std::vector<MidSwing>> visited(static_cast<std::size_t>(chain.explorers));
  const bool explored = detail::runIndexed(
      visited.size(), settings, exploring, [&](std::size_t e, const std::atomic<bool>& stop) {
        MidSwing s = start.next;
        for (int k = 1; k <= chain.exploreSteps && !stop.load(std::memory_order_relaxed); ++k) {
          const double dh = terrainHeight(chain.seed, e + 1, static_cast<std::uint64_t>(k), sigma);
          const MidSwingStep next = map(s, dh);
          if (next.status != Status::Ok) break;
          s = next.next;
          visited[e].push_back(s);
        }
      });
  if (!explored) {
    r.status = Status::Cancelled;
    r.detail = "cancelled";
    return r;
  }
  std::vector<Eigen::Vector3d> points;
  points.emplace_back(start.next[0], start.next[1], start.next[2]);
  for (const auto& walk : visited)
    for (const auto& s : walk) points.emplace_back(s[0], s[1], s[2]);

  const Mesh mesh(points, chain.nodes);
  r.visited = points.size();
  points.clear();

  // the rows of the transition matrix, node by node on the workers
  const std::size_t N = mesh.size();
  std::vector<Row> rows(N);
  const int Q = chain.heights;
  const double span = 6 * sigma;
  const auto began = std::chrono::steady_clock::now();
  const bool complete = detail::runIndexed(
      N, settings, progress, [&](std::size_t i, const std::atomic<bool>& /*stop*/) {
        const MidSwing s = mesh.nodes()[i];
        Row& row = rows[i];
        std::vector<double> centres(static_cast<std::size_t>(Q));
        std::vector<MidSwingStep> outcome(static_cast<std::size_t>(Q));
        for (int j = 0; j < Q; ++j) {
          centres[j] = -span + 2 * span * (j + 0.5) / Q;
          outcome[j] = map(s, centres[j]);
          ++row.transitions;
        }
        // the dividers between the footfalls' shares of the distribution: midway, or where survival
        // changes (bisected to 1/256 of a bin)
        std::vector<double> divider(static_cast<std::size_t>(Q) + 1);
        divider[0] = -HUGE_VAL;
        divider[Q] = HUGE_VAL;
        for (int j = 0; j + 1 < Q; ++j) {
          const bool a = outcome[j].status == Status::Ok, b = outcome[j + 1].status == Status::Ok;
          double lo = centres[j], hi = centres[j + 1];
          if (a != b) {
            for (int it = 0; it < 8; ++it) {
              const double mid = (lo + hi) / 2;
              const bool here = map(s, mid).status == Status::Ok;
              ++row.transitions;
              (here == a ? lo : hi) = mid;
            }
          }
          divider[j + 1] = (lo + hi) / 2;
        }
        for (int j = 0; j < Q; ++j) {
          const double mass = normalCdf(divider[j + 1] / sigma) - normalCdf(divider[j] / sigma);
          if (outcome[j].status != Status::Ok) {
            if (outcome[j].struck) row.struck += mass;
            continue;
          }
          double cells = 0;
          row.entries.emplace_back(mesh.nearest(outcome[j].next, &cells), mass);
          if (cells >= kOffMesh) row.offMesh += mass;
        }
        std::sort(row.entries.begin(), row.entries.end());
        std::size_t kept = 0;
        for (std::size_t e = 0; e < row.entries.size(); ++e) {
          if (kept > 0 && row.entries[kept - 1].first == row.entries[e].first)
            row.entries[kept - 1].second += row.entries[e].second;
          else
            row.entries[kept++] = row.entries[e];
        }
        row.entries.resize(kept);
      });
  r.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (!complete) {
    r.status = Status::Cancelled;
    r.detail = "cancelled";
    return r;
  }

  // T(i, j): probability that a walker at node i is at node j one step later
  std::vector<Eigen::Triplet<double>> triplets;
  Eigen::VectorXd strikes(static_cast<Eigen::Index>(N));  // probability of the step's heel strike
  std::vector<double> offMesh(N);
  for (std::size_t i = 0; i < N; ++i) {
    offMesh[i] = rows[i].offMesh;
    double survive = 0;
    for (const auto& [j, p] : rows[i].entries) {
      triplets.emplace_back(static_cast<int>(i), static_cast<int>(j), p);
      survive += p;
    }
    strikes(static_cast<Eigen::Index>(i)) = survive + rows[i].struck;
    r.transitions += rows[i].transitions;
  }
  rows.clear();
  rows.shrink_to_fit();
  const auto n = static_cast<Eigen::Index>(N);
  Eigen::SparseMatrix<double> T(n, n);
  T.setFromTriplets(triplets.begin(), triplets.end());
  triplets.clear();
  triplets.shrink_to_fit();
  r.nonzeros = static_cast<std::size_t>(T.nonZeros());

  // lambda2 and the metastable distribution: the dominant left eigenvector of T
  auto tick = std::chrono::steady_clock::now();
  const Eigen::SparseMatrix<double> Tt = T.transpose();
  Spectra::SparseGenMatProd<double> op(Tt);
  const Eigen::Index ncv = std::min<Eigen::Index>(n, 24);
  if (ncv < 3) {
    r.status = Status::NotFound;
    r.detail = "the mesh is too small for the eigenvalue solver";
    return r;
  }
  Spectra::GenEigsSolver<Spectra::SparseGenMatProd<double>> eigs(op, 1, ncv);
  bool solved = false;
  try {
    eigs.init();
    eigs.compute(Spectra::SortRule::LargestMagn, 2000, 1e-12);
    solved = eigs.info() == Spectra::CompInfo::Successful;
  } catch (const std::logic_error&) {
    // Spectra's own checks of its arguments (the mesh is too small for the Krylov space)
  } catch (const std::runtime_error&) {
  }
  if (!solved) {
    r.status = Status::NotFound;
    r.detail = "the eigenvalue solver did not converge";
    return r;
  }
  r.lambda2 = eigs.eigenvalues()(0).real();
  const Eigen::VectorXd v = eigs.eigenvectors().col(0).real();
  const double total = v.sum();
  r.distribution.resize(N);
  for (std::size_t i = 0; i < N; ++i)
    r.distribution[i] = std::fabs(v(static_cast<Eigen::Index>(i)) / total);
  r.mfpt = 1 / (1 - r.lambda2);
  r.eigenSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tick).count();
  // the fall per step of the metastable walker is 1 - lambda2: below the rounding of the rows
  // (sums of `heights` masses) and the eigensolver's tolerance it is not resolved
  if (!(r.lambda2 >= 0 && r.lambda2 < 1 - kLeastFall)) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "lambda2 = %.17g is not in [0, 1 - %g): the fall per step (1 - lambda2) is "
                  "below what the chain resolves at this sigma (a mean beyond %g steps); use "
                  "the Monte Carlo or a larger sigma",
                  r.lambda2, kLeastFall, 1 / kLeastFall);
    r.status = Status::NotFound;
    r.reason = text;
    return r;
  }
  for (std::size_t i = 0; i < N; ++i) r.offMesh += r.distribution[i] * offMesh[i];
  // mass that leaves the mesh is walked on from the nearest node: where it is not small beside
  // the fall itself, the fall rate depends on states the mesh does not hold
  r.adequate = r.offMesh <= kAdequate * (1 - r.lambda2);
  if (!r.adequate) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "the mesh is not adequate at this sigma: %.3g per step of the metastable walker "
                  "survives onto states outside the mesh, against a fall per step of %.3g; the "
                  "chain's numbers cannot be trusted (compare the Monte Carlo, or raise the "
                  "explorers and the nodes)",
                  r.offMesh, 1 - r.lambda2);
    r.note = text;
  }

  // mean heel strikes before the fall from every node: (I - T) m = strikes
  tick = std::chrono::steady_clock::now();
  Eigen::SparseMatrix<double> A(n, n);
  A.setIdentity();
  A -= T;
  A.makeCompressed();
  const Eigen::VectorXd m = meanSteps(A, strikes, r);
  if (r.status == Status::NotFound) return r;
  r.meanFromGait = m(static_cast<Eigen::Index>(mesh.nearest(start.next)));
  if (!(std::isfinite(r.meanFromGait) && r.meanFromGait >= 0)) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "the mean steps from the gait came out as %g (not a finite number of 0 or "
                  "more): the linear solve did not resolve the chain at this sigma; use the "
                  "Monte Carlo, a larger sigma or another mesh (more nodes)",
                  r.meanFromGait);
    r.status = Status::NotFound;
    r.reason = text;
    return r;
  }
  r.solveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tick).count();
  r.nodes = mesh.nodes();
  r.status = Status::Ok;
  return r;
}

// The refinement that checks a mesh: twice the nodes wanted, the same explorers (more explorers
// over the same nodes spread them over more states, a coarser mesh where the walker is).
ChainSettings refinementOf(const ChainSettings& chain) {
  ChainSettings finer = chain;
  finer.nodes = 2 * chain.nodes;
  return finer;
}

// The refinement holds the nodes it wanted: else the explorers visited too few states for them.
constexpr double kNodesHeld = 0.9;

double seconds(const ChainResult& c) { return c.buildSeconds + c.eigenSeconds + c.solveSeconds; }

}  // namespace

ChainResult chainFrom(const MidSwing& first, double sigma, const ChainSettings& chain,
                      const Settings& settings, const MidSwingMap& map, const Progress& progress,
                      const Progress& exploring) {
  ChainSettings mesh = chain;
  ChainResult r = chainOnMesh(first, sigma, mesh, settings, map, progress, exploring);
  double spent = seconds(r);
  int solved = 0;  // meshes solved after the first
  for (int checked = 1;; ++checked) {
    if (r.status != Status::Ok) return r;
    const ChainSettings finer = refinementOf(mesh);
    ChainResult f = chainOnMesh(first, sigma, finer, settings, map, progress, exploring);
    spent += seconds(f);
    ++solved;
    if (f.status == Status::Cancelled) return f;
    r.nodesWanted = mesh.nodes;
    r.explorers = mesh.explorers;
    r.refinedNodesWanted = finer.nodes;
    r.refinedExplorers = finer.explorers;
    r.refinements = solved;
    r.seconds = spent;
    r.toRaise.clear();
    if (f.status != Status::Ok) {
      // the refinement did not resolve the fall: nothing confirms the mesh
      r.adequate = false;
      r.toRaise = "nodes";
      r.note = std::string("the mesh is not adequate at this sigma: its refinement (") +
               std::to_string(finer.nodes) + " nodes) was not solved: " + f.why();
      return r;
    }
    r.refinedNodes = f.nodes.size();
    r.refinedMeanFromGait = f.meanFromGait;
    r.refinedMfpt = f.mfpt;
    r.refinedOffMesh = f.offMesh;
    r.change = std::fabs(f.meanFromGait - r.meanFromGait) / f.meanFromGait;
    // the explorers: the falls come from states the mesh holds, and they visited enough states
    // for the nodes wanted
    const bool covered =
        r.adequate && f.adequate && static_cast<double>(f.nodes.size()) >= kNodesHeld * finer.nodes;
    const bool resolved = r.change <= settings.ChainTol;
    r.adequate = covered && resolved;
    if (!covered) r.toRaise = "explorers";
    if (!resolved) r.toRaise += r.toRaise.empty() ? "nodes" : " and nodes";
    if (r.adequate) {
      r.note.clear();
    } else if (resolved) {
      // keep the mesh's own note when it says the walker leaves it
      if (r.note.empty()) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "the mesh is not adequate at this sigma: its refinement (%d nodes wanted) "
                      "holds %zu nodes and %.3g per step of its metastable walker leaves it; the "
                      "explorers visited too few states (raise the explorers)",
                      finer.nodes, f.nodes.size(), f.offMesh);
        r.note = text;
      }
    } else {
      char text[400];
      std::snprintf(text, sizeof text,
                    "the mesh is not adequate at this sigma: twice the nodes (%d) move the mean "
                    "steps from the gait from %.4g to %.4g (%.3g%%, beyond ChainTol %.3g%%); "
                    "raise the %s (or ChainRefine)",
                    finer.nodes, r.meanFromGait, f.meanFromGait, 100 * r.change,
                    100 * settings.ChainTol, r.toRaise.c_str());
      r.note = text;
    }
    if (r.adequate || checked > settings.ChainRefine) return r;
    // the next mesh: the refinement itself where only the nodes were short, else twice the
    // explorers over twice the nodes
    if (covered) {
      mesh = finer;
      r = std::move(f);
      continue;
    }
    if (2 * mesh.explorers > 100000 || 2 * mesh.nodes > 1000000) return r;
    mesh.explorers *= 2;
    mesh.nodes *= 2;
    r = chainOnMesh(first, sigma, mesh, settings, map, progress, exploring);
    spent += seconds(r);
    ++solved;
  }
}

}  // namespace detail

}  // namespace engine
