#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs every unit test executable of BUILD_DIR under valgrind's memcheck: any invalid read or
# write, use of uninitialised memory, or definite or indirect leak fails, and so does any test.
# The gateway tests load the plug-in modules of BUILD_DIR by file name (dlopen); memcheck follows
# them into the modules, so the gateways' own code is checked too.
#
# Valgrind does its x87 arithmetic with a 53-bit significand, not the 64-bit one of the hardware,
# so tests that assert a result of extended-precision arithmetic cannot pass under it. Those
# (MEMCHECK_EXTENDED_TESTS, a gtest filter) still run under memcheck, for memory errors and
# leaks; only their numerical verdict is set aside. Every other test must pass.
#
# Valgrind runs a program's threads one at a time, so each valgrind process keeps one core busy:
# the runs go side by side, JOBS at a time (default: the machine's cores), the longest first, each
# with its own log and output in BUILD_DIR/memcheck. A line per run as it ends, then the summary.
# Usage: [JOBS=N] [MEMCHECK_SKIP=FILTER] tools/memcheck.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: [JOBS=N] tools/memcheck.sh BUILD_DIR}
default_extended=SpatialArithmetic.*:SpatialClosedForms.AgreeWithPivotedSolve
default_extended+=:ExactDerivatives.PlanarWalkersMatchLongDoubleDifferences
extended=${MEMCHECK_EXTENDED_TESTS:-$default_extended}
# tests left out altogether (a gtest filter): studies that would run for an hour under valgrind
skip=${MEMCHECK_SKIP:-}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "memcheck: JOBS must be a whole number from 1, not '$jobs'" >&2; exit 2; }
logs=$build/memcheck
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.out "$logs"/*.verdict

# --fair-sched=yes: valgrind runs one thread at a time, and its default lock lets a busy worker
# keep it, so that on a loaded machine a batch's calling thread never got to poll for progress or
# a cancel before the workers were done (seen: a 2000-cell basin walked to its end past an
# interrupt); taken in turn, every thread runs
valgrind_checks=(--tool=memcheck --fair-sched=yes --leak-check=full --errors-for-leak-kinds=definite,indirect
                 --error-exitcode=1 --num-callers=30)

# memcheck LOG OUT EXECUTABLE FILTER: the tests of the filter under valgrind. Where an
# uninitialised value came from (--track-origins) costs a third more time and finds nothing more,
# so a run is repeated with it only when memcheck reported errors, for the report
memcheck() {
  local log=$1 out=$2 t=$3 filter=$4 status=0
  GTEST_COLOR=no valgrind "${valgrind_checks[@]}" --log-file="$log" "$t" \
    --gtest_filter="$filter" >"$out" 2>&1 || status=$?
  if [ "$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" 2>/dev/null | tail -1)" != 0 ]; then
    GTEST_COLOR=no valgrind "${valgrind_checks[@]}" --track-origins=yes --log-file="$log" "$t" \
      --gtest_filter="$filter" >"$out" 2>&1 || true
  fi
  return $status
}

mapfile -t tests < <(find "$build" -maxdepth 1 -type f -executable -name '*_test' | sort)
if [ ${#tests[@]} -eq 0 ]; then
  echo "memcheck: no *_test executables in $build (run make unit first)" >&2
  exit 1
fi

# summary LOG: the error count memcheck reports, and its leak lines
summary() {
  local errors definite indirect
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$1" | tail -1)
  definite=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$1" | tail -1)
  indirect=$(sed -n 's/.*indirectly lost: \([0-9,]*\) bytes.*/\1/p' "$1" | tail -1)
  echo "${errors:-?} errors, definitely lost ${definite:-0} B, indirectly lost ${indirect:-0} B"
  [ "${errors:-1}" = 0 ]
}

# run_tests LABEL EXECUTABLE FILTER: the tests of the gtest filter, which must pass
run_tests() {
  local label=$1 t=$2 filter=$3 status=0 passed line
  local log=$logs/$label.log out=$logs/$label.out
  memcheck "$log" "$out" "$t" "$filter" || status=$?
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$out" | tail -1)
  if line=$(summary "$log") && [ $status -eq 0 ]; then
    echo "memcheck $label: ${passed:-0} tests passed; $line"
  else
    echo "memcheck $label: FAILED (exit $status); $line; see $log and $out"
    grep -E '^\[  FAILED  \]' "$out" | sort -u || true
    return 1
  fi
}

# run_extended LABEL EXECUTABLE COUNT: its extended-precision tests, for memory errors and leaks
# only
run_extended() {
  local label=$1 t=$2 count=$3 line
  local log=$logs/$label.log
  memcheck "$log" "$logs/$label.out" "$t" "$extended" || true
  if line=$(summary "$log"); then
    echo "memcheck $label: $count extended-precision tests run for memory errors only; $line"
  else
    echo "memcheck $label: extended-precision tests FAILED memcheck; $line; see $log"
    return 1
  fi
}

# The runs. A test that took long in the plain run (ctest's record of what each test took, which
# make unit leaves in BUILD_DIR: MEMCHECK_OWN_RUN_MS, 100 ms by default; memcheck runs a test some
# hundred times slower, a threaded one slower still) gets a valgrind run of its own, so that the
# runs side by side end together; the other tests of an executable share one run, and so do its
# extended-precision tests. Without that record, one run per executable. Longest first; each test
# runs once.
own_run_ms=${MEMCHECK_OWN_RUN_MS:-100}
declare -A cost_ms=()
costs=$build/Testing/Temporary/CTestCostData.txt
if [ -f "$costs" ]; then
  while read -r test ms; do cost_ms[$test]=$ms; done < <(
    awk '$1 == "---" { exit } NF == 3 { printf "%s %d\n", $1, $3 * 1000 }' "$costs")
fi
# (each run: what runs it, its label, the executable, the filter or count, the estimated cost)
kinds=() labels=() executables=() arguments=() run_ms=()
add_run() { kinds+=("$1") labels+=("$2") executables+=("$3") arguments+=("$4") run_ms+=("$5"); }
# list_tests EXECUTABLE FILTER: the full names of the tests the filter selects
list_tests() {
  "$1" --gtest_list_tests --gtest_filter="$2" |
    awk '!/^ / && $1 ~ /\.$/ { suite = $1; next } /^  [^ ]/ && suite != "" { print suite $1 }'
}
for t in "${tests[@]}"; do
  name=$(basename "$t")
  own=() rest_count=0 rest_ms=0
  while read -r test; do
    ms=${cost_ms[$test]:-0}
    if [ "$ms" -ge "$own_run_ms" ]; then
      own+=("$test")
      add_run run_tests "$name.$test" "$t" "$test" "$ms"
    else
      rest_count=$((rest_count + 1)) rest_ms=$((rest_ms + ms))
    fi
  done < <(list_tests "$t" "-$extended${skip:+:$skip}")
  # (an executable that lists no test still runs, so that one that cannot start fails)
  if [ "$rest_count" -gt 0 ] || [ ${#own[@]} -eq 0 ]; then
    add_run run_tests "$name" "$t" \
      "$(IFS=:; echo "-$extended${skip:+:$skip}${own[*]:+:${own[*]}}")" "$rest_ms"
  fi
  count=0 ms=0
  while read -r test; do
    count=$((count + 1)) ms=$((ms + ${cost_ms[$test]:-0}))
  done < <(list_tests "$t" "$extended")
  [ "$count" -gt 0 ] && add_run run_extended "$name.extended" "$t" "$count" "$ms"
done
mapfile -t order < <(for k in "${!kinds[@]}"; do echo "${run_ms[$k]} $k"; done |
                       sort -k1,1nr -k2,2n | cut -d' ' -f2)

started=$SECONDS
declare -A running=()  # pid -> run index
failed=()
# reap: waits for one run to end, prints its lines and notes a failure
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local k=${running[$pid]}
  unset "running[$pid]"
  cat "$logs/$k.verdict"
  rm -f "$logs/$k.verdict"
  [ "$status" -eq 0 ] || failed+=("${labels[$k]}")
}
for k in "${order[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do reap; done
  "${kinds[$k]}" "${labels[$k]}" "${executables[$k]}" "${arguments[$k]}" >"$logs/$k.verdict" 2>&1 &
  running[$!]=$k
done
while [ ${#running[@]} -gt 0 ]; do reap; done

took=$((SECONDS - started))
if [ ${#failed[@]} -eq 0 ]; then
  echo "memcheck: ${#kinds[@]} valgrind runs of ${#tests[@]} test executables, $jobs at a time, in $took s:" \
       "no memory errors, no leaks, every test passed"
  exit 0
fi
echo "memcheck: FAILED ${#failed[@]} of ${#kinds[@]} runs ($took s, $jobs at a time):" >&2
printf '  %s\n' "${failed[@]}" >&2
exit 1
