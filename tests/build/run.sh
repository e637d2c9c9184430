#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The Makefile's own graph under make -j8, with every tool it runs stubbed (the compiler, ar,
# mkoctfile, cmake, ctest, Octave, Python, clang-format, the package installer), in a build folder
# of its own: each object compiled once, each engine library archived once, and nothing linked
# against a library before the library is written for the last time. Each case from cold, then
# again after engine/step.cpp has changed (its objects made older than it). A few seconds.
#
#   tests/build/run.sh             (make build-check; part of make check)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/tavik-build-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

# --- the stubs: one script under every tool's name, recording what each call does. A compile
# takes a moment, as a real one does, so that two makes building the same file would overlap.
stubs=$work/stubs
mkdir -p "$stubs"
cat >"$stubs/tool" <<'STUB'
#!/usr/bin/env bash
tool=$(basename "$0")
log=$TAVIK_BUILD_CHECK_LOG
out= compile= build_dir= libraries=()
args=("$@")
for ((k = 0; k < ${#args[@]}; k++)); do
  case ${args[k]} in
    -o) out=${args[k + 1]} ;;
    -c) compile=1 ;;
    --build) build_dir=${args[k + 1]} ;;
    -B) mkdir -p "${args[k + 1]}"; configured=${args[k + 1]} ;;
    -DTAVIK_ENGINE_LIBRARY=*) library=${args[k]#*=} ;;
    -print-file-name=*) exit 0 ;;
    *.a) libraries+=("${args[k]}") ;;
  esac
done
case $tool in
  python)
    [ "${1:-}" = -c ] && echo .so
    exit 0 ;;
  ar)   # ar rcs ARCHIVE MEMBERS...
    sleep 0.1
    mkdir -p "$(dirname "$2")" && : >"$2"
    echo "archive $2 ${*:3}" >>"$log"
    exit 0 ;;
  cmake)
    if [ -n "${configured:-}" ]; then echo "${library:-}" >"$configured/engine-library"; fi
    if [ -n "$build_dir" ]; then
      echo "link $build_dir $(cat "$build_dir/engine-library")" >>"$log"
      sleep 0.1
    fi
    exit 0 ;;
esac
[ -n "$out" ] || exit 0
if [ -n "$compile" ]; then
  sleep 0.3
  mkdir -p "$(dirname "$out")" && : >"$out"
  echo "compile $out" >>"$log"
else
  echo "link $out ${libraries[*]}" >>"$log"
  sleep 0.1
  mkdir -p "$(dirname "$out")" && : >"$out"
fi
STUB
chmod +x "$stubs/tool"
for name in c++ ar mkoctfile cmake ctest octave python clang-format; do
  ln -s tool "$stubs/$name"
done

failures=0
# make GOALS... in the build folder BUILD, from the repository, as from a shell of its own (no
# outer make's jobs)
run_make() {
  local build=$1
  shift
  : >"$work/log"
  if ! (cd "$root" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$stubs:$PATH" \
          TAVIK_BUILD_CHECK_LOG="$work/log" make -j8 --no-print-directory BUILD="$build" \
          JOBS=8 CXX="$stubs/c++" AR="$stubs/ar" OCTAVE="$stubs/octave" PYTHON="$stubs/python" \
          INSTALL_DEPS=true CHECK_HOOKS= "$@" >"$work/make.out" 2>&1); then
    echo "FAIL: make -j8 $*:"
    tail -n 20 "$work/make.out" | sed 's/^/  | /'
    return 1
  fi
}

# what the log of one run shows, against the case: "cold" (every object of each library
# compiled) or the one object that changed (of each library LIBRARIES names, as the cold run
# archived them), and the libraries it archived
judge() {
  local what=$1 expect=$2 build=$3 verdict
  verdict=$(awk -v expect="$expect" -v build="$build/" -v want="$libraries" '
    function short(path) { sub("^" build, "", path); return path }
    $1 == "compile" { compiled[$2]++ }
    $1 == "archive" {
      archived[$2]++; last_archive[$2] = NR
      for (k = 3; k <= NF; k++) member[$2, $k] = 1
      members[$2] = NF - 2
    }
    $1 == "link" {
      for (k = 3; k <= NF; k++) { links[$k]++; if (!($k in first_link)) first_link[$k] = NR }
    }
    END {
      for (o in compiled)
        if (compiled[o] > 1) bad = bad "\n  " short(o) " compiled " compiled[o] " times"
      for (a in archived) {
        names = names " " short(a)
        if (archived[a] > 1) bad = bad "\n  " short(a) " archived " archived[a] " times"
        if ((a in first_link) && first_link[a] < last_archive[a])
          bad = bad "\n  " short(a) " rewritten after something linked it"
        if (!(a in links)) bad = bad "\n  " short(a) " archived, and nothing linked it"
        n = 0
        for (o in compiled) if ((a, o) in member) n++
        changed = substr(a, 1, length(a) - length("libtavik_engine.a")) expect
        if (expect == "cold" && n != members[a])
          bad = bad "\n  " short(a) ": " n " of its " members[a] " objects compiled"
        if (expect != "cold" && (n != 1 || !(changed in compiled)))
          bad = bad "\n  " short(a) ": " n " of its objects compiled, not " expect " alone"
        summary = summary sprintf("; %s: %d objects compiled, archived once, then %d links",
                                  short(a), n, links[a])
      }
      if (names == "") bad = bad "\n  no library archived"
      for (k = split(want, wanted); k > 0; k--)
        if (index(names " ", " " wanted[k] " ") == 0)
          bad = bad "\n  " wanted[k] " not archived again"
      if (bad != "") print "FAIL" bad
      else print "ok|" substr(names, 2) "|" summary
    }' "$work/log")
  case $verdict in
    ok*)
      verdict=${verdict#ok|}
      libraries=${verdict%%|*}
      echo "ok: $what${verdict#*|}" ;;
    *) echo "FAIL: $what:${verdict#FAIL}"; failures=$((failures + 1)) ;;
  esac
}

#  the goals (one case a line)    what they link the libraries into
cases=(
  "check"                         # the inner loop: the unit tests, the plug-ins, the Python module
  "sanitize python-test plugins"  # both libraries, each under two users at once
)
for goals in "${cases[@]}"; do
  build=$work/build-${goals// /-}
  # shellcheck disable=SC2086  # the goals are words
  run_make "$build" $goals || { failures=$((failures + 1)); continue; }
  libraries=
  judge "make -j8 $goals, from cold" cold "$build"
  for object in "$build"/engine*/engine/step.o; do touch -d '2000-01-01' "$object"; done
  # shellcheck disable=SC2086
  run_make "$build" $goals || { failures=$((failures + 1)); continue; }
  judge "make -j8 $goals, after engine/step.cpp changed" engine/step.o "$build"
done
[ "$failures" -eq 0 ] || { echo "build-check: $failures failed"; exit 1; }
echo "build-check: every library built once, before anything links it"
