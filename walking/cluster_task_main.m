function status = cluster_task_main(batch_file, batch_sha, task, out_dir)
% CLUSTER_TASK_MAIN  One task of a batch, as a node runs it (tools/cluster-task).
%
%   status = cluster_task_main(batch_file, batch_sha, task, out_dir) checks
%   that the batch file's bytes hash to batch_sha, that its function is one
%   of this library's (a file of this walking directory: a batch names a
%   function and carries plain data, never code), makes the task's calls
%   and stores their results in out_dir as task-0000tt-SHA.bin, written and
%   read back before it is renamed into place (cluster_verified).
%
%   status 0: stored. 3: a call raised an error; its message is printed on
%   standard error as "cluster-task: task N failed: MESSAGE" and kept in
%   out_dir/task-0000tt.failed. 4: the batch file is missing, damaged or
%   names a function that is not the library's. 5: the result could not
%   be stored (its message names the file and directory).

% SPDX-License-Identifier: BSD-3-Clause

  if ischar(task)
    task = str2double(task);
  end
  if ~exist(batch_file, 'file')
    status = complain(4, 'no batch file %s (not received on this machine?)', batch_file);
    return;
  end
  try
    [ok, ~, sha] = cluster_verified('check', batch_file);
  catch err
    status = complain(4, 'cannot read the batch file %s: %s', batch_file, err.message);
    return;
  end
  if ~ok || ~strcmp(sha, batch_sha)
    status = complain(4, 'the batch file %s does not match its checksum %s', batch_file, batch_sha);
    return;
  end
  job = load(batch_file);
  here = fileparts(mfilename('fullpath'));
  if ~isvarname(job.fn) || ~strcmp(fileparts(which(job.fn)), here)
    status = complain(4, 'the batch names %s, which is not a function of %s', job.fn, here);
    return;
  end
  ntasks = ceil(numel(job.args) / job.per_task);
  if ~(isscalar(task) && task == fix(task) && task >= 1 && task <= ntasks)
    status = complain(4, 'the batch has tasks 1 to %d, not %g', ntasks, task);
    return;
  end
  calls = (task - 1) * job.per_task + 1:min(task * job.per_task, numel(job.args));
  results = cell(1, numel(calls));
  try
    for j = 1:numel(calls)
      results{j} = feval(job.fn, job.args{calls(j)}{:});
    end
  catch err
    message = strtrim(strrep(err.message, sprintf('\n'), ' '));
    try
      cluster_verified('bytes', out_dir, sprintf('task-%06d.failed', task), [message, "\n"]);
    catch
    end
    status = complain(3, 'task %d failed: %s', task, message);
    return;
  end
  try
    cluster_verified('save', out_dir, sprintf('task-%06d', task), struct('results', {results}));
  catch err
    status = complain(5, '%s', err.message);
    return;
  end
  status = 0;
end

function status = complain(status, varargin)
  fprintf(stderr, 'cluster-task: %s\n', sprintf(varargin{:}));
end
