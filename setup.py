# SPDX-License-Identifier: BSD-3-Clause
"""Builds tavik._core, the compiled part of the Python module, from its parts' sources (the binding,
the engine and the models, the ones the Octave plug-ins are built from: PYTHON_MODULE_PARTS in
sources.mk). Metadata: pyproject.toml; the version is package/DESCRIPTION's, the one version of
the toolbox."""

import glob
import os
import re
import sys

try:
    from pybind11.setup_helpers import Pybind11Extension, ParallelCompile
except ImportError:
    # an interpreter other than Debian's (a pyenv or conda Python first on the PATH) has none of
    # Debian's python3-* packages: say which interpreter builds the module, not a traceback
    sys.exit(f"tavik: this Python, {sys.executable} ({sys.version.split()[0]}), has no pybind11, "
             "which builds the module. Make the environment with Debian's interpreter, "
             "/usr/bin/python3 -m venv --system-site-packages .venv, on its python3-pybind11 and "
             "python3-numpy (tools/install-deps.sh python installs them), or install pybind11 "
             "and numpy for this Python, then run pip install --no-build-isolation . again.")
from setuptools import setup
from setuptools.command.build_py import build_py

ParallelCompile("TAVIK_BUILD_JOBS", default=4).install()


def source_lists(path="sources.mk"):
    """sources.mk's lists by name (sources, header folders, parts, flags): NAME := words,
    NAME += more."""
    lists = {}
    for line in open(path):
        found = re.match(r"([A-Za-z0-9_]+)\s*([:+])=(.*)", line)
        if found:
            name, how, files = found.groups()
            lists[name] = (lists.get(name, []) if how == "+" else []) + files.split()
    return lists


def description_version(path=os.path.join("package", "DESCRIPTION")):
    found = re.search(r"^Version:\s*(\S+)", open(path).read(), re.M)
    if not found:
        raise SystemExit(f"setup.py: no Version in {path}")
    return found.group(1)


def of_parts(lists, parts, kind):
    """The words of the parts' lists of a kind (SOURCES, INCLUDES), in order, each once."""
    words = [w for part in parts for w in lists.get(f"{part}_{kind}", [])]
    return list(dict.fromkeys(words))


LISTS = source_lists()
PARTS = LISTS["PYTHON_MODULE_PARTS"]
ON_ENGINE = "ENGINE" in PARTS   # the engine's headers' libraries, and its threads
INCLUDES = of_parts(LISTS, PARTS, "INCLUDES")

EIGEN = next((d for d in ("/usr/include/eigen3", "/usr/local/include/eigen3")
              if os.path.isdir(d)), "/usr/include/eigen3")

core = Pybind11Extension(
    "tavik._core",
    of_parts(LISTS, PARTS, "SOURCES"),
    include_dirs=INCLUDES + ([EIGEN] if ON_ENGINE else []),
    cxx_std=int(LISTS["CXX_STANDARD"][0].replace("-std=c++", "")),
    extra_compile_args=LISTS["OPTIMISE_FLAGS"] + LISTS["WARNING_FLAGS"],
    extra_link_args=["-pthread"] if ON_ENGINE else [],
    depends=[h for d in INCLUDES for h in glob.glob(os.path.join(d, "*.h"))],
)

class BuildPyWithVersion(build_py):
    """The pure-Python part, with tavik/_version.py written from package/DESCRIPTION."""

    def run(self):
        super().run()
        with open(os.path.join(self.build_lib, "tavik", "_version.py"), "w") as out:
            out.write(f'__version__ = "{description_version()}"\n')


# setuptools' scratch space stays under build/, beside the repository's other builds
SCRATCH = os.path.join("build", "setuptools")
os.makedirs(SCRATCH, exist_ok=True)
setup(version=description_version(), ext_modules=[core], cmdclass={"build_py": BuildPyWithVersion},
      options={"build": {"build_base": SCRATCH}, "egg_info": {"egg_base": SCRATCH}})
