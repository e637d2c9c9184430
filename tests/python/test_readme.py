# SPDX-License-Identifier: BSD-3-Clause
"""The README's Python example and the guides' (docs/*.md), run as printed."""
import glob
import os
import re
import subprocess
import sys

import pytest

import tavik
from conftest import ROOT

# a fenced Python block whose first line is "# example: NAME"
EXAMPLE = re.compile(r"^```python\n(# example: ([^\n]+)\n.*?)^```", re.S | re.M)


def examples(page):
    """{name: code} of the marked examples of one page."""
    return {m.group(2): m.group(1) for m in EXAMPLE.finditer(open(page).read())}


def readme_block(marker):
    return examples(os.path.join(ROOT, "README.md"))[marker[len("# example: "):]]


def run_example(code, cwd):
    # the module this test imports, wherever the example runs
    here = os.path.dirname(os.path.dirname(os.path.abspath(tavik.__file__)))
    env = dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=here)
    run = subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env, capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    return run


@pytest.mark.slow
def test_the_readme_example_runs_as_printed(tmp_path):
    run = run_example(readme_block("# example: from Python"), tmp_path)
    first, second = run.stdout.splitlines()[:2]
    assert first.startswith("[-0.27102868  1.09238359  0.37737395] 0.73434639")
    assert second.startswith("completed 0.2710")
    # a line a second: none where the basin takes under a second, and then the last says all done
    lines = run.stderr.splitlines()
    line_form = r"tavik basin: \d+ of 40401 starts, \d+\.\d s(, about \d+\.\d s left)?"
    assert all(re.fullmatch(line_form, line) for line in lines), run.stderr
    assert not lines or lines[-1].startswith("tavik basin: 40401 of 40401 starts")
    assert (tmp_path / "basin.png").stat().st_size > 10000


def test_an_interpreter_without_pybind11_is_told_which_to_use(tmp_path):
    # the install lines run by a Python without Debian's packages (-S: no site-packages, as a
    # pyenv interpreter first on the PATH): one sentence, not a traceback
    run = subprocess.run([sys.executable, "-S", os.path.join(ROOT, "setup.py"), "--version"],
                         cwd=ROOT, capture_output=True, text=True, timeout=60)
    assert run.returncode == 1
    assert "Traceback" not in run.stderr
    assert run.stderr.startswith("tavik: this Python, ") and "has no pybind11" in run.stderr
    assert "/usr/bin/python3 -m venv --system-site-packages .venv" in run.stderr


GUIDE_EXAMPLES = [(os.path.basename(page), name, code)
                  for page in sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
                  for name, code in examples(page).items()]


def test_every_python_block_of_the_guides_is_run():
    assert GUIDE_EXAMPLES, "no '# example:' Python block in docs/*.md"
    for page in glob.glob(os.path.join(ROOT, "docs", "*.md")):
        for first in re.findall(r"^```python\n([^\n]*)", open(page).read(), re.M):
            assert first.startswith("# example: "), f"{os.path.basename(page)}: {first}"


@pytest.mark.parametrize("page,name,code", GUIDE_EXAMPLES, ids=[e[1] for e in GUIDE_EXAMPLES])
def test_a_guide_example_runs_as_printed(page, name, code, tmp_path):
    run_example(code, tmp_path)
