# SPDX-License-Identifier: BSD-3-Clause
"""Writes the Python module's texts made from the engine's table of options.

The table is engine/interface.h's, as the built module gives it (tavik._core.option_table()):
the fields of Settings in bindings/python/tavik/_core.pyi and the list of options in the help of
tavik.options (bindings/python/tavik/_engine.py). Run after a change to the table, with the
module built (make python):

    PYTHONPATH=build/python python3 tools/write_python_options.py

In each file the list starts at its first line (written here) and ends before the next empty
line; the text around it is the file's own. tests/python/test_interface.py fails while a file
is not what this writes.
"""

import os
import re
import sys
from typing import Any, Dict, List, Sequence

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STUB = os.path.join("bindings", "python", "tavik", "_core.pyi")
PACKAGE = os.path.join("bindings", "python", "tavik", "_engine.py")

WIDTH = 96  # the longest line of tavik.options' help
NAME_COLUMN = 4 + 20  # where its help of each option starts


def shown(value: Any) -> str:
    """A default as the help shows it: 1e-11, 0.02, 4, 512, False."""
    if isinstance(value, int):  # bool too
        return repr(value)
    text = repr(float(value))
    if text.endswith(".0"):
        text = text[:-2]
    return re.sub(r"e([-+]?)0*(\d)", lambda m: "e" + m.group(1).lstrip("+") + m.group(2), text)


def settings_stub(table: Sequence[Dict[str, Any]]) -> List[str]:
    """class Settings of the stub: a float, (whole numbers) an int or (logicals) a bool per
    setting, as the binding makes a property of each."""
    types = {"real": "float", "whole": "int", "logical": "bool"}
    lines = ["class Settings:"]
    for o in table:
        if o["kind"] in types:
            lines.append(f"    {o['name']}: {types[o['kind']]}")
    lines += ["    def __init__(self) -> None: ...", "    def copy(self) -> Settings: ..."]
    return lines


def options_help(table: Sequence[Dict[str, Any]]) -> List[str]:
    """The list in tavik.options' help: what options() returns, each with its help and its
    default (Python's), wrapped."""
    lines = ["    The options, defaults in brackets:"]
    for o in table:
        if o["kind"] not in ("real", "whole", "logical", "switch"):
            continue
        line = f"    {o['name']:<{NAME_COLUMN - 4}}"
        fresh = True
        for word in o["help"].split() + [f"[{shown(o['default'])}]"]:
            if not fresh and len(line) + 1 + len(word) > WIDTH:
                lines.append(line)
                line = " " * NAME_COLUMN
                fresh = True
            line += word if fresh else " " + word
            fresh = False
        lines.append(line)
    return lines


def spliced(text: str, path: str, block: List[str]) -> str:
    """The text with the block that starts at the block's first line (up to the next empty
    line) replaced by the block."""
    lines = text.split("\n")
    try:
        first = lines.index(block[0])
    except ValueError:
        raise SystemExit(f"{path} has no line {block[0].strip()!r} to write the options after")
    try:
        end = lines.index("", first)
    except ValueError:
        raise SystemExit(f"{path} has no empty line after {block[0].strip()!r}")
    return "\n".join(lines[:first] + block + lines[end:])


def texts(root: str = ROOT) -> Dict[str, str]:
    """{path from the repository's root: the text the file should have}."""
    from tavik import _core

    table = _core.option_table()
    made = {}
    for path, block in ((STUB, settings_stub(table)), (PACKAGE, options_help(table))):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            made[path] = spliced(f.read(), path, block)
    return made


def main() -> None:
    for path, text in texts().items():
        with open(os.path.join(ROOT, path), "w", encoding="utf-8") as f:
            f.write(text)
        print(f"wrote {path}", file=sys.stderr)


if __name__ == "__main__":
    main()
