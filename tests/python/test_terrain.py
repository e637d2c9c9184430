# SPDX-License-Identifier: BSD-3-Clause
"""tavik.terrain: the walker on rough terrain, against tavik_walk('terrain', ...) in Octave bit for
bit, with its messages; the laws of the Monte Carlo; Ctrl-C and cancelling."""
import os
import signal
import subprocess
import sys
import warnings

import numpy as np
import pytest

import tavik
from conftest import GUESS, ROOT, await_cpu_seconds, octave_command, same_bits

MEX = os.path.join(ROOT, "build", "mex")
P = tavik.PlanarParams()
WALKERS = dict(gait=GUESS, sigma=0.002, walkers=120, seed=5)
CHAIN = dict(gait=GUESS, sigma=0.003, nodes=300, explorers=8)

OCTAVE_SCRIPT = r"""
addpath('%(mex)s');
out = fopen('%(out)s', 'w');
put = @(name, v) fprintf(out, '%%s %%s\n', name, strtrim(sprintf('%%.17g ', v)));
p = struct('M', 5, 'Mp', 10, 'g', 9.81, 'L', 1, 'alpha', 0, 'slope', 3*pi/180, 'c', 0.5);
g = [-0.27; 1.09; 0.38]; o = struct('Progress', false);
w = tavik_walk('terrain', 'planar', p, 'walkers', struct('gait', g, 'sigma', 0.002, ...
               'walkers', 120, 'seed', 5), o);
put('walkers.steps', w.steps); put('walkers.mean', w.mean); put('walkers.stderr', w.stderr);
put('walkers.survival', w.survival); put('walkers.fell', w.fell);
put('walkers.ci', w.ci); put('walkers.walked', w.steps_walked);
c = tavik_walk('terrain', 'planar', p, 'walkers', struct('gait', g, 'sigma', 0.002, ...
               'walkers', 120, 'seed', 5), struct('Progress', false, 'MaxSteps', 60));
put('censored', [c.mean c.stderr c.ci c.steps_walked c.falls c.censored]);
fprintf(out, 'txt censored.estimate %%s\n', c.estimate); fprintf(out, 'txt censored.note %%s\n', c.note);
r = tavik_walk('terrain', 'planar', p, 'replay', struct('gait', g, 'sigma', 0.002, 'seed', 5, ...
               'walker', 3), o);
put('replay.qplus', r.qplus); put('replay.dh', r.dh); put('replay.qend', r.qend);
put('replay.period', r.period);
l = tavik_walk('terrain', 'planar', p, 'largest', struct('gait', g), o);
put('largest', [l.down l.up l.down_return_steps l.up_return_steps l.small_return_steps]);
put('largest.survived', l.survived'); put('largest.farthest', [l.farthest_down l.farthest_up l.return_tol]);
s = tavik_walk('terrain', 'planar', p, 'sensitivity', struct('gait', g), o);
put('sensitivity', [s.norm s.period_norm s.length_norm s.norm_after]); put('sensitivity.A', s.A');
m = tavik_walk('terrain', 'planar', p, 'markov', struct('gait', g, 'sigma', 0.003, ...
               'nodes', 300, 'explorers', 8), o);
put('markov', [m.lambda2 m.mfpt m.mean_from_gait m.off_mesh m.adequate]);
put('markov.distribution', m.distribution);
fprintf(out, 'txt markov.note %%s\n', m.note);
t = tavik_walk('terrain', 'planar', p, 'markov', struct('gait', g, 'sigma', 1e-9, ...
               'nodes', 300, 'explorers', 8), o);
fprintf(out, 'txt tiny.reason %%s\n', t.reason);
bad = {{'walkers', struct('gait', g, 'sigma', 0.002)}, ...
       {'walkers', struct('gait', g, 'sigma', 2, 'walkers', 4)}, ...
       {'walkers', struct('gait', g, 'sigma', 0.002, 'walkers', 4.5)}, ...
       {'walkers', struct('gait', g, 'sigam', 0.002, 'walkers', 4)}, ...
       {'heights', struct('gait', [1 2], 'dh', 0)}, ...
       {'heights', struct('gait', g, 'dh', [0 NaN])}, ...
       {'heights', struct('gait', g, 'dh', [0 -2])}, ...
       {'largest', struct('gait', [0; 0; 0])}, ...
       {'markov', struct('gait', g, 'sigma', 0.003, 'nodes', 2)}, ...
       {'walk', struct('gait', g)}};
for k = 1:numel(bad)
  try
    tavik_walk('terrain', 'planar', p, bad{k}{:});
    fprintf(out, 'msg %%d (none)\n', k);
  catch e
    fprintf(out, 'msg %%d %%s\n', k, e.message);
  end
end
fclose(out);
"""

BAD = [
    ("walkers", dict(gait=GUESS, sigma=0.002), ValueError,
     "terrain.walkers is missing (number of walkers)"),
    ("walkers", dict(gait=GUESS, sigma=2, walkers=4), ValueError,
     "terrain.sigma must lie between 0 and 1 (standard deviation"),
    ("walkers", dict(gait=GUESS, sigma=0.002, walkers=4.5), ValueError,
     "terrain.walkers must be a whole number"),
    ("walkers", dict(gait=GUESS, sigam=0.002, walkers=4), ValueError,
     "unknown terrain field 'sigam' for 'walkers': use gait sigma walkers seed first"),
    ("heights", dict(gait=[1, 2], dh=[0.0]), ValueError,
     "terrain.gait must be a vector of 3 to 3 real doubles"),
    ("heights", dict(gait=GUESS, dh=[0, np.nan]), ValueError,
     "terrain.dh must be finite (it holds a NaN or an infinity)"),
    ("heights", dict(gait=GUESS, dh=[0, -2]), ValueError, "terrain.dh must be at most L in size"),
    ("largest", dict(gait=[0, 0, 0]), ValueError,
     "the period-one gait was not found from the given guess ("),
    ("markov", dict(gait=GUESS, sigma=0.003, nodes=2), ValueError,
     "terrain.nodes must lie between 8 and 1e+06 (mesh nodes wanted)"),
    ("walk", dict(gait=GUESS), ValueError,
     "unknown terrain analysis 'walk': use 'walkers', 'replay', 'heights', 'largest', "
     "'sensitivity' or 'markov'"),
]


@pytest.fixture(scope="module")
def octave(tmp_path_factory):
    command = octave_command()
    if command is None:
        pytest.skip("octave-cli is not installed: the comparison with tavik_walk cannot run")
    if not os.path.exists(os.path.join(MEX, "tavik_walk.mex")):
        pytest.skip("build/mex/tavik_walk.mex is not built: run make plugins")
    out = tmp_path_factory.mktemp("octave") / "terrain.txt"
    subprocess.run(command + ["--eval", OCTAVE_SCRIPT % {"mex": MEX, "out": out}], check=True,
                   timeout=600)
    values, messages = {}, {}
    for line in out.read_text().splitlines():
        name, _, rest = line.partition(" ")
        if name == "msg":
            k, _, text = rest.partition(" ")
            messages[int(k)] = text
        elif name == "txt":
            key, _, text = rest.partition(" ")
            messages[key] = text
        else:
            values[name] = np.array([float(v) for v in rest.split()])
    return values, messages


@pytest.mark.octave
def test_terrain_gives_tavik_walks_numbers(octave):
    o, _ = octave
    w = tavik.terrain(P, "walkers", WALKERS)
    assert same_bits(w.steps, o["walkers.steps"]) and same_bits(w.mean, o["walkers.mean"])
    assert same_bits(w.stderr, o["walkers.stderr"])
    assert same_bits(w.survival, o["walkers.survival"]) and same_bits(w.fell, o["walkers.fell"])
    r = tavik.terrain(P, "replay", dict(gait=GUESS, sigma=0.002, seed=5, walker=3))
    assert same_bits(r.qplus.ravel(), o["replay.qplus"])  # Octave's columns, our rows
    assert same_bits(r.dh, o["replay.dh"]) and same_bits(r.qend, o["replay.qend"])
    assert same_bits(r.period, o["replay.period"])
    lg = tavik.terrain(P, "largest", dict(gait=GUESS))
    assert same_bits([lg.down, lg.up, lg.down_return_steps, lg.up_return_steps,
                      lg.small_return_steps], o["largest"])
    assert same_bits(lg.survived.ravel(), o["largest.survived"])  # rows [low, high]
    assert same_bits([lg.farthest_down, lg.farthest_up, lg.return_tol], o["largest.farthest"])
    s = tavik.terrain(P, "sensitivity", dict(gait=GUESS))
    assert same_bits([s.norm, s.period_norm, s.length_norm, s.norm_after], o["sensitivity"])
    assert same_bits(s.A.ravel(), o["sensitivity.A"])
    m = tavik.terrain(P, "markov", CHAIN)
    assert same_bits([m.lambda2, m.mfpt, m.mean_from_gait, m.off_mesh, m.adequate], o["markov"])
    assert same_bits(m.distribution, o["markov.distribution"])
    assert same_bits(w.ci, o["walkers.ci"]) and same_bits(w.steps_walked, o["walkers.walked"])


@pytest.mark.octave
def test_censoring_and_the_chains_limits_read_as_in_octave(octave):
    o, texts = octave
    with pytest.warns(RuntimeWarning, match="were censored at MaxSteps = 60"):
        c = tavik.terrain(P, "walkers", WALKERS, MaxSteps=60)
    assert same_bits([c.mean, c.stderr, *c.ci, c.steps_walked, c.falls, c.censored],
                     o["censored"])
    assert (c.estimate, c.note) == (texts["censored.estimate"], texts["censored.note"])
    assert c.mean == c.steps_walked / c.falls and c.ci[0] < c.mean < c.ci[1]
    m = tavik.terrain(P, "markov", CHAIN)
    assert m.note == texts.get("markov.note", "")
    t = tavik.terrain(P, "markov", dict(CHAIN, sigma=1e-9))
    assert t.reason == texts["tiny.reason"] and t.reason.startswith("lambda2 = ")
    assert np.isnan([t.lambda2, t.mfpt, t.mean_from_gait, t.off_mesh]).all() and not t.adequate


@pytest.mark.octave
def test_the_same_bad_terrain_gives_the_same_message(octave):
    _, messages = octave
    for k, (analysis, terrain, _, _) in enumerate(BAD, start=1):
        with pytest.raises((TypeError, ValueError)) as e:
            tavik.terrain(P, analysis, terrain)
        assert "tavik_walk: " + str(e.value) == messages[k], f"bad terrain {k}"


@pytest.mark.parametrize("analysis,terrain,kind,text", BAD)
def test_bad_terrain_raises_with_tavik_walks_text(analysis, terrain, kind, text):
    with pytest.raises(kind) as e:
        tavik.terrain(P, analysis, terrain)
    assert str(e.value).startswith(text)


def test_the_monte_carlo_is_deterministic_and_replays():
    one = tavik.terrain(P, "walkers", WALKERS, Threads=1)
    many = tavik.terrain(P, "walkers", WALKERS)
    assert same_bits(one.steps, many.steps) and one.reason == "completed"
    # a range of walkers is the same walkers; a replayed walker takes the same steps
    tail = tavik.terrain(P, "walkers", dict(WALKERS, first=61, walkers=60))
    assert same_bits(tail.steps, many.steps[60:])
    r = tavik.terrain(P, "replay", dict(gait=GUESS, sigma=0.002, seed=5, walker=7))
    assert r.steps == many.steps[6]
    # every heel strike lands on its footfall: L (cos q0 - cos q1) = dh just before impact
    rise = np.cos(r.qminus[:, 0]) - np.cos(r.qminus[:, 1])
    assert np.allclose(rise, r.dh[: r.steps], atol=1e-12)
    # on the ramp itself (sigma 0) no walker falls
    flat = tavik.terrain(P, "walkers", dict(gait=GUESS, sigma=0, walkers=4), MaxSteps=200)
    assert flat.falls == 0 and np.all(flat.steps == 200)


def test_a_walker_is_flagged_grazing_where_its_replay_grazed():
    # the lighter-legged walker's swings onto uneven footfalls graze; its gait's do not
    light = tavik.PlanarParams(M=4, Mp=12, L=0.9, slope=2.5 * np.pi / 180)
    terrain = dict(gait=GUESS, sigma=0.005, seed=3)
    mc = tavik.terrain(light, "walkers", dict(terrain, walkers=6))
    assert mc.grazed == mc.grazing.sum() > 0
    for i in range(6):
        r = tavik.terrain(light, "replay", dict(terrain, walker=i + 1))
        assert len(r.grazing) == r.steps and r.grazed - r.grazing.sum() in (0, 1)
        assert mc.grazing[i] == (r.grazed > 0)
    flat = tavik.terrain(light, "heights", dict(gait=GUESS, dh=np.zeros(12)))
    assert flat.grazed == 0 and not flat.grazing.any()


def test_a_cancelled_monte_carlo_keeps_its_finished_walkers():
    walkers = dict(WALKERS, walkers=400)
    many = tavik.terrain(P, "walkers", walkers)
    calls = []
    w = tavik.terrain(P, "walkers", walkers, Threads=2, ProgressInterval=1e-3,
                      progress=lambda done, total: calls.append(done) or len(calls) < 2)
    assert w.reason == "cancelled"
    finished = np.isfinite(w.steps)
    assert 0 < finished.sum() < w.walkers
    assert same_bits(w.steps[finished], many.steps[finished])


@pytest.mark.slow
def test_ctrl_c_stops_the_terrain_walkers():
    script = (
        "import signal, tavik\n"
        # Ctrl-C as at a prompt: Python leaves SIGINT ignored when it starts so, as in a job
        # that a shell without job control (a script, CI) put in the background
        "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
        "print('started', flush=True)\n"
        "tavik.terrain(tavik.PlanarParams(), 'walkers', dict(gait=[-0.27, 1.09, 0.38], "
        "sigma=0.0015, walkers=10**5), MaxSteps=20000)\n"
        "print('finished', flush=True)\n"
    )
    proc = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    assert proc.stdout.readline().strip() == "started"
    await_cpu_seconds(proc, 0.5)  # walking by now: all else since "started" takes ms
    proc.send_signal(signal.SIGINT)
    try:
        out, err = proc.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        pytest.fail("Ctrl-C did not stop the terrain walkers within 10 s")
    assert "KeyboardInterrupt" in err and "finished" not in out


def test_terrain_chain_is_the_markov_analysis_on_the_engines_mesh():
    # walker B at 2.5 mm: the Monte Carlo's 10,000 walkers last 93.43 +- 0.94 steps; the default
    # mesh (Octave's too: 512 explorers, 4000 nodes) gives 82.1, which its refinement exposes
    b = tavik.PlanarParams(M=6, Mp=4, L=1.2, slope=3 * np.pi / 180)
    gait = tavik.fixed_point(b, [-0.27, 1.09, 0.38]).x
    with pytest.warns(RuntimeWarning, match="twice the nodes"):
        m = tavik.terrain_chain(b, 0.0025, gait)
    assert (m.nodes_wanted, m.explorers, m.refined_nodes_wanted, m.refined_explorers) == \
        (4000, 512, 8000, 512)
    assert not m.adequate and m.to_raise == "nodes" and m.change > 0.05
    assert abs(m.mean_from_gait / 93.43 - 1) > 0.05
    with pytest.warns(RuntimeWarning):
        t = tavik.terrain(b, "markov", dict(gait=gait, sigma=0.0025))
    assert same_bits([t.mean_from_gait, t.refined_mean_from_gait, t.lambda2],
                     [m.mean_from_gait, m.refined_mean_from_gait, m.lambda2])


def test_terrain_chain_passes_the_mesh_and_the_options():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # so few explorers may leave the mesh
        m = tavik.terrain_chain(P, 0.005, GUESS, nodes=150, explorers=8, heights=12,
                                explore_steps=200, ChainTol=1, ChainRefine=0)
    assert (m.nodes_wanted, m.explorers, m.refinements) == (150, 8, 1)
    with pytest.raises(ValueError, match="ChainTol"):
        tavik.terrain_chain(P, 0.005, GUESS, ChainTol=0)


# walker B: M 6, Mp 4 on 3 degrees; its survival set at L = 1 in units of L
B = dict(M=6, Mp=4, slope=3 * np.pi / 180)
B_SURVIVED = [-0.0168586, 0.00570625]


def test_walker_b_finds_its_own_gait_for_the_monte_carlo():
    # no gait given: the walker's own long step, followed from the default walker's; 10,000
    # walkers at L = 1.2 and 2.5 mm take 93.43 +- 0.94 steps
    w = tavik.PlanarParams(L=1.2, **B)
    gait = tavik.fixed_point(w, None)
    assert gait.converged and gait.branch == "long step"
    mc = tavik.terrain(w, "walkers", dict(sigma=0.0025, walkers=300), MaxSteps=20000)
    assert np.array_equal(mc.gait, gait.q)
    assert abs(mc.mean - 93.43) < 3 * np.hypot(mc.stderr, 0.94)
    # the same walker on 1 m legs, on terrain scaled with it, falls at the same steps
    unit = tavik.terrain(tavik.PlanarParams(L=1, **B), "walkers",
                         dict(sigma=0.0025 / 1.2, walkers=300), MaxSteps=20000)
    assert np.mean(unit.steps == mc.steps) > 0.95


@pytest.mark.parametrize("L", [1, 1.2, 2])
def test_the_survival_set_scales_with_the_walker(L):
    big = tavik.terrain(tavik.PlanarParams(L=L, **B), "largest", {}, MaxSteps=512)
    assert np.allclose(big.scan, np.array([-0.1, 0.1, 1e-4]) * L, rtol=1e-15, atol=0)
    assert big.survived.shape == (1, 2)
    assert np.abs(big.survived[0] / L - B_SURVIVED).max() < 2e-6


def test_a_gait_lost_on_the_way_says_where():
    uphill = tavik.PlanarParams(slope=-2 * np.pi / 180)
    g = tavik.fixed_point(uphill, None)
    assert not g.converged and "following slope (deg) from 3 to -2, at slope (deg) = " in g.detail
    with pytest.raises(ValueError, match=r"not found by continuation from the default walker's"
                                         r".*lost following slope \(deg\) from 3 to -2.*fold"):
        tavik.terrain(uphill, "walkers", dict(sigma=0.002, walkers=4))
