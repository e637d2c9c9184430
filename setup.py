# SPDX-License-Identifier: BSD-3-Clause
"""Builds tavik._core, the compiled part of the Python module, from the engine's and the models'
own sources (the ones the Octave plug-ins are built from). Metadata: pyproject.toml."""

import glob
import os

from pybind11.setup_helpers import Pybind11Extension, ParallelCompile
from setuptools import setup

ParallelCompile("TAVIK_BUILD_JOBS", default=4).install()

SOURCES = (
    ["python/tavik/_core.cpp"]
    + sorted(f for f in glob.glob("engine/*.cpp")
             if not os.path.basename(f).startswith("tavik_walk"))  # the host gateways
    + ["planar/planar_model.cpp"]
    + sorted(glob.glob("spatial/spatial_*.cpp"))
)

EIGEN = next((d for d in ("/usr/include/eigen3", "/usr/local/include/eigen3")
              if os.path.isdir(d)), "/usr/include/eigen3")

core = Pybind11Extension(
    "tavik._core",
    SOURCES,
    include_dirs=["engine", "planar", "spatial", EIGEN],
    cxx_std=17,
    extra_compile_args=["-O2"],
    extra_link_args=["-pthread"],
    depends=glob.glob("engine/*.h") + glob.glob("planar/*.h") + glob.glob("spatial/*.h"),
)

# setuptools' scratch space stays under build/, beside the repository's other builds
SCRATCH = os.path.join("build", "setuptools")
os.makedirs(SCRATCH, exist_ok=True)
setup(ext_modules=[core],
      options={"build": {"build_base": SCRATCH}, "egg_info": {"egg_base": SCRATCH}})
