function [results, report] = cluster_sweep(hosts, slopes, guesses, opts, sweep_opts)
% CLUSTER_SWEEP  The planar walker's attractor at many slopes, across machines.
%
%   [results, report] = cluster_sweep(hosts, slopes, guesses, opts, sweep_opts)
%   hosts       machines reached by ssh (see cluster_run)
%   slopes      slope angles (rad); guesses, one reduced start per column
%   opts        cluster_options (Results defaults to build/cluster/sweep_slope)
%   sweep_opts  options of sweep_slope (Block, RepeatTol, MaxSteps, Model
%               as a name, tolerances)
%
%   One task per slope, sweep_slope on a machine: results is the struct
%   array sweep_slope returns, in the order of slopes, bit for bit what a
%   local run of the same slopes gives.

  if nargin < 4
    opts = struct();
  end
  if nargin < 5
    sweep_opts = struct();
  end
  if isfield(sweep_opts, 'Model') && isa(sweep_opts.Model, 'function_handle')
    sweep_opts.Model = func2str(sweep_opts.Model);   % by name: no handle to a plug-in in a task
  end
  job = cluster_sweep_job(slopes, guesses, sweep_opts);
  [cells, report] = cluster_run(hosts, job, opts);
  cluster_failed(report, 'cluster_sweep', results_dir(opts, job));
  results = [cells{:}];
end

function d = results_dir(opts, job)
  opts = cluster_options(opts);
  d = opts.Results;
  if isempty(d)
    d = fullfile('build', 'cluster', job.fn);
  end
end
