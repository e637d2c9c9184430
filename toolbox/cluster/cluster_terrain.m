function [mc, report] = cluster_terrain(hosts, walker, sigma, count, varargin)
% CLUSTER_TERRAIN  Monte Carlo of planar walkers on rough terrain, across machines.
%
%   [mc, report] = cluster_terrain(hosts, walker, sigma, count)
%   [mc, report] = cluster_terrain(hosts, walker, sigma, count, opts, ...)
%
%   hosts    machines reached by ssh (see cluster_run)
%   walker   the planar walker record (planar_walker) or its parameters
%            alone (walker.params); the tasks receive the parameters,
%            plain data, and walk them on the native engine
%   sigma    spread of the footfall heights (a length, m when L is in m),
%            count walkers
%   opts     structs (a cluster_options record, a walk_options record, or
%            some of their fields) and name/value pairs, in any order:
%            names of cluster_options set the run (Results, defaulting
%            to build/cluster/terrain_walkers_task; PerTask, here the
%            walkers of one task, 0 for about 32 tasks; Slots, ...); the
%            others are terrain_walkers' options: Seed [1], Gait (a guess
%            of the gait), Settle [10] and the engine's (MaxSteps,
%            tolerances; Threads, defaulting to 1 here, one thread per
%            task, as a machine runs one task per core). A misspelt name
%            is an error: "cluster_terrain: unknown option 'Sed' (did you
%            mean 'Seed'?)"
%
%   The walkers are cut into ranges, each terrain_walkers_task on a
%   machine. Walker i's footfalls depend on (Seed, i) alone, so mc is bit
%   for bit (the interval ci of a censored mean to 1e-12: Octave's inverse
%   incomplete gamma here, the engine's there; a MaxSteps is not raised
%   here) what terrain_walkers(walker, sigma, count, opts) gives here on
%   any number of threads: the fields of tavik_walk's 'walkers' analysis
%   (reason, sigma, seed, first, walkers, steps, fell, mean, stderr, ci,
%   estimate, note, falls, censored, steps_walked, survival, MaxSteps,
%   gait, grazing, grazed, stats: the solver's counts, added
%   up over the tasks) with seconds (the run's, here the cluster's) and the
%   metastable walker's mean (settle, metastable, metastable_stderr).
%   The gait is found here first, with walker 1 walked as a check of the
%   input, before any machine is asked.
%
%   See also terrain_walkers, terrain_walkers_task, cluster_run.

% SPDX-License-Identifier: BSD-3-Clause

  clock = tic;
  [opts, topts] = tavik_internal.cluster_split_options('cluster_terrain', varargin, {'Seed', 'Settle'});
  settle = 10;
  if isfield(topts, 'Settle')
    settle = topts.Settle;
    topts = rmfield(topts, 'Settle');
  end
  params = tavik_internal.cluster_walker('cluster_terrain', walker);
  [terrain, topts] = tavik_internal.terrain_split_options(topts, params);
  if ~(isnumeric(count) && isscalar(count) && count >= 1 && count == fix(count))
    error('cluster_terrain: the number of walkers must be a whole number, 1 or more');
  end
  engine = engine_options(topts, 'Progress', false);
  if ~isfield(engine, 'Threads')
    engine.Threads = 1;
  end
  % the gait and the record's other fields, here: bad input stops before any machine is asked
  probe = tavik_internal.call_engine('cluster_terrain', 'terrain', 'planar', params, 'walkers', struct('gait', terrain.gait, ...
                     'sigma', sigma, 'seed', terrain.seed, 'first', 1, 'walkers', 1), engine);
  per_task = opts.PerTask;
  if per_task == 0
    per_task = ceil(count / 32);
  end
  opts.PerTask = 1;   % one range of walkers, one call, one task
  job = tavik_internal.cluster_terrain_job(params, terrain.gait, sigma, terrain.seed, count, per_task, engine);
  [cells, report] = cluster_run(hosts, job, opts);
  d = opts.Results;
  if isempty(d)
    d = fullfile('build', 'cluster', job.fn);
  end
  tavik_internal.cluster_failed(report, 'cluster_terrain', d);
  parts = [cells{:}];
  mc = summary(probe, [parts.steps], count);
  mc.grazing = [parts.grazing];
  mc.grazed = sum(mc.grazing);
  mc.stats = parts(end).stats;   % tolerances as every walker's; counts added up, exact
  for name = {'solver_steps', 'evaluations', 'event_iterations'}
    mc.stats.(name{1}) = sum(arrayfun(@(p) p.stats.(name{1}), parts));
  end
  mc.seconds = toc(clock);
  mc = terrain_metastable(mc, settle);
  if ~isempty(mc.note)
    warning('tavik:censored', 'cluster_terrain: %s', mc.note);
  end
end

function mc = summary(probe, steps, count)
  % the engine's summary of the walkers, in its order of operations: the same bits
  n = numel(steps);
  fell = steps < probe.MaxSteps;   % a walker that did not fall took MaxSteps steps
  falls = sum(fell);
  walked = sum(steps);
  note = '';
  if falls == n
    estimate = 'sample mean';
    mean_steps = walked / n;
    d = steps - mean_steps;
    stderr_steps = NaN;
    if n > 1
      stderr_steps = sqrt(sum(d .* d) / (n - 1) / n);
    end
    ci = [mean_steps - 1.96 * stderr_steps, mean_steps + 1.96 * stderr_steps];
  else
    % a constant fall rate: steps walked over falls, the exact Poisson interval
    estimate = 'constant fall rate (steps walked / falls)';
    mean_steps = walked / falls;
    stderr_steps = sqrt(mean_steps * (mean_steps + 1) / falls);
    ci = [walked / gammaincinv(0.975, falls + 1), walked / gammaincinv(0.025, falls)];
    if falls == 0
      [mean_steps, stderr_steps, ci(2)] = deal(NaN, NaN, Inf);
      note = sprintf(['no walker fell within MaxSteps = %d steps (%d of %d censored): the mean ', ...
                      'is only bounded below, at least %.4g steps (95%%); raise MaxSteps'], ...
                     probe.MaxSteps, n, n, ci(1));
    elseif n - falls > 0.05 * n
      note = sprintf(['%d of %d walks (%.0f%%) were censored at MaxSteps = %d: the mean is the ', ...
                      'constant-fall-rate estimate (steps walked / falls), not a sample mean; ', ...
                      'raise MaxSteps for fewer censored walks'], n - falls, n, ...
                     100 * (n - falls) / n, probe.MaxSteps);
    end
  end
  % survival(k + 1): fraction of the walkers with at least k steps before the fall
  ended = accumarray(steps(:) + 1, 1, [probe.MaxSteps + 1, 1])';
  survival = (n - [0, cumsum(ended(1:end - 1))]) / n;
  mc = struct('reason', probe.reason, 'sigma', probe.sigma, 'seed', probe.seed, 'first', 1, ...
              'walkers', count, 'steps', steps, 'fell', fell, 'mean', mean_steps, ...
              'stderr', stderr_steps, 'ci', ci, 'estimate', estimate, 'note', note, ...
              'falls', falls, 'censored', n - falls, 'steps_walked', walked, ...
              'survival', survival, 'MaxSteps', probe.MaxSteps, 'gait', probe.gait);
end
