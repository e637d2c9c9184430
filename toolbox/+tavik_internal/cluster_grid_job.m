function job = cluster_grid_job(varargin)
% CLUSTER_GRID_JOB  The gait map as a batch of tasks: grid_gait at one (slope, Mp/M) each.
%
%   job = cluster_grid_job(params, slopes, mass_ratios, x0, gait_opts) for
%   the planar walker of parameters params (walker.params, gait_opts.Model
%   naming its model; [] for the default walker), or
%   job = cluster_grid_job(slopes, mass_ratios, x0, gait_opts) for the
%   default walker. Gives job.fn and job.args for cluster_run, slopes
%   varying fastest.

% SPDX-License-Identifier: BSD-3-Clause

  if numel(varargin) == 5
    [params, slopes, mass_ratios, x0, gait_opts] = deal(varargin{:});
  else
    params = [];
    [slopes, mass_ratios, x0, gait_opts] = deal(varargin{:});
  end
  walker = {};
  if ~isempty(params)
    walker = {params};
  end
  if isfield(gait_opts, 'Model') && isa(gait_opts.Model, 'function_handle')
    gait_opts.Model = func2str(gait_opts.Model);   % by name: no handle to a plug-in in a task
  end
  [s, m] = ndgrid(slopes, mass_ratios);
  job.fn = 'grid_gait';
  job.args = arrayfun(@(k) [walker, {s(k), m(k), x0(:), gait_opts}], 1:numel(s), ...
                      'UniformOutput', false);
end
