# SPDX-License-Identifier: BSD-3-Clause
"""One version for the toolbox: package/DESCRIPTION's, which every other place reads."""
import os
import re
import subprocess

import pytest

import tavik
from conftest import ROOT, octave_command


def description_version():
    text = open(os.path.join(ROOT, "package", "DESCRIPTION")).read()
    return re.search(r"^Version:\s*(\S+)", text, re.M).group(1)


def test_the_module_the_metadata_and_the_readme_give_descriptions_version():
    version = description_version()
    assert tavik.__version__ == version
    pyproject = open(os.path.join(ROOT, "pyproject.toml")).read()
    assert re.search(r'^dynamic = \["version"\]', pyproject, re.M)
    assert not re.search(r"^version\s*=", pyproject, re.M), "a second version in pyproject.toml"
    readme = open(os.path.join(ROOT, "README.md")).read()
    named = set(re.findall(r"tavik-(\d+\.\d+\.\d+)\.tar\.gz", readme))
    assert named <= {version}, f"the README names {sorted(named)}, DESCRIPTION {version}"


@pytest.mark.octave
def test_octave_gives_the_same_version():
    octave = octave_command()
    if octave is None:
        pytest.skip("octave-cli is not installed")
    run = subprocess.run(octave + ["--eval", f"addpath('{ROOT}/toolbox'); disp(tavik_version())"],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == description_version()
