# SPDX-License-Identifier: BSD-3-Clause
"""The README's Python example, run as printed."""
import os
import re
import subprocess
import sys

import tavik
from conftest import ROOT


def readme_block(marker):
    text = open(os.path.join(ROOT, "README.md")).read()
    return re.search(r"```python\n(" + re.escape(marker) + r"\n.*?)```", text, re.S).group(1)


def test_the_readme_example_runs_as_printed(tmp_path):
    code = readme_block("# example: from Python")
    # the module this test imports, wherever the example runs
    here = os.path.dirname(os.path.dirname(os.path.abspath(tavik.__file__)))
    env = dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=here)
    run = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    first, second = run.stdout.splitlines()[:2]
    assert first.startswith("[-0.27102868  1.09238359  0.37737395] 0.73434639")
    assert second.startswith("completed 0.2710")
    # a line a second: none where the basin takes under a second, and then the last says all done
    lines = run.stderr.splitlines()
    line_form = r"tavik basin: \d+ of 40401 done, \d+\.\d s"
    assert all(re.fullmatch(line_form, line) for line in lines), run.stderr
    assert not lines or lines[-1].startswith("tavik basin: 40401 of 40401 done")
    assert (tmp_path / "basin.png").stat().st_size > 10000
