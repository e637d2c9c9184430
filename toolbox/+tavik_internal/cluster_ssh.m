function [outcome, report] = cluster_ssh(store, tasks, hosts, opts)
% CLUSTER_SSH  Tasks of a batch on machines reached by SSH, scheduled by GNU parallel.
%
%   [outcome, report] = cluster_ssh(store, tasks, hosts, opts) runs the
%   tasks (numbers) of the batch of store (cluster_store) on hosts, a cell
%   of ssh destinations ('node1', 'user@node1', '10.0.0.5'; '4/node1' for 4
%   tasks at a time there), with the user's own ssh keys, known_hosts and
%   ~/.ssh/config: no port, daemon or key of ours.
%
%   The batch is sent to each machine once (tools/cluster-task receive,
%   checked there by its SHA-256); GNU parallel then runs every task as
%   tools/cluster-task ssh-run on some machine (--sshloginfile), and a
%   task over opts.TaskTimeout ended there (tools/cluster-task's own
%   timeout, and parallel's --timeout a little later). Every attempt is
%   one job of parallel's, counted here: a task whose result did not come
%   back (it raised, ran over, its machine was lost, or it ended "well"
%   with nothing on its output, as on a node whose $TMPDIR is full) is
%   tried again, up to opts.MaxAttempts, in a further round on the
%   machines it has not failed on (all of them if it failed on every one). Each result comes
%   back on the ssh connection's standard output, is checked against the
%   SHA-256 in its name and stored (store.put_bytes) the moment it is
%   read. A machine that cannot be reached loses only the tasks it was
%   running, which parallel gives to the others.
%
%   outcome(j) for tasks(j): task, ok, attempts, host (of its last
%   attempt), message (why it failed).
%   report: per_host (struct array of host and tasks, the tasks each host
%   computed, in the order of hosts), unreachable (hosts dropped at the
%   start, and why).

% SPDX-License-Identifier: BSD-3-Clause

  here = tavik_internal.repository_root();
  if system('command -v parallel > /dev/null 2>&1') ~= 0
    error(['cluster_run: GNU parallel is not installed here (Debian: apt-get install parallel, ', ...
           'or tools/install-deps.sh sweep)']);
  end
  [hosts, slots] = check_hosts(hosts);
  root = check_path(opts.RemoteRoot, 'RemoteRoot');
  ssh = ssh_command(opts);
  % the client's heartbeat to each task's node (tools/cluster-ssh), and the silence after which
  % the node takes its link for cut and ends the task (tools/cluster-task ssh-run)
  [beat, link] = link_watch(opts);
  task_cmd = sprintf('%s ssh-run %s', quote(fullfile(root, 'tools', 'cluster-task')), store.batch_sha);

  % the run's own folder (host list, job logs, every result's bytes): mode 700, a name no one
  % can guess, below folders no one else can write (else they could put a folder of their own in
  % its place, and its results would be taken for the nodes'); tools/cluster-parallel removes it
  % should this process die before it does
  try
    work = tavik_internal.cluster_verified('folder', tempdir(), 'tavik-cluster-');
  catch err
    error('cluster_run: cannot make the run''s folder in %s: %s (disk full?)', tempdir(), ...
          err.message);
  end
  bad = tavik_internal.cluster_verified('untrusted', work);
  if ~isempty(bad)
    [~] = rmdir(work);
    error(['cluster_run: the run''s folder in %s is not safe (%s); set TMPDIR to a folder of ', ...
           'your own'], tempdir(), bad);
  end

  % the batch to every machine, once, all at once, the lock beating meanwhile; a machine that
  % does not take it is left out
  try
    [usable, report.unreachable] = send_batch(store, hosts, root, ssh, work, opts);
  catch err
    confirm_recursive_rmdir(false, 'local');
    [~] = rmdir(work, 's');
    rethrow(err);
  end
  report.per_host = struct('host', hosts, 'tasks', 0);
  if ~any(usable)
    confirm_recursive_rmdir(false, 'local');
    [~] = rmdir(work, 's');
    error('cluster_run: no machine could be reached (%s)', ...
          strjoin(arrayfun(@(u) sprintf('%s: %s', u.host, u.reason), report.unreachable, ...
                           'UniformOutput', false), '; '));
  end
  outcome = struct('task', num2cell(tasks), 'ok', false, 'attempts', 0, 'host', '', ...
                   'message', '');
  tried = repmat({{}}, 1, numel(tasks));   % the machines of each task's attempts, in order
  run_clock = tic;                          % the progress line's time so far and time left
  pending = 1:numel(tasks);
  round = 0;
  pid = NaN;
  status_file = '';
  unwind_protect
    while ~isempty(pending)
      % a task tried again goes to a machine it has not failed on, where there is one
      round = round + 1;
      allowed = find(usable & ~ismember(hosts, [tried{pending}]));
      if isempty(allowed)
        allowed = find(usable);
      end
      here_dir = fullfile(work, sprintf('round-%d', round));
      [ok, msg] = mkdir(here_dir);
      if ~ok
        error('cluster_run: cannot write %s in %s: %s (disk full?)', here_dir, work, msg);
      end
      logins = fullfile(here_dir, 'sshlogins');
      rows = cell(1, numel(allowed));
      for k = 1:numel(allowed)
        h = allowed(k);
        rows{k} = hosts{h};
        if slots(h) > 0
          rows{k} = sprintf('%d/%s', slots(h), hosts{h});
        end
      end
      write_text(work, logins, sprintf('%s\n', rows{:}));
      task_file = fullfile(here_dir, 'tasks');
      write_text(work, task_file, sprintf('%d\n', tasks(pending)));
      joblog = fullfile(here_dir, 'joblog');
      results = fullfile(here_dir, 'results');
      status_file = fullfile(here_dir, 'status');
      parallel_log = fullfile(here_dir, 'parallel.log');
      % every attempt is one job of parallel's: the attempts are counted here, a task whose
      % result did not come back (whatever the exit status) is tried again in the next round
      args = {'--sshloginfile', logins, '--tmpdir', here_dir, ...
              '--ssh', sprintf('%s %d %s', quote(fullfile(here, 'tools', 'cluster-ssh')), beat, ssh), ...
              '--timeout', sprintf('%d', ceil(opts.TaskTimeout) + 30), '--joblog', joblog, ...
              '--results', results, '--halt', 'never', '--arg-file', task_file, ...
              sprintf('%s {} %d %d', task_cmd, ceil(opts.TaskTimeout), link)};
      if opts.Slots > 0
        args = [{'-j', sprintf('%d', opts.Slots)}, args];
      end
      launch = sprintf('%s %d %s %s %s > %s 2>&1 < /dev/null & echo $!', ...
                       quote(fullfile(here, 'tools', 'cluster-parallel')), getpid(), ...
                       quote(status_file), quote(work), strjoin(cellfun(@quote, args, 'UniformOutput', false), ...
                                                   ' '), quote(parallel_log));
      [~, pid] = system(launch);
      pid = str2double(pid);
      if ~isfinite(pid)
        error('cluster_run: GNU parallel could not be started (%s)', strtrim(launch));
      end
      this = pending;
      asked = containers.Map();   % what each node said of its $TMPDIR this round
      handled = false(1, numel(this));
      again = [];
      log_at = 0;
      looked = tic;
      while true
        finished = exist(status_file, 'file') == 2;   % read the log once more after the end
        if toc(looked) > 2
          % a folder that takes no more bytes leaves parallel without its log or status, and
          % every result cut short: named at once
          looked = tic;
          if ~can_write(here_dir)
            error('cluster_run: the run''s files could not be written in %s (disk full?)', work);
          end
        end
        [rows, log_at] = read_joblog(joblog, log_at);
        for line = rows
          i = line.seq;
          if i < 1 || i > numel(this) || handled(i)
            continue;
          end
          handled(i) = true;
          j = this(i);
          t = tasks(j);
          outcome(j).host = line.host;
          outcome(j).attempts = outcome(j).attempts + 1;
          tried{j}{end + 1} = line.host;
          task_dir = fullfile(results, '1', sprintf('%d', t));
          if line.exitval == 0
            [ok, why] = take_result(store, t, fullfile(task_dir, 'stdout'));
            if ~ok && ~can_write(here_dir)
              error('cluster_run: the run''s files could not be written in %s (disk full?)', work);
            end
            if ~ok && strcmp(why, empty_output)
              % GNU parallel's wrapper ran nothing and said nothing: the node's $TMPDIR, asked
              % once a round, may say why
              if ~isKey(asked, line.host)
                asked(line.host) = node_tmp(ssh, line.host, root, opts);
              end
              if ~isempty(asked(line.host))
                why = asked(line.host);
              end
            end
          else
            ok = false;
            why = failure_reason(line, fullfile(task_dir, 'stderr'), opts);
          end
          outcome(j).ok = ok;
          if ok
            outcome(j).message = '';
            h = find(strcmp(hosts, line.host), 1);
            report.per_host(h).tasks = report.per_host(h).tasks + 1;
          elseif outcome(j).attempts < opts.MaxAttempts
            outcome(j).message = why;
            again(end + 1) = j;
            tavik_internal.say(opts, '\ncluster: task %d, attempt %d on %s: %s; tried again\n', t, ...
                outcome(j).attempts, line.host, why);
          else
            outcome(j).message = why;
            store.fail(t, sprintf('last on %s: %s', line.host, why));
            tavik_internal.say(opts, '\ncluster: task %d failed after %d attempt(s), last on %s: %s\n', t, ...
                outcome(j).attempts, line.host, why);
            if outcome(j).attempts > 1
              tavik_internal.say(opts, 'cluster: task %d was tried on %s\n', t, strjoin(tried{j}, ', '));
            end
          end
          if opts.Verbose && tavik_internal.stdout_is_terminal()
            % padded: a shorter line rewrites the longer one before it
            fprintf('\r%-72s', tavik_internal.progress_line('cluster', sum([outcome.ok]), numel(tasks), ...
                                              'tasks done', toc(run_clock)));
          end
        end
        if finished
          break;
        end
        if kill(pid, 0) ~= 0 && ~exist(status_file, 'file')
          % tools/cluster-parallel ended without its status (killed, or its folder full): look
          % once more, then stop
          pause(0.5);
          if ~exist(status_file, 'file')
            fid = fopen(status_file, 'w');
            written = fid >= 0 && fprintf(fid, 'lost\n') > 0;
            written = fid >= 0 && fclose(fid) == 0 && written;
            if ~written || ~can_write(here_dir)
              error('cluster_run: the run''s files could not be written in %s (disk full?)', work);
            end
          end
        end
        store.heartbeat();   % at most once a heartbeat
        pause(0.2);
      end
      if ~all(handled)
        % parallel ran none of them, or stopped: its log says why, and a folder that takes no
        % more bytes is named
        text = strtrim(fileread_quietly(parallel_log));
        if ~can_write(here_dir)
          error(['cluster_run: GNU parallel could not run the tasks: cannot write in %s ', ...
                 '(disk full?)%s'], tempdir(), ifelse_said(text));
        end
        for j = this(~handled)
          outcome(j).message = 'the run of GNU parallel ended without it (see its log)';
          tavik_internal.say(opts, 'cluster: task %d was not run: %s\n', tasks(j), text);
        end
      end
      pending = again;
    end
  unwind_protect_cleanup
    if ~isempty(status_file)
      stop_parallel(pid, status_file);
    end
    confirm_recursive_rmdir(false, 'local');
    [~] = rmdir(work, 's');
  end_unwind_protect
  if opts.Verbose && tavik_internal.stdout_is_terminal()
    fprintf('\n');
  end
end

function write_text(work, file, text)
  % a file of the run's folder, written in full or an error naming the folder
  fid = fopen(file, 'w');
  ok = fid >= 0;
  if ok
    ok = fwrite(fid, text) == numel(text);
    ok = fclose(fid) == 0 && ok;
  end
  if ~ok
    error('cluster_run: cannot write %s in %s (disk full?)', file, work);
  end
end

function yes = can_write(folder)
  % 64 KiB written and flushed: a full file system refuses it
  probe = fullfile(folder, 'probe');
  fid = fopen(probe, 'w');
  yes = fid >= 0;
  if yes
    yes = fwrite(fid, zeros(1, 65536, 'uint8')) == 65536;
    yes = fclose(fid) == 0 && yes;
  end
  [~] = unlink(probe);
end

function t = ifelse_said(text)
  t = '';
  if ~isempty(text)
    t = sprintf('; GNU parallel said: %s', text);
  end
end

function [ok, why] = take_result(store, t, file)
  % the node's standard output: "cluster-task result NAME BYTES", then the file's bytes
  ok = false;
  fid = fopen(file, 'r');
  if fid < 0
    why = 'no output came back';
    return;
  end
  header = fgetl(fid);
  bytes = fread(fid, Inf, 'uint8=>uint8')';
  fclose(fid);
  if ~ischar(header)
    why = empty_output;
    return;
  end
  head = regexp(header, '^cluster-task result (task-\d{6}-[0-9a-f]{64}\.bin) (\d+)$', 'tokens', ...
                'once');
  if ~ischar(header) || isempty(head) || str2double(head{2}) ~= numel(bytes)
    why = 'its result came back incomplete';
    return;
  end
  [~, sha] = tavik_internal.cluster_verified('parse', head{1});
  if ~strcmp(hash('sha256', char(bytes)), sha)
    why = 'its result came back damaged (checksum)';
    return;
  end
  % one named for another task, or that is not this task's result of this batch, is tried
  % again; an error here (disk full) ends the run
  [ok, why] = store.put_bytes(t, head{1}, bytes);
end

function why = empty_output()
  why = 'no result came back (its output was empty)';
end

function why = node_tmp(ssh, host, root, opts)
  % the node's own word on its $TMPDIR ('' when a folder can be made there)
  [status, out] = system(sprintf('timeout -k 2 %d %s %s %s check-tmp 2>&1 < /dev/null', ...
                                 ceil(opts.ConnectTimeout) + 10, ssh, quote(host), ...
                                 quote(fullfile(root, 'tools', 'cluster-task'))));
  why = '';
  said = regexp(out, 'cluster-task: (cannot make a folder in [^\n]*)', 'tokens', 'once');
  if status ~= 0 && ~isempty(said)
    why = said{1};
  end
end

function why = failure_reason(line, stderr_file, opts)
  text = fileread_quietly(stderr_file);
  lines = strsplit(strtrim(text), "\n");
  mine = lines(strncmp(lines, 'cluster-task: ', 14));
  if ~isempty(mine)
    why = regexprep(mine{end}, '^cluster-task: ', '');
  elseif line.signal ~= 0 || line.exitval == -1
    why = sprintf('ran over %g s and was ended', opts.TaskTimeout);
  elseif line.exitval == 255
    why = sprintf('the machine was lost (ssh: %s)', last_line(text));
  else
    why = sprintf('exit status %d: %s', line.exitval, last_line(text));
  end
end

function [lines, at] = read_joblog(file, at)
  % the rows parallel added since byte at (its header, the first row, skipped); the last row
  % may be half written: only rows ended by a newline count, the rest is read next time
  lines = struct('seq', {}, 'host', {}, 'exitval', {}, 'signal', {});
  fid = fopen(file, 'r');
  if fid < 0
    return;
  end
  fseek(fid, at, 'bof');
  text = fread(fid, Inf, 'uint8=>char')';
  fclose(fid);
  last = find(text == "\n", 1, 'last');
  if isempty(last)
    return;
  end
  rows = strsplit(text(1:last - 1), "\n");
  if at == 0
    rows = rows(2:end);
  end
  at = at + last;
  for r = rows
    f = strsplit(r{1}, "\t");
    if numel(f) >= 9
      lines(end + 1) = struct('seq', str2double(f{1}), 'host', f{2}, ...
                              'exitval', str2double(f{7}), 'signal', str2double(f{8}));
    end
  end
end

function stop_parallel(pid, status_file)
  if ~isfinite(pid) || exist(status_file, 'file')
    return;
  end
  kill(pid, 15);
  started = tic;
  while ~exist(status_file, 'file') && toc(started) < 5
    pause(0.1);
  end
end

function [names, slots] = check_hosts(hosts)
  if ischar(hosts)
    hosts = strsplit(hosts, ',');
  end
  if isempty(hosts)
    error('cluster_run: no machines given');
  end
  names = cell(size(hosts));
  slots = zeros(size(hosts));
  for h = 1:numel(hosts)
    t = regexp(hosts{h}, ['^((?<slots>[1-9][0-9]{0,3})/)?(?<name>(?:[A-Za-z0-9_][A-Za-z0-9_.-]*@)?', ...
                          '[A-Za-z0-9][A-Za-z0-9.-]*)$'], 'names', 'once');
    if isempty(t) || isempty(t.name)
      error(['cluster_run: ''%s'' is not a host name or address (letters, digits, . and -, ', ...
             'optionally user@ before and N/ for N tasks at a time)'], hosts{h});
    end
    names{h} = t.name;
    slots(h) = str2double(t.slots);
    if isnan(slots(h))
      slots(h) = 0;
    end
  end
end

function p = check_path(p, what)
  if ~ischar(p) || isempty(regexp(p, '^[A-Za-z0-9_./+-]+$', 'once')) || p(1) == '-'
    error('cluster_run: %s ''%s'' may hold only letters, digits and _ . / + -', what, p);
  end
end

function [beat, link] = link_watch(opts)
  % a beat at most every 5 s (AliveInterval if shorter), and a node waits four beats, at least
  % 15 s, before it takes the link for cut: a task ends within 20 s of a cut link
  beat = max(1, min(5, round(opts.AliveInterval)));
  link = max(15, 4 * beat);
end

function [usable, unreachable] = send_batch(store, hosts, root, ssh, work, opts)
  % every machine receives the batch (tools/cluster-task receive) at the same time, each ssh
  % bounded in time; the lock beats while they go, so that a holder waiting on machines that
  % never answer keeps its lock
  unreachable = struct('host', {}, 'reason', {});
  usable = true(1, numel(hosts));
  limit = ceil(opts.ConnectTimeout + 4 * opts.AliveInterval + 600);
  sends = fullfile(work, 'send');
  [ok, msg] = mkdir(sends);
  if ~ok
    error('cluster_run: cannot write %s in %s: %s (disk full?)', sends, work, msg);
  end
  lines = cell(1, numel(hosts));
  for h = 1:numel(hosts)
    out = fullfile(sends, sprintf('%d', h));
    lines{h} = sprintf(['{ timeout -k 5 %d %s %s %s receive %s < %s > %s 2>&1; echo $? > %s; ', ...
                        'mv -f %s %s; } &'], limit, ssh, quote(hosts{h}), ...
                       quote(fullfile(root, 'tools', 'cluster-task')), store.batch_sha, ...
                       quote(store.batch_file), quote([out, '.out']), quote([out, '.part']), ...
                       quote([out, '.part']), quote([out, '.status']));
  end
  script = sprintf('%s\nwait\n', strjoin(lines, "\n"));
  [status, pid] = system(sprintf('setsid sh -c %s < /dev/null > /dev/null 2>&1 & echo $!', ...
                                 quote(script)));
  pid = str2double(pid);
  if status ~= 0 || ~isfinite(pid)
    error('cluster_run: cannot start sending the batch');
  end
  done = false(1, numel(hosts));
  unwind_protect
    while ~all(done)
      store.heartbeat();   % at most once a heartbeat
      for h = find(~done)
        done(h) = exist(fullfile(sends, sprintf('%d.status', h)), 'file') == 2;
      end
      if ~all(done) && kill(pid, 0) ~= 0
        pause(0.5);   % the last status may have been written just now
        for h = find(~done)
          done(h) = exist(fullfile(sends, sprintf('%d.status', h)), 'file') == 2;
        end
        if ~all(done)
          error('cluster_run: sending the batch stopped before every machine answered (disk full?)');
        end
      end
      pause(0.1);
    end
  unwind_protect_cleanup
    if ~all(done)
      kill(-pid, 15);   % its session: every ssh it started
    end
  end_unwind_protect
  for h = 1:numel(hosts)
    status = str2double(fileread_quietly(fullfile(sends, sprintf('%d.status', h))));
    out = fileread_quietly(fullfile(sends, sprintf('%d.out', h)));
    if status ~= 0
      reason = last_line(out);
      if status == 124
        reason = sprintf('it took the batch for over %d s', limit);
      elseif isempty(reason)
        reason = sprintf('exit status %g', status);
      end
      usable(h) = false;
      unreachable(end + 1) = struct('host', hosts{h}, 'reason', reason);
      tavik_internal.say(opts, 'cluster: %s cannot be used (%s)\n', hosts{h}, reason);
    end
  end
end

function s = ssh_command(opts)
  % the user's ssh as it is (keys, known_hosts, config); no password prompt, a dead
  % connection found within some seconds
  s = sprintf(['ssh -o BatchMode=yes -o ConnectTimeout=%d -o ServerAliveInterval=%d ', ...
               '-o ServerAliveCountMax=3'], opts.ConnectTimeout, opts.AliveInterval);
  if ~isempty(opts.SshConfig)
    s = [s, ' -F ', quote(check_path(opts.SshConfig, 'SshConfig'))];
  end
end

function q = quote(s)
  q = tavik_internal.cluster_quote(s);
end

function t = last_line(text)
  lines = strsplit(strtrim(text), "\n");
  t = strtrim(lines{end});
end

function text = fileread_quietly(file)
  text = '';
  fid = fopen(file, 'r');
  if fid >= 0
    text = fread(fid, Inf, 'uint8=>char')';
    fclose(fid);
  end
end
