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
