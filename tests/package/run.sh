#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The toolbox as a user installs it: the package from make dist installed by pkg into a
# temporary package prefix (with HOME and the package lists there too, so the user's own
# packages are left alone), then used from /tmp: help tavik, the 3 degree gait, a figure into
# .pdf and .svg, an animation; then uninstalled, and nothing of it left.
#
#   tests/package/run.sh [tarball]      (default: build/dist/tavik-VERSION.tar.gz of make dist)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
version=$(sed -n 's/^Version:[[:space:]]*//p' "$root/package/DESCRIPTION")
tarball=${1:-$root/build/dist/tavik-$version.tar.gz}
if [ ! -f "$tarball" ]; then echo "package test: no $tarball: run make dist" >&2; exit 1; fi
tarball=$(cd "$(dirname "$tarball")" && pwd)/$(basename "$tarball")
work=$(mktemp -d /tmp/tavik-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/prefix" "$work/run"
cd "$work/run"
HOME=$work/home TAVIK_PACKAGE_PREFIX=$work/prefix TAVIK_PACKAGE=$tarball \
  octave-cli --no-history --no-gui --norc --quiet "$here/check_package.m"
