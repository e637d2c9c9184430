# SPDX-License-Identifier: BSD-3-Clause
"""The same answers as Octave: tavik_walk and the plug-ins in octave-cli against the module, bit
for bit, and the same message for the same bad input."""
import os
import subprocess

import numpy as np
import pytest

import tavik
from conftest import GUESS, ROOT, octave_command, same_bits

pytestmark = pytest.mark.octave

MEX = os.path.join(ROOT, "build", "mex")

# Every value as %.17g (exact for doubles: it reads back as the same bits), one named row each;
# messages of rejected calls as 'msg <name> <text>'.
OCTAVE_SCRIPT = r"""
addpath('%(mex)s');
out = fopen('%(out)s', 'w');
put = @(name, v) fprintf(out, '%%s %%s\n', name, strtrim(sprintf('%%.17g ', v)));
p = struct('M', 5, 'Mp', 10, 'g', 9.81, 'L', 1, 'alpha', 0, 'slope', 3*pi/180, 'c', 0.5);
fp = tavik_walk('fixedpoint', 'planar', p, [-0.27; 1.09; 0.38]);
put('fp.x', fp.x); put('fp.J', fp.J'); put('fp.eigs.re', real(fp.eigs));
put('fp.eigs.im', imag(fp.eigs)); put('fp.period', fp.period); put('fp.residual', fp.residual);
put('fp.radius', fp.spectral_radius);
ct = tavik_walk('continue', 'planar', p, 'slope', [3 4.5 0.5] * (pi / 180), fp.x, ...
                struct('Progress', false));
put('cont.radius', ct.spectral_radius); put('cont.bifurcations', [ct.bifurcations.value]);
put('cont.doubling', ct.doubling.value);
bd = tavik_walk('boundary', 'planar', setfield(p, 'slope', 4 * (pi / 180)), 'slope', ...
                [4 5 0.1] * (pi / 180), 'Mp/M', [2 2.4 0.2], [-0.27; 1.09; 0.38], ...
                struct('Progress', false));
put('boundary.at', bd.at);
ab = struct('M', 5, 'Mp', 10, 'g', 9.81, 'L', 1, 'a', 0.9, 'I', 0, 'slope', 3*pi/180);
fd = tavik_walk('curve', 'planar_ab', ab, 'fold', 'slope', ...
                [0.0524 0.3 0.002], 'a/L', [0.9 0.95 0.01], [-0.27; 1.09; 0.38], ...
                struct('Progress', false));
put('fold.at', fd.at); put('fold.values', fd.values);
st = tavik_walk('step', 'planar', p, fp.q + [0.01; 0; 0; 0; 0]);
put('step.qplus', st.qplus); put('step.period', st.period); put('step.lost', st.lost);
values = linspace(3, 5, 21) * pi / 180;
sw = tavik_walk('sweep', 'planar', p, 'slope', values, fp.x, struct('Progress', false));
put('sweep.angles', sw.angles); put('sweep.period', sw.period); put('sweep.steps', sw.steps);
angles = linspace(-0.40, -0.18, 41); rates = linspace(0.80, 1.60, 41);
[A, R] = meshgrid(angles, rates); S = fp.x(3) * R / fp.x(2);
b = tavik_walk('basin', 'planar', p, [A(:)'; R(:)'; S(:)'], fp.x, ...
               struct('MaxSteps', 60, 'Progress', false));
put('basin.outcome', b.outcome); put('basin.steps', b.steps); put('basin.period', b.period);
addpath('%(toolbox)s'); tavik_path;
light = planar_walker('M', 4, 'Mp', 12, 'L', 0.9, 'slope', 2.5*pi/180);
dm = basin_map(light, linspace(-0.33, -0.21, 7), linspace(0.85, 1.25, 5));
put('default.outcome', dm.outcome); put('default.steps', dm.steps);
put('default.period', dm.period); put('default.grazing', dm.grazing); put('default.grazed', dm.grazed);
ab = struct('M', 5, 'Mp', 10, 'g', 9.81, 'L', 1, 'a', 0.3, 'I', 0.01, 'slope', 3*pi/180);
afp = tavik_walk('fixedpoint', 'planar_ab', ab, [-0.27; 1.09; 0.38]);
put('ab.fp.x', afp.x); put('ab.fp.q', afp.q); put('ab.fp.J', afp.J');
put('ab.fp.eigs.re', real(afp.eigs)); put('ab.fp.eigs.im', imag(afp.eigs));
am = tavik_walk('map', 'planar_ab', ab, afp.x + [0.01; 0; 0]); put('ab.map.P', am.P); put('ab.map.J', am.J');
aw = tavik_walk('walk', 'planar_ab', ab, afp.q + [0.01; 0; 0; 0], 5);
put('ab.walk.qplus', aw.qplus); put('ab.walk.lost', aw.lost);
act = tavik_walk('continue', 'planar_ab', ab, 'a/L', [0.3 0.4 0.05], afp.x, struct('Progress', false));
put('ab.cont.radius', act.spectral_radius);
asl = tavik_walk('continue', 'planar_ab', setfield(ab, 'a', 0.5), 'slope', [4 5 0.25] * (pi / 180), ...
                 [-0.3; 1.15; 0.15], struct('Progress', false));
put('ab.doubling', asl.doubling.value);
apg = tavik_walk('periodic', 'planar_ab', ab, afp.x, 2); put('ab.periodic.x', apg.x);
aly = tavik_walk('lyapunov', 'planar_ab', ab, afp.x, 64, struct('Progress', false));
put('ab.lyapunov', aly.per_step);
acs = tavik_walk('cascade', 'planar_ab', setfield(ab, 'a', 0.5), 'slope', [4 5 0.25] * (pi / 180), ...
                 [-0.3; 1.15; 0.15], 1, struct('Progress', false));
put('ab.cascade', acs.doublings);
q4 = [-0.2; 0.25; 1.1; -0.3];
put('ab.dynamics', tavik_walk('step', 'planar_ab', ab, q4, struct('MaxTime', 0.05)).qend);
sp = struct('M', 5, 'Mp', 10, 'g', 9.81, 'l', 1, 'slope', 0, 'w', 0.02);
wk = tavik_walk('walk', 'spatial', sp, [0; -0.2; 0.4; -0.04; 0.8; -1.2], 10);
put('spatial.qplus', wk.qplus); put('spatial.w_next', wk.w_next);
global M Mp g L alpha slope c l w
M = 5; Mp = 10; g = 9.81; L = 1; alpha = 0; slope = 3*pi/180; c = 0.5; l = 1; w = 0.1;
q5 = [-0.2; 0.25; 1.1; -0.3; 0.05]; q6 = [0.05; -0.2; 0.4; -0.04; 0.8; -1.2];
put('tavik2.s', tavik2(q5)); put('tavik2.i', tavik2(q5, 'i')); put('tavik2.g', tavik2(q5, 'g'));
put('tavik3.s', tavik3(q6)); put('tavik3.i', tavik3(q6, 'i')); g3 = tavik3(q6, 'g');
put('tavik3.g', g3(1));
bad = {{'step', 'planar', p, [0 0 0]}, {'step', 'planar', setfield(p, 'M', -1), zeros(5, 1)}, ...
       {'step', 'planar', rmfield(p, 'c'), zeros(5, 1)}, ...
       {'step', 'planar', p, zeros(5, 1), struct('RelTol', 1)}, ...
       {'step', 'planar', p, zeros(5, 1), struct('MaxSteps', 2.5)}, ...
       {'walk', 'planar', p, zeros(5, 1), 0}, {'sweep', 'spatial', sp, 'slope', 0.05, [1; 2; 3]}, ...
       {'sweep', 'planar', p, 'mass', 0.05, [1; 2; 3]}, ...
       {'continue', 'planar', p, 'slope', [0.05 0.06 0], [1; 2; 3]}, %(reader)s, %(arguments)s};
for k = 1:numel(bad)
  try
    tavik_walk(bad{k}{:});
    fprintf(out, 'msg %%d (none)\n', k);
  catch e
    fprintf(out, 'msg %%d %%s\n', k, e.message);
  end
end
walkers = {'planar', planar_walker(); 'spatial', spatial_walker(); 'planar_ab', planar_ab_walker()};
for j = 1:3
  names = fieldnames(walkers{j, 2}.params);
  for k = 1:numel(names)
    fprintf(out, 'param %%s %%s %%.17g\n', walkers{j, 1}, names{k}, walkers{j, 2}.params.(names{k}));
  end
end
t = tavik_walk('options');
for k = 1:numel(t)
  fprintf(out, 'option %%s %%s %%s\n', t(k).name, t(k).kind, strtrim(sprintf('%%.17g ', t(k).default)));
end
c = tavik_walk('commands');
kinds = {'planar', p; 'spatial', sp; 'planar_ab', ab};
for k = 1:numel(c)
  fprintf(out, 'command %%s %%s\n', c(k).name, c(k).form);
  for j = 1:3
    try
      tavik_walk(c(k).name, kinds{j, 1}, kinds{j, 2});
      fprintf(out, 'refused %%s %%s (none)\n', c(k).name, kinds{j, 1});
    catch e
      fprintf(out, 'refused %%s %%s %%s\n', c(k).name, kinds{j, 1}, e.message);
    end
  end
end
fclose(out);
"""

P = tavik.PlanarParams()
SP = tavik.SpatialParams(w=0.02)
Q5 = [-0.2, 0.25, 1.1, -0.3, 0.05]
Q6 = [0.05, -0.2, 0.4, -0.04, 0.8, -1.2]
ZEROS = [0.0] * 5
BAD = [
    lambda: tavik.step(P, [0, 0, 0]),
    lambda: tavik.step(tavik.PlanarParams(M=-1), ZEROS),
    lambda: tavik.step({k: v for k, v in vars(P).items() if k != "c"}, ZEROS),
    lambda: tavik.step(P, ZEROS, RelTol=1),
    lambda: tavik.step(P, ZEROS, MaxSteps=2.5),
    lambda: tavik.walk(P, ZEROS, 0),
    # (a planar-only command in both bindings: the spatial walker has no attractor sweep)
    lambda: tavik.sweep(SP, "slope", [0.05], [1, 2, 3]),
    lambda: tavik.sweep(P, "mass", [0.05], [1, 2, 3]),
    lambda: tavik.continuation(P, "slope", [0.05, 0.06, 0], [1, 2, 3]),
]

# The engine's request reader on both sides (engine/interface.h): (walker, parameters changed,
# options) of a step from rest, each rejected with one text.
READER = [
    ("planar", {"slope": 2.5}, {}),
    ("planar", {"alpha": -0.6}, {}),
    ("spatial", {"slope": 1.0}, {}),
    ("planar", {"L": np.inf}, {}),
    ("planar", {}, {"Reltol": 1e-9}),
    ("planar", {}, {"MaxTime": np.inf}),
    ("planar", {}, {"RelTol": "x"}),
    ("planar", {}, {"Block": 65}),
    ("planar", {}, {"Threads": -1}),
    ("planar", {}, {"MaxSolverSteps": 0}),
    ("planar", {}, {"LyapunovSteps": 1.5}),
    ("planar", {}, {"Progress": "loud"}),
    ("planar", {}, {"Progress": "lines", "MinAhead": -1}),
    ("spatial", {}, {"RollLimit": 0}),
]


def octave_value(v):
    if isinstance(v, str):
        return "'" + v + "'"
    return {np.inf: "Inf", -np.inf: "-Inf"}.get(v, "%.17g" % v)


def octave_call(kind, changed, opts):
    params = "p" if kind == "planar" else "sp"
    for name, value in changed.items():
        params = f"setfield({params}, '{name}', {octave_value(value)})"
    fields = ", ".join(f"'{n}', {octave_value(v)}" for n, v in opts.items())
    return f"{{'step', '{kind}', {params}, zeros({5 if kind == 'planar' else 6}, 1), struct({fields})}}"


def python_call(kind, changed, opts):
    params = (tavik.PlanarParams if kind == "planar" else tavik.SpatialParams)(**changed)
    return lambda: tavik.step(params, [0.0] * (5 if kind == "planar" else 6), **opts)


BAD += [python_call(*case) for case in READER]

# The engine's argument reader on both sides (engine/arguments.h): the commands' own inputs, as
# Octave writes them and as Python does (states are Octave's columns and Python's rows; the texts
# that name that layout are the only ones that differ, and those cases are left out here).
G = "[-0.27; 1.09; 0.38]"
WALKERS = "struct('gait', %s, 'sigma', 0.01, 'walkers', 4)" % G
ARGUMENTS = [
    ("{'step', 'planar', p, true(5, 1)}", lambda: tavik.step(P, [True] * 5)),
    ("{'step', 'spatial', sp, [0 0 NaN 0 0 0]}", lambda: tavik.step(SP, [0, 0, np.nan, 0, 0, 0])),
    ("{'walk', 'planar', p, zeros(5, 1), 2.5}", lambda: tavik.walk(P, ZEROS, 2.5)),
    ("{'walk', 'planar', p, zeros(5, 1), true}", lambda: tavik.walk(P, ZEROS, True)),
    ("{'walk', 'planar', p, zeros(5, 1), 50, struct('MaxSteps', 10)}",
     lambda: tavik.walk(P, ZEROS, 50, MaxSteps=10)),
    ("{'map', 'planar', p, [1 2]}", lambda: tavik.step_map(P, [1, 2])),
    ("{'fixedpoint', 'planar', p, [1 2 3 4]}", lambda: tavik.fixed_point(P, [1, 2, 3, 4])),
    ("{'continue', 'planar', p, 5, [0 1 0.1], %s}" % G,
     lambda: tavik.continuation(P, 5, [0, 1, 0.1], GUESS)),
    ("{'continue', 'planar', p, 'slope', [0 1], %s}" % G,
     lambda: tavik.continuation(P, "slope", [0, 1], GUESS)),
    ("{'continue', 'planar', p, 'slope', [0 NaN 0.1], %s}" % G,
     lambda: tavik.continuation(P, "slope", [0, np.nan, 0.1], GUESS)),
    ("{'continue', 'planar', p, 'slope', {0, 1, 0.1}, %s}" % G,
     lambda: tavik.continuation(P, "slope", ["0", "1", "0.1"], GUESS)),
    ("{'continue', 'planar', p, 'slope', [0 1 1e-5], %s}" % G,
     lambda: tavik.continuation(P, "slope", [0, 1, 1e-5], GUESS)),
    ("{'continue', 'planar', p, 'slope', [0 0.1 0.01], [1; 2]}",
     lambda: tavik.continuation(P, "slope", [0, 0.1, 0.01], [1, 2])),
    ("{'sweep', 'planar', p, 'slope', [], %s}" % G, lambda: tavik.sweep(P, "slope", [], GUESS)),
    ("{'sweep', 'planar', p, 'slope', true(1, 2), %s}" % G,
     lambda: tavik.sweep(P, "slope", [True, True], GUESS)),
    ("{'sweep', 'planar', p, 'slope', [0.05 Inf], %s}" % G,
     lambda: tavik.sweep(P, "slope", [0.05, np.inf], GUESS)),
    ("{'sweep', 'planar', p, 'slope', [0.05 0.06 0.07], [1 1; 2 2; 3 3]}",
     lambda: tavik.sweep(P, "slope", [0.05, 0.06, 0.07], [[1, 2, 3], [1, 2, 3]])),
    ("{'basin', 'planar', p, [NaN; 1; 2], %s}" % G,
     lambda: tavik.basin(P, [[np.nan, 1, 2]], GUESS)),
    ("{'basin', 'planar', p, [1; 2; 3], [1 2]}", lambda: tavik.basin(P, [[1, 2, 3]], [1, 2])),
    ("{'boundary', 'planar', p, 'L', [1 2 0.1], 'L', [1 2 0.1], %s}" % G,
     lambda: tavik.boundary(P, "L", [1, 2, 0.1], "L", [1, 2, 0.1], GUESS)),
    ("{'boundary', 'planar', p, 'L', [1 2 0.1], 'c', [1 2 0], %s}" % G,
     lambda: tavik.boundary(P, "L", [1, 2, 0.1], "c", [1, 2, 0], GUESS)),
    ("{'periodic', 'planar', p, %s, 0}" % G, lambda: tavik.periodic_gait(P, GUESS, 0)),
    ("{'periodic', 'planar', p, %s, 2.5}" % G, lambda: tavik.periodic_gait(P, GUESS, 2.5)),
    ("{'periodic', 'planar', p, [1 1; 2 2; 3 3], 3}",
     lambda: tavik.periodic_gait(P, [[1, 2, 3], [1, 2, 3]], 3)),
    ("{'cascade', 'planar', p, 'slope', [0.05 0.06 0.01], %s, 13}" % G,
     lambda: tavik.cascade(P, "slope", [0.05, 0.06, 0.01], GUESS, 13)),
    ("{'cascade', 'planar', p, 'slope', [0.05 0.05 0.01], %s, 2}" % G,
     lambda: tavik.cascade(P, "slope", [0.05, 0.05, 0.01], GUESS, 2)),
    ("{'cascade', 'planar', p, 'slope', [0.05 0.06 0.01], zeros(3, 33), 2}",
     lambda: tavik.cascade(P, "slope", [0.05, 0.06, 0.01], np.zeros((33, 3)), 2)),
    ("{'lyapunov', 'planar', p, %s, 10}" % G, lambda: tavik.lyapunov(P, GUESS, 10)),
    ("{'lyapunov', 'planar', p, %s, [-1 100]}" % G,
     lambda: tavik.lyapunov(P, GUESS, 100, transient=-1)),
    ("{'lyapunov', 'planar', p, [1 2], 100}", lambda: tavik.lyapunov(P, [1, 2], 100)),
    ("{'terrain', 'planar', p, 'walk', %s}" % WALKERS,
     lambda: tavik.terrain(P, "walk", {"gait": GUESS})),
    ("{'terrain', 'planar', p, 5, %s}" % WALKERS, lambda: tavik.terrain(P, 5, {"gait": GUESS})),
    ("{'terrain', 'planar', p, 'walkers', 5}", lambda: tavik.terrain(P, "walkers", 5)),
    ("{'terrain', 'planar', p, 'walkers', struct('gait', %s, 'sgima', 0.01)}" % G,
     lambda: tavik.terrain(P, "walkers", {"gait": GUESS, "sgima": 0.01})),
    ("{'terrain', 'planar', p, 'walkers', struct('gait', %s, 'walkers', 4)}" % G,
     lambda: tavik.terrain(P, "walkers", {"gait": GUESS, "walkers": 4})),
    ("{'terrain', 'planar', p, 'walkers', struct('gait', %s, 'sigma', 2, 'walkers', 4)}" % G,
     lambda: tavik.terrain(P, "walkers", {"gait": GUESS, "sigma": 2, "walkers": 4})),
    ("{'terrain', 'planar', p, 'walkers', struct('gait', %s, 'sigma', true, 'walkers', 4)}" % G,
     lambda: tavik.terrain(P, "walkers", {"gait": GUESS, "sigma": True, "walkers": 4})),
    ("{'terrain', 'planar', p, 'walkers', struct('gait', %s, 'sigma', 0.01, 'walkers', 2.5)}" % G,
     lambda: tavik.terrain(P, "walkers", {"gait": GUESS, "sigma": 0.01, "walkers": 2.5})),
    ("{'terrain', 'planar', p, 'walkers', struct('gait', [1 2], 'sigma', 0.01, 'walkers', 4)}",
     lambda: tavik.terrain(P, "walkers", {"gait": [1, 2], "sigma": 0.01, "walkers": 4})),
    ("{'terrain', 'planar', p, 'heights', struct('gait', %s, 'dh', [0 2])}" % G,
     lambda: tavik.terrain(P, "heights", {"gait": GUESS, "dh": [0, 2]})),
    ("{'terrain', 'planar', p, 'heights', struct('gait', %s, 'dh', [0 NaN])}" % G,
     lambda: tavik.terrain(P, "heights", {"gait": GUESS, "dh": [0, np.nan]})),
    ("{'terrain', 'planar', p, 'largest', struct('gait', %s, 'scan', [0 1])}" % G,
     lambda: tavik.terrain(P, "largest", {"gait": GUESS, "scan": [0, 1]})),
    ("{'terrain', 'planar', p, 'sensitivity', struct('gait', %s, 'steps', 0)}" % G,
     lambda: tavik.terrain(P, "sensitivity", {"gait": GUESS, "steps": 0})),
    ("{'terrain', 'planar', p, 'markov', struct('gait', %s, 'sigma', 0.5)}" % G,
     lambda: tavik.terrain(P, "markov", {"gait": GUESS, "sigma": 0.5})),
    ("{'terrain', 'planar', p, 'replay', struct('gait', %s, 'sigma', 0.01, 'seed', -1)}" % G,
     lambda: tavik.terrain(P, "replay", {"gait": GUESS, "sigma": 0.01, "seed": -1})),
]

# the spatial walker's commands: its reduced states, parameters, weights and controllers
X5 = [0.0, -0.2, 0.0, -1.1, 0.4]
OX5 = "[0; -0.2; 0; -1.1; 0.4]"


def controller(x=OX5, w="0.02", K="zeros(1, 5)"):
    return "struct('x', %s, 'w', %s, 'K', %s)" % (x, w, K)


C = {"x": X5, "w": 0.02, "K": [0.0] * 5}
ARGUMENTS += [
    ("{'map', 'spatial', sp, [1 2 3]}", lambda: tavik.step_map(SP, [1, 2, 3])),
    ("{'fixedpoint', 'spatial', sp, [0 0 NaN 0 0]}",
     lambda: tavik.fixed_point(SP, [0, 0, np.nan, 0, 0])),
    ("{'fixedpoint', 'spatial', sp, true(1, 5)}", lambda: tavik.fixed_point(SP, [True] * 5)),
    ("{'continue', 'spatial', sp, 'L', [0 0.1 0.01], %s}" % OX5,
     lambda: tavik.continuation(SP, "L", [0, 0.1, 0.01], X5)),
    ("{'continue', 'spatial', sp, '', [0 0.1 0.01], %s}" % OX5,
     lambda: tavik.continuation(SP, "", [0, 0.1, 0.01], X5)),
    ("{'continue_gait', 'spatial', sp, 'w', [0 0.1 0], %s}" % OX5,
     lambda: tavik.continue_gait(SP, "w", [0, 0.1, 0], X5)),
    ("{'continue', 'spatial', sp, 'w', [0 0.1 0.01], [1 2 3]}",
     lambda: tavik.continuation(SP, "w", [0, 0.1, 0.01], [1, 2, 3])),
    ("{'basin', 'spatial', sp, [NaN; 0; 0; 0; 0], %s}" % OX5,
     lambda: tavik.basin(SP, [[np.nan, 0, 0, 0, 0]], X5)),
    ("{'basin', 'spatial', sp, zeros(5, 1), [1 2]}", lambda: tavik.basin(SP, [X5], [1, 2])),
    ("{'basin', 'spatial', sp, zeros(5, 1), struct('x', %s, 'w', 0.02)}" % OX5,
     lambda: tavik.basin(SP, [X5], {"x": X5, "w": 0.02})),
    ("{'basin', 'spatial', sp, zeros(5, 1), %s}" % controller(K="zeros(1, 4)"),
     lambda: tavik.basin(SP, [X5], dict(C, K=[0.0] * 4))),
    ("{'lqr', 'planar', p, %s, [], []}" % OX5, lambda: tavik.lqr(P, X5)),
    ("{'lqr', 'spatial', sp, %s, ones(4), []}" % OX5, lambda: tavik.lqr(SP, X5, np.ones((4, 4)))),
    ("{'lqr', 'spatial', sp, %s, true(1, 5), []}" % OX5, lambda: tavik.lqr(SP, X5, [True] * 5)),
    ("{'lqr', 'spatial', sp, %s, [1 1 NaN 1 1], []}" % OX5,
     lambda: tavik.lqr(SP, X5, [1, 1, np.nan, 1, 1])),
    ("{'lqr', 'spatial', sp, %s, [], -1}" % OX5, lambda: tavik.lqr(SP, X5, None, -1)),
    ("{'lqr', 'spatial', sp, %s, [], true}" % OX5, lambda: tavik.lqr(SP, X5, None, True)),
    ("{'lqr', 'spatial', sp, [1 2], [], []}", lambda: tavik.lqr(SP, [1, 2])),
    ("{'control', 'planar', p, %s, 10, %s}" % (OX5, controller()),
     lambda: tavik.controlled_walk(P, X5, 10, C)),
    ("{'control', 'spatial', sp, %s, 0, %s}" % (OX5, controller()),
     lambda: tavik.controlled_walk(SP, X5, 0, C)),
    ("{'control', 'spatial', sp, %s, 50, %s, struct('MaxSteps', 10)}" % (OX5, controller()),
     lambda: tavik.controlled_walk(SP, X5, 50, C, MaxSteps=10)),
    ("{'control', 'spatial', sp, %s, 10, 5}" % OX5, lambda: tavik.controlled_walk(SP, X5, 10, 5)),
    ("{'control', 'spatial', sp, %s, 10, %s}" % (OX5, controller(x="[1 2]")),
     lambda: tavik.controlled_walk(SP, X5, 10, dict(C, x=[1, 2]))),
    ("{'control', 'spatial', sp, %s, 10, %s}" % (OX5, controller(w="Inf")),
     lambda: tavik.controlled_walk(SP, X5, 10, dict(C, w=np.inf))),
    ("{'control', 'spatial', sp, %s, 10, %s}" % (OX5, controller(w="true")),
     lambda: tavik.controlled_walk(SP, X5, 10, dict(C, w=True))),
    ("{'control', 'spatial', sp, %s, 10, %s}" % (OX5, controller(K="[0 0 NaN 0 0]")),
     lambda: tavik.controlled_walk(SP, X5, 10, dict(C, K=[0, 0, np.nan, 0, 0]))),
]
# the planar_ab walker's own inputs: its state, its parameters to vary, its commands
AB = tavik.PlanarABParams(a=0.3, I=0.01)
ARGUMENTS += [
    ("{'step', 'planar_ab', ab, zeros(5, 1)}", lambda: tavik.step(AB, ZEROS)),
    ("{'fixedpoint', 'planar_ab', setfield(setfield(ab, 'a', 1), 'I', 0), %s}" % G,
     lambda: tavik.fixed_point(tavik.PlanarABParams(a=1, I=0), GUESS)),
    ("{'continue', 'planar_ab', ab, 'c', [0 0.1 0.01], %s}" % G,
     lambda: tavik.continuation(AB, "c", [0, 0.1, 0.01], GUESS)),
    ("{'sweep', 'planar_ab', ab, 'alpha', 0.05, %s}" % G,
     lambda: tavik.sweep(AB, "alpha", [0.05], GUESS)),
    ("{'boundary', 'planar_ab', ab, 'a/L', [0.3 0.4 0.1], 'a/L', [0.3 0.4 0.1], %s}" % G,
     lambda: tavik.boundary(AB, "a/L", [0.3, 0.4, 0.1], "a/L", [0.3, 0.4, 0.1], GUESS)),
    ("{'terrain', 'planar_ab', ab, 'walkers', struct('gait', %s, 'sigma', 2, 'walkers', 4)}" % G,
     lambda: tavik.terrain(AB, "walkers", {"gait": GUESS, "sigma": 2, "walkers": 4})),
    ("{'control', 'planar_ab', ab, %s, 10, %s}" % (OX5, controller()),
     lambda: tavik.controlled_walk(AB, X5, 10, C)),
]
BAD += [python for _, python in ARGUMENTS]


@pytest.fixture(scope="module")
def octave(tmp_path_factory):
    command = octave_command()
    if command is None:
        pytest.skip("octave-cli is not installed: the comparison with tavik_walk cannot run")
    if not os.path.exists(os.path.join(MEX, "tavik_walk.mex")):
        pytest.skip("build/mex/tavik_walk.mex is not built: run make plugins")
    out = tmp_path_factory.mktemp("octave") / "values.txt"
    reader = ", ".join(octave_call(*case) for case in READER)
    arguments = ", ".join(octave for octave, _ in ARGUMENTS)
    script = OCTAVE_SCRIPT % {"mex": MEX, "out": out, "toolbox": os.path.join(ROOT, "toolbox"),
                              "reader": reader, "arguments": arguments}
    subprocess.run(command + ["--eval", script], check=True, timeout=600)
    values, messages, table, parameters, commands = {}, {}, [], [], []
    for line in out.read_text().splitlines():
        name, _, rest = line.partition(" ")
        if name == "command":
            commands.append(tuple(rest.split(" ", 1)))
        elif name == "refused":
            command, kind, text = rest.split(" ", 2)
            messages[(command, kind)] = text
        elif name == "msg":
            k, _, text = rest.partition(" ")
            messages[int(k)] = text
        elif name == "param":
            kind, parameter, value = rest.split(" ")
            parameters.append((kind, parameter, float(value)))
        elif name == "option":
            option, kind, default = (rest.split(" ", 2) + [""])[:3]
            table.append((option, kind, default))
        else:
            values[name] = np.array([float(v) for v in rest.split()])
    values["options"] = table
    values["commands"] = commands
    values["parameters"] = parameters
    return values, messages


def test_the_engine_gives_tavik_walks_numbers(octave):
    o, _ = octave
    fp = tavik.fixed_point(P, GUESS)
    assert same_bits(fp.x, o["fp.x"]) and same_bits(fp.J.ravel(), o["fp.J"])
    assert same_bits(fp.eigs.real, o["fp.eigs.re"]) and same_bits(fp.eigs.imag, o["fp.eigs.im"])
    assert same_bits(fp.period, o["fp.period"]) and same_bits(fp.residual, o["fp.residual"])
    assert same_bits(fp.spectral_radius, o["fp.radius"])
    deg = np.pi / 180
    ct = tavik.continuation(P, "slope", np.array([3, 4.5, 0.5]) * deg, fp.x)
    assert same_bits(ct.spectral_radius, o["cont.radius"])
    assert same_bits([b.value for b in ct.bifurcations], o["cont.bifurcations"])
    assert same_bits(ct.doubling.value, o["cont.doubling"])
    bd = tavik.boundary(tavik.PlanarParams(slope=4 * deg), "slope", np.array([4, 5, 0.1]) * deg,
                        "Mp/M", [2, 2.4, 0.2], GUESS)
    assert same_bits(bd.at, o["boundary.at"])
    fd = tavik.bifurcation_curve(tavik.PlanarABParams(a=0.9), "fold", "slope",
                                 [0.0524, 0.3, 0.002], "a/L", [0.9, 0.95, 0.01], GUESS)
    assert fd.kind == "fold" and fd.values[-1] == 0.95
    assert same_bits(fd.at, o["fold.at"]) and same_bits(fd.values, o["fold.values"])
    st = tavik.step(P, fp.q + [0.01, 0, 0, 0, 0])
    assert same_bits(st.qplus, o["step.qplus"]) and same_bits(st.period, o["step.period"])
    assert same_bits(st.lost, o["step.lost"])
    sw = tavik.sweep(P, "slope", np.linspace(3, 5, 21) * np.pi / 180, fp.x)
    assert same_bits(sw.angles.ravel(), o["sweep.angles"])  # Octave's columns, our rows
    assert same_bits(sw.period, o["sweep.period"]) and same_bits(sw.steps, o["sweep.steps"])
    b = tavik.basin_grid(P, np.linspace(-0.40, -0.18, 41), np.linspace(0.80, 1.60, 41),
                         MaxSteps=60)
    assert same_bits(b.outcome.ravel(), o["basin.outcome"])
    assert same_bits(b.steps.ravel(), o["basin.steps"])
    assert same_bits(b.period.ravel(), o["basin.period"])
    wk = tavik.walk(SP, [0, -0.2, 0.4, -0.04, 0.8, -1.2], 10)
    assert same_bits(wk.qplus.ravel(), o["spatial.qplus"])
    assert same_bits(wk.w_next, o["spatial.w_next"])


def test_the_planar_ab_walker_gives_tavik_walks_numbers(octave):
    # every command the planar_ab walker takes, at a leg mass nearer the foot with inertia
    o, _ = octave
    ab = tavik.PlanarABParams(a=0.3, I=0.01)
    fp = tavik.fixed_point(ab, GUESS)
    assert same_bits(fp.x, o["ab.fp.x"]) and same_bits(fp.q, o["ab.fp.q"])
    assert same_bits(fp.J.ravel(), o["ab.fp.J"])
    assert same_bits(fp.eigs.real, o["ab.fp.eigs.re"]) and same_bits(fp.eigs.imag, o["ab.fp.eigs.im"])
    m = tavik.step_map(ab, fp.x + [0.01, 0, 0])
    assert same_bits(m.P, o["ab.map.P"]) and same_bits(m.J.ravel(), o["ab.map.J"])
    w = tavik.walk(ab, fp.q + [0.01, 0, 0, 0], 5)
    assert same_bits(w.qplus.ravel(), o["ab.walk.qplus"]) and same_bits(w.lost, o["ab.walk.lost"])
    ct = tavik.continuation(ab, "a/L", [0.3, 0.4, 0.05], fp.x)
    assert same_bits(ct.spectral_radius, o["ab.cont.radius"])
    deg = np.pi / 180
    mid = tavik.PlanarABParams(a=0.5, I=0.01)
    sl = tavik.continuation(mid, "slope", np.array([4, 5, 0.25]) * deg, [-0.3, 1.15, 0.15])
    assert same_bits(sl.doubling.value, o["ab.doubling"])
    assert same_bits(tavik.periodic_gait(ab, fp.x, 2).x.ravel(), o["ab.periodic.x"])
    assert same_bits(tavik.lyapunov(ab, fp.x, 64).per_step, o["ab.lyapunov"])
    cs = tavik.cascade(mid, "slope", np.array([4, 5, 0.25]) * deg, [-0.3, 1.15, 0.15], 1)
    assert same_bits(cs.doublings, o["ab.cascade"])
    q4 = [-0.2, 0.25, 1.1, -0.3]
    assert same_bits(tavik.step(ab, q4, MaxTime=0.05).qend, o["ab.dynamics"])


def test_the_default_basins_of_octave_and_python_are_the_same_cells(octave):
    # no option given on either side: one set of defaults (RelTol, AbsTol, MaxSteps) everywhere;
    # this walker's plane holds starts whose swings graze
    o, _ = octave
    light = tavik.PlanarParams(M=4, Mp=12, L=0.9, slope=2.5 * np.pi / 180)
    b = tavik.basin_grid(light, np.linspace(-0.33, -0.21, 7), np.linspace(0.85, 1.25, 5))
    # Octave's columns (one per angle) in its storage order are our rows
    assert same_bits(b.outcome.ravel(), o["default.outcome"])
    assert same_bits(b.steps.ravel(), o["default.steps"])
    assert same_bits(b.period.ravel(), o["default.period"])
    assert same_bits(b.grazing.ravel().astype(float), o["default.grazing"])
    assert b.grazing.any()
    assert b.grazed == o["default.grazed"][0]


def test_the_models_give_the_plug_ins_numbers(octave):
    o, _ = octave
    assert same_bits(tavik.planar.dynamics(Q5), o["tavik2.s"])
    assert same_bits(tavik.planar.impact(Q5), o["tavik2.i"])
    assert same_bits(tavik.planar.guard(Q5), o["tavik2.g"])
    sp = tavik.SpatialParams(w=0.1)
    assert same_bits(tavik.spatial.dynamics(Q6, sp), o["tavik3.s"])
    assert same_bits(tavik.spatial.impact(Q6, sp), o["tavik3.i"])
    assert same_bits(tavik.spatial.guard(Q6, sp), o["tavik3.g"])


def test_the_same_bad_input_gives_the_same_message(octave):
    _, messages = octave
    assert len([k for k in messages if isinstance(k, int)]) == len(BAD)
    for k, call in enumerate(BAD, start=1):
        with pytest.raises((TypeError, ValueError)) as e:
            call()
        # Octave puts the plug-in's name before its message
        assert "tavik_walk: " + str(e.value) == messages[k], f"bad input {k}"


def test_both_bindings_have_the_same_options_and_defaults(octave):
    o, _ = octave
    python = tavik._core.option_table()
    assert [(t["name"], t["kind"]) for t in python] == [(n, k) for n, k, _ in o["options"]]
    for t, (name, kind, default) in zip(python, o["options"]):
        if kind in ("real", "whole"):
            assert same_bits(t["default"], float(default)), name
    # progress lines: on in Octave's long runs, off in Python unless asked for
    assert [d for n, _, d in o["options"] if n == "Progress"] == ["1"]
    assert tavik.options()["Progress"] is False
    assert list(tavik.options()) == [
        n for n, k, _ in o["options"] if k in ("real", "whole", "logical", "switch")
    ]


def test_both_bindings_have_the_same_walkers_and_defaults(octave):
    # planar_walker, spatial_walker and planar_ab_walker (the library's records) against
    # PlanarParams, SpatialParams and PlanarABParams: the same names in the plug-ins' order and
    # the same defaults to the bit
    o, _ = octave
    for kind, record in (("planar", tavik.PlanarParams()), ("spatial", tavik.SpatialParams()),
                         ("planar_ab", tavik.PlanarABParams())):
        octave_params = [(name, value) for k, name, value in o["parameters"] if k == kind]
        assert [name for name, _ in octave_params] == list(vars(record)), kind
        for name, value in octave_params:
            assert same_bits(getattr(record, name), value), (kind, name)
    assert tavik.PlanarParams().slope == 3 * np.pi / 180  # 3 degrees, as the docs say


def test_the_librarys_progress_lines_are_the_engines():
    # the library's loops and cluster drivers write their lines in Octave (they also run where
    # the engine is not built): the same text as the engine's, before the first item, along the
    # way (with the time left) and at the end
    command = octave_command()
    if command is None:
        pytest.skip("octave-cli is not installed")
    cases = [("sweep", 0, 501, "slopes", 0.04), ("sweep", 120, 501, "slopes", 12.34),
             ("cluster", 7, 9, "tasks done", 3605.5), ("basin", 40401, 40401, "starts", 9.96),
             ("walk", 1, 3, "steps", 0.0)]
    calls = "".join(f"disp(tavik_internal.progress_line('{w}', {d}, {t}, '{u}', {s!r}));"
                    for w, d, t, u, s in cases)
    toolbox = os.path.join(ROOT, "toolbox")
    run = subprocess.run(command + ["--eval", f"addpath('{toolbox}'); tavik_path; {calls}"],
                         check=True, timeout=120, capture_output=True, text=True)
    assert run.stdout.splitlines() == [tavik._core.progress_line(*c) for c in cases]


def test_every_command_of_the_table_is_refused_alike_in_both_bindings(octave):
    # the command table (engine/commands.h) as each binding lists it, and every command called
    # without its inputs, with each walker: the wrong number of inputs, or the walker it does
    # not take, in the same words (Python's reader is what its functions call)
    o, messages = octave
    rows = tavik._core.commands()
    assert [(r["name"], r["form"]) for r in rows] == o["commands"]
    settings = tavik._core.Settings()
    for row in rows:
        for kind in ("planar", "spatial", "planar_ab"):
            with pytest.raises(ValueError) as e:
                tavik._core.read_arguments(row["name"], kind, [], settings, False)
            assert "tavik_walk: " + str(e.value) == messages[(row["name"], kind)], row["name"]

