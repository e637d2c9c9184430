function [results, report] = cluster_sweep(hosts, varargin)
% CLUSTER_SWEEP  The planar walker's attractor at many slopes, across machines.
%
%   [results, report] = cluster_sweep(hosts, walker, slopes, guesses)
%   [results, report] = cluster_sweep(hosts, walker, slopes, guesses, opts, ...)
%   [results, report] = cluster_sweep(hosts, slopes, guesses, opts, sweep_opts)
%                                          the default walker (old form)
%
%   hosts    machines reached by ssh (see cluster_run)
%   walker   the planar walker record (planar_walker), whose parameters
%            every slope uses; or its parameters alone (walker.params),
%            with the model in Model (tavik2). The tasks receive the
%            parameters and the model's name, plain data
%   slopes   slope angles (rad); guesses, one reduced start per column
%            (or one column for every slope)
%   opts     one vocabulary for the run and its tasks: structs (a
%            cluster_options record, a walk_options record, or some of
%            their fields) and name/value pairs, in any order. Names of
%            cluster_options (Results, defaulting to
%            build/cluster/sweep_slope, PerTask, Slots, ...) set the run;
%            the others are sweep_slope's options (Block, RepeatTol,
%            MaxSteps, RelTol, AbsTol, Loop, Model by name). A misspelt
%            name is an error: "cluster_sweep: unknown option 'Blok'
%            (did you mean 'Block'?)"
%   The old form sweeps planar_walker() with its default parameters, its
%   opts the run's, sweep_opts the tasks' options.
%
%   One call of sweep_slope per slope, on a machine: results is the
%   struct array sweep_slope returns, in the order of slopes, bit for bit
%   what sweep_slope(walker, slope, guess, opts) gives here.

% SPDX-License-Identifier: BSD-3-Clause

  if numel(varargin) >= 3 && isstruct(varargin{1})
    [walker, slopes, guesses] = deal(varargin{1:3});
    options = varargin(4:end);
  elseif numel(varargin) >= 2
    walker = [];
    [slopes, guesses] = deal(varargin{1:2});
    options = varargin(3:end);
  else
    error('cluster_sweep: use cluster_sweep(hosts, walker, slopes, guesses, opts)');
  end
  [opts, sweep_opts] = tavik_internal.cluster_split_options('cluster_sweep', options);
  if isempty(walker)
    params = [];   % the default walker: the batch as the old form always made it
    if isfield(sweep_opts, 'Model') && isa(sweep_opts.Model, 'function_handle')
      sweep_opts.Model = func2str(sweep_opts.Model);   % by name: no handle to a plug-in in a task
    end
  else
    model = '';
    if isfield(sweep_opts, 'Model')
      model = sweep_opts.Model;
    end
    [params, sweep_opts.Model] = tavik_internal.cluster_walker('cluster_sweep', walker, model);
  end
  if ~isnumeric(slopes) || isempty(slopes)
    error('cluster_sweep: slopes must be slope angles (rad)');
  end
  if size(guesses, 2) == 1
    guesses = repmat(guesses(:), 1, numel(slopes));
  end
  if size(guesses, 1) ~= 3 || size(guesses, 2) ~= numel(slopes)
    error('cluster_sweep: guesses must be 3-by-1 or 3-by-%d (a reduced start per slope)', ...
          numel(slopes));
  end
  if isempty(params)
    job = tavik_internal.cluster_sweep_job(slopes, guesses, sweep_opts);
  else
    job = tavik_internal.cluster_sweep_job(params, slopes, guesses, sweep_opts);
  end
  [cells, report] = cluster_run(hosts, job, opts);
  tavik_internal.cluster_failed(report, 'cluster_sweep', tavik_internal.results_dir(opts, job));
  results = [cells{:}];
end
