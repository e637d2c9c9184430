function job = cluster_sweep_job(varargin)
% CLUSTER_SWEEP_JOB  The slope sweep as a batch of tasks: sweep_slope at one slope each.
%
%   job = cluster_sweep_job(params, slopes, guesses, sweep_opts) for the
%   planar walker of parameters params (walker.params; sweep_opts.Model
%   names its model); job = cluster_sweep_job(slopes, guesses, sweep_opts)
%   for the default walker. Gives job.fn and job.args for cluster_run;
%   the local run of the same batch is feval(job.fn, job.args{k}{:}) for
%   every k.

% SPDX-License-Identifier: BSD-3-Clause

  if isstruct(varargin{1})
    [params, slopes, guesses, sweep_opts] = deal(varargin{:});
    walker = {params};
  else
    [slopes, guesses, sweep_opts] = deal(varargin{:});
    walker = {};
  end
  job.fn = 'sweep_slope';
  job.args = arrayfun(@(k) [walker, {slopes(k), guesses(:, k), sweep_opts}], 1:numel(slopes), ...
                      'UniformOutput', false);
end
