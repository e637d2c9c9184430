function [results, report] = cluster_run(hosts, job, opts)
% CLUSTER_RUN  A batch of library calls across machines, resumable, with failures per task.
%
%   [results, report] = cluster_run(hosts, job, opts)
%   hosts  cell of ssh destinations ('node1', 'user@node1', '4/node1'), or
%          a comma-separated string; {} with Transport 'slurm'
%   job    job.fn names the library function (a file of toolbox/) every
%          call makes, job.args{c} is the cell of plain-data arguments of
%          call c
%   opts   cluster_options record (or a struct of some of its fields)
%
%   The calls are grouped into tasks of opts.PerTask; each task is one
%   octave-cli on some machine (tools/cluster-task). Results are kept in
%   opts.Results, one file per task whose name carries its SHA-256, each
%   stored only once written and read back (cluster_store): a run over a
%   directory that already holds some results computes only the others,
%   and a stored result that does not match its checksum is set aside,
%   reported and computed again.
%
%   A task that raises an error is tried again, on another machine where
%   there is one, up to opts.MaxAttempts times, then recorded as failed
%   with its message while the others go on; so is a task over
%   opts.TaskTimeout, which is ended on its machine. A machine lost during
%   the run loses only the tasks it was running.
%
%   results{c} is the result of call c, read back from the store (so the
%   same bits however many machines, in whatever order, however often
%   resumed), [] for a call of a failed task. report: computed (tasks
%   computed in this run), stored (before it), failed (struct array of
%   task, calls, host, message), set_aside (names of corrupt files set
%   aside), per_host (struct array of host and tasks computed there),
%   unreachable, tasks, elapsed (s) and rate (tasks computed per second).

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 3
    opts = struct();
  end
  opts = cluster_options(opts);
  check_job(job);
  opts.Results = tavik_internal.results_dir(opts, job);
  ncalls = numel(job.args);
  job.per_task = opts.PerTask;
  if job.per_task == 0
    job.per_task = max(1, ceil(ncalls / 32));
  end
  clock = tic;
  store = tavik_internal.cluster_store(opts.Results, job, opts);
  report = struct('computed', 0, 'stored', 0, 'failed', struct('task', {}, 'calls', {}, ...
                  'host', {}, 'message', {}), 'set_aside', {{}}, 'per_host', struct('host', {}, 'tasks', {}), ...
                  'unreachable', struct('host', {}, 'reason', {}), 'tasks', store.ntasks, ...
                  'elapsed', 0, 'rate', NaN);
  % a client ended by a signal writes no octave-workspace (the run's data, in the home)
  dumps = {crash_dumps_octave_core(false), sighup_dumps_octave_core(false), ...
           sigterm_dumps_octave_core(false)};
  unwind_protect
    [done, aside] = store.verify();
    report.set_aside = aside;
    report.stored = sum(done);
    todo = find(~done);
    if ~isempty(todo)
      tavik_internal.say(opts, 'cluster: %d of %d tasks (%d calls each) to compute in %s\n', numel(todo), ...
          store.ntasks, job.per_task, store.dir);
      started = tic;
      if strcmp(opts.Transport, 'ssh')
        [outcome, treport] = tavik_internal.cluster_ssh(store, todo, hosts, opts);
      else
        [outcome, treport] = tavik_internal.cluster_slurm(store, todo, opts);
      end
      busy = toc(started);
      report.per_host = treport.per_host;
      report.unreachable = treport.unreachable;
      % what a transport calls done is only what the store holds and verifies
      [done, aside] = store.verify();
      report.set_aside = [report.set_aside, aside];
      report.computed = sum(done(todo));
      report.rate = report.computed / busy;
      for o = outcome(~done([outcome.task]))
        message = o.message;
        if isempty(message)
          message = 'its result is not in the store';
        end
        report.failed(end + 1) = struct('task', o.task, 'calls', calls_of(o.task, job), ...
                                        'host', o.host, 'message', message);
      end
    end
    report.elapsed = toc(clock);
    results = cell(1, ncalls);
    for t = find(done)
      results(calls_of(t, job)) = store.get(t);
    end
  unwind_protect_cleanup
    store.close();
    crash_dumps_octave_core(dumps{1});
    sighup_dumps_octave_core(dumps{2});
    sigterm_dumps_octave_core(dumps{3});
  end_unwind_protect
  tavik_internal.say(opts, 'cluster: %d of %d tasks stored in %s, %d computed in this run in %.1f s\n', ...
      sum(done), store.ntasks, store.dir, report.computed, report.elapsed);
  for f = report.failed
    tavik_internal.say(opts, 'cluster: task %d failed (on %s): %s\n', f.task, f.host, f.message);
  end
  if ~isempty(report.failed)
    tavik_internal.say(opts, 'cluster: run again to retry the %d failed task(s); the others stay stored\n', ...
        numel(report.failed));
  end
end

function c = calls_of(t, job)
  c = (t - 1) * job.per_task + 1:min(t * job.per_task, numel(job.args));
end

function check_job(job)
  if ~isstruct(job) || ~isfield(job, 'fn') || ~isfield(job, 'args') || ~ischar(job.fn) || ...
     ~all(cellfun(@isvarname, strsplit(job.fn, '.'))) || ~iscell(job.args) || ...
     ~all(cellfun(@iscell, job.args))
    error('cluster_run: job needs fn, a function name, and args, a cell of argument cells');
  end
  if isempty(job.args)
    error('cluster_run: the job has no calls');
  end
  code = tavik_internal.cluster_batch_code(job.args);
  if ~isempty(code)
    error(['cluster_run: the batch holds %s: a batch carries data only, never code (a model ', ...
           'goes by name, as ''tavik2'')'], code);
  end
end
