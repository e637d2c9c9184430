# SPDX-License-Identifier: BSD-3-Clause
"""The spatial walker's gait on a ramp in the module: what it is, and the same bits as Octave's
tavik_walk and toolbox/gaits/spatial_gait.m."""
import os
import subprocess

import numpy as np
import pytest

import tavik
from conftest import ROOT, octave_command, same_bits

MEX = os.path.join(ROOT, "build", "mex")
THREE = 3 * np.pi / 180  # as Octave writes it (3 * (pi / 180) differs in the last bit)
RAMP = tavik.SpatialParams(slope=THREE)  # the default walker, w = 0.1, on a 3-degree ramp
S = np.diag([-1.0, 1, -1, 1, 1])  # the mirror: roll and roll rate negated


@pytest.fixture(scope="module")
def gait():
    g = tavik.spatial_gait(RAMP)
    assert g.converged and g.residual < 1e-11
    return g


def test_without_hip_width_the_spatial_gait_is_the_planar_one(gait):
    planar = tavik.fixed_point(tavik.PlanarParams(slope=THREE), (-0.27, 1.09, 0.38))
    flat = tavik.fixed_point(tavik.SpatialParams(slope=THREE, w=0.0), gait.x)
    x = planar.x
    assert flat.converged
    assert np.max(np.abs(flat.x - [0, x[0], 0, x[1], x[2] - x[1]])) < 1e-9
    assert abs(flat.period - planar.period) < 1e-9
    # the pitch multipliers are the planar walker's; the roll ones are new
    pitch = flat.eigs[[m == "pitch" for m in flat.modes]]
    assert np.max(np.abs(np.sort_complex(pitch) - np.sort_complex(planar.eigs))) < 1e-6


def test_without_a_guess_the_long_step_is_followed_out_in_w():
    # light hips on long legs: Newton straight from the planar gait at w = 0.3 lands on the short
    # step's gait (0.5785 s); followed out in w from the long step it is the walker's own
    walker = tavik.SpatialParams(M=6, Mp=4, l=1.2, slope=4 * np.pi / 180, w=0.3)
    g = tavik.spatial_gait(walker)
    assert g.converged and abs(g.period - 0.7202) < 1e-4
    assert g.branch == "the long-step planar gait (period 0.7253 s) followed out in w"
    legs = tavik.PlanarParams(M=6, Mp=4, L=1.2, slope=4 * np.pi / 180)
    long = tavik.fixed_point(legs, (-0.25, 1.04, 0.13))
    short = tavik.fixed_point(legs, (-0.25, 1.28, 0.78))
    assert (long.branch, short.branch) == ("long step", "short step")
    assert short.period < long.period and abs(g.planar_period - long.period) < 1e-12
    assert tavik.spatial_gait(walker, g.x).branch == "from the guess"


def test_a_pitch_doubling_on_an_unstable_gait_says_it_stays_unstable(gait):
    r = tavik.continuation(RAMP, "slope", (THREE, 6 * np.pi / 180, 0.05 * np.pi / 180), gait.x)
    pitch = [b for b in r.bifurcations if b.name == "period doubling of the pitch mode"]
    assert len(pitch) == 1
    roll = np.max(np.abs(pitch[0].eigs))
    assert pitch[0].direction == (
        f"a pitch multiplier passes -1 (the gait stays unstable: roll |\u03bb| {roll:.3g})")
    assert pitch[0].gait.roll_radius == roll


def test_one_step_mirrors_the_gait_and_the_roll_mode_grows(gait):
    m = tavik.step_map(RAMP, gait.x)
    assert isinstance(m, tavik.SpatialStepMapResult) and m.ok and m.w_next == -RAMP.w
    assert np.max(np.abs(m.P - S @ gait.x)) < 1e-11
    assert np.max(np.abs(m.J - gait.J)) < 1e-9
    # the multipliers are the eigenvalues of S J, whose modes say which motion grows
    assert np.max(np.abs(np.sort_complex(np.linalg.eigvals(S @ gait.J)) - np.sort_complex(gait.eigs))) < 1e-8 * gait.spectral_radius
    assert not gait.stable and gait.roll_radius > 1 > gait.pitch_radius
    assert gait.modes[int(np.argmax(np.abs(gait.eigs)))] == "roll"


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: tavik.step_map(RAMP, [0, -0.27, 1.09]), ValueError,
         "x must be a vector of 5 elements [roll; stance angle; roll rate; stance rate; "
         "inter-leg rate] just after heel strike"),
        (lambda: tavik.fixed_point(RAMP, [0, -0.27, 0, 1.09, np.nan]), ValueError,
         "x0 must be finite (it holds a NaN or an infinity)"),
        (lambda: tavik.spatial_gait(tavik.SpatialParams()), ValueError,
         "the spatial walker has no gait on level ground: give it a slope (rad)"),
        (lambda: tavik.spatial_gait(tavik.PlanarParams()), ValueError,
         "spatial_gait is for the spatial walker (SpatialParams)"),
        (lambda: tavik.lqr(tavik.PlanarParams()), ValueError,
         "the command 'lqr' is for the spatial walker only"),
    ],
)
def test_bad_input(call, error, text):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == text


OCTAVE_SCRIPT = r"""
addpath('%(mex)s'); addpath('%(toolbox)s'); tavik_path;
out = fopen('%(out)s', 'w');
put = @(name, v) fprintf(out, '%%s %%s\n', name, strtrim(sprintf('%%.17g ', v)));
walker = spatial_walker('slope', 3 * pi / 180);
g = spatial_gait(walker);
put('x', g.x); put('J', g.J'); put('eigs.re', real(g.eigs)); put('eigs.im', imag(g.eigs));
put('roll', strcmp(g.modes, 'roll')); put('period', g.period); put('radius', g.spectral_radius);
long = spatial_gait(spatial_walker('slope', 3 * pi / 180, 'l', 2, 'w', 0.2));
put('long.x', long.x);
m = tavik_walk('map', 'spatial', walker.params, g.x + [0.01; 0; 0; 0; 0]);
c = spatial_controller(walker);
put('lqr.K', c.K); put('lqr.closed.re', real(c.eigs_closed)); put('lqr.X', c.X');
r = controlled_walk(walker, c.x + [0; 0; 0.05; 0; 0], 12, c);
put('walk.x', r.x); put('walk.widths', r.widths); put('walk.deviation', r.deviation);
b = roll_basin(walker, c.x(1) + linspace(-0.1, 0.1, 9), c.x(3) + linspace(-0.5, 0.5, 7), c, ...
               'MaxSteps', 64, 'Progress', false);
put('basin.outcome', b.outcome); put('basin.steps', b.steps); put('basin.rolled', b.rolled);
p = roll_basin(walker, g.x(1) + [-0.01, 0, 0.01], g.x(3) + [0, 0.01], 'MaxSteps', 64, 'Progress', false);
put('passive.outcome', p.outcome); put('passive.steps', p.steps);
ct = spatial_continue(walker, 'w', [0, 0.1, 0.025], [0; g.x(2); 0; g.x(4:5)], 'Progress', false);
put('cont.x', ct.x); put('cont.roll_radius', ct.roll_radius);
put('map.P', m.P); put('map.J', m.J'); put('map.period', m.period);
x = g.x; law = struct('x', x, 'w', 0.1, 'K', zeros(1, 5));
bad = {{'map', 'spatial', walker.params, [0; -0.27; 1.09]}, ...
       {'lqr', 'spatial', walker.params, x, ones(3, 1), []}, ...
       {'lqr', 'spatial', walker.params, x, [], 0}, ...
       {'lqr', 'spatial', walker.params, x, [], [], struct('RelTol', 1e-9, 'Bogus', 1)}, ...
       {'control', 'spatial', walker.params, x, 10, rmfield(law, 'K')}, ...
       {'control', 'spatial', walker.params, x, 0, law}, ...
       {'control', 'spatial', walker.params, x, 10, setfield(law, 'K', [1 NaN 0 0 0])}, ...
       {'continue', 'spatial', walker.params, 'L', [1 1.2 0.1], x}};
for k = 1:numel(bad)
  try
    tavik_walk(bad{k}{:});
    fprintf(out, 'msg %%d (none)\n', k);
  catch e
    fprintf(out, 'msg %%d %%s\n', k, e.message);
  end
end
fclose(out);
"""


@pytest.mark.octave
def test_octave_and_python_find_the_same_gait_to_the_bit(tmp_path, gait):
    command = octave_command()
    if command is None:
        pytest.skip("octave-cli is not installed: the comparison with tavik_walk cannot run")
    if not os.path.exists(os.path.join(MEX, "tavik_walk.mex")):
        pytest.skip("build/mex/tavik_walk.mex is not built: run make plugins")
    out = tmp_path / "values.txt"
    script = OCTAVE_SCRIPT % {"mex": MEX, "out": out, "toolbox": os.path.join(ROOT, "toolbox")}
    subprocess.run(command + ["--eval", script], check=True, timeout=300)
    o, messages = {}, {}
    for line in out.read_text().splitlines():
        name, _, rest = line.partition(" ")
        if name == "msg":
            k, _, text = rest.partition(" ")
            messages[int(k)] = text
        else:
            o[name] = np.array([float(v) for v in rest.split()])
    assert same_bits(gait.x, o["x"]) and same_bits(gait.J.ravel(), o["J"])
    assert same_bits(gait.eigs.real, o["eigs.re"]) and same_bits(gait.eigs.imag, o["eigs.im"])
    assert same_bits([m == "roll" for m in gait.modes], o["roll"])
    assert same_bits(gait.period, o["period"]) and same_bits(gait.spectral_radius, o["radius"])
    long = tavik.spatial_gait(tavik.SpatialParams(slope=THREE, l=2.0, w=0.2))
    assert same_bits(long.x, o["long.x"])
    m = tavik.step_map(RAMP, gait.x + [0.01, 0, 0, 0, 0])
    assert same_bits(m.P, o["map.P"]) and same_bits(m.J.ravel(), o["map.J"])
    assert same_bits(m.period, o["map.period"])
    x = gait.x
    law = {"x": x, "w": 0.1, "K": np.zeros(5)}
    bad = [
        lambda: tavik.step_map(RAMP, [0, -0.27, 1.09]),
        lambda: tavik.lqr(RAMP, x, Q=np.ones(3)),
        lambda: tavik.lqr(RAMP, x, R=0),
        lambda: tavik.lqr(RAMP, x, RelTol=1e-9, Bogus=1),
        lambda: tavik.controlled_walk(RAMP, x, 10, {"x": x, "w": 0.1}),
        lambda: tavik.controlled_walk(RAMP, x, 0, law),
        lambda: tavik.controlled_walk(RAMP, x, 10, dict(law, K=[1, np.nan, 0, 0, 0])),
        lambda: tavik.continuation(RAMP, "L", (1, 1.2, 0.1), x),
    ]
    for k, call in enumerate(bad, start=1):
        with pytest.raises((TypeError, ValueError)) as e:
            call()
        assert "tavik_walk: " + str(e.value) == messages[k], f"bad input {k}"
    # the controller, the controlled walk, the roll basins and the branch in w
    c = tavik.lqr(RAMP)
    assert same_bits(c.K, o["lqr.K"]) and same_bits(c.eigs_closed.real, o["lqr.closed.re"])
    assert same_bits(c.X.ravel(), o["lqr.X"])
    r = tavik.controlled_walk(RAMP, c.x + [0, 0, 0.05, 0, 0], 12, c)
    assert same_bits(r.x.ravel(), o["walk.x"]) and same_bits(r.widths, o["walk.widths"])
    assert same_bits(r.deviation, o["walk.deviation"])
    b = tavik.roll_basin(RAMP, c.x[0] + np.linspace(-0.1, 0.1, 9),
                         c.x[2] + np.linspace(-0.5, 0.5, 7), c, MaxSteps=64)
    # Octave's columns (one per roll) in its storage order are our rows
    assert same_bits(b.outcome.ravel(), o["basin.outcome"])
    assert same_bits(b.steps.ravel(), o["basin.steps"])
    assert same_bits(b.rolled.ravel().astype(float), o["basin.rolled"])
    p = tavik.roll_basin(RAMP, gait.x[0] + np.array([-0.01, 0, 0.01]),
                         gait.x[2] + np.array([0, 0.01]), MaxSteps=64)
    assert same_bits(p.outcome.ravel(), o["passive.outcome"])
    assert same_bits(p.steps.ravel(), o["passive.steps"])
    x = gait.x
    ct = tavik.continuation(RAMP, "w", (0, 0.1, 0.025), [0, x[1], 0, x[3], x[4]])
    assert same_bits(ct.x.ravel(), o["cont.x"]) and same_bits(ct.roll_radius, o["cont.roll_radius"])


def test_a_roll_basin_is_drawn_over_roll_and_roll_rate(gait):
    from tavik import plots

    c = tavik.lqr(RAMP, gait.x)
    b = tavik.roll_basin(RAMP, gait.x[0] + np.linspace(-0.05, 0.05, 5),
                         gait.x[2] + np.linspace(-0.2, 0.2, 4), c, MaxSteps=64)
    assert b.outcome.shape == (5, 4) and b.controlled and b.outcome[2, 2] == 1
    ax = plots.basin(b).axes[0]
    assert (ax.get_xlabel(), ax.get_ylabel()) == ("roll q0 (rad)", "roll rate (rad/s)")
    assert ax.get_title() == "roll basin under foot-placement control"


def test_a_branch_without_a_guess_starts_from_the_planar_gait_at_its_first_value():
    # None as Octave's []: the gait at w = 0 found from the planar one, where it has no roll
    ct = tavik.continuation(RAMP, "w", (0, 0.1, 0.025), None)
    start = tavik.spatial_gait(tavik.SpatialParams(slope=THREE, w=0.0))
    given = tavik.continuation(RAMP, "w", (0, 0.1, 0.025), start.x)
    assert same_bits(ct.x.ravel(), given.x.ravel()) and ct.values[0] == 0
    assert abs(ct.x[0][0]) < 1e-12 and abs(ct.x[0][2]) < 1e-12
    with pytest.raises(ValueError, match="no gait on level ground"):
        tavik.continuation(tavik.SpatialParams(), "w", (0, 0.1, 0.025), None)
