#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The package from make dist, as a user installs it: what building it needs (Octave, its
# mkoctfile, a compiler, the Boost and Eigen headers), then in Octave, from a folder under
# /tmp, pkg install into Octave's own places, pkg load tavik, help tavik, the 3 degree gait, a
# basin figure into .pdf and .svg, an animation, and pkg uninstall tavik, checked to leave
# nothing behind. For a fresh machine (../shared/fresh-check "make dist && tools/try-package.sh");
# tests/package/run.sh does the same in a temporary prefix, leaving the user's packages alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" run
version=$(sed -n 's/^Version:[[:space:]]*//p' "$root/package/DESCRIPTION")
tarball=$root/build/dist/tavik-$version.tar.gz
[ -f "$tarball" ] || { echo "try-package: no $tarball: run make dist first" >&2; exit 1; }
work=$(mktemp -d /tmp/tavik-try.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
TAVIK_PACKAGE=$tarball octave-cli --no-history --no-gui --norc --quiet "$root/tests/package/check_package.m"
