#!/usr/bin/env bash
# Installs what the build and the tests need, on Debian as root; elsewhere says what to install.
# Usage: tools/install-deps.sh [extra Debian packages...]
set -euo pipefail

packages=(octave octave-dev gnuplot-nox cmake make g++ libgtest-dev libbenchmark-dev libboost-dev libeigen3-dev
          clang libclang-rt-14-dev valgrind fonts-freefont-otf ghostscript "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "missing packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  echo "(on other systems: Octave 7 or later with its development files, CMake 3.18+," >&2
  echo " a C++17 compiler, GoogleTest, Google Benchmark, clang with libFuzzer, valgrind," >&2
  echo " the Boost and Eigen headers)" >&2
  exit 1
fi
