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
# Usage: tools/memcheck.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: tools/memcheck.sh BUILD_DIR}
extended=${MEMCHECK_EXTENDED_TESTS:-SpatialArithmetic.*:SpatialClosedForms.AgreeWithPivotedSolve}
logs=$build/memcheck
mkdir -p "$logs"

# --fair-sched=yes: valgrind runs one thread at a time, and its default lock lets a busy worker
# keep it, so that on a loaded machine a batch's calling thread never got to poll for progress or
# a cancel before the workers were done (seen: a 2000-cell basin walked to its end past an
# interrupt); taken in turn, every thread runs
valgrind_checks=(--tool=memcheck --fair-sched=yes --leak-check=full --errors-for-leak-kinds=definite,indirect
                 --error-exitcode=1 --track-origins=yes --num-callers=30)

mapfile -t tests < <(find "$build" -maxdepth 1 -type f -executable -name '*_test' | sort)
if [ ${#tests[@]} -eq 0 ]; then
  echo "memcheck: no *_test executables in $build (run make unit first)" >&2
  exit 1
fi

failed=0
# summary LOG: the error count memcheck reports, and its leak lines
summary() {
  local errors definite indirect
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$1" | tail -1)
  definite=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$1" | tail -1)
  indirect=$(sed -n 's/.*indirectly lost: \([0-9,]*\) bytes.*/\1/p' "$1" | tail -1)
  echo "${errors:-?} errors, definitely lost ${definite:-0} B, indirectly lost ${indirect:-0} B"
  [ "${errors:-1}" = 0 ]
}

for t in "${tests[@]}"; do
  name=$(basename "$t")
  log=$logs/$name.log
  status=0
  GTEST_COLOR=no valgrind "${valgrind_checks[@]}" --log-file="$log" "$t" \
    --gtest_filter="-$extended" >"$logs/$name.out" 2>&1 || status=$?
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$logs/$name.out" | tail -1)
  if line=$(summary "$log") && [ $status -eq 0 ]; then
    echo "memcheck $name: ${passed:-0} tests passed; $line"
  else
    failed=1
    echo "memcheck $name: FAILED (exit $status); $line; see $log and $logs/$name.out"
    grep -E '^\[  FAILED  \]' "$logs/$name.out" | sort -u || true
  fi

  # the extended-precision tests of this executable, for memory errors and leaks only
  count=$("$t" --gtest_list_tests --gtest_filter="$extended" | grep -c '^  ' || true)
  [ "$count" -gt 0 ] || continue
  log=$logs/$name.extended.log
  GTEST_COLOR=no valgrind "${valgrind_checks[@]}" --log-file="$log" "$t" \
    --gtest_filter="$extended" >"$logs/$name.extended.out" 2>&1 || true
  if line=$(summary "$log"); then
    echo "memcheck $name: $count extended-precision tests run for memory errors only; $line"
  else
    failed=1
    echo "memcheck $name: extended-precision tests FAILED memcheck; $line; see $log"
  fi
done
exit $failed
