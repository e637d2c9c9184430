#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the docs site into build/docs/html (make docs): the README as the front page, the
# guides and references of docs/, the Python reference from the module's docstrings (the module
# built in build/python by make python) and the Octave/MATLAB reference from the functions' own
# help (tools/help_reference.m). The pages are copied into build/docs/src with their links made
# to fit the site (the README's links to docs/... and the pages' to ../README.md), and Sphinx
# builds from there; nothing is written into the repository.
#
#   tools/make-docs.sh            build; Sphinx's warnings are printed, and fail the build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
PYTHON=${PYTHON:-/usr/bin/python3}
OCTAVE=${OCTAVE:-octave-cli --no-history --no-gui --norc --quiet}
src=build/docs/src
html=build/docs/html
rm -rf "$src" "$html"
mkdir -p "$src/docs" "$src/bench"

# the front page: the README, with the pages of the site in its table of contents
cp README.md "$src/index.md"
cat >>"$src/index.md" <<'EOF'

```{toctree}
:hidden:
:caption: User guide

docs/install
docs/walking
docs/gaits
docs/batches
docs/terrain
docs/spatial
docs/pictures
docs/planar_ab
docs/cluster-guide
docs/python
```

```{toctree}
:hidden:
:caption: Reference

docs/commands
docs/plugins
docs/engine
docs/engine_integrator
docs/spatial_closed_forms
docs/planar_ab_closed_forms
docs/reference
docs/python-api
docs/cluster
docs/cluster-slurm
docs/measurements
docs/layout
bench/results
CONTRIBUTING
```
EOF
# the pages, their links to the README made links to the front page
for page in docs/*.md; do
  sed 's|(\.\./README\.md|(../index.md|g' "$page" >"$src/$page"
done
cp -r docs/img "$src/docs/"
cp docs/conf.py "$src/"
cp bench/results.md "$src/bench/"
# the developers' guide as a page of the site; the licence as the file it is
cp CONTRIBUTING.md LICENSE "$src/"

# the Octave/MATLAB reference: every function's help, by task
$OCTAVE --eval "addpath('toolbox', 'bindings/mex', 'tools'); tavik_path; help_reference('$src/docs/reference.md')"
# the table of every option, from the engine's own (toolbox/walking/option_table.m)
$OCTAVE --eval "addpath('toolbox', 'tools'); tavik_path; option_reference('$src/docs/engine.md')"

# Sphinx; autodoc imports the module from build/python
log=build/docs/sphinx.log
started=$SECONDS
if ! TAVIK_ROOT=$root PYTHONPATH=$root/build/python MPLBACKEND=Agg \
    "$PYTHON" -m sphinx -b html -q -j 3 -w "$log" "$src" "$html"; then
  echo "make docs: Sphinx failed; its log: $log" >&2
  exit 1
fi
if [ -s "$log" ]; then
  cat "$log" >&2
  echo "make docs: Sphinx warned ($(wc -l <"$log") lines above, in $log)" >&2
  exit 1
fi
echo "make docs: $html/index.html ($((SECONDS - started)) s in Sphinx)"
