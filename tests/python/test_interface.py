# SPDX-License-Identifier: BSD-3-Clause
"""The texts of the Python module made from the engine's table of options are the table's."""
import os
import sys

from conftest import ROOT

sys.path.insert(0, os.path.join(ROOT, "tools"))
import write_python_options  # noqa: E402


def test_the_stub_and_the_help_of_options_are_the_engines_table():
    for name, text in write_python_options.texts(ROOT).items():
        with open(os.path.join(ROOT, name), encoding="utf-8") as f:
            assert f.read() == text, (
                f"{name} is not the engine's table of options: run "
                "PYTHONPATH=build/python python3 tools/write_python_options.py")


# --- the request layer's interface: one rejection, never an exception of the C++ library ------


def test_the_argument_reader_refuses_a_wrong_count_and_an_unknown_walker_by_name():
    import pytest

    import tavik

    settings = tavik._core.Settings()
    for row in tavik._core.commands():
        for given in ([], [(tavik._options._value(1.0), 1.0)] * (row["count"] + 2)):
            with pytest.raises(ValueError) as e:
                tavik._core.read_arguments(row["name"], row["walkers"].replace("every", "planar").split(", ")[0],
                                           given, settings, False)
            assert str(e.value) == "wrong number of inputs: use " + row["form"], row["name"]
    unknown = "unknown walker 'kneed': use 'planar', 'spatial' or 'planar_ab'"
    for call in (lambda: tavik._core.read_arguments("step", "kneed", [], settings, False),
                 lambda: tavik.step(dict(vars(tavik.PlanarParams()), kind="kneed"), [0.0] * 5)):
        with pytest.raises(ValueError, match="^" + unknown.replace("(", r"\(") + "$"):
            call()
    # a mapping names its walker, or is told by the parameters only one walker has
    assert tavik._options.walker_kind(dict(vars(tavik.SpatialParams()), kind="spatial")) == "spatial"
    assert tavik._options.walker_kind({"M": 5, "w": 0.1}) == "spatial"
    assert tavik._options.walker_kind({"M": 5}) == "planar"


# Each of the package's modules imported in a fresh interpreter with the package's face
# (tavik/__init__.py) replaced by an empty package: a module that takes a name from the face
# (a circle through __init__) fails to import there.
FACELESS = r"""
import importlib, sys, types
package = types.ModuleType("tavik")
package.__path__ = [sys.argv[1]]
sys.modules["tavik"] = package
module = importlib.import_module("tavik." + sys.argv[2])
assert not hasattr(package, "step") or sys.argv[2] == "__init__", "the face was imported"
"""


def test_every_module_of_the_package_imports_without_the_packages_face():
    import subprocess

    import tavik

    folder = os.path.dirname(tavik.__file__)
    modules = sorted(name[:-3] for name in os.listdir(folder)
                     if name.endswith(".py") and name != "__init__.py")
    assert {"_results", "_engine", "_spatial", "_cascade", "_options"} <= set(modules)
    for module in modules:
        if module == "plots":
            try:
                import matplotlib  # noqa: F401
            except ImportError:
                continue
        run = subprocess.run([sys.executable, "-c", FACELESS, folder, module],
                             capture_output=True, text=True, env=dict(os.environ))
        assert run.returncode == 0, f"tavik.{module}: {run.stderr}"


def test_a_command_of_the_runner_crosses_into_cpp_once(monkeypatch):
    # the arguments are read, the engine run and the record written in one call of _core.run;
    # nothing is read back through _core.read_arguments first (a slope of 3 degrees: real gaits)
    import numpy as np

    import tavik

    calls = []
    run = tavik._core.run

    def counted(command, *args, **kwargs):
        calls.append(command)
        return run(command, *args, **kwargs)

    def refused(*args, **kwargs):
        raise AssertionError("the arguments were read apart from the run")

    monkeypatch.setattr(tavik._core, "run", counted)
    monkeypatch.setattr(tavik._core, "read_arguments", refused)
    p, x = tavik.PlanarParams(), [-0.27, 1.09, 0.38]
    gait = tavik.fixed_point(p, x)
    for call in (lambda: tavik.step(p, gait.q), lambda: tavik.walk(p, gait.q, 3),
                 lambda: tavik.step_map(p, gait.x),
                 lambda: tavik.continue_gait(p, "slope", [0.0524, 0.06, 0.004], gait.x),
                 lambda: tavik.sweep(p, "slope", [0.0524], gait.x, MaxSteps=64),
                 lambda: tavik.periodic_gait(p, gait.x, 2),
                 lambda: tavik.lyapunov(p, gait.x, 16)):
        calls.clear()
        call()
        assert len(calls) == 1, calls
    assert np.isfinite(gait.x).all()
