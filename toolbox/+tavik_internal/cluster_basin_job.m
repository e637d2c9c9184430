function job = cluster_basin_job(params, X, basin_opts, chunk)
% CLUSTER_BASIN_JOB  A basin map as a batch of tasks: basin_cells over chunk starts each.
%
%   job = cluster_basin_job(params, X, basin_opts, chunk) gives job.fn and
%   job.args for cluster_run; task k covers columns (k-1)*chunk+1 onwards.

% SPDX-License-Identifier: BSD-3-Clause

  if ~isfield(basin_opts, 'Threads')
    basin_opts.Threads = 1;
  end
  n = size(X, 2);
  first = 1:chunk:n;
  job.fn = 'tavik_internal.basin_cells_task';
  job.args = arrayfun(@(f) {params, X(:, f:min(f + chunk - 1, n)), basin_opts}, first, ...
                      'UniformOutput', false);
end
