# SPDX-License-Identifier: BSD-3-Clause
import math
import os
import shutil

import numpy as np
import pytest

import tavik

DEG = math.pi / 180
GUESS = (-0.27, 1.09, 0.38)
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


@pytest.fixture(scope="session")
def gait():
    """The planar walker's period-one gait at 3 degrees."""
    g = tavik.fixed_point(tavik.PlanarParams(), GUESS)
    assert g.converged
    return g


def octave_command():
    """octave-cli as make runs it, or None when it is not installed."""
    given = os.environ.get("TAVIK_OCTAVE")
    if given:
        return given.split()
    if shutil.which("octave-cli"):
        return ["octave-cli", "--no-history", "--no-gui", "--norc", "--quiet"]
    return None


def same_bits(a, b):
    """Equal bit for bit (NaN in the same places counts as equal)."""
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))
