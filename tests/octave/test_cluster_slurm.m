function cases = test_cluster_slurm()
% The Slurm transport, the parts that need no cluster: what reaches sbatch (each argument
% whole, whatever its characters), what is refused before anything is submitted, and the
% attempts of tasks that Slurm ends without a result. Stand-ins for sbatch, squeue and
% scancel on the PATH record their arguments. tests/cluster/slurm.sh runs the transport on
% a simulated Slurm cluster.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'sbatch gets each argument whole: the task list, the time limit, a hostile comment', @arguments_reach_sbatch_whole
    'partition, account, extra arguments and paths that could change a command are refused', @hostile_options_refused
    'a task Slurm ends over its time limit is submitted again, then failed after MaxAttempts', @timed_out_tasks_retried
    'a task whose result could not be stored ends the run, its arrays cancelled', @full_disk_ends_run
  };
end

function [d, bin] = scratch()
  d = tempname();
  mkdir(d);
  bin = fullfile(d, 'bin');
  mkdir(bin);
  % sbatch: its arguments, one per line, into calls/N; prints job id 100+N (or refuses when
  % the file "refuse" exists); squeue: every task of every array asked about, in the state
  % held in the file "state"; scancel: its arguments into "cancelled"
  write_script(fullfile(bin, 'sbatch'), {
    'd=$(dirname "$0")/..'
    'n=$(($(ls "$d/calls" 2>/dev/null | wc -l) + 1)); mkdir -p "$d/calls"'
    'printf "%s\n" "$@" > "$d/calls/$n"'
    '[ -e "$d/refuse" ] && { echo "sbatch: error: refused here" >&2; exit 1; }'
    'echo $((100 + n))'});
  write_script(fullfile(bin, 'squeue'), {
    'd=$(dirname "$0")/..'
    'for a in "$@"; do case $a in -j) next=1 ;; *) [ -n "$next" ] && ids=$a; next= ;; esac; done'
    'for id in $(echo "$ids" | tr , " "); do'
    '  list=$(sed -n "s/^--array=//p" "$d/calls/$((id - 100))")'
    '  for r in $(echo "$list" | tr , " "); do'
    '    for t in $(seq ${r%-*} ${r#*-}); do echo "$id|$t|$(cat "$d/state")|node7"; done'
    '  done'
    'done'});
  write_script(fullfile(bin, 'scancel'), {'echo "$@" >> "$(dirname "$0")/../cancelled"'});
  fid = fopen(fullfile(d, 'state'), 'w');
  fprintf(fid, 'TIMEOUT\n');
  fclose(fid);
end

function write_script(file, lines)
  fid = fopen(file, 'w');
  fprintf(fid, '#!/bin/sh\n');
  fprintf(fid, '%s\n', lines{:});
  fclose(fid);
  chmod_x(file);
end

function chmod_x(file)
  [status, out] = system(sprintf('chmod +x %s', tavik_internal.cluster_quote(file)));
  assert(status == 0, out);
end

function restore = on_path(bin)
  old = getenv('PATH');
  setenv('PATH', [bin, ':', old]);
  restore = onCleanup(@() setenv('PATH', old));
end

function remove(d)
  confirm_recursive_rmdir(false, 'local');
  if exist(d, 'dir')
    rmdir(d, 's');
  end
end

function store = eight_tasks(d)
  args = arrayfun(@(k) {struct('a', k), struct('a', 0)}, 1:8, 'UniformOutput', false);
  store = tavik_internal.cluster_store(fullfile(d, 'results'), struct('fn', 'tavik_internal.with_defaults', 'args', {args}, ...
                                                       'per_task', 1));
end

function opts = slurm_opts(varargin)
  opts = cluster_options('Transport', 'slurm', 'Verbose', false, 'PollInterval', 0.05, ...
                         varargin{:});
end

function args = call_args(d, n)
  args = strsplit(strtrim(fileread(fullfile(d, 'calls', sprintf('%d', n)))), "\n");
end

function arguments_reach_sbatch_whole()
  [d, bin] = scratch();
  cleanup = onCleanup(@() remove(d));
  path = on_path(bin);
  fclose(fopen(fullfile(d, 'refuse'), 'w'));
  store = eight_tasks(d);
  closing = onCleanup(@() store.close());
  hostile = sprintf('--comment=it''s $(touch %s/owned); `touch %s/owned` "x" \\ y', d, d);
  try
    tavik_internal.cluster_slurm(store, [1 2 3 5 7 8], slurm_opts('TaskTimeout', 61, 'Partition', 'p1', ...
                                                   'SbatchArgs', {hostile}));
    error('sbatch''s refusal was not reported');
  catch err
    assert(~isempty(strfind(err.message, 'sbatch refused the job array (--array=1-3,5,7-8): ')));
    assert(~isempty(strfind(err.message, 'refused here')));
  end
  args = call_args(d, 1);
  for expected = {'--array=1-3,5,7-8', '--time=2', '--requeue', '--partition=p1', hostile, ...
                  store.batch_sha}
    assert(any(strcmp(args, expected{1})), 'sbatch did not get %s', expected{1});
  end
  assert(~exist(fullfile(d, 'owned'), 'file'), 'a shell ran part of an argument');
end

function hostile_options_refused()
  [d, bin] = scratch();
  cleanup = onCleanup(@() remove(d));
  path = on_path(bin);
  store = eight_tasks(d);
  closing = onCleanup(@() store.close());
  bad = {
    {'Partition', 'p1;touch x'}, 'the partition ''p1;touch x'' may hold only'
    {'Account', '$(id)'}, 'the account ''$(id)'' may hold only'
    {'Account', '-x'}, 'the account ''-x'' may hold only'
    {'SbatchArgs', {'x'}}, 'SbatchArgs is a cell of sbatch options'
    {'SbatchArgs', {sprintf('--comment=a\nb')}}, 'SbatchArgs is a cell of sbatch options'
    {'RemoteRoot', 'relative/repo'}, 'RemoteRoot ''relative/repo'' must be an absolute path'
    {'RemoteRoot', '/a b'}, 'RemoteRoot ''/a b'' must be an absolute path'
    {'RemoteRoot', '/a/%j'}, 'RemoteRoot ''/a/%j'' must be an absolute path'
    {'PollInterval', 0}, 'PollInterval must be a positive number'
  };
  for k = 1:size(bad, 1)
    try
      tavik_internal.cluster_slurm(store, 1:8, slurm_opts(bad{k, 1}{:}));
      error('%s was accepted', bad{k, 1}{1});
    catch err
      assert(~isempty(strfind(err.message, bad{k, 2})), '%s: %s', bad{k, 1}{1}, err.message);
    end
  end
  assert(~exist(fullfile(d, 'calls'), 'dir'), 'sbatch ran for a refused option');
end

function timed_out_tasks_retried()
  [d, bin] = scratch();
  cleanup = onCleanup(@() remove(d));
  path = on_path(bin);
  store = eight_tasks(d);
  closing = onCleanup(@() store.close());
  outcome = tavik_internal.cluster_slurm(store, [2 5], slurm_opts('TaskTimeout', 120, 'MaxAttempts', 2));
  expect_equal([outcome.ok], [false false]);
  expect_equal([outcome.attempts], [2 2]);
  for o = outcome
    assert(~isempty(strfind(o.message, 'time limit of 2 min and was ended by Slurm')), o.message);
    expect_equal(o.host, 'node7');
  end
  % the second array holds the same two tasks again; nothing was left to cancel
  expect_equal(numel(dir(fullfile(d, 'calls'))) - 2, 2);
  assert(any(strcmp(call_args(d, 2), '--array=2,5')));
  assert(~exist(fullfile(d, 'cancelled'), 'file'));
  note = strtrim(fileread(fullfile(store.dir, 'task-000005.failed')));
  assert(strncmp(note, 'last on node7 (attempt 2): ran over its time limit', 50), note);
end

function full_disk_ends_run()
  [d, bin] = scratch();
  cleanup = onCleanup(@() remove(d));
  path = on_path(bin);
  store = eight_tasks(d);
  closing = onCleanup(@() store.close());
  fid = fopen(fullfile(d, 'state'), 'w');
  fprintf(fid, 'FAILED\n');
  fclose(fid);
  % what the node's runner says when its result cannot be stored, in task 4's output
  mkdir(fullfile(store.dir, 'slurm'));
  fid = fopen(fullfile(store.dir, 'slurm', '101_4.out'), 'w');
  fprintf(fid, ['cluster-task: cluster_store: cannot store task-000004 in %s: what was read ', ...
                'back differs from what was written (disk full?)\n'], store.dir);
  fclose(fid);
  try
    tavik_internal.cluster_slurm(store, [4 6], slurm_opts('MaxAttempts', 3));
    error('the full disk did not end the run');
  catch err
    assert(~isempty(strfind(err.message, 'task 4 on node7: ')), err.message);
    assert(~isempty(strfind(err.message, 'cannot store task-000004 in')), err.message);
    assert(~isempty(strfind(err.message, '(disk full?)')), err.message);
  end
  expect_equal(strtrim(fileread(fullfile(d, 'cancelled'))), '101');
  expect_equal(numel(dir(fullfile(d, 'calls'))) - 2, 1);   % not submitted again
end
