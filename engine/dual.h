// SPDX-License-Identifier: BSD-3-Clause
// Forward-mode derivatives: a number with K tangents, carried through the model functions (which
// are templates on their scalar) so that their derivatives along K directions come out exact to
// rounding in one evaluation. The value part is computed by the same operations as on double.
// Fixed size: no allocation. Internal to the engine.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace engine::detail {

template <std::size_t K>
struct Dual {
  double v = 0;
  std::array<double, K> d{};

  Dual() = default;
  Dual(double value) : v(value) {}  // NOLINT: constants enter the closed forms as doubles
};

template <std::size_t K>
Dual<K> operator-(const Dual<K>& a) {
  Dual<K> r(-a.v);
  for (std::size_t k = 0; k < K; ++k) r.d[k] = -a.d[k];
  return r;
}
template <std::size_t K>
Dual<K> operator+(const Dual<K>& a, const Dual<K>& b) {
  Dual<K> r(a.v + b.v);
  for (std::size_t k = 0; k < K; ++k) r.d[k] = a.d[k] + b.d[k];
  return r;
}
template <std::size_t K>
Dual<K> operator-(const Dual<K>& a, const Dual<K>& b) {
  Dual<K> r(a.v - b.v);
  for (std::size_t k = 0; k < K; ++k) r.d[k] = a.d[k] - b.d[k];
  return r;
}
template <std::size_t K>
Dual<K> operator*(const Dual<K>& a, const Dual<K>& b) {
  Dual<K> r(a.v * b.v);
  for (std::size_t k = 0; k < K; ++k) r.d[k] = a.d[k] * b.v + a.v * b.d[k];
  return r;
}
template <std::size_t K>
Dual<K> operator/(const Dual<K>& a, const Dual<K>& b) {
  Dual<K> r(a.v / b.v);
  const double inv = 1 / b.v;
  for (std::size_t k = 0; k < K; ++k) r.d[k] = (a.d[k] - r.v * b.d[k]) * inv;
  return r;
}

template <std::size_t K>
Dual<K> operator+(const Dual<K>& a, double b) {
  Dual<K> r = a;
  r.v = a.v + b;
  return r;
}
template <std::size_t K>
Dual<K> operator+(double a, const Dual<K>& b) {
  Dual<K> r = b;
  r.v = a + b.v;
  return r;
}
template <std::size_t K>
Dual<K> operator-(const Dual<K>& a, double b) {
  Dual<K> r = a;
  r.v = a.v - b;
  return r;
}
template <std::size_t K>
Dual<K> operator-(double a, const Dual<K>& b) {
  Dual<K> r(a - b.v);
  for (std::size_t k = 0; k < K; ++k) r.d[k] = -b.d[k];
  return r;
}
template <std::size_t K>
Dual<K> operator*(const Dual<K>& a, double b) {
  Dual<K> r(a.v * b);
  for (std::size_t k = 0; k < K; ++k) r.d[k] = a.d[k] * b;
  return r;
}
template <std::size_t K>
Dual<K> operator*(double a, const Dual<K>& b) {
  Dual<K> r(a * b.v);
  for (std::size_t k = 0; k < K; ++k) r.d[k] = a * b.d[k];
  return r;
}
template <std::size_t K>
Dual<K> operator/(const Dual<K>& a, double b) {
  Dual<K> r(a.v / b);
  for (std::size_t k = 0; k < K; ++k) r.d[k] = a.d[k] / b;
  return r;
}
template <std::size_t K>
Dual<K> operator/(double a, const Dual<K>& b) {
  Dual<K> r(a / b.v);
  const double scale = -r.v / b.v;
  for (std::size_t k = 0; k < K; ++k) r.d[k] = scale * b.d[k];
  return r;
}

// the chain rule for a function of one argument with value fx and derivative dfx at a
template <std::size_t K>
Dual<K> chain(const Dual<K>& a, double fx, double dfx) {
  Dual<K> r(fx);
  for (std::size_t k = 0; k < K; ++k) r.d[k] = dfx * a.d[k];
  return r;
}
template <std::size_t K>
Dual<K> sin(const Dual<K>& a) {
  return chain(a, std::sin(a.v), std::cos(a.v));
}
template <std::size_t K>
Dual<K> cos(const Dual<K>& a) {
  return chain(a, std::cos(a.v), -std::sin(a.v));
}
template <std::size_t K>
Dual<K> sqrt(const Dual<K>& a) {
  const double s = std::sqrt(a.v);
  return chain(a, s, 0.5 / s);
}
// integer powers, as the closed forms write squares
template <std::size_t K>
Dual<K> pow(const Dual<K>& a, int n) {
  return chain(a, std::pow(a.v, n), n == 0 ? 0.0 : n * std::pow(a.v, n - 1));
}

// The spatial walker's trigonometry and squares (spatial_model.h) in dual numbers: in double
// throughout, as the rest of their arithmetic.
template <std::size_t K>
Dual<K> sinOf(const Dual<K>& a) {
  return sin(a);
}
template <std::size_t K>
Dual<K> cosOf(const Dual<K>& a) {
  return cos(a);
}
template <std::size_t K>
Dual<K> squareOf(const Dual<K>& a) {
  return a * a;
}

// The value of a plain number or of a dual one.
inline double valueOf(double x) { return x; }
template <std::size_t K>
double valueOf(const Dual<K>& x) {
  return x.v;
}

}  // namespace engine::detail
