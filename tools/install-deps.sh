#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs what one kind of command needs, on Debian or Ubuntu as root; elsewhere names the
# packages to install and stops.
#
#   tools/install-deps.sh engine   the engine's library (make's engine-library, below the plug-ins
#                                  and the Python module): a compiler and the engine's Boost, Eigen,
#                                  Random123 and Spectra headers
#   tools/install-deps.sh run      make walk, make basin, make plugins: engine, plus Octave and
#                                  what pictures need
#   tools/install-deps.sh sweep    make sweep: run, plus Octave's parallel package (parcellfun on
#                                  this machine), and ssh and GNU parallel for the runs across
#                                  machines (TAVIK_SWEEP_HOSTS)
#   tools/install-deps.sh test     make test, make bench, make fuzz, make docs-test: sweep, plus the
#                                  test toolchain, the simulated cluster's sshd and namespaces, the
#                                  docs' packages and a headless browser
#   tools/install-deps.sh python   make python, pip install .: engine, plus Python's headers, venv,
#                                  pip, pybind11, numpy, setuptools, matplotlib and pytest (no
#                                  Octave)
#   tools/install-deps.sh docs     make docs: python, plus Octave (the functions' help) and Sphinx
#                                  with its Markdown reader
#   tools/install-deps.sh PHASE pkg...   the phase and extra packages
#
# Each step prints one line, and a long step its progress on that line; apt's own output goes to
# build/install-deps.log, which is shown when a step fails.
set -euo pipefail

# --- what each phase needs (Debian package names; add a package with a one-line change)
engine_packages=(g++ make libboost-dev libeigen3-dev librandom123-dev libspectra-dev)
run_packages=("${engine_packages[@]}" octave octave-dev gnuplot-nox fonts-freefont-otf ghostscript)
run_packages+=(mupdf-tools gifsicle)   # mutool: SVG drawn from the PDF, its text as text;
                                       # gifsicle: animations compressed (tenfold smaller)
sweep_packages=(octave-parallel openssh-client parallel)
test_packages=(cmake libgtest-dev libbenchmark-dev clang valgrind
               openssh-server iproute2 procps util-linux passwd)   # the last five for the simulated cluster
test_packages+=(slurm-wlm munge)   # the simulated Slurm cluster (tests/cluster/slurm.sh)
docs_packages=(octave python3-sphinx python3-myst-parser)   # make docs: the help, the site
test_packages+=("${docs_packages[@]}" chromium)   # and the site checked in a headless browser
python_packages=(python3-dev python3-venv python3-pip python3-pybind11 pybind11-dev python3-numpy
                 python3-setuptools python3-matplotlib python3-pytest)
# plus, for test, the clang runtime with libFuzzer of the installed clang's major version

phase=${1:-test}
shift || true
case $phase in
  engine) packages=("${engine_packages[@]}") ;;
  run)   packages=("${run_packages[@]}") ;;
  sweep) packages=("${run_packages[@]}" "${sweep_packages[@]}") ;;
  test)  packages=("${run_packages[@]}" "${sweep_packages[@]}" "${test_packages[@]}"
                   "${python_packages[@]}") ;;
  python) packages=("${engine_packages[@]}" "${python_packages[@]}") ;;
  docs)  packages=("${engine_packages[@]}" "${python_packages[@]}" "${docs_packages[@]}") ;;
  *) echo "usage: tools/install-deps.sh engine|run|sweep|test|python|docs [extra packages...]" >&2
     exit 2 ;;
esac
packages+=("$@")

root=$(cd "$(dirname "$0")/.." && pwd)
log=$root/build/install-deps.log

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# libFuzzer and the sanitizer runtimes ship apart from clang, in a package named after its major
# version N: libclang-rt-N-dev where the release has it (Debian 12), libclang-common-N-dev on
# releases from before that package was split off
clang_runtime() {
  if apt-cache show "libclang-rt-$1-dev" >/dev/null 2>&1; then
    echo "libclang-rt-$1-dev"
  else
    echo "libclang-common-$1-dev"
  fi
}

missing_of() {
  local p
  for p in "$@"; do installed "$p" || echo "$p"; done
}

can_install() { [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; }

tell_what_to_install() {
  echo "missing packages: $*" >&2
  echo "install them with: sudo apt-get install $*" >&2
  if [ "$phase" = test ] && ! command -v clang >/dev/null; then
    echo "and then the clang runtime: sudo apt-get install libclang-rt-N-dev, N the major version" \
         "of clang --version" >&2
  fi
  echo "(on other systems: Octave 7 or later with its development files and gnuplot, a C++17" >&2
  echo " compiler, the Boost 1.74+, Eigen 3.3+, Random123 and Spectra 1.0+ headers; for the tests" >&2
  echo " also CMake 3.18+, GoogleTest, Google Benchmark, clang with libFuzzer, valgrind)" >&2
  exit 1
}

# Runs one apt step with its output in the log. apt reports its progress on a status descriptor
# ("dlstatus:..." while downloading, "pmstatus:..." while unpacking and configuring, the percentage
# in the third field); every tenth of the way is printed on the step's line.
apt_step() {
  local what=$1 started=$SECONDS
  shift
  printf '  %s ...' "$what"
  echo "== $what: $*" >>"$log"
  if { "$@" -o APT::Status-Fd=3 3>&1 1>>"$log" 2>&1; } | show_progress; then
    echo " done in $((SECONDS - started)) s"
  else
    echo " FAILED after $((SECONDS - started)) s; the end of $log:"
    tail -n 30 "$log" | sed 's/^/  | /'
    exit 1
  fi
}

show_progress() {
  local shown=0 line percent
  while IFS= read -r line; do
    percent=$(echo "$line" | cut -d: -f3 | cut -d. -f1)
    case $percent in '' | *[!0-9]*) continue ;; esac
    while [ $((shown + 10)) -le "$percent" ] && [ $shown -lt 100 ]; do
      shown=$((shown + 10))
      printf ' %d%%' "$shown"
    done
  done
}

install_packages() {
  local label=$1
  shift
  [ $# -gt 0 ] || return 0
  echo "installing $label: $*"
  apt_step "downloading" apt-get install -y --no-install-recommends --download-only "$@"
  apt_step "unpacking and configuring" apt-get install -y --no-install-recommends "$@"
}

updated=0
prepare_apt() {
  export DEBIAN_FRONTEND=noninteractive
  mkdir -p "$(dirname "$log")"
  if [ $updated -eq 0 ]; then
    : >"$log"
    echo "installing what '$phase' needs (apt's output: $log)"
    apt_step "updating the package lists" apt-get update
    updated=1
  fi
}

mapfile -t missing < <(missing_of "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  can_install || tell_what_to_install "${missing[@]}"
  prepare_apt
  install_packages "for $phase" "${missing[@]}"
fi

if [ "$phase" = test ] && command -v clang >/dev/null; then
  major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  if ! compgen -G "$(clang --print-runtime-dir)/libclang_rt.fuzzer*.a" >/dev/null; then
    can_install || tell_what_to_install "libclang-rt-$major-dev"
    prepare_apt
    install_packages "clang $major's runtime with libFuzzer" "$(clang_runtime "$major")"
  fi
fi
exit 0
