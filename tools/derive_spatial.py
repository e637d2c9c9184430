#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Derivation and check of the spatial walker's closed forms.

Builds the three point masses of the rolling compass-gait walker, derives the
swing equations by Lagrange and the heel-strike rates by angular-momentum
balances, checks them against the mass matrix D, the forcing f and the impact
matrices A and B used in models/spatial/, prints the simplified cofactors that the C++
closed forms are written from, and prints 30-digit reference values for the
unit tests. It does the same for the walker on a ramp of angle slope (gravity
g sin(slope) along +X and g cos(slope) along -Z of the ramp's frame), whose
swing equations engine/spatial_ramp_model.cpp evaluates.

Run: python3 tools/derive_spatial.py
"""

import mpmath
import sympy as sp

q0, q1, q2 = sp.symbols("q0 q1 q2", real=True)
q3, q4, q5 = sp.symbols("q3 q4 q5", real=True)
M, Mp, g, l, w = sp.symbols("M Mp g l w", real=True)
t = sp.symbols("t", real=True)

s0, c0, s1, c1 = sp.sin(q0), sp.cos(q0), sp.sin(q1), sp.cos(q1)
s2, c2 = sp.sin(q2), sp.cos(q2)
s12, c12 = sp.sin(q1 + q2), sp.cos(q1 + q2)


def ground(p, roll):
    """Walker coordinates (x, y, z) rolled by `roll` about the fore-aft axis."""
    x, y, z = p
    return sp.Matrix([x, y * sp.cos(roll) + z * sp.sin(roll), z * sp.cos(roll) - y * sp.sin(roll)])


def masses(a0, a1, a2, width):
    """(mass, walker position) of stance-leg mass, hip mass and swing-leg mass."""
    return [
        (M, (l / 2 * sp.sin(a1), 0, l / 2 * sp.cos(a1))),
        (Mp, (l * sp.sin(a1), width / 2, l * sp.cos(a1))),
        (M, (l * sp.sin(a1) - l / 2 * sp.sin(a1 + a2), width,
             l * sp.cos(a1) - l / 2 * sp.cos(a1 + a2))),
    ]


def zero(expr):
    return sp.simplify(sp.expand_trig(sp.expand(expr))) == 0


# ---- swing phase ---------------------------------------------------------
Q = [q0, q1, q2]
V_ = [q3, q4, q5]
pos = [(m, ground(p, q0)) for m, p in masses(q0, q1, q2, w)]
vel = [(m, r.jacobian(Q) * sp.Matrix(V_)) for m, r in pos]
T = sp.Rational(1, 2) * sum(m * (v.T * v)[0] for m, v in vel)
Vpot = g * sum(m * r[2] for m, r in pos)

Dsym = sp.Matrix(3, 3, lambda i, j: sp.diff(T, V_[i], V_[j]))
xb = l * (s1 - s12 / 2)
zb = l * (c1 - c12 / 2)
Dtab = sp.Matrix([
    [(M + Mp / 4) * w**2 + (M / 4 + Mp) * l**2 * c1**2 + M * zb**2,
     w * l / 2 * ((2 * M + Mp) * s1 - M * s12), -(M * w * l / 2) * s12],
    [0, (Mp + 3 * M / 2 - M * c2) * l**2, (M * l**2 / 4) * (1 - 2 * c2)],
    [0, 0, M * l**2 / 4],
])
for i in range(3):
    for j in range(i):
        Dtab[i, j] = Dtab[j, i]
assert all(zero(e) for e in (Dsym - Dtab)), "mass matrix D"

E1 = -(M / 2 + 2 * Mp) * l**2 * s1 * c1 - 2 * M * xb * zb
E2 = M * l * zb * s12
assert zero(E1 - sp.diff(Dtab[0, 0], q1)) and zero(E2 - sp.diff(Dtab[0, 0], q2)), "E1, E2"

# Lagrange: D a = f with f = dT/dq - (dD/dt) v - dV/dq
Ldq = [sp.diff(T, Q[i]) - sum(sp.diff(Dsym[i, j], Q[k]) * V_[k] * V_[j]
                              for j in range(3) for k in range(3)) - sp.diff(Vpot, Q[i])
       for i in range(3)]
f0 = (-q3 * (E1 * q4 + E2 * q5) - (w * l / 2) * ((2 * M + Mp) * c1 * q4**2 - M * c12 * (q4 + q5)**2)
      + g * l * s0 * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12) + g * w * c0 * (M + Mp / 2))
f1 = ((E1 / 2) * q3**2 - (M * l**2 / 2) * s2 * (2 * q4 * q5 + q5**2)
      + g * l * c0 * ((3 * M / 2 + Mp) * s1 - (M / 2) * s12))
f2 = (E2 / 2) * q3**2 + (M * l**2 / 2) * s2 * q4**2 - (M * g * l / 2) * c0 * s12
for i, fi in enumerate((f0, f1, f2)):
    assert zero(Ldq[i] - fi), "forcing f%d" % i
print("swing: D, E1, E2 and f agree with Lagrange's equations of the three point masses")

# scaled system: rows 0 and 1 of D, row 2 divided by M
K = sp.Matrix([Dtab.row(0), Dtab.row(1), Dtab.row(2) / M]).applyfunc(sp.expand)
h = sp.Matrix([f0, f1, sp.expand(f2 / M)])
detK = K.det()
cof = K.adjugate().T  # cofactor matrix: cof[i, j] is the cofactor of K[i, j]

# the cofactors as models/spatial/spatial_dynamics.cpp writes them
D00, D01, D02, D11 = Dtab[0, 0], Dtab[0, 1], Dtab[0, 2], Dtab[1, 1]
K20, K21 = K[2, 0], K[2, 1]
code = {
    (0, 0): (l**4 / 16) * (M + 4 * Mp + 4 * M * s2**2),
    (0, 1): (l**3 * w / 8) * (2 * M * s2 * c12 - Mp * s1),
    (1, 0): (l**3 * w / 8) * (2 * M * s2 * c12 - Mp * s1),
    (0, 2): D01 * K21 - D11 * K20,
    (1, 1): (l**2 / 4) * ((M * c12**2 + Mp / 4) * w**2 + (M / 4 + Mp) * l**2 * c1**2 + M * zb**2),
    (1, 2): D01 * K20 - D00 * K21,
    (2, 2): D00 * D11 - D01**2,
}
code[(2, 0)] = M * code[(0, 2)]
code[(2, 1)] = M * code[(1, 2)]
for (i, j), e in code.items():
    assert zero(e - cof[i, j]), "swing cofactor C%d%d" % (i, j)
assert zero(D00 * code[(0, 0)] + D01 * code[(0, 1)] + D02 * code[(0, 2)] - detK), "swing det"
print("swing: the written-out cofactors and the determinant of the scaled system check")

# ---- the ramp --------------------------------------------------------------
# A ramp of angle `slope` descending along X: in the ramp's frame gravity has g sin(slope) along +X
# and g cos(slope) along -Z. The kinetic energy, and with it D and the cofactors above, are those
# of level ground; only the forcing changes. With gz = g cos(slope) and gx = g sin(slope) the
# forcing is the level one with g -> gz plus the pull of gx on the masses' X (unchanged by roll).
slope = sp.symbols("slope", real=True)
gz, gx = sp.symbols("gz gx", real=True)
Vramp = g * sum(m * (sp.cos(slope) * r[2] - sp.sin(slope) * r[0]) for m, r in pos)
Lramp = [sp.diff(T, Q[i]) - sum(sp.diff(Dsym[i, j], Q[k]) * V_[k] * V_[j]
                                for j in range(3) for k in range(3)) - sp.diff(Vramp, Q[i])
         for i in range(3)]
on_ramp = {gz: g * sp.cos(slope), gx: g * sp.sin(slope)}
# the forms spatial_ramp_model.cpp writes: level forcing with gz, plus the downhill pull
downhill = l * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12)
f0r = f0.subs(g, gz)
f1r = f1.subs(g, gz) + gx * downhill
h2r = sp.expand(f2 / M).subs(g, gz) - (gx * l / 2) * c12
for i, (fi, scale) in enumerate(((f0r, 1), (f1r, 1), (h2r, M))):
    assert zero(Lramp[i] - scale * fi.subs(on_ramp)), "ramp forcing f%d" % i
# the potential in the ramp's frame, as the engine's energy writes it
Vramp_code = sp.cos(slope) * (g * l * c0 * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12)
                              - g * w * s0 * (M + Mp / 2)) - g * sp.sin(slope) * l * (
    (3 * M / 2 + Mp) * s1 - (M / 2) * s12)
assert zero(Vramp - Vramp_code), "ramp potential"
# at slope 0 the ramp's forcing is the level one
assert all(zero((a - b).subs(on_ramp).subs(slope, 0)) for a, b in
           ((f0r, f0), (f1r, f1), (h2r, sp.expand(f2 / M)))), "ramp at slope 0"
print("ramp: the forcing (level forcing with g cos(slope), plus the downhill pull g sin(slope))"
      " and the potential agree with Lagrange's equations in the ramp's frame")

# ---- heel strike ---------------------------------------------------------
r3, r4, r5 = sp.symbols("r3 r4 r5", real=True)
F2 = sp.Matrix([l * s1 - l * s12, w, l * c1 - l * c12])  # walker coords of the swing foot
H1 = sp.Matrix([l * s1, 0, l * c1])
ex = sp.Matrix([1, 0, 0])
ey = sp.Matrix([0, c0, -s0])  # walker y axis in ground coordinates


# before: the swing-phase motion about the old stance foot, hip width w
before = [(m, r, v) for (m, r), (_, v) in zip(pos, vel)]
# after: the new angles (q0, q1 + q2, -q2) as independent symbols p, substituted afterwards
p0, p1, p2 = sp.symbols("p0 p1 p2", real=True)
newang = {p0: q0, p1: q1 + q2, p2: -q2}
F2g = ground(F2, q0)


def moment(items, point, axis, sign):
    return sign * sum(m * ((r - point).cross(v)).dot(axis) for m, r, v in items)


# post-impact motion: the walker of hip width -w rolls and pitches about the fixed new pivot F2
after = []
for m, p in masses(p0, p1, p2, -w):
    r_rel = ground(sp.Matrix(p), p0)
    v = r_rel.jacobian([p0, p1, p2]) * sp.Matrix([r3, r4, r5])
    after.append((m, (r_rel + F2g.subs({q0: p0})).subs(newang), v.subs(newang)))
# masses keep their positions through the impact
for (m, rb, _), (m2, ra, _) in zip(before, [after[2], after[1], after[0]]):
    assert zero((rb - ra).norm() ** 2), "mass positions continuous"

H1g = ground(H1, q0)
Lb = [moment(before, F2g, ex, -1), moment(before, F2g, ey, 1), moment([before[0]], H1g, ey, 1) / M]
La = [moment(after, F2g, ex, -1), moment(after, F2g, ey, 1), moment([after[2]], H1g, ey, 1) / M]
Aimp = sp.Matrix(3, 3, lambda i, j: sp.diff(La[i], [r3, r4, r5][j]))
Bimp = sp.Matrix(3, 3, lambda i, j: sp.diff(Lb[i], [q3, q4, q5][j]))
Atab = sp.Matrix([
    [w**2 * (M + Mp / 4) + l**2 * (M / 4 + Mp) * c12**2 + M * l**2 * (c12 - c1 / 2) ** 2,
     (w * l / 2) * (M * s1 - (2 * M + Mp) * s12), (M * w * l / 2) * s1],
    [(w * l / 2) * (M * s1 - (2 * M + Mp) * s12), l**2 * (Mp + 3 * M / 2 - M * c2),
     (M * l**2 / 4) * (1 - 2 * c2)],
    [(w * l / 2) * s1, (l**2 / 4) * (1 - 2 * c2), l**2 / 4],
])
Btab = sp.Matrix([
    [(M + Mp) * l**2 * c1 * c12 - (M * l**2 / 4) * (c1**2 + c12**2) - Mp * w**2 / 4,
     -(w * l / 2) * (M + Mp) * s1, 0],
    [(w * l / 2) * (M + Mp) * s12, l**2 * ((M + Mp) * c2 - M / 2), -M * l**2 / 4],
    [0, -l**2 / 4, 0],
])
assert all(zero(e) for e in (Aimp - Atab)), "impact matrix A"
assert all(zero(e) for e in (Bimp - Btab)), "impact matrix B"
print("\nheel strike: A and B agree with the three angular-momentum balances")

cofA = Atab.adjugate().T

# the cofactors as models/spatial/spatial_impact.cpp writes them
A00, A01, A02, A11, A20, A21 = Atab[0, 0], Atab[0, 1], Atab[0, 2], Atab[1, 1], Atab[2, 0], Atab[2, 1]
code = {
    (0, 0): (l**4 / 16) * (M + 4 * Mp + 4 * M * s2**2),
    (0, 1): (l**3 * w / 8) * (2 * M * s2 * c1 + Mp * s12),
    (1, 0): (l**3 * w / 8) * (2 * M * s2 * c1 + Mp * s12),
    (0, 2): A01 * A21 - A11 * A20,
    (1, 1): (l**2 / 4) * ((M * c1**2 + Mp / 4) * w**2 + (M / 4 + Mp) * l**2 * c12**2
                          + M * l**2 * (c12 - c1 / 2) ** 2),
    (1, 2): A01 * A20 - A00 * A21,
    (2, 2): A00 * A11 - A01**2,
}
code[(2, 0)] = M * code[(0, 2)]
code[(2, 1)] = M * code[(1, 2)]
for (i, j), e in code.items():
    assert zero(e - cofA[i, j]), "impact cofactor C%d%d" % (i, j)
assert zero(A00 * code[(0, 0)] + A01 * code[(0, 1)] + A02 * code[(0, 2)] - Atab.det()), "det A"
# A is the mass matrix of the mirrored walker (-w) at the new angles, row 2 divided by M
mirrored = K.subs({w: -w, q1: q1 + q2, q2: -q2}, simultaneous=True)
assert all(zero(e) for e in (mirrored - Atab)), "A is the mirrored walker's scaled mass matrix"
print("heel strike: the written-out cofactors and det A check")

# ---- 30-digit reference values -------------------------------------------
mpmath.mp.dps = 30
sets = {
    "A": (5, 10, "9.81", 1, "0.1"), "B": (5, 10, "9.81", 1, "-0.1"),
    "C": (3, 7, "9.81", "0.8", "0.25"), "N": (0, 10, "9.81", 1, "0.1"),
}
rows = [
    ("A", ("0", "0", "0", "0", "0", "0")),
    ("A", ("0.03", "0.05", "-0.1", "-0.1", "0.6", "-1.5")),
    ("A", ("0.01", "-0.2", "0.4", "0.05", "0.9", "-0.3")),
    ("B", ("-0.05", "0.1", "-0.25", "0.2", "0.7", "-1.0")),
    ("C", ("0.3", "-0.7", "1.1", "0.8", "-1.3", "2.1")),
    ("N", ("0.05", "0.2", "-0.4", "0.1", "-0.5", "0.8")),
]
syms = [q0, q1, q2, q3, q4, q5, M, Mp, g, l, w]
Kf = sp.lambdify(syms, K, "mpmath")
hf = sp.lambdify(syms, h, "mpmath")
print("\nswing accelerations (a0, a1, a2), 30 digits:")
for name, st in rows:
    args = [mpmath.mpf(x) for x in st] + [mpmath.mpf(x) for x in sets[name]]
    a = mpmath.lu_solve(mpmath.matrix(Kf(*args).tolist()), mpmath.matrix(hf(*args).tolist()))
    print(" ", name, st, [mpmath.nstr(a[i], 20) for i in range(3)])

isets = {
    1: (5, 10, "9.81", 1, "0.1"), 2: ("2.5", "7.25", "3.7", "0.8", "-0.15"),
    4: (5, 10, "9.81", 1, "0"), 5: (0, 10, "9.81", 1, "0.1"),
}
cases = [
    (1, ("0", "0.2", "-0.4", "0", "1", "-1.5")),
    (1, ("0.04", "0.2", "-0.42", "0.05", "0.9", "-1.2")),
    (1, ("0.05", "0.25", "-0.5", "0", "0", "0")),
    (4, ("0", "0.2", "-0.4", "0.3", "1", "-1.5")),
    (5, ("0.1", "0.3", "-0.7", "0.2", "-0.5", "0.9")),
    (2, ("0.3", "-0.7", "1.3", "0.4", "-0.9", "1.7")),
]
Af = sp.lambdify(syms, Atab, "mpmath")
bf = sp.lambdify(syms, Btab * sp.Matrix([q3, q4, q5]), "mpmath")
Tf = sp.lambdify(syms, T, "mpmath")
print("\nimpact rates (r0, r1, r2) and kinetic energy before / after, 30 digits:")
for name, st in cases:
    args = [mpmath.mpf(x) for x in st] + [mpmath.mpf(x) for x in isets[name]]
    r = mpmath.lu_solve(mpmath.matrix(Af(*args).tolist()), mpmath.matrix(bf(*args).tolist()))
    after_args = list(args)
    after_args[0:6] = [args[0], args[1] + args[2], -args[2], r[0], r[1], r[2]]
    after_args[10] = -args[10]
    print(" ", name, st, [mpmath.nstr(r[i], 20) for i in range(3)],
          mpmath.nstr(Tf(*args), 12), mpmath.nstr(Tf(*after_args), 12))

ramp_rows = [
    ("A", "0.05", ("0.03", "0.05", "-0.1", "-0.1", "0.6", "-1.5")),
    ("C", "0.1", ("0.3", "-0.7", "1.1", "0.8", "-1.3", "2.1")),
    ("N", "-0.2", ("0.05", "0.2", "-0.4", "0.1", "-0.5", "0.8")),
]
hr = sp.Matrix([f0r, f1r, h2r]).subs(on_ramp)
hrf = sp.lambdify(syms + [slope], hr, "mpmath")
print("\nramp swing accelerations (a0, a1, a2), 30 digits:")
for name, sl, st in ramp_rows:
    args = [mpmath.mpf(x) for x in st] + [mpmath.mpf(x) for x in sets[name]]
    a = mpmath.lu_solve(mpmath.matrix(Kf(*args).tolist()),
                        mpmath.matrix(hrf(*args, mpmath.mpf(sl)).tolist()))
    print(" ", name, "slope", sl, st, [mpmath.nstr(a[i], 20) for i in range(3)])
