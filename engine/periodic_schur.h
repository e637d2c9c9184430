// SPDX-License-Identifier: BSD-3-Clause
// The multipliers of a cycle of k maps from the Jacobians A_0 .. A_{k-1} of its steps (A_0
// applied first), without forming their product A_{k-1} ... A_0: once the product's largest
// eigenvalue is large its small ones are lost to rounding in the product, but not in the factors.
// The periodic Schur decomposition: unitary Q_0 .. Q_{k-1} (Q_k = Q_0) with every
// T_i = Q_{i+1}^H A_i Q_i upper triangular, by a periodic Hessenberg-triangular reduction and
// implicitly shifted periodic QR sweeps, each rotation chased through all k factors. The
// product's eigenvalues are then the products over i of the T_i's diagonal entries, kept as the
// logarithm of the modulus and the angle so that no product overflows. Pure: factors in, results
// out, nothing allocated but what k needs (the k factors, their bases, and per multiplier its
// eigenvectors along the cycle). Internal to the engine.
#pragma once

// Eigen's triangular solves keep a result that GCC cannot prove initialized once inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <Eigen/Dense>
#pragma GCC diagnostic pop
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

namespace engine::detail {

template <int R>
using RealSquare = Eigen::Matrix<double, R, R>;
template <int R>
using ComplexSquare = Eigen::Matrix<std::complex<double>, R, R>;

// Q_{i+1} T_i Q_i^H = A_i, T_i upper triangular, for i = 0 .. k-1 and Q_k = Q_0.
template <int R>
struct PeriodicSchurForm {
  bool ok = false;  // false when the sweeps did not converge (or a factor is not finite)
  std::vector<ComplexSquare<R>> T;
  std::vector<ComplexSquare<R>> Q;
  int sweeps = 0;  // periodic QR sweeps spent
};

// The product's eigenvalues in the order of the diagonal of the T_i.
template <int R>
struct PeriodicMultipliers {
  bool ok = false;                               // as the decomposition's
  std::array<std::complex<double>, R> values{};  // real ones with imaginary part exactly 0,
                                                 // complex ones in conjugate pairs
  std::array<double, R> logModulus{};            // ln |value| (-inf for 0): finite where |value|
                                                 // overflows or underflows
  std::array<double, R> angle{};                 // arg value in (-pi, pi]: 0 or pi when real
  std::array<double, R> condition{};  // kappa: to first order |d value| / |value| <= kappa delta
                                      // when each factor moves by at most delta of its size
                                      // (|E_i|_F <= delta |A_i|_F)
  std::array<double, R> relativeError{};  // the first-order estimate of |d value| / |value| when
                                          // each factor's entries move independently, by errors
                                          // of delta of its size (|A_i|_F / R each) in no
                                          // particular direction: its standard deviation
};

namespace periodic_schur {

using Complex = std::complex<double>;
using Rotation = Eigen::JacobiRotation<Complex>;

// The periodic QR's iterations at most, per eigenvalue; every tenth without a deflation uses an
// exceptional shift.
constexpr int kSweepsPerEigenvalue = 60;
constexpr int kExceptionalEvery = 10;
// Beyond this ratio of moduli (e^600) a shift is negligible against the window's first column.
constexpr double kNegligibleShiftLog = 600;
// A computed conjugate pair whose angle lies within this many rounding errors (times its
// condition) of the real axis is two real multipliers.
constexpr double kRealPairRoundings = 64;

// The change of basis Q_i -> Q_i G: the rows p, p+1 of T_{i-1} by G^H, the columns of T_i by G.
template <int R>
void rotateBasis(PeriodicSchurForm<R>& f, std::size_t i, int p, const Rotation& g) {
  const std::size_t k = f.T.size();
  f.T[(i + k - 1) % k].applyOnTheLeft(p, p + 1, g.adjoint());
  f.T[i].applyOnTheRight(p, p + 1, g);
  f.Q[i].applyOnTheRight(p, p + 1, g);
}

// After a change of basis Q_0 in the plane p, p+1 (which fills T_0 at (p+1, p)), the triangular
// factors T_0 .. T_{k-2} made triangular again one after the other, each rotation of its rows
// filling the next; the last rotates the columns p, p+1 of the Hessenberg factor T_{k-1}.
template <int R>
void restoreTriangular(PeriodicSchurForm<R>& f, int p) {
  Rotation g;
  for (std::size_t i = 0; i + 1 < f.T.size(); ++i) {
    g.makeGivens(f.T[i](p, p), f.T[i](p + 1, p));
    rotateBasis(f, i + 1, p, g);
    f.T[i](p + 1, p) = 0;
  }
}

// T_0 .. T_{k-2} upper triangular and T_{k-1} upper Hessenberg.
template <int R>
void reduceToHessenbergTriangular(PeriodicSchurForm<R>& f) {
  const std::size_t k = f.T.size();
  Rotation g;
  for (std::size_t i = 0; i + 1 < k; ++i)
    for (int c = 0; c + 1 < R; ++c)
      for (int r = R - 1; r > c; --r) {
        g.makeGivens(f.T[i](r - 1, c), f.T[i](r, c));
        rotateBasis(f, i + 1, r - 1, g);
        f.T[i](r, c) = 0;
      }
  ComplexSquare<R>& h = f.T[k - 1];
  for (int c = 0; c + 2 < R; ++c)
    for (int r = R - 1; r > c + 1; --r) {
      g.makeGivens(h(r - 1, c), h(r, c));
      rotateBasis(f, 0, r - 1, g);
      h(r, c) = 0;
      restoreTriangular(f, r - 1);
    }
}

inline double cabs1(const Complex& z) { return std::fabs(z.real()) + std::fabs(z.imag()); }

// The subdiagonal entry (p, p-1) of the Hessenberg factor is negligible against its neighbours on
// the diagonal (against the factor's size where both vanish).
template <int R>
bool negligible(const ComplexSquare<R>& h, int p, double size) {
  double near = cabs1(h(p - 1, p - 1)) + cabs1(h(p, p));
  if (near == 0) near = size;
  return cabs1(h(p, p - 1)) <= DBL_EPSILON * near;
}

// The shift of a sweep of the window lo .. hi, from the product's trailing 2x2 there scaled to
// order one: its eigenvalue nearer the last diagonal entry (Wilkinson's), or an exceptional shift
// when the window has not split for a while. The scale's logarithm in logScale.
template <int R>
Complex shiftOf(const PeriodicSchurForm<R>& f, int lo, int hi, bool exceptional, double& logScale) {
  using Tail = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic, 0, 3, 3>;
  const std::size_t k = f.T.size();
  const int s = std::max(lo, hi - 2), m = hi - s + 1;
  // the trailing m x m of the triangular factors' product: their trailing blocks' product
  Tail p = Tail::Identity(m, m);
  logScale = 0;
  for (std::size_t i = 0; i + 1 < k; ++i) {
    p = f.T[i].block(s, s, m, m).template triangularView<Eigen::Upper>() * p;
    const double size = p.cwiseAbs().maxCoeff();
    if (!(size > 0)) break;
    p /= size;
    logScale += std::log(size);
  }
  Eigen::Matrix2cd t = f.T[k - 1].block(hi - 1, s, 2, m) * p.rightCols(2);
  const double size = t.cwiseAbs().maxCoeff();
  if (size > 0) {
    t /= size;
    logScale += std::log(size);
  }
  if (exceptional) return t(1, 1) + 0.75 * std::fabs(t(1, 0).real());
  const Complex half = (t(0, 0) - t(1, 1)) / 2.0, bc = t(0, 1) * t(1, 0);
  const Complex root = std::sqrt(half * half + bc);
  const Complex denominator =
      std::abs(half + root) >= std::abs(half - root) ? half + root : half - root;
  return denominator == Complex(0) ? t(1, 1) : t(1, 1) - bc / denominator;
}

// One implicitly shifted sweep of the window lo .. hi: the rotation that takes the first column
// of the shifted product to e_lo, and the bulge it makes chased down the Hessenberg factor, each
// rotation's fill in the triangular factors chased round the cycle.
template <int R>
void sweep(PeriodicSchurForm<R>& f, int lo, int hi, bool exceptional) {
  const std::size_t k = f.T.size();
  ComplexSquare<R>& h = f.T[k - 1];
  double logScale = 0;
  const Complex shift = shiftOf(f, lo, hi, exceptional, logScale);
  // the product's first column in the window is (prod_i T_i(lo, lo)) h(lo:lo+1, lo)
  double logTop = 0;
  Complex phase = 1;
  bool zero = false;
  for (std::size_t i = 0; i + 1 < k; ++i) {
    const Complex d = f.T[i](lo, lo);
    const double size = std::abs(d);
    if (size == 0) {
      zero = true;
      break;
    }
    logTop += std::log(size);
    phase *= d / size;
    phase /= std::abs(phase);
  }
  Complex v0 = h(lo, lo), v1 = h(lo + 1, lo);
  if (zero) {
    v0 = -shift;
    v1 = 0;
  } else if (logTop - logScale < kNegligibleShiftLog) {
    const Complex top = std::exp(logTop - logScale) * phase;
    v0 = top * h(lo, lo) - shift;
    v1 = top * h(lo + 1, lo);
  }
  Rotation g;
  g.makeGivens(v0, v1);
  rotateBasis(f, 0, lo, g);
  restoreTriangular(f, lo);
  for (int p = lo + 1; p < hi; ++p) {
    g.makeGivens(h(p, p - 1), h(p + 1, p - 1));
    rotateBasis(f, 0, p, g);
    h(p + 1, p - 1) = 0;
    restoreTriangular(f, p);
  }
}

// z_{i+1} = a_i z_i + c_i for i = 0 .. k-1 with z_k = z_0, solved in the direction in which the
// recurrence contracts over the cycle (forward when |a_0 ... a_{k-1}| < 1), so that neither
// rounding nor the solution's size grows with k.
inline void solveCyclic(const std::vector<Complex>& a, const std::vector<Complex>& c,
                        std::vector<Complex>& z) {
  const std::size_t k = a.size();
  double logGain = 0;
  bool vanishes = false;
  for (const Complex& x : a) {
    if (x == Complex(0)) vanishes = true;
    logGain += std::log(std::abs(x));
  }
  if (vanishes || logGain < 0) {
    Complex w = 0, gain = 1;
    for (std::size_t i = 0; i < k; ++i) {
      w = a[i] * w + c[i];
      gain *= a[i];
    }
    z[0] = w / (1.0 - gain);
    for (std::size_t i = 0; i + 1 < k; ++i) z[i + 1] = a[i] * z[i] + c[i];
  } else {
    Complex w = 0, gain = 1;
    for (std::size_t i = k; i-- > 0;) {
      w = (w - c[i]) / a[i];
      gain /= a[i];
    }
    z[0] = w / (1.0 - gain);
    Complex next = z[0];
    for (std::size_t i = k - 1; i > 0; --i) next = z[i] = (next - c[i]) / a[i];
  }
}

// How the multiplier at j moves with the factors: to first order their changes E_i move it by
// sum_i y_{i+1}^H E_i x_i / T_i(j, j) of itself, with x_i and y_i the right and left
// eigenvectors of the cycle's product taken from step i (x_{i+1} = T_i x_i / T_i(j, j) and
// y_i^H = y_{i+1}^H T_i / T_i(j, j)), scaled so that x_i(j) = y_i(j) = 1 and y_i^H x_i = 1. The
// terms' bounds q_i = |A_i|_F |x_i| |y_{i+1}| / |T_i(j, j)| give the worst case sum_i q_i per unit
// of relative change of the factors, and sqrt(sum_i q_i^2) / R its standard deviation for
// independent changes of their entries. In the Schur basis x_i vanishes below j and y_i above
// it; each further entry solves a scalar cyclic recurrence.
struct Sensitivity {
  double worst = HUGE_VAL;
  double spread = HUGE_VAL;
};

template <int R>
Sensitivity sensitivityOf(const PeriodicSchurForm<R>& f, const std::vector<double>& sizes, int j) {
  const std::size_t k = f.T.size();
  Sensitivity s;
  for (std::size_t i = 0; i < k; ++i)
    if (f.T[i](j, j) == Complex(0)) return s;
  using Vector = Eigen::Matrix<Complex, R, 1>;
  std::vector<Vector> x(k, Vector::Unit(j)), w(k, Vector::Unit(j));  // w = conj(y)
  std::vector<Complex> a(k), c(k), z(k);
  for (int m = j - 1; m >= 0; --m) {
    for (std::size_t i = 0; i < k; ++i) {
      const Complex mu = f.T[i](j, j);
      Complex sum = 0;
      for (int l = m + 1; l <= j; ++l) sum += f.T[i](m, l) * x[i](l);
      a[i] = f.T[i](m, m) / mu;
      c[i] = sum / mu;
    }
    solveCyclic(a, c, z);
    for (std::size_t i = 0; i < k; ++i) x[i](m) = z[i];
  }
  // w_i(m) = (T_i(m, m) w_{i+1}(m) + sum_{j <= l < m} w_{i+1}(l) T_i(l, m)) / T_i(j, j): a
  // recurrence from i+1 to i, solved in the order i = k-1, k-2, ..., 0
  for (int m = j + 1; m < R; ++m) {
    for (std::size_t t = 0; t < k; ++t) {
      const std::size_t i = k - 1 - t, next = (i + 1) % k;
      const Complex mu = f.T[i](j, j);
      Complex sum = 0;
      for (int l = j; l < m; ++l) sum += w[next](l) * f.T[i](l, m);
      a[t] = f.T[i](m, m) / mu;
      c[t] = sum / mu;
    }
    solveCyclic(a, c, z);
    for (std::size_t t = 0; t < k; ++t) w[(k - t) % k](m) = z[t];
  }
  double worst = 0, squares = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const double q = sizes[i] * x[i].norm() * w[(i + 1) % k].norm() / std::abs(f.T[i](j, j));
    worst += q;
    squares += q * q;
  }
  if (std::isfinite(worst) && std::isfinite(squares)) {
    s.worst = worst;
    s.spread = std::sqrt(squares) / R;
  }
  return s;
}

}  // namespace periodic_schur

// The periodic Schur decomposition of the k factors (k >= 1).
template <int R>
PeriodicSchurForm<R> periodicSchur(const std::vector<RealSquare<R>>& factors) {
  namespace ps = periodic_schur;
  PeriodicSchurForm<R> f;
  const std::size_t k = factors.size();
  if (k == 0) return f;
  f.T.reserve(k);
  f.Q.assign(k, ComplexSquare<R>::Identity());
  for (const RealSquare<R>& a : factors) {
    if (!a.allFinite()) return f;
    f.T.push_back(a.template cast<ps::Complex>());
  }
  ps::reduceToHessenbergTriangular(f);
  ComplexSquare<R>& h = f.T[k - 1];
  const double size = h.cwiseAbs().maxCoeff();
  int hi = R - 1, stalled = 0;
  while (hi > 0) {
    int lo = hi;
    while (lo > 0 && !ps::negligible<R>(h, lo, size)) --lo;
    if (lo > 0) h(lo, lo - 1) = 0;
    if (lo == hi) {
      --hi;
      stalled = 0;
      continue;
    }
    if (f.sweeps == ps::kSweepsPerEigenvalue * R) return f;
    ++f.sweeps;
    ++stalled;
    ps::sweep(f, lo, hi, stalled % ps::kExceptionalEvery == 0);
  }
  f.ok = true;
  return f;
}

// The multipliers of the cycle (the eigenvalues of A_{k-1} ... A_0) from its factors, each with
// its condition and its estimated relative error for factors known to delta of their size.
template <int R>
PeriodicMultipliers<R> periodicMultipliers(const std::vector<RealSquare<R>>& factors,
                                           double delta) {
  namespace ps = periodic_schur;
  PeriodicMultipliers<R> m;
  const PeriodicSchurForm<R> f = periodicSchur<R>(factors);
  if (!f.ok) return m;
  const std::size_t k = factors.size();
  std::vector<double> sizes(k);
  for (std::size_t i = 0; i < k; ++i) sizes[i] = factors[i].norm();
  for (int j = 0; j < R; ++j) {
    double logModulus = 0, angle = 0;
    for (std::size_t i = 0; i < k; ++i) {
      logModulus += std::log(std::abs(f.T[i](j, j)));
      angle += std::arg(f.T[i](j, j));
    }
    m.logModulus[j] = logModulus;
    m.angle[j] = std::remainder(angle, 2 * M_PI);
    const ps::Sensitivity sensitivity = ps::sensitivityOf<R>(f, sizes, j);
    m.condition[j] = sensitivity.worst;
    m.relativeError[j] = delta * sensitivity.spread;
  }
  // Real factors have a spectrum closed under conjugation: each computed eigenvalue is matched
  // with itself (real) or with another (a conjugate pair), the closer matches first, the
  // distance between a value and its partner's conjugate measured relative to the larger.
  const auto distance = [&](int a, int b) {
    if (m.logModulus[a] == -HUGE_VAL || m.logModulus[b] == -HUGE_VAL)
      return a == b ? 0.0 : HUGE_VAL;
    const double top = std::max(m.logModulus[a], m.logModulus[b]);
    return std::abs(std::polar(std::exp(m.logModulus[a] - top), m.angle[a]) -
                    std::polar(std::exp(m.logModulus[b] - top), -m.angle[b]));
  };
  struct Match {
    double distance;
    int a, b;
  };
  std::array<Match, R*(R + 1) / 2> matches;
  std::size_t n = 0;
  for (int a = 0; a < R; ++a)
    for (int b = a; b < R; ++b) matches[n++] = {distance(a, b), a, b};
  std::sort(matches.begin(), matches.end(),
            [](const Match& u, const Match& v) { return u.distance < v.distance; });
  std::array<bool, R> matched{};
  const auto setReal = [&](int a) {
    m.angle[a] = std::cos(m.angle[a]) < 0 ? M_PI : 0.0;
    m.values[a] = {std::copysign(std::exp(m.logModulus[a]), std::cos(m.angle[a])), 0.0};
  };
  for (const Match& match : matches) {
    const int a = match.a, b = match.b;
    if (matched[a] || matched[b]) continue;
    matched[a] = matched[b] = true;
    if (a == b) {
      setReal(a);
      continue;
    }
    const double angle = (std::fabs(m.angle[a]) + std::fabs(m.angle[b])) / 2;
    const double kappa = std::max(m.condition[a], m.condition[b]);
    m.condition[a] = m.condition[b] = kappa;
    m.relativeError[a] = m.relativeError[b] = std::max(m.relativeError[a], m.relativeError[b]);
    if (std::fabs(std::sin(angle)) <= ps::kRealPairRoundings * DBL_EPSILON * kappa) {
      setReal(a);
      setReal(b);
      continue;
    }
    const double logModulus = (m.logModulus[a] + m.logModulus[b]) / 2;
    const int upper = m.angle[a] >= 0 ? a : b;
    m.logModulus[a] = m.logModulus[b] = logModulus;
    m.angle[upper] = angle;
    m.angle[upper == a ? b : a] = -angle;
    m.values[a] = std::polar(std::exp(logModulus), m.angle[a]);
    m.values[b] = std::conj(m.values[a]);
  }
  m.ok = true;
  return m;
}

}  // namespace engine::detail
