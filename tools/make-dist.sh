#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Writes build/dist/tavik-VERSION.tar.gz, the toolbox as an Octave package:
#   DESCRIPTION, NEWS                  from package/ (the version lives in DESCRIPTION alone)
#   COPYING                            the repository's LICENSE
#   INDEX, inst/tavik/Contents.m       the functions by task: a heading per folder (its title in
#                                      package/categories), each function under its folder's with
#                                      the first line of its help; help tavik prints Contents.m
#   inst/                              toolbox/ as it is at the time of the build: the functions
#                                      by task in their folders (PKG_ADD puts them on the path),
#                                      the internal helpers in +tavik_internal
#   src/                               what sources.mk names for the plug-ins (the sources of their
#                                      parts, the headers of their folders, the plug-ins' help) at
#                                      the same paths, sources.mk and parts.mk themselves and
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
# what make reads of sources.mk (NAME := words, NAME += words), with parts.mk's functions: the
# plug-ins' sources, and the folders of their headers (the host's, their parts')
list() {
  make --no-print-directory -s -f sources.mk -f parts.mk --eval "show: ; @echo $1" show
}
# shellcheck disable=SC2016  # make's expressions, for make to expand
parts='$(foreach plugin,$(PLUGINS),$($(plugin)_PARTS))'
sources=$(list "\$(call sources_of,$parts)")
folders=$(for f in $sources; do dirname "$f"; done
          list "\$(HOST_INCLUDES) \$(call includes_of,$parts)")
headers=$(for d in $(printf '%s\n' $folders | sort -u); do ls "$d"/*.h; done)
# the plug-ins' help (comment-only .m files of their names) and tavik_walk_save, which go beside
# the .mex files when installed (see package/src/Makefile)
# shellcheck disable=SC2016
read -r -a help_files <<<"$(list '$(PLUGIN_HELP)')"
for f in $sources $headers "${help_files[@]}"; do
  mkdir -p "$tree/src/$(dirname "$f")"
  cp "$f" "$tree/src/$f"
done
cp package/src/Makefile sources.mk parts.mk "$tree/src/"

# every function users call, with the first line of its help, under the heading of its folder:
# the toolbox's root and task folders (not the internal helpers of +tavik_internal) and the
# plug-ins' help files; package/categories names each folder's heading, in the order listed
public=(toolbox/*.m toolbox/[a-z]*/*.m "${help_files[@]}")
h1() {   # the description of a file's first help line
  grep -m1 '^[[:space:]]*%' "$1" | sed 's/^[[:space:]]*%[[:space:]]*[A-Za-z0-9_]*[[:space:]]*//'
}
declare -A heading_of
folders=()
while IFS= read -r line; do
  case $line in ''|'#'*) continue ;; esac
  folder=${line%%:*}
  heading=${line#*:}
  heading=${heading#"${heading%%[![:space:]]*}"}
  if [ -z "$heading" ] || [ "$folder" = "$line" ]; then
    echo "make-dist: package/categories: not 'folder: heading': $line" >&2
    exit 1
  fi
  heading_of[$folder]=$heading
  folders+=("$folder")
done <package/categories
for f in "${public[@]}"; do
  [ -n "${heading_of[$(dirname "$f")]:-}" ] ||
    { echo "make-dist: $(dirname "$f") (of $f) has no heading in package/categories" >&2; exit 1; }
done
index=$tree/INDEX
contents=$tree/inst/tavik/Contents.m
title=$(sed -n 's/^Title:[[:space:]]*//p' package/DESCRIPTION)
echo "tavik >> $title" >"$index"
{ echo "% tavik $version: $title"
  echo "%"
  echo "% Install: pkg install $name.tar.gz; pkg load tavik. Version: tavik_version."; } >"$contents"
for folder in "${folders[@]}"; do
  mapfile -t files < <(for f in "${public[@]}"; do
                         [ "$(dirname "$f")" != "$folder" ] || echo "$f"; done | LC_ALL=C sort)
  [ ${#files[@]} -gt 0 ] ||
    { echo "make-dist: package/categories names $folder, which holds no function" >&2; exit 1; }
  names=("${files[@]##*/}")
  names=("${names[@]%.m}")
  { echo "${heading_of[$folder]}"; echo " ${names[*]}"; } >>"$index"
  { echo "%"; echo "% ${heading_of[$folder]}"; } >>"$contents"
  for f in "${files[@]}"; do
    printf '%%   %-20s - %s\n' "$(basename "$f" .m)" "$(h1 "$f")" >>"$contents"
  done
done

tar -C "$dist" -czf "$dist/$name.tar.gz" "$name"
echo "$dist/$name.tar.gz"
