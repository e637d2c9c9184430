function job = cluster_terrain_job(params, gait, sigma, seed, count, per_task, opts)
% CLUSTER_TERRAIN_JOB  The rough-terrain Monte Carlo as a batch: walkers first..last a task each.
%
%   job = cluster_terrain_job(params, gait, sigma, seed, count, per_task, opts)
%   cuts walkers 1..count into ranges of per_task walkers, one call of
%   terrain_walkers_task(params, gait, sigma, seed, first, last, opts,
%   'stats') each (the steps and the solver's counts), and gives job.fn and job.args for cluster_run.

% SPDX-License-Identifier: BSD-3-Clause

  first = 1:per_task:count;
  job.fn = 'tavik_internal.terrain_walkers_task';
  job.args = arrayfun(@(f) {params, gait(:), sigma, seed, f, min(f + per_task - 1, count), opts, ...
                       'stats'}, ...
                      first, 'UniformOutput', false);
end
