function store = cluster_store(dir_name, job)
% CLUSTER_STORE  A results directory that survives the loss of its writer.
%
%   store = cluster_store(dir_name, job) opens (creating it if need be) the
%   directory that holds the results of one batch: job.fn, the name of the
%   function every task calls, and job.args, one cell of plain-data
%   arguments per task. The job itself is kept in the directory, so that a
%   later run resumes only the same batch; another batch is refused.
%
%   Every result is written in Octave's binary format, which keeps doubles
%   bit for bit, to a temporary name and then renamed into place: a file
%   task-NNNNNN.bin is either complete or absent, whenever the writer stops.
%
%   store.done()       logical row, true where a task's result is stored
%   store.put(k, r)    stores result r of task k
%   store.get(k)       reads it back
%   store.dir          the directory

  if ~exist(dir_name, 'dir')
    [ok, msg] = mkdir(dir_name);
    if ~ok
      error('cluster_store: cannot create %s: %s', dir_name, msg);
    end
  end
  n = numel(job.args);
  job_file = fullfile(dir_name, 'job.bin');
  if exist(job_file, 'file')
    held = load(job_file);
    if ~isequaln(held.job, job)
      error(['cluster_store: %s holds the results of another batch (%s, %d tasks); ', ...
             'choose another results directory or delete it'], dir_name, held.job.fn, ...
            numel(held.job.args));
    end
  else
    write_atomically(job_file, struct('job', job));
  end
  % a writer stopped mid-write leaves only a temporary file behind
  for f = dir(fullfile(dir_name, '*.part'))'
    delete(fullfile(dir_name, f.name));
  end

  store.dir = dir_name;
  store.done = @() stored_tasks(dir_name, n);
  store.put = @(k, r) write_atomically(task_file(dir_name, k), struct('result', r));
  store.get = @(k) getfield(load(task_file(dir_name, k)), 'result');
end

function f = task_file(dir_name, k)
  f = fullfile(dir_name, sprintf('task-%06d.bin', k));
end

function done = stored_tasks(dir_name, n)
  done = false(1, n);
  for f = dir(fullfile(dir_name, 'task-*.bin'))'
    k = sscanf(f.name, 'task-%d.bin');
    if isscalar(k) && k >= 1 && k <= n
      done(k) = true;
    end
  end
end

function write_atomically(file, contents)
  part = sprintf('%s.%d.part', file, getpid());
  save('-binary', part, '-struct', 'contents');
  [err, msg] = rename(part, file);
  if err
    error('cluster_store: cannot store %s: %s', file, msg);
  end
end
