#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Puts the licence's one-line identifier into every source file of the repository.

  python3 tools/spdx.py           adds the line where a file lacks it (safe to run again)
  python3 tools/spdx.py --check   lists the files without it, and exits 1 if there are any

Source files: C++ (.cpp, .h), Octave/MATLAB (.m, toolbox/PKG_ADD and PKG_DEL), Python (.py,
.pyi), shell (.sh, and files without an extension that start with #!), Makefiles and
CMakeLists.txt: the ones git tracks, and new ones git does not ignore. Fuzzing corpora are
data and are left out.

Where the line goes:
  C++, Python, shell, make, CMake   the first line; after a #! line and a Python coding line
  .m                                after the help text, the file's first comment block, with a
                                    blank line before it: help NAME (Octave and MATLAB) and
                                    lookfor print that block alone, unchanged
A file that already names a licence in such a line, whichever, is left as it is, except an .m
file whose line sits inside its help text: the line is moved out of it.
"""

import os
import re
import subprocess
import sys

LICENCE = "BSD-3-Clause"
TAG = "SPDX-License-Identifier:"
# a whole comment line naming a licence, in any of the languages below
TAG_LINE = re.compile(r"^\s*(//|#|%)\s*" + re.escape(TAG) + r"\s*\S")
CODING = re.compile(r"^[ \t\f]*#.*?coding[:=][ \t]*[-\w.]+")

COMMENT = {".cpp": "//", ".h": "//", ".py": "#", ".pyi": "#", ".sh": "#", ".m": "%"}
OCTAVE_SCRIPTS = {"toolbox/PKG_ADD", "toolbox/PKG_DEL"}  # run by pkg load and pkg unload
DATA_FOLDERS = ("tests/fuzz/corpus/",)


def root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def listed_files(top):
    """The repository's files that git tracks or would track, relative to top."""
    try:
        out = subprocess.run(
            ["git", "-C", top, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True).stdout
        return sorted({p for p in out.decode().split("\0") if p})
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, subfolders, names in os.walk(top):
            subfolders[:] = [d for d in subfolders if d not in (".git", "build", ".venv")]
            files += [os.path.relpath(os.path.join(folder, n), top) for n in names]
        return sorted(files)


def comment_of(path, first_line):
    """The comment marker of a source file, or None for a file that is not source."""
    if path.startswith(DATA_FOLDERS):
        return None
    name = os.path.basename(path)
    if path in OCTAVE_SCRIPTS:
        return "%"
    if name in ("Makefile", "CMakeLists.txt"):
        return "#"
    ext = os.path.splitext(name)[1]
    if ext in COMMENT:
        return COMMENT[ext]
    if not ext and first_line.startswith("#!"):
        return "#"
    return None


def is_comment(line):
    stripped = line.lstrip()
    return stripped.startswith("%") or stripped.startswith("#")


def help_block(lines):
    """(first, end) of an .m file's first comment block, the text help prints; None if none.

    Blank lines and the function line may come before it; the block ends at the first line
    that is not a comment (a blank line too)."""
    k = 0
    while k < len(lines) and not lines[k].strip():
        k += 1
    if k < len(lines) and lines[k].lstrip().startswith("function"):
        k += 1
    if k >= len(lines) or not is_comment(lines[k]):
        return None
    end = k
    while end < len(lines) and is_comment(lines[end]):
        end += 1
    return k, end


def tag_lines(lines):
    return [k for k, line in enumerate(lines) if TAG_LINE.match(line)]


def without_tags(lines):
    """An .m file's lines without its licence lines (a line that was a block of its own at the
    top takes its blank line with it)."""
    kept = list(lines)
    for k in reversed(tag_lines(kept)):
        del kept[k]
        if k < len(kept) and not kept[k].strip() and all(not l.strip() for l in kept[:k]):
            del kept[k]
    return kept


def misplaced_in_help(lines):
    """Whether an .m file's licence line is in the block help prints while the file has help
    text of its own, which the line would join or hide (MATLAB prints a block above the
    function line; Octave skips a leading block that names a licence, but not one joined to
    the help). A file without help text may carry the line at the top."""
    block = help_block(lines)
    if block is None or not any(block[0] <= k < block[1] for k in tag_lines(lines)):
        return False
    return help_block(without_tags(lines)) is not None


def with_tag(lines, marker, is_m):
    """The file's lines with the licence line in its place (lines end in their newlines)."""
    newline = "\r\n" if lines and lines[0].endswith("\r\n") else "\n"
    line = f"{marker} {TAG} {LICENCE}{newline}"
    if is_m and misplaced_in_help(lines):
        lines = without_tags(lines)
    if tag_lines(lines):
        return lines
    if not is_m:
        at = 1 if lines and lines[0].startswith("#!") else 0
        if marker == "#" and at < min(2, len(lines)) and CODING.match(lines[at]):
            at += 1  # Python reads its coding line on the first two lines only
        return lines[:at] + [line] + lines[at:]
    if lines and not lines[-1].endswith("\n"):
        lines[-1] += newline
    block = help_block(lines)
    if block is None:
        return [line, newline] + lines
    return lines[:block[1]] + [newline, line] + lines[block[1]:]


def read_lines(full):
    with open(full, "rb") as f:
        data = f.read()
    if b"\0" in data:
        return None
    try:
        return data.decode("utf-8").splitlines(keepends=True)
    except UnicodeDecodeError:
        return None


def main(argv):
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        print("usage: tools/spdx.py [--check]", file=sys.stderr)
        return 2
    top = root()
    missing, changed = [], []
    for path in listed_files(top):
        full = os.path.join(top, path)
        if os.path.islink(full) or not os.path.isfile(full):
            continue
        lines = read_lines(full)
        if lines is None:
            continue
        marker = comment_of(path, lines[0] if lines else "")
        if marker is None:
            continue
        is_m = marker == "%"
        if check:
            if not tag_lines(lines):
                missing.append(path)
            elif is_m and misplaced_in_help(lines):
                missing.append(path + "  (the line is inside the help text)")
            continue
        new = with_tag(list(lines), marker, is_m)
        if new != lines:
            mode = os.stat(full).st_mode
            with open(full, "w", encoding="utf-8", newline="") as f:
                f.write("".join(new))
            os.chmod(full, mode)
            changed.append(path)
    if check:
        for path in missing:
            print(f"no {TAG} line: {path}")
        if missing:
            print(f"{len(missing)} file(s); python3 tools/spdx.py adds the line", file=sys.stderr)
        return 1 if missing else 0
    for path in changed:
        print(f"added: {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
