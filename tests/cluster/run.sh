#!/usr/bin/env bash
# The simulated cluster: three servers and a client, each in a network namespace of its own,
# joined by a bridge in a namespace of its own, on 10.213.0.0/24 with no route anywhere else.
# The servers are started as the README says (tools/cluster-server as an ordinary user, with
# the key from tools/cluster-credentials, their plain ports closed by tools/cluster-firewall.nft);
# a small sweep, a small gait map (and a small basin, where the native engine is built) run from
# the client and must equal the local run bit for
# bit, also when a server is killed mid-run, when a server's link is cut, when the client is
# stopped mid-run and run again, and with the servers lost one after another. A client with the
# wrong key must be refused while the servers go on serving. Prints tasks per second on 1, 2
# and 3 servers. Needs root (namespaces); every server process runs as nobody.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "cluster test: needs root (network namespaces)" >&2; exit 1; }
for tool in ip nft stunnel setpriv unshare nsenter; do
  command -v $tool >/dev/null || { echo "cluster test: $tool missing (make deps)" >&2; exit 1; }
done

tag=tk$$                          # names of this run's namespaces and links
# The walking library's own ode45 loop, also where the native engine is built (the basin runs on
# the engine regardless): the fault cases stop a server or the client mid-run, which needs tasks
# of about a second; the engine takes some 50 ms for one.
export TAVIK_LOOP=ode45
net=10.213.0
work=$(mktemp -d /var/tmp/tavik-cluster.XXXXXX)
chmod 755 "$work"
log=$work/log
mkdir -p "$log"
namespaces=()
failures=0
started=$(date +%s)

cleanup() {
  local ns pid
  set +e
  for ns in "${namespaces[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
  done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  # ip netns add mounts /run/netns on first use; undo that only if this run made it
  if [ "$had_netns_mount" = no ] && [ -z "$(ls -A /run/netns 2>/dev/null)" ]; then
    umount /run/netns 2>/dev/null
  fi
  rm -f /tmp/.octave-"$tag"-s*.pid /tmp/octave_error-"$tag"-s*.log
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

say() { printf 'cluster test [%3ds] %s\n' $(($(date +%s) - started)) "$*"; }
check() {   # check DESCRIPTION COMMAND...: one line per check, counted
  if "${@:2}"; then say "ok   $1"; else say "FAIL $1"; failures=$((failures + 1)); fi
}

# Commands run in a namespace by entering only its network: "ip netns exec" and "ip -n" also
# remount /, which a chroot (../shared/fresh-check) does not allow.
in_ns() { local ns=$1; shift; nsenter --net="/run/netns/$ns" "$@"; }
had_netns_mount=no
mountpoint -q /run/netns 2>/dev/null && had_netns_mount=yes

# --- the network: a bridge in its own namespace, one veth pair per machine
ip netns add "$tag-br"; namespaces+=("$tag-br")
in_ns "$tag-br" ip link add br0 type bridge forward_delay 0
in_ns "$tag-br" ip link set br0 up
add_machine() {   # add_machine NAME ADDRESS-SUFFIX
  local ns=$tag-$1
  ip netns add "$ns"; namespaces+=("$ns")
  ip link add "$tag$1" netns "$ns" type veth peer name "p$tag$1" netns "$tag-br"
  in_ns "$tag-br" ip link set "p$tag$1" master br0 up
  in_ns "$ns" ip addr add "$net.$2/24" dev "$tag$1"
  in_ns "$ns" ip link set "$tag$1" up
  in_ns "$ns" ip link set lo up
}
for k in 1 2 3; do add_machine s$k $k; done
add_machine c 100

# --- what each server machine holds: a checkout (the library and the built plug-ins), a home
# of its own and a copy of the key; the package's server keeps its pid file and logs in /tmp,
# named after the machine
mkdir -p "$work/repo/build"
cp -r "$repo/walking" "$repo/tools" "$work/repo/"
cp -r "$repo/build/mex" "$work/repo/build/"
chmod -R a+rX "$work/repo"
mkdir -p "$work/client"
chmod 700 "$work/client"
TAVIK_CLUSTER_KEY=$work/client/cluster.psk "$repo/tools/cluster-credentials" >/dev/null
TAVIK_CLUSTER_KEY=$work/client/wrong.psk "$repo/tools/cluster-credentials" >/dev/null
check "the key file is readable by its owner only" \
  test "$(stat -c %a "$work/client/cluster.psk")" = 600

start_server() {   # start_server K: as the README says, as user nobody
  local k=$1 dir=$work/s$1
  mkdir -p "$dir/home"
  install -m 600 -o nobody "$work/client/cluster.psk" "$dir/cluster.psk"
  chown nobody "$dir/home"
  in_ns "$tag-s$k" nft -f "$repo/tools/cluster-firewall.nft"
  in_ns "$tag-s$k" unshare --uts sh -c '
    hostname "$1"; cd "$2"
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env HOME="$3" PATH="$PATH" TAVIK_LOOP="$TAVIK_LOOP" \
      tools/cluster-server start --credentials "$4" --address "$5"' \
    sh "$tag-s$k" "$work/repo" "$dir/home" "$dir/cluster.psk" "$net.$k" \
    > "$log/server$k.log" 2>&1
}
for k in 1 2 3; do start_server $k; done
say "servers started on $net.1-3 (as nobody, TLS with the pre-shared key)"

client() {   # client CASE KEY HOSTS RESULTS [plain]: the client in its namespace, bounded
  (cd "$work" && in_ns "$tag-c" timeout 150 octave-cli --no-history --norc \
     "$repo/tests/cluster/client.m" "$1" "$work" "$2" "$3" "$4" ${5:-})
}
key=$work/client/cluster.psk
all=$net.1,$net.2,$net.3
same() { grep -q '^result: same as the local run' "$1"; }
stored() { find "$1" -name 'task-*.bin' 2>/dev/null | wc -l; }
wait_stored() {   # wait_stored DIR N: until N results are stored, at most 60 s
  local deadline=$(($(date +%s) + 60))
  while [ "$(stored "$1")" -lt "$2" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
wait_pid() {   # wait_pid PID SECONDS: its exit status, or 124 when it runs over
  local deadline=$(($(date +%s) + $2))
  while kill -0 "$1" 2>/dev/null; do
    if [ "$(date +%s)" -ge "$deadline" ]; then kill -9 "$1"; wait "$1" 2>/dev/null; return 124; fi
    sleep 0.2
  done
  wait "$1"
}
kill_machine() {   # every process of a server machine, at once: the machine is gone
  local pid
  for pid in $(ip netns pids "$tag-s$1"); do kill -9 "$pid" 2>/dev/null || true; done
}

(cd "$work" && timeout 150 octave-cli --no-history --norc "$repo/tests/cluster/client.m" \
   reference "$work") > "$log/reference.log" 2>&1
say "$(tail -n 1 "$log/reference.log")"

# --- authentication: the wrong key and no tunnel at all are refused; the servers go on serving
client sweep "$work/client/wrong.psk" "$net.1" "$work/r-wrong" > "$log/wrong.log" 2>&1 || true
check "a client with the wrong key is refused" grep -q 'no server could be reached' "$log/wrong.log"
check "the refused client stored nothing" test "$(stored "$work/r-wrong")" -eq 0
client sweep "$key" "$net.1" "$work/r-plain" plain > "$log/plain.log" 2>&1 || true
check "a client without TLS is refused (the server's own ports are closed)" \
  grep -q 'no server could be reached' "$log/plain.log"

# --- the whole batches on 1, 2 and 3 servers, against the local run
rates=()
for n in 1 2 3; do
  hosts=$(echo "$all" | cut -d, -f1-$n)
  client sweep "$key" "$hosts" "$work/r-sweep$n" > "$log/sweep$n.log" 2>&1 || true
  check "sweep on $n server(s) equals the local run" same "$log/sweep$n.log"
  rates+=("$(sed -n 's/.*rate \([0-9.]*\) tasks.*/\1/p' "$log/sweep$n.log")")
done
client grid "$key" "$all" "$work/r-grid" > "$log/grid.log" 2>&1 || true
check "gait map on 3 servers equals the local run" same "$log/grid.log"
if [ -f "$repo/walking/basin_cells.m" ] && [ -f "$repo/build/mex/tavik_walk.mex" ]; then
  client basin "$key" "$all" "$work/r-basin" > "$log/basin.log" 2>&1 || true
  check "basin on 3 servers, in tasks of 8 starts, equals one local basin_cells call" \
    same "$log/basin.log"
else
  say "basin: skipped, the native engine is not built here"
fi
say "tasks per second (sweep, 12 tasks, 2 workers per server): 1 server ${rates[0]}," \
    "2 servers ${rates[1]}, 3 servers ${rates[2]}"

# --- the client stopped mid-run, then run again (on all three servers): it computes only what
# is missing
client sweep "$key" "$net.1" "$work/r-resume" > "$log/resume1.log" 2>&1 &
pid=$!
wait_stored "$work/r-resume" 2 || true
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
for p in $(ip netns pids "$tag-c"); do kill -9 "$p" 2>/dev/null || true; done  # its tunnel too
had=$(stored "$work/r-resume")
client sweep "$key" "$all" "$work/r-resume" > "$log/resume2.log" 2>&1 || true
check "the stopped client had stored part of the sweep ($had of 12)" test "$had" -ge 2 -a "$had" -lt 12
check "the rerun computed only the missing $((12 - had))" \
  grep -q "^computed $((12 - had)), stored before $had," "$log/resume2.log"
check "the resumed sweep equals the local run" same "$log/resume2.log"

# --- a server killed mid-run
client sweep "$key" "$all" "$work/r-kill" > "$log/kill.log" 2>&1 &
pid=$!
wait_stored "$work/r-kill" 2 || true
kill_machine 3
status=0; wait_pid "$pid" 150 || status=$?
say "  $(grep -m1 'lost server' "$log/kill.log" || echo 'no loss reported')"
check "with server 3 killed the run completes" test "$status" -eq 0
check "the run reported server 3 lost" grep -q "lost server $net.3" "$log/kill.log"
check "the sweep equals the local run" same "$log/kill.log"

# --- a server's link cut mid-run: found by the heartbeat
client sweep "$key" "$net.1,$net.2" "$work/r-cut" > "$log/cut.log" 2>&1 &
pid=$!
wait_stored "$work/r-cut" 2 || true
in_ns "$tag-s2" ip link set "${tag}s2" down
status=0; wait_pid "$pid" 150 || status=$?
say "  $(grep -m1 'lost server' "$log/cut.log" || echo 'no loss reported')"
check "with the link of server 2 cut the run completes" test "$status" -eq 0
# found by the heartbeat, or, when the cut falls in the middle of a result, by the tunnel's
# keepalive ending the stalled transfer
check "the run reported server 2 lost" grep -q "lost server $net.2 (" "$log/cut.log"
check "the sweep equals the local run" same "$log/cut.log"

# --- every server lost: a clear message; run again when one is back, it resumes
client sweep "$key" "$net.1" "$work/r-none" > "$log/none1.log" 2>&1 &
pid=$!
wait_stored "$work/r-none" 1 || true
kill_machine 1
status=0; wait_pid "$pid" 150 || status=$?
for p in $(ip netns pids "$tag-c"); do kill -9 "$p" 2>/dev/null || true; done
say "  $(grep -m1 'run stopped' "$log/none1.log" || echo 'no stop reported')"
check "with its only server killed the run stops with an error" test "$status" -eq 3
check "the message names the lost server" \
  grep -q "every server is lost ($net.1: " "$log/none1.log"
had=$(stored "$work/r-none")
in_ns "$tag-s2" ip link set "${tag}s2" up
client sweep "$key" "$net.2" "$work/r-none" > "$log/none2.log" 2>&1 || true
check "the rerun on server 2, its link back, computed only the missing $((12 - had))" \
  grep -q "^computed $((12 - had)), stored before $had," "$log/none2.log"
check "the resumed sweep equals the local run" same "$log/none2.log"

# --- the README's stop: every process of the server ends
in_ns "$tag-s2" unshare --uts sh -c '
  hostname "$1"; cd "$2"
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$3" PATH="$PATH" \
    tools/cluster-server stop' sh "$tag-s2" "$work/repo" "$work/s2/home" >> "$log/server2.log" 2>&1
gone() {
  local deadline=$(($(date +%s) + 10))
  while [ -n "$(ip netns pids "$tag-s2")" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
check "tools/cluster-server stop ends every process of server 2" gone

if [ "$failures" -gt 0 ]; then
  say "$failures check(s) failed; logs:"
  for f in "$log"/*.log; do echo "=== $f"; tail -n 15 "$f"; done
  exit 1
fi
say "all checks passed"
