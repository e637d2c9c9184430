#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Writes build/dist/tavik-VERSION.tar.gz, the toolbox as an Octave package:
#   DESCRIPTION, NEWS                  from package/ (the version lives in DESCRIPTION alone)
#   COPYING                            the repository's LICENSE
#   INDEX, inst/tavik/Contents.m       the functions by task (package/categories), each with the
#                                      first line of its help; help tavik prints Contents.m
#   inst/                              toolbox/ as it is at the time of the build: the functions
#                                      by task in their folders (PKG_ADD puts them on the path),
#                                      the internal helpers in +tavik_internal
#   src/                               what sources.mk names (the plug-ins' and the engine's
#                                      sources, the headers of their folders, the plug-ins' help)
#                                      at the same paths, sources.mk itself and
#                                      package/src/Makefile, which pkg install runs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(sed -n 's/^Version:[[:space:]]*//p' package/DESCRIPTION)
[ -n "$version" ] || { echo "make-dist: no Version in package/DESCRIPTION" >&2; exit 1; }
name=tavik-$version
dist=build/dist
tree=$dist/$name
rm -rf "$tree" "$dist/$name.tar.gz"
mkdir -p "$tree/inst/tavik" "$tree/src"

cp package/DESCRIPTION package/NEWS "$tree/"
cp LICENSE "$tree/COPYING"
cp -r toolbox/. "$tree/inst/"   # help tavik: PKG_ADD puts inst/tavik on the path too
# sources.mk's lists (NAME := words, NAME += words), as make reads them
list() { make --no-print-directory -s -f sources.mk --eval "show: ; @echo \$($1)" show; }
sources=$(for part in PLANAR_MODEL SPATIAL_MODEL ENGINE TAVIK2 TAVIK3 TAVIK_WALK TAVIK_FILE; do
            list ${part}_SOURCES; done)
folders=$(for f in $sources; do dirname "$f"; done
          for part in HOST ENGINE FILES; do list ${part}_INCLUDES; done)
headers=$(for d in $(printf '%s\n' $folders | sort -u); do ls "$d"/*.h; done)
# the plug-ins' help (comment-only .m files of their names) and tavik_walk_save, which go beside
# the .mex files when installed (see package/src/Makefile)
read -r -a help_files <<<"$(list PLUGIN_HELP)"
for f in $sources $headers "${help_files[@]}"; do
  mkdir -p "$tree/src/$(dirname "$f")"
  cp "$f" "$tree/src/$f"
done
cp package/src/Makefile sources.mk "$tree/src/"

# every function users call: the toolbox's (its root and task folders; not the internal
# helpers of +tavik_internal) and the plug-ins', with the first line of its help
public=(toolbox/*.m toolbox/[a-z]*/*.m "${help_files[@]}")
functions=$(for f in "${public[@]}"; do basename "$f" .m; done | sort -u)
h1() {   # the description of a function's first help line
  local f
  f=$(printf '%s\n' "${public[@]}" | grep -m1 "/$1\.m$")
  grep -m1 '^[[:space:]]*%' "$f" | sed 's/^[[:space:]]*%[[:space:]]*[A-Za-z0-9_]*[[:space:]]*//'
}
declare -A placed
index=$tree/INDEX
contents=$tree/inst/tavik/Contents.m
title=$(sed -n 's/^Title:[[:space:]]*//p' package/DESCRIPTION)
echo "tavik >> $title" >"$index"
{ echo "% tavik $version: $title"
  echo "%"
  echo "% Install: pkg install $name.tar.gz; pkg load tavik. Version: tavik_version."; } >"$contents"
list_task() {   # task, then its functions
  local task=$1; shift
  [ $# -gt 0 ] || return 0
  echo "$task" >>"$index"
  echo " $*" >>"$index"
  { echo "%"; echo "% $task"; } >>"$contents"
  local f
  for f in "$@"; do printf '%%   %-20s - %s\n' "$f" "$(h1 "$f")" >>"$contents"; done
}
while IFS= read -r line; do
  case $line in ''|'#'*) continue ;; esac
  task=${line%%:*}
  members=()
  for pattern in ${line#*:}; do
    for f in $functions; do
      # shellcheck disable=SC2053  # the pattern is a shell pattern on purpose
      if [[ $f == $pattern && -z ${placed[$f]:-} ]]; then members+=("$f"); placed[$f]=1; fi
    done
  done
  list_task "$task" "${members[@]+"${members[@]}"}"
done <package/categories
rest=()
for f in $functions; do [ -n "${placed[$f]:-}" ] || rest+=("$f"); done
list_task "More functions" "${rest[@]+"${rest[@]}"}"

tar -C "$dist" -czf "$dist/$name.tar.gz" "$name"
echo "$dist/$name.tar.gz"
