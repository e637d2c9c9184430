function [b, report] = cluster_basin(hosts, params, X, opts, basin_opts, chunk)
% CLUSTER_BASIN  Where post-impact starts of the planar walker end up, across machines.
%
%   [b, report] = cluster_basin(hosts, params, X, opts, basin_opts, chunk)
%   hosts       machines reached by ssh (see cluster_run)
%   params      the planar walker's parameters (walker.params)
%   X           3-by-n reduced post-impact starts, as basin_cells takes
%   opts        cluster_options (Results defaults to build/cluster/basin_cells_task)
%   basin_opts  options of basin_cells; Threads defaults to 1 here, one
%               thread per task, as a machine runs one task per core
%   chunk       starts per call of basin_cells (64); opts.PerTask calls
%               make one task
%
%   The starts are cut into calls of chunk columns, each basin_cells on a
%   machine; b has the fields of basin_cells (outcome, steps, period, 1-by-n
%   rows, and gait), the same bits as one local basin_cells call over X.

  if nargin < 4
    opts = struct();
  end
  if nargin < 5
    basin_opts = struct();
  end
  if nargin < 6
    chunk = 64;
  end
  job = cluster_basin_job(params, X, basin_opts, chunk);
  [cells, report] = cluster_run(hosts, job, opts);
  cluster_failed(report, 'cluster_basin', results_dir(opts, job));
  parts = [cells{:}];
  b = struct('outcome', [parts.outcome], 'steps', [parts.steps], 'period', [parts.period], ...
             'gait', parts(1).gait);
end

function d = results_dir(opts, job)
  opts = cluster_options(opts);
  d = opts.Results;
  if isempty(d)
    d = fullfile('build', 'cluster', job.fn);
  end
end
