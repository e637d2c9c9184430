function d = results_dir(opts, job)
% RESULTS_DIR  The results directory of a cluster run: opts.Results, or by default
% build/cluster/NAME in the repository, NAME the batch's function without its package prefix
% (tavik_internal.cluster_sweep_job: build/cluster/cluster_sweep_job).

% SPDX-License-Identifier: BSD-3-Clause
  d = opts.Results;
  if isempty(d)
    d = fullfile(tavik_internal.repository_root(), 'build', 'cluster', ...
                 regexprep(job.fn, '^.*\.', ''));
  end
end
