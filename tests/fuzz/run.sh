#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the gateway fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in build/fuzz
# and runs each for SECONDS on its own copy of the seed corpus. Fails on any finding: a crash, a
# sanitizer report, a leak, a timeout or a broken invariant; the input is kept in
# build/fuzz/findings/<target>/.
# Usage: tests/fuzz/run.sh SECONDS
set -euo pipefail

seconds=${1:?usage: tests/fuzz/run.sh SECONDS}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz
targets=(tavik2 tavik3 tavik_walk)

CXX=${FUZZ_CXX:-clang++} cmake -S "$root" -B "$build" -DTAVIK_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
  --target "${targets[@]/#/fuzz_}" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# With two cores or more the targets run side by side, each on one.
parallel=0
[ "$(nproc 2>/dev/null || echo 1)" -ge 2 ] && parallel=1

run_target() {
  local t=$1 corpus=$build/corpus/$1 findings=$build/findings/$1
  mkdir -p "$corpus" "$findings"
  rm -f "$findings"/*
  # the corpus grows from run to run; the committed seeds are always in it
  cp "$root"/tests/fuzz/corpus/"$t"/* "$corpus"/
  # -timeout: an input that runs 30 s is a hang; the harnesses skip the long runs a large count
  # asks for, so no input runs 3 s on a quiet machine, and the margin is for a loaded one
  "$build"/tests/fuzz/fuzz_"$t" "$corpus" -max_total_time="$seconds" -max_len=4096 -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings"/ \
    >"$build/$t.log" 2>&1
}

declare -A status
if [ $parallel -eq 1 ]; then
  declare -A pids
  for t in "${targets[@]}"; do
    run_target "$t" &
    pids[$t]=$!
  done
  for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then status[$t]=0; else status[$t]=$?; fi
  done
else
  for t in "${targets[@]}"; do
    if run_target "$t"; then status[$t]=0; else status[$t]=$?; fi
  done
fi

failed=0
for t in "${targets[@]}"; do
  log=$build/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  findings=$(ls "$build/findings/$t" | wc -l)
  if [ "${status[$t]}" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "fuzz_$t: FINDING (exit ${status[$t]}); input kept in build/fuzz/findings/$t/, log $log"
    grep -E 'ERROR|invariant violated|SUMMARY|runtime error' "$log" | head -20 || true
  else
    echo "fuzz_$t: ${runs:-?} executions in ${seconds} s, ${cov:-cov: ?} edges, corpus" \
         "$(ls "$build/corpus/$t" | wc -l) inputs, no findings"
  fi
done
exit $failed
