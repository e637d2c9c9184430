#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The simulated cluster: three nodes and a client, each in a network namespace of its own, joined by
# a bridge in a namespace of its own, on 10.213.0.0/24 with no route anywhere else. Every node runs
# OpenSSH's sshd with host keys made for this run; a test user made for this run has its own key,
# and a known_hosts made from those host keys (host keys are checked, as always). The client runs
# batches as that user through cluster_run (GNU parallel over ssh), as docs/cluster-guide.md says,
# and every result must equal the local run bit for bit: on 1, 2 and 3 nodes, for a walker of its
# own, for the rough-terrain Monte Carlo (as on 1 and 15 threads here), with a node killed mid-run,
# with a link cut, after the client is killed (KILL, TERM, HUP) and run again, after stored results
# are corrupted or cut short, on a full disk. A task that raises and a task that hangs fail alone;
# two clients on one directory cannot both run; a second local user can run nothing as the test
# user, and nothing but sshd listens anywhere. Prints tasks per second and the parallel efficiency
# on 1, 2 and 3 nodes, and the overhead per task.
#
# The namespaces share this machine's file system (as nodes with an NFS home would); each node's
# sshd gives its sessions a cache and temporary directory of the node's own (SetEnv), so a node
# sees only the batches sent to it. Needs root (namespaces, sshd, users); everything it makes is
# removed at the end, also when it fails.
set -euo pipefail

cases=${1:-all}           # "figures": only the figures (tests/cluster/run.sh figures)
case $cases in all | figures) ;; *) echo "usage: tests/cluster/run.sh [figures]" >&2; exit 2 ;; esac
repo=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "cluster test: needs root (network namespaces)" >&2; exit 1; }
for tool in ip setpriv nsenter ss parallel ssh ssh-keygen /usr/sbin/sshd useradd userdel; do
  command -v $tool >/dev/null || { echo "cluster test: $tool missing (make deps)" >&2; exit 1; }
done

tag=tk$$                  # names of this run's namespaces, links and users
user=tk-u$$               # the test user, who runs the client
other=tk-o$$              # another local user of the client and of every node
net=10.213.0
work=$(mktemp -d /var/tmp/tavik-cluster.XXXXXX)
chmod 755 "$work"
log=$work/log
mkdir -p "$log"
namespaces=()
users=()
uids=()
mounts=()
failures=0
started=$(date +%s)

# What this run's users own at the top of /tmp, where the client's run folders are (it runs with
# env -i, so without $TMPDIR). The users are made afresh, but their uids are recycled: what an
# earlier run's user of the same uid left there is listed before the first case (tmp_before) and
# is no part of this run.
users_tmp() {
  local uid
  for uid in "${uids[@]}"; do find /tmp -mindepth 1 -maxdepth 1 -uid "$uid" 2>/dev/null; done | sort
}
made_in_tmp() { comm -13 <(echo "$tmp_before") <(users_tmp); }   # made since that listing
tmp_before=

cleanup() {
  local ns pid m u f
  set +e
  for ns in "${namespaces[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
  done
  for u in "${users[@]}"; do pkill -9 -u "$u" 2>/dev/null; done
  # what the clients left in /tmp (a client killed mid-run, a check that failed)
  made_in_tmp | while IFS= read -r f; do rm -rf -- "$f"; done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  # ip netns add mounts /run/netns on first use; undo that only if this run made it
  if [ "$had_netns_mount" = no ] && [ -z "$(ls -A /run/netns 2>/dev/null)" ]; then
    umount /run/netns 2>/dev/null
  fi
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  for u in "${users[@]}"; do userdel "$u" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

say() { printf 'cluster test [%3ds] %s\n' $(($(date +%s) - started)) "$*"; }
check() {   # check DESCRIPTION COMMAND...: one line per check, counted
  if "${@:2}"; then say "ok   $1"; else say "FAIL $1"; failures=$((failures + 1)); fi
}

# Commands run in a namespace by entering only its network: "ip netns exec" and "ip -n" also
# remount /, which a chroot (../shared/fresh-check) does not allow.
in_ns() { local ns=$1; shift; nsenter --net="/run/netns/$ns" "$@"; }
had_netns_mount=no
mountpoint -q /run/netns 2>/dev/null && had_netns_mount=yes

# --- the users: the test user's home holds its key and known_hosts; the other user has a key of
# its own, which no node accepts for the test user
home=$work/home
useradd -M -d "$home" -s /bin/bash "$user"; users+=("$user")
useradd -M -d "$work/other" -s /bin/bash "$other"; users+=("$other")
uids=("$(id -u "$user")" "$(id -u "$other")")
tmp_before=$(users_tmp)
usermod -p '*' "$user"; usermod -p '*' "$other"   # no password, but not locked: keys only
mkdir -p "$home/.ssh" "$work/other/.ssh"
ssh-keygen -q -t ed25519 -N '' -C "$user" -f "$home/.ssh/id_ed25519"
ssh-keygen -q -t ed25519 -N '' -C "$other" -f "$work/other/.ssh/id_ed25519"
cp "$home/.ssh/id_ed25519.pub" "$home/.ssh/authorized_keys"
chown -R "$user:" "$home"; chmod -R go-rwx "$home"
chown -R "$other:" "$work/other"; chmod -R go-rwx "$work/other"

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
for k in 1 2 3; do add_machine n$k $k; done
add_machine c 100

# --- the nodes' and the client's repository (the library, the built plug-ins and the test's
# client), readable by all: the clone itself may sit where only root can read (/root/...)
mkdir -p "$work/repo/build" "$work/repo/tests/cluster"
cp -r "$repo/toolbox" "$repo/tools" "$work/repo/"
cp -r "$repo/build/mex" "$work/repo/build/"
cp "$repo/tests/cluster/client.m" "$work/repo/tests/cluster/"
chmod -R a+rX "$work/repo"

# --- sshd on every node: a host key of its own, public keys only, no PAM
mkdir -p /run/sshd
: >"$home/.ssh/known_hosts"
start_sshd() {   # start_sshd K
  local k=$1 dir=$work/n$1
  mkdir -p "$dir/cache" "$dir/tmp"
  chown "$user:" "$dir/cache" "$dir/tmp"; chmod 700 "$dir/cache" "$dir/tmp"
  ssh-keygen -q -t ed25519 -N '' -C "node$k" -f "$dir/host_key"
  cat >"$dir/sshd_config" <<EOF
ListenAddress $net.$k
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthenticationMethods publickey
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
AllowUsers $user $other
SetEnv XDG_CACHE_HOME=$dir/cache TMPDIR=$dir/tmp
EOF
  in_ns "$tag-n$k" /usr/sbin/sshd -f "$dir/sshd_config" -E "$log/sshd$k.log"
  echo "$net.$k $(cut -d' ' -f1,2 "$dir/host_key.pub")" >>"$home/.ssh/known_hosts"
}
for k in 1 2 3; do start_sshd $k; done
chown "$user:" "$home/.ssh/known_hosts"
say "nodes $net.1-3 run sshd (host keys of this run); test user $user with its own key"

as_user() {   # as_user NAMESPACE USER COMMAND...: a login-less shell of that user there
  local ns=$1 who=$2
  shift 2
  in_ns "$ns" setpriv --reuid="$who" --regid="$(id -g "$who")" --init-groups \
    env -i HOME="$(getent passwd "$who" | cut -d: -f6)" PATH=/usr/local/bin:/usr/bin:/bin \
    USER="$who" LOGNAME="$who" "$@"
}
client() {   # client CASE RESULTS HOSTS [SLOTS]: the client in its namespace, as the test user
  as_user "$tag-c" "$user" sh -c 'cd "$HOME" && exec timeout 300 octave-cli --no-history --norc \
    "$1/tests/cluster/client.m" "$2" "$3" "$4" "$5" "$6"' sh "$work/repo" "$1" "$work" "$3" "$2" \
    "${4:-2}"
}
all=$net.1,$net.2,$net.3
same() { grep -q '^result: same as the local run' "$1"; }
stored() { find "$1" -name 'task-*-*.bin' 2>/dev/null | wc -l; }
wait_stored() {   # wait_stored DIR N: until N results are stored, at most 60 s
  local deadline=$(($(date +%s) + 60))
  while [ "$(stored "$1")" -lt "$2" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
wait_pid() {   # wait_pid PID SECONDS: its exit status, or 124 when it runs over
  local deadline=$(($(date +%s) + $2))
  while kill -0 "$1" 2>/dev/null; do
    if [ "$(date +%s)" -ge "$deadline" ]; then kill -9 "$1"; wait "$1" 2>/dev/null; return 124; fi
    sleep 0.1
  done
  wait "$1"
}
# the test user's processes other than the nodes' sshd: octave-cli, parallel, ssh, the scripts
leftovers() { pgrep -u "$user" -a 2>/dev/null | grep -v 'sshd' || true; }
no_leftovers_within() {   # no_leftovers_within SECONDS
  local deadline=$(($(date +%s) + $1))
  while [ -n "$(leftovers)" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || { leftovers >&2; return 1; }
    sleep 0.2
  done
}
settle() {   # settle: the case before has ended all its processes (at most 60 s), so that
  # nothing of its cleanup reaches the next case's client
  no_leftovers_within 60 2>/dev/null || say "note: processes of the case before still run: $(leftovers | tr '\n' ' ')"
}
computed_only() {   # computed_only LOG N_TOTAL: the rerun computed exactly what was missing
  local line c s
  line=$(grep -m1 '^computed ' "$1") || return 1
  c=$(echo "$line" | sed 's/^computed \([0-9]*\), stored before \([0-9]*\),.*/\1/')
  s=$(echo "$line" | sed 's/^computed \([0-9]*\), stored before \([0-9]*\),.*/\2/')
  [ $((c + s)) -eq "$2" ] && [ "$s" -gt 0 ]
}

if [ "$cases" = all ]; then
as_user "$tag-c" "$user" sh -c 'cd "$HOME" && timeout 300 octave-cli --no-history --norc \
  "$1/tests/cluster/client.m" reference "$2"' sh "$work/repo" "$work" >"$log/reference.log" 2>&1
say "$(tail -n 1 "$log/reference.log")"

# --- the sweep on 1, 2 and 3 nodes, against the local run
for n in 1 2 3; do
  hosts=$(echo "$all" | cut -d, -f1-$n)
  client sweep "$home/r-sweep$n" "$hosts" >"$log/sweep$n.log" 2>&1 || true
  check "sweep on $n node(s) equals the local run bit for bit" same "$log/sweep$n.log"
done
for batch in grid basin; do
  client $batch "$home/r-$batch" "$all" >"$log/$batch.log" 2>&1 || true
  check "$batch on 3 nodes (cluster_$batch) equals the local run bit for bit" same "$log/$batch.log"
done
client walker "$home/r-walker" "$all" >"$log/walker.log" 2>&1 || true
check "a walker of its own (M 4, Mp 12, L 0.9) swept on 3 nodes (cluster_sweep) equals its local sweep bit for bit" \
  same "$log/walker.log"
client terrain "$home/r-terrain" "$all" >"$log/terrain.log" 2>&1 || true
check "rough terrain, 60 walkers of seed 11 in 3 tasks on 3 nodes (cluster_terrain): the same falls as 1 and 15 threads here, bit for bit" \
  same "$log/terrain.log"
check "no process of the test user is left on any machine" no_leftovers_within 5

# --- only sshd listens, on every machine, while a run goes on
client sweep "$home/r-listen" "$all" >"$log/listen.log" 2>&1 &
pid=$!
wait_stored "$home/r-listen" 1 || true
only_sshd() {
  local ns listening
  for ns in "$tag-n1" "$tag-n2" "$tag-n3" "$tag-c"; do
    listening=$(in_ns "$ns" ss -H -ltnup | grep -v '"sshd"' || true)
    [ -z "$listening" ] || { echo "$ns: $listening" >&2; return 1; }
  done
}
check "during a run nothing but sshd listens on the nodes and the client (ss -ltnup)" only_sshd
wait_pid "$pid" 120 || true

# --- a second local user, on a node and on the client, cannot act as the test user
denied_ssh() {
  ! as_user "$tag-c" "$other" ssh -o BatchMode=yes -o StrictHostKeyChecking=no \
      -o UserKnownHostsFile=/dev/null -o ConnectTimeout=3 "$user@$net.1" true 2>/dev/null
}
check "the other user's key does not log in as the test user" denied_ssh
denied() { ! setpriv --reuid="$other" --regid="$(id -g "$other")" --init-groups "$@" 2>/dev/null; }
check "the other user cannot read the test user's key" denied cat "$home/.ssh/id_ed25519"
check "the other user cannot write into the test user's results" \
  denied touch "$home/r-sweep3/task-000001-x.bin"
check "the other user cannot read or replace a node's copy of a batch" \
  denied ls "$work/n1/cache/tavik/batches"

# --- a results directory others can write: refused; what another user planted there while it
# was writable (a forged result with a valid hash, links at the names results are stored under)
# is never counted nor followed
as_other() { setpriv --reuid="$other" --regid="$(id -g "$other")" --init-groups "$@"; }
theirs=$work/theirs
mkdir -m 777 "$theirs"; chown "$other:" "$theirs"
client sweep "$theirs" "$all" >"$log/theirs.log" 2>&1 || true
check "a results directory of another user's (mode 0777) is refused, naming its owner and mode" \
  grep -q "^run stopped: cluster_store: $theirs is owned by $other with mode 0777: .*chmod go-w" \
  "$log/theirs.log"
open=$work/open
mkdir -m 777 "$open"; chown "$user:" "$open"
client sweep "$open" "$all" >"$log/open.log" 2>&1 || true
check "the test user's results directory writable by all is refused, naming its owner and mode" \
  grep -q "^run stopped: cluster_store: $open is owned by $user with mode 0777" "$log/open.log"
cp "$home"/r-sweep3/batch-*.bin "$open/"; chown "$user:" "$open"/batch-*.bin
forged=$(as_other sh -c 'cd "$1" && echo forged > x && s=$(sha256sum x | cut -d" " -f1) &&
  mv x task-000001-$s.bin && echo task-000001-$s.bin' sh "$open")
victim=$home/victim; echo "the test user's own file" >"$victim"; chown "$user:" "$victim"
for f in "$home"/r-sweep3/task-00000[2-4]-*.bin; do as_other ln -s "$victim" "$open/${f##*/}"; done
chmod 700 "$open"
client sweep "$open" "$all" >"$log/planted.log" 2>&1 || true
check "  after chmod go-w the forged result and 3 links at result names are set aside, and the sweep equals the local run" \
  eval 'test "$(grep -c "is no result (\(owned by $other\|a symbolic link\))" "$log/planted.log")" -eq 4 &&
        grep -q "^computed 18, stored before 0," "$log/planted.log" && same "$log/planted.log" &&
        test -n "$forged"'
check "  and the test user's file the links led to is untouched" \
  test "$(cat "$victim")" = "the test user's own file"

# --- files that would replace library functions, in the home (where an ssh session starts) and
# the results directory: never run; a batch whose option is code is refused on the node
planted=$home/r-planted
mkdir -p "$planted" "$home/elsewhere"
for d in "$home" "$planted"; do
  for f in gethostname cluster_task_main; do
    printf 'function varargout = %s(varargin)\n  system("touch %s/planted-ran");\n  varargout = {"planted"};\nend\n' \
      "$f" "$work" >"$d/$f.m"
  done
done
chown -R "$user:" "$planted" "$home/elsewhere" "$home"/*.m; chmod 700 "$planted"
# the client itself runs elsewhere: the files stand where only the nodes would look
as_user "$tag-c" "$user" sh -c 'cd "$HOME/elsewhere" && exec timeout 300 octave-cli --no-history \
  --norc "$1/tests/cluster/client.m" where "$2" "$3" "$4"' sh "$work/repo" "$work" "$all" \
  "$planted" >"$log/planted-m.log" 2>&1 || true
check "gethostname.m and cluster_task_main.m in the home and the results directory never run on a node" \
  eval 'grep -q "^hosts: \([a-z0-9.-]\+ \?\)\{6\}$" "$log/planted-m.log" &&
        ! grep -q "^hosts:.*planted" "$log/planted-m.log" && test ! -e "$work/planted-ran"'
rm -f "$home"/gethostname.m "$home"/cluster_task_main.m
client code "$home/r-code" "$all" >"$log/code.log" 2>&1 || true
check "a batch whose Model option is code is refused on the node, saying so, and nothing ran" \
  eval 'grep -q "^failed task 1: the batch holds the model .*: a batch carries data only, never code" \
        "$log/code.log" && test ! -e "$work/code-ran"'

# --- a node killed mid-run (every process in its namespace, sshd included)
kill_node() { local p; for p in $(ip netns pids "$tag-n$1"); do kill -9 "$p" 2>/dev/null || true; done; }
client sweep "$home/r-kill" "$all" >"$log/kill.log" 2>&1 &
pid=$!
wait_stored "$home/r-kill" 2 || true
kill_node 3
status=0; wait_pid "$pid" 150 || status=$?
check "with node 3 killed mid-run the run completes" test "$status" -eq 0
check "  and equals the local run" same "$log/kill.log"
in_ns "$tag-n3" /usr/sbin/sshd -f "$work/n3/sshd_config" -E "$log/sshd3.log"

# --- a link cut mid-run: the client's ssh finds it dead (3 probes 1 s apart)
client sweep "$home/r-cut" "$net.1,$net.2" >"$log/cut.log" 2>&1 &
pid=$!
wait_stored "$home/r-cut" 2 || true
in_ns "$tag-n2" ip link set "${tag}n2" down
status=0; wait_pid "$pid" 150 || status=$?
check "with the link of node 2 cut mid-run the run completes" test "$status" -eq 0
check "  and equals the local run" same "$log/cut.log"
cut_node_clean() {   # the cut node's tasks end (done or over their time): nothing left there
  local deadline=$(($(date +%s) + 70)) p
  while true; do
    p=$(for x in $(ip netns pids "$tag-n2"); do ps -o user=,comm= -p "$x"; done | grep -v sshd || true)
    [ -z "$p" ] && return 0
    [ "$(date +%s)" -lt "$deadline" ] || { echo "$p" >&2; return 1; }
    sleep 0.5
  done
}
check "  and the cut node is left with no task running" cut_node_clean
in_ns "$tag-n2" ip link set "${tag}n2" up

# --- the client killed mid-run by KILL, TERM and HUP, then run again; its working folder (host
# list, job logs, results' bytes) is mode 700 while it runs and gone after, octave-workspace too.
# Only the folders that appear while the case runs are its client's: one already there is an
# earlier client's, maybe of an earlier run's user with the same uid.
run_folders() { find /tmp -maxdepth 1 -name 'tavik-cluster-*' -user "$user" 2>/dev/null | sort; }
case_folders() { comm -13 <(echo "$folders_before") <(run_folders); }
private_while_running() { [ -n "$(case_folders)" ] && [ -z "$(case_folders | xargs -r stat -c %a | grep -v '^700$')" ]; }
gone_within() {   # gone_within SECONDS: no folder of the case's client left, and no octave-workspace
  local deadline=$(($(date +%s) + $1))
  while [ -n "$(case_folders)" ] || [ -e "$home/octave-workspace" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
for sig in KILL TERM HUP; do
  dir=$home/r-$sig
  folders_before=$(run_folders)
  client sweep "$dir" "$all" >"$log/stop-$sig.log" 2>&1 &
  pid=$!
  wait_stored "$dir" 2 || true
  private=no; private_while_running && private=yes
  octave=$(pgrep -u "$user" -f '^[^ ]*octave-cli[^ ]* .*client.m sweep' | head -n 1 || true)
  [ -n "$octave" ] && kill -"$sig" "$octave"
  wait_pid "$pid" 30 >/dev/null 2>&1 || true
  check "client killed by SIG$sig: no process left on any machine within 5 s" no_leftovers_within 5
  check "  its folder in /tmp was mode 700 while it ran; none is left within 5 s, nor ~/octave-workspace" \
    eval 'test $private = yes && gone_within 5'
  had=$(stored "$dir")
  client sweep "$dir" "$all" >"$log/rerun-$sig.log" 2>&1 || true
  check "  the rerun computed only the missing (had $had of 18)" computed_only "$log/rerun-$sig.log" 18
  check "  and equals the local run" same "$log/rerun-$sig.log"
done
check "the rerun after SIGKILL reported the stale lock and took it over" \
  grep -q 'had a stale lock' "$log/rerun-KILL.log"

# --- a result corrupted (one bit) and one cut short, then run again
files=($(ls "$home/r-sweep3"/task-*-*.bin))
printf '\x01' | dd of="${files[0]}" bs=1 seek=100 conv=notrunc status=none
truncate -s -7 "${files[1]}"
client sweep "$home/r-sweep3" "$all" >"$log/corrupt.log" 2>&1 || true
check "a corrupted and a truncated result are set aside by name" \
  test "$(grep -c 'does not match its checksum: set aside as task-0000[0-9][0-9].corrupt-' "$log/corrupt.log")" -eq 2
check "  and only those two are computed again" grep -q '^computed 2, stored before 16,' "$log/corrupt.log"
check "  and the sweep equals the local run" same "$log/corrupt.log"

# --- a full disk: a small file system of the test user's, filled mid-run, then freed
disk=$home/disk
mkdir -p "$disk"
mount -t tmpfs -o size=2m,mode=700,uid="$(id -u "$user")" tmpfs "$disk"; mounts+=("$disk")
client sweep "$disk/r" "$all" >"$log/full.log" 2>&1 &
pid=$!
wait_stored "$disk/r" 2 || true
dd if=/dev/zero of="$disk/filler" bs=64k status=none 2>/dev/null || true
status=0; wait_pid "$pid" 120 || status=$?
check "on a full disk the run stops, naming the file and the directory" \
  grep -q "^run stopped: cluster_store: cannot store task-0000[0-9][0-9]\(-[0-9a-f]*.bin\)\? in $disk/r: .*(disk full?)" "$log/full.log"
verified_all() {   # every result stored hashes to its name
  local f sha
  for f in "$disk"/r/task-*-*.bin; do
    [ -e "$f" ] || continue
    sha=${f##*-}; sha=${sha%.bin}
    [ "$(sha256sum "$f" | cut -d' ' -f1)" = "$sha" ] || return 1
  done
}
check "  and every result it stored matches its checksum" verified_all
check "  and no process is left" no_leftovers_within 5
rm -f "$disk/filler"
client sweep "$disk/r" "$all" >"$log/full-rerun.log" 2>&1 || true
check "  the rerun with space again computed the rest and equals the local run" same "$log/full-rerun.log"
# full from the start: the batch file cannot be written
dd if=/dev/zero of="$disk/filler" bs=64k status=none 2>/dev/null || true
client sweep "$disk/r2" "$all" >"$log/full-start.log" 2>&1 || true
check "full from the start: the batch is refused with a message naming the directory" \
  grep -q "^run stopped: cluster_store: cannot .* $disk/r2.*(disk full?)" "$log/full-start.log"
rm -f "$disk/filler"

# --- a node whose $TMPDIR is full: each task it takes fails there and is tried on another node
full_tmp=$work/n3/tmp
mount -t tmpfs -o size=64k,mode=700,uid="$(id -u "$user")" tmpfs "$full_tmp"; mounts+=("$full_tmp")
dd if=/dev/zero of="$full_tmp/filler" bs=4k status=none 2>/dev/null || true
client sweep "$home/r-fulltmp" "$all" >"$log/fulltmp.log" 2>&1 || true
check "a node with a full \$TMPDIR: its tasks are tried again on the others, each attempt counted, and the run equals the local run" \
  eval 'grep -q "^cluster: task [0-9]*, attempt 1 on $net.3: .*; tried again" "$log/fulltmp.log" &&
        ! grep -q "failed after" "$log/fulltmp.log" && same "$log/fulltmp.log"'
umount "$full_tmp"

# --- a task that raises, a task that hangs: they fail alone, with their reasons
settle
client fail "$home/r-fail" "$all" >"$log/fail.log" 2>&1 || true
check "a task that raises is reported failed with its own message" \
  grep -q '^failed task 2: task 2 failed: cluster_probe_task: raised as asked' "$log/fail.log"
check "  and the other tasks are stored" grep -q '^computed 3, stored before 0, failed 1,' "$log/fail.log"
client hang "$home/r-hang" "$all" >"$log/hang.log" 2>&1 || true
check "a task that hangs is ended at its time limit and reported failed" \
  grep -q '^failed task 2: task 2 ran over its 4 s' "$log/hang.log"
check "  and the other tasks are stored" grep -q '^computed 2, stored before 0, failed 1,' "$log/hang.log"
check "  and no process is left on any machine" no_leftovers_within 5

# --- two clients on one directory at the same moment: one runs, one is refused
settle
client sweep "$home/r-two" "$all" >"$log/two-a.log" 2>&1 &
a=$!
client sweep "$home/r-two" "$all" >"$log/two-b.log" 2>&1 &
b=$!
wait_pid "$a" 150 || true
wait_pid "$b" 150 || true
refused() { grep -q 'is in use by another run' "$1"; }
one_of_two() {
  { same "$log/two-a.log" && refused "$log/two-b.log"; } ||
    { same "$log/two-b.log" && refused "$log/two-a.log"; }
}
check "two clients on one directory: one runs to the local result, the other is refused" one_of_two

# --- the lock of a running client: a second client with a LockStale under three heartbeats is
# refused; one that reads the holder's lock as 20 minutes old (the holder's clock behind its
# own) watches the holder's heartbeat and is refused; the holder runs on to its end
client hold "$home/r-hold" "$net.1" 1 >"$log/hold.log" 2>&1 &
a=$!
deadline=$(($(date +%s) + 30))
until [ -e "$home/r-hold/lock" ] || [ "$(date +%s)" -ge "$deadline" ]; do sleep 0.1; done
client shortstale "$home/r-hold" "$all" >"$log/shortstale.log" 2>&1 || true
check "a second client with LockStale 5 is refused (three heartbeats at least)" \
  grep -q '^run stopped: cluster_options: LockStale must be at least 30 s' "$log/shortstale.log"
# The holder's own beat makes the lock's time new again every few seconds, so a second client
# that reads it right after a beat sees a fresh lock and is refused without watching (rightly,
# but not the case under test): it is started again, up to three times, until it reads the
# time as old.
for attempt in 1 2 3; do
  client sweep "$home/r-hold" "$all" >"$log/skewed.log" 2>&1 &
  b=$!
  while kill -0 "$b" 2>/dev/null; do touch -d '20 minutes ago' "$home/r-hold/lock" 2>/dev/null; sleep 0.05; done
  wait "$b" || true
  grep -q "watching its heartbeat" "$log/skewed.log" && break
done
wait_pid "$a" 150 || true
check "a second client that reads the lock as 20 min old watches its heartbeat and is refused; the holder completes" \
  eval 'grep -q "watching its heartbeat" "$log/skewed.log" && grep -q "is in use by another run" "$log/skewed.log" &&
        grep -q "^computed 4, stored before 0, failed 0," "$log/hold.log"'


# --- another member of the caller's group: the folders around the store. A results directory
# below a group-writable project folder (mode 2775, as umask 002 leaves it) and a client $TMPDIR
# there are refused before anything runs; a link at a name the store writes is replaced, never
# followed; a FIFO at the lock is refused at once
client_in() {   # client_in TMPDIR CASE RESULTS HOSTS [SLOTS]: the client with a $TMPDIR of its own
  local tmp=$1
  shift
  as_user "$tag-c" "$user" env TMPDIR="$tmp" sh -c 'cd "$HOME" && exec timeout 300 octave-cli \
    --no-history --norc "$1/tests/cluster/client.m" "$2" "$3" "$4" "$5" "$6"' sh "$work/repo" "$1" \
    "$work" "$3" "$2" "${4:-2}"
}
proj=$home/proj
mkdir -m 2775 "$proj" "$proj/tmp"; chown "$user:" "$proj" "$proj/tmp"; chmod 2775 "$proj" "$proj/tmp"
client sweep "$proj/run1" "$all" >"$log/group-parent.log" 2>&1 || true
check "a results directory below a group-writable folder (2775) is refused before anything runs, naming that folder" \
  eval 'grep -q "^run stopped: cluster_store: $proj/run1 is below $proj, owned by $user with mode 2775: .*chmod go-w" \
        "$log/group-parent.log" && test ! -e "$proj/run1"'
client_in "$proj/tmp" sweep "$home/r-tmpdir" "$all" >"$log/group-tmp.log" 2>&1 || true
check "a client \$TMPDIR in a group-writable folder is refused before any machine is asked" \
  eval 'grep -q "^run stopped: cluster_run: the run.s folder in $proj/tmp/\? is not safe" \
        "$log/group-tmp.log" && test -z "$(ls -A "$proj/tmp")" && test "$(stored "$home/r-tmpdir")" -eq 0'
linked=$home/r-linked
mkdir -m 700 "$linked"; chown "$user:" "$linked"
echo "the test user's own notes" >"$home/notes.txt"; chown "$user:" "$home/notes.txt"
ln -s "$home/notes.txt" "$linked/task-000002.failed"; chown -h "$user:" "$linked/task-000002.failed"
client fail "$linked" "$net.1" >"$log/linked.log" 2>&1 || true
check "a link at a task's .failed note: replaced by the note (a file of mode 600), the file it led to untouched" \
  eval 'grep -q "^failed task 2: task 2 failed: cluster_probe_task: raised as asked" "$log/linked.log" &&
        test ! -L "$linked/task-000002.failed" && test "$(stat -c %a "$linked/task-000002.failed")" = 600 &&
        test "$(cat "$home/notes.txt")" = "the test user'"'"'s own notes"'
fifo=$home/r-fifo
mkdir -m 700 "$fifo"; mkfifo -m 600 "$fifo/lock"; chown -R "$user:" "$fifo"
start=$(date +%s)
client sweep "$fifo" "$all" >"$log/fifo.log" 2>&1 || true
check "a FIFO at the lock is refused at once, saying what it is (the client ended in $(($(date +%s) - start)) s)" \
  eval 'grep -q "^run stopped: cluster_store: $fifo/lock is a FIFO, not the lock of a run" "$log/fifo.log" &&
        test $(($(date +%s) - start)) -le 15'

# --- code carried by a batch as a name/value pair: refused on the node, nothing ran
client codepair "$home/r-codepair" "$all" >"$log/codepair.log" 2>&1 || true
check "a batch whose model is code given as a name/value pair (grid_gait) is refused on the node, and nothing ran" \
  eval 'grep -q "^failed task 1: the batch holds .*a batch carries data only, never code" "$log/codepair.log" &&
        test ! -e "$work/code-ran"'

# --- a cut link with a five-minute task running: the node ends it within 30 s
octave_on() {   # octave_on K: an octave-cli runs on node K
  local x
  for x in $(ip netns pids "$tag-n$1" 2>/dev/null); do
    [ "$(ps -o comm= -p "$x" 2>/dev/null)" = octave-cli ] && return 0
  done
  return 1
}
settle
client long "$home/r-long" "$net.2" 1 >"$log/long.log" 2>&1 &
pid=$!
deadline=$(($(date +%s) + 60))
until octave_on 2 || [ "$(date +%s)" -ge "$deadline" ]; do sleep 0.2; done
in_ns "$tag-n2" ip link set "${tag}n2" down
cut=$(date +%s)
ended=no
while [ $(($(date +%s) - cut)) -le 30 ]; do
  octave_on 2 || { ended=yes; break; }
  sleep 0.5
done
check "a cut link with a 5-minute task running: its node ended the task $(($(date +%s) - cut)) s after the cut (at most 30)" \
  eval 'test $ended = yes && cut_node_clean'
wait_pid "$pid" 60 >/dev/null 2>&1 || true
in_ns "$tag-n2" ip link set "${tag}n2" up

# --- a client $TMPDIR that fills during a run: named within seconds
ctmp=$work/client-tmp
mkdir -p "$ctmp"
mount -t tmpfs -o size=1m,mode=700,uid="$(id -u "$user")" tmpfs "$ctmp"; mounts+=("$ctmp")
client_in "$ctmp" hold "$home/r-ctmp" "$net.1" 1 >"$log/ctmp.log" 2>&1 &
pid=$!
deadline=$(($(date +%s) + 60))
until octave_on 1 || [ "$(date +%s)" -ge "$deadline" ]; do sleep 0.2; done
dd if=/dev/zero of="$ctmp/filler" bs=64k status=none 2>/dev/null || true
filled=$(date +%s)
wait_pid "$pid" 60 >/dev/null 2>&1 || true
check "a client \$TMPDIR that fills during a run: the run stops $(($(date +%s) - filled)) s later, naming it (disk full?)" \
  eval 'grep -q "^run stopped: cluster_run: the run.s files could not be written in $ctmp/*tavik-cluster-[0-9a-f]* (disk full?)" \
        "$log/ctmp.log" && test $(($(date +%s) - filled)) -le 20'
check "  and no process is left" no_leftovers_within 10

# --- a node whose $TMPDIR is out of inodes: its tasks are tried elsewhere, the line saying why
itmp=$work/n3/tmp
mount -t tmpfs -o size=1m,nr_inodes=16,mode=700,uid="$(id -u "$user")" tmpfs "$itmp"; mounts+=("$itmp")
i=0; while touch "$itmp/f$i" 2>/dev/null; do i=$((i + 1)); done
client sweep "$home/r-inodes" "$all" >"$log/inodes.log" 2>&1 || true
check "a node whose \$TMPDIR is out of inodes: its tasks are tried on the others, the line naming it, and the run equals the local run" \
  eval 'grep -q "^cluster: task [0-9]*, attempt 1 on $net.3: cannot make a folder in .* (out of inodes); tried again" \
        "$log/inodes.log" && same "$log/inodes.log"'
umount "$itmp"

# --- a holder that sends its batch to machines that take the connection and never answer keeps
# its lock: it beats while it waits for them (they are cut off at ConnectTimeout, 20 s)
cat >"$home/silent.config" <<EOF
Host silent1 silent2 silent3
  HostName $net.100
  Port 2222
EOF
chown "$user:" "$home/silent.config"
in_ns "$tag-c" perl -MIO::Socket::INET -e '
  my $s = IO::Socket::INET->new(LocalAddr => $ARGV[0], LocalPort => 2222, Listen => 8, ReuseAddr => 1)
    or die "listen: $!";
  my @held; my $end = time + 60;
  while (time < $end) { my $c = $s->accept or next; push @held, $c; }   # accepted, never answered
' "$net.100" &
silent=$!
sleep 0.5
client silent "$home/r-silent" "silent1,silent2,silent3,$net.1" >"$log/silent.log" 2>&1 &
pid=$!
deadline=$(($(date +%s) + 30))
until compgen -G "$home/r-silent/lock.*" >/dev/null || [ "$(date +%s)" -ge "$deadline" ]; do sleep 0.1; done
sleep 2
own=$(compgen -G "$home/r-silent/lock.*" | head -n 1)
size_early=$(stat -c %s "$own" 2>/dev/null || echo 0)
sleep 14
size_late=$(stat -c %s "$own" 2>/dev/null || echo 0)
wait_pid "$pid" 90 >/dev/null 2>&1 || true
kill "$silent" 2>/dev/null; wait "$silent" 2>/dev/null || true
check "a holder sending its batch to 3 machines that never answer beats its lock meanwhile ($size_early, then $size_late bytes) and runs on the one that does" \
  eval 'test "$size_late" -gt "$size_early" && grep -q "^cluster: silent1 cannot be used" "$log/silent.log" &&
        grep -q "^computed 2, stored before 0, failed 0," "$log/silent.log"'

fi

# --- figures: about a minute of single-core work in 15 tasks, one task at a time per node. They
# take half of the test's time, so make test leaves them to make cluster-figures
if [ "$cases" = figures ] || [ "${TAVIK_CLUSTER_FIGURES:-}" = 1 ]; then
client overhead "$home/r-overhead" "$net.1" 1 >"$log/overhead.log" 2>&1 || true
rates=()
for n in 1 2 3; do
  hosts=$(echo "$all" | cut -d, -f1-$n)
  client bench "$home/r-bench$n" "$hosts" 1 >"$log/bench$n.log" 2>&1 || true
  rates+=("$(sed -n 's/^computed 15, .*rate \([0-9.]*\) tasks.*/\1/p' "$log/bench$n.log")")
done
bench_same() {
  as_user "$tag-c" "$user" octave-cli --no-history --norc --quiet --eval "addpath('$work/repo/toolbox');
    a = load('$home/bench-1.bin'); b = load('$home/bench-2.bin'); c = load('$home/bench-3.bin');
    exit(~(tavik_internal.cluster_verified('equal', a, b) && tavik_internal.cluster_verified('equal', a, c)))"
}
check "the minute of work gives the same bits on 1, 2 and 3 nodes" bench_same
if [ -n "${rates[0]}" ] && [ -n "${rates[1]}" ] && [ -n "${rates[2]}" ]; then
  say "$(awk -v r1="${rates[0]}" -v r2="${rates[1]}" -v r3="${rates[2]}" 'BEGIN {
    printf "figures: %.3f tasks/s on 1 node, %.3f on 2 (efficiency %.0f%%), %.3f on 3 (%.0f%%); ",
           r1, r2, 100 * r2 / (2 * r1), r3, 100 * r3 / (3 * r1) }')$(sed -n 's/^overhead: //p' "$log/overhead.log") overhead (a task that does nothing, 1 node)"
  say "$(grep '^bench:' "$log/bench1.log")"
else
  say "FAIL figures: a bench run did not complete"
  failures=$((failures + 1))
fi
else
  say "figures: not measured (TAVIK_CLUSTER_FIGURES=1, or make cluster-figures, measures them)"
fi

if [ "$failures" -gt 0 ]; then
  say "$failures check(s) failed; logs:"
  for f in "$log"/*.log; do echo "=== $f"; tail -n 15 "$f"; done
  exit 1
fi
say "all checks passed"
