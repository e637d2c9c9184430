#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Writes build/dist/tavik-VERSION.tar.gz, the toolbox as an Octave package:
#   DESCRIPTION, NEWS                  from package/ (the version lives in DESCRIPTION alone)
#   COPYING                            the repository's LICENSE
#   INDEX, inst/tavik/Contents.m       the functions by task (package/categories), each with the
#                                      first line of its help; help tavik prints Contents.m
#   inst/                              every walking/*.m there is at the time of the build
#   src/                               the plug-ins' and the engine's sources, the .m files beside
#                                      them (help, helpers), package/src/Makefile, which pkg
#                                      install runs, and sources.mk, its list of sources
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(sed -n 's/^Version:[[:space:]]*//p' package/DESCRIPTION)
[ -n "$version" ] || { echo "make-dist: no Version in package/DESCRIPTION" >&2; exit 1; }
name=tavik-$version
dist=build/dist
tree=$dist/$name
rm -rf "$tree" "$dist/$name.tar.gz"
mkdir -p "$tree/inst/tavik" "$tree/src/help"

cp package/DESCRIPTION package/NEWS "$tree/"
cp LICENSE "$tree/COPYING"
cp walking/*.m "$tree/inst/"
cp package/PKG_ADD package/PKG_DEL "$tree/inst/"   # help tavik: inst/tavik on the path
for folder in host planar spatial engine; do
  mkdir -p "$tree/src/$folder"
  cp $folder/*.h "$tree/src/$folder/"
  if compgen -G "$folder/*.cpp" >/dev/null; then cp $folder/*.cpp "$tree/src/$folder/"; fi
done
# the plug-ins' help (comment-only .m files of their names) and any function kept beside them,
# all of which go beside the .mex files when installed (see package/src/Makefile)
help_files=(planar/*.m spatial/*.m engine/*.m)
cp "${help_files[@]}" "$tree/src/help/"
cp package/src/Makefile sources.mk "$tree/src/"

# every function: the library's and the plug-ins', with the first line of its help
functions=$(for f in walking/*.m "${help_files[@]}"; do basename "$f" .m; done | sort -u)
h1() {   # the description of a function's first help line
  local f=walking/$1.m
  [ -f "$f" ] || f=$(printf '%s\n' "${help_files[@]}" | grep "/$1\.m$")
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
