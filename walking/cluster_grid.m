function [gaits, report] = cluster_grid(hosts, slopes, mass_ratios, x0, opts, gait_opts)
% CLUSTER_GRID  The period-one gait over a grid of slope and Mp/M, across machines.
%
%   [gaits, report] = cluster_grid(hosts, slopes, mass_ratios, x0, opts, gait_opts)
%   hosts        machines reached by ssh (see cluster_run)
%   slopes       slope angles (rad); mass_ratios, values of Mp/M
%   x0           reduced post-impact guess, the same for every point
%   opts         cluster_options (Results defaults to build/cluster/grid_gait)
%   gait_opts    options of grid_gait (walk_options fields, Model by name)
%
%   One task per grid point, grid_gait on a machine. gaits is a
%   numel(slopes)-by-numel(mass_ratios) struct array as grid_gait returns.

  if nargin < 5
    opts = struct();
  end
  if nargin < 6
    gait_opts = struct();
  end
  job = cluster_grid_job(slopes, mass_ratios, x0, gait_opts);
  [cells, report] = cluster_run(hosts, job, opts);
  cluster_failed(report, 'cluster_grid', results_dir(opts, job));
  gaits = reshape([cells{:}], numel(slopes), numel(mass_ratios));
end

function d = results_dir(opts, job)
  opts = cluster_options(opts);
  d = opts.Results;
  if isempty(d)
    d = fullfile('build', 'cluster', job.fn);
  end
end
