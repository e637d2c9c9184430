# SPDX-License-Identifier: BSD-3-Clause
"""The spatial walker's gait on a ramp in the module: what it is, and the same bits as Octave's
tavik_walk and walking/spatial_gait.m."""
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
        (lambda: tavik.basin(RAMP, [[1, 2, 3]], [1, 2, 3]), ValueError,
         "the command 'basin' is for the planar walker only (the spatial walker has no gait on "
         "level ground)"),
    ],
)
def test_bad_input(call, error, text):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == text


OCTAVE_SCRIPT = r"""
addpath('%(mex)s'); addpath('%(walking)s');
out = fopen('%(out)s', 'w');
put = @(name, v) fprintf(out, '%%s %%s\n', name, strtrim(sprintf('%%.17g ', v)));
walker = spatial_walker('slope', 3 * pi / 180);
g = spatial_gait(walker);
put('x', g.x); put('J', g.J'); put('eigs.re', real(g.eigs)); put('eigs.im', imag(g.eigs));
put('roll', strcmp(g.modes, 'roll')); put('period', g.period); put('radius', g.spectral_radius);
long = spatial_gait(spatial_walker('slope', 3 * pi / 180, 'l', 2, 'w', 0.2));
put('long.x', long.x);
m = tavik_walk('map', 'spatial', walker.params, g.x + [0.01; 0; 0; 0; 0]);
put('map.P', m.P); put('map.J', m.J'); put('map.period', m.period);
try
  tavik_walk('map', 'spatial', walker.params, [0; -0.27; 1.09]);
catch e
  fprintf(out, 'msg %%s\n', e.message);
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
    script = OCTAVE_SCRIPT % {"mex": MEX, "out": out, "walking": os.path.join(ROOT, "walking")}
    subprocess.run(command + ["--eval", script], check=True, timeout=300)
    o, message = {}, ""
    for line in out.read_text().splitlines():
        name, _, rest = line.partition(" ")
        if name == "msg":
            message = rest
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
    with pytest.raises(ValueError) as e:
        tavik.step_map(RAMP, [0, -0.27, 1.09])
    assert "tavik_walk: " + str(e.value) == message
