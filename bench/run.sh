#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds and runs the benchmarks, prints one table and writes it to bench/results.md.
#
#   1. the kernels (Google Benchmark, Release with -O2 as the plug-ins are built): each model
#      operation against the pivoted solve of the same systems and against its sin/cos/pow floor;
#   2. the host calls (Octave): tavik2 and tavik3 for each flag against the floor plug-ins and
#      the .m peers, and a 20-step planar walk with ode45, plug-in against .m peer;
#   3. the walking engine (bench/engine_bench.cpp): its step against its model evaluations, the
#      gait search, memory per thread, batch speed-up and the full-size sweep and basin;
#   4. the engine through the host (bench/engine_calls.m): a step and the fixed point against
#      the ode45 loop at the same tolerance, and a basin's speed-up from one thread to all;
#   5. the walker on rough terrain (bench/terrain_calls.m): Monte Carlo walker steps per second,
#      10,000 walkers on every core, the Markov chain's time and memory, and make terrain.
#
# Repetitions: BENCH_REPETITIONS (kernels, default 25), BENCH_ROUNDS (host calls, default 41),
# BENCH_WALKS (walks each way, default 5). Expects the plug-ins in build/mex (make plugins).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/bench
# --no-history: saving the command history at exit fails where ~/.local/share does not exist,
# and Octave then prints an error line although nothing failed
OCTAVE="octave-cli --no-history --no-gui --norc --quiet"
octave_run() { $OCTAVE "$@"; }
MEXFLAGS="-O2 -std=c++17 -Wall -Wextra -Wpedantic"
REPETITIONS=${BENCH_REPETITIONS:-25}
ROUNDS=${BENCH_ROUNDS:-41}
WALKS=${BENCH_WALKS:-5}

export BENCH_MACHINE_LOAD
BENCH_MACHINE_LOAD=$(cut -d' ' -f1-3 /proc/loadavg)

echo "== building the kernel benchmarks (Release, -O2) in $BUILD"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DTAVIK_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" --target tavik_kernels engine_bench -j "$(nproc)"
cmake --build "$BUILD" --target cascade_bench -j "$(nproc)"

echo "== building the floor plug-ins in $BUILD/mex"
mkdir -p "$BUILD/mex"
for floor in tavik2_floor:FLOOR_PLANAR tavik3_floor:FLOOR_SPATIAL; do
  name=${floor%%:*}
  if [ ! "$BUILD/mex/$name.mex" -nt bench/floor/host_floor.cpp ]; then
    CXXFLAGS="$MEXFLAGS" mkoctfile --mex -D"${floor##*:}" -o "$BUILD/mex/$name.mex" \
      bench/floor/host_floor.cpp
  fi
done

echo "== kernels: $REPETITIONS interleaved repetitions"
"$BUILD/bench/tavik_kernels" --benchmark_repetitions="$REPETITIONS" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.02 --benchmark_out="$BUILD/kernels.json" \
  --benchmark_out_format=json 2> >(grep -v 'Library was built as DEBUG' >&2) | grep '_median'

echo "== host calls: $ROUNDS interleaved rounds, then $WALKS walks each way"
octave_run --eval "addpath('build/mex', '$BUILD/mex', 'bench/peers', 'bench'); \
  host_calls('$BUILD/host_calls.txt', $ROUNDS, $WALKS)"

export BENCH_MACHINE_NPROC BENCH_MACHINE_CPU BENCH_MACHINE_DATE BENCH_MACHINE_OCTAVE \
  BENCH_MACHINE_COMPILER
BENCH_MACHINE_NPROC=$(nproc)
BENCH_MACHINE_CPU=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
BENCH_MACHINE_DATE=$(date -u '+%Y-%m-%d %H:%M UTC')
BENCH_MACHINE_OCTAVE="Octave $(octave_run --eval 'printf("%s", version())')"
BENCH_MACHINE_COMPILER=$(${CXX:-g++} --version | head -1)

echo "== walking engine: steps, gait search, memory, batches on 1 to all cores"
"$BUILD/bench/engine_bench" | tee "$BUILD/engine.txt"

echo "== walking engine through the host, against the ode45 loop"
octave_run --eval "addpath('build/mex', 'toolbox', 'bench'); tavik_path; \
  engine_calls('$BUILD/engine_calls.txt', ${BENCH_ENGINE_ROUNDS:-15})"

octave_run --eval "addpath('bench'); report('$BUILD/kernels.json', '$BUILD/host_calls.txt', \
  'bench/results.md', '$BUILD/engine_calls.txt', '$BUILD/engine.txt')"

# --- the walker on rough terrain through the host (bench/terrain_calls.m) and make terrain, in a
# section of its own at the end of the results
echo "== rough terrain: Monte Carlo on one core and on every core, the Markov chain, make terrain"
octave_run --eval "addpath('build/mex', 'toolbox', 'bench'); tavik_path; terrain_calls('$BUILD/terrain.txt')"
terrain_start=$(date +%s.%N)
octave_run --eval "addpath('toolbox'); tavik_path; addpath('build/mex'); terrain_main" >"$BUILD/terrain_main.txt"
terrain_seconds=$(awk -v a="$terrain_start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
printf 'make terrain (terrain_main): %.1f s on %s cores (target <= 90 s)\n' "$terrain_seconds" \
  "$(nproc)" | tee -a "$BUILD/terrain.txt"
{
  echo
  echo "## Rough terrain (bench/terrain_calls.m, terrain_main)"
  echo
  sed 's/^/    /' "$BUILD/terrain.txt"
} >>bench/results.md
echo
cat bench/results.md

# --- the Python module (make python): tavik.step against the engine alone, the vectorised
# model functions against a C++ loop, a 201 x 201 basin against tavik_walk in Octave
echo "== the Python module against the engine alone, a C++ loop and tavik_walk"
PYTHON=${PYTHON:-$(command -v /usr/bin/python3 || command -v python3)}
make --no-print-directory python-bench >/dev/null
PYTHONPATH=build/python-bench TAVIK_OCTAVE="$OCTAVE" "$PYTHON" bench/python_bench.py \
  "$BUILD/python.md" "${BENCH_PY_ROUNDS:-15}"
{ echo; echo "## From Python"; echo; cat "$BUILD/python.md"; } >>bench/results.md

# --- the road to chaos (bench/cascade_bench.cpp): period-k solves against k period-one solves,
# the whole cascade to the fourth doubling, and the cost of the sweep's Lyapunov exponents
echo "== the road to chaos: period-k solves, the cascade, Lyapunov exponents in the sweep"
"$BUILD/bench/cascade_bench" | tee "$BUILD/cascade.txt"
{ echo; echo "## The road to chaos (bench/cascade_bench.cpp)"; echo; sed 's/^/    /' "$BUILD/cascade.txt"; } \
  >>bench/results.md
