function job = cluster_sweep_job(slopes, guesses, sweep_opts)
% CLUSTER_SWEEP_JOB  The slope sweep as a batch of tasks: sweep_slope at one slope each.
%
%   job = cluster_sweep_job(slopes, guesses, sweep_opts) gives job.fn and
%   job.args for cluster_run; the local run of the same batch is
%   feval(job.fn, job.args{k}{:}) for every k.

  job.fn = 'sweep_slope';
  job.args = arrayfun(@(k) {slopes(k), guesses(:, k), sweep_opts}, 1:numel(slopes), ...
                      'UniformOutput', false);
end
