% The client side of the simulated Slurm cluster (tests/cluster/slurm.sh): one case per call.
%
%   octave-cli --no-history --norc slurm_client.m reference WORK JOB...
%   octave-cli --no-history --norc slurm_client.m JOB WORK RESULTS PARTITION [MAX_ATTEMPTS [TIMEOUT]]
%
% reference runs the calls of each JOB here, one after the other, into WORK/reference-JOB.bin,
% with the time they took. JOB (sweep, faults, hang, slow, node, null, work, where) runs through Slurm
% (cluster_run, Transport 'slurm') on PARTITION with its results in RESULTS. It prints
%   stored S computed C failed F rate R elapsed E
%   failed task T (calls A-B) attempts N: MESSAGE        one line per failed task
%   result: same as the local run | result: DIFFERENT from the local run
%   hosts: NODE...                                        the where job: the node of each task
% where the comparison covers every call of the tasks that did not fail, bit for bit. Exit
% status 0 when the results are the same, 1 when they differ, 3 when the run raised.

% SPDX-License-Identifier: BSD-3-Clause
1;

function jobs = test_jobs()
  % sweep_slope on the native engine, one slope per call: "sweep" settles in some
  % milliseconds per call; "slow" and "work" walk a fixed number of steps (the blocks never
  % repeat to 1e-300), some 2.5 s and 1.25 s per call
  deg = pi / 180;
  x0 = [-0.27; 1.09; 0.38];
  settle = struct('Model', 'tavik2');
  walk = @(steps) struct('Model', 'tavik2', 'MaxSteps', steps, 'RepeatTol', 1e-300);
  calls = @(slopes, o) arrayfun(@(s) {s * deg, x0, o}, slopes, 'UniformOutput', false);
  jobs.sweep = struct('fn', 'sweep_slope', 'args', {calls(3.0:0.1:4.1, settle)}, 'per_task', 2);
  % a call that raises (a start of the wrong size) among good ones, one call per task
  faults = calls(3.0:0.25:4.0, settle);
  faults{3} = {3.5 * deg, [1; 2], settle};
  jobs.faults = struct('fn', 'sweep_slope', 'args', {faults}, 'per_task', 1);
  % a call that walks 10^8 steps (hours) beside a quick one
  jobs.hang = struct('fn', 'sweep_slope', 'args', {[calls(3.0, settle), ...
                     calls(3.2, walk(1e8))]}, 'per_task', 1);
  jobs.slow = struct('fn', 'sweep_slope', 'args', {calls(3.0:0.05:3.75, walk(36000))}, ...
                     'per_task', 1);
  % the same calls two to a task, for a node to be killed in the middle of one
  jobs.node = setfield(jobs.slow, 'per_task', 2);
  seconds = tavik_internal.env_number('TAVIK_SLURM_WORK', 60, @(v) v > 0, 'a positive number of seconds', ...
                       'slurm_client');
  work_steps = round(32000 * seconds / 60);
  % 24 tasks that do nothing (one call of with_defaults each): the cost of a task itself
  jobs.null = struct('fn', 'tavik_internal.with_defaults', 'args', {repmat({{struct('a', 1), struct()}}, 1, 24)}, ...
                     'per_task', 1);
  % 3 tasks that say where they ran (a file planted in the results directory must not answer)
  jobs.where = struct('fn', 'cluster_probe_task', 'args', {repmat({{'where'}}, 1, 3)}, 'per_task', 1);
  jobs.work = struct('fn', 'sweep_slope', 'args', {calls(linspace(3.0, 4.1, 48), ...
                     walk(work_steps))}, 'per_task', 4);
end

function r = local_run(job)
  r = cellfun(@(a) feval(job.fn, a{:}), job.args, 'UniformOutput', false);
end

args = argv();
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
addpath(fullfile(root, 'toolbox'));
tavik_path();
addpath(fullfile(root, 'build', 'mex'));
what = args{1};
work = args{2};
jobs = test_jobs();

if strcmp(what, 'reference')
  % the named jobs here, one call after the other, each into WORK/reference-JOB.bin with the
  % seconds it took
  for name = args(3:end)'
    job = jobs.(name{1});
    switch name{1}
      case 'faults'   % the local run of the raising call's task is the good call
        job.args(3) = {{3.5 * pi / 180, [-0.27; 1.09; 0.38], struct('Model', 'tavik2')}};
      case 'hang'     % the call that hangs has no local counterpart
        job.args = job.args(1);
    end
    started = tic;
    reference = local_run(job);
    seconds = toc(started);
    save('-binary', fullfile(work, sprintf('reference-%s.bin', name{1})), 'reference', 'seconds');
    printf('reference: the %s job takes %.1f s here, one call after the other\n', name{1}, seconds);
  end
  exit(0);
end

results_dir = args{3};
printf('client pid %d\n', getpid());
fflush(stdout);
partition = args{4};
job = jobs.(what);
opts = cluster_options('Transport', 'slurm', 'Results', results_dir, 'PerTask', job.per_task, ...
                       'Partition', partition, 'PollInterval', 0.5, 'MaxAttempts', 2, ...
                       'RemoteRoot', root);
if numel(args) >= 5
  opts.MaxAttempts = str2double(args{5});
end
if numel(args) >= 6
  opts.TaskTimeout = str2double(args{6});
end
try
  if strcmp(what, 'sweep')
    % as docs/cluster-guide.md shows it: cluster_sweep with no hosts
    slopes = cellfun(@(a) a{1}, job.args);
    guesses = cell2mat(cellfun(@(a) a{2}, job.args, 'UniformOutput', false));
    [swept, report] = cluster_sweep({}, slopes, guesses, opts, job.args{1}{3});
    results = num2cell(swept);
  else
    [results, report] = cluster_run({}, struct('fn', job.fn, 'args', {job.args}), opts);
  end
catch err
  printf('run raised: %s\n', err.message);
  exit(3);
end
printf('stored %d computed %d failed %d rate %.3f elapsed %.2f\n', report.stored, ...
       report.computed, numel(report.failed), report.rate, report.elapsed);
for f = report.failed
  printf('failed task %d (calls %d-%d): %s\n', f.task, f.calls(1), f.calls(end), f.message);
end
if strcmp(what, 'where')   % no local counterpart: where the tasks ran
  printf('hosts:%s\n', sprintf(' %s', cellfun(@(r) r.host, results, 'UniformOutput', false){:}));
  exit(0);
end
if strcmp(what, 'node')
  what = 'slow';   % the same calls
end
held = load(fullfile(work, sprintf('reference-%s.bin', what)));
expected = held.reference;
good = true(1, numel(job.args));
for f = report.failed
  good(f.calls) = false;
end
same = true;
for c = find(good)
  if c > numel(expected)
    continue;   % a call with no local counterpart (one that hangs)
  end
  same = same && tavik_internal.cluster_verified('equal', results{c}, expected{c});
end
if same
  printf('result: same as the local run\n');
  exit(0);
end
printf('result: DIFFERENT from the local run\n');
exit(1);
