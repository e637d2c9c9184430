function [gaits, report] = cluster_grid(hosts, varargin)
% CLUSTER_GRID  The period-one gait over a grid of slope and Mp/M, across machines.
%
%   [gaits, report] = cluster_grid(hosts, walker, slopes, mass_ratios, x0)
%   [gaits, report] = cluster_grid(hosts, walker, slopes, mass_ratios, x0, opts, ...)
%   [gaits, report] = cluster_grid(hosts, slopes, mass_ratios, x0, opts, gait_opts)
%                                          the default walker (old form)
%
%   hosts        machines reached by ssh (see cluster_run)
%   walker       the planar walker record (planar_walker), whose other
%                parameters (M, L, c, ...) every point uses; or its
%                parameters alone (walker.params), with the model in Model
%                (tavik2). The tasks receive the parameters and the
%                model's name, plain data
%   slopes       slope angles (rad); mass_ratios, values of Mp/M
%   x0           reduced post-impact guess, the same for every point
%   opts         structs (a cluster_options record, a walk_options record,
%                or some of their fields) and name/value pairs, in any
%                order: names of cluster_options (Results, defaulting to
%                build/cluster/grid_gait, PerTask, Slots, ...) set the run,
%                the others are grid_gait's options (walk_options fields,
%                Model by name); a misspelt name is an error
%   The old form maps planar_walker() with its default parameters, its
%   opts the run's, gait_opts the tasks' options.
%
%   One task per grid point, grid_gait on a machine. gaits is a
%   numel(slopes)-by-numel(mass_ratios) struct array as grid_gait returns,
%   bit for bit what grid_gait(walker, slope, ratio, x0, opts) gives here.

% SPDX-License-Identifier: BSD-3-Clause

  if numel(varargin) >= 4 && isstruct(varargin{1})
    [walker, slopes, mass_ratios, x0] = deal(varargin{1:4});
    options = varargin(5:end);
  elseif numel(varargin) >= 3
    walker = [];
    [slopes, mass_ratios, x0] = deal(varargin{1:3});
    options = varargin(4:end);
  else
    error('cluster_grid: use cluster_grid(hosts, walker, slopes, mass_ratios, x0, opts)');
  end
  [opts, gait_opts] = tavik_internal.cluster_split_options('cluster_grid', options);
  params = [];
  if ~isempty(walker)
    model = '';
    if isfield(gait_opts, 'Model')
      model = gait_opts.Model;
    end
    [params, gait_opts.Model] = tavik_internal.cluster_walker('cluster_grid', walker, model);
  end
  job = tavik_internal.cluster_grid_job(params, slopes, mass_ratios, x0, gait_opts);
  [cells, report] = cluster_run(hosts, job, opts);
  tavik_internal.cluster_failed(report, 'cluster_grid', tavik_internal.results_dir(opts, job));
  gaits = reshape([cells{:}], numel(slopes), numel(mass_ratios));
end
