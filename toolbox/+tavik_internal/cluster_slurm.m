function [outcome, report] = cluster_slurm(store, tasks, opts)
% CLUSTER_SLURM  Tasks of a batch as a Slurm job array, on a cluster with a shared file system.
%
%   [outcome, report] = cluster_slurm(store, tasks, opts) submits the
%   tasks (numbers) of the batch of store (cluster_store) as one job array
%   (sbatch --array, the array index being the task number, --requeue,
%   --time of opts.TaskTimeout rounded up to whole minutes). Each array
%   task runs tools/cluster-slurm-task on its node, which runs the task in
%   octave-cli (tools/cluster-task) and writes its result, verified, into
%   the results directory itself: the directory must be one the nodes see
%   at the same path, as must opts.RemoteRoot, the repository.
%
%   The client waits, looking every opts.PollInterval seconds at the
%   stored results and at squeue (no accounting needed). A task that ends
%   without a result (it raised an error, ran over its time limit and was
%   ended by Slurm, was cancelled) has had one attempt; it is submitted
%   again, in a new array of such tasks, until it has had
%   opts.MaxAttempts, then recorded as failed with its message. A task on
%   a node that fails is requeued by Slurm itself and is no attempt of
%   ours. A task whose result could not be stored (a full disk) ends the
%   run with its message, its arrays cancelled; when the full disk took
%   that message with it, the results directory's own refusal of 64 KiB
%   names it. Interrupting the client
%   (Ctrl-C), or ending it by any signal,
%   cancels its arrays (scancel): a watcher process cancels them should
%   the client die without cleaning up. Run again, only what is missing
%   is computed.
%
%   Options used (cluster_options): Results' directory (from store),
%   RemoteRoot, TaskTimeout, MaxAttempts, PollInterval, Partition,
%   Account, SbatchArgs, Verbose.
%
%   outcome(j) for tasks(j): task, ok, attempts, host (the node of its
%   last attempt), message (why it failed). report: per_host (struct
%   array of host and tasks, the tasks each node computed), unreachable
%   (empty: Slurm places the tasks), jobs (the array job ids submitted).

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.with_defaults(opts, struct('PollInterval', 5, 'Partition', '', 'Account', '', ...
                                    'SbatchArgs', {{}}));
  root = check_path(opts.RemoteRoot, 'RemoteRoot');
  dir_name = check_path(make_absolute_filename(store.dir), 'the results directory');
  batch_file = check_path(make_absolute_filename(store.batch_file), 'the batch file');
  poll = check_poll(opts.PollInterval);
  minutes = ceil(opts.TaskTimeout / 60);
  runner = fullfile(root, 'tools', 'cluster-slurm-task');
  logs = fullfile(dir_name, 'slurm');
  % Slurm writes the tasks' output there, following links: a folder of this user's alone, in the
  % held results directory, below folders no one else can write
  [logs_fd, why] = tavik_file('mkdir', store.fd, 'slurm');
  if strcmp(why, 'exists')
    [logs_fd, why] = tavik_file('open', store.fd, 'slurm');
  end
  if logs_fd < 0
    error('cluster_slurm: cannot create %s: %s (disk full?)', logs, why);
  end
  tavik_internal.cluster_verified('own', logs);
  % the command every submission shares; the task list is added per array
  sbatch = {'sbatch', '--parsable', '--requeue', sprintf('--time=%d', minutes), ...
            sprintf('--job-name=tavik-%s', task_name(store)), '--ntasks=1', ...
            sprintf('--chdir=%s', dir_name), ...
            sprintf('--output=%s', fullfile(logs, '%A_%a.out'))};
  sbatch = [sbatch, named_option('partition', opts.Partition), ...
            named_option('account', opts.Account), check_extra(opts.SbatchArgs)];
  % the node's own time limit on the task is a safety net well after Slurm's
  command = {runner, root, batch_file, store.batch_sha, dir_name, ...
             sprintf('%d', minutes * 60 + 300)};

  n = numel(tasks);
  if n == 0
    outcome = struct('task', {}, 'ok', {}, 'attempts', {}, 'host', {}, 'message', {});
    report = struct('per_host', struct('host', {}, 'tasks', {}), ...
                    'unreachable', struct('host', {}, 'reason', {}), 'jobs', {{}});
    return;
  end
  outcome = struct('task', num2cell(tasks(:)'), 'ok', false, 'attempts', 0, 'host', '', ...
                   'message', '');
  report.per_host = struct('host', {}, 'tasks', {});
  report.unreachable = struct('host', {}, 'reason', {});
  report.jobs = {};
  state = repmat('q', 1, n);     % q: in an array, d: done, f: failed for good
  run_clock = tic;               % the progress line's time so far and time left
  job_of = cell(1, n);           % the array job id of each task's current attempt
  before = repmat({''}, 1, n);   % task-N.failed as it was when its current attempt began
  gone = nan(1, n);              % when it was first seen ended without a result
  running = false(1, n);         % seen running in its current attempt (a requeue shows)
  grace = max(10, 2 * poll);     % how long a result may take to show on a shared file system

  % the arrays of this run, for the watcher: in the results directory, the user's own
  jobs_name = sprintf('client-%s-%d.jobs', tavik_internal.cluster_host(), getpid());
  jobs_file = fullfile(logs, jobs_name);
  write_jobs(logs_fd, jobs_name, {});
  start_watcher(jobs_file);
  unwind_protect
    submit(1:n);
    while any(state == 'q')
      waited = tic;
      while toc(waited) < poll   % the lock beats on however long the poll
        pause(min(1, poll));
        store.heartbeat();
      end
      done = store.done();
      [queue, known_queue] = read_queue(report.jobs);
      retry = [];
      for j = find(state == 'q')
        t = tasks(j);
        row = queue(strcmp({queue.job}, job_of{j}) & [queue.task] == t);
        if ~isempty(row) && ~isempty(row(1).node)
          outcome(j).host = row(1).node;
        end
        if done(t)
          state(j) = 'd';
          outcome(j).ok = true;
          outcome(j).message = '';
          count_node(outcome(j).host);
          continue;
        end
        if ~known_queue || (~isempty(row) && is_active(row(1).state))
          gone(j) = NaN;   % running, or the controller cannot say: no judgement
          if ~isempty(row) && running(j) && any(strcmp(row(1).state, {'PENDING', 'REQUEUED'}))
            tavik_internal.say(opts, 'cluster: task %d was requeued by Slurm (%s lost it); no attempt of ours\n', ...
                t, outcome(j).host);
          end
          if ~isempty(row)
            running(j) = strcmp(row(1).state, 'RUNNING');
          end
          continue;
        end
        % ended without a result: at once when Slurm says how, after a grace otherwise
        known = ~isempty(row) && ~strcmp(row(1).state, 'COMPLETED');
        if isnan(gone(j))
          gone(j) = time();
        end
        if ~known && time() - gone(j) < grace
          continue;
        end
        if isempty(row)
          why = ended_why(store, logs_fd, t, job_of{j}, before{j}, '', minutes);
        else
          why = ended_why(store, logs_fd, t, job_of{j}, before{j}, row(1).state, minutes);
        end
        outcome(j).message = why;
        host = outcome(j).host;
        if isempty(host)
          host = 'a node';
        end
        if isempty(strfind(why, '(disk full?)')) && ~can_store(dir_name)
          % a full disk takes the task's own message with it: the directory itself tells
          why = sprintf('its result could not be stored in %s (disk full?)', dir_name);
        end
        if ~isempty(strfind(why, '(disk full?)'))
          % a result that could not be stored: every other task would fail the same way
          error('cluster_slurm: task %d on %s: %s', t, host, why);
        end
        store.fail(t, sprintf('last on %s (attempt %d): %s', host, outcome(j).attempts, why));
        if outcome(j).attempts < opts.MaxAttempts
          tavik_internal.say(opts, 'cluster: task %d, attempt %d on %s: %s; submitted again\n', t, ...
              outcome(j).attempts, host, why);
          retry(end + 1) = j;
        else
          state(j) = 'f';
          tavik_internal.say(opts, 'cluster: task %d failed after %d attempt(s), last on %s: %s\n', t, ...
              outcome(j).attempts, host, why);
        end
      end
      if ~isempty(retry)
        submit(retry);
      end
      store.heartbeat();   % at most once a heartbeat
      if opts.Verbose && tavik_internal.stdout_is_terminal()
        % padded: a shorter line rewrites the longer one before it
        fprintf('\r%-72s', sprintf('%s, %d running or queued', ...
                tavik_internal.progress_line('cluster', sum(state == 'd'), n, 'tasks done', toc(run_clock)), ...
                sum(state == 'q')));
      end
    end
  unwind_protect_cleanup
    % an interrupted run leaves nothing queued or running behind it
    if any(state == 'q') && ~isempty(report.jobs)
      tavik_internal.say(opts, '\ncluster: cancelling Slurm job(s) %s\n', strjoin(report.jobs, ' '));
      [~] = system(sprintf('scancel %s 2>&1', strjoin(report.jobs, ' ')));
    end
    tavik_file('unlink', logs_fd, jobs_name);   % the watcher ends with it
    tavik_file('close', logs_fd);
  end_unwind_protect
  if opts.Verbose && tavik_internal.stdout_is_terminal()
    fprintf('\n');
  end

  function submit(which)
    for k = which
      before{k} = store.failure(tasks(k));
    end
    array = sprintf('--array=%s', ranges(tasks(which)));
    args = [sbatch, {array}, command];
    [status, out] = system([strjoin(cellfun(@tavik_internal.cluster_quote, args, 'UniformOutput', false), ...
                                    ' '), ' 2>&1 < /dev/null']);
    % the job id is sbatch's line of digits (and ;cluster); warnings may stand beside it
    id = regexp(out, '(?m)^(\d+)(;\S+)?$', 'tokens', 'once');
    if status ~= 0 || isempty(id)
      error('cluster_slurm: sbatch refused the job array (%s): %s', array, strtrim(out));
    end
    report.jobs{end + 1} = id{1};
    write_jobs(logs_fd, jobs_name, report.jobs);
    for k = which
      job_of{k} = id{1};
      running(k) = false;
      gone(k) = NaN;
      outcome(k).attempts = outcome(k).attempts + 1;
    end
    tavik_internal.say(opts, 'cluster: Slurm job %s: %d task(s) (%s), at most %d min each\n', id{1}, ...
        numel(which), array(9:end), minutes);
  end

  function count_node(host)
    k = find(strcmp({report.per_host.host}, host), 1);
    if isempty(k)
      report.per_host(end + 1) = struct('host', host, 'tasks', 0);
      k = numel(report.per_host);
    end
    report.per_host(k).tasks = report.per_host(k).tasks + 1;
  end
end

function yes = can_store(dir_name)
  % 64 KiB stored as a result is (written, read back, compared), then removed
  try
    file = tavik_internal.cluster_verified('bytes', dir_name, sprintf('probe.%s.%d', tavik_internal.cluster_host(), getpid()), ...
                            zeros(1, 65536, 'uint8'));
    [~] = unlink(file);
    yes = true;
  catch
    yes = false;
  end
end

function name = task_name(store)
  % the batch's function, as the job's name in squeue (a function name: letters, digits, _;
  % without the package prefix of a tavik_internal function)
  name = 'batch';
  try
    c = load(store.batch_file, 'fn');
    short = regexprep(c.fn, '^.*\.', '');
    if isvarname(short)
      name = short;
    end
  catch
  end
end

function [queue, known] = read_queue(jobs)
  % every task of the given arrays that Slurm still knows: job, task, state, node; known is
  % false when the controller could not be asked
  queue = struct('job', {}, 'task', {}, 'state', {}, 'node', {});
  known = true;
  if isempty(jobs)
    return;
  end
  [status, out] = squeue(strjoin(jobs, ','));
  if status ~= 0
    % squeue refuses ids it no longer knows (ended longer ago than MinJobAge); one by one
    known = false;
    text = '';
    for k = 1:numel(jobs)
      [status, one] = squeue(jobs{k});
      if status == 0
        known = true;
        text = [text, one];
      elseif ~isempty(strfind(one, 'Invalid job id'))
        known = true;   % forgotten by Slurm: ended
      end
    end
    out = text;
  end
  for line = strsplit(out, "\n")
    f = strsplit(strtrim(line{1}), '|');
    if numel(f) == 4 && ~isempty(regexp(f{2}, '^\d+$', 'once'))
      queue(end + 1) = struct('job', f{1}, 'task', str2double(f{2}), 'state', f{3}, ...
                              'node', f{4});
    end
  end
end

function [status, out] = squeue(ids)
  [status, out] = system(sprintf('squeue -h -r --states=all -j %s -o %s 2>&1', ids, ...
                                 tavik_internal.cluster_quote('%F|%K|%T|%N')));
end

function yes = is_active(state)
  % states of a job that has not ended (it may be pending again after a requeue)
  yes = any(strcmp(state, {'PENDING', 'RUNNING', 'CONFIGURING', 'COMPLETING', 'REQUEUED', ...
                           'REQUEUE_FED', 'REQUEUE_HOLD', 'RESIZING', 'SUSPENDED', 'STOPPED', ...
                           'SIGNALING', 'STAGE_OUT', 'RESV_DEL_HOLD', 'SPECIAL_EXIT'}));
end

function why = ended_why(store, logs_fd, t, job, before, state, minutes)
  % the task's own message if it left one in this attempt (task-N.failed changed), else what
  % Slurm says
  text = store.failure(t);
  if ~isempty(text) && ~strcmp(text, before)
    why = text;
    return;
  end
  switch state
    case 'TIMEOUT'
      why = sprintf('ran over its time limit of %d min and was ended by Slurm', minutes);
    case 'CANCELLED'
      why = 'cancelled (scancel, or by the cluster''s administrators)';
    case {'NODE_FAIL', 'BOOT_FAIL'}
      why = 'its node failed';
    case 'OUT_OF_MEMORY'
      why = 'ran out of memory';
    case 'DEADLINE'
      why = 'reached its deadline';
    case 'PREEMPTED'
      why = 'preempted';
    otherwise
      why = 'ended without a result';
  end
  said = last_said(logs_fd, sprintf('%s_%d.out', job, t));
  if ~isempty(said)
    why = sprintf('%s (%s)', why, said);
  end
end

function said = last_said(logs_fd, name)
  % the last line of ours or of Slurm's in a task's output file: read only from a regular file
  % of this user's, never through a link, its last 64 KiB
  said = '';
  [bytes, why] = tavik_file('read', logs_fd, name, 65536, 'tail');
  if ~isempty(why)
    return;
  end
  lines = strtrim(strsplit(char(bytes), "\n"));
  mine = lines(~cellfun(@isempty, regexp(lines, '^(cluster-task|cluster-slurm-task|slurmstepd)', ...
                                         'once')));
  if ~isempty(mine)
    said = mine{end};
  end
end

function s = ranges(t)
  % task numbers as sbatch's --array list: 1-4,7,9-10
  t = unique(t(:)');
  parts = {};
  k = 1;
  while k <= numel(t)
    e = k;
    while e < numel(t) && t(e + 1) == t(e) + 1
      e = e + 1;
    end
    if e == k
      parts{end + 1} = sprintf('%d', t(k));
    else
      parts{end + 1} = sprintf('%d-%d', t(k), t(e));
    end
    k = e + 1;
  end
  s = strjoin(parts, ',');
end

function write_jobs(logs_fd, name, jobs)
  % the arrays of this run, for the watcher: replaced whole, never written through a link
  why = tavik_file('write', logs_fd, name, sprintf('%s\n', jobs{:}), ...
                   sprintf('.part-%s-%d-', tavik_internal.cluster_host(), getpid()));
  if ~isempty(why)
    error('cluster_slurm: cannot write %s: %s', name, why);
  end
end

function start_watcher(jobs_file)
  % a process of its own session, deaf to the terminal's hang-up and interrupt: while the
  % jobs file exists and the client does not, it cancels the jobs listed there
  script = ['trap "" HUP INT; while [ -e "$2" ] && kill -0 "$1" 2>/dev/null; do sleep 1; done; ', ...
            'if [ -e "$2" ]; then ids=$(grep -E "^[0-9]+$" "$2"); ', ...
            '[ -n "$ids" ] && scancel $ids; rm -f "$2"; fi'];
  [status, out] = system(sprintf('setsid sh -c %s sh %d %s < /dev/null > /dev/null 2>&1 &', ...
                                 tavik_internal.cluster_quote(script), getpid(), tavik_internal.cluster_quote(jobs_file)));
  if status ~= 0
    error('cluster_slurm: cannot start the watcher that cancels the jobs: %s', out);
  end
end

function args = named_option(name, value)
  if isempty(value)
    args = {};
    return;
  end
  if ~ischar(value) || isempty(regexp(value, '^[A-Za-z0-9_][A-Za-z0-9_.+-]*$', 'once'))
    error('cluster_slurm: the %s ''%s'' may hold only letters, digits and _ . + -', name, ...
          num2str(value));
  end
  args = {sprintf('--%s=%s', name, value)};
end

function args = check_extra(args)
  if ischar(args)
    args = {args};
  end
  if ~iscellstr(args) || any(cellfun(@(a) isempty(a) || a(1) ~= '-' || any(a < 32), args))
    error('cluster_slurm: SbatchArgs is a cell of sbatch options, each starting with -');
  end
end

function p = check_poll(p)
  if ~(isnumeric(p) && isscalar(p) && isfinite(p) && p > 0)
    error('cluster_slurm: PollInterval must be a positive number of seconds');
  end
end

function p = check_path(p, what)
  if ~ischar(p) || isempty(regexp(p, '^/[A-Za-z0-9_./+-]*$', 'once'))
    error(['cluster_slurm: %s ''%s'' must be an absolute path of letters, digits and ', ...
           '_ . / + - (the nodes see it at the same place)'], what, num2str(p));
  end
end
