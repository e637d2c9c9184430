#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Ctrl-C during a long engine run, in a real Octave session: octave-cli reads its commands from a
# fifo as a terminal session would (-i), starts a basin map that would take minutes, and is sent
# SIGINT; then a continuation, the terrain's Monte Carlo, the library's basin map and the spatial
# walker's roll basin, the same way. Each call must end within 2 s with Octave's own interrupt, having saved what it had done
# (opts.SaveTo), and the next command of the same session must run.
#
#   tests/interrupt/run.sh        (from the repository root, after make plugins)
set -u
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
octave_pid=
cleanup() {
  exec 3>&- 2>/dev/null
  if [ -n "$octave_pid" ] && kill -0 "$octave_pid" 2>/dev/null; then kill "$octave_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "interrupt test FAILED: $*"
  echo "--- the session printed:"
  cat "$work/out"
  exit 1
}
# waits up to $2 seconds for the session to print $1
await() {
  local deadline=$((SECONDS + $2))
  until grep -q "$1" "$work/out"; do
    [ $SECONDS -ge $deadline ] && return 1
    kill -0 "$octave_pid" 2>/dev/null || return 1
    sleep 0.02
  done
}

mkfifo "$work/in"
octave-cli --no-history --norc --quiet -i <"$work/in" >"$work/out" 2>&1 &
octave_pid=$!
exec 3>"$work/in"
cat >&3 <<OCTAVE
addpath('toolbox'); tavik_path;
p = planar_walker('slope', 3*pi/180).params;
[a, b] = ndgrid(linspace(-0.35, -0.2, 1000), linspace(0.9, 1.3, 1000));
X = [a(:)'; b(:)'; 0.38*ones(1, numel(a))];
disp('BASIN STARTS'); fflush(stdout);
r = tavik_walk('basin', 'planar', p, X, [-0.27; 1.09; 0.38], struct('Threads', 4, 'SaveTo', '$work/partial.mat')); disp('NOT INTERRUPTED');
OCTAVE
await 'BASIN STARTS' 60 || fail "the session did not start the basin"
# let the basin run until a progress line reports starts walked (something to save) before the
# interrupt: a known amount of work, however slow the machine
await 'basin: [1-9][0-9]* of [0-9]* starts, ' 30 || fail "the basin printed no progress line"
sent=$(date +%s.%N)
kill -INT "$octave_pid"
cat >&3 <<'OCTAVE'
disp('SECOND COMMAND RUNS'); fflush(stdout);
OCTAVE
await 'SECOND COMMAND RUNS' 30 || fail "no second command after the interrupt"
ended=$(date +%s.%N)
latency=$(awk "BEGIN { printf \"%.3f\", $ended - $sent }")
grep -q 'NOT INTERRUPTED' "$work/out" && fail "the basin was not interrupted"
awk "BEGIN { exit !($latency < 2) }" || fail "the interrupted call took ${latency} s to end"
cat >&3 <<'OCTAVE'
printf('r exists: %d\n', exist('r', 'var'));
OCTAVE
# a continuation runs on the calling thread alone: it too stops at once
cat >&3 <<'OCTAVE'
f = tavik_walk('fixedpoint', 'planar', p, [-0.27; 1.09; 0.38]);
disp('CONTINUE STARTS'); fflush(stdout);
c = tavik_walk('continue', 'planar', p, 'c', [0 1e4 1], f.x); disp('CONTINUE NOT INTERRUPTED');
OCTAVE
await 'CONTINUE STARTS' 30 || fail "the session did not start the continuation"
await 'points, ' 30 || fail "the continuation printed no progress line"
sent=$(date +%s.%N)
kill -INT "$octave_pid"
echo "disp('THIRD COMMAND RUNS'); fflush(stdout);" >&3
await 'THIRD COMMAND RUNS' 30 || fail "no command after the interrupted continuation"
ended=$(date +%s.%N)
continue_latency=$(awk "BEGIN { printf \"%.3f\", $ended - $sent }")
grep -q 'CONTINUE NOT INTERRUPTED' "$work/out" && fail "the continuation was not interrupted"
awk "BEGIN { exit !($continue_latency < 2) }" ||
  fail "the interrupted continuation took ${continue_latency} s to end"
# the terrain's Monte Carlo (10,000 walkers at 1.5 mm, about a minute and a half on 4 threads)
# stops as the basin does and saves the walkers that had finished
cat >&3 <<OCTAVE
disp('TERRAIN STARTS'); fflush(stdout);
t = tavik_walk('terrain', 'planar', p, 'walkers', struct('gait', f.x, 'sigma', 0.0015, 'walkers', 10000), struct('Threads', 4, 'MaxSteps', 20000, 'SaveTo', '$work/walkers.mat')); disp('TERRAIN NOT INTERRUPTED');
OCTAVE
await 'TERRAIN STARTS' 30 || fail "the session did not start the terrain walkers"
await 'walkers: [1-9][0-9]* of [0-9]* walkers, ' 30 ||
  fail "the terrain walkers printed no progress line"
sent=$(date +%s.%N)
kill -INT "$octave_pid"
echo "disp('FOURTH COMMAND RUNS'); fflush(stdout);" >&3
await 'FOURTH COMMAND RUNS' 30 || fail "no command after the interrupted terrain walkers"
ended=$(date +%s.%N)
terrain_latency=$(awk "BEGIN { printf \"%.3f\", $ended - $sent }")
grep -q 'TERRAIN NOT INTERRUPTED' "$work/out" && fail "the terrain walkers were not interrupted"
awk "BEGIN { exit !($terrain_latency < 2) }" ||
  fail "the interrupted terrain walkers took ${terrain_latency} s to end"
# the library's basin map stops the same way, and saves its map so far: the axes, the grid's
# shape, the settings and the tolerances used
before=$(grep -c 'starts, ' "$work/out")
cat >&3 <<OCTAVE
disp('MAP STARTS'); fflush(stdout);
m = basin_map(planar_walker('slope', 3*pi/180), linspace(-0.35, -0.2, 800), linspace(0.9, 1.3, 700), 'Threads', 4, 'Progress', true, 'SaveTo', '$work/map.mat'); disp('MAP NOT INTERRUPTED');
OCTAVE
await 'MAP STARTS' 30 || fail "the session did not start the basin map"
deadline=$((SECONDS + 30))
until [ "$(grep -c 'starts, ' "$work/out")" -gt "$before" ]; do
  [ $SECONDS -ge $deadline ] && fail "the basin map printed no progress line"
  sleep 0.02
done
kill -INT "$octave_pid"
echo "disp('FIFTH COMMAND RUNS'); fflush(stdout);" >&3
await 'FIFTH COMMAND RUNS' 30 || fail "no command after the interrupted basin map"
grep -q 'MAP NOT INTERRUPTED' "$work/out" && fail "the basin map was not interrupted"
# the spatial walker's roll basin under its controller, the same way: its map so far saved
before=$(grep -c 'starts, ' "$work/out")
cat >&3 <<OCTAVE
sw = spatial_walker('slope', 3*pi/180); c = spatial_controller(sw);
disp('ROLL STARTS'); fflush(stdout);
rb = roll_basin(sw, c.x(1) + linspace(-0.1, 0.1, 600), c.x(3) + linspace(-0.5, 0.5, 500), c, 'Threads', 4, 'SaveTo', '$work/roll.mat'); disp('ROLL NOT INTERRUPTED');
OCTAVE
await 'ROLL STARTS' 30 || fail "the session did not start the roll basin"
deadline=$((SECONDS + 30))
until [ "$(grep -c 'starts, ' "$work/out")" -gt "$before" ]; do
  [ $SECONDS -ge $deadline ] && fail "the roll basin printed no progress line"
  sleep 0.02
done
kill -INT "$octave_pid"
echo "disp('SIXTH COMMAND RUNS'); fflush(stdout);" >&3
await 'SIXTH COMMAND RUNS' 30 || fail "no command after the interrupted roll basin"
grep -q 'ROLL NOT INTERRUPTED' "$work/out" && fail "the roll basin was not interrupted"
# the saved partial results: some cells walked, the rest NaN, the gait kept; some walkers
# finished, the rest NaN, the reason 'cancelled'
cat >&3 <<OCTAVE
s = load('$work/partial.mat'); o = s.result.outcome;
printf('SAVED %d walked %d unwalked %d gait %d\n', numel(o), sum(isfinite(o)), sum(isnan(o)), all(isfinite(s.result.gait)));
w = load('$work/walkers.mat'); k = w.result.steps;
printf('WALKERS %d finished %d unfinished %d cancelled %d\n', numel(k), sum(isfinite(k)), sum(isnan(k)), strcmp(w.result.reason, 'cancelled'));
printf('t exists: %d\n', exist('t', 'var'));
q = load('$work/map.mat'); q = q.result;
printf('MAP %d %d grid %d %d walked %d unwalked %d tolerances %d steps %d\n', numel(q.angles), numel(q.rates), size(q.outcome), q.walked, sum(isnan(q.outcome(:))), q.stats.RelTol > 0 && q.stats.RelTol == q.settings.RelTol && q.stats.AbsTol == q.settings.AbsTol, q.settings.MaxSteps > 0);
r = load('$work/roll.mat'); r = r.result;
printf('ROLL %d %d grid %d %d walked %d unwalked %d plane %d\n', numel(r.rolls), numel(r.rates), size(r.outcome), sum(isfinite(r.outcome(:))), sum(isnan(r.outcome(:))), strcmp(r.plane, 'roll'));
exit
OCTAVE
exec 3>&-
wait "$octave_pid"
octave_pid=
grep -q 'r exists: 0' "$work/out" || fail "the interrupted call assigned its result"
line=$(grep -o 'SAVED.*' "$work/out") || fail "no partial result saved"
read -r _ total _ walked _ unwalked _ gait <<<"$line"
[ "$total" = 1000000 ] && [ "$walked" -gt 0 ] && [ "$unwalked" -gt 0 ] && [ "$gait" = 1 ] &&
  [ $((walked + unwalked)) = "$total" ] || fail "the saved partial result is wrong: $line"
grep -q 't exists: 0' "$work/out" || fail "the interrupted terrain walkers assigned their result"
line=$(grep -o 'WALKERS.*' "$work/out") || fail "no partial terrain result saved"
read -r _ walkers _ finished _ unfinished _ cancelled <<<"$line"
[ "$walkers" = 10000 ] && [ "$finished" -gt 0 ] && [ "$unfinished" -gt 0 ] &&
  [ "$cancelled" = 1 ] && [ $((finished + unfinished)) = "$walkers" ] ||
  fail "the saved terrain walkers are wrong: $line"
line=$(grep -o 'MAP [0-9].*' "$work/out") || fail "no partial basin map saved"
read -r _ nangles nrates _ rows cols _ walked_map _ unwalked_map _ tolerances _ steps <<<"$line"
[ "$nangles" = 800 ] && [ "$nrates" = 700 ] && [ "$rows" = 700 ] && [ "$cols" = 800 ] &&
  [ "$walked_map" -gt 0 ] && [ "$unwalked_map" -gt 0 ] &&
  [ $((walked_map + unwalked_map)) = 560000 ] && [ "$tolerances" = 1 ] && [ "$steps" = 1 ] ||
  fail "the saved basin map is wrong: $line"
line=$(grep -o 'ROLL [0-9].*' "$work/out") || fail "no partial roll basin saved"
read -r _ nrolls nrrates _ rrows rcols _ walked_roll _ unwalked_roll _ plane <<<"$line"
[ "$nrolls" = 600 ] && [ "$nrrates" = 500 ] && [ "$rrows" = 500 ] && [ "$rcols" = 600 ] &&
  [ "$walked_roll" -gt 0 ] && [ "$unwalked_roll" -gt 0 ] &&
  [ $((walked_roll + unwalked_roll)) = 300000 ] && [ "$plane" = 1 ] ||
  fail "the saved roll basin is wrong: $line"
echo "interrupt test passed: the basin ended ${latency} s after SIGINT ($walked of $total starts" \
  "saved), the continuation ${continue_latency} s after it, the terrain walkers" \
  "${terrain_latency} s after it ($finished of $walkers walkers saved); the basin map saved" \
  "$walked_map of 560000 starts on its 700 x 800 grid; the roll basin $walked_roll of 300000"
