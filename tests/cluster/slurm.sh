#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The simulated Slurm cluster: a controller (slurmctld, and the login side where the client runs)
# and three compute nodes (a slurmd each), every one in a network namespace of its own, joined
# by a bridge in a namespace of its own on 10.214.0.0/24 with no route anywhere else. Munge
# runs with a key made for this run; Slurm is configured for namespaces (no cgroups: processes
# tracked through /proc, no task plugin, no accounting), its state and spool in this run's
# directory. The client and every job run as a user made for this run, not root.
#
# Cases, a line each: the batch through Slurm equals the local run bit for bit on 1, 2 and 3
# nodes; a task that raises; a task that hangs past its time limit; a node killed mid-run;
# the client killed (SIGTERM, SIGHUP, SIGKILL) and run again. Prints tasks per second and the
# parallel efficiency on 1, 2 and 3 nodes. Needs root (namespaces, the daemons, the user);
# everything it makes is removed at the end, also on failure.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "slurm test: needs root (network namespaces)" >&2; exit 1; }
for tool in ip nsenter unshare setpriv useradd userdel munged mungekey slurmctld slurmd sbatch \
            squeue scancel scontrol sinfo octave-cli; do
  command -v $tool >/dev/null || { echo "slurm test: $tool missing (make deps)" >&2; exit 1; }
done
for account in slurm munge; do
  id "$account" >/dev/null 2>&1 || { echo "slurm test: no user $account (make deps)" >&2; exit 1; }
done

tag=tvs-$$              # this run's namespaces; links are named tvs<pid><machine>
link=tvs$$
net=10.214.0
user=tvs-u$$            # the test user: the client and every job run as this user
nodes=(tvsn1 tvsn2 tvsn3)
cpus=1                  # one core per node: 1, 2 and 3 nodes are 1, 2 and 3 cores
work=$(mktemp -d /var/tmp/tavik-slurm.XXXXXX)
chmod 755 "$work"
log=$work/log
mkdir -p "$log"
namespaces=()
made_user=no
tmp_before=
failures=0
started=$(date +%s)

say() { printf 'slurm test [%3ds] %s\n' $(($(date +%s) - started)) "$*"; }
check() {   # check DESCRIPTION COMMAND...: one line per check, counted
  if "${@:2}"; then say "ok   $1"; else say "FAIL $1"; failures=$((failures + 1)); fi
}

cleanup() {
  local status=$? ns pid
  set +e
  if [ "$failures" -gt 0 ] || [ "$status" -ne 0 ]; then
    for f in "$log"/* "$work/munge/munged.log"; do
      [ -s "$f" ] || continue
      echo "--- the end of $(basename "$f")"
      tail -n 15 "$f"
    done
  fi
  # TAVIK_SLURM_LOGS=DIR keeps the daemons' and the clients' logs there
  if [ -n "${TAVIK_SLURM_LOGS:-}" ] && mkdir -p "$TAVIK_SLURM_LOGS"; then
    cp -r "$log"/. "$TAVIK_SLURM_LOGS"/ 2>/dev/null
  fi
  # every process of this run: the daemons and jobs in the namespaces, the test user's anywhere
  for ns in "${namespaces[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
  done
  if [ $made_user = yes ]; then
    for pid in $(ps -o pid= -u "$user" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
  fi
  sleep 0.2
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  # ip netns add mounts /run/netns on first use; undo that only if this run made it
  if [ "$had_netns_mount" = no ] && [ -z "$(ls -A /run/netns 2>/dev/null)" ]; then
    umount /run/netns 2>/dev/null
  fi
  # what the test user left at the top of /tmp during this run (a killed node's task folder);
  # what a recycled uid's earlier user left there is not this run's
  if [ $made_user = yes ]; then
    comm -13 <(echo "$tmp_before") <(find /tmp -mindepth 1 -maxdepth 1 -uid "$uid" 2>/dev/null | sort) |
      while IFS= read -r f; do rm -rf -- "$f"; done
  fi
  [ $made_user = yes ] && userdel "$user" 2>/dev/null
  [ $mounted_cgroup = yes ] && umount -R /sys/fs/cgroup 2>/dev/null
  [ $mounted_full = yes ] && umount -l "$work/results/full" 2>/dev/null
  rm -rf "$work"
}
mounted_cgroup=no
mounted_full=no
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# slurmd starts its cgroup plugin even with proctrack/linuxproc and task/none, and gives up where
# no cgroup file system is mounted (a chroot, such as ../shared/fresh-check's): mount there, for
# this run, the hierarchies this process belongs to (/proc/self/cgroup; the plugin refuses a
# layout that differs from them), and take them away at the end
mount_cgroups() {
  local id controllers path dir
  if [ "$(grep -vc '^0::' /proc/self/cgroup)" -eq 0 ]; then   # the unified hierarchy alone
    mount -t cgroup2 cgroup2 /sys/fs/cgroup
    return
  fi
  mount -t tmpfs -o mode=755 tmpfs /sys/fs/cgroup
  while IFS=: read -r id controllers path; do
    case $controllers in
      "") dir=unified; mkdir -p /sys/fs/cgroup/$dir; mount -t cgroup2 cgroup2 /sys/fs/cgroup/$dir ;;
      name=*) dir=${controllers#name=}; mkdir -p /sys/fs/cgroup/$dir
              mount -t cgroup -o "none,$controllers" cgroup /sys/fs/cgroup/$dir ;;
      *) dir=$controllers; mkdir -p /sys/fs/cgroup/$dir
         mount -t cgroup -o "$controllers" cgroup /sys/fs/cgroup/$dir ;;
    esac
  done </proc/self/cgroup
}
if ! mountpoint -q /sys/fs/cgroup; then
  mounted_cgroup=yes
  mount_cgroups ||
    { echo "slurm test: no cgroup file system at /sys/fs/cgroup, and none could be mounted" >&2; exit 1; }
fi

# Commands run in a namespace by entering only its network: "ip netns exec" also remounts /,
# which a chroot (../shared/fresh-check) does not allow.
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
  ip link add "$link$1" netns "$ns" type veth peer name "p$link$1" netns "$tag-br"
  in_ns "$tag-br" ip link set "p$link$1" master br0 up
  in_ns "$ns" ip addr add "$net.$2/24" dev "$link$1"
  in_ns "$ns" ip link set "$link$1" up
  in_ns "$ns" ip link set lo up
}
add_machine ctl 100
for k in 1 2 3; do add_machine n$k $k; done

# --- the test user, with a home of its own in this run's directory
useradd --system --no-create-home --home-dir "$work/home" --shell /bin/sh "$user"
made_user=yes
group=$(id -gn "$user")
uid=$(id -u "$user")
tmp_before=$(find /tmp -mindepth 1 -maxdepth 1 -uid "$uid" 2>/dev/null | sort)
mkdir -p "$work/home"
chown "$user:$group" "$work/home"
chmod 700 "$work/home"

# --- munge: a key made for this run, one daemon (its socket is a file, reached from every
# namespace) running as the munge user
mkdir -p "$work/munge" "$work/munge-run"
chown munge:munge "$work/munge" "$work/munge-run"
chmod 700 "$work/munge"
chmod 755 "$work/munge-run"
mungekey --create --keyfile="$work/munge/munge.key" >/dev/null
chown munge:munge "$work/munge/munge.key"
chmod 600 "$work/munge/munge.key"
socket=$work/munge-run/munge.socket
in_ns "$tag-ctl" setpriv --reuid=munge --regid=munge --clear-groups \
  munged --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge-run/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/munge/munged.log"

# --- Slurm: the controller on 10.214.0.100, the nodes on .1-.3; everything in this directory
mkdir -p "$work/etc" "$work/state" "$work/run"
chown slurm:slurm "$work/state" "$work/run" "$log"
for node in "${nodes[@]}"; do mkdir -p "$work/spool/$node"; done
export SLURM_CONF=$work/etc/slurm.conf
{
  cat <<CONF
ClusterName=tvs
SlurmctldHost=tvsctl($net.100)
AuthType=auth/munge
CredType=cred/munge
# a requeued job waits for its old credential to expire (cred_expire) before it runs again
AuthInfo=socket=$socket,cred_expire=10
SlurmUser=slurm
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool/%n
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.%n.pid
SlurmctldLogFile=$log/slurmctld.log
SlurmdLogFile=$log/slurmd.%n.log
# namespaces, no cgroups: processes tracked through /proc, no task binding, no accounting
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
SchedulerParameters=bf_interval=1,sched_min_interval=100000
# a node silent for 10 s is down and its jobs requeued; one that comes back serves again
SlurmdTimeout=10
SlurmctldTimeout=10
ReturnToService=2
JobRequeue=1
KillWait=2
MinJobAge=600
MessageTimeout=5
InactiveLimit=0
CONF
  k=0
  for node in "${nodes[@]}"; do
    k=$((k + 1))
    echo "NodeName=$node NodeAddr=$net.$k CPUs=$cpus Sockets=1 CoresPerSocket=$cpus" \
         "ThreadsPerCore=1 State=UNKNOWN"
  done
  # the whole cluster, and partitions of one and two nodes for the runs on fewer nodes
  echo "PartitionName=all Nodes=tvsn[1-3] Default=YES MaxTime=INFINITE State=UP"
  echo "PartitionName=one Nodes=tvsn1 MaxTime=INFINITE State=UP"
  echo "PartitionName=two Nodes=tvsn[1-2] MaxTime=INFINITE State=UP"
} > "$SLURM_CONF"
chmod 644 "$SLURM_CONF"

# each daemon in a UTS namespace of its own, so that its host name is its node name
in_ns "$tag-ctl" unshare --uts sh -c 'hostname tvsctl && exec slurmctld' \
  > "$log/slurmctld.out" 2>&1
start_node() {   # start_node K
  local node=${nodes[$1 - 1]}
  in_ns "$tag-n$1" unshare --uts sh -c 'hostname "$1" && exec slurmd -N "$1"' sh "$node" \
    > "$log/slurmd.$node.out" 2>&1
}
for k in 1 2 3; do start_node $k; done

slurm() { in_ns "$tag-ctl" "$@"; }   # Slurm's commands, as root, on the controller
idle_nodes() { slurm sinfo -h -N -p all -t idle -o '%N' 2>/dev/null | sort -u | wc -l; }
wait_idle() {   # wait_idle N: until N nodes are idle, at most 60 s
  local deadline=$(($(date +%s) + 60))
  until [ "$(idle_nodes)" -ge "$1" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}
check "slurmctld and three slurmd, each in a namespace of its own, serve three idle nodes" \
  wait_idle 3

# --- as the test user on the controller: Slurm's commands and the Octave client
as_user() {
  slurm setpriv --reuid="$user" --regid="$group" --init-groups \
    env -i HOME="$work/home" PATH="$PATH" SLURM_CONF="$SLURM_CONF" LANG=C.UTF-8 \
      TAVIK_SLURM_WORK="${TAVIK_SLURM_WORK:-}" "$@"
}
user_processes_on_nodes() {   # the test user's processes on the compute nodes (or node K)
  local k pid n=0
  for k in ${1:-1 2 3}; do
    for pid in $(ip netns pids "$tag-n$k" 2>/dev/null); do
      [ "$(ps -o user= -p "$pid" 2>/dev/null)" = "$user" ] && n=$((n + 1))
    done
  done
  echo $n
}
jobs_of_user() { slurm squeue -h -u "$user" -t PD,R,CG,CF,RQ,RS,S -o '%i' 2>/dev/null | wc -l; }

# a plain job array first: it shows the cluster itself works before Octave is involved
mkdir -p "$work/smoke"
chown "$user:$group" "$work/smoke"
cat > "$work/smoke/hello.sh" <<'JOB'
#!/bin/sh
echo "$SLURMD_NODENAME $(id -un)" > "$SLURM_SUBMIT_DIR/hello.$SLURM_ARRAY_TASK_ID"
JOB
chmod 755 "$work/smoke/hello.sh"
smoke_ok() {
  local deadline=$(($(date +%s) + 60))
  (cd "$work/smoke" && as_user sbatch -Q --array=1-6 -o /dev/null hello.sh) || return 1
  until [ "$(ls "$work/smoke"/hello.[0-9] 2>/dev/null | wc -l)" -eq 6 ] && [ "$(jobs_of_user)" -eq 0 ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.5
  done
  [ "$(cat "$work/smoke"/hello.[0-9] | cut -d' ' -f2 | sort -u)" = "$user" ] &&
    [ "$(cat "$work/smoke"/hello.[0-9] | cut -d' ' -f1 | sort -u | wc -l)" -eq 3 ]
}
check "a job array runs as the test user ($user) on all three nodes" smoke_ok

# --- the library as every node sees it (the shared file system is this machine's), and the
# client's own directory
mkdir -p "$work/repo/build" "$work/repo/tests/cluster" "$work/client" "$work/results"
cp -r "$repo/toolbox" "$repo/tools" "$work/repo/"
cp -r "$repo/build/mex" "$work/repo/build/"
cp "$repo/tests/cluster/slurm_client.m" "$work/repo/tests/cluster/"
chmod -R a+rX "$work/repo"
chown "$user:$group" "$work/client" "$work/results"

client() {   # client ARGS...: the Octave client as the test user on the controller, bounded;
  # waited for in the background, so that a signal to this script is acted on at once
  as_user timeout 900 octave-cli --no-history --norc "$work/repo/tests/cluster/slurm_client.m" \
    "$@" &
  wait $!
}
same() { grep -q '^result: same as the local run' "$1"; }
field() {   # field LOG NAME: the number after NAME on the client's "stored ..." line
  awk -v name="$2" '$1 == "stored" { for (i = 1; i < NF; i++) if ($i == name) v = $(i + 1) }
                    END { print v }' "$1"
}
stored() { find "$1" -maxdepth 1 -name 'task-*-*.bin' 2>/dev/null | wc -l; }
nodes_used() {   # the distinct nodes that ran tasks of a results directory
  cat "$1"/slurm/*.out 2>/dev/null | sed -n 's/^cluster-slurm-task: task [0-9]* on \([a-z0-9]*\),.*/\1/p' |
    sort -u | wc -l
}
quiet_after() {   # quiet_after SECONDS: no job of the test user and none of its processes on a node
  local deadline=$(($(date +%s) + $1))
  until [ "$(jobs_of_user)" -eq 0 ] && [ "$(user_processes_on_nodes)" -eq 0 ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
wait_stored() {   # wait_stored DIR N: until N results are stored, at most 120 s
  local deadline=$(($(date +%s) + 120))
  while [ "$(stored "$1")" -lt "$2" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
client_pid() {   # client_pid LOG RUNNER: the pid the client printed; fails should it end first
  # (300 s are a safety net only)
  local deadline=$(($(date +%s) + 300)) pid=
  until pid=$(sed -n 's/^client pid \([0-9]*\)$/\1/p' "$1" 2>/dev/null) && [ -n "$pid" ]; do
    kill -0 "$2" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
  echo "$pid"
}
octave_on_node() {   # octave_on_node K: an octave-cli of the test user's runs on node K
  local pid
  for pid in $(ip netns pids "$tag-n$1" 2>/dev/null); do
    [ "$(ps -o uid=,comm= -p "$pid" 2>/dev/null | awk '{ print $1, $2 }')" = "$uid octave-cli" ] &&
      return 0
  done
  return 1
}
task_running() {   # task_running DIR [NODE]: a task of the test user's that Slurm has RUNNING on
  # a compute node (on NODE, if given), its Octave started there, its result not yet in DIR:
  # prints it as "ARRAYJOB_TASK NODE"
  local job task node
  while read -r job task node; do
    [[ $task =~ ^[0-9]+$ && $node =~ ^tvsn[1-3]$ ]] || continue
    compgen -G "$1/task-$(printf %06d "$task")-*.bin" > /dev/null && continue
    octave_on_node "${node#tvsn}" || continue
    echo "${job}_$task $node"
    return 0
  done < <(slurm squeue -h -u "$user" -t R ${2:+-w "$2"} -o '%F %K %N' 2>/dev/null)
  return 1
}
wait_task() {   # wait_task RUNNER DIR [NODE]: until DIR holds a result and a task of the client
  # (RUNNER, in the background) is in the middle of its work (task_running, whose line it
  # prints); fails should the client end first (300 s are a safety net only)
  local deadline=$(($(date +%s) + 300))
  until [ "$(stored "$2")" -ge 1 ] && task_running "$2" "${3:-}"; do
    kill -0 "$1" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
kill_machine() {   # every process of a compute node, at once: the node is gone
  local pid
  for pid in $(ip netns pids "$tag-n$1"); do kill -9 "$pid" 2>/dev/null || true; done
}

# the local runs the cases compare with; the minute of the figures' job runs beside the
# slow case of the time limit
client reference "$work/client" sweep faults hang slow null > "$log/reference.log" 2>&1

# --- the batch on 1, 2 and 3 nodes (partitions one, two, all), against the local run
k=0
for part in one two all; do
  k=$((k + 1))
  client sweep "$work/client" "$work/results/sweep-$part" "$part" > "$log/sweep-$part.log" 2>&1 || true
  check "the sweep through Slurm on $k node(s) equals the local run bit for bit" \
    same "$log/sweep-$part.log"
  check "its 6 tasks ran on $k node(s)" test "$(nodes_used "$work/results/sweep-$part")" -eq $k
done

# --- a results directory its group can write (umask 002) is refused; .m files in the results
# directory, the tasks' working directory for sbatch, never run on a node
open=$work/results/open
mkdir -m 775 "$open"; chown "$user:$group" "$open"
client where "$work/client" "$open" all > "$log/open.log" 2>&1 || true
check "a results directory its group can write (mode 0775) is refused, naming its owner and mode" \
  grep -q "^run raised: cluster_store: $open is owned by $user with mode 0775: .*chmod go-w" "$log/open.log"
planted=$work/results/planted
mkdir -m 700 "$planted"
for f in gethostname cluster_task_main; do
  printf 'function varargout = %s(varargin)\n  system("touch %s/planted-ran");\n  varargout = {"planted"};\nend\n' \
    "$f" "$work" > "$planted/$f.m"
done
chown -R "$user:$group" "$planted"
client where "$work/client" "$planted" all > "$log/planted.log" 2>&1 || true
check "gethostname.m and cluster_task_main.m in the results directory never run on a node" \
  eval 'grep -q "^hosts: tvsn[1-3] tvsn[1-3] tvsn[1-3]$" "$log/planted.log" && test ! -e "$work/planted-ran"'

# --- a results directory below a group-writable project folder (2775, as umask 002 leaves it):
# another member of the group could rename it away during the run and put one of theirs in its
# place; refused before anything is submitted
proj=$work/results/proj
mkdir "$proj"; chown "$user:$group" "$proj"; chmod 2775 "$proj"
client where "$work/client" "$proj/run1" all > "$log/group-parent.log" 2>&1 || true
check "a results directory below a group-writable folder (2775) is refused before anything is submitted, naming that folder" \
  eval 'grep -q "^run raised: cluster_store: $proj/run1 is below $proj, owned by $user with mode 2775: .*chmod go-w" \
        "$log/group-parent.log" && test ! -e "$proj/run1"'

# --- a task that raises: tried again, then reported with its own message; the others stored.
# A link planted at its note's name, to the user's private key, is neither read nor followed
faults=$work/results/faults
mkdir -m 700 "$faults"
printf -- '-----BEGIN OPENSSH PRIVATE KEY-----\nnot for anyone\n' > "$work/client/id_ed25519"
ln -s "$work/client/id_ed25519" "$faults/task-000003.failed"
chown -h "$user:$group" "$faults" "$faults/task-000003.failed" "$work/client/id_ed25519"
chmod 600 "$work/client/id_ed25519"
client faults "$work/client" "$work/results/faults" all 2 > "$log/faults.log" 2>&1 || true
check "a task that raises is reported with its message" \
  grep -q '^failed task 3 (calls 3-3): .*x0 must have 3 elements' "$log/faults.log"
check "it had 2 attempts (MaxAttempts), the other 4 tasks are stored and equal the local run" \
  eval 'test "$(ls "$work/results/faults/slurm" | grep -c "_3.out$")" -eq 2 &&
        test "$(stored "$work/results/faults")" -eq 4 && same "$log/faults.log"'
check "the link at its note: nothing of the key shown or stored, the note a file of mode 600, the key untouched" \
  eval '! grep -q "BEGIN OPENSSH" "$log/faults.log" && test ! -L "$faults/task-000003.failed" &&
        test "$(stat -c %a "$faults/task-000003.failed")" = 600 &&
        ! grep -q "BEGIN OPENSSH" "$faults/task-000003.failed" &&
        test "$(head -n 1 "$work/client/id_ed25519")" = "-----BEGIN OPENSSH PRIVATE KEY-----"'

# --- a task that runs past its time limit (1 min): ended by Slurm, counted, nothing left
client reference "$work/client" work > "$log/reference-work.log" 2>&1 &
reference_work=$!
client hang "$work/client" "$work/results/hang" all 1 60 > "$log/hang.log" 2>&1 || true
check "a task past its time limit is ended by Slurm and reported" \
  grep -q '^failed task 2 (calls 2-2): .*time limit of 1 min and was ended by Slurm' "$log/hang.log"
check "the task beside it is stored and equals the local run" same "$log/hang.log"
check "no process of the test user is left on the nodes" quiet_after 5

# --- a node killed mid-run: Slurm requeues its tasks (no attempt of ours), the rest go on. The
# node is killed once the batch has a result and a task runs on tvsn2, its Octave at work
client node "$work/client" "$work/results/node" all 1 > "$log/node.log" 2>&1 &
runner=$!
if killed=$(wait_task $runner "$work/results/node" tvsn2); then
  kill_machine 2
  say "node tvsn2 killed (slurmd, slurmstepd and the Octave of task ${killed%% *}) with $(stored "$work/results/node") of 8 stored"
else
  say "FAIL no task ran on tvsn2 (the node-loss case did not happen)"
  failures=$((failures + 1))
fi
wait $runner || true
check "the run with a node killed equals the local run bit for bit, with MaxAttempts 1" \
  same "$log/node.log"
check "Slurm requeued the killed node's task" \
  eval 'test -n "$killed" &&
        grep -q "requeue .*JobId=${killed%% *}(.* due to failure of node tvsn2" "$log/slurmctld.log"'
start_node 2
check "the node serves again once its slurmd is back" wait_idle 3

# --- the client ended by Ctrl-C (SIGINT), SIGTERM, SIGHUP and SIGKILL, then run again
kills=$work/results/kills
have=0
for sig in INT TERM HUP KILL; do
  client slow "$work/client" "$kills" all > "$log/kill-$sig.log" 2>&1 &
  runner=$!
  # the signal comes while a task of the client's is at work on a node (once the batch has a
  # result: the rerun below has results to keep), whatever the run so far has stored
  if pid=$(client_pid "$log/kill-$sig.log" $runner) && wait_task $runner "$kills" > /dev/null; then
    kill -s $sig "$pid"
    wait $runner || true
    check "SIG$sig to the client: its Slurm jobs are cancelled and no task is left on a node" \
      quiet_after 5
  else
    say "FAIL the client for SIG$sig did not get going"
    failures=$((failures + 1))
    wait $runner || true
  fi
  have=$(stored "$kills")
done
before=$(cd "$kills" && stat -c '%n %i %Y' task-*-*.bin | sort)
client slow "$work/client" "$kills" all > "$log/rerun.log" 2>&1 || true
check "the rerun keeps the $have stored results and computes only the other $((16 - have))" \
  eval 'test "$(field "$log/rerun.log" stored)" = "$have" &&
        test "$(field "$log/rerun.log" computed)" = "$((16 - have))" &&
        comm -23 <(echo "$before") <(cd "$kills" && stat -c "%n %i %Y" task-*-*.bin | sort) |
          { ! grep -q .; }'
check "the batch so finished equals the local run bit for bit" same "$log/rerun.log"

# --- a stored result with a bit flipped and one cut short: set aside, computed again on a node
flip=$(ls "$kills"/task-000003-*.bin)
cut=$(ls "$kills"/task-000007-*.bin)
byte=$(od -An -tu1 -j 100 -N 1 "$flip" | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$flip" bs=1 seek=100 conv=notrunc 2>/dev/null
truncate -s $(($(stat -c %s "$cut") / 2)) "$cut"
client slow "$work/client" "$kills" all > "$log/damaged.log" 2>&1 || true
check "a flipped bit and a cut file are set aside by name and only those 2 tasks computed again" \
  eval 'test "$(grep -c "does not match its checksum: set aside as task-00000[37].corrupt-" "$log/damaged.log")" -eq 2 &&
        test "$(field "$log/damaged.log" computed)" = 2'
check "the batch so repaired equals the local run bit for bit" same "$log/damaged.log"

# --- the results directory's disk filled mid-run: the run stops, naming the directory
full=$work/results/full
mkdir -p "$full"
mount -t tmpfs -o size=2m,mode=700,uid="$(id -u "$user")" tmpfs "$full"; mounted_full=yes
client slow "$work/client" "$full/r" all > "$log/full.log" 2>&1 &
runner=$!
wait_stored "$full/r" 1 || true
dd if=/dev/zero of="$full/filler" bs=64k status=none 2>/dev/null || true
wait $runner || true
check "the results directory's disk full mid-run: the run stops with \"disk full?\" naming the directory" \
  grep -q "^run raised: cluster_slurm: task [0-9]* on .*$full/r.*(disk full?)" "$log/full.log"
check "  and no job or task of it is left" quiet_after 10
umount "$full"; mounted_full=no

# --- figures: the work job (about a minute of one core's work) on 1, 2 and 3 nodes; the
# efficiency against the local run (work / (nodes x elapsed)) and against the rate on 1 node
# (make test leaves them to make cluster-figures: they take a third of the test's time)
if [ "${TAVIK_CLUSTER_FIGURES:-}" = 1 ]; then
wait $reference_work || true
say "$(tail -n 1 "$log/reference-work.log")"
work_seconds=$(sed -n 's/.*work job takes \([0-9.]*\) s.*/\1/p' "$log/reference-work.log")
k=0
one_node=
for part in one two all; do
  k=$((k + 1))
  client work "$work/client" "$work/results/work-$part" "$part" > "$log/work-$part.log" 2>&1 || true
  elapsed=$(field "$log/work-$part.log" elapsed)
  if same "$log/work-$part.log" && [ -n "$elapsed" ] && [ -n "$work_seconds" ]; then
    one_node=${one_node:-$elapsed}
    say "$(awk -v n=$k -v t="$elapsed" -v w="$work_seconds" -v t1="$one_node" 'BEGIN {
      printf "figures: %d node(s): 12 tasks in %.1f s, %.3f tasks/s, efficiency %.0f%% of the local run, %.0f%% of 1 node; overhead %.2f core-s per task (%.1f s of work)",
             n, t, 12 / t, 100 * w / (n * t), 100 * t1 / (n * t), (n * t - w) / 12, w }')"
  else
    say "FAIL the work job on $k node(s)"
    failures=$((failures + 1))
  fi
done

# the cost of a task itself: 24 tasks that do nothing, one at a time on one node
client null "$work/client" "$work/results/null" one > "$log/null.log" 2>&1 || true
elapsed=$(field "$log/null.log" elapsed)
if same "$log/null.log" && [ -n "$elapsed" ]; then
  say "$(awk -v t="$elapsed" 'BEGIN { printf "figures: overhead per task %.2f s (24 tasks that do nothing, one node, one at a time: %.1f s)", t / 24, t }')"
else
  say "FAIL the batch of tasks that do nothing"
  failures=$((failures + 1))
fi
else
  wait $reference_work || true
  say "figures: not measured (TAVIK_CLUSTER_FIGURES=1, or make cluster-figures, measures them)"
fi

say "done: $failures failed"
[ "$failures" -eq 0 ]
