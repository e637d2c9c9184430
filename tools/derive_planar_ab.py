#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Derivation and check of the closed forms of the planar walker with its legs' mass anywhere.

The planar compass-gait walker of models/planar/ with each leg's point mass M at distance a
from its foot and b = L - a from the hip, and each leg's moment of inertia I about its own mass
point. Builds the masses' positions, derives the swing equations H(q) (dq2, dq3) = (f1, f2) by
Lagrange and the heel-strike map Q+ r = Q- v from two angular-momentum balances (the whole walker
about the new stance foot, the old stance leg about the hip), checks the forms that
models/planar_ab/planar_ab_model.cpp writes (the determinant as a sum of non-negative terms, the
cofactors, the new rates, the guard and the energies) symbolically, checks that the impact loses
exactly the kinetic energy of the velocity jumps (so it never gains any), checks that at a = L/2,
I = 0 everything is the planar walker's of models/planar/ (alpha = 0), prints the cofactors the
C++ is written from and 30-digit reference values for the unit tests.

Run: python3 tools/derive_planar_ab.py   (sympy 1.14, a few seconds)
"""

import mpmath
import sympy as sp

q0, q1, q2, q3 = sp.symbols("q0 q1 q2 q3", real=True)
r2, r3 = sp.symbols("r2 r3", real=True)  # the rates just after heel strike
M, Mp, g, L, a, I, slope = sp.symbols("M Mp g L a I slope", real=True)
b = L - a
delta = q0 - q1
c, s = sp.cos(delta), sp.sin(delta)


# sines and cosines of the angles as symbols bound by s^2 + c^2 = 1: an expression vanishes when
# the numerator of its expanded polynomial form reduces to zero modulo those three relations
_trig = {}
for _angle in (q0, q1, slope):
    _trig[sp.sin(_angle)], _trig[sp.cos(_angle)] = sp.symbols("S_%s C_%s" % (_angle, _angle))
_unit = [_trig[sp.sin(x)] ** 2 + _trig[sp.cos(x)] ** 2 - 1 for x in (q0, q1, slope)]


def zero(expr):
    numerator = sp.numer(sp.together(sp.expand_trig(expr)))
    polynomial = sp.expand(sp.expand(numerator).subs(_trig))
    if polynomial == 0:
        return True
    gens = list(_trig.values()) + sorted(polynomial.free_symbols - set(_trig.values()), key=str)
    return sp.reduced(polynomial, _unit, *gens)[1] == 0


def leg(angle):
    """Unit vector from a foot to the hip of a leg at `angle` (x down the slope, z normal)."""
    return sp.Matrix([sp.sin(angle), sp.cos(angle)])


def cross(r, v):
    return r[0] * v[1] - r[1] * v[0]


def height(r):
    """Height above the stance foot in gravity tilted by the slope (x down the slope)."""
    return r[1] * sp.cos(slope) - r[0] * sp.sin(slope)


def bodies(stance, swing, foot):
    """(mass, position, leg angle or None) of the stance leg's mass, the hip, the swing leg's."""
    hip = foot + L * leg(stance)
    return [(M, foot + a * leg(stance), stance), (Mp, hip, None), (M, hip - b * leg(swing), swing)]


def velocity(r, angles, rates):
    return r.jacobian(angles) * sp.Matrix(rates)


# ---- swing phase ---------------------------------------------------------
Q, V = [q0, q1], [q2, q3]
origin = sp.Matrix([0, 0])
swing_bodies = bodies(q0, q1, origin)
rate_of = {q0: q2, q1: q3}
# a leg turning at rate dq/dt spins at -dq/dt in the (x, z) orientation of `cross`
T = sum(m * (velocity(r, Q, V).T * velocity(r, Q, V))[0] / 2 for m, r, _ in swing_bodies)
T += I * (q2**2 + q3**2) / 2
Vpot = g * sum(m * height(r) for m, r, _ in swing_bodies)

H = sp.Matrix(2, 2, lambda i, j: sp.diff(T, V[i], V[j]))
Htab = sp.Matrix([[M * a**2 + (M + Mp) * L**2 + I, -M * L * b * c], [-M * L * b * c, M * b**2 + I]])
assert all(zero(e) for e in H - Htab), "mass matrix H"

# Lagrange: H a = f with f = dT/dq - (dH/dt) v - dV/dq
f = [sp.diff(T, Q[i]) - sum(sp.diff(H[i, j], Q[k]) * V[k] * V[j] for j in range(2)
                            for k in range(2)) - sp.diff(Vpot, Q[i]) for i in range(2)]
f1 = M * L * b * s * q3**2 + g * (M * a + (M + Mp) * L) * sp.sin(q0 + slope)
f2 = -M * L * b * s * q2**2 - g * M * b * sp.sin(q1 + slope)
assert zero(f[0] - f1) and zero(f[1] - f2), "forcing f"
print("swing: H and f agree with Lagrange's equations of the three masses and the legs' inertia")

# the determinant as planar_ab_model.cpp writes it: non-negative terms, no cancellation
det = M * b**2 * (M * a**2 + Mp * L**2) + (M * L * b * s) ** 2 + I * (
    M * (a**2 + b**2) + (M + Mp) * L**2 + I)
assert zero(det - Htab.det()), "det H"
# Cramer's rule: the cofactors of H
stance_num = Htab[1, 1] * f1 - Htab[0, 1] * f2
swing_num = Htab[0, 0] * f2 - Htab[0, 1] * f1
residual = Htab * sp.Matrix([stance_num, swing_num]) - det * sp.Matrix([f1, f2])
assert all(zero(e) for e in residual), "accelerations"
print("swing: det H = M b^2 (M a^2 + Mp L^2) + (M L b sin(q0 - q1))^2 + I (M (a^2 + b^2) + "
      "(M + Mp) L^2 + I) and Cramer's cofactors check")

# ---- heel strike ---------------------------------------------------------
# Just before: the swing foot F lands. Just after: the old swing leg (angle q1) stands on F, the
# old stance leg (angle q0) swings; new angles p0 = q1, p1 = q0, with rates r2, r3.
F = L * leg(q0) - L * leg(q1)
hip = L * leg(q0)
p0, p1 = sp.symbols("p0 p1", real=True)
new_angles = {p0: q1, p1: q0}
before = [(m, r, velocity(r, Q, V), rate_of.get(ang)) for m, r, ang in swing_bodies]
after = []
for m, r, ang in bodies(p0, p1, F):
    after.append((m, r.subs(new_angles), velocity(r, [p0, p1], [r2, r3]).subs(new_angles),
                  {p0: r2, p1: r3}.get(ang)))
# the masses keep their places: the old stance leg's is the new swing leg's and vice versa
for (_, rb, _, _), (_, ra, _, _) in zip(before, [after[2], after[1], after[0]]):
    assert zero((rb - ra).dot(rb - ra)), "mass positions continuous"


def momentum(items, point):
    """Angular momentum about `point` (absolute velocities), the legs' spin included; sign such
    that a walker turning forward (rates positive) has a positive one."""
    return -sum(m * cross(r - point, v) - (I * w if w is not None else 0) for m, r, v, w in items)


# the walker about F (the old stance foot leaves without an impulse); the old stance leg about the
# hip (the free hip transmits a force, no torque); the hip's moving is no impulse of its own
before_momenta = [momentum(before, F), momentum([before[0]], hip)]
after_momenta = [momentum(after, F), momentum([after[2]], hip)]
Qminus = sp.Matrix(2, 2, lambda i, j: sp.diff(before_momenta[i], V[j]))
Qplus = sp.Matrix(2, 2, lambda i, j: sp.diff(after_momenta[i], [r2, r3][j]))
k = I - M * a * b  # the old stance leg's momentum about the hip per unit rate, both legs alike
Qminus_tab = sp.Matrix([[k + (Mp * L**2 + 2 * M * a * L) * c, k], [k, 0]])
assert all(zero(e) for e in Qminus - Qminus_tab), "Q-"
# Q+ is the mass matrix at the new angles, its first row the sum of H's rows (H is even in delta)
assert all(zero(e) for e in Qplus - sp.Matrix([[1, 1], [0, 1]]) * Htab), "Q+"
print("\nheel strike: Q- and Q+ = [1 1; 0 1] H agree with the two angular-momentum balances")

# the new rates as planar_ab_model.cpp writes them, over the same det
H11, H12, H22 = Htab[0, 0], Htab[0, 1], Htab[1, 1]
gain = Mp * L**2 + 2 * M * a * L
new_stance_num = c * (H22 * gain + M * L * b * k) * q2 + H22 * k * q3
new_swing_num = (H11 * k + M * L * b * gain * c**2) * q2 + M * L * b * k * c * q3
residual = Qplus * sp.Matrix([new_stance_num, new_swing_num]) - det * Qminus * sp.Matrix(V)
assert all(zero(e) for e in residual), "new rates"
print("heel strike: the new rates check")

# Carnot: the impact loses the kinetic energy of the jumps of the masses' velocities and of the
# legs' spins. For any rates r2, r3, T- - T+ - (that loss) = sum m v+ . (v- - v+) is the post-impact
# rates times the jumps of the momenta conjugate to the new angles, which are the two balances'
# (the walker's about F minus the swinging leg's, and the swinging leg's): it vanishes wherever
# the balances hold, so the impact never gains kinetic energy
T_after = sum(m * (v.T * v)[0] / 2 for m, _, v, _ in after) + I * (r2**2 + r3**2) / 2
lost = sum(m * ((vb - va).T * (vb - va))[0] / 2 for (m, _, vb, _), (_, _, va, _)
           in zip(before, [after[2], after[1], after[0]]))
lost += I * ((q2 - r3) ** 2 + (q3 - r2) ** 2) / 2  # the spins: the old stance leg's q2 is r3's
walker_jump = before_momenta[0] - after_momenta[0]
leg_jump = before_momenta[1] - after_momenta[1]
assert zero(T - T_after - lost - (r2 * (walker_jump - leg_jump) + r3 * leg_jump)), "Carnot"
print("heel strike: T- - T+ = the kinetic energy of the velocity jumps (>= 0)")

# ---- guard and energies --------------------------------------------------
assert zero(F[1] - L * (sp.cos(q0) - sp.cos(q1))), "guard"
kinetic = (H11 * q2**2 + 2 * H12 * q2 * q3 + H22 * q3**2) / 2
potential = g * ((M * a + (M + Mp) * L) * sp.cos(q0 + slope) - M * b * sp.cos(q1 + slope))
assert zero(kinetic - T) and zero(potential - Vpot), "energies"
print("\nguard L (cos q0 - cos q1) and the energies (potential from the stance foot) check")

# ---- at a = L/2, I = 0: the planar walker of models/planar/ (alpha = 0) ---------------------
half = {a: L / 2, I: 0}
D = -3 * M - 4 * Mp + 2 * M * sp.cos(2 * delta)
planar = {
    "stance acceleration": 2 * (-2 * g * (M + Mp) * sp.sin(slope + q0)
                                + L * M * (2 * c * q2**2 - q3**2) * s
                                + g * M * sp.sin(slope - q0 + 2 * q1)) / (L * D),
    "swing acceleration": (2 * L * (5 * M + 4 * Mp) * q2**2 * s - 2 * L * M * q3**2
                           * sp.sin(2 * delta) - 2 * g * (3 * M + 2 * Mp)
                           * sp.sin(slope + 2 * q0 - q1) + 4 * g * (M + Mp)
                           * sp.sin(slope + q1)) / (L * D),
    "new stance rate": (-2 * (M + 2 * Mp) * c * q2 + M * q3) / D,
    "new swing rate": ((M - 4 * (M + Mp) * sp.cos(2 * delta)) * q2 + 2 * M * c * q3) / D,
    "kinetic energy": (L**2 * (5 * M / 4 + Mp) * q2**2 - M * L**2 * c * q2 * q3
                       + M * L**2 * q3**2 / 4) / 2,
    "potential energy": g * L * ((3 * M / 2 + Mp) * sp.cos(q0 + slope)
                                 - (M / 2) * sp.cos(q1 + slope)),
}
ours = [stance_num / det, swing_num / det, new_stance_num / det, new_swing_num / det, kinetic,
        potential]
for (name, theirs), mine in zip(planar.items(), ours):
    assert zero(sp.together(mine.subs(half) - theirs)), "a = L/2, I = 0: " + name
print("a = L/2, I = 0: accelerations, new rates and energies are the planar walker's (alpha = 0)")

# ---- the cofactors the C++ is written from --------------------------------
print("\nthe closed forms (c = cos(q0 - q1), s = sin(q0 - q1), b = L - a, k = I - M a b):")
print("  det          =", det)
print("  H11, H12, H22 =", H11, ",", H12, ",", H22)
print("  f1           =", f1)
print("  f2           =", f2)
print("  dq2/dt       = (H22 f1 - H12 f2) / det")
print("  dq3/dt       = (H11 f2 - H12 f1) / det")
print("  new q2       = (c (H22 (Mp L^2 + 2 M a L) + M L b k) q2 + H22 k q3) / det")
print("  new q3       = ((H11 k + M L b (Mp L^2 + 2 M a L) c^2) q2 + M L b k c q3) / det")

# ---- 30-digit reference values -------------------------------------------
# from H, f, Q- and Q+ as Lagrange and the balances give them (not the written forms), solved by
# mpmath's LU in 30 digits
mpmath.mp.dps = 30
params = {  # M, Mp, g, L, a, I, slope
    "D": ("5", "10", "9.81", "1", "0.5", "0", "0.05"),
    "A": ("5", "10", "9.81", "1", "0.3", "0", "0.05"),
    "B": ("2", "15", "9.81", "0.8", "0.6", "0.05", "-0.04"),
    "C": ("3", "7", "1.62", "1.3", "0", "0.2", "0.3"),
    "E": ("4", "6", "9.81", "1", "1", "0.1", "0"),  # the legs' mass at the hip, their inertia
}
states = [
    ("D", ("0.2", "-0.3", "-1.1", "0.4")),
    ("A", ("0.2", "-0.3", "-1.1", "0.4")),
    ("A", ("-0.15", "0.25", "0.9", "-1.8")),
    ("B", ("0.2", "-0.3", "-1.1", "0.4")),
    ("B", ("0.6", "-1.1", "3", "-4")),
    ("C", ("-0.15", "0.25", "0.9", "-1.8")),
    ("E", ("0.2", "-0.3", "-1.1", "0.4")),
]
syms = [q0, q1, q2, q3, M, Mp, g, L, a, I, slope]
Hf = sp.lambdify(syms, H, "mpmath")
ff = sp.lambdify(syms, sp.Matrix(f), "mpmath")
Qmf = sp.lambdify(syms, Qminus * sp.Matrix(V), "mpmath")
Qpf = sp.lambdify(syms, Qplus, "mpmath")
Tf = sp.lambdify(syms, T, "mpmath")
Vf = sp.lambdify(syms, Vpot, "mpmath")
print("\nreference rows {set, state, dq2/dt, dq3/dt, new q2, new q3, kinetic, potential}, 17 digits"
      " (sets M, Mp, g, L, a, I, slope: %s):" % "; ".join(
          "%s = %s" % (k, ", ".join(v)) for k, v in params.items()))
for name, state in states:
    args = [mpmath.mpf(x) for x in state + params[name]]
    acc = mpmath.lu_solve(mpmath.matrix(Hf(*args).tolist()), mpmath.matrix(ff(*args).tolist()))
    new = mpmath.lu_solve(mpmath.matrix(Qpf(*args).tolist()), mpmath.matrix(Qmf(*args).tolist()))
    values = [acc[0], acc[1], new[0], new[1], Tf(*args), Vf(*args)]
    print("  {kSet%s, {%s}, %s}," % (name, ", ".join(state), ", ".join(
        mpmath.nstr(v, 17, min_fixed=1, max_fixed=0) for v in values)))
