% The client side of the simulated cluster (tests/cluster/run.sh): one case per call.
%
%   octave-cli --no-history --norc client.m CASE WORK [HOSTS RESULTS [SLOTS]]
%
% CASE is reference (the sweep on this machine, into ~/reference.bin; WORK holds the nodes'
% repository), or the batch to run
% on HOSTS (comma-separated ssh destinations) with results into RESULTS and SLOTS tasks at a
% time per machine (2): sweep (18 slopes, one task each, compared bit for bit with the
% reference), grid and basin (a 2-by-2 gait map through cluster_grid, a basin of 24 starts in 3
% tasks through cluster_basin, against the local runs), walker (a walker of its own swept
% through cluster_sweep, against sweep_slope of that walker), terrain (60 walkers on rough
% terrain in 3 tasks through cluster_terrain, against terrain_walkers on 1 and 15 threads), bench (about a minute of single-core work in 15 tasks, its results kept in
% ~/bench-NODES.bin), fail (a task that raises among tasks that do not), hang (a task over
% its time limit among tasks that are not), where (6 tasks that say where they ran, printed as
% "hosts: ...") or code (a task whose Model option is text that would run a shell command),
% codepair (the same as a name/value pair), long (one task of five minutes, tried once) or
% silent (2 tasks, the batch sent to machines that never answer, named in ~/silent.config, beside
% one that does). Prints the run's report as lines
% "computed N, stored before M, failed F, rate R tasks/s" and "failed task T: MESSAGE", and last
% "result: same as the local run" or "result: DIFFERENT from the local run" (sweep).
% Exit status 0 when the run ends; 3 when it stops with an error, printed as "run stopped: ...".

% SPDX-License-Identifier: BSD-3-Clause
1;

function job = sweep_job()
  deg = pi / 180;
  slopes = (3.0:0.05:3.85) * deg;
  guesses = repmat([-0.27; 1.09; 0.38], 1, numel(slopes));
  job = tavik_internal.cluster_sweep_job(slopes, guesses, struct('Block', 4, 'MaxSteps', 8, 'Model', 'tavik2', ...
                                                  'Loop', 'ode45'));
end

function job = bench_job()
  deg = pi / 180;
  slopes = linspace(2.5, 4, 30) * deg;
  guesses = repmat([-0.27; 1.09; 0.38], 1, numel(slopes));
  job = tavik_internal.cluster_sweep_job(slopes, guesses, struct('Block', 4, 'MaxSteps', 12, 'Model', 'tavik2', ...
                                                  'Loop', 'ode45'));
end

function [slopes, ratios, x0, gait_opts] = grid_case()
  % a 2-by-2 gait map, one Newton step each
  slopes = [3 3.5] * pi / 180;
  ratios = [2 2.5];
  x0 = [-0.27; 1.09; 0.38];
  gait_opts = struct('RelTol', 1e-9, 'AbsTol', 1e-10, 'NewtonTol', 1e-8, 'MaxNewton', 1, ...
                     'Model', 'tavik2');
end

function [params, X, bopts] = basin_case()
  % 24 starts around the 3 degree gait, on the native engine, in calls of 8
  walker = planar_walker();
  params = walker.params;
  [a, r] = ndgrid(-0.27 + (-0.02:0.01:0.03), 1.09 + [-0.2 0 0.2 0.4]);
  X = [a(:)'; r(:)'; 0.38 * ones(1, numel(a))];
  bopts = struct('MaxSteps', 30, 'Threads', 1);
end

function [walker, slopes, x0, sweep_opts] = walker_case()
  % a walker of its own (not the default one), swept on the native engine through cluster_sweep
  walker = planar_walker('M', 4, 'Mp', 12, 'L', 0.9);
  slopes = (2.5:0.25:3.75) * pi / 180;
  x0 = [-0.27; 1.09; 0.38];
  sweep_opts = {'Block', 8, 'MaxSteps', 64};
end

function [walker, sigma, count, topts] = terrain_case()
  % 60 walkers of the 3 degree walker on 3 mm terrain, in 3 tasks of 20
  walker = planar_walker('slope', 3 * pi / 180);
  sigma = 0.003;
  count = 60;
  topts = {'Seed', 11, 'MaxSteps', 100};
end

function t = ifelse_text(c, a, b)
  if c
    t = a;
  else
    t = b;
  end
end

args = argv();
[mode, work] = deal(args{1:2});
here = fileparts(mfilename('fullpath'));
root = fileparts(fileparts(here));
addpath(fullfile(root, 'toolbox'), fullfile(root, 'build', 'mex'));
tavik_path();
reference_file = fullfile(getenv('HOME'), 'reference.bin');

if strcmp(mode, 'reference')
  job = sweep_job();
  reference.sweep = cellfun(@(a) feval(job.fn, a{:}), job.args, 'UniformOutput', false);
  [slopes, ratios, x0, gait_opts] = grid_case();
  reference.grid = grid_gait(slopes(1), ratios(1), x0, gait_opts);
  for k = 2:4
    [i, j] = ind2sub([2 2], k);
    reference.grid(i, j) = grid_gait(slopes(i), ratios(j), x0, gait_opts);
  end
  [params, X, bopts] = basin_case();
  reference.basin = tavik_internal.basin_cells_task(params, X, bopts);
  [walker, slopes, x0, sweep_opts] = walker_case();
  reference.walker = arrayfun(@(s) sweep_slope(walker, s, x0, sweep_opts{:}), slopes);
  [walker, sigma, count, topts] = terrain_case();
  one = terrain_walkers(walker, sigma, count, struct(topts{:}, 'Threads', 1, 'Progress', false));
  many = terrain_walkers(walker, sigma, count, struct(topts{:}, 'Threads', 15, 'Progress', false));
  reference.terrain = rmfield(one, 'seconds');
  if ~tavik_internal.cluster_verified('equal', reference.terrain, rmfield(many, 'seconds'))
    reference.terrain = 'the Monte Carlo differs on 1 and 15 threads';
  end
  save('-binary', reference_file, 'reference');
  fprintf(['reference: %d slopes of the sweep, a 2-by-2 gait map, a basin of %d starts, a ', ...
           'sweep of a walker of its own, %d walkers on rough terrain (1 and 15 threads%s)\n'], ...
          numel(job.args), size(X, 2), count, ...
          ifelse_text(ischar(reference.terrain), ': DIFFERENT', ': the same'));
  exit(0);
end

[hosts, results_dir] = deal(args{3:4});
slots = 2;
if numel(args) >= 5
  slots = str2double(args{5});
end
opts = cluster_options('Slots', slots, 'RemoteRoot', fullfile(work, 'repo'), ...
                       'Results', results_dir, 'AliveInterval', 1, 'ConnectTimeout', 3, ...
                       'PerTask', 1, 'TaskTimeout', 60);
switch mode
  case 'sweep'
    job = sweep_job();
  case 'bench'
    job = bench_job();
    opts.PerTask = 2;
  case 'overhead'
    job = struct('fn', 'cluster_probe_task', 'args', {repmat({{'where'}}, 1, 24)});
  case 'fail'
    job = struct('fn', 'cluster_probe_task', 'args', {{{'where'}, {'raise'}, {'where'}, {'where'}}});
  case 'hold'
    % a run that holds its directory's lock for a minute (4 tasks of 12 s, one at a time)
    job = struct('fn', 'cluster_probe_task', 'args', {repmat({{'sleep', 12}}, 1, 4)});
  case 'shortstale'
    job = sweep_job();
    opts.LockStale = 5;
  case 'where'
    job = struct('fn', 'cluster_probe_task', 'args', {repmat({{'where'}}, 1, 6)});
  case 'code'
    % a model given as text that str2func would make a function of: a shell command
    job = struct('fn', 'sweep_slope', 'args', {{{0.05, [-0.27; 1.09; 0.38], struct('Model', ...
                 sprintf('@(varargin) system(''touch %s/code-ran'')', work))}}});
    opts.MaxAttempts = 1;
  case 'long'
    % one task of five minutes, tried once: a node whose link is cut must end it
    job = struct('fn', 'cluster_probe_task', 'args', {{{'sleep', 300}}});
    opts.TaskTimeout = 600;
    opts.MaxAttempts = 1;
  case 'codepair'
    % a model given as text in a name/value pair of the call: a shell command
    job = struct('fn', 'grid_gait', 'args', {{{0.05, 2, [-0.27; 1.09; 0.38], 'Model', ...
                 sprintf('@(varargin) system(''touch %s/code-ran'')', work)}}});
    opts.MaxAttempts = 1;
  case 'silent'
    % the batch goes to machines that take the connection and never answer (SshConfig names
    % them) beside one that does: the lock beats while they are waited for
    job = struct('fn', 'cluster_probe_task', 'args', {repmat({{'where'}}, 1, 2)});
    opts.SshConfig = fullfile(getenv('HOME'), 'silent.config');
    opts.ConnectTimeout = 20;
  case 'hang'
    job = struct('fn', 'cluster_probe_task', 'args', {{{'where'}, {'sleep', 600}, {'where'}}});
    opts.TaskTimeout = 4;
    opts.MaxAttempts = 2;
end
try
  if strcmp(mode, 'grid')
    [slopes, ratios, x0, gait_opts] = grid_case();
    [results, report] = cluster_grid(strsplit(hosts, ','), slopes, ratios, x0, opts, gait_opts);
  elseif strcmp(mode, 'walker')
    [walker, slopes, x0, sweep_opts] = walker_case();
    [results, report] = cluster_sweep(strsplit(hosts, ','), walker, slopes, x0, opts, sweep_opts{:});
  elseif strcmp(mode, 'terrain')
    [walker, sigma, count, topts] = terrain_case();
    opts.PerTask = 20;   % walkers per task
    [results, report] = cluster_terrain(strsplit(hosts, ','), walker, sigma, count, opts, topts{:});
    results = rmfield(results, 'seconds');
  elseif strcmp(mode, 'basin')
    [params, X, bopts] = basin_case();
    opts.PerTask = 1;
    [results, report] = cluster_basin(strsplit(hosts, ','), params, X, opts, bopts, 8);
  else
    [results, report] = cluster_run(strsplit(hosts, ','), job, opts);
  end
catch err
  fprintf('run stopped: %s\n', err.message);
  exit(3);
end
fprintf('computed %d, stored before %d, failed %d, rate %.4f tasks/s\n', report.computed, ...
        report.stored, numel(report.failed), report.rate);
fprintf('per host:%s\n', sprintf(' %s %d', [{report.per_host.host}; {report.per_host.tasks}]{:}));
for f = report.failed
  fprintf('failed task %d: %s\n', f.task, f.message);
end
switch mode
  case {'sweep', 'grid', 'basin', 'walker', 'terrain'}
    load(reference_file);
    expected = reference.(mode);
    if strcmp(mode, 'terrain') && isstruct(expected)
      % the interval of a censored mean: Octave's inverse incomplete gamma there, the engine's
      % here, the same to rounding; every other field the same bits
      if max(abs(results.ci - expected.ci) ./ abs(expected.ci)) < 1e-12
        results.ci = expected.ci;
      end
    end
    if tavik_internal.cluster_verified('equal', results, expected)
      fprintf('result: same as the local run\n');
    else
      fprintf('result: DIFFERENT from the local run\n');
    end
  case 'bench'
    nodes = numel(strsplit(hosts, ','));
    save('-binary', fullfile(getenv('HOME'), sprintf('bench-%d.bin', nodes)), 'results');
    fprintf('bench: %d tasks on %d node(s) in %.2f s\n', report.tasks, nodes, report.elapsed);
  case 'overhead'
    fprintf('overhead: %.3f s per task\n', 1 / report.rate);
  case 'where'
    fprintf('hosts:%s\n', sprintf(' %s', cellfun(@(r) r.host, results, 'UniformOutput', false){:}));
end
exit(0);
