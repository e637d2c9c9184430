# SPDX-License-Identifier: BSD-3-Clause
import math
import os
import shutil
import time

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


def await_cpu_seconds(proc, seconds, timeout=120):
    """Waits until the process has used `seconds` of CPU time more than it had at the call: a
    known amount of its work, which a loaded or slow machine takes longer to do, not a delay."""
    tick = os.sysconf("SC_CLK_TCK")

    def used():
        with open(f"/proc/{proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / tick  # utime and stime

    start = used()
    deadline = time.monotonic() + timeout
    while used() - start < seconds:
        assert proc.poll() is None, "the process ended before the interrupt"
        assert time.monotonic() < deadline, f"the process did not use {seconds} s of CPU"
        time.sleep(0.02)


def same_bits(a, b):
    """Equal bit for bit (NaN in the same places counts as equal)."""
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))
