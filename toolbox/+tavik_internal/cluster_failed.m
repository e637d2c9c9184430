function cluster_failed(report, caller, results_dir)
% CLUSTER_FAILED  Stops a caller of cluster_run whose run left failed tasks, naming each and why.

% SPDX-License-Identifier: BSD-3-Clause

  if isempty(report.failed)
    return;
  end
  why = arrayfun(@(f) sprintf('task %d: %s', f.task, f.message), report.failed, ...
                 'UniformOutput', false);
  error('%s: %d of %d tasks failed (%s); the others are stored in %s: run again to retry', ...
        caller, numel(report.failed), report.tasks, strjoin(why, '; '), results_dir);
end
