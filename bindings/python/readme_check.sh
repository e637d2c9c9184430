#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The README's "From Python" section as a new user runs it: the packages, the two install lines
# in a fresh virtual environment at the repository root, then the example from another
# directory with the installed module. For CI's fresh machine (../shared/fresh-check).
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-deps.sh python
# Debian's interpreter, whose packages were just installed, before any other on the PATH
[ -x /usr/bin/python3 ] && export PATH=/usr/bin:$PATH
rm -rf .venv
# the install lines: the sh block that follows the section's heading
sed -n '/^## From Python/,/^## /p' README.md | sed -n '/^```sh$/,/^```$/p' | sed '1d;$d' >build/install.sh
echo "== the README's install lines:"; cat build/install.sh
bash -e build/install.sh
example=$(mktemp -d)
sed -n '/^# example: from Python$/,/^```$/p' README.md | sed '$d' >"$example/example.py"
echo "== the README's example, in $example"
(cd "$example" && MPLBACKEND=Agg "$OLDPWD/.venv/bin/python" example.py)
test -s "$example/basin.png"
echo "== the README's Python example ran: $example/basin.png"
rm -rf .venv
