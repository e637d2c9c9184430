function status = cluster_task_main(batch_file, batch_sha, task, out_dir, where)
% CLUSTER_TASK_MAIN  One task of a batch, as a node runs it (tools/cluster-task).
%
%   status = cluster_task_main(batch_file, batch_sha, task, out_dir) checks
%   that the batch file's bytes hash to batch_sha, that its function is one
%   of this library's (a file of the toolbox's task folders, or of its
%   tavik_internal helpers: a batch names a function and carries plain
%   data, never code: no handle, no object, a Model the name of a function
%   of the library; cluster_batch_code),
%   makes the task's calls and stores their results in out_dir as
%   task-0000tt-SHA.bin (with the batch's SHA-256 and the task's number,
%   which the client checks), written and read back before it is renamed
%   into place (cluster_verified); out_dir, and every folder above it,
%   must be the user's or root's and writable by no one else.
%
%   status = cluster_task_main(..., 'node'), as tools/cluster-task runs it,
%   first checks the Octave it runs in: every folder on its path is the
%   library's or Octave's own, and its working folder is an empty folder of
%   this user's, so that every function a task calls is the library's (a
%   file planted where Octave looks first would run as the user).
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
  internal = fileparts(mfilename('fullpath'));
  here = fileparts(internal);   % the toolbox
  plugins = fullfile(fileparts(here), 'build', 'mex');
  tasks = setdiff(tavik_path(), {plugins}, 'stable');   % its task folders (on the path)
  library = [{here}, tasks, {plugins}];
  if nargin >= 5 && strcmp(where, 'node')
    why = foreign_path(library);
    if ~isempty(why)
      status = complain(4, '%s: a function there could replace one of the library''s', why);
      return;
    end
  end
  if ~exist(batch_file, 'file')
    status = complain(4, 'no batch file %s (not received on this machine?)', batch_file);
    return;
  end
  try
    [ok, ~, sha] = tavik_internal.cluster_verified('check', batch_file);
  catch err
    status = complain(4, 'cannot read the batch file %s: %s', batch_file, err.message);
    return;
  end
  if ~ok || ~strcmp(sha, batch_sha)
    status = complain(4, 'the batch file %s does not match its checksum %s', batch_file, batch_sha);
    return;
  end
  job = load(batch_file);
  if ~is_library_function(job.fn, tasks, internal)
    status = complain(4, 'the batch names %s, which is not a function of %s', job.fn, here);
    return;
  end
  code = tavik_internal.cluster_batch_code(job.args, library);
  if ~isempty(code)
    status = complain(4, 'the batch holds %s: a batch carries data only, never code', code);
    return;
  end
  ntasks = ceil(numel(job.args) / job.per_task);
  if ~(isscalar(task) && task == fix(task) && task >= 1 && task <= ntasks)
    status = complain(4, 'the batch has tasks 1 to %d, not %g', ntasks, task);
    return;
  end
  try
    tavik_internal.cluster_verified('own', out_dir);   % on Slurm the results directory itself
  catch err
    status = complain(5, '%s', err.message);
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
      tavik_internal.cluster_verified('bytes', out_dir, sprintf('task-%06d.failed', task), [message, "\n"]);
    catch
    end
    status = complain(3, 'task %d failed: %s', task, message);
    return;
  end
  try
    % the result names its batch and task: a result stored under another task's name is told
    tavik_internal.cluster_verified('save', out_dir, sprintf('task-%06d', task), ...
                                    struct('results', {results}, 'batch', batch_sha, 'task', task));
  catch err
    status = complain(5, '%s', err.message);
    return;
  end
  status = 0;
end

function yes = is_library_function(fn, folders, internal)
  % fn names a function of the task folders, or tavik_internal.NAME one of the helpers
  prefix = 'tavik_internal.';
  if strncmp(fn, prefix, numel(prefix))
    name = fn(numel(prefix) + 1:end);
    folders = {internal};
  else
    name = fn;
  end
  yes = ischar(fn) && isvarname(name) && any(strcmp(fileparts(which(fn)), folders));
end

function why = foreign_path(library)
  % Octave's own folders are under OCTAVE_HOME; the working folder comes first of all
  why = '';
  folder = pwd();
  [info, err] = lstat(folder);
  listing = dir(folder);
  if err || info.uid ~= geteuid() || bitand(info.mode, 63) ~= 0 || numel(listing) > 2
    why = sprintf(['Octave''s working folder %s is not an empty folder of this user''s (mode ', ...
                   '700)'], folder);
    return;
  end
  home = OCTAVE_HOME();
  for p = strsplit(path(), pathsep())
    d = p{1};
    if ~(any(strcmp(d, [library, {'.'}])) || strncmp(d, [home, '/'], numel(home) + 1))
      why = sprintf('Octave''s path on this node holds %s, outside the library and Octave', d);
      return;
    end
  end
end

function status = complain(status, varargin)
  fprintf(stderr, 'cluster-task: %s\n', sprintf(varargin{:}));
end
